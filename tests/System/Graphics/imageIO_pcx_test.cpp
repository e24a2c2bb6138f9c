/*
 * Tests cIO_pcx in both directions. Hand-built files (pcxHeader, lines, and a palette tail for
 * indexed ones) show how lines, padding and runs are read, while saved pictures are checked byte
 * by byte, loaded again, or decoded by Pillow and ImageMagick where these are installed. The
 * helpers share one layout: a 128-byte header, the encoded lines, then for indexed pictures a
 * 769-byte tail.
 */
#include "imageIO_pcx.h"

#include "imageFileTesting.h"
#include "imageReferences.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Kel;
using namespace imageFileTesting;
using namespace imageReferences;

namespace {

// The first four bytes are manufacturer, version, encoding and bits per plane. The minimum corner
// stays at 0, and the maximum is inclusive, so width 13 is stored as 12.
Bytes pcxHeader(unsigned width, unsigned height, unsigned planes, unsigned bytesPerLine, unsigned version = 5)
{
    Bytes header(128, 0);
    header[0] = 10;
    header[1] = uint8_t(version);
    header[2] = 1;
    header[3] = 8;
    put16(header, 8, width - 1);
    put16(header, 10, height - 1);
    header[65] = uint8_t(planes);
    put16(header, 66, bytesPerLine);
    return header;
}

// The first argument is a copy, so the caller's bytes stay as they are. It is enlarged first, and
// b then fills exactly the new end.
Bytes joined(Bytes a, const Bytes& b)
{
    a.resize(a.size() + b.size());
    std::copy(b.begin(), b.end(), a.end() - long(b.size()));
    return a;
}

// An indexed file: header, encoded lines, the marker and a grey ramp palette.
Bytes indexedFile(unsigned width, unsigned height, unsigned bytesPerLine, const Bytes& lines)
{
    // One marker byte and 256 colours of three bytes. Dividing by 3 gives all three channels of
    // entry n the value n.
    Bytes tail(769);
    tail[0] = 12;
    for (unsigned i = 0; i < 768; ++i)
        tail[1 + i] = uint8_t(i / 3);
    return joined(joined(pcxHeader(width, height, 1, bytesPerLine), lines), tail);
}

// The encoded lines of a one-row indexed picture.
Bytes encodedRow(const Bytes& values)
{
    cImage picture;
    picture.setCanvas(cPixelFormat(PF_P8), uint16_t(values.size()), 1);
    memcpy(picture.getData(), values.data(), values.size());
    cIO_pcx pcx;
    const Bytes file = save(pcx, picture);
    // Cutting off the header and the palette tail leaves just the run-length data.
    return Bytes(file.begin() + 128, file.end() - 769);
}

// Pictures of every kind the writer takes; true colour goes to three planes.
const ePixelFormat kWritten[] = {PF_P8, PF_R8G8B8, PF_A8R8G8B8, PF_B8G8R8, PF_R5G6B5, PF_X1B5G5R5};

// Takes the outside decoder as a parameter, so that both programs are held to the same pictures
// and the same comparison.
template <typename Decode>
void expectWrittenFilesReadBack(Decode decode)
{
    WrittenFiles files;
    for (ePixelFormat format : kWritten) {
        cImage picture = gradientPicture(format, 13, 7);
        cIO_pcx pcx;
        const Decoded back = decode(files.write("written.pcx", save(pcx, picture)));
        ASSERT_TRUE(back.ran) << "layout " << format;
        // The file has no alpha: the decoder's is opaque.
        cImage opaque;
        opaque.setImage(cPixelFormat(format == PF_P8 ? PF_P8 : PF_X8R8G8B8), picture);
        // Indexed pictures are compared as they are, the others through the copy without alpha.
        EXPECT_TRUE(samePicture(format == PF_P8 ? picture : opaque, back.rgba, back.width, back.height))
            << "layout " << format;
    }
}

} // namespace

TEST(ImagePcx, ReadsWhatOtherProgramsWrite)
{
    expectReferencesMatch<cIO_pcx>("pcx");
}

TEST(ImagePcx, WrittenFilesKeepTheirColorsInPillow)
{
#ifdef _WIN32
    GTEST_SKIP() << kNoOracleOnWindows;
#endif
    if (!havePillow())
        GTEST_SKIP() << "Pillow for " << kPython << " is not installed (Debian's python3-pil)";
    expectWrittenFilesReadBack(decodeWithPillow);
}

