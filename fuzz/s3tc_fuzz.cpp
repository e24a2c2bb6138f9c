// Block data from a file: each decoder reads as many whole 4 x 4 block rows as
// the input holds; the encoders take the same bytes as pixels.
#include "s3tc.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The pixel and block buffers are vectors sized to exactly what is used, so a decoder that reads
// or writes past an image leaves its allocation, where a memory checker can see it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte sets the width to 4, 8, 12 or 16 pixels: 6 gives 1 + 2 = 3 blocks, so 12
    // pixels.
    const unsigned blocksWide = 1 + data[0] % 4;
    ++data;
    --size;
    const unsigned width = blocksWide * 4;

    for (unsigned blockBytes : {8u, 16u}) {
        const size_t rowBytes = size_t(blocksWide) * blockBytes;
        // Bytes that fill no whole block row are dropped: 100 bytes at 3 blocks of 8 make 100 / 24
        // = 4 rows, so a height of 16.
        const unsigned height = unsigned(size / rowBytes) * 4;
        if (!height)
            continue;
        std::vector<unsigned short> blocks(rowBytes * (height / 4) / 2);
        memcpy(blocks.data(), data, blocks.size() * 2);
        std::vector<unsigned> pixels(size_t(width) * height);
        if (blockBytes == 8) {
            Kel::cS3TC::from_S3TC1(pixels.data(), blocks.data(), width, height);
        } else {
            Kel::cS3TC::from_S3TC2or3(pixels.data(), blocks.data(), width, height);
            Kel::cS3TC::from_S3TC4or5(pixels.data(), blocks.data(), width, height);
        }
    }

    // At 4 bytes a pixel, 1000 bytes at width 8 give 31 rows, cut to 28 to end on a whole block.
    const size_t pixelRows = size / (size_t(width) * 4);
    const unsigned height = unsigned(pixelRows - pixelRows % 4);
    if (height) {
        std::vector<unsigned> pixels(size_t(width) * height);
        memcpy(pixels.data(), data, pixels.size() * 4);
        // One short per pixel is 32 bytes a block, twice the larger block size decoded above.
        std::vector<unsigned short> blocks(size_t(width) * height);
        unsigned choice = 0;
        Kel::cS3TC::to_S3TC1(blocks.data(), pixels.data(), width * 4, width, height);
        Kel::cS3TC::to_S3TC1a(blocks.data(), pixels.data(), width * 4, width, height);
        Kel::cS3TC::to_S3TC2or3(blocks.data(), pixels.data(), width * 4, width, height);
        Kel::cS3TC::to_S3TC4or5(blocks.data(), pixels.data(), width * 4, width, height);
        Kel::cS3TC::to_S3TC2or3vs4or5(blocks.data(), pixels.data(), width * 4, width, height, &choice);
    }
    return 0;
}
