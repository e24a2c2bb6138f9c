/*
 * Opens installed faces and checks that the answers about them agree with one another: metrics,
 * character widths, rendered bitmaps and characters drawn into a cell. Expectations are relations,
 * such as a bitmap as wide as its reported width, rather than stored pixels. The drawing test
 * follows the order a user of the interface needs: open a face, size the cell from its metrics,
 * take the widths to place the pen, then draw. Faces are held by FacePtr, which closes them when a
 * test leaves early.
 */
#include "font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Installed with the test packages.
constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kMono = "DejaVu Sans Mono";

// Lets unique_ptr close a face. unique_ptr does not call its deleter for null, so a failed open
// needs no special care.
struct FaceCloser
{
    void operator()(font::Face* face) const { font::closeFace(face); }
};
using FacePtr = std::unique_ptr<font::Face, FaceCloser>;

// Gives an empty pointer when no face matches, so callers assert on the result before using it.
FacePtr openTestFace(const char* family, int height, bool antialiased = true, int weight = 0)
{
    font::FaceRequest request;
    request.family = family;
    request.height = height;
    request.weight = weight;
    request.antialiased = antialiased;
    return FacePtr(font::openFace(request));
}

// Returning true asks for the next face; calls points to the int that counts them.
bool countAll(const char*, void* calls)
{
    ++*static_cast<int*>(calls);
    return true;
}

// Returning false ends the enumeration after one face. It ignores its second argument, so null may
// be passed.
bool stopAtFirst(const char*, void*)
{
    return false;
}

// Rows of ink (any non-zero byte) in a cell.
std::pair<int, int> inkRows(const std::vector<uint8_t>& cell, int width, int height)
{
    // Start values outside the cell, so that a blank cell is recognisable: with a height of 20 it
    // gives {20, -1}.
    int first = height, last = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (cell[size_t(y) * width + x]) {
                first = std::min(first, y);
                last = std::max(last, y);
            }
    return {first, last};
}

} // namespace

TEST(Font, FamiliesAreFoundByTheirWholeNameIgnoringCase)
{
    struct sCase
    {
        const char* name;
        bool found;
    };
    const sCase cases[] = {
        {"DejaVu Sans", true},  {"dejavu sans", true},          {"DEJAVU SANS MONO", true},
        {"DejaVuSans", false},  {"DejaVu", false},              {"No Such Face Anywhere", false},
        {"", false},
    };
    for (const sCase& c : cases) {
        int calls = 0;
        const int reported = font::enumerateFamilies(c.name, countAll, &calls);
        // The return value has to equal the number of callbacks made. The call that stops the
        // enumeration counts as well, hence 1 and not 0 with stopAtFirst.
        EXPECT_EQ(reported, calls) << c.name;
        EXPECT_EQ(calls > 0, c.found) << c.name;
        EXPECT_EQ(font::enumerateFamilies(c.name, stopAtFirst, nullptr), c.found ? 1 : 0) << c.name;
    }
    EXPECT_EQ(openTestFace("No Such Face Anywhere", 16), nullptr);
    EXPECT_EQ(openTestFace("", 16), nullptr);
}

TEST(Font, MetricsFollowTheRequestedHeight)
{
    for (int height : {12, 20, 33}) {
        const FacePtr cell = openTestFace(kSans, height);
        ASSERT_NE(cell, nullptr) << height;
        const font::TextMetrics m = font::textMetrics(cell.get());
        EXPECT_EQ(m.height, m.ascent + m.descent) << height;
        // One pixel of slack, because the face's proportions are rounded to whole pixels.
        EXPECT_NEAR(m.height, height, 1) << "a positive height is the cell's";
        // A height of 20 split into 16 and 4 passes, 15 and 5 does not: ascent and descent cannot
        // be swapped or halved unnoticed.
        EXPECT_GT(m.ascent, 3 * m.descent) << height;
        EXPECT_GT(m.averageCharWidth, 0) << height;
        EXPECT_GE(m.maxCharWidth, m.averageCharWidth) << height;

        // A negative height is the em's, so the cell comes out taller.
        const FacePtr em = openTestFace(kSans, -height);
        ASSERT_NE(em, nullptr);
        EXPECT_GT(font::textMetrics(em.get()).height, m.height) << height;
    }
}

