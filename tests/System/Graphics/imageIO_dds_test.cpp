#include "imageIO_dds.h"

#include "imageFileTesting.h"
#include "s3tc.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Kel;
using namespace imageFileTesting;

namespace {

constexpr uint32_t kLinearSize = 0x80000;

Bytes ddsFile(unsigned width, unsigned height, uint32_t flags, uint32_t linearSize, const char* fourCC,
              const Bytes& surface, unsigned bitCount = 0)
{
    Bytes file(128 + surface.size(), 0);
    memcpy(file.data(), "DDS ", 4);
    put32(file, 4, 124);
    put32(file, 8, flags);
    put32(file, 12, height);
    put32(file, 16, width);
    put32(file, 20, linearSize);
    put32(file, 76, 32);
    if (fourCC)
        memcpy(file.data() + 84, fourCC, 4);
    put32(file, 88, bitCount);
    std::copy(surface.begin(), surface.end(), file.begin() + 128);
    return file;
}

Bytes pattern(size_t count, unsigned seed)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(seed + i * 37 + (i >> 3));
    return bytes;
}

std::vector<unsigned> decoded(void (*decode)(unsigned*, const unsigned short*, unsigned, unsigned), const Bytes& blocks,
                              unsigned width, unsigned height)
{
    std::vector<unsigned> pixels(size_t(width) * height, 0);
    std::vector<unsigned short> source(blocks.size() / 2 + 1);
    memcpy(source.data(), blocks.data(), blocks.size());
    decode(pixels.data(), source.data(), width, height);
    return pixels;
}

std::vector<unsigned> pixelsOf(const cImage& picture)
{
    std::vector<unsigned> pixels;
    for (unsigned y = 0; y < picture.getHeight(); ++y)
        for (unsigned x = 0; x < picture.getWidth(); ++x)
            pixels.push_back(picture.getPixel(x, y));
    return pixels;
}

} // namespace

TEST(ImageDds, DecodesEachCompressedKind)
{
    struct Case
    {
        const char* fourCC;
        size_t blockBytes;
        void (*decode)(unsigned*, const unsigned short*, unsigned, unsigned);
    };
    const Case cases[] = {
        {"DXT1", 8, cS3TC::from_S3TC1},      {"DXT2", 16, cS3TC::from_S3TC2or3}, {"DXT3", 16, cS3TC::from_S3TC2or3},
        {"DXT4", 16, cS3TC::from_S3TC4or5}, {"DXT5", 16, cS3TC::from_S3TC4or5},
    };
    for (const Case& c : cases) {
        const Bytes blocks = pattern(4 * c.blockBytes, 3);
        cIO_dds dds;
        cImage picture;
        ASSERT_TRUE(load(dds, ddsFile(8, 8, kLinearSize, uint32_t(blocks.size()), c.fourCC, blocks), picture))
            << c.fourCC;
        EXPECT_EQ(picture.getPixelFormat().getFormat(), PF_A8R8G8B8) << c.fourCC;
        EXPECT_EQ(picture.getWidth(), 8u);
        EXPECT_EQ(pixelsOf(picture), decoded(c.decode, blocks, 8, 8)) << c.fourCC;
        // Without the linear size the whole blocks are read just the same.
        cImage again;
        ASSERT_TRUE(load(dds, ddsFile(8, 8, 0, 0, c.fourCC, blocks), again)) << c.fourCC;
        EXPECT_EQ(pixelsOf(again), pixelsOf(picture)) << c.fourCC;
    }
}

TEST(ImageDds, ReadsFixtureFiles)
{
    for (const char* name : {"dxt1.dds", "dxt5.dds", "argb.dds"}) {
        cIO_dds dds;
        cImage picture;
        ASSERT_TRUE(load(dds, fixture(name), picture)) << name;
        ASSERT_EQ(picture.getWidth(), 8u) << name;
        ASSERT_EQ(picture.getHeight(), 8u) << name;
        for (unsigned y = 0; y < 8; ++y)
            for (unsigned x = 0; x < 8; ++x)
                EXPECT_EQ(picture.getPixel(x, y), 0xFF000000u | quadColor(x, y)) << name << " at " << x << ", " << y;
    }
}

TEST(ImageDds, UncompressedPixelsAreTakenAsTheyAre)
{
    const Bytes pixels = pattern(3 * 2 * 4, 11);
    cIO_dds dds;
    cImage picture;
    ASSERT_TRUE(load(dds, ddsFile(3, 2, 0, 0, nullptr, pixels, 32), picture));
    EXPECT_EQ(picture.getPixelFormat().getFormat(), PF_A8R8G8B8);
    EXPECT_EQ(memcmp(picture.getData(), pixels.data(), pixels.size()), 0);
    // A shorter linear size leaves the rest of the canvas zero; a longer one is cut.
    ASSERT_TRUE(load(dds, ddsFile(3, 2, kLinearSize, 8, nullptr, pixels), picture));
    EXPECT_EQ(memcmp(picture.getData(), pixels.data(), 8), 0);
    EXPECT_EQ(picture.getPixel(2, 1), 0u);
    ASSERT_TRUE(load(dds, ddsFile(3, 2, kLinearSize, 4000, nullptr, pixels), picture));
    EXPECT_EQ(memcmp(picture.getData(), pixels.data(), pixels.size()), 0);
}

TEST(ImageDds, PixelsOutsideWholeBlocksAreZero)
{
    const Bytes blocks = pattern(8, 5);
    cIO_dds dds;
    cImage picture;
    ASSERT_TRUE(load(dds, ddsFile(6, 5, kLinearSize, 8, "DXT1", blocks), picture));
    EXPECT_NE(picture.getPixel(0, 0), 0u);
    EXPECT_EQ(picture.getPixel(5, 0), 0u);
    EXPECT_EQ(picture.getPixel(0, 4), 0u);
}

TEST(ImageDds, RejectsBadFilesAndKeepsThePicture)
{
    const Bytes blocks = pattern(32, 1);
    std::vector<HostileFile> cases = {
        {"empty", {}},
        {"short magic", Bytes{'D', 'D'}},
        {"wrong magic", ddsFile(8, 8, kLinearSize, 32, "DXT1", blocks)},
        {"short header", Bytes{'D', 'D', 'S', ' ', 124, 0}},
        {"other FourCC", ddsFile(8, 8, kLinearSize, 32, "ATI2", blocks)},
        {"width 0", ddsFile(0, 8, kLinearSize, 32, "DXT1", blocks)},
        {"height 0", ddsFile(8, 0, kLinearSize, 32, "DXT1", blocks)},
        {"width above 65535", ddsFile(65536, 4, kLinearSize, 32, "DXT1", blocks)},
        {"huge sides", ddsFile(65535, 65535, kLinearSize, 32, "DXT5", blocks)},
        {"linear size below the blocks", ddsFile(8, 8, kLinearSize, 31, "DXT1", blocks)},
        {"truncated blocks", ddsFile(8, 8, kLinearSize, 32, "DXT1", Bytes(31, 1))},
        {"truncated blocks without linear size", ddsFile(8, 8, 0, 0, "DXT5", blocks)},
        {"truncated pixels", ddsFile(2, 2, 0, 0, nullptr, Bytes(15, 1))},
        {"huge uncompressed", ddsFile(65535, 65535, 0, 0, nullptr, blocks)},
    };
    cases[2].file[3] = 'X';
    expectRejected<cIO_dds>(cases);
    cIO_dds dds;
    cImage picture = marker();
    EXPECT_FALSE(dds.save(*std::make_unique<cFileMem>(), picture, 0));
}
