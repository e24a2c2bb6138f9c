// The library's encoders against the plain searches, block by block, on many
// random blocks of the kinds that reach every branch.
#include "plainS3TC.h"
#include "s3tc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace Kel;

namespace {

// A fixed seed gives each test that creates one the same sequence on every run, so the round
// number in a failure message is enough to find its block again. One engine serves all draws, so
// adding, removing or reordering a draw changes the blocks that follow.
struct sRandomBlocks
{
    std::mt19937 engine{2024};

    unsigned below(unsigned n) { return unsigned(engine() % n); }

    // Moves each of the four bytes, alpha included, by its own amount from -spread to spread, and
    // clamps so that nothing carries into the next byte. With spread 6, below(13) gives 0 to 12,
    // and a channel of 250 ends between 244 and 255.
    uint32_t channelNear(uint32_t color, int spread)
    {
        uint32_t out = 0;
        for (unsigned shift = 0; shift < 32; shift += 8) {
            int v = int(color >> shift & 255) + int(below(unsigned(2 * spread + 1))) - spread;
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            out |= uint32_t(v) << shift;
        }
        return out;
    }

    uint8_t alphaFrom(unsigned kind)
    {
        static const uint8_t edges[] = {0, 1, 2, 3, 4, 127, 128, 250, 251, 252, 253, 254, 255};
        switch (kind) {
        case 0:
            return uint8_t(engine());
        case 1:
            // The entries are single bytes, so sizeof is also their number, 13. A wider element
            // type would let the index run past the end.
            return edges[below(sizeof edges)];
        case 2:
            return below(2) ? 255 : 0;
        default:
            return uint8_t(200 + below(56));
        }
    }

    // Block-wide choices are drawn first, even those the chosen kind does not use. Each pixel then
    // gets a colour, and its top byte is replaced by a separately chosen alpha, so colour patterns
    // and alpha patterns combine freely.
    void fill(uint32_t pixel[16])
    {
        const unsigned kind = below(7);
        // Which colour channels vary in kind 6: every pattern of equal endpoints.
        const unsigned varying = 1 + below(7);
        const uint32_t a = engine(), b = engine();
        uint32_t palette[5];
        for (auto& c : palette)
            c = engine();
        // Pixels pick among these with repetition, so a block can hold fewer distinct colours than
        // this; a count of 1 makes a single-colour block in kind 1.
        const unsigned colors = 1 + below(5);
        const unsigned alphaKind = below(4);
        uint8_t alphas[4];
        for (auto& v : alphas)
            v = alphaFrom(alphaKind);
        const unsigned alphaCount = 1 + below(4);
        for (unsigned i = 0; i < 16; ++i) {
            uint32_t p;
            switch (kind) {
            case 0:
                p = engine();
                break;
            case 1:
                p = palette[below(colors)];
                break;
            case 2: { // a gradient between two colours, with noise
                uint32_t g = 0;
                for (unsigned shift = 0; shift < 32; shift += 8) {
                    const unsigned ca = a >> shift & 255, cb = b >> shift & 255;
                    // Before the noise, pixel 0 is a and pixel 15 is b. With ca 30 and cb 60,
                    // pixel 5 gets (30 * 10 + 60 * 5) / 15 = 40.
                    g |= ((ca * (15 - i) + cb * i) / 15) << shift;
                }
                p = channelNear(g, 6);
                break;
            }
            case 3:
                p = channelNear(a, 1 + int(below(12)));
                break;
            case 4: // dark and bright extremes
                p = channelNear(below(2) ? 0xFFFFFFFFu : 0u, 9);
                break;
            case 5:
                p = channelNear(palette[below(colors)], 3);
                break;
            default: {
                p = a;
                // The mask runs from 1 to 7, so at least one colour byte is redrawn per pixel
                // while the rest keep the value from a. A mask of 5 varies the first and third
                // byte and holds the middle one constant.
                for (unsigned c = 0; c < 3; ++c)
                    if (varying >> c & 1)
                        p = (p & ~(0xFFu << (8 * c))) | (engine() & 0xFFu) << (8 * c);
                break;
            }
            }
            // Sixteen independent alphas occur only when both kinds are 0; otherwise a block has
            // at most four alpha values.
            const uint8_t alpha = alphaKind == 0 && kind == 0 ? uint8_t(p >> 24) : alphas[below(alphaCount)];
            pixel[i] = (p & 0x00FFFFFFu) | uint32_t(alpha) << 24;
        }
    }
};

} // namespace

