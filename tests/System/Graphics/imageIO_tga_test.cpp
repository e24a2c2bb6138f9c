#include "imageIO_tga.h"

#include "imageFileTesting.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Kel;
using namespace imageFileTesting;

namespace {

Bytes tgaHeader(unsigned type, unsigned width, unsigned height, unsigned bits, unsigned mapLength = 0,
                unsigned entrySize = 0, unsigned idLength = 0)
{
    Bytes header(18, 0);
    header[0] = uint8_t(idLength);
    header[1] = mapLength ? 1 : 0;
    header[2] = uint8_t(type);
    put16(header, 5, mapLength);
    header[7] = uint8_t(entrySize);
    put16(header, 12, width);
    put16(header, 14, height);
    header[16] = uint8_t(bits);
    return header;
}

Bytes joined(Bytes a, const Bytes& b)
{
    a.resize(a.size() + b.size());
    std::copy(b.begin(), b.end(), a.end() - long(b.size()));
    return a;
}

// The packets after the header of a run-length file.
Bytes packetsOf(const cImage& picture)
{
    cIO_tga tga;
    cImage copy = picture;
    const Bytes file = save(tga, copy, 1);
    EXPECT_EQ(file[2], 10);
    return Bytes(file.begin() + 18, file.end());
}

cImage rowOf(const std::vector<uint32_t>& colors)
{
    cImage picture;
    picture.setCanvas(cPixelFormat(PF_R8G8B8), uint16_t(colors.size()), 1);
    for (unsigned x = 0; x < colors.size(); ++x)
        picture.setPixel(x, 0, Color(colors[x]));
    return picture;
}

} // namespace

TEST(ImageTga, TrueColorBytesKeepTheFileOrder)
{
    const Bytes file = joined(tgaHeader(2, 2, 1, 24), {10, 20, 30, 40, 50, 60});
    cIO_tga tga;
    cImage picture;
    ASSERT_TRUE(load(tga, file, picture));
    const cPixelFormat& format = picture.getPixelFormat();
    EXPECT_EQ(format.getFormat(), PF_B8G8R8);
    const unsigned pixel = picture.getPixel(0, 0);
    EXPECT_EQ(format.getRedBits(pixel), 10u);
    EXPECT_EQ(format.getGreenBits(pixel), 20u);
    EXPECT_EQ(format.getBlueBits(pixel), 30u);
}

TEST(ImageTga, ReadsFixtureFiles)
{
    struct Case
    {
        const char* file;
        ePixelFormat format;
        bool indexed;
        uint32_t alpha;
    };
    const Case cases[] = {
        {"tga24.tga", PF_B8G8R8, false, 0},
        {"tga24rle.tga", PF_B8G8R8, false, 0},
        {"tga32rle.tga", PF_X8B8G8R8, false, 0xFF000000u},
        {"pal8.tga", PF_P8, true, 0},
    };
    for (const Case& c : cases) {
        cIO_tga tga;
        cImage picture;
        ASSERT_TRUE(load(tga, fixture(c.file), picture)) << c.file;
        ASSERT_EQ(picture.getPixelFormat().getFormat(), c.format) << c.file;
        ASSERT_EQ(picture.getWidth(), 5u);
        ASSERT_EQ(picture.getHeight(), 3u);
        // These files hold their top row first; the reader takes rows as bottom-up.
        for (unsigned y = 0; y < 3; ++y)
            for (unsigned x = 0; x < 5; ++x) {
                const uint32_t got = c.indexed ? paletteColor(picture, x, y) : picture.getPixel(x, y);
                EXPECT_EQ(got, sourceColor(x, 2 - y) | c.alpha) << c.file << " at " << x << ", " << y;
            }
    }
}

TEST(ImageTga, GreyValuesFillEveryColorByte)
{
    cIO_tga tga;
    cImage picture;
    ASSERT_TRUE(load(tga, fixture("grey8.tga"), picture));
    EXPECT_EQ(picture.getPixelFormat().getFormat(), PF_A8B8G8R8);
    // Red, green, blue, white, black in the first file row, grey as luma.
    const unsigned grey[5] = {0x36, 0xB6, 0x12, 0xFF, 0x00};
    for (unsigned x = 0; x < 5; ++x)
        EXPECT_EQ(picture.getPixel(x, 2), 0xFF000000u | grey[x] * 0x010101u) << x;
}

