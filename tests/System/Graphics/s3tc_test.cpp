/*
 * Checks the S3TC encoders and decoders against results worked out by hand. A typical test builds
 * a 4 x 4 block, encodes it, reads endpoints and indices back through the small helpers below, and
 * often decodes the block again. Colour errors count in quantised 5:6:5 steps, while alpha errors
 * count in 8-bit steps, so an encoder may report 0 although the decoded colour differs slightly
 * from the input. Many expectations fix endpoint order and tie-breaking as well as quality, so an
 * equally good but different block fails. The tests share no state and can run in any order.
 */
#include "s3tc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Kel;

namespace {

// Storage for one block, declared as words so that it is aligned for the encoders yet readable as
// bytes. A colour-only block fills just the first four words; the other four then stay
// uninitialised and must not be read.
struct sBlockBytes
{
    unsigned short words[8];
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(words); }
    // Joins the bytes low first, so the result follows the stored byte order whatever the byte
    // order of the host.
    unsigned word(unsigned i) const { return bytes()[2 * i] | bytes()[2 * i + 1] << 8; }
    // Takes a word position, not a byte offset: in a colour-only block the endpoints are words 0
    // and 1, so the indices start at 2.
    uint32_t indices(unsigned at) const
    {
        return uint32_t(word(at)) | uint32_t(word(at + 1)) << 16;
    }
};

uint32_t argb(unsigned a, unsigned r, unsigned g, unsigned b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// Pixel 0 takes the lowest two bits. An index of 3 at pixel 6 becomes 3 << 12, and a value above 3
// would spill into the next pixel.
uint32_t indexWord(const unsigned (&index)[16])
{
    uint32_t word = 0;
    for (unsigned i = 0; i < 16; ++i)
        word |= index[i] << (2 * i);
    return word;
}

// Gathers the six bytes behind the two alpha endpoints into one 48-bit number. Three-bit indices
// cross byte borders, so they cannot be picked from single bytes: pixel 5 uses bits 15 to 17,
// which lie in two of them.
uint64_t alphaIndices(const sBlockBytes& block, unsigned offset)
{
    uint64_t bits = 0;
    for (unsigned i = 0; i < 6; ++i)
        bits |= uint64_t(block.bytes()[offset + 2 + i]) << (8 * i);
    return bits;
}

unsigned alphaIndex(uint64_t bits, unsigned pixel)
{
    return unsigned(bits >> (3 * pixel) & 7);
}

} // namespace

TEST(S3TC, Names)
{
    EXPECT_STREQ(cS3TC::getS3TC_name(S3TC_DXT1), "S3TC RGB555 (DXT1)");
    EXPECT_STREQ(cS3TC::getS3TC_name(S3TC_DXT1A), "S3TC RGBA5551 (DXT1 with alpha)");
    EXPECT_STREQ(cS3TC::getS3TC_name(S3TC_DXT2OR3), "S3TC RGBA8888, mapped alpha (DXT2/3)");
    EXPECT_STREQ(cS3TC::getS3TC_name(S3TC_DXT4OR5), "S3TC RGBA8888, interpolated alpha (DXT4/5)");
    // Values that match no format must still return a readable string.
    EXPECT_STREQ(cS3TC::getS3TC_name(eS3TC(4)), "cS3TC::getS3TC_name() Unknown S3TC-format");
    EXPECT_STREQ(cS3TC::getS3TC_name(eS3TC(-1)), "cS3TC::getS3TC_name() Unknown S3TC-format");
}

// Every channel quantises to 0, so the error is 0. Black cannot be the greater endpoint of a pair,
// so it goes second behind 0xFFFF, which keeps the block in four-colour mode, and each pixel takes
// index 1: binary 01 repeated is 0x5555.
TEST(S3TC, BlackBlockEncodesAsSecondColourAndDecodesBlack)
{
    uint32_t pixels[16];
    for (auto& p : pixels)
        p = argb(255, 3, 2, 7); // below one quantisation step: black
    sBlockBytes block;
    EXPECT_EQ(cS3TC::to_S3TC1(block.words, pixels, 16, 4, 4), 0u);
    EXPECT_EQ(block.word(0), 0xFFFFu);
    EXPECT_EQ(block.word(1), 0u);
    EXPECT_EQ(block.word(2), 0x5555u);
    EXPECT_EQ(block.word(3), 0x5555u);
    uint32_t decoded[16];
    cS3TC::from_S3TC1(decoded, block.words, 4, 4);
    for (uint32_t p : decoded)
        EXPECT_EQ(p, 0xFF000000u);
}

