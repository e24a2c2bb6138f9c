/*
 * Checks cIO_tga in both directions. For reading, tgaHeader and joined build small files byte by
 * byte, load turns them into pictures, and pixels, format or palette are compared with values
 * worked out by hand or by a second route. For writing, the kWritten table sends pictures of many
 * layouts through save, and cIO_tga, Pillow or ImageMagick reads them back, while packetsOf
 * exposes the run-length packets themselves. Bad files and unwritable pictures must be refused.
 */
#include "imageIO_tga.h"

#include "imageFileTesting.h"
#include "imageReferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

using namespace Kel;
using namespace imageFileTesting;
using namespace imageReferences;

namespace {

// Builds the 18 bytes that start a TGA file. Fields without a parameter, such as the first map
// entry at offset 3, stay 0, and a test that needs another value patches the returned bytes.
Bytes tgaHeader(unsigned type, unsigned width, unsigned height, unsigned bits, unsigned mapLength = 0,
                unsigned entrySize = 0, unsigned idLength = 0, unsigned descriptor = 0)
{
    Bytes header(18, 0);
    header[0] = uint8_t(idLength);
    // Any non-zero mapLength gives 1 here, so another map type has to be written into byte 1
    // afterwards.
    header[1] = mapLength ? 1 : 0;
    header[2] = uint8_t(type);
    put16(header, 5, mapLength);
    header[7] = uint8_t(entrySize);
    put16(header, 12, width);
    put16(header, 14, height);
    header[16] = uint8_t(bits);
    header[17] = uint8_t(descriptor);
    return header;
}

// Takes a by value, so the caller's bytes stay unchanged and calls can be nested to chain header,
// map and pixels.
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
    // Flag 1 asks for run-length. The cut at 18 below holds for files with no ID field and no
    // colour map.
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

// The picture in PF_A8R8G8B8, so pictures of different layouts compare by colour.
Bytes argbOf(const cImage& picture)
{
    const cPixelFormat argb(PF_A8R8G8B8);
    // The first call, with a null buffer, yields the byte count that sizes the vector; the second
    // fills it.
    Bytes bytes(picture.getImage(argb, nullptr));
    picture.getImage(argb, bytes.data());
    return bytes;
}

// Pictures the writer takes, the layout they read back in, and whether
// Pillow (9.4, which drops the alpha bit of 16-bit files) can witness them.
struct WrittenCase
{
    const char* name;
    ePixelFormat written, read;
    unsigned flags, type, bits;
    bool pillowWitness;
};

// Some layouts come back changed: 5:6:5 widens to 24 bits because a 16-bit TGA pixel holds only
// five green bits, 1:4:4:4 becomes 1:5:5:5, and layouts with red low return with blue low. Flag 1
// gives type 10 for true colour but leaves indexed pictures at type 1.
const WrittenCase kWritten[] = {
    {"32-bit", PF_A8R8G8B8, PF_A8R8G8B8, 0, 2, 32, true},
    {"32-bit run-length", PF_A8R8G8B8, PF_A8R8G8B8, 1, 10, 32, true},
    {"32-bit, red in the low byte", PF_A8B8G8R8, PF_A8R8G8B8, 0, 2, 32, true},
    {"32-bit without alpha", PF_X8B8G8R8, PF_A8R8G8B8, 1, 10, 32, true},
    {"24-bit", PF_R8G8B8, PF_R8G8B8, 0, 2, 24, true},
    {"24-bit, red in the low byte", PF_B8G8R8, PF_R8G8B8, 1, 10, 24, true},
    {"1:5:5:5", PF_A1R5G5B5, PF_A1R5G5B5, 0, 2, 16, false},
    {"1:5:5:5 run-length", PF_A1R5G5B5, PF_A1R5G5B5, 1, 10, 16, false},
    {"x:5:5:5, red in the low bits", PF_X1B5G5R5, PF_X1R5G5B5, 0, 2, 16, true},
    {"5:6:5 keeps its green bits in 24", PF_R5G6B5, PF_R8G8B8, 0, 2, 24, true},
    {"5:6:5, red in the low bits", PF_B5G6R5, PF_R8G8B8, 1, 10, 24, true},
    {"1:4:4:4", PF_A1R4G4B4, PF_A1R5G5B5, 0, 2, 16, false},
    {"indexed", PF_P8, PF_P8, 0, 1, 8, true},
    {"indexed asked for run-length", PF_P8, PF_P8, 1, 1, 8, true},
};

// Saves each case, has an outside program decode the file and compares the colours. A decode that
// did not run ends the whole loop, because ASSERT_TRUE returns from this function, while a wrong
// colour lets the remaining cases go on.
template <typename Decode>
void expectWrittenFilesReadBack(Decode decode, bool pillow)
{
    WrittenFiles files;
    for (const WrittenCase& c : kWritten) {
        if (pillow && !c.pillowWitness)
            continue;
        cImage picture = gradientPicture(c.written, 13, 7);
        cIO_tga tga;
        // The file name is reused, so each decode has to finish before the next write.
        const Decoded back = decode(files.write("written.tga", save(tga, picture, c.flags)));
        ASSERT_TRUE(back.ran) << c.name;
        EXPECT_TRUE(samePicture(picture, back.rgba, back.width, back.height)) << c.name;
    }
}

} // namespace

