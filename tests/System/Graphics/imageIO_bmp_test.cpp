/*
 * Exercises the BMP reader and writer from both ends. Reading is checked on fixture files against
 * pixels decoded by other programs, and on small files built in memory whose header fields are
 * then patched by byte offset. Writing is checked by reading the bytes back and, where they are
 * installed, by handing files to Pillow and ImageMagick. One table of pixel layouts serves both
 * writing checks. The refusal tests load their unpatched base files at the end, which shows that
 * the patch, not the base, caused the refusal.
 */
#include "imageIO_bmp.h"

#include "imageFileTesting.h"
#include "imageReferences.h"
#include "kelString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace Kel;
using namespace imageFileTesting;
using namespace imageReferences;

namespace {

// An uncompressed file: headers, an optional palette, then the given rows.
Bytes bmpFile(int width, int height, unsigned bits, unsigned compression, const Bytes& pixels, bool palette = false)
{
    // 54 bytes are the 14-byte file header and the 40-byte info header; a palette adds 256 entries
    // of 4 bytes. The palette entries stay zero, and so do the header fields not set below.
    const size_t offset = 54 + (palette ? 1024 : 0);
    Bytes file(offset + pixels.size(), 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, uint32_t(offset + pixels.size()));
    put32(file, 10, uint32_t(offset));
    put32(file, 14, 40);
    // A negative size wraps to its two's complement bits, so -2 is stored as FE FF FF FF. The
    // caller supplies rows already padded and in file order.
    put32(file, 18, uint32_t(width));
    put32(file, 22, uint32_t(height));
    put16(file, 26, 1);
    put16(file, 28, bits);
    put32(file, 30, compression);
    put32(file, 34, uint32_t(pixels.size()));
    std::copy(pixels.begin(), pixels.end(), file.begin() + long(offset));
    return file;
}

// A 16-bit bit-field file with a 40-byte header: the three masks follow it.
Bytes bitFieldFile(int width, int height, uint32_t red, uint32_t green, uint32_t blue, const Bytes& pixels)
{
    // Twelve zero bytes are passed as pixels to reserve the room at 54..65, which the masks then
    // fill. The pixel offset moves to 66 before the real rows are appended.
    Bytes file = bmpFile(width, height, 16, 3, Bytes(12, 0));
    put32(file, 54, red);
    put32(file, 58, green);
    put32(file, 62, blue);
    put32(file, 10, 66);
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

} // namespace

// Every variant the reader reads, as ImageMagick, netpbm and Pillow write it,
// and as headers of other sizes, top-down rows and other channel orders
// rearrange those files, against the outside decoders' pixels.
TEST(ImageBmp, ReadsWhatOutsideProgramsWriteAsTheyDecodeIt)
{
    struct Case
    {
        // Also names the expected pixels, which lie beside it under the same name with .rgba
        // added.
        const char* file;
        // PF_CUSTOM is expected where the channel masks match no named layout.
        ePixelFormat format;
        unsigned width, height;
    };
    // One-bit files are expected as PF_P8, one byte for each pixel. The widths make row padding
    // matter: 13 pixels of 24 bits are 39 bytes in a row of 40, and 33 one-bit pixels take 5 bytes
    // in a row of 8.
    const Case cases[] = {
        {"im_v5_rgb24_13x7.bmp", PF_R8G8B8, 13, 7},
        {"im_v3_rgb24_6x5.bmp", PF_R8G8B8, 6, 5},
        {"im_v5_argb32_13x7.bmp", PF_A8R8G8B8, 13, 7},
        {"im_v5_argb32_33x9.bmp", PF_A8R8G8B8, 33, 9},
        {"im_v5_rgb565_13x7.bmp", PF_R5G6B5, 13, 7},
        {"im_v5_rgb565_33x9.bmp", PF_R5G6B5, 33, 9},
        {"im_v5_rgb555_6x5.bmp", PF_X1R5G5B5, 6, 5},
        {"im_v5_argb1555_13x7.bmp", PF_A1R5G5B5, 13, 7},
        {"im_v5_argb4444_13x7.bmp", PF_CUSTOM, 13, 7},
        {"im_v5_argb4444_6x5.bmp", PF_CUSTOM, 6, 5},
        {"im_v3_pal8_13x7.bmp", PF_P8, 13, 7},
        {"im_v5_pal8_6x5.bmp", PF_P8, 6, 5},
        {"im_v3_pal1_13x7.bmp", PF_P8, 13, 7},
        {"im_os2_rgb24_13x7.bmp", PF_R8G8B8, 13, 7},
        {"im_os2_pal8_6x5.bmp", PF_P8, 6, 5},
        {"nb_rgb24_13x7.bmp", PF_R8G8B8, 13, 7},
        {"nb_pal8_33x9.bmp", PF_P8, 33, 9},
        {"nb_pal1_33x9.bmp", PF_P8, 33, 9},
        {"nb_os2_rgb24_6x5.bmp", PF_R8G8B8, 6, 5},
        {"nb_os2_pal8_13x7.bmp", PF_P8, 13, 7},
        {"nb_os2_pal1_13x7.bmp", PF_P8, 13, 7},
        {"pil_rgb24_6x5.bmp", PF_R8G8B8, 6, 5},
        {"pil_pal8_33x9.bmp", PF_P8, 33, 9},
        {"pil_pal1_13x7.bmp", PF_P8, 13, 7},
        // The fourth byte of an uncompressed 32-bit pixel is not alpha.
        {"pil_xrgb32_13x7.bmp", PF_X8R8G8B8, 13, 7},
        {"drv_v3_rgb565_13x7.bmp", PF_R5G6B5, 13, 7},
        {"drv_v2_rgb555_6x5.bmp", PF_X1R5G5B5, 6, 5},
        {"drv_v3a_argb1555_13x7.bmp", PF_A1R5G5B5, 13, 7},
        {"drv_v4_argb32_13x7.bmp", PF_A8R8G8B8, 13, 7},
        {"drv_v3_xrgb32_13x7.bmp", PF_X8R8G8B8, 13, 7},
        {"drv_v4_abgr32_13x7.bmp", PF_A8B8G8R8, 13, 7},
        {"drv_v4_pal8_13x7.bmp", PF_P8, 13, 7},
        {"drv_top_rgb24_13x7.bmp", PF_R8G8B8, 13, 7},
        {"drv_top_pal8_6x5.bmp", PF_P8, 6, 5},
        {"drv_top_pal1_33x9.bmp", PF_P8, 33, 9},
        {"drv_top_argb32_13x7.bmp", PF_A8R8G8B8, 13, 7},
        {"drv_top_rgb565_13x7.bmp", PF_R5G6B5, 13, 7},
    };
    for (const Case& c : cases) {
        cIO_bmp bmp;
        // Loading starts from a picture that already has a size and format, so the reader has to
        // replace both.
        cImage picture = marker();
        const Bytes reference = fixture(std::string("bmp/") + c.file + ".rgba");
        ASSERT_TRUE(load(bmp, fixture(std::string("bmp/") + c.file), picture)) << c.file;
        EXPECT_EQ(picture.getPixelFormat().getFormat(), c.format) << c.file;
        EXPECT_TRUE(samePicture(picture, reference, c.width, c.height)) << c.file;
    }
}

TEST(ImageBmp, FourFourFourFourMasksKeepTheirChannels)
{
    cIO_bmp bmp;
    cImage picture;
    ASSERT_TRUE(load(bmp, fixture("bmp/im_v5_argb4444_6x5.bmp"), picture));
    const cPixelFormat& format = picture.getPixelFormat();
    EXPECT_EQ(format.getBPP(), 16);
    // PF_CUSTOM alone does not tell where the channels lie, so the masks are checked one by one.
    EXPECT_EQ(format.getRedMask(), 0x0F00u);
    EXPECT_EQ(format.getGreenMask(), 0x00F0u);
    EXPECT_EQ(format.getBlueMask(), 0x000Fu);
    EXPECT_EQ(format.getAlphaMask(), 0xF000u);
}

TEST(ImageBmp, OneBitFilesUseTheirOwnTwoColours)
{
    // Index 0 is dark red, index 1 light blue; 10 pixels of index 1.
    Bytes file = bmpFile(10, 1, 1, 0, {0x20, 0x00, 0xC8, 0x00, 0xE6, 0xB4, 0x14, 0x00, 0xFF, 0xC0, 0x00, 0x00});
    // The first 8 bytes passed as pixels are really the two palette entries, stored blue, green,
    // red, zero, so the row starts at 54 + 8 = 62.
    put32(file, 10, 62);
    cIO_bmp bmp;
    cImage picture;
    ASSERT_TRUE(load(bmp, file, picture));
    EXPECT_EQ(picture.getPixelFormat().getFormat(), PF_P8);
    // The row is FF C0: the first byte covers x 0 to 7 and the two highest bits of the second
    // cover 8 and 9.
    for (unsigned x = 0; x < 10; ++x) {
        EXPECT_EQ(picture.getPixel(x, 0), 1u) << x;
        EXPECT_EQ(paletteColor(picture, x, 0), 0x14B4E6u) << x;
    }
    cPalette palette;
    picture.getPalette(palette);
    unsigned char r, g, b;
    // Index 0 appears in no pixel, so its colour has to be looked up in the palette directly.
    palette.getEntry(0, r, g, b);
    EXPECT_EQ(uint32_t(r) << 16 | g << 8 | b, 0xC80020u);
}

TEST(ImageBmp, RowsAreAsLongAsTheWidthSaysWhateverTheImageSize)
{
    // 3 x 2 at 24 bits: rows of 12 bytes; a wrong image size changes nothing.
    Bytes pixels(24, 0);
    // Byte 12 starts the second stored row. Rows are stored from the bottom up, so it is the blue
    // byte of (0, 0) in the picture.
    pixels[12] = 0x42;
    // Left at zero, correct, and far larger than the file holds.
    for (const uint32_t imageSize : {0u, 24u, 1000u}) {
        Bytes file = bmpFile(3, 2, 24, 0, pixels);
        put32(file, 34, imageSize);
        cIO_bmp bmp;
        cImage picture;
        ASSERT_TRUE(load(bmp, file, picture)) << imageSize;
        EXPECT_EQ(picture.getPixel(0, 0), 0x42u) << imageSize;
        EXPECT_EQ(picture.getPixel(0, 1), 0u) << imageSize;
    }
}

// Variants the reader does not read, from the outside programs and made
// here, give false and leave the picture.
TEST(ImageBmp, RefusesVariantsItDoesNotRead)
{
    const Bytes good = bmpFile(2, 2, 24, 0, Bytes(16, 7));
    const Bytes fields = bitFieldFile(2, 1, 0xF800, 0x07E0, 0x001F, Bytes(4, 9));
    // The patches below address these entries by position, so a new case belongs at the end or the
    // numbers must move with it. The first five come from outside programs and are used as they
    // are.
    std::vector<HostileFile> cases = {
        {"4-bit, ImageMagick", fixture("bmp/no_im_pal4_13x7.bmp")},
        {"4-bit, netpbm", fixture("bmp/no_nb_pal4_13x7.bmp")},
        {"4-bit, old header, netpbm", fixture("bmp/no_nb_os2_pal4_13x7.bmp")},
        {"8-bit run-length, ImageMagick", fixture("bmp/no_im_rle8_13x7.bmp")},
        {"bit fields without their masks, ImageMagick", fixture("bmp/no_im_v3_nomasks_13x7.bmp")},
        {"4-bit run-length", good},
        {"8-bit run-length", good},
        {"JPEG inside", good},
        {"masks with alpha after a 40-byte header", good},
        {"64-byte header", good},
        {"16-byte header", good},
        {"2-bit", good},
        {"bit fields at 24 bits", good},
        {"bit fields at 8 bits", good},
        {"mask with a gap", fields},
        {"overlapping masks", fields},
        {"mask beyond 16 bits", fields},
        {"no colour masks", fields},
    };
    put32(cases[5].file, 30, 2);
    put32(cases[6].file, 30, 1);
    put32(cases[7].file, 30, 4);
    put32(cases[8].file, 30, 6);
    put32(cases[9].file, 14, 64);
    put32(cases[10].file, 14, 16);
    put16(cases[11].file, 28, 2);
    put32(cases[12].file, 30, 3);
    put32(cases[13].file, 30, 3);
    put16(cases[13].file, 28, 8);
    // 0xE800 lacks bit 12 between its set bits, which splits the red field in two.
    put32(cases[14].file, 54, 0xE800);
    // 0x0FE0 reaches up to bit 11, which red 0xF800 also claims.
    put32(cases[15].file, 58, 0x0FE0);
    // 0x1F800 sets bit 16, one above the highest bit of a 16-bit pixel.
    put32(cases[16].file, 54, 0x1F800);
    put32(cases[17].file, 54, 0);
    put32(cases[17].file, 58, 0);
    put32(cases[17].file, 62, 0);
    expectRejected<cIO_bmp>(cases);
    cImage picture;
    cIO_bmp bmp;
    EXPECT_TRUE(load(bmp, good, picture));
    // Loading into the picture just filled at 24 bits also shows that a later load changes the
    // format.
    EXPECT_TRUE(load(bmp, fields, picture));
    EXPECT_EQ(picture.getPixelFormat().getFormat(), PF_R5G6B5);
}

TEST(ImageBmp, RejectsBadFilesAndKeepsThePicture)
{
    const Bytes good = bmpFile(2, 2, 24, 0, Bytes(16, 7));
    const Bytes indexed = bmpFile(2, 2, 8, 0, Bytes(8, 1), true);
    // Entries 0, 1, 12 and 16 are bad through their length alone; the others are patched below by
    // position. 53 bytes is one short of the two headers, and 300 bytes ends inside a palette that
    // would reach to 1078.
    std::vector<HostileFile> cases = {
        {"empty", {}},
        {"short header", Bytes(good.begin(), good.begin() + 53)},
        {"signature", good},
        {"compression 1", good},
        {"compression 2", good},
        {"width 0", good},
        {"negative width", good},
        {"width above 65535", good},
        {"height 0", good},
        {"height above 65535", good},
        {"top-down height above 65535", good},
        {"lowest height", good},
        {"truncated rows", Bytes(good.begin(), good.end() - 3)},
        {"offset beyond the end", good},
        {"offset inside the headers", good},
        {"offset inside the palette", indexed},
        {"palette beyond the end", Bytes(indexed.begin(), indexed.begin() + 300)},
        {"124-byte header cut short", good},
        {"masks beyond the end", Bytes(good.begin(), good.begin() + 60)},
    };
    cases[2].file[1] = 'N';
    put32(cases[3].file, 30, 1);
    put32(cases[4].file, 30, 2);
    put32(cases[5].file, 18, 0);
    // A negative width is refused, while a negative height means top-down rows and is bad only
    // when its size is out of range.
    put32(cases[6].file, 18, uint32_t(-2));
    // 65536 is the first width that no longer fits into 16 bits and would become 0 if cut down.
    put32(cases[7].file, 18, 65536);
    put32(cases[8].file, 22, 0);
    put32(cases[9].file, 22, 70000);
    put32(cases[10].file, 22, uint32_t(-70000));
    // The lowest 32-bit height has no positive counterpart, so turning its sign for a top-down
    // picture would overflow.
    put32(cases[11].file, 22, 0x80000000u);
    // The 16 pixel bytes added to this offset wrap to 0 in 32 bits, so a check on the plain sum
    // would let it pass.
    put32(cases[13].file, 10, 0xFFFFFFF0u);
    put32(cases[14].file, 10, 40);
    // 1054 lies behind the headers but before 1078, where the 256 palette entries end.
    put32(cases[15].file, 10, 54 + 1000);
    put32(cases[17].file, 14, 124);
    // A 124-byte header starting at 14 needs 138 bytes. The file is lengthened from 70 to 100, so
    // it holds a 40-byte header in full but not this one.
    cases[17].file.resize(100);
    // With bit fields at 16 bits the masks would reach to 66, and this file ends at 60.
    put32(cases[18].file, 30, 3);
    put16(cases[18].file, 28, 16);
    expectRejected<cIO_bmp>(cases);
    cImage picture;
    cIO_bmp bmp;
    EXPECT_TRUE(load(bmp, good, picture));
    EXPECT_TRUE(load(bmp, indexed, picture));
}

// Three pixels of 3 bytes are padded from 9 to 12, so two rows take 24 bytes and the file 54 + 24
// = 78. The image size field counts the padding too.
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
    // The padding of the first stored row covers 63 to 65; the next row starts at 54 + 12 = 66.
    EXPECT_EQ(file[63], 0);
    EXPECT_EQ(file[65], 0);
    EXPECT_EQ(memcmp(file.data() + 66, picture.getData(), 9), 0);
    cImage back;
    ASSERT_TRUE(load(bmp, file, back));
    EXPECT_EQ(back.getPixelFormat().getFormat(), PF_R8G8B8);
    EXPECT_TRUE(samePixels(back, picture));
}