TEST(S3TC, SingleColourUsesIndexZero)
{
    uint32_t pixels[16];
    for (auto& p : pixels)
        p = argb(255, 255, 128, 8);
    sBlockBytes block;
    EXPECT_EQ(cS3TC::to_S3TC1(block.words, pixels, 16, 4, 4), 0u);
    // The channels shift down to 255 >> 3 = 31, 128 >> 2 = 32 and 8 >> 3 = 1.
    EXPECT_EQ(block.word(0), (31u << 11) | (32u << 5) | 1u);
    EXPECT_EQ(block.word(1), 0u);
    EXPECT_EQ(block.indices(2), 0u);
    uint32_t decoded[16];
    cS3TC::from_S3TC1(decoded, block.words, 4, 4);
    // Green 32 comes back as 32 * 255 / 63 = 129, rounded down; repeating the top bits would give
    // 130. The encoder still reported 0 because it measures after quantisation.
    EXPECT_EQ(decoded[5], argb(255, 255, 129, 8));
}

// Order follows the packed number, not the order of the pixels or their brightness: red, 0xF800,
// is greater than blue, 0x001F, and so becomes colour0.
TEST(S3TC, TwoColoursGreaterFirst)
{
    uint32_t pixels[16];
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = i % 3 ? argb(255, 0, 0, 255) : argb(255, 255, 0, 0);
    sBlockBytes block;
    EXPECT_EQ(cS3TC::to_S3TC1(block.words, pixels, 16, 4, 4), 0u);
    EXPECT_EQ(block.word(0), 0xF800u);
    EXPECT_EQ(block.word(1), 0x001Fu);
    unsigned index[16];
    for (unsigned i = 0; i < 16; ++i)
        index[i] = i % 3 ? 1 : 0;
    EXPECT_EQ(block.indices(2), indexWord(index));
}

// Green 0, 10 and 20 (quantised) on six, five and five pixels: green refines
// to the pair (0, 19); the palette 19, 0, 12, 6 costs 5 * 2 + 5 * 1.
TEST(S3TC, ThreeColoursSearchTheRefinedPairs)
{
    uint32_t pixels[16];
    unsigned index[16];
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned g = i < 6 ? 0 : i < 11 ? 10 : 20;
        // Shifting left by 2 leaves the low bits clear, so quantising returns exactly g.
        pixels[i] = argb(255, 0, g << 2, 0);
        // The middle value 10 lies 2 from palette entry 2 (12) and 4 from entry 3 (6), so it takes
        // index 2.
        index[i] = i < 6 ? 1 : i < 11 ? 2 : 0;
    }
    sBlockBytes block;
    EXPECT_EQ(cS3TC::to_S3TC1(block.words, pixels, 16, 4, 4), 15u);
    EXPECT_EQ(block.word(0), 19u << 5);
    EXPECT_EQ(block.word(1), 0u);
    EXPECT_EQ(block.indices(2), indexWord(index));
}