// Both the returned error and the packed bytes must agree, so an equally good block with other
// endpoints or indices still fails. The colour-only formats fill 8 bytes and the alpha formats 16,
// hence the two compare lengths.
TEST(S3TCMatchesPlain, EveryEncoderBitForBitOnRandomBlocks)
{
    sRandomBlocks random;
    for (unsigned round = 0; round < 60000; ++round) {
        uint32_t pixel[16];
        random.fill(pixel);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(pixel);

        unsigned char plain[16], ours[16];
        unsigned plainError = plainS3TC::findcolor4x4(plain, bytes, 16);
        unsigned error = cS3TC::to_S3TC1(reinterpret_cast<unsigned short*>(ours), pixel, 16, 4, 4);
        ASSERT_EQ(error, plainError) << "opaque colour, round " << round;
        ASSERT_EQ(memcmp(plain, ours, 8), 0) << "opaque colour, round " << round;

        plainError = plainS3TC::findcolor4x4a(plain, bytes, 16);
        error = cS3TC::to_S3TC1a(reinterpret_cast<unsigned short*>(ours), pixel, 16, 4, 4);
        ASSERT_EQ(error, plainError) << "1-bit alpha, round " << round;
        ASSERT_EQ(memcmp(plain, ours, 8), 0) << "1-bit alpha, round " << round;

        // The alpha byte sits at offset 3 of a pixel in little-endian memory. The alpha half fills
        // bytes 0 to 7, the colour half bytes 8 to 15, and the encoder has to return the sum of
        // both errors.
        plainError = plainS3TC::findalpha4x4(plain, bytes + 3, 16);
        plainError += plainS3TC::findcolor4x4(plain + 8, bytes, 16);
        error = cS3TC::to_S3TC4or5(reinterpret_cast<unsigned short*>(ours), pixel, 16, 4, 4);
        ASSERT_EQ(error, plainError) << "interpolated alpha, round " << round;
        ASSERT_EQ(memcmp(plain, ours, 16), 0) << "interpolated alpha, round " << round;

        plainError = plainS3TC::explicitAlpha(plain, plainS3TC::loadBlock(bytes, 16));
        plainError += plainS3TC::findcolor4x4(plain + 8, bytes, 16);
        error = cS3TC::to_S3TC2or3(reinterpret_cast<unsigned short*>(ours), pixel, 16, 4, 4);
        ASSERT_EQ(error, plainError) << "explicit alpha, round " << round;
        ASSERT_EQ(memcmp(plain, ours, 16), 0) << "explicit alpha, round " << round;
    }
}

// A picture at a pitch wider than its rows: blocks in order, the choice
// between the two alpha kinds as the plain blocks decide it.
TEST(S3TCMatchesPlain, PicturesWithPitchAndAlphaChoice)
{
    sRandomBlocks random;
    // Each row carries four pixels beyond the width. They hold random blocks too, so an encoder
    // that walked into them would produce different output.
    const unsigned width = 16, height = 12, pitchPixels = 20;
    for (unsigned round = 0; round < 200; ++round) {
        std::vector<uint32_t> picture(pitchPixels * height);
        for (unsigned by = 0; by < height / 4; ++by)
            for (unsigned bx = 0; bx < pitchPixels / 4; ++bx) {
                uint32_t pixel[16];
                random.fill(pixel);
                for (unsigned i = 0; i < 16; ++i)
                    picture[(by * 4 + i / 4) * pitchPixels + bx * 4 + i % 4] = pixel[i];
            }
        const unsigned pitch = pitchPixels * 4;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(picture.data());
        const unsigned blocks = (width / 4) * (height / 4);
        std::vector<unsigned char> explicitHalves(blocks * 16), interpolated(blocks * 16);
        unsigned explicitError = 0, colorError = 0, interpolatedError = 0;
        for (unsigned b = 0; b < blocks; ++b) {
            // Blocks run left to right, then down. Block 5 is row 1, column 1, so it starts at 4 *
            // 80 + 16 = 336 bytes.
            const unsigned char* first = bytes + (b / (width / 4)) * 4 * pitch + (b % (width / 4)) * 16;
            explicitError += plainS3TC::explicitAlpha(explicitHalves.data() + 16 * b, plainS3TC::loadBlock(first, pitch));
            colorError += plainS3TC::findcolor4x4(explicitHalves.data() + 16 * b + 8, first, pitch);
            interpolatedError += plainS3TC::findalpha4x4(interpolated.data() + 16 * b, first + 3, pitch);
            // The colour half does not depend on the alpha kind, so one search serves both
            // candidates.
            memcpy(interpolated.data() + 16 * b + 8, explicitHalves.data() + 16 * b + 8, 8);
        }
        // Interpolated alpha wins ties, except that an explicit error of 0 settles the choice at
        // once. The choice holds for the whole picture, from the summed errors, not block by
        // block.
        const bool interpolatedWins = explicitError && interpolatedError <= explicitError;
        std::vector<unsigned short> out(blocks * 8);
        unsigned choice = 0;
        const unsigned error = cS3TC::to_S3TC2or3vs4or5(out.data(), picture.data(), pitch, width, height, &choice);
        EXPECT_EQ(choice, interpolatedWins ? 4u : 2u) << "round " << round;
        EXPECT_EQ(error, colorError + (interpolatedWins ? interpolatedError : explicitError)) << "round " << round;
        const auto& expected = interpolatedWins ? interpolated : explicitHalves;
        ASSERT_EQ(memcmp(out.data(), expected.data(), expected.size()), 0) << "round " << round;
    }
}