namespace {

// A layout to write and what to expect of it, shared by the test that reads files back and the one
// that gives them to other programs.
struct WrittenLayout
{
    const char* name;
    cPixelFormat format;
    // The layout the file reads back in.
    cPixelFormat read;
    // Pillow is skipped for layouts marked false; ImageMagick, if installed, gets each layout.
    bool pillowReads;
};

// A picture of the layout with every channel varying, an alpha gradient
// where it has alpha, and a palette where it is indexed.
cImage layoutPicture(const cPixelFormat& format, uint16_t width, uint16_t height)
{
    cImage picture;
    unsigned char entries[768];
    // 256 entries of 3 bytes; the added i / 3 shifts the pattern from entry to entry, so a swapped
    // or moved entry is noticed.
    for (unsigned i = 0; i < 768; ++i)
        entries[i] = uint8_t(i * 5 + i / 3);
    const cPalette palette(entries);
    picture.setCanvas(format, width, height, &palette);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            if (format.getFormat() == PF_P8) {
                // Indexed pixels take a palette index in place of a packed colour, so they skip
                // the channel code below.
                picture.setPixelPal(x, y, int((x * 7 + y * 13) % 256));
                continue;
            }
            // Runs from 0 at the left to 255 at the right: in 13 columns, x = 6 gives 255 * 6 / 12
            // = 127. A single column would divide by zero and gets 128.
            const unsigned alpha = width > 1 ? 255 * x / (width - 1u) : 128;
            picture.setPixel(x, y, Color(format.buildPixel((x * 19 + y * 7) % 256, (y * 37 + x * 3) % 256,
                                                           (x * x * 5 + y * 11) % 256, alpha)));
        }
    return picture;
}