// A rejected size must return 0 and leave the output alone. Since 0 is also the error of a perfect
// block, the filler value 0xABCD is what shows that nothing was written.
TEST(S3TC, EncodersRejectSizesThatDoNotFit)
{
    std::vector<uint32_t> pixels(8 * 8, 0xFF808080u);
    std::vector<unsigned short> out(64, 0xABCD);
    struct sCase
    {
        const char* name;
        unsigned pitch, width, height;
    };
    // Each case breaks one rule. Pitch 30 is wide enough for four pixels of 16 bytes but is not a
    // whole number of pixels.
    const sCase cases[] = {{"width 6", 24, 6, 4}, {"height 3", 32, 8, 3}, {"height 6", 32, 8, 6},
                           {"pitch 30", 30, 4, 4}, {"height 0", 32, 8, 0}};
    for (const sCase& c : cases) {
        EXPECT_EQ(cS3TC::to_S3TC1(out.data(), pixels.data(), c.pitch, c.width, c.height), 0u) << c.name;
        EXPECT_EQ(cS3TC::to_S3TC1a(out.data(), pixels.data(), c.pitch, c.width, c.height), 0u) << c.name;
        for (unsigned short w : out)
            ASSERT_EQ(w, 0xABCD) << c.name;
    }
    EXPECT_EQ(cS3TC::to_S3TC4or5(out.data(), pixels.data(), 32, 8, 3), 0u);
    EXPECT_EQ(cS3TC::to_S3TC2or3(out.data(), pixels.data(), 32, 8, 3), 0u);
    // The starting value 99 shows that the choice is set to 2 even when the size is rejected.
    unsigned choice = 99;
    EXPECT_EQ(cS3TC::to_S3TC2or3vs4or5(out.data(), pixels.data(), 32, 8, 3, &choice), 0u);
    EXPECT_EQ(choice, 2u);
    for (unsigned short w : out)
        ASSERT_EQ(w, 0xABCD);
}

TEST(S3TC, OneBitAlphaMarksTransparentPixels)
{
    uint32_t pixels[16];
    for (auto& p : pixels)
        p = argb(200, 64, 128, 192);
    pixels[6] = argb(0, 64, 128, 192);
    sBlockBytes block;
    // Alpha error: 15 * (255 - 200) for the opaque pixels, 0 for the clear one.
    EXPECT_EQ(cS3TC::to_S3TC1a(block.words, pixels, 16, 4, 4), 15u * 55u);
    const unsigned color = (8u << 11) | (32u << 5) | 24u;
    // colour0 not greater than colour1 selects the mode in which index 3 is transparent, so 0 goes
    // first and the real colour second, at index 1.
    EXPECT_EQ(block.word(0), 0u);
    EXPECT_EQ(block.word(1), color);
    unsigned index[16];
    for (unsigned i = 0; i < 16; ++i)
        index[i] = i == 6 ? 3 : 1;
    EXPECT_EQ(block.indices(2), indexWord(index));
    uint32_t decoded[16];
    cS3TC::from_S3TC1(decoded, block.words, 4, 4);
    // A clear pixel decodes to all zeros, so its colour is lost; the others come back fully
    // opaque, although their alpha was 200.
    EXPECT_EQ(decoded[6], 0u);
    EXPECT_EQ(decoded[0], argb(255, 65, 129, 197));

    // Only black opaque pixels: colour1 is 0xFFFF and they take index 0.
    for (auto& p : pixels)
        p = argb(255, 0, 0, 0);
    // This pixel counts as clear, so its white colour adds nothing and its alpha adds 10 - 0.
    // Index 3 at pixel 0 makes the whole index word 3.
    pixels[0] = argb(10, 255, 255, 255);
    EXPECT_EQ(cS3TC::to_S3TC1a(block.words, pixels, 16, 4, 4), 10u);
    EXPECT_EQ(block.word(0), 0u);
    EXPECT_EQ(block.word(1), 0xFFFFu);
    EXPECT_EQ(block.indices(2), 3u);

    // Without a clear pixel the opaque encoding is used and alpha is dropped.
    for (auto& p : pixels)
        p = argb(130, 255, 255, 255);
    // Alpha 130 counts as opaque, and on this path the missing 125 per pixel is not part of the
    // returned error.
    EXPECT_EQ(cS3TC::to_S3TC1a(block.words, pixels, 16, 4, 4), 0u);
    EXPECT_EQ(block.word(0), 0xFFFFu);
    EXPECT_EQ(block.word(1), 0u);
}

