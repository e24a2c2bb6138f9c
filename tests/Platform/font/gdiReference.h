// GDI itself beside the font layers: DejaVu Sans registered for this process
// alone, and the same font made straight through GDI, to compare against.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <windows.h>

namespace kelTest {

// Debian's fonts-dejavu-core, through Wine's drive for the build machine's root.
constexpr wchar_t kFontFile[] = L"Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf";
constexpr const char* kFamily = "DejaVu Sans";
constexpr int kHeight = 24;

// The private registration, for every test of the program that includes this.
class PrivateFont : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_GT(AddFontResourceExW(kFontFile, FR_PRIVATE, nullptr), 0) << "DejaVuSans.ttf"; }
    void TearDown() override { RemoveFontResourceExW(kFontFile, FR_PRIVATE, nullptr); }
};
inline const auto* gPrivateFont = ::testing::AddGlobalTestEnvironment(new PrivateFont);

// The same font made straight through GDI, selected into a device context of its own.
class GdiFont
{
public:
    explicit GdiFont(bool antialiased)
    {
        dc = CreateCompatibleDC(nullptr);
        font = CreateFontW(kHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, 0,
                           antialiased ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY, 0, L"DejaVu Sans");
        previous = SelectObject(dc, font);
    }
    ~GdiFont()
    {
        SelectObject(dc, previous);
        DeleteObject(font);
        DeleteDC(dc);
    }
    TEXTMETRICW metrics() const
    {
        TEXTMETRICW text{};
        EXPECT_TRUE(GetTextMetricsW(dc, &text));
        return text;
    }
    ABC widths(wchar_t character) const
    {
        ABC abc{};
        EXPECT_TRUE(GetCharABCWidthsW(dc, character, character, &abc)) << int(character);
        return abc;
    }
    // The glyph's pixels, one byte each: 0..64 grey, or 0/1 for a bitmap.
    std::vector<uint8_t> glyph(wchar_t character, UINT format, GLYPHMETRICS& metrics) const
    {
        const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        const DWORD size = GetGlyphOutlineW(dc, character, format, &metrics, 0, nullptr, &identity);
        EXPECT_NE(size, GDI_ERROR);
        if (size == GDI_ERROR || size == 0)
            return {};
        std::vector<uint8_t> bits(size);
        GetGlyphOutlineW(dc, character, format, &metrics, size, bits.data(), &identity);
        const int width = int(metrics.gmBlackBoxX), rows = int(metrics.gmBlackBoxY);
        const bool mono = format == GGO_BITMAP;
        const size_t pitch = mono ? (size_t(width) + 31) / 32 * 4 : (size_t(width) + 3) / 4 * 4;
        std::vector<uint8_t> pixels(size_t(width) * rows);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * width + x] = mono ? (bits[pitch * y + x / 8] >> (7 - x % 8)) & 1 : bits[pitch * y + x];
        return pixels;
    }

private:
    HDC dc;
    HFONT font;
    HGDIOBJ previous;
};

} // namespace kelTest
