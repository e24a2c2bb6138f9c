#include "imageIO_bmp.h"

#include "imageFileTesting.h"
#include "kelString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace Kel;
using namespace imageFileTesting;

namespace {

// An uncompressed file: headers, an optional palette, then the given rows.
Bytes bmpFile(int width, int height, unsigned bits, unsigned compression, const Bytes& pixels, bool palette = false)
{
    const size_t offset = 54 + (palette ? 1024 : 0);
    Bytes file(offset + pixels.size(), 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, uint32_t(offset + pixels.size()));
    put32(file, 10, uint32_t(offset));
    put32(file, 14, 40);
    put32(file, 18, uint32_t(width));
    put32(file, 22, uint32_t(height));
    put16(file, 26, 1);
    put16(file, 28, bits);
    put32(file, 30, compression);
    put32(file, 34, uint32_t(pixels.size()));
    std::copy(pixels.begin(), pixels.end(), file.begin() + long(offset));
    return file;
}

} // namespace

TEST(ImageBmp, WritesPaddedRowsAndReadsThemBack)
{
    cImage picture = counting(PF_R8G8B8, 3, 2);
    cIO_bmp bmp;
    const Bytes file = save(bmp, picture);
    ASSERT_EQ(file.size(), 78u);
    EXPECT_EQ(get32(file, 2), 78u);
    EXPECT_EQ(get32(file, 10), 54u);
    EXPECT_EQ(get32(file, 34), 24u);
    EXPECT_EQ(get16(file, 28), 24u);
    // The bottom row comes first, each row 9 pixel bytes and 3 zeros.
    EXPECT_EQ(memcmp(file.data() + 54, picture.getData() + 9, 9), 0);
    EXPECT_EQ(file[63], 0);
    EXPECT_EQ(file[65], 0);
    EXPECT_EQ(memcmp(file.data() + 66, picture.getData(), 9), 0);
    cImage back;
    ASSERT_TRUE(load(bmp, file, back));
    EXPECT_EQ(back.getPixelFormat().getFormat(), PF_R8G8B8);
    EXPECT_TRUE(samePixels(back, picture));
}

TEST(ImageBmp, RoundTripsEachLayout)
{
    struct Case
    {
        const char* name;
        ePixelFormat written, read;
        uint16_t width, height;
    };
    const Case cases[] = {
        {"indexed", PF_P8, PF_P8, 5, 3},
        {"16-bit", PF_X1R5G5B5, PF_X1R5G5B5, 7, 2},
        {"24-bit", PF_R8G8B8, PF_R8G8B8, 1, 1},
        {"32-bit", PF_A8R8G8B8, PF_A8R8G8B8, 4, 5},
        // Pixels go out as they are and come back under the file's layout.
        {"other 24-bit layout", PF_B8G8R8, PF_R8G8B8, 6, 3},
    };
    for (const Case& c : cases) {
        cImage picture = counting(c.written, c.width, c.height);
        unsigned char entries[768];
        for (unsigned i = 0; i < 768; ++i)
            entries[i] = uint8_t(i * 5);
        picture.setPalette(cPalette(entries));
        cIO_bmp bmp;
        const Bytes file = save(bmp, picture);
        cImage back;
        ASSERT_TRUE(load(bmp, file, back)) << c.name;
        EXPECT_EQ(back.getPixelFormat().getFormat(), c.read) << c.name;
        EXPECT_TRUE(samePixels(back, picture)) << c.name;
        if (c.read == PF_P8) {
            EXPECT_EQ(file.size(), 1078u + 8 * 3) << c.name;
            EXPECT_EQ(paletteBytes(back), paletteBytes(picture)) << c.name;
        }
    }
}

TEST(ImageBmp, ReadsFixtureFiles)
{
    struct Case
    {
        const char* file;
        ePixelFormat format;
        unsigned width, height;
        bool indexed;
        uint32_t alpha;
        uint32_t (*color)(unsigned x, unsigned y);
    };
    const Case cases[] = {
        {"rgb24.bmp", PF_R8G8B8, 5, 3, false, 0, sourceColor},
        {"argb32.bmp", PF_A8R8G8B8, 5, 3, false, 0x80000000u, sourceColor},
        {"pal8.bmp", PF_P8, 5, 4, true, 0, manyColor},
    };
    for (const Case& c : cases) {
        cImage picture;
        cIO_bmp bmp;
        ASSERT_TRUE(load(bmp, fixture(c.file), picture)) << c.file;
        ASSERT_EQ(picture.getPixelFormat().getFormat(), c.format) << c.file;
        ASSERT_EQ(picture.getWidth(), c.width) << c.file;
        ASSERT_EQ(picture.getHeight(), c.height) << c.file;
        for (unsigned y = 0; y < c.height; ++y)
            for (unsigned x = 0; x < c.width; ++x) {
                const uint32_t got = c.indexed ? paletteColor(picture, x, y) : picture.getPixel(x, y);
                EXPECT_EQ(got, c.color(x, y) | c.alpha) << c.file << " at " << x << ", " << y;
            }
    }
}

TEST(ImageBmp, ReadsBitFieldFixtureAsFiveSixFive)
{
    cImage picture;
    cIO_bmp bmp;
    ASSERT_TRUE(load(bmp, fixture("rgb565.bmp"), picture));
    EXPECT_EQ(picture.getPixelFormat().getFormat(), PF_B5G6R5);
    // The bottom row: black, ochre, red, green, blue, as the writer rounded them.
    const unsigned expected[5] = {0x0000, 0xC306, 0xF800, 0x07E0, 0x001F};
    for (unsigned x = 0; x < 5; ++x)
        EXPECT_EQ(picture.getPixel(x, 2), expected[x]) << x;
}