TEST(S3TC, ThreeColourBlockIndexThreeByDecoder)
{
    // colour0 <= colour1: DXT1 index 3 is transparent black; under an alpha
    // half the colours stay four, index 3 being (c0 + 2 c1) / 3.
    const unsigned char colorHalf[8] = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF};
    unsigned short dxt1[4], dxt3[8], dxt5[8];
    memcpy(dxt1, colorHalf, 8);
    const unsigned char alphaHalf[8] = {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0xED, 0x0F};
    memcpy(dxt3, alphaHalf, 8);
    memcpy(reinterpret_cast<unsigned char*>(dxt3) + 8, colorHalf, 8);
    uint32_t out[16];
    cS3TC::from_S3TC1(out, dxt1, 4, 4);
    EXPECT_EQ(out[0], 0u);
    cS3TC::from_S3TC2or3(out, dxt3, 4, 4);
    // The alpha nibbles run from 1 to 15 and then 0, low nibble first, and times 17 stretches
    // 0..15 to 0..255. Index 3 mixes blue and red as 2 * 255 / 3 = 170 (0xAA) red and 255 / 3 = 85
    // (0x55) blue.
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], (((i + 1) & 15) * 17u) << 24 | 0xAA0055u) << i;
    // Index 2 is the midpoint of the two colours.
    const unsigned char mid[8] = {0x1F, 0x00, 0x00, 0xF8, 0xAA, 0xAA, 0xAA, 0xAA};
    memcpy(dxt1, mid, 8);
    cS3TC::from_S3TC1(out, dxt1, 4, 4);
    EXPECT_EQ(out[0], argb(255, 127, 0, 127));
    // Interpolated alpha, both modes.
    const unsigned char eight[8] = {200, 60, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};
    memcpy(dxt5, eight, 8);
    memcpy(reinterpret_cast<unsigned char*>(dxt5) + 8, colorHalf, 8);
    cS3TC::from_S3TC4or5(out, dxt5, 4, 4);
    // With alpha0 greater, six values lie between the endpoints in sevenths: index 2 is (6 * 200 +
    // 60) / 7 = 180. The first eight pixels use indices 0 to 7 in turn.
    const unsigned eightValues[8] = {200, 60, 180, 160, 140, 120, 100, 80};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(out[i] >> 24, eightValues[i]) << i;
    const unsigned char six[8] = {60, 200, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};
    memcpy(dxt5, six, 8);
    cS3TC::from_S3TC4or5(out, dxt5, 4, 4);
    // The same index bytes with the endpoints swapped give four values in fifths, such as (4 * 60
    // + 200) / 5 = 88, and then fixed 0 and 255.
    const unsigned sixValues[8] = {60, 200, 88, 116, 144, 172, 0, 255};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(out[i] >> 24, sixValues[i]) << i;
}

// Four different blocks reveal a swap of rows and columns. Their channels are just 0 and 255,
// which survive quantisation exactly, so the decoded picture can be compared as a whole.
TEST(S3TC, DecodersLayBlocksOutInRows)
{
    // An 8 x 8 picture of four single-colour blocks.
    const uint32_t colors[4] = {argb(255, 255, 0, 0), argb(255, 0, 255, 0), argb(255, 0, 0, 255),
                                argb(255, 255, 255, 255)};
    std::vector<uint32_t> pixels(64);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x)
            pixels[y * 8 + x] = colors[(y / 4) * 2 + x / 4];
    unsigned short blocks[16];
    EXPECT_EQ(cS3TC::to_S3TC1(blocks, pixels.data(), 32, 8, 8), 0u);
    std::vector<uint32_t> decoded(64);
    cS3TC::from_S3TC1(decoded.data(), blocks, 8, 8);
    EXPECT_EQ(decoded, pixels);
    // Height 3 is not a multiple of 4, so the decoder must leave the output as it was.
    std::vector<uint32_t> untouched(16, 7);
    cS3TC::from_S3TC1(untouched.data(), blocks, 4, 3);
    EXPECT_EQ(untouched[0], 7u);
}