TEST(ImageTga, ReadsWhatOtherProgramsWrite)
{
    expectReferencesMatch<cIO_tga>("tga");
}

TEST(ImageTga, TrueColorPixelsAreBlueGreenRed)
{
    struct Case
    {
        const char* name;
        unsigned bits, descriptor;
        Bytes pixel;
        ePixelFormat format;
        uint32_t argb;
    };
    // File bytes 10, 20, 30 are blue, green, red, hence 0xFF1E140A, opaque where no alpha is
    // stored. 16-bit pixels are little-endian: 0x1F, 0x80 is 0x801F, blue 31 with the top bit set,
    // which descriptor 0 makes no alpha. Five-bit channels are shifted up with the low bits left
    // clear, so 31 becomes 0xF8, and a set alpha bit becomes 0x80.
    const Case cases[] = {
        {"24-bit", 24, 0, {10, 20, 30}, PF_R8G8B8, 0xFF1E140Au},
        {"32-bit", 32, 8, {10, 20, 30, 40}, PF_A8R8G8B8, 0x281E140Au},
        {"32-bit declaring no alpha keeps it", 32, 0, {10, 20, 30, 40}, PF_A8R8G8B8, 0x281E140Au},
        {"16-bit is x:5:5:5", 16, 0, {0x1F, 0x80}, PF_X1R5G5B5, 0xFF000000u | 0xF8u},
        {"16-bit with an alpha bit", 16, 1, {0x00, 0xFC}, PF_A1R5G5B5, 0x80F80000u},
        {"16-bit with the alpha bit clear", 16, 1, {0xE0, 0x03}, PF_A1R5G5B5, 0x0000F800u},
    };
    for (const Case& c : cases)
        for (unsigned type : {2u, 10u}) {
            // 0x80 heads a run of (0x80 & 0x7F) + 1 = 1 pixel, so the same pixel bytes serve both
            // types.
            const Bytes body = type == 2 ? c.pixel : joined({0x80}, c.pixel);
            cIO_tga tga;
            cImage picture;
            ASSERT_TRUE(load(tga, joined(tgaHeader(type, 1, 1, c.bits, 0, 0, 0, c.descriptor), body), picture))
                << c.name << ", type " << type;
            EXPECT_EQ(picture.getPixelFormat().getFormat(), c.format) << c.name << ", type " << type;
            EXPECT_EQ(get32(argbOf(picture), 0), c.argb) << c.name << ", type " << type;
        }
}