TEST(ImageBmp, OneBitRowsBecomeIndicesOfAFixedPalette)
{
    cIO_bmp bmp;
    cImage picture;
    ASSERT_TRUE(load(bmp, bmpFile(10, 1, 1, 0, {0xFF, 0xC0, 0x00, 0x00}), picture));
    EXPECT_EQ(picture.getPixelFormat().getFormat(), PF_P8);
    for (unsigned x = 0; x < 10; ++x)
        EXPECT_EQ(picture.getPixel(x, 0), 1u) << x;
    unsigned char r, g, b;
    cPalette palette;
    picture.getPalette(palette);
    palette.getEntry(0, r, g, b);
    EXPECT_EQ(r + g + b, 3 * 255);
    palette.getEntry(1, r, g, b);
    EXPECT_EQ(r + g + b, 0);

    // The fixture's top row is all black, its bottom row a pattern.
    ASSERT_TRUE(load(bmp, fixture("bw1.bmp"), picture));
    const unsigned bottom[10] = {0, 1, 0, 1, 0, 1, 1, 1, 1, 0};
    for (unsigned x = 0; x < 10; ++x) {
        EXPECT_EQ(picture.getPixel(x, 0), 0u) << x;
        EXPECT_EQ(picture.getPixel(x, 1), bottom[x]) << x;
    }
}

TEST(ImageBmp, UnreadDepthsKeepThePictureAndReportTrue)
{
    cIO_bmp bmp;
    cImage picture = marker();
    EXPECT_TRUE(load(bmp, fixture("pal4.bmp"), picture));
    EXPECT_TRUE(isMarker(picture));
}

TEST(ImageBmp, RejectsBadFilesAndKeepsThePicture)
{
    const Bytes good = bmpFile(2, 2, 24, 0, Bytes(16, 7));
    std::vector<HostileFile> cases = {
        {"empty", {}},
        {"short header", Bytes(good.begin(), good.begin() + 53)},
        {"signature", good},
        {"compression 1", good},
        {"run-length fixture", fixture("rle8.bmp")},
        {"compression 2", good},
        {"width 0", good},
        {"negative width", good},
        {"width above 65535", good},
        {"height 0", good},
        {"negative height", good},
        {"height above 65535", good},
        {"truncated rows", Bytes(good.begin(), good.end() - 3)},
        {"offset beyond the end", good},
        {"huge image size", good},
    };
    cases[2].file[1] = 'N';
    put32(cases[3].file, 30, 1);
    put32(cases[5].file, 30, 2);
    put32(cases[6].file, 18, 0);
    put32(cases[7].file, 18, uint32_t(-2));
    put32(cases[8].file, 18, 65536);
    put32(cases[9].file, 22, 0);
    put32(cases[10].file, 22, uint32_t(-2));
    put32(cases[11].file, 22, 70000);
    put32(cases[13].file, 10, 0xFFFFFFF0u);
    put32(cases[14].file, 34, 0xFFFFFFFFu);
    expectRejected<cIO_bmp>(cases);
    cImage picture;
    cIO_bmp bmp;
    EXPECT_TRUE(load(bmp, good, picture));
}

TEST(ImageBmp, ImageSizeZeroUsesPaddedRows)
{
    Bytes file = bmpFile(3, 2, 24, 0, Bytes(24, 0));
    put32(file, 34, 0);
    file[54 + 12] = 0x42;
    cIO_bmp bmp;
    cImage picture;
    ASSERT_TRUE(load(bmp, file, picture));
    EXPECT_EQ(picture.getPixel(0, 0), 0x42u);
}

TEST(ImageBmp, EmptyPicturesAreNotWritten)
{
    cIO_bmp bmp;
    cImage empty;
    bool saved = true;
    EXPECT_TRUE(save(bmp, empty, 0, &saved).empty());
    EXPECT_FALSE(saved);
}

TEST(ImageBmp, PathsLoadAndSaveWithoutTruncating)
{
    const std::string path = "/tmp/kelImageBmp_" + std::to_string(getpid()) + ".bmp";
    std::FILE* old = std::fopen(path.c_str(), "wb");
    ASSERT_NE(old, nullptr);
    const Bytes longer(200, 0xEE);
    std::fwrite(longer.data(), 1, longer.size(), old);
    std::fclose(old);

    cImage picture = counting(PF_R8G8B8, 3, 2);
    cIO_bmp bmp;
    ASSERT_TRUE(bmp.saveEx(String(path.c_str()), picture, 0));
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    Bytes written(300);
    written.resize(std::fread(written.data(), 1, written.size(), in));
    std::fclose(in);
    ASSERT_EQ(written.size(), 200u);
    EXPECT_EQ(written[0], 'B');
    EXPECT_EQ(written[78], 0xEE);
    EXPECT_EQ(written[199], 0xEE);

    cImage back;
    ASSERT_TRUE(bmp.loadEx(String(path.c_str()), back, 0));
    EXPECT_TRUE(samePixels(back, picture));
    std::remove(path.c_str());

    // A new file is made.
    ASSERT_TRUE(bmp.saveEx(String(path.c_str()), picture, 0));
    EXPECT_TRUE(bmp.loadEx(String(path.c_str()), back, 0));
    std::remove(path.c_str());
    EXPECT_FALSE(bmp.loadEx(String(path.c_str()), back, 0));
    EXPECT_FALSE(bmp.saveEx(String("/nonexistent-folder/x.bmp"), picture, 0));
}