// The written and the read layout differ in two rows: 24-bit pictures with blue first, or with a
// nominal alpha, come back as PF_R8G8B8, so the writer has to reorder their bytes.
const WrittenLayout kWrittenLayouts[] = {
    {"indexed", cPixelFormat(PF_P8), cPixelFormat(PF_P8), true},
    {"1:5:5:5 without alpha", cPixelFormat(PF_X1R5G5B5), cPixelFormat(PF_X1R5G5B5), true},
    {"5:6:5", cPixelFormat(PF_R5G6B5), cPixelFormat(PF_R5G6B5), true},
    {"5:6:5 blue first", cPixelFormat(PF_B5G6R5), cPixelFormat(PF_B5G6R5), false},
    {"5:5:5 blue first", cPixelFormat(PF_X1B5G5R5), cPixelFormat(PF_X1B5G5R5), false},
    {"1:5:5:5", cPixelFormat(PF_A1R5G5B5), cPixelFormat(PF_A1R5G5B5), false},
    {"1:4:4:4 in 5-bit fields", cPixelFormat(PF_A1R4G4B4), cPixelFormat(PF_A1R4G4B4), false},
    {"1:4:4:4 blue first", cPixelFormat(PF_A1B4G4R4), cPixelFormat(PF_A1B4G4R4), false},
    {"4:4:4:4", cPixelFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000), cPixelFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000),
     false},
    {"24-bit", cPixelFormat(PF_R8G8B8), cPixelFormat(PF_R8G8B8), true},
    {"24-bit blue first", cPixelFormat(PF_B8G8R8), cPixelFormat(PF_R8G8B8), true},
    {"24-bit with the alpha it cannot hold", cPixelFormat(PF_A8R8G8B8_24), cPixelFormat(PF_R8G8B8), true},
    {"X8R8G8B8", cPixelFormat(PF_X8R8G8B8), cPixelFormat(PF_X8R8G8B8), true},
    {"A8R8G8B8", cPixelFormat(PF_A8R8G8B8), cPixelFormat(PF_A8R8G8B8), true},
    {"X8B8G8R8", cPixelFormat(PF_X8B8G8R8), cPixelFormat(PF_X8B8G8R8), false},
    {"A8B8G8R8", cPixelFormat(PF_A8B8G8R8), cPixelFormat(PF_A8B8G8R8), true},
};

} // namespace

