/*
 * Tests cIO_dds on DDS files that are read as fixtures or built in memory. ddsFile lays out a
 * 128-byte header and one surface, and rgbFile turns its result into an uncompressed file.
 * Compressed pictures are compared with blockByBlock, which runs the cS3TC decoders on one 4 x 4
 * block at a time, so a fault in placing or clipping blocks shows even where the decoders
 * themselves are right. The tests of refused files look for a false result and an unchanged
 * picture.
 */
#include "imageIO_dds.h"

#include "MemMgr.h"
#include "imageFileTesting.h"
#include "imageReferences.h"
#include "s3tc.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Kel;
using namespace imageFileTesting;
using namespace imageReferences;

namespace {

// This bit of the header flags at offset 8 says that the size at offset 20 is meant. Tests pass 0
// for both to make the reader work out the size from the sides.
constexpr uint32_t kLinearSize = 0x80000;
// These are bits of the pixel format flags at offset 80, a different field from the header flags
// that hold kLinearSize.
constexpr uint32_t kAlphaPixels = 0x1, kFourCC = 0x4, kRgb = 0x40, kLuminance = 0x20000;

// The order is that of the mask fields in the header, offsets 92 to 104, and the braced lists in
// the tests rely on it.
struct Masks
{
    uint32_t red, green, blue, alpha;
};

// In a little-endian file this puts blue in a pixel's first byte, then green, red and alpha.
constexpr Masks kArgb = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};

// A compressed file of one surface.
Bytes ddsFile(unsigned width, unsigned height, uint32_t flags, uint32_t linearSize, const char* fourCC,
              const Bytes& surface)
{
    // The magic takes 4 bytes and the header 124, so the surface starts at 128. Fields not set
    // below stay zero.
    Bytes file(128 + surface.size(), 0);
    memcpy(file.data(), "DDS ", 4);
    put32(file, 4, 124);
    put32(file, 8, flags);
    // Height comes before width in the header, the reverse of the parameter order.
    put32(file, 12, height);
    put32(file, 16, width);
    put32(file, 20, linearSize);
    put32(file, 76, 32);
    put32(file, 80, kFourCC);
    // Exactly four bytes are copied and no terminator is looked for, so fourCC must have at least
    // four readable bytes; "\0\0\0\0" stands for none.
    memcpy(file.data() + 84, fourCC, 4);
    std::copy(surface.begin(), surface.end(), file.begin() + 128);
    return file;
}

// An uncompressed file of one surface.
Bytes rgbFile(unsigned width, unsigned height, uint32_t pixelFlags, unsigned bitCount, Masks masks,
              const Bytes& surface)
{
    // ddsFile sets the kFourCC flag itself, so the pixel flags have to be overwritten after this
    // call.
    Bytes file = ddsFile(width, height, 0, 0, "\0\0\0\0", surface);
    put32(file, 80, pixelFlags);
    put32(file, 88, bitCount);
    put32(file, 92, masks.red);
    put32(file, 96, masks.green);
    put32(file, 100, masks.blue);
    put32(file, 104, masks.alpha);
    return file;
}

// Gives repeatable bytes that vary from one to the next. With seed 3 they start 3, 40, 77, and the
// i >> 3 term keeps the sequence from simply repeating after 256 bytes.
Bytes pattern(size_t count, unsigned seed)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(seed + i * 37 + (i >> 3));
    return bytes;
}

using BlockDecoder = void (*)(unsigned*, const unsigned short*, unsigned, unsigned);

// The picture the blocks make when each block is decoded on its own and put
// at its place: ceil(width / 4) blocks a row, block rows top first.
std::vector<unsigned> blockByBlock(BlockDecoder decode, size_t blockBytes, const unsigned char* blocks,
                                   unsigned width, unsigned height)
{
    std::vector<unsigned> pixels(size_t(width) * height, 0);
    // A side that is not a multiple of 4 still takes a whole block: 13 x 7 gives 4 blocks across
    // and 2 down.
    const unsigned across = (width + 3) / 4, down = (height + 3) / 4;
    for (unsigned by = 0; by < down; ++by)
        for (unsigned bx = 0; bx < across; ++bx) {
            // The array holds 16 bytes, the larger of the two block sizes, so blockBytes must not
            // exceed that. Copying also gives the decoder aligned shorts, whatever the address in
            // the file.
            unsigned short block[8];
            memcpy(block, blocks + (size_t(by) * across + bx) * blockBytes, blockBytes);
            unsigned decoded[16];
            decode(decoded, block, 4, 4);
            // Pixels of an edge block that lie outside the picture are dropped. At width 13 the
            // last block covers columns 12 to 15 and only its first column is kept.
            for (unsigned y = 0; y < 4; ++y)
                for (unsigned x = 0; x < 4; ++x)
                    if (bx * 4 + x < width && by * 4 + y < height)
                        pixels[size_t(by * 4 + y) * width + bx * 4 + x] = decoded[y * 4 + x];
        }
    return pixels;
}