TEST(ImageTga, RoundTripsEachType)
{
    struct Case
    {
        const char* name;
        ePixelFormat written, read;
        unsigned flags, type;
    };
    const Case cases[] = {
        {"indexed", PF_P8, PF_P8, 0, 1},
        {"indexed asked for run-length", PF_P8, PF_P8, 1, 1},
        {"16-bit", PF_X1R5G5B5, PF_B5G6R5, 0, 2},
        {"24-bit", PF_B8G8R8, PF_B8G8R8, 0, 2},
        {"32-bit", PF_A8B8G8R8, PF_A8B8G8R8, 0, 2},
        {"24-bit run-length", PF_B8G8R8, PF_B8G8R8, 1, 10},
        {"32-bit run-length", PF_A8R8G8B8, PF_X8B8G8R8, 1, 10},
    };
    for (const Case& c : cases) {
        cImage picture = counting(c.written, 7, 5);
        // A stretch of equal pixels, so run-length files hold runs too.
        memset(picture.getData(), 9, size_t(picture.getBytesPerPixel()) * 12);
        unsigned char entries[768];
        for (unsigned i = 0; i < 768; ++i)
            entries[i] = uint8_t(i * 3 + 1);
        picture.setPalette(cPalette(entries));
        cIO_tga tga;
        const Bytes file = save(tga, picture, c.flags);
        EXPECT_EQ(file[2], c.type) << c.name;
        cImage back;
        ASSERT_TRUE(load(tga, file, back)) << c.name;
        EXPECT_EQ(back.getPixelFormat().getFormat(), c.read) << c.name;
        EXPECT_TRUE(samePixels(back, picture)) << c.name;
        if (c.read == PF_P8) {
            EXPECT_EQ(paletteBytes(back), Bytes(entries, entries + 768)) << c.name;
        }
    }
}

TEST(ImageTga, FiveSixFivePicturesAreWrittenAsFiveFiveFive)
{
    cImage picture;
    picture.setCanvas(cPixelFormat(PF_R5G6B5), 1, 1);
    picture.setPixel(0, 0, Color(0xF800));
    cIO_tga tga;
    const Bytes file = save(tga, picture);
    ASSERT_EQ(file.size(), 20u);
    EXPECT_EQ(file[16], 16);
    // Full red in X1B5G5R5 is the low five bits.
    EXPECT_EQ(get16(file, 18), 0x001Fu);
}

TEST(ImageTga, RunLengthPacketsHoldAtMost127Pixels)
{
    const Bytes packets = packetsOf(rowOf(std::vector<uint32_t>(130, 0x112233)));
    const Bytes expected = {0xFE, 0x33, 0x22, 0x11, 0x02, 0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0x33, 0x22, 0x11};
    EXPECT_EQ(packets, expected);

    const uint32_t a = 0x0A0A0A, b = 0x0B0B0B, c = 0x0C0C0C;
    const Bytes mixed = packetsOf(rowOf({a, a, a, b, b, b, b, c}));
    const Bytes expectedMixed = {0x02, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0x83, 11, 11, 11, 0x00, 12, 12, 12};
    EXPECT_EQ(mixed, expectedMixed);

    // 300 different pixels: literal packets of 127, 127 and 46.
    std::vector<uint32_t> ramp(300);
    for (unsigned i = 0; i < ramp.size(); ++i)
        ramp[i] = i;
    const Bytes literal = packetsOf(rowOf(ramp));
    ASSERT_EQ(literal.size(), 3u + 300 * 3);
    EXPECT_EQ(literal[0], 126);
    EXPECT_EQ(literal[1 + 127 * 3], 126);
    EXPECT_EQ(literal[2 + 254 * 3], 45);
}

TEST(ImageTga, RunLengthPacketsCrossRowEnds)
{
    // 3 x 2: a run of four covers the first file row and one pixel of the next.
    const Bytes file = joined(tgaHeader(10, 3, 2, 24), {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9});
    cIO_tga tga;
    cImage picture;
    ASSERT_TRUE(load(tga, file, picture));
    for (unsigned x = 0; x < 3; ++x)
        EXPECT_EQ(picture.getPixel(x, 1), 0x030201u) << x;
    EXPECT_EQ(picture.getPixel(0, 0), 0x030201u);
    EXPECT_EQ(picture.getPixel(1, 0), 0x060504u);
    EXPECT_EQ(picture.getPixel(2, 0), 0x090807u);
}