TEST(ImageBmp, WrittenFilesReadBackInTheirLayout)
{
    for (const WrittenLayout& c : kWrittenLayouts) {
        // At 24 bits these widths need 1, 2 and 1 bytes of padding; 1 x 1 also covers the smallest
        // picture.
        for (const auto& [width, height] : {std::pair<uint16_t, uint16_t>{13, 7}, {6, 5}, {1, 1}}) {
            cImage picture = layoutPicture(c.format, width, height);
            cIO_bmp bmp;
            const Bytes file = save(bmp, picture);
            cImage back;
            ASSERT_TRUE(load(bmp, file, back)) << c.name;
            EXPECT_TRUE(back.getPixelFormat() == c.read) << c.name;
            // The expected colours come from the picture before saving, channel by channel, so the
            // comparison holds even where the file reads back in another byte order.
            Bytes rgba;
            for (unsigned y = 0; y < height; ++y)
                for (unsigned x = 0; x < width; ++x)
                    for (const unsigned channel : rgbaOf(picture, x, y))
                        rgba.push_back(uint8_t(channel));
            EXPECT_TRUE(samePicture(back, rgba, width, height)) << c.name << " " << width << " x " << height;
            if (c.read.getFormat() == PF_P8) {
                // The pixels use indices up to 12 * 7 + 6 * 13 = 162 at most, so errors in the
                // later entries would show only in this comparison.
                EXPECT_EQ(paletteBytes(back), paletteBytes(picture)) << c.name;
            }
        }
    }
}