TEST(ImageTga, TheDescriptorSetsTheOrigin)
{
    // Pixel bytes 1 to 4 in file order, 2 x 2 at 24 bits.
    const Bytes pixels = {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
    struct Case
    {
        const char* name;
        unsigned descriptor;
        unsigned topLeft, topRight, bottomLeft, bottomRight;
    };
    // Bit 0x20 means the first file row is the top one, bit 0x10 that rows run from right to left.
    // With neither, file pixels 1 and 2 form the bottom row and 3 and 4 the top.
    const Case cases[] = {
        {"bottom left", 0x00, 3, 4, 1, 2},
        {"top left", 0x20, 1, 2, 3, 4},
        {"bottom right", 0x10, 4, 3, 2, 1},
        {"top right", 0x30, 2, 1, 4, 3},
    };
    for (const Case& c : cases) {
        cIO_tga tga;
        cImage picture;
        ASSERT_TRUE(load(tga, joined(tgaHeader(2, 2, 2, 24, 0, 0, 0, c.descriptor), pixels), picture)) << c.name;
        EXPECT_EQ(picture.getPixel(0, 0), c.topLeft) << c.name;
        EXPECT_EQ(picture.getPixel(1, 0), c.topRight) << c.name;
        EXPECT_EQ(picture.getPixel(0, 1), c.bottomLeft) << c.name;
        EXPECT_EQ(picture.getPixel(1, 1), c.bottomRight) << c.name;
    }
}

// Rows go straight to their place in the picture; the reference is the reader
// as it was: every pixel in file order, then the whole picture turned by the
// mirror operations. Random pictures of every stored kind and origin, run-length
// packets of random lengths running over row ends.
TEST(ImageTga, RowsLandAsTurningTheWholePictureWouldPutThem)
{
    struct Kind
    {
        const char* name;
        unsigned type, bits;
        ePixelFormat format;
    };
    const Kind kinds[] = {
        {"indexed", 1, 8, PF_P8},
        {"24-bit", 2, 24, PF_R8G8B8},
        {"32-bit", 2, 32, PF_A8R8G8B8},
        {"grey", 3, 8, PF_A8B8G8R8},
        {"24-bit run-length", 10, 24, PF_R8G8B8},
        {"16-bit run-length", 10, 16, PF_X1R5G5B5},
    };
    // Widths 130 and 300 exceed the 128 pixels a packet can hold, so a row needs several packets;
    // in the narrow pictures one packet can cover several rows.
    const std::pair<unsigned, unsigned> sides[] = {{7, 5}, {1, 4}, {130, 3}, {300, 2}};
    // The fixed seed repeats the same pictures on each run. All cases draw from this one sequence,
    // so adding or reordering cases changes the pictures of those after it.
    std::mt19937 random(11);
    for (const Kind& kind : kinds)
        for (unsigned descriptor : {0x00u, 0x10u, 0x20u, 0x30u})
            for (const auto& [width, height] : sides) {
                // The descriptor is printed in decimal: 0x30 shows as 48.
                const std::string name = std::string(kind.name) + ", descriptor " + std::to_string(descriptor) +
                                         ", " + std::to_string(width) + " x " + std::to_string(height);
                const size_t pixelBytes = kind.bits / 8, count = size_t(width) * height;
                // Few distinct values, so that runs occur.
                Bytes pixels(count * pixelBytes);
                for (size_t i = 0; i < count; ++i) {
                    const unsigned value = random() % 3;
                    for (size_t b = 0; b < pixelBytes; ++b)
                        pixels[i * pixelBytes + b] = uint8_t(value * 40 + b);
                }
                Bytes file = tgaHeader(kind.type, width, height, kind.bits, kind.type == 1 ? 256 : 0,
                                       kind.type == 1 ? 24 : 0, 0, descriptor);
                cPalette palette;
                if (kind.type == 1)
                    for (unsigned i = 0; i < 256; ++i) {
                        const uint8_t entry[3] = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
                        file.insert(file.end(), entry, entry + 3);
                        palette.setEntry(uint16_t(i), entry[0], entry[1], entry[2]);
                    }
                if (kind.type != 10) {
                    file.insert(file.end(), pixels.begin(), pixels.end());
                } else {
                    // Packets take 1 to 128 pixels, cut to what is left. A run sets bit 128 and
                    // stores one pixel, a literal stores them all: five pixels are headed 0x84 as
                    // a run and 0x04 as a literal.
                    for (size_t done = 0; done < count;) {
                        const size_t length = std::min<size_t>(random() % 128 + 1, count - done);
                        const auto first = pixels.begin() + long(done * pixelBytes);
                        const bool run = random() % 2 != 0;
                        file.push_back(uint8_t((length - 1) | (run ? 128 : 0)));
                        file.insert(file.end(), first, first + long((run ? 1 : length) * pixelBytes));
                        // The file now gives the whole run its first pixel's value, so pixels is
                        // overwritten to match, because expected is filled from it below.
                        if (run)
                            for (size_t i = 1; i < length; ++i)
                                std::copy(first, first + long(pixelBytes), first + long(i * pixelBytes));
                        done += length;
                    }
                }

                cImage expected;
                ASSERT_TRUE(expected.setCanvas(cPixelFormat(kind.format), uint16_t(width), uint16_t(height), &palette));
                // Fills the canvas in file order, as if the first file row were the top one, with
                // no padding between rows. A grey byte goes into all three colour channels, with
                // 255 as alpha.
                for (size_t i = 0; i < count; ++i)
                    if (kind.type == 3)
                        for (size_t b = 0; b < 4; ++b)
                            expected.getData()[4 * i + b] = b == 3 ? 255 : pixels[i];
                    else
                        std::copy_n(pixels.begin() + long(i * pixelBytes), pixelBytes,
                                    expected.getData() + i * pixelBytes);
                // Files run bottom-up unless 0x20 is set, so a clear bit calls for the vertical
                // turn, while a set 0x10 calls for the horizontal one. Descriptor 0x20 needs
                // neither.
                if (!(descriptor & 0x20)) {
                    ASSERT_TRUE(expected.mirrorVertical());
                }
                if (descriptor & 0x10) {
                    ASSERT_TRUE(expected.mirrorHorizontal());
                }

                cIO_tga tga;
                cImage picture;
                ASSERT_TRUE(load(tga, file, picture)) << name;
                EXPECT_EQ(picture.getPixelFormat().getFormat(), kind.format) << name;
                EXPECT_TRUE(samePixels(picture, expected)) << name;
            }
}

TEST(ImageTga, ColorMapsAreExpanded)
{
    struct Case
    {
        const char* name;
        unsigned entrySize;
        Bytes entry;
        unsigned char red, green, blue;
    };
    // The 15-bit entry 0x7C1F has red and blue at 31, and the 16-bit entry 0x83E0 has green at 31
    // plus its top bit, which must not change the colour. As in pixels, 31 becomes 0xF8.
    const Case cases[] = {
        {"24-bit entry", 24, {10, 20, 30}, 30, 20, 10},
        {"32-bit entry", 32, {10, 20, 30, 255}, 30, 20, 10},
        {"15-bit entry", 15, {0x1F, 0x7C}, 0xF8, 0, 0xF8},
        {"16-bit entry", 16, {0xE0, 0x83}, 0, 0xF8, 0},
    };
    for (const Case& c : cases) {
        // Two entries, the second the case's; the pixel picks it.
        Bytes map(c.entry.size(), 0);
        map.insert(map.end(), c.entry.begin(), c.entry.end());
        cIO_tga tga;
        cImage picture;
        // An entry size misjudged by a byte would shift both the second entry and the index byte
        // behind the map.
        ASSERT_TRUE(load(tga, joined(joined(tgaHeader(1, 1, 1, 8, 2, c.entrySize), map), {1}), picture)) << c.name;
        ASSERT_EQ(picture.getPixelFormat().getFormat(), PF_P8) << c.name;
        EXPECT_EQ(picture.getPixel(0, 0), 1u) << c.name;
        cPalette palette;
        picture.getPalette(palette);
        unsigned char r, g, b;
        palette.getEntry(1, r, g, b);
        EXPECT_EQ(r, c.red) << c.name;
        EXPECT_EQ(g, c.green) << c.name;
        EXPECT_EQ(b, c.blue) << c.name;
    }
}

TEST(ImageTga, WrittenFilesKeepTheirColorsInPillow)
{
#ifdef _WIN32
    GTEST_SKIP() << kNoOracleOnWindows;
#endif
    if (!havePillow())
        GTEST_SKIP() << "Pillow for " << kPython << " is not installed (Debian's python3-pil)";
    // Passing true drops the three cases with a one-bit alpha; the ImageMagick test passes false
    // and covers them too.
    expectWrittenFilesReadBack(decodeWithPillow, true);
}

TEST(ImageTga, WrittenFilesKeepTheirColorsInImageMagick)
{
#ifdef _WIN32
    GTEST_SKIP() << kNoOracleOnWindows;
#endif
    if (!haveImageMagick())
        GTEST_SKIP() << kConvert << " is not installed (Debian's imagemagick)";
    expectWrittenFilesReadBack(decodeWithImageMagick, false);
}

TEST(ImageTga, WrittenFilesReadBackAsWritten)
{
    for (const WrittenCase& c : kWritten) {
        cImage picture = gradientPicture(c.written, 13, 7);
        cIO_tga tga;
        const Bytes file = save(tga, picture, c.flags);
        EXPECT_EQ(file[2], c.type) << c.name;
        EXPECT_EQ(file[16], c.bits) << c.name;
        // The low bits count the alpha bits: 1, 8 or 0. As the whole byte is compared, 0x10 and
        // 0x20 must be clear, so the writer has to declare a bottom left origin.
        EXPECT_EQ(file[17], c.read == PF_A1R5G5B5 ? 1 : c.read == PF_A8R8G8B8 ? 8 : 0) << c.name;
        cImage back;
        ASSERT_TRUE(load(tga, file, back)) << c.name;
        EXPECT_EQ(back.getPixelFormat().getFormat(), c.read) << c.name;
        EXPECT_EQ(argbOf(back), argbOf(picture)) << c.name;
        // The ARGB bytes show just the palette entries that pixels use, so the palettes are
        // compared as well.
        if (c.read == PF_P8) {
            EXPECT_EQ(paletteBytes(back), paletteBytes(picture)) << c.name;
        }
    }
}

TEST(ImageTga, RunLengthPacketsHoldAtMost127Pixels)
{
    // 130 equal pixels split into a run of 127, headed 0x80 | 126 = 0xFE, and three left over,
    // which are expected as a literal headed 0x02.
    const Bytes packets = packetsOf(rowOf(std::vector<uint32_t>(130, 0x112233)));
    const Bytes expected = {0xFE, 0x33, 0x22, 0x11, 0x02, 0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0x33, 0x22, 0x11};
    EXPECT_EQ(packets, expected);

    // The threshold lies between three and four: three equal pixels stay literal, four become a
    // run headed 0x83, and the single last pixel is a literal headed 0x00.
    const uint32_t a = 0x0A0A0A, b = 0x0B0B0B, c = 0x0C0C0C;
    const Bytes mixed = packetsOf(rowOf({a, a, a, b, b, b, b, c}));
    const Bytes expectedMixed = {0x02, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0x83, 11, 11, 11, 0x00, 12, 12, 12};
    EXPECT_EQ(mixed, expectedMixed);

    // 300 different pixels: literal packets of 127, 127 and 46.
    std::vector<uint32_t> ramp(300);
    for (unsigned i = 0; i < ramp.size(); ++i)
        ramp[i] = i;
    const Bytes literal = packetsOf(rowOf(ramp));
    // Three header bytes plus 900 pixel bytes. The size is asserted first because the indexes
    // below reach 2 + 254 * 3 = 764. Each header holds its packet's length less one.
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
    // Descriptor 0 puts the first file row at y = 1. The run's fourth pixel then starts y = 0, and
    // the two literal pixels follow it.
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
        unsigned entries, entrySize, firstEntry;
    };
    // Maps of 300 and 600 entries go beyond what an 8-bit index can reach, yet they must load,
    // with the pixels found behind the full map.
    const Case cases[] = {{"300 entries of 24 bits", 300, 24, 0},
                          {"256 entries of 32 bits", 256, 32, 0},
                          {"600 entries of 15 bits", 600, 15, 0},
                          {"200 entries of 24 bits from entry 100", 200, 24, 100}};
    for (const Case& c : cases) {
        // Entry sizes round up to whole bytes: 15 bits take (15 + 7) / 8 = 2.
        const unsigned entryBytes = (c.entrySize + 7) / 8;
        Bytes map(size_t(c.entries) * entryBytes);
        for (unsigned i = 0; i < c.entries; ++i)
            map[size_t(i) * entryBytes] = uint8_t(i);
        Bytes header = tgaHeader(1, 2, 1, 8, c.entries, c.entrySize);
        put16(header, 3, c.firstEntry);
        const Bytes file = joined(joined(header, map), {5, 255});
        cIO_tga tga;
        cImage picture;
        ASSERT_TRUE(load(tga, file, picture)) << c.name;
        // In the last case index 5 lies below the first stored entry, 100, and must still come
        // through unchanged.
        EXPECT_EQ(picture.getPixel(0, 0), 5u) << c.name;
        EXPECT_EQ(picture.getPixel(1, 0), 255u) << c.name;
        // Two-byte entries pack part of green into the low byte, so blue would not equal the
        // number written there.
        if (entryBytes >= 3) {
            unsigned char r, g, b;
            cPalette palette;
            picture.getPalette(palette);
            palette.getEntry(200, r, g, b);
            // Palette entry 200 comes from map entry 200 - firstEntry. With firstEntry 100 that is
            // map entry 100, whose blue byte is 100.
            EXPECT_EQ(b, 200 - c.firstEntry) << c.name;
        }
    }
}