// Collects the rows top first and left to right, the order blockByBlock uses, so that the two
// vectors can be compared directly.
std::vector<unsigned> pixelsOf(const cImage& picture)
{
    std::vector<unsigned> pixels;
    for (unsigned y = 0; y < picture.getHeight(); ++y)
        for (unsigned x = 0; x < picture.getWidth(); ++x)
            pixels.push_back(picture.getPixel(x, y));
    return pixels;
}

} // namespace

// Files of ImageMagick, of libsquish's encoder and of Pillow, odd sides
// included, with and without mip maps. Compressed surfaces must equal the
// library's own decode of each block at its place, and come within a small
// tolerance of Pillow's or ImageMagick's decode (one step of 255: block decoders round the
// interpolated colours differently). Uncompressed ones match exactly.
TEST(ImageDds, ReadsWhatOutsideProgramsWriteAsTheyDecodeIt)
{
    // A null decode marks an uncompressed file and skips the block comparison; blockBytes is then
    // unused.
    struct Case
    {
        const char* file;
        ePixelFormat format;
        unsigned width, height;
        BlockDecoder decode;
        size_t blockBytes;
        unsigned tolerance;
    };
    const Case cases[] = {
        {"im_dxt1_13x7.dds", PF_A8R8G8B8, 13, 7, cS3TC::from_S3TC1, 8, 1},
        {"im_dxt1_33x9.dds", PF_A8R8G8B8, 33, 9, cS3TC::from_S3TC1, 8, 1},
        {"im_dxt5_13x7.dds", PF_A8R8G8B8, 13, 7, cS3TC::from_S3TC4or5, 16, 1},
        {"im_dxt5_6x5.dds", PF_A8R8G8B8, 6, 5, cS3TC::from_S3TC4or5, 16, 1},
        {"sq_dxt1_13x7.dds", PF_A8R8G8B8, 13, 7, cS3TC::from_S3TC1, 8, 1},
        {"sq_dxt3_33x9.dds", PF_A8R8G8B8, 33, 9, cS3TC::from_S3TC2or3, 16, 1},
        {"sq_dxt3_6x5.dds", PF_A8R8G8B8, 6, 5, cS3TC::from_S3TC2or3, 16, 1},
        {"sq_dxt5_33x9.dds", PF_A8R8G8B8, 33, 9, cS3TC::from_S3TC4or5, 16, 1},
        {"im_argb32_13x7.dds", PF_A8R8G8B8, 13, 7, nullptr, 0, 0},
        {"im_argb32_33x9.dds", PF_A8R8G8B8, 33, 9, nullptr, 0, 0},
        {"pil_argb32_13x7.dds", PF_A8R8G8B8, 13, 7, nullptr, 0, 0},
        {"pil_argb32_6x5.dds", PF_A8R8G8B8, 6, 5, nullptr, 0, 0},
        // Without the alpha flag the fourth byte is not alpha.
        {"drv_xrgb32_13x7.dds", PF_X8R8G8B8, 13, 7, nullptr, 0, 0},
        {"drv_abgr32_13x7.dds", PF_A8B8G8R8, 13, 7, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        const Bytes file = fixture(std::string("dds/") + c.file);
        // The expected pixels lie beside each fixture, under the same name with .rgba added.
        const Bytes reference = fixture(std::string("dds/") + c.file + ".rgba");
        cIO_dds dds;
        cImage picture = marker();
        ASSERT_TRUE(load(dds, file, picture)) << c.file;
        EXPECT_EQ(picture.getPixelFormat().getFormat(), c.format) << c.file;
        EXPECT_TRUE(samePicture(picture, reference, c.width, c.height, 8, c.tolerance)) << c.file;
        // This second comparison has no tolerance, because both sides come from the same cS3TC
        // decoders. It takes the blocks to start right after the 128 header bytes.
        if (c.decode) {
            EXPECT_EQ(pixelsOf(picture), blockByBlock(c.decode, c.blockBytes, file.data() + 128, c.width, c.height))
                << c.file;
        }
    }
}

TEST(ImageDds, DecodesEachCompressedKind)
{
    struct Case
    {
        const char* fourCC;
        size_t blockBytes;
        BlockDecoder decode;
    };
    // The pre-multiplied kinds decode like the others.
    const Case cases[] = {
        {"DXT1", 8, cS3TC::from_S3TC1},      {"DXT2", 16, cS3TC::from_S3TC2or3}, {"DXT3", 16, cS3TC::from_S3TC2or3},
        {"DXT4", 16, cS3TC::from_S3TC4or5}, {"DXT5", 16, cS3TC::from_S3TC4or5},
    };
    for (const Case& c : cases) {
        // 8 x 8 has whole blocks only. The others have partial blocks at one or both edges: 13 x 1
        // is one row of 4 blocks, and 1 x 9 is one column of 3.
        for (const auto& [width, height] : {std::pair<unsigned, unsigned>{8, 8}, {6, 5}, {13, 1}, {1, 9}}) {
            const size_t blocks = size_t((width + 3) / 4) * ((height + 3) / 4);
            const Bytes surface = pattern(blocks * c.blockBytes, 3);
            cIO_dds dds;
            cImage picture;
            // The declared linear size is exactly that of the blocks, for example 4 x 8 = 32 bytes
            // for a 13 x 1 DXT1 picture.
            ASSERT_TRUE(load(dds, ddsFile(width, height, kLinearSize, uint32_t(surface.size()), c.fourCC, surface),
                             picture))
                << c.fourCC << " " << width << " x " << height;
            EXPECT_EQ(picture.getPixelFormat().getFormat(), PF_A8R8G8B8) << c.fourCC;
            EXPECT_EQ(picture.getWidth(), width);
            EXPECT_EQ(picture.getHeight(), height);
            EXPECT_EQ(pixelsOf(picture), blockByBlock(c.decode, c.blockBytes, surface.data(), width, height))
                << c.fourCC << " " << width << " x " << height;
            // Without the linear size the whole blocks are read just the same.
            cImage again;
            ASSERT_TRUE(load(dds, ddsFile(width, height, 0, 0, c.fourCC, surface), again)) << c.fourCC;
            EXPECT_EQ(pixelsOf(again), pixelsOf(picture)) << c.fourCC;
        }
    }
}

TEST(ImageDds, UncompressedSurfacesUseTheirMasks)
{
    // 3 x 2 pixels of four bytes each, 24 bytes in all.
    const Bytes pixels = pattern(3 * 2 * 4, 11);
    struct Case
    {
        const char* name;
        uint32_t flags;
        Masks masks;
        cPixelFormat format;
    };
    const Case cases[] = {
        {"ARGB", kRgb | kAlphaPixels, kArgb, cPixelFormat(PF_A8R8G8B8)},
        {"XRGB", kRgb, {0xFF0000, 0xFF00, 0xFF, 0}, cPixelFormat(PF_X8R8G8B8)},
        // An alpha mask without the alpha flag is not used.
        {"ARGB masks without the alpha flag", kRgb, kArgb, cPixelFormat(PF_X8R8G8B8)},
        {"ABGR", kRgb | kAlphaPixels, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, cPixelFormat(PF_A8B8G8R8)},
        {"2:10:10:10", kRgb | kAlphaPixels, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
         cPixelFormat(32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)},
    };
    for (const Case& c : cases) {
        cIO_dds dds;
        cImage picture;
        ASSERT_TRUE(load(dds, rgbFile(3, 2, c.flags, 32, c.masks, pixels), picture)) << c.name;
        EXPECT_TRUE(picture.getPixelFormat() == c.format) << c.name;
        // The pixels must arrive byte for byte, with no conversion to another layout. Comparing
        // them in one go relies on the picture's 12-byte rows following each other without gaps.
        EXPECT_EQ(memcmp(picture.getData(), pixels.data(), pixels.size()), 0) << c.name;
    }
}

// Variants the reader does not read, from the outside programs and made
// here, give false and leave the picture.
TEST(ImageDds, RefusesVariantsItDoesNotRead)
{
    const Bytes blocks = pattern(32, 1);
    // 64 bytes fill a 4 x 4 picture at four bytes a pixel, so the uncompressed cases below cannot
    // fail merely for want of data.
    const Bytes pixels = pattern(64, 2);
    std::vector<HostileFile> cases = {
        {"24-bit, Pillow", fixture("dds/no_pil_rgb24_13x7.dds")},
        {"24-bit, ImageMagick", fixture("dds/no_im_rgb24_13x7.dds")},
        {"other FourCC", ddsFile(8, 8, kLinearSize, 32, "ATI2", blocks)},
        {"extended header", ddsFile(8, 8, kLinearSize, 32, "DX10", blocks)},
        {"FourCC flag without a FourCC", ddsFile(8, 8, kLinearSize, 32, "\0\0\0\0", blocks)},
        {"no pixel format flags", rgbFile(4, 4, 0, 32, kArgb, pixels)},
        {"luminance", rgbFile(4, 4, kLuminance, 32, {0xFF, 0, 0, 0}, pixels)},
        {"16-bit", rgbFile(4, 4, kRgb, 16, {0xF800, 0x07E0, 0x1F, 0}, pixels)},
        {"mask with a gap", rgbFile(4, 4, kRgb, 32, {0xFF00FF, 0xFF00, 0, 0}, pixels)},
        {"overlapping masks", rgbFile(4, 4, kRgb | kAlphaPixels, 32, {0xFF0000, 0xFFFF00, 0xFF, 0xFF000000}, pixels)},
        {"no colour masks", rgbFile(4, 4, kRgb | kAlphaPixels, 32, {0, 0, 0, 0xFF000000}, pixels)},
    };
    expectRejected<cIO_dds>(cases);
}

TEST(ImageDds, RejectsBadFilesAndKeepsThePicture)
{
    // 8 x 8 in DXT1 takes four blocks of 8 bytes, exactly these 32. The size cases below build on
    // that: one byte less is too short, 9 x 8 needs six blocks or 48 bytes, and DXT5 needs 64.
    const Bytes blocks = pattern(32, 1);
    std::vector<HostileFile> cases = {
        {"empty", {}},
        {"short magic", Bytes{'D', 'D'}},
        {"wrong magic", ddsFile(8, 8, kLinearSize, 32, "DXT1", blocks)},
        {"short header", Bytes{'D', 'D', 'S', ' ', 124, 0}},
        {"width 0", ddsFile(0, 8, kLinearSize, 32, "DXT1", blocks)},
        {"height 0", ddsFile(8, 0, kLinearSize, 32, "DXT1", blocks)},
        {"width above 65535", ddsFile(65536, 4, kLinearSize, 32, "DXT1", blocks)},
        {"linear size below the blocks", ddsFile(8, 8, kLinearSize, 31, "DXT1", blocks)},
        {"truncated blocks", ddsFile(8, 8, kLinearSize, 32, "DXT1", Bytes(31, 1))},
        {"truncated blocks without linear size", ddsFile(8, 8, 0, 0, "DXT5", blocks)},
        {"last partial block missing", ddsFile(9, 8, kLinearSize, 32, "DXT1", blocks)},
        {"truncated pixels", rgbFile(2, 2, kRgb, 32, kArgb, Bytes(15, 1))},
    };
    // Spoils the magic of the "wrong magic" entry, which is otherwise a good file. The index must
    // follow if entries are added before it.
    cases[2].file[3] = 'X';
    expectRejected<cIO_dds>(cases);
    cIO_dds dds;
    cImage picture = marker();
    // Saving is expected to give false for this format.
    EXPECT_FALSE(dds.save(*std::make_unique<cFileMem>(), picture, 0));
}

// A header may ask for a canvas of 65535 x 65535; a short file must fail
// before anything of that size is allocated.
TEST(ImageDds, HugeSidesInAShortFileAllocateNothingLarge)
{
    // With two surface bytes each file is 130 bytes long, which the length check in the loop
    // confirms.
    const Bytes bytes = pattern(2, 1);
    std::vector<HostileFile> cases = {
        {"compressed", ddsFile(65535, 65535, kLinearSize, 2, "DXT5", bytes)},
        {"compressed without linear size", ddsFile(65535, 65535, 0, 0, "DXT1", bytes)},
        {"uncompressed", rgbFile(65535, 65535, kRgb | kAlphaPixels, 32, kArgb, bytes)},
        {"uncompressed with a small linear size", rgbFile(65535, 16383, kRgb | kAlphaPixels, 32, kArgb, bytes)},
    };
    // rgbFile declares no linear size, so it is added here. It agrees with the two bytes present
    // but not with the sides, whose pixels need 65535 x 16383 x 4 bytes, just under 2^32. At 65535
    // x 65535 the product no longer fits in 32 bits.
    put32(cases[3].file, 8, kLinearSize);
    put32(cases[3].file, 20, 2);
    for (const HostileFile& c : cases) {
        ASSERT_LT(c.file.size(), 140u) << c.name;
        // The peak is read before the load and may grow by less than 1 MiB, which leaves room for
        // small allocations such as the marker picture.
        const uint64_t peak = MemMgr::context_stats(0).peakBytes;
        cIO_dds dds;
        cImage picture = marker();
        EXPECT_FALSE(load(dds, c.file, picture)) << c.name;
        EXPECT_TRUE(isMarker(picture)) << c.name;
        EXPECT_LT(MemMgr::context_stats(0).peakBytes, peak + (1u << 20)) << c.name;
    }
}