// Pillow and ImageMagick read what the writer wrote with the same pixels.
TEST(ImageBmp, OutsideProgramsReadWrittenFilesWithTheSamePixels)
{
#ifdef _WIN32
    GTEST_SKIP() << kNoOracleOnWindows;
#endif
    const bool pillow = havePillow(), magick = haveImageMagick();
    // One of the two programs is enough to run the test; a missing one is passed over in the
    // loops.
    if (!pillow && !magick)
        GTEST_SKIP() << "neither " << kPython << " with Pillow nor " << kConvert << " is installed";
    struct Reader
    {
        const char* name;
        bool present;
        // Besides decoding, the pointer tells the loop below which reader is Pillow.
        Decoded (*decode)(const std::string& path);
    };
    const Reader readers[] = {{"Pillow", pillow, decodeWithPillow}, {"ImageMagick", magick, decodeWithImageMagick}};
    WrittenFiles files;
    for (const WrittenLayout& c : kWrittenLayouts) {
        cImage picture = layoutPicture(c.format, 13, 7);
        cIO_bmp bmp;
        const std::string path = files.write("written.bmp", save(bmp, picture));
        for (const Reader& reader : readers) {
            if (!reader.present || (reader.decode == decodeWithPillow && !c.pillowReads))
                continue;
            const Decoded back = reader.decode(path);
            // A decoder that did not run is reported as such, before its size and pixels are
            // looked at.
            ASSERT_TRUE(back.ran) << c.name << " by " << reader.name;
            // Compares with the picture that was saved and not with one loaded back, so an error
            // that the reader and writer share cannot hide.
            EXPECT_TRUE(samePicture(picture, back.rgba, back.width, back.height)) << c.name << " by " << reader.name;
        }
    }

    // Pillow's 32-bit file keeps alpha in the byte the format leaves unused;
    // written again, that byte is zero, so no reader takes it for alpha.
    cImage picture;
    const Bytes reference = fixture("bmp/pil_xrgb32_13x7.bmp.rgba");
    cIO_bmp bmp;
    ASSERT_TRUE(load(bmp, fixture("bmp/pil_xrgb32_13x7.bmp"), picture));
    const std::string path = files.write("again.bmp", save(bmp, picture));
    for (const Reader& reader : readers) {
        if (reader.present) {
            const Decoded back = reader.decode(path);
            ASSERT_TRUE(back.ran) << reader.name;
            // The expected bytes are those of the original fixture, so the file must survive both
            // loading and saving unchanged in colour and alpha.
            EXPECT_EQ(back.rgba, reference) << reader.name;
        }
    }
}