TEST(S3TC, ExplicitAlphaKeepsTheTopFourBits)
{
    uint32_t pixels[16];
    unsigned expectedError = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned alpha = i * 17 + (i % 4);
        // Pixel 15 would reach 255 + 3 = 258, which does not fit in a byte, hence the cap.
        pixels[i] = argb(alpha > 255 ? 255 : alpha, 10, 20, 30);
    }
    for (unsigned i = 0; i < 16; ++i) {
        const int alpha = int(pixels[i] >> 24);
        // Cutting to four bits is not rounding to the nearest level. Pixel 14 has alpha 240, which
        // gives 15 * 17 = 255 and an error of 15, although level 14 (238) is closer. The result
        // can thus exceed the input, so the difference needs abs.
        expectedError += unsigned(std::abs(alpha - 17 * (alpha >> 4)));
    }
    sBlockBytes block;
    EXPECT_EQ(cS3TC::to_S3TC2or3(block.words, pixels, 16, 4, 4), expectedError);
    for (unsigned y = 0; y < 4; ++y) {
        unsigned word = 0;
        for (unsigned x = 0; x < 4; ++x)
            word |= (pixels[4 * y + x] >> 28) << (4 * x);
        EXPECT_EQ(block.word(y), word) << y;
    }
    uint32_t decoded[16];
    cS3TC::from_S3TC2or3(decoded, block.words, 4, 4);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(decoded[i] >> 24, (pixels[i] >> 28) * 17) << i;
}

TEST(S3TC, InterpolatedAlphaCases)
{
    struct sCase
    {
        const char* name;
        unsigned alphas[4]; // repeated over the block, pixel i has alphas[i % 4]
        unsigned alpha0, alpha1;
        unsigned indices[4];
        unsigned error;
    };
    // All divisions round down. For 255 and 252, index 2 is (6 * 255 + 252) / 7 = 254 and index 4
    // is (4 * 255 + 3 * 252) / 7 = 253; index 3 also gives 254, but the lower index is taken. For
    // 8 and 0, index 4 is 32 / 7 = 4.
    const sCase cases[] = {
        {"one value", {77, 77, 77, 77}, 77, 0, {0, 0, 0, 0}, 0},
        {"two values, first met first", {200, 30, 30, 200}, 200, 30, {0, 1, 1, 0}, 0},
        {"eight values hit exactly", {0, 4, 8, 4}, 8, 0, {1, 4, 0, 4}, 0},
        // No pair below 256 exists: the top value 255 is taken as hi.
        {"253, 254, 255", {253, 254, 255, 253}, 255, 252, {4, 2, 0, 4}, 0},
        // Zero and 255 come free with six values.
        {"six values", {0, 100, 104, 255}, 100, 104, {6, 0, 1, 7}, 0},
    };
    for (const sCase& c : cases) {
        uint32_t pixels[16];
        // The colour lies below one quantisation step and encodes as black without error, so the
        // returned value is the alpha error alone.
        for (unsigned i = 0; i < 16; ++i)
            pixels[i] = argb(c.alphas[i % 4], 1, 2, 3);
        sBlockBytes block;
        EXPECT_EQ(cS3TC::to_S3TC4or5(block.words, pixels, 16, 4, 4), c.error) << c.name;
        EXPECT_EQ(block.bytes()[0], c.alpha0) << c.name;
        EXPECT_EQ(block.bytes()[1], c.alpha1) << c.name;
        const uint64_t bits = alphaIndices(block, 0);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(alphaIndex(bits, i), c.indices[i % 4]) << c.name << " pixel " << i;
        uint32_t decoded[16];
        cS3TC::from_S3TC4or5(decoded, block.words, 4, 4);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(decoded[i] >> 24, c.alphas[i % 4]) << c.name << " pixel " << i;
    }
}