TEST(Font, WidthsDescribeTheRenderedBlackBox)
{
    const FacePtr face = openTestFace(kSans, 24);
    ASSERT_NE(face, nullptr);
    // Thin, wide, descending and tiny glyphs, then an accented letter and the euro sign from
    // beyond ASCII.
    for (uint32_t code : {uint32_t('l'), uint32_t('W'), uint32_t('g'), uint32_t('.'), 0xE9u, 0x20ACu}) {
        font::CharWidths widths{};
        font::GlyphBitmap glyph;
        ASSERT_TRUE(font::charWidths(face.get(), code, widths)) << code;
        ASSERT_TRUE(font::renderGlyph(face.get(), code, glyph)) << code;
        // Widths and bitmap come from separate calls and have to agree to the pixel; otherwise
        // text laid out by the widths would not fit the ink drawn.
        EXPECT_EQ(glyph.width, widths.b) << code;
        EXPECT_EQ(glyph.originX, widths.a) << code;
        // Rows are packed without padding, so the coverage of a pixel is at y * width + x. The
        // brightest must reach the full 255 even with smoothing.
        ASSERT_EQ(glyph.coverage.size(), size_t(glyph.width) * glyph.rows) << code;
        EXPECT_EQ(*std::max_element(glyph.coverage.begin(), glyph.coverage.end()), 255) << code;
    }
    font::CharWidths l{}, w{}, space{};
    font::charWidths(face.get(), 'l', l);
    font::charWidths(face.get(), 'W', w);
    font::charWidths(face.get(), ' ', space);
    EXPECT_GT(w.b, 3 * l.b);
    EXPECT_EQ(space.a, 0);
    EXPECT_EQ(space.c, 0);
    EXPECT_GT(space.b, 0) << "a blank glyph is all advance";
    font::GlyphBitmap blank;
    // A glyph without ink is a success with an empty bitmap, not a failure.
    EXPECT_TRUE(font::renderGlyph(face.get(), ' ', blank));
    EXPECT_EQ(blank.width * blank.rows, 0);

    // 'l' stands on the baseline and reaches about the ascent; 'g' hangs below.
    font::GlyphBitmap tall, descender;
    font::renderGlyph(face.get(), 'l', tall);
    font::renderGlyph(face.get(), 'g', descender);
    // originY counts the rows from the baseline up to the bitmap's top. 'l' has no rows below it,
    // so the two are equal; for 'g', 18 rows with an originY of 13 would leave 5 below.
    EXPECT_EQ(tall.originY, tall.rows);
    EXPECT_GT(descender.rows, descender.originY);
    EXPECT_LE(tall.originY, font::textMetrics(face.get()).ascent);

    // Every glyph of a monospaced face advances alike.
    const FacePtr mono = openTestFace(kMono, 18);
    ASSERT_NE(mono, nullptr);
    font::CharWidths first{};
    font::charWidths(mono.get(), 'i', first);
    for (uint32_t code : {uint32_t('M'), uint32_t(' '), uint32_t('.'), uint32_t('j')}) {
        font::CharWidths other{};
        font::charWidths(mono.get(), code, other);
        // Only the sum of the three widths is alike; how it is divided differs between a thin 'i'
        // and a wide 'M'.
        EXPECT_EQ(other.a + other.b + other.c, first.a + first.b + first.c) << code;
    }
}

TEST(Font, BoldIsHeavier)
{
    // 400 and 700 are the customary regular and bold weights. 'l' is little more than a stem, so
    // its ink width shows the heavier stroke directly.
    const FacePtr regular = openTestFace(kSans, 24, true, 400), bold = openTestFace(kSans, 24, true, 700);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    font::CharWidths thin{}, thick{};
    font::charWidths(regular.get(), 'l', thin);
    font::charWidths(bold.get(), 'l', thick);
    EXPECT_GT(thick.b, thin.b);
}