TEST(ImageBmp, LayoutsTheFormatCannotHoldAreNotWritten)
{
    struct Case
    {
        const char* name;
        cPixelFormat format;
    };
    // The 8-bit case has real channel masks and no palette, so it must not be written as indexed.
    // In the overlapping case red 0xFF00 and green 0x0FF0 share the bits 0x0F00.
    const Case cases[] = {
        {"float", cPixelFormat(PF_FLOAT)},
        {"8-bit channels", cPixelFormat(8, 0xE0, 0x1C, 0x03, 0)},
        {"overlapping masks", cPixelFormat(16, 0xFF00, 0x0FF0, 0x000F, 0)},
        {"no colour", cPixelFormat(32, 0, 0, 0, 0xFF000000)},
    };
    for (const Case& c : cases) {
        cImage picture;
        // The canvas itself has to be accepted, otherwise the refusal below could come from an
        // empty picture.
        ASSERT_TRUE(picture.setCanvas(c.format, 3, 2)) << c.name;
        picture.clrCanvas();
        cIO_bmp bmp;
        bool saved = true;
        // A refused save must also leave no bytes behind, so headers may not be written before the
        // layout is checked.
        EXPECT_TRUE(save(bmp, picture, 0, &saved).empty()) << c.name;
        EXPECT_FALSE(saved) << c.name;
    }
}