TEST(ImagePcx, WrittenFilesKeepTheirColorsInImageMagick)
{
#ifdef _WIN32
    GTEST_SKIP() << kNoOracleOnWindows;
#endif
    if (!haveImageMagick())
        GTEST_SKIP() << kConvert << " is not installed (Debian's imagemagick)";
    expectWrittenFilesReadBack(decodeWithImageMagick);
}

TEST(ImagePcx, EncodesRunsOfAtMost63)
{
    struct Case
    {
        const char* name;
        Bytes line, expected;
    };
    // A run is 0xC0 plus its length, then the value. 100 bytes split into 63 (0xFF) and 37 (0xE5).
    // The byte left over from 64 is written bare, as it is below 0xC0; a single value of 192 or
    // more needs a run of one, or it would be read as a count.
    const Case cases[] = {
        {"100 equal bytes", Bytes(100, 5), {0xFF, 0x05, 0xE5, 0x05}},
        {"63 equal bytes", Bytes(63, 5), {0xFF, 0x05}},
        {"64 equal bytes", Bytes(64, 5), {0xFF, 0x05, 0x05}},
        {"a single high byte", {200}, {0xC1, 0xC8}},
        {"a single low byte", {100}, {0x64}},
        {"a single 192", {192}, {0xC1, 0xC0}},
        {"mixed", {1, 1, 2, 200, 200, 3}, {0xC2, 0x01, 0x02, 0xC2, 0xC8, 0x03}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodedRow(c.line), c.expected) << c.name;
}

TEST(ImagePcx, IndexedPicturesRoundTrip)
{
    cImage picture;
    picture.setCanvas(cPixelFormat(PF_P8), 3, 1);
    const unsigned char values[3] = {7, 200, 7};
    memcpy(picture.getData(), values, 3);
    unsigned char entries[768];
    // No two neighbouring bytes are equal, so swapped channels or a shifted palette would show:
    // entry 0 is 255, 254, 253.
    for (unsigned i = 0; i < 768; ++i)
        entries[i] = uint8_t(255 - i);
    picture.setPalette(cPalette(entries));
    cIO_pcx pcx;
    const Bytes file = save(pcx, picture);
    // Lines are exactly as long as the width, even when it is odd.
    EXPECT_EQ(get16(file, 66), 3u);
    EXPECT_EQ(get16(file, 8), 2u);
    EXPECT_EQ(file[65], 1);
    // The 4 bytes of pixel data are 7, then 0xC1 0xC8 for the 200, then 7.
    ASSERT_EQ(file.size(), 128u + 4 + 769);
    EXPECT_EQ(file[file.size() - 769], 12);
    EXPECT_EQ(memcmp(file.data() + file.size() - 768, entries, 768), 0);
    cImage back;
    ASSERT_TRUE(load(pcx, file, back));
    EXPECT_EQ(back.getPixelFormat().getFormat(), PF_P8);
    EXPECT_TRUE(samePixels(back, picture));
    EXPECT_EQ(paletteBytes(back), Bytes(entries, entries + 768));
}

TEST(ImagePcx, TrueColorPlanesHoldRedGreenBlue)
{
    cImage picture;
    picture.setCanvas(cPixelFormat(PF_A8R8G8B8), 1, 1);
    picture.setPixel(0, 0, Color(0xFFFF0000u));
    cIO_pcx pcx;
    const Bytes file = save(pcx, picture);
    EXPECT_EQ(file[65], 3);
    const Bytes planes(file.begin() + 128, file.end());
    // Red 255 needs a run of one, while the zeros of green and blue stand bare. Alpha is not
    // written.
    EXPECT_EQ(planes, (Bytes{0xC1, 0xFF, 0x00, 0x00}));
    cImage back;
    ASSERT_TRUE(load(pcx, file, back));
    EXPECT_EQ(back.getPixelFormat().getFormat(), PF_R8G8B8);
    EXPECT_EQ(back.getPixel(0, 0), 0xFF0000u);

    cImage wide = counting(PF_R8G8B8, 70, 4);
    // 90 bytes are the first 30 pixels, so each plane of the first line opens with a run.
    memset(wide.getData(), 3, 90);
    ASSERT_TRUE(load(pcx, save(pcx, wide), back));
    EXPECT_TRUE(samePixels(back, wide));
}

TEST(ImagePcx, LinePaddingIsDropped)
{
    // Width 3 in lines of 4; the run of the second line carries over rows.
    const Bytes lines = {1, 2, 3, 99, 0xC5, 4, 0xC3, 5};
    cIO_pcx pcx;
    cImage picture;
    ASSERT_TRUE(load(pcx, indexedFile(3, 3, 4, lines), picture));
    // The first line drops its fourth value, 99. The run of five 4s fills the second line with its
    // padding and the first pixel of the third, and the run of three 5s supplies the other two
    // pixels and the last padding.
    const unsigned expected[3][3] = {{1, 2, 3}, {4, 4, 4}, {4, 5, 5}};
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 3; ++x)
            EXPECT_EQ(picture.getPixel(x, y), expected[y][x]) << x << ", " << y;

    // Three planes of width 1 in lines of 2: each line's second value is padding.
    const Bytes planes = joined(pcxHeader(1, 1, 3, 2), {10, 99, 20, 99, 0xC2, 30});
    ASSERT_TRUE(load(pcx, planes, picture));
    // The planes give 10, 20 and 30, which are 0x0A, 0x14 and 0x1E. The last run covers both the
    // blue value and its padding.
    EXPECT_EQ(picture.getPixel(0, 0), 0x0A141Eu);
}

