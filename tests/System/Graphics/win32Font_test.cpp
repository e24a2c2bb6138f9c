/*
 * Checks Win32Font by drawing single characters into small RGBA textures and reading the pixels
 * back, and by comparing its widths and heights with those the font layer gives for the same face.
 * A test usually gets a font from made(), renders with draw() into a Texture, and compares pixels
 * with values worked out from the fill colour and the effect in use. The log test relies on shared
 * state: record() appends to gLogged, which is emptied before a create whose messages are counted.
 * Faces opened through sameFace() belong to the test, which closes them.
 */
#include "win32Font.h"

#include "font.h"
#include "logManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Kel;

namespace {

// Creating a font of this family is expected to succeed, so the font layer must be able to find it
// wherever the tests run.
constexpr const char* kSans = "DejaVu Sans";

// Kept at namespace scope because record is handed over as a plain function and has no object of
// its own to store into.
std::vector<std::string> gLogged;

void record(const String& text)
{
    gLogged.emplace_back(text.c_str());
}

// A texture with guard bytes on both sides, pre-filled with one RGBA value.
class Texture
{
public:
    // The fill is split into four bytes, lowest first: 0x320000C8 gives byte 0 the value 200,
    // bytes 1 and 2 zero, and byte 3, the alpha, 50. The loop writes between the guards, which
    // keep kGuardByte.
    Texture(int width, int height, uint32_t fill = 0)
        : mWidth(width), mHeight(height), mBytes(kGuard * 2 + size_t(width) * height * 4, kGuardByte)
    {
        for (int i = 0; i < width * height; ++i)
            for (int k = 0; k < 4; ++k)
                data()[i * 4 + k] = uint8_t(fill >> (8 * k));
    }
    unsigned char* data() { return mBytes.data() + kGuard; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // Joins the bytes in the order the constructor split them, whatever the machine's byte order,
    // so alpha is the top byte. Coordinates are not checked: x = -1 reads the last pixel of the
    // row above, so callers must keep neighbour lookups inside the texture.
    uint32_t pixel(int x, int y) const
    {
        const unsigned char* p = mBytes.data() + kGuard + (size_t(y) * mWidth + x) * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    int alpha(int x, int y) const { return int(pixel(x, y) >> 24); }
    bool guardsIntact() const
    {
        return std::all_of(mBytes.begin(), mBytes.begin() + kGuard, [](uint8_t v) { return v == kGuardByte; }) &&
               std::all_of(mBytes.end() - kGuard, mBytes.end(), [](uint8_t v) { return v == kGuardByte; });
    }

private:
    // 64 bytes are 16 pixels, a whole row of the 16-pixel-wide textures in the bounds test, so
    // writing one row too far there changes a guard. A write landing further out is not noticed by
    // guardsIntact.
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xC5;
    int mWidth, mHeight;
    std::vector<unsigned char> mBytes;
};

void draw(Win32Font& font, int character, Texture& texture, int x = 0, int y = 0)
{
    font.getCharRGBA(character, x, y, texture.width(), texture.height(), texture.data());
}

// EXPECT_TRUE is used because gtest's ASSERT macros cannot return from a function that has a
// result. After a failed create the caller therefore still receives a font, and its own checks go
// on with that.
Win32Font made(int height, int blur, int scanlines, int flags)
{
    Win32Font font;
    EXPECT_TRUE(font.create(kSans, height, 400, blur, scanlines, flags));
    return font;
}

// Opens the same family and height directly in the font layer, as the reference a Win32Font is
// measured against. The caller owns the face and ends with font::closeFace.
font::Face* sameFace(int height)
{
    font::FaceRequest request;
    request.family = kSans;
    request.height = height;
    return font::openFace(request);
}

} // namespace

TEST(Win32Font, AFaceNotInstalledIsLoggedOnce)
{
    LogManager manager;
    manager.createLog("font", true, false, false);
    manager.setDefaultCallback(record);
    // Emptied after the log is set up, so that only the failed create below counts towards the
    // single entry expected.
    gLogged.clear();
    Win32Font font;
    EXPECT_FALSE(font.create("No Such Face Anywhere", 16, 400, 0, 0, 0));
    EXPECT_FALSE(font.isValid());
    EXPECT_STREQ(font.getName(), "");
    ASSERT_EQ(gLogged.size(), 1u);
    EXPECT_NE(gLogged[0].find("Couldn't find windows font 'No Such Face Anywhere' to load\n"), std::string::npos)
        << gLogged[0];

    // Names are cut to 31 characters.
    gLogged.clear();
    // 26 capitals and 5 small letters make 31, so the logged name ends at 'e' and 'fghij' is lost.
    EXPECT_FALSE(font.create("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", 16, 400, 0, 0, 0));
    ASSERT_EQ(gLogged.size(), 1u);
    EXPECT_NE(gLogged[0].find("'ABCDEFGHIJKLMNOPQRSTUVWXYZabcde'"), std::string::npos) << gLogged[0];

    // A font that held a face holds none after a failed create, and draws nothing.
    Win32Font held = made(16, 0, 0, 0);
    EXPECT_FALSE(held.create("No Such Face Anywhere", 16, 400, 0, 0, 0));
    EXPECT_FALSE(held.isValid());
    Texture texture(8, 8, 0x11223344);
    draw(held, 'A', texture);
    EXPECT_EQ(texture.pixel(0, 0), 0x11223344u);
}

TEST(Win32Font, NamesAndComparison)
{
    Win32Font font;
    ASSERT_TRUE(font.create("dejavu sans", 16, 400, 3, 4, Win32Font::FONT_OUTLINE));
    EXPECT_TRUE(font.isValid());
    EXPECT_STREQ(font.getName(), "dejavu sans");
    EXPECT_EQ(font.getFlags(), Win32Font::FONT_OUTLINE);
    struct sCase
    {
        const char* name;
        int height, weight, blur, scanlines, flags;
        bool equal;
    };
    // Names are compared without regard to case but as a whole: 'dejavu sans mono' begins with the
    // font's name and still differs. Scanlines take no part, so 9 against 4 in the second row is
    // equal, while height, weight, blur and flags must match.
    const sCase cases[] = {
        {"DEJAVU SANS", 16, 400, 3, 4, Win32Font::FONT_OUTLINE, true},
        {"dejavu sans", 16, 400, 3, 9, Win32Font::FONT_OUTLINE, true},
        {"dejavu sans mono", 16, 400, 3, 4, Win32Font::FONT_OUTLINE, false},
        {"dejavu sans", 17, 400, 3, 4, Win32Font::FONT_OUTLINE, false},
        {"dejavu sans", 16, 700, 3, 4, Win32Font::FONT_OUTLINE, false},
        {"dejavu sans", 16, 400, 2, 4, Win32Font::FONT_OUTLINE, false},
        {"dejavu sans", 16, 400, 3, 4, 0, false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(font.isEqualTo(c.name, c.height, c.weight, c.blur, c.scanlines, c.flags), c.equal)
            << c.name << " " << c.height << " " << c.weight << " " << c.blur << " " << c.scanlines;
}

TEST(Win32Font, WidthsMakeRoomForTheEffects)
{
    font::Face* face = sameFace(20);
    ASSERT_NE(face, nullptr);
    struct sCase
    {
        const char* name;
        int blur, flags, a, b, c; // added to the face's own widths
    };
    // The outline takes one pixel on each side, blur its radius on each side, and the shadow one
    // on the right. In the last row that is 2 + 1 = 3 a side: a shrinks by 3, b grows by 2 * 3 + 1
    // = 7, c shrinks by 3 + 1 = 4. The changes cancel out, so the advance a + b + c stays the
    // face's own.
    const sCase cases[] = {
        {"plain", 0, 0, 0, 0, 0},
        {"outline and shadow", 0, Win32Font::FONT_OUTLINE | Win32Font::FONT_SHADOW, -1, 3, -2},
        {"blur 3", 3, 0, -3, 6, -3},
        {"all", 2, Win32Font::FONT_OUTLINE | Win32Font::FONT_SHADOW, -3, 7, -4},
    };
    for (const sCase& c : cases) {
        Win32Font font = made(20, c.blur, 0, c.flags);
        for (int code : {int('A'), int('l'), int(' '), 0xE9}) {
            font::CharWidths own{};
            ASSERT_TRUE(font::charWidths(face, uint32_t(code), own));
            int a, b, cw;
            font.getCharABCWidths(code, a, b, cw);
            EXPECT_EQ(a, own.a + c.a) << c.name << " " << code;
            EXPECT_EQ(b, own.b + c.b) << c.name << " " << code;
            EXPECT_EQ(cw, own.c + c.c) << c.name << " " << code;
            // getCharWidth is b alone, the width with the effects in it, and not the advance.
            EXPECT_EQ(font.getCharWidth(code), b) << c.name;
        }
        // Above 255 the face's widths, unadjusted; a negative code has none.
        font::CharWidths euro{};
        font::charWidths(face, 0x20AC, euro);
        int a, b, cw;
        font.getCharABCWidths(0x20AC, a, b, cw);
        EXPECT_EQ(a, euro.a) << c.name;
        EXPECT_EQ(b, euro.b) << c.name;
        EXPECT_EQ(cw, euro.c) << c.name;
        font.getCharABCWidths(-5, a, b, cw);
        EXPECT_EQ(a, 0) << c.name;
        EXPECT_EQ(b, font.getMaxCharWidth()) << c.name;
        EXPECT_EQ(cw, 0) << c.name;
        // Blur widens a glyph but adds nothing to the height: the 'all' row is 1 + 2 = 3 taller
        // than the face, although its blur is 2.
        const int extra = (c.flags & Win32Font::FONT_SHADOW ? 1 : 0) + (c.flags & Win32Font::FONT_OUTLINE ? 2 : 0);
        EXPECT_EQ(font.getHeight(), font::textMetrics(face).height + extra) << c.name;
    }
    font::closeFace(face);
}

TEST(Win32Font, BlurKernel)
{
    // A radius of 1 has no kernel, so users of the pointer must expect null. Radius 3 has 2 * 3 +
    // 1 = 7 weights with the centre at index 3.
    EXPECT_EQ(made(16, 1, 0, 0).getBlurKernel(), nullptr);
    const Win32Font font = made(16, 3, 0, 0);
    const float* k = font.getBlurKernel();
    ASSERT_NE(k, nullptr);
    // sigma 0.683 * 3 = 2.049; the centre 1 / sqrt(6.28 sigma^2).
    EXPECT_NEAR(k[3], 0.194750f, 1e-5f);
    EXPECT_NEAR(k[2], 0.173023f, 1e-5f);
    EXPECT_NEAR(k[0], 0.067162f, 1e-5f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(k[i], k[6 - i]) << i;
    const Win32Font copy(font);
    ASSERT_NE(copy.getBlurKernel(), nullptr);
    EXPECT_NE(copy.getBlurKernel(), k) << "each copy owns its kernel";
    EXPECT_EQ(copy.getBlurKernel()[3], k[3]);
}

TEST(Win32Font, SmoothGlyphCoverage)
{
    // A value the glyph cannot produce: what it writes is either zero or has 0xFFFFFF in the low
    // three bytes. Pixels still equal to the fill can thus be told from cleared ones.
    const uint32_t fill = 0x80808080u;
    Win32Font font = made(24, 0, 0, Win32Font::FONT_ANTIALIASED);
    Texture texture(32, 32, fill);
    draw(font, 'g', texture, 2, 1);
    // Every pixel written is white with its coverage as alpha, or clear.
    int full = 0, partial = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t p = texture.pixel(x, y);
            if (p == fill || p == 0)
                continue;
            EXPECT_EQ(p & 0xFFFFFFu, 0xFFFFFFu) << x << ", " << y;
            full += texture.alpha(x, y) == 255;
            partial += texture.alpha(x, y) < 255;
        }
    EXPECT_GT(full, 10);
    EXPECT_GT(partial, 4);
    // The box of 'g' (nothing skipped) starts at x; its top row lies the
    // glyph's height above the baseline below the ascent, its tail below.
    font::Face* face = sameFace(24);
    font::GlyphBitmap glyph;
    ASSERT_TRUE(font::renderGlyph(face, 'g', glyph));
    font::closeFace(face);
    // More rows than the origin's height above the baseline means that the glyph has a tail,
    // without which the check of the row below the box would say nothing about descenders.
    EXPECT_GT(glyph.rows, glyph.originY);
    // The 1 is the y given to draw. With an ascent of 23 and an originY of 14, for example, the
    // box would start at row 1 + 23 - 14 = 10.
    const int top = 1 + font.getAscent() - glyph.originY;
    for (int x = 0; x < 32; ++x) {
        EXPECT_EQ(texture.pixel(x, top - 1), fill) << "above the box, " << x;
        EXPECT_EQ(texture.pixel(x, top + glyph.rows), fill) << "below the box, " << x;
    }
    EXPECT_EQ(texture.pixel(1, top), fill) << "left of the box";
    // A cleared pixel passes too: the box is written as a whole, so its corner differs from the
    // fill even where the letter has no ink.
    EXPECT_NE(texture.pixel(2, top), fill) << "the box's first column";
}

TEST(Win32Font, TabIsFullyTransparent)
{
    // Even the underline that text output draws across its advance.
    for (int flags : {0, int(Win32Font::FONT_ANTIALIASED), Win32Font::FONT_UNDERLINE | Win32Font::FONT_ANTIALIASED}) {
        Win32Font font = made(16, 0, 0, flags);
        Texture texture(24, 24, 0x80808080u);
        draw(font, '\t', texture);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const uint32_t p = texture.pixel(x, y);
                EXPECT_TRUE(p == 0 || p == 0x80808080u) << flags << " at " << x << ", " << y << ": " << p;
            }
        // Without this a tab that drew nothing at all would pass the loop above.
        EXPECT_EQ(texture.pixel(0, 0), 0u) << flags;
    }
}

TEST(Win32Font, ShadowAndOutlineOnATinyGlyph)
{
    // Monochrome 'l': a stem of ink 255, opaque.
    Win32Font plainFont = made(14, 0, 0, 0);
    Win32Font shadowFont = made(14, 0, 0, Win32Font::FONT_SHADOW);
    Win32Font outlineFont = made(14, 0, 0, Win32Font::FONT_OUTLINE);
    Texture plain(16, 20), shadow(16, 20), outline(16, 20);
    draw(plainFont, 'l', plain, 3, 1);
    draw(shadowFont, 'l', shadow, 3, 1);
    draw(outlineFont, 'l', outline, 3, 1);
    int inked = 0, shadowed = 0, ringed = 0;
    // The ranges keep neighbour lookups inside the 16 x 20 textures: the ring check reads columns
    // x - 2 to x, so 0 to 14, and rows y - 1 to y + 1, so 0 to 19.
    for (int y = 1; y < 19; ++y)
        for (int x = 2; x < 15; ++x) {
            inked += plain.alpha(x, y) == 255;
            // The shadow: where nothing is drawn, the alpha one pixel up and left.
            if (plain.alpha(x, y)) {
                EXPECT_EQ(shadow.pixel(x, y), plain.pixel(x, y)) << x << ", " << y;
            } else if (plain.alpha(x - 1, y - 1)) {
                EXPECT_EQ(shadow.pixel(x, y), uint32_t(plain.alpha(x - 1, y - 1)) << 24) << x << ", " << y;
                ++shadowed;
            }
            // The outline moves the glyph one pixel right and rings it in black.
            bool ring = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    ring |= plain.pixel(x - 1 + dx, y + dy) == 0xFFFFFFFFu;
            const uint32_t shifted = plain.pixel(x - 1, y);
            // The glyph's own pixels are tested before the ring, since the ring may fill only what
            // the moved glyph leaves empty.
            if (shifted >> 24) {
                EXPECT_EQ(outline.pixel(x, y), shifted) << x << ", " << y;
            } else if (ring) {
                EXPECT_EQ(outline.pixel(x, y), 0xFF000000u) << x << ", " << y;
                ++ringed;
            }
        }
    EXPECT_GT(inked, 5);
    EXPECT_GT(shadowed, 5);
    // A stem one pixel wide and 10 tall is ringed by 10 pixels on either side and 3 at each end,
    // 26 in all against 20. With one side missing it would be 14, and the check would fail.
    EXPECT_GT(ringed, 2 * inked);

    // Together: the outline rings only drawn pixels, not the shadow's black
    // ones, so every opaque black pixel touches white or is the shadow.
    Win32Font bothFont = made(14, 0, 0, Win32Font::FONT_SHADOW | Win32Font::FONT_OUTLINE);
    Texture both(16, 20);
    draw(bothFont, 'l', both, 3, 1);
    for (int y = 1; y < 19; ++y)
        for (int x = 1; x < 15; ++x) {
            if (both.pixel(x, y) != 0xFF000000u)
                continue;
            bool touchesWhite = false;
            // Had the shadow been ringed as well, there would be black pixels two steps from the
            // stem with no white among their eight neighbours.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    touchesWhite |= both.pixel(x + dx, y + dy) == 0xFFFFFFFFu;
            EXPECT_TRUE(touchesWhite) << x << ", " << y;
        }
}

TEST(Win32Font, BlurScanlinesAndGreyLine)
{
    {
        // Byte 0 is 200 wherever the glyph does not reach.
        Win32Font font = made(12, 2, 0, 0);
        Texture texture(40, 30, 0x320000C8u);
        draw(font, '.', texture);
        // Radius 2 weights 0.29213, 0.22386, 0.10074: far inside 200 * 0.94133^2,
        // in the corner 200 * 0.61673^2; every pixel grey and opaque.
        EXPECT_EQ(texture.pixel(35, 25), 0xFFB1B1B1u);
        EXPECT_EQ(texture.pixel(39, 29), 0xFF4C4C4Cu);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(texture.alpha(x, y), 255) << x << ", " << y;
    }
    {
        Win32Font font = made(12, 0, 3, 0);
        Texture texture(20, 12, 0x32646464u);
        draw(font, ' ', texture, 5, 2);
        // Rows 2 + i with i not a multiple of 3, from column 5 on: colours * 0.7.
        for (int y = 0; y < 12; ++y) {
            const bool dimmed = y >= 2 && (y - 2) % 3 != 0;
            // Row 2 has i = 0 and stays, rows 3 and 4 are dimmed, row 5 stays again. 100 * 0.7 is
            // 70, or 0x46, and the alpha 0x32 is kept.
            EXPECT_EQ(texture.pixel(19, y), dimmed ? 0x32464646u : 0x32646464u) << y;
            EXPECT_EQ(texture.pixel(4, y), 0x32646464u) << y;
        }
    }
    {
        Win32Font font = made(12, 0, 0, Win32Font::FONT_GREYLINE);
        Texture texture(20, 12, 0x01020304u);
        draw(font, ' ', texture, 3, 4);
        // Row 4 + 12 / 2, from column 3 on.
        EXPECT_EQ(texture.pixel(3, 10), 0xFF7F7F7Fu);
        EXPECT_EQ(texture.pixel(19, 10), 0xFF7F7F7Fu);
        EXPECT_EQ(texture.pixel(2, 10), 0x01020304u);
        EXPECT_EQ(texture.pixel(19, 9), 0x01020304u);
    }
}

TEST(Win32Font, GlowBlursOnceThenDrawsSharp)
{
    Win32Font font = made(12, 3, 0, Win32Font::FONT_ANTIALIASED);
    Texture texture(40, 30, 0x000000C8u);
    font.getGlowRGBA('.', 0, 0, 40, 30, texture.data());
    // Although the last pass is sharp, the radius must read 3 again afterwards, or later draws
    // with this font would lose their blur.
    EXPECT_EQ(font.getBlurRadius(), 3);
    // The blurred pass weighs with entries 0..4 of the radius-3 kernel,
    // 200 * 0.729297^2; the sharp pass leaves pixels away from the glyph alone.
    EXPECT_EQ(texture.pixel(35, 25), 0xFF6A6A6Au);
}

TEST(Win32Font, NothingIsWrittenOutsideTheTexture)
{
    const int all = Win32Font::FONT_ANTIALIASED | Win32Font::FONT_SHADOW | Win32Font::FONT_OUTLINE |
                    Win32Font::FONT_GREYLINE;
    for (int flags : {all, all & ~int(Win32Font::FONT_ANTIALIASED)}) {
        Win32Font font = made(20, 2, 2, flags);
        // The places put the cell far outside on different sides, across the top left edges,
        // inside, and at the far corner, where (14, 14) leaves just 2 x 2 pixels to write.
        const int places[][2] = {{-30, -30}, {-3, -3}, {5, 5}, {14, 14}, {15, -40}, {100, 100}, {-100, 8}};
        for (const auto& place : places)
            for (int character : {int('W'), int('g'), int(' '), int('\t'), 0x20AC, -7}) {
                Texture texture(16, 16, 0x10203040u);
                font.getCharRGBA(character, place[0], place[1], 16, 16, texture.data());
                font.getGlowRGBA(character, place[0], place[1], 16, 16, texture.data());
                EXPECT_TRUE(texture.guardsIntact())
                    << flags << " " << character << " at " << place[0] << ", " << place[1];
            }
        Texture texture(1, 1);
        font.getCharRGBA('W', 0, 0, 1, 1, texture.data());
        // A width of zero and, in the next call, a null texture leave nothing to draw into; both
        // calls must return without writing.
        font.getCharRGBA('W', 0, 0, 0, 5, texture.data());
        font.getCharRGBA('W', 0, 0, 5, 5, nullptr);
        EXPECT_TRUE(texture.guardsIntact());
    }
}

TEST(Win32Font, CopiesOwnTheirFace)
{
    Win32Font original = made(16, 0, 0, Win32Font::FONT_ANTIALIASED);
    Texture expected(20, 20);
    draw(original, 'A', expected);
    Win32Font copy;
    {
        const Win32Font source(original);
        copy = source;
        // Through the alias copy is assigned to itself and must not lose its face by it. source is
        // destroyed at the end of the block, so the drawing below succeeds only if copy holds a
        // face that does not depend on it.
        const Win32Font& alias = copy;
        copy = alias;
    }
    ASSERT_TRUE(copy.isValid());
    EXPECT_TRUE(copy.isEqualTo(kSans, 16, 400, 0, 0, Win32Font::FONT_ANTIALIASED));
    Texture texture(20, 20);
    draw(copy, 'A', texture);
    EXPECT_TRUE(std::equal(texture.data(), texture.data() + 20 * 20 * 4, expected.data()));
    // Creating again over a held font releases the old face first.
    EXPECT_TRUE(copy.create(kSans, 20, 700, 0, 0, 0));
    EXPECT_GT(copy.getHeight(), 16);
    copy = Win32Font();
    EXPECT_FALSE(copy.isValid());
}