TEST(ImageBmp, EmptyPicturesAreNotWritten)
{
    cIO_bmp bmp;
    cImage empty;
    // Starts as true, so the false expected below has to come from the save.
    bool saved = true;
    EXPECT_TRUE(save(bmp, empty, 0, &saved).empty());
    EXPECT_FALSE(saved);
}

TEST(ImageBmp, PathsLoadAndSaveReplacingTheWholeFile)
{
    // The process id keeps test runs going on at the same time from sharing the file.
    const std::string path = "/tmp/kelImageBmp_" + std::to_string(getpid()) + ".bmp";
    std::FILE* old = std::fopen(path.c_str(), "wb");
    ASSERT_NE(old, nullptr);
    // 200 bytes are more than the 78 of the new picture, so a save that overwrites without
    // shortening the file leaves a tail.
    const Bytes longer(200, 0xEE);
    std::fwrite(longer.data(), 1, longer.size(), old);
    std::fclose(old);

    cImage picture = counting(PF_R8G8B8, 3, 2);
    cIO_bmp bmp;
    ASSERT_TRUE(bmp.saveEx(String(path.c_str()), picture, 0));
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // The buffer is larger than the old file, so a leftover tail would be read and show up as a
    // size of 200 instead of 78.
    Bytes written(300);
    written.resize(std::fread(written.data(), 1, written.size(), in));
    std::fclose(in);
    // Nothing of the longer old file is left behind the picture.
    ASSERT_EQ(written.size(), 78u);
    EXPECT_EQ(written[0], 'B');

    cImage back;
    ASSERT_TRUE(bmp.loadEx(String(path.c_str()), back, 0));
    EXPECT_TRUE(samePixels(back, picture));
    // Removed so that the next save meets no file and has to create one.
    std::remove(path.c_str());

    // A new file is made.
    ASSERT_TRUE(bmp.saveEx(String(path.c_str()), picture, 0));
    EXPECT_TRUE(bmp.loadEx(String(path.c_str()), back, 0));
    std::remove(path.c_str());
    // With the file gone the load must report failure, and so must a save into a folder that does
    // not exist.
    EXPECT_FALSE(bmp.loadEx(String(path.c_str()), back, 0));
    EXPECT_FALSE(bmp.saveEx(String("/nonexistent-folder/x.bmp"), picture, 0));
}