TEST(ImagePcx, RunsOfZeroArePassedOver)
{
    cIO_pcx pcx;
    cImage picture;
    // A count of zero still uses up the value after it, so neither 9 becomes a pixel.
    ASSERT_TRUE(load(pcx, indexedFile(2, 1, 2, {0xC0, 9, 0xC0, 9, 1, 2}), picture));
    EXPECT_EQ(picture.getPixel(0, 0), 1u);
    EXPECT_EQ(picture.getPixel(1, 0), 2u);
    cImage kept = marker();
    // 400 such bytes are 200 runs that yield nothing, so the lines can never be filled from them
    // and loading must end with false.
    EXPECT_FALSE(load(pcx, indexedFile(2, 1, 2, Bytes(400, 0xC0)), kept));
    EXPECT_TRUE(isMarker(kept));
}

TEST(ImagePcx, RejectsBadFilesAndKeepsThePicture)
{
    const Bytes lines = {1, 2, 3, 4};
    // Entries with plain good data are spoiled by index below. The last one ends in a count of one
    // with no value after it, just where the sixth and final byte of the planes is due.
    std::vector<HostileFile> cases = {
        {"empty", {}},
        {"short header", Bytes(127, 0)},
        {"version 3", indexedFile(2, 2, 2, lines)},
        {"manufacturer", indexedFile(2, 2, 2, lines)},
        {"encoding 0", indexedFile(2, 2, 2, lines)},
        {"4 bits", indexedFile(2, 2, 2, lines)},
        {"2 planes", indexedFile(2, 2, 2, lines)},
        {"xmax below xmin", indexedFile(2, 2, 2, lines)},
        {"lines shorter than the width", indexedFile(2, 2, 1, lines)},
        {"truncated lines", indexedFile(2, 2, 2, {1, 2, 3})},
        {"no palette", joined(pcxHeader(2, 2, 1, 2), lines)},
        {"no palette marker", indexedFile(2, 2, 2, lines)},
        {"4 planes", joined(pcxHeader(2, 1, 4, 2), Bytes(8, 1))},
        {"truncated planes", joined(pcxHeader(2, 1, 3, 2), {1, 2, 3, 4, 5})},
        {"run cut at the end", joined(pcxHeader(2, 1, 3, 2), {1, 2, 3, 4, 5, 0xC1})},
    };
    cases[2].file[1] = 3;
    cases[3].file[0] = 11;
    cases[4].file[2] = 0;
    cases[5].file[3] = 4;
    cases[6].file[65] = 2;
    // Puts the minimum x at 5, above the maximum of 1.
    put16(cases[7].file, 4, 5);
    // The marker byte stands 769 bytes before the end, directly ahead of the 768 palette bytes.
    cases[11].file[cases[11].file.size() - 769] = 0;
    expectRejected<cIO_pcx>(cases);
    cIO_pcx pcx;
    cImage picture;
    EXPECT_TRUE(load(pcx, indexedFile(2, 2, 2, lines), picture));
    cImage empty;
    // Starts as true so that the check passes only if the failed save really reports back.
    bool saved = true;
    save(pcx, empty, 0, &saved);
    EXPECT_FALSE(saved);
}
