// The GDI glyph layer against GDI itself, for a DejaVu face registered for this
// process alone: its text metrics, widths and glyph bitmaps are the font's.
#include "font.h"

#include "gdiReference.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace kelTest;

// Lets a unique_ptr release the face through font::closeFace, also when an ASSERT leaves the test
// early. A null pointer never reaches the deleter, so a failed open needs no case here.
struct FaceCloser
{
    void operator()(font::Face* face) const { font::closeFace(face); }
};
using FacePtr = std::unique_ptr<font::Face, FaceCloser>;

// Asks for the same family and height that GdiFont passes to CreateFontW, so both sides describe
// one font. The result can be null, so the tests assert it before use.
FacePtr openFace(bool antialiased)
{
    font::FaceRequest request;
    request.family = kFamily;
    request.height = kHeight;
    request.antialiased = antialiased;
    return FacePtr(font::openFace(request));
}

TEST(FontGdi, TextMetricsAreTheFonts)
{
    const FacePtr face = openFace(true);
    ASSERT_NE(face, nullptr);
    // metrics() returns by value, so the temporary GdiFont may be destroyed at the end of this
    // statement.
    const TEXTMETRICW text = GdiFont(true).metrics();
    const font::TextMetrics metrics = font::textMetrics(face.get());
    EXPECT_EQ(metrics.height, text.tmHeight);
    EXPECT_EQ(metrics.ascent, text.tmAscent);
    EXPECT_EQ(metrics.descent, text.tmDescent);
    EXPECT_EQ(metrics.averageCharWidth, text.tmAveCharWidth);
    EXPECT_EQ(metrics.maxCharWidth, text.tmMaxCharWidth);
    EXPECT_EQ(metrics.height, kHeight) << "a positive height asks for the cell";
}

TEST(FontGdi, WidthsAndGlyphsAreTheFonts)
{
    const FacePtr face = openFace(true);
    ASSERT_NE(face, nullptr);
    GdiFont gdi(true);
    for (wchar_t character : {L'A', L'g', L'j', L'W', L'\u00e9', L'\u03a9', L'\u20ac'}) {
        const ABC abc = gdi.widths(character);
        font::CharWidths widths{};
        ASSERT_TRUE(font::charWidths(face.get(), character, widths)) << int(character);
        EXPECT_EQ(widths.a, abc.abcA) << int(character);
        EXPECT_EQ(widths.b, int(abc.abcB)) << int(character);
        EXPECT_EQ(widths.c, abc.abcC) << int(character);

        GLYPHMETRICS metrics{};
        const std::vector<uint8_t> grey = gdi.glyph(character, GGO_GRAY8_BITMAP, metrics);
        font::GlyphBitmap glyph;
        ASSERT_TRUE(font::renderGlyph(face.get(), character, glyph)) << int(character);
        EXPECT_EQ(glyph.width, int(metrics.gmBlackBoxX)) << int(character);
        EXPECT_EQ(glyph.rows, int(metrics.gmBlackBoxY)) << int(character);
        EXPECT_EQ(glyph.originX, metrics.gmptGlyphOrigin.x) << int(character);
        EXPECT_EQ(glyph.originY, metrics.gmptGlyphOrigin.y) << int(character);
        // The loop below indexes both buffers by the reference's size, so a differing size has to
        // end the test first.
        ASSERT_EQ(glyph.coverage.size(), grey.size()) << int(character);
        // GDI's greys run 0..64 and the layer's coverage 0..255, rounded to the nearest: 32 gives
        // (32 * 255 + 32) / 64 = 128 and 64 gives 255. Mismatches are counted so that a bad glyph
        // fails once, not once per pixel.
        int wrong = 0;
        for (size_t i = 0; i < grey.size(); ++i)
            wrong += glyph.coverage[i] != (grey[i] * 255 + 32) / 64;
        EXPECT_EQ(wrong, 0) << "of " << grey.size() << " pixels of " << int(character);
    }
    // A blank is all advance, with nothing to draw.
    const ABC space = gdi.widths(L' ');
    font::CharWidths widths{};
    ASSERT_TRUE(font::charWidths(face.get(), L' ', widths));
    EXPECT_EQ(widths.a, 0);
    // The layer folds GDI's three widths into b, so the sum is compared, not the parts.
    EXPECT_EQ(widths.b, space.abcA + int(space.abcB) + space.abcC);
    EXPECT_EQ(widths.c, 0);
    font::GlyphBitmap blank;
    ASSERT_TRUE(font::renderGlyph(face.get(), L' ', blank));
    EXPECT_EQ(blank.width * blank.rows, 0);
}

} // namespace