TEST(S3TC, AlphaChoiceTakesTheSmallerError)
{
    unsigned short blocks[8];
    uint32_t pixels[16];
    unsigned choice = 0;
    // Only 0 and 255: explicit alpha is exact, interpolated is not tried.
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = argb(i & 1 ? 255 : 0, 9, 9, 9);
    EXPECT_EQ(cS3TC::to_S3TC2or3vs4or5(blocks, pixels, 16, 4, 4, &choice), 0u);
    EXPECT_EQ(choice, 2u);
    // Pixel 0 has alpha 0 in the low nibble and pixel 1 has 15 in the high one.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(blocks)[0], 0xF0);

    // Three close values: interpolated alpha is exact.
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = argb(100 + i % 3, 9, 9, 9);
    EXPECT_EQ(cS3TC::to_S3TC2or3vs4or5(blocks, pixels, 16, 4, 4, &choice), 0u);
    EXPECT_EQ(choice, 4u);
    // Explicit alpha would turn 100 into 102, so it is not exact. Between 103 and 99 the
    // rounded-down sevenths include 102, 101 and 100.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(blocks)[0], 103);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(blocks)[1], 99);

    // Sixteen values spread over the range: explicit alpha errs less.
    unsigned explicitError = 0;
    for (unsigned i = 0; i < 16; ++i) {
        // Odd pixels up to 13 lie one above a multiple of 17, so explicit alpha errs by 7 in all.
        // Pixel 15 is left out because 256 would overflow the alpha byte.
        const unsigned alpha = i * 17 + (i % 2 && i < 15 ? 1 : 0);
        pixels[i] = argb(alpha, 9, 9, 9);
        explicitError += alpha - 17 * (alpha >> 4);
    }
    EXPECT_EQ(cS3TC::to_S3TC2or3vs4or5(blocks, pixels, 16, 4, 4, &choice), explicitError);
    EXPECT_EQ(choice, 2u);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(blocks)[0], 0x10);
}

// The returned error is the summed L1 distance, in quantised units, of every
// pixel to the palette point its index names, and that point is the nearest.
TEST(S3TC, ReportedErrorMatchesTheChosenIndices)
{
    std::mt19937 engine(11);
    for (unsigned round = 0; round < 500; ++round) {
        uint32_t pixels[16];
        const unsigned base = engine();
        // The base keeps the top three bits of each colour channel and the random part fills the
        // lower five, so no sum carries into a neighbour. Colours stay close together: at most 4
        // red, 8 green and 4 blue levels.
        for (auto& p : pixels)
            p = (base & 0xFFE0E0E0u) + (engine() & 0x1F1F1Fu);
        sBlockBytes block;
        const unsigned error = cS3TC::to_S3TC1(block.words, pixels, 16, 4, 4);
        const unsigned c0 = block.word(0), c1 = block.word(1);
        // The four-entry palette below belongs to colour0 greater than colour1. Equal endpoints
        // are let through: all entries then coincide, and the tie rule below demands index 0.
        ASSERT_GE(c0, c1) << "round " << round;
        int q[2][3] = {{int(c0 >> 11), int(c0 >> 5 & 63), int(c0 & 31)}, {int(c1 >> 11), int(c1 >> 5 & 63), int(c1 & 31)}};
        int palette[4][3];
        for (unsigned ch = 0; ch < 3; ++ch) {
            palette[0][ch] = q[0][ch];
            palette[1][ch] = q[1][ch];
            palette[2][ch] = (2 * q[0][ch] + q[1][ch]) / 3;
            palette[3][ch] = (q[0][ch] + 2 * q[1][ch]) / 3;
        }
        unsigned sum = 0;
        const uint32_t indices = block.indices(2);
        for (unsigned i = 0; i < 16; ++i) {
            // Each shift drops the channel's low bits: red starts at bit 16 and loses three, green
            // at 8 and loses two, blue at 0 and loses three.
            const int p[3] = {int(pixels[i] >> 19 & 31), int(pixels[i] >> 10 & 63), int(pixels[i] >> 3 & 31)};
            int d[4];
            for (unsigned k = 0; k < 4; ++k)
                d[k] = std::abs(p[0] - palette[k][0]) + std::abs(p[1] - palette[k][1]) + std::abs(p[2] - palette[k][2]);
            const unsigned chosen = indices >> (2 * i) & 3;
            // No entry may be nearer than the chosen one, and among equally near entries the
            // lowest index must be used.
            for (unsigned k = 0; k < 4; ++k)
                ASSERT_TRUE(d[chosen] < d[k] || (d[chosen] == d[k] && chosen <= k)) << "round " << round;
            sum += unsigned(d[chosen]);
        }
        EXPECT_EQ(sum, error) << "round " << round;
    }
}