TEST(Font, DrawingACharacterIntoItsCell)
{
    struct sCase
    {
        const char* name;
        bool antialiased, underline, strikeout;
    };
    // Both line styles are tried without smoothing, so the pixels of a bar are exactly 255 and can
    // be told from partial coverage.
    const sCase cases[] = {
        {"mono", false, false, false},
        {"smooth", true, false, false},
        {"underline", false, true, false},
        {"strikeout", false, false, true},
    };
    for (const sCase& c : cases) {
        font::FaceRequest request;
        request.family = kSans;
        request.height = 20;
        request.antialiased = c.antialiased;
        request.underline = c.underline;
        request.strikeout = c.strikeout;
        const FacePtr face(font::openFace(request));
        ASSERT_NE(face, nullptr) << c.name;
        const font::TextMetrics m = font::textMetrics(face.get());
        const int width = m.maxCharWidth, height = m.height;
        // The fill is neither 0 nor 255, so any byte the call fails to overwrite would also count
        // as a grey level below.
        std::vector<uint8_t> cell(size_t(width) * height, 0x33);

        // The letter 'o': ink between the x-height and the baseline.
        font::CharWidths o{};
        font::charWidths(face.get(), 'o', o);
        // Starting the pen at -o.a moves the letter's ink to the first column of the cell.
        ASSERT_TRUE(font::drawCharacter(face.get(), 'o', -o.a, cell.data(), width, height)) << c.name;
        const bool levels = std::any_of(cell.begin(), cell.end(), [](uint8_t v) { return v != 0 && v != 255; });
        EXPECT_EQ(levels, c.antialiased) << c.name << ": only 0 and 255 without smoothing";
        EXPECT_EQ(cell[0], 0) << c.name << ": the cell is cleared";
        const auto [top, bottom] = inkRows(cell, width, height);
        // Rows count downwards from the top. With an ascent of 15 the ink must begin below row 5,
        // as suits a letter without an ascender.
        EXPECT_GT(top, m.ascent / 3) << c.name;
        // Row ascent is the first below the baseline: a round letter may dip into
        // it, the underline is a bar across the whole advance there or lower.
        if (!c.underline) {
            EXPECT_LE(bottom, m.ascent) << c.name;
        } else {
            const int pen = -o.a, advance = o.a + o.b + o.c;
            // The bar is only looked for inside the cell. With a pen of -1 and an advance of 12
            // that is columns 0 to 10, since to is exclusive.
            const int from = std::max(pen, 0), to = std::min(pen + advance, width);
            bool bar = false;
            // Accepts any row from the baseline down that is solid over the whole span. The dip of
            // an 'o' covers only part of a row and cannot pass for the bar.
            for (int y = m.ascent; y < height && !bar; ++y)
                bar = std::all_of(cell.begin() + y * width + from, cell.begin() + y * width + to,
                                  [](uint8_t v) { return v == 255; });
            EXPECT_TRUE(bar) << c.name << ": the bar below the baseline";
        }

        // A space has no ink of its own, only the lines.
        ASSERT_TRUE(font::drawCharacter(face.get(), ' ', 0, cell.data(), width, height)) << c.name;
        // The buffer still held the 'o' before this second draw, so finding no ink also shows that
        // each call clears the cell first.
        const auto [spaceTop, spaceBottom] = inkRows(cell, width, height);
        if (!c.underline && !c.strikeout) {
            EXPECT_EQ(spaceBottom, -1) << c.name;
        }
        if (c.underline) {
            EXPECT_GE(spaceTop, m.ascent) << c.name << ": the bar below the baseline";
        }
        if (c.strikeout) {
            // The strikeout bar lies between a third of the ascent and the baseline, through the
            // middle of small letters.
            EXPECT_LT(spaceBottom, m.ascent) << c.name << ": the bar above the baseline";
            EXPECT_GT(spaceTop, m.ascent / 3) << c.name;
        }
    }

    // Far outside the cell: nothing is drawn and nothing written outside.
    const FacePtr face = openTestFace(kSans, 20, false);
    // An 8 by 8 cell in the middle of 80 bytes: bytes 0 to 7 and 72 to 79 are guards that must
    // keep 0x55.
    std::vector<uint8_t> cell(8 * 8 + 16, 0x55);
    // A character wholly outside counts as drawn, so the result is true; only a cell without area,
    // as in the last check, gives false.
    EXPECT_TRUE(font::drawCharacter(face.get(), 'W', -100, cell.data() + 8, 8, 8));
    EXPECT_TRUE(font::drawCharacter(face.get(), 'W', 100, cell.data() + 8, 8, 8));
    EXPECT_TRUE(std::all_of(cell.begin(), cell.begin() + 8, [](uint8_t v) { return v == 0x55; }));
    EXPECT_TRUE(std::all_of(cell.end() - 8, cell.end(), [](uint8_t v) { return v == 0x55; }));
    EXPECT_FALSE(font::drawCharacter(face.get(), 'W', 0, cell.data(), 0, 8));
}

TEST(Font, ControlCharactersWithoutGlyphsAreBlank)
{
    const FacePtr face = openTestFace(kSans, 16);
    ASSERT_NE(face, nullptr);
    font::CharWidths tab{}, missing{};
    ASSERT_TRUE(font::charWidths(face.get(), '\t', tab));
    // The tab is treated as a blank: nothing before or after, so its whole advance is in the
    // middle width, compared at the end with the missing glyph's total.
    EXPECT_EQ(tab.a, 0);
    EXPECT_EQ(tab.c, 0);
    font::GlyphBitmap glyph;
    EXPECT_TRUE(font::renderGlyph(face.get(), '\t', glyph));
    EXPECT_EQ(glyph.width * glyph.rows, 0);
    // Other missing characters draw the face's missing-glyph box.
    ASSERT_TRUE(font::renderGlyph(face.get(), 0xE000, glyph));
    EXPECT_GT(glyph.width * glyph.rows, 0);
    // 0xE000 is a private-use code point. Its box has ink, so its advance is spread over three
    // widths and has to be summed before it can be compared with the tab's.
    ASSERT_TRUE(font::charWidths(face.get(), 0xE000, missing));
    EXPECT_EQ(tab.b, missing.a + missing.b + missing.c) << "the missing glyph's advance";
}
