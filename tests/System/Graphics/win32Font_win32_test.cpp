// Win32Font over GDI against GDI itself: a DejaVu face registered for this
// process alone, its metrics and widths as GetTextMetricsW and
// GetCharABCWidthsW give them, and its glyphs inked where GetGlyphOutlineW
// puts the outline's pixels.
#include "win32Font.h"

#include "gdiReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Kel;

namespace {

using namespace kelTest;

TEST(Win32FontGdi, MetricsAreTheFontsTextMetricsWithTheEffectsAdded)
{
    const TEXTMETRICW text = GdiFont(true).metrics();
    ASSERT_GT(text.tmHeight, 0);
    const struct
    {
        const char* what;
        int flags;
        int extraHeight;
    } cases[] = {
        {"plain", Win32Font::FONT_ANTIALIASED, 0},
        {"shadow", Win32Font::FONT_ANTIALIASED | Win32Font::FONT_SHADOW, 1},
        {"outline and shadow", Win32Font::FONT_OUTLINE | Win32Font::FONT_SHADOW, 3},
    };
    for (const auto& c : cases) {
        Win32Font font;
        ASSERT_TRUE(font.create(kFamily, kHeight, 400, 0, 0, c.flags)) << c.what;
        EXPECT_EQ(font.getHeight(), text.tmHeight + c.extraHeight) << c.what;
        EXPECT_EQ(font.getAscent(), text.tmAscent) << c.what;
        EXPECT_EQ(font.getMaxCharWidth(), text.tmMaxCharWidth) << c.what;
    }
    // The cell is the font's own: ascent and descent make it up.
    EXPECT_EQ(text.tmAscent + text.tmDescent, text.tmHeight);
}

TEST(Win32FontGdi, WidthsAreTheFontsAbcWidthsAdjustedForTheEffects)
{
    GdiFont gdi(true);
    const struct
    {
        const char* what;
        int blur;
        int flags;
        int grow, shadow;
    } fonts[] = {
        {"plain", 0, Win32Font::FONT_ANTIALIASED, 0, 0},
        {"outline and shadow", 0, Win32Font::FONT_ANTIALIASED | Win32Font::FONT_OUTLINE | Win32Font::FONT_SHADOW, 1, 1},
        {"blur 3", 3, Win32Font::FONT_ANTIALIASED, 3, 0},
    };
    // Inked characters of both signs of a and c, and codes of the upper half
    // (taken as UTF-16 units, as GetCharABCWidthsW takes them).
    const int characters[] = {'A', 'W', 'g', 'j', 'f', '.', '|', 0xE9, 0xC6};
    for (const auto& f : fonts) {
        Win32Font font;
        ASSERT_TRUE(font.create(kFamily, kHeight, 400, f.blur, 0, f.flags)) << f.what;
        for (int character : characters) {
            const ABC abc = gdi.widths(wchar_t(character));
            int a, b, c;
            font.getCharABCWidths(character, a, b, c);
            EXPECT_EQ(a, abc.abcA - f.grow) << f.what << ", character " << character;
            EXPECT_EQ(b, int(abc.abcB) + 2 * f.grow + f.shadow) << f.what << ", character " << character;
            EXPECT_EQ(c, abc.abcC - f.grow - f.shadow) << f.what << ", character " << character;
        }
        // A blank is all advance.
        const ABC space = gdi.widths(L' ');
        int a, b, c;
        font.getCharABCWidths(' ', a, b, c);
        EXPECT_EQ(a + b + c, space.abcA + int(space.abcB) + space.abcC) << f.what;
        EXPECT_EQ(b, space.abcA + int(space.abcB) + space.abcC + 2 * f.grow + f.shadow) << f.what;
    }
    // Above 255 GDI's own widths, unadjusted.
    Win32Font blurred;
    ASSERT_TRUE(blurred.create(kFamily, kHeight, 400, 3, 0, Win32Font::FONT_ANTIALIASED));
    for (wchar_t character : {L'\u03A9', L'\u20AC', L'\u0416'}) {
        const ABC abc = gdi.widths(character);
        int a, b, c;
        blurred.getCharABCWidths(character, a, b, c);
        EXPECT_EQ(a, abc.abcA) << int(character);
        EXPECT_EQ(b, int(abc.abcB)) << int(character);
        EXPECT_EQ(c, abc.abcC) << int(character);
    }
}

// Draws the character at (x, y) into a cleared texture and returns its alpha bytes.
std::vector<int> drawnAlpha(Win32Font& font, int character, int x, int y, int width, int height)
{
    std::vector<unsigned char> texture(size_t(width) * height * 4, 0);
    font.getCharRGBA(character, x, y, width, height, texture.data());
    std::vector<int> alpha(size_t(width) * height);
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = texture[i * 4 + 3];
    return alpha;
}

TEST(Win32FontGdi, GlyphsAreInkedWhereTheOutlineIs)
{
    const struct
    {
        const char* what;
        bool antialiased;
    } cases[] = {{"grey outline", true}, {"bitmap", false}};
    constexpr int kWidth = 64, kRows = 48, kX = 7, kY = 5;
    for (const auto& c : cases) {
        GdiFont gdi(c.antialiased);
        Win32Font font;
        ASSERT_TRUE(font.create(kFamily, kHeight, 400, 0, 0, c.antialiased ? Win32Font::FONT_ANTIALIASED : 0))
            << c.what;
        for (wchar_t character : {L'H', L'g', L'o'}) {
            GLYPHMETRICS metrics{};
            const std::vector<uint8_t> glyph = gdi.glyph(character, c.antialiased ? GGO_GRAY8_BITMAP : GGO_BITMAP, metrics);
            ASSERT_FALSE(glyph.empty()) << c.what;
            const int boxWidth = int(metrics.gmBlackBoxX), boxRows = int(metrics.gmBlackBoxY);
            const ABC abc = gdi.widths(character);
            // The outline's left column sits at the pen plus a; the drawn cell starts at the pen less a.
            const int left = kX + (c.antialiased ? 0 : metrics.gmptGlyphOrigin.x - abc.abcA);
            const int top = kY + font.getAscent() - metrics.gmptGlyphOrigin.y;
            std::vector<int> expected(size_t(kWidth) * kRows, 0);
            for (int y = 0; y < boxRows; ++y)
                for (int x = 0; x < boxWidth; ++x) {
                    const int v = glyph[size_t(y) * boxWidth + x];
                    expected[size_t(top + y) * kWidth + left + x] =
                        c.antialiased ? int(std::min(v / 64.0, 1.0) * 255) : (v ? 255 : 0);
                }
            const std::vector<int> alpha = drawnAlpha(font, character, kX, kY, kWidth, kRows);
            int wrong = 0, firstWrong = -1;
            for (size_t i = 0; i < alpha.size(); ++i) {
                const bool same = c.antialiased ? alpha[i] == expected[i] : (alpha[i] > 0) == (expected[i] > 0);
                if (!same && wrong++ == 0)
                    firstWrong = int(i);
            }
            EXPECT_EQ(wrong, 0) << c.what << " '" << char(character) << "': first at (" << firstWrong % kWidth << ", "
                                << firstWrong / kWidth << "), box " << boxWidth << "x" << boxRows << " at (" << left
                                << ", " << top << ")";
        }
        // What a reader of the letter expects: the H's crossbar is inked
        // between its stems, the space above and below it is not; the o is
        // hollow; the g reaches below the baseline.
        const std::vector<int> h = drawnAlpha(font, 'H', kX, kY, kWidth, kRows);
        const int baseline = kY + font.getAscent();
        int a, b, cw;
        font.getCharABCWidths('H', a, b, cw);
        const int middle = kX + b / 2;
        const auto inked = [&](const std::vector<int>& alpha, int x, int y) { return alpha[size_t(y) * kWidth + x] > 0; };
        int crossbarRows = 0;
        for (int y = kY; y < baseline; ++y)
            crossbarRows += inked(h, middle, y);
        EXPECT_GT(crossbarRows, 0) << c.what << ": no crossbar";
        EXPECT_FALSE(inked(h, middle, baseline - 2)) << c.what << ": the H is filled below its crossbar";
        EXPECT_FALSE(inked(h, middle, baseline - font.getAscent() * 7 / 10 + 1)) << c.what
                                                                                 << ": the H is filled above its crossbar";
        const std::vector<int> o = drawnAlpha(font, 'o', kX, kY, kWidth, kRows);
        font.getCharABCWidths('o', a, b, cw);
        int inkTop = kRows, inkBottom = -1;
        for (int y = 0; y < kRows; ++y)
            if (inked(o, kX + b / 2, y)) {
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
        ASSERT_LT(inkTop, inkBottom) << c.what << ": the o has no ink in its middle column";
        EXPECT_FALSE(inked(o, kX + b / 2, (inkTop + inkBottom) / 2)) << c.what << ": the o is not hollow";
        const std::vector<int> g = drawnAlpha(font, 'g', kX, kY, kWidth, kRows);
        bool below = false;
        for (int x = 0; x < kWidth; ++x)
            below = below || inked(g, x, baseline + 2);
        EXPECT_TRUE(below) << c.what << ": the g does not reach below the baseline";
    }
}

} // namespace