TEST(ImageTga, LargeColorMapsStayInThePalette)
{
    struct Case
    {
        const char* name;
        unsigned entries, entrySize;
    };
    const Case cases[] = {{"300 entries of 24 bits", 300, 24}, {"256 entries of 32 bits", 256, 32},
                          {"600 entries of 15 bits", 600, 15}};
    for (const Case& c : cases) {
        const unsigned entryBytes = (c.entrySize + 7) / 8;
        Bytes map(size_t(c.entries) * entryBytes);
        for (unsigned i = 0; i < c.entries; ++i)
            map[size_t(i) * entryBytes] = uint8_t(i);
        const Bytes file = joined(joined(tgaHeader(1, 2, 1, 8, c.entries, c.entrySize), map), {5, 255});
        cIO_tga tga;
        cImage picture;
        ASSERT_TRUE(load(tga, file, picture)) << c.name;
        EXPECT_EQ(picture.getPixel(0, 0), 5u) << c.name;
        EXPECT_EQ(picture.getPixel(1, 0), 255u) << c.name;
        if (entryBytes >= 3) {
            unsigned char r, g, b;
            cPalette palette;
            picture.getPalette(palette);
            palette.getEntry(200, r, g, b);
            EXPECT_EQ(b, 200) << c.name;
        }
    }
}

TEST(ImageTga, RejectsBadFilesAndKeepsThePicture)
{
    const Bytes pixels(12, 1);
    std::vector<HostileFile> cases = {
        {"empty", {}},
        {"short header", Bytes(17, 0)},
        {"type 0", joined(tgaHeader(0, 2, 2, 24), pixels)},
        {"type 4", joined(tgaHeader(4, 2, 2, 24), pixels)},
        {"type 9", joined(tgaHeader(9, 2, 2, 24), pixels)},
        {"type 11", joined(tgaHeader(11, 2, 2, 24), pixels)},
        {"width 0", joined(tgaHeader(2, 0, 2, 24), pixels)},
        {"height 0", joined(tgaHeader(2, 2, 0, 24), pixels)},
        {"true colour of 8 bits", joined(tgaHeader(2, 2, 2, 8), pixels)},
        {"indexed of 16 bits", joined(tgaHeader(1, 2, 2, 16, 2, 24), pixels)},
        {"run-length of 16 bits", joined(tgaHeader(10, 2, 2, 16), pixels)},
        {"grey of 16 bits", joined(tgaHeader(3, 2, 2, 16), pixels)},
        {"truncated true colour", joined(tgaHeader(2, 2, 2, 24), Bytes(11, 1))},
        {"truncated indexed", joined(tgaHeader(1, 2, 2, 8, 1, 24), Bytes(6, 1))},
        {"truncated grey", joined(tgaHeader(3, 2, 2, 8), Bytes(3, 1))},
        {"ID field past the end", joined(tgaHeader(2, 1, 1, 24, 0, 0, 200), Bytes(3, 1))},
        {"colour map past the end", joined(tgaHeader(1, 1, 1, 8, 1000, 24), Bytes(30, 1))},
        {"truncated run", joined(tgaHeader(10, 2, 2, 24), {0x83, 1, 2})},
        {"runs ending early", joined(tgaHeader(10, 2, 2, 24), {0x82, 1, 2, 3})},
        {"truncated literal", joined(tgaHeader(10, 2, 2, 24), {0x03, 1, 2, 3, 4, 5, 6})},
    };
    expectRejected<cIO_tga>(cases);
}

TEST(ImageTga, UnwritablePicturesFail)
{
    cIO_tga tga;
    cImage empty;
    bool saved = true;
    save(tga, empty, 0, &saved);
    EXPECT_FALSE(saved);
    save(tga, empty, 1, &saved);
    EXPECT_FALSE(saved);
    cImage masked;
    masked.setCanvas(cPixelFormat(1, 1, 0, 0, 0), 4, 4);
    save(tga, masked, 1, &saved);
    EXPECT_FALSE(saved);
}