TEST(ImageTga, RejectsBadFilesAndKeepsThePicture)
{
    // Twelve bytes fill a 2 x 2 picture of 24 bits, so cases of that size fail on their header
    // field and not on a short body.
    const Bytes pixels(12, 1);
    Bytes otherMapType = joined(tgaHeader(2, 2, 2, 24), pixels);
    otherMapType[1] = 2;
    // Truncated cases stop just short: 11 bytes of 12, 3 of 4, or 6 of the 7 that a one-entry map
    // and four indexes take. Among the packets, 0x82 yields three pixels where four are due, and
    // 0x03 announces four pixels (12 bytes) with six bytes present.
    std::vector<HostileFile> cases = {
        {"empty", {}},
        {"short header", Bytes(17, 0)},
        {"type 0", joined(tgaHeader(0, 2, 2, 24), pixels)},
        {"type 4", joined(tgaHeader(4, 2, 2, 24), pixels)},
        {"type 9", joined(tgaHeader(9, 2, 2, 8, 2, 24), pixels)},
        {"type 11", joined(tgaHeader(11, 2, 2, 8), pixels)},
        {"width 0", joined(tgaHeader(2, 0, 2, 24), pixels)},
        {"height 0", joined(tgaHeader(2, 2, 0, 24), pixels)},
        {"true colour of 8 bits", joined(tgaHeader(2, 2, 2, 8), pixels)},
        {"true colour of 15 bits", joined(tgaHeader(2, 2, 2, 15), pixels)},
        {"16 bits with 4 alpha bits", joined(tgaHeader(2, 2, 2, 16, 0, 0, 0, 4), pixels)},
        {"interleaved rows", joined(tgaHeader(2, 2, 2, 24, 0, 0, 0, 0x40), pixels)},
        {"colour map type 2", otherMapType},
        {"indexed without a map", joined(tgaHeader(1, 2, 2, 8), pixels)},
        {"indexed of 16 bits", joined(tgaHeader(1, 2, 2, 16, 2, 24), pixels)},
        {"indexed with 8-bit entries", joined(tgaHeader(1, 2, 2, 8, 2, 8), pixels)},
        {"indexed with alpha in its map", joined(tgaHeader(1, 2, 2, 8, 2, 32, 0, 8), pixels)},
        {"run-length of 8 bits", joined(tgaHeader(10, 2, 2, 8), pixels)},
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
    struct Case
    {
        const char* name;
        cPixelFormat format;
    };
    // The last format has 32 bits with just the top byte masked, so there is no colour to store.
    const Case cases[] = {
        {"1 bit per pixel", cPixelFormat(1, 1, 0, 0, 0)},
        {"float", cPixelFormat(PF_FLOAT)},
        {"no colour channels", cPixelFormat(32, 0, 0, 0, 0xFF000000u)},
    };
    for (const Case& c : cases)
        for (unsigned flags : {0u, 1u}) {
            cImage picture;
            picture.setCanvas(c.format, 4, 4);
            cIO_tga tga;
            // Starts as true, so the false expected below has to come from save.
            bool saved = true;
            save(tga, picture, flags, &saved);
            EXPECT_FALSE(saved) << c.name << ", flags " << flags;
        }
    cIO_tga tga;
    // No canvas is set, so there are no pixels to write and save must report failure.
    cImage empty;
    bool saved = true;
    save(tga, empty, 0, &saved);
    EXPECT_FALSE(saved);
}
