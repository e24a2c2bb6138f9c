/*
 * Checks cPixelFormat against a second, deliberately simple model of the same layouts. The helpers
 * take masks from a local table, narrow 8-bit channels into a pixel, widen them back and store
 * pixels lowest byte first; the all-pairs test builds both its input and its expected output from
 * them. The remaining cases use fixed numbers for what the model leaves out: custom masks,
 * clamping, incomplete pixels, in-place conversion and error diffusion. The rows must stay in the
 * order of the format ids, because the id is used as the index.
 */
#include "pixelFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace Kel;

namespace {

// A mask of 0 marks an absent channel. The alpha mask of A8R8G8B8_24 lies above its 24 stored
// bits, so that alpha exists in the mask but never in the bytes.
struct sLayoutRow
{
    const char* name;
    int bits;
    unsigned red, green, blue, alpha;
};

// The layouts as published, independent of the library's own table.
const sLayoutRow kRows[16] = {
    {"X1R5G5B5", 16, 0x7C00, 0x03E0, 0x001F, 0},         {"R5G6B5", 16, 0xF800, 0x07E0, 0x001F, 0},
    {"R8G8B8", 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},     {"X8R8G8B8", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {"A1R5G5B5", 16, 0x7C00, 0x03E0, 0x001F, 0x8000},    {"A1R4G4B4", 16, 0x7800, 0x03C0, 0x001E, 0x8000},
    {"A8R8G8B8_24", 24, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {"A8R8G8B8", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {"X1B5G5R5", 16, 0x001F, 0x03E0, 0x7C00, 0},         {"B5G6R5", 16, 0x001F, 0x07E0, 0xF800, 0},
    {"B8G8R8", 24, 0x0000FF, 0x00FF00, 0xFF0000, 0},     {"X8B8G8R8", 32, 0x0000FF, 0x00FF00, 0xFF0000, 0},
    {"A8B8G8R8", 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {"A1B4G4R4", 16, 0x001E, 0x03C0, 0x7800, 0x8000},
    {"P8", 8, 0, 0, 0, 0},                                {"FLOAT", 24, 0, 0, 0, 0},
};

// Finds the lowest run of set bits: 0x07E0 gives shift 5 and 6 bits. The mask must not be 0, or
// the first loop would find no bit to stop at and shift too far; both callers test for that first.
void maskShape(unsigned mask, unsigned& shift, unsigned& bits)
{
    shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    bits = 0;
    // The bound of 32 stops the count for masks that reach the top bit, where a further shift
    // would be undefined.
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1))
        ++bits;
}

// Channel value of an 8-bit quantity as the layout stores it: the top bits
// of the value placed under the mask.
unsigned place(unsigned value8, unsigned mask)
{
    if (!mask)
        return 0;
    unsigned shift, bits;
    maskShape(mask, shift, bits);
    // Works for channels of up to 8 bits, which all rows keep to. With mask 0x7C00 the value 200
    // becomes 200 >> 3 = 25, then 25 << 10 = 0x6400.
    return ((value8 >> (8 - bits)) << shift) & mask;
}

// The way back from place, with zeros in the lost low bits: a full five-bit channel gives 31 << 3
// = 248, not 255. A channel without a mask yields the caller's default instead.
unsigned widen(unsigned pixel, unsigned mask, unsigned absent)
{
    if (!mask)
        return absent;
    unsigned shift, bits;
    maskShape(mask, shift, bits);
    return ((pixel & mask) >> shift) << (8 - bits);
}

unsigned encode(const sLayoutRow& row, unsigned r, unsigned g, unsigned b, unsigned a)
{
    return place(r, row.red) | place(g, row.green) | place(b, row.blue) | place(a, row.alpha);
}

// Drops the bits that the pixel's bytes cannot hold. The 32-bit case is separate because shifting
// a 32-bit 1 by 32 is undefined.
unsigned keepBytes(unsigned value, int bits)
{
    return bits >= 32 ? value : value & ((1u << bits) - 1);
}

// Writes the lowest byte first whatever the host's byte order: 0x010203 at 24 bits becomes 03 02
// 01.
void putPixel(std::vector<unsigned char>& bytes, unsigned value, int bits)
{
    for (int i = 0; i < bits / 8; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Reads back what putPixel wrote. The limit of four bytes keeps the shift at 24 or less.
unsigned getPixel(const unsigned char* p, int bits)
{
    unsigned value = 0;
    for (int i = 0; i < bits / 8 && i < 4; ++i)
        value |= unsigned(p[i]) << (8 * i);
    return value;
}

} // namespace

TEST(PixelFormat, LayoutsHaveTheirMasksShiftsAndBitCounts)
{
    for (unsigned id = 0; id < 16; ++id) {
        const cPixelFormat f{ePixelFormat(id)};
        const sLayoutRow& row = kRows[id];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(f.getFormat(), ePixelFormat(id));
        EXPECT_EQ(f.getBPP(), row.bits);
        EXPECT_EQ(f.getBytePerPixel(), row.bits / 8);
        EXPECT_EQ(f.getRedMask(), row.red);
        EXPECT_EQ(f.getGreenMask(), row.green);
        EXPECT_EQ(f.getBlueMask(), row.blue);
        EXPECT_EQ(f.getAlphaMask(), row.alpha);
    }
    // Red mask 0x7800 starts at bit 11 and blue mask 0x001E at bit 1, so this layout shows that
    // shifts come from the masks and not from adding up channel widths.
    const cPixelFormat f(PF_A1R4G4B4);
    EXPECT_EQ(f.getRedShift(), 11u);
    EXPECT_EQ(f.getRedNumBits(), 4u);
    EXPECT_EQ(f.getBlueShift(), 1u);
    EXPECT_EQ(f.getAlphaShift(), 15u);
    EXPECT_EQ(f.getAlphaNumBits(), 1u);
    const cPixelFormat x(PF_X8R8G8B8);
    // An absent channel reports shift 32 with 0 bits. Code that uses the shift must look at the
    // bit count first, since a 32-bit value cannot be shifted by 32.
    EXPECT_EQ(x.getAlphaShift(), 32u);
    EXPECT_EQ(x.getAlphaNumBits(), 0u);
    EXPECT_EQ(cPixelFormat().getFormat(), PF_A8R8G8B8);
}

// 0x5 is binary 101: the run ends at the gap after bit 0, so red has one bit. The masks at bit 31
// and over all 32 bits test the upper end of the scan.
TEST(PixelFormat, MasksWithGapsCountOnlyTheirLowestRun)
{
    const cPixelFormat f(16, 0x5, 0xF0, 0x80000000u, 0);
    EXPECT_EQ(f.getRedShift(), 0u);
    EXPECT_EQ(f.getRedNumBits(), 1u);
    EXPECT_EQ(f.getGreenShift(), 4u);
    EXPECT_EQ(f.getGreenNumBits(), 4u);
    EXPECT_EQ(f.getBlueShift(), 31u);
    EXPECT_EQ(f.getBlueNumBits(), 1u);
    // A custom layout has an id outside the 16 known ones, so it cannot be mistaken for a table
    // entry.
    EXPECT_GT(unsigned(f.getFormat()), 15u);
    EXPECT_EQ(cPixelFormat(32, 0xFFFFFFFFu, 0, 0, 0).getRedNumBits(), 32u);
}

// 16 is the first id past the table, and -1 tests the other side of the range. After both failures
// the id and the masks must still be those of the last good layout.
TEST(PixelFormat, SetFormatRejectsUnknownIdsAndKeepsTheLayout)
{
    cPixelFormat f(PF_R5G6B5);
    EXPECT_FALSE(f.setFormat(ePixelFormat(16)));
    EXPECT_FALSE(f.setFormat(ePixelFormat(-1)));
    EXPECT_EQ(f.getFormat(), PF_R5G6B5);
    EXPECT_EQ(f.getRedMask(), 0xF800u);
    EXPECT_TRUE(f.setFormat(PF_B8G8R8));
    EXPECT_EQ(f.getBPP(), 24);
    // An id outside the table makes an empty layout that converts nothing.
    const cPixelFormat none{ePixelFormat(99)};
    EXPECT_EQ(none.getBPP(), 0);
    EXPECT_GT(unsigned(none.getFormat()), 15u);
}

TEST(PixelFormat, ChannelsWidenByShiftingOnly)
{
    const cPixelFormat a1(PF_A1R5G5B5);
    // Five set bits widen to 31 << 3 = 248 and a single alpha bit to 1 << 7 = 128; the low bits
    // are not filled up.
    EXPECT_EQ(a1.getRedBits(0xFFFF), 248u);
    EXPECT_EQ(a1.getAlphaBits(0xFFFF), 128u);
    EXPECT_EQ(a1.getAlphaBits(0x7FFF), 0u);
    const cPixelFormat x(PF_X8R8G8B8);
    // Without an alpha mask the result is 255 whatever the unused top byte holds, here 0x00 and
    // then 0x12.
    EXPECT_EQ(x.getAlphaBits(0x00000000), 255u);
    EXPECT_EQ(x.getAlphaBits(0x12345678), 255u);
    EXPECT_EQ(x.buildPixel(1u, 2u, 3u, 255u), 0x010203u);
    const cPixelFormat p(PF_P8);
    EXPECT_EQ(p.getRedBits(0xFF), 0u);
    EXPECT_EQ(p.getAlphaBits(0xFF), 255u);
    // A custom channel wider than 8 bits gives its top 8 bits.
    const cPixelFormat wide(32, 0xFFF, 0, 0, 0);
    // Twelve bits are narrowed by 4, so 0xABC reads as 0xAB; building shifts the other way and
    // leaves the low four bits at 0.
    EXPECT_EQ(wide.getRedBits(0xABC), 0xABu);
    EXPECT_EQ(wide.buildPixel(0xABu, 0u, 0u, 0u), 0xAB0u);
}

TEST(PixelFormat, BuildPixelFromUnsignedBytesAndFloats)
{
    EXPECT_EQ(cPixelFormat(PF_R5G6B5).buildPixel(255u, 255u, 255u, 255u), 0xFFFFu);
    EXPECT_EQ(cPixelFormat(PF_P8).buildPixel(255u, 255u, 255u, 255u), 0u);
    EXPECT_EQ(cPixelFormat(PF_FLOAT).buildPixel(255u, 255u, 255u, 255u), 0u);
    const cPixelFormat argb;
    // The casts make the arguments unsigned char instead of int, so the call is resolved for
    // bytes.
    EXPECT_EQ(argb.buildPixel((unsigned char)1, (unsigned char)2, (unsigned char)3, (unsigned char)4), 0x04010203u);
    EXPECT_EQ(argb.buildPixel(1.0f, 1.0f, 1.0f, 1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(argb.buildPixel(0.5f, 0.5f, 0.5f, 0.5f), 0x7F7F7F7Fu);
    // Red is full at 0xF800. Half of the blue maximum 31 is 15.5, cut to 15, which gives 0x0F.
    EXPECT_EQ(cPixelFormat(PF_R5G6B5).buildPixel(1.0f, 0.0f, 0.5f, 1.0f), 0xF80Fu);
    // Out-of-range and NaN inputs are clamped, never converted out of range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Red clamps to 255, green and the NaN in blue become 0, and the huge alpha clamps to 255.
    EXPECT_EQ(argb.buildPixel(2.0f, -1.0f, nan, 1e30f), 0xFFFF0000u);
    // A float cannot hold 0xFFFFFFFF and rounds it up to 2^32, which no longer fits an unsigned,
    // so full scale in a 32-bit channel is an edge case of its own.
    EXPECT_EQ(cPixelFormat(32, 0xFFFFFFFFu, 0, 0, 0).buildPixel(1.0f, 0.0f, 0.0f, 0.0f), 0xFFFFFFFFu);
}

// The first pair differs in its id and is still equal. Against fixed, X8R8G8B8 differs only in the
// alpha mask and A8R8G8B8_24 only in the bit count.
TEST(PixelFormat, EqualityComparesBitsAndMasksOnly)
{
    const cPixelFormat fixed(PF_A8R8G8B8);
    const cPixelFormat custom(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    EXPECT_NE(fixed.getFormat(), custom.getFormat());
    EXPECT_TRUE(fixed == custom);
    EXPECT_FALSE(fixed != custom);
    EXPECT_TRUE(cPixelFormat(PF_X8R8G8B8) != fixed);
    EXPECT_TRUE(cPixelFormat(PF_A8R8G8B8_24) != fixed);
}

// Every pair of layouts over a table of colours: the result is the source's
// channels widened to 8 bits and narrowed into the destination.
TEST(PixelFormat, EveryPairOfLayoutsConvertsTheTable)
{
    struct sColor
    {
        unsigned r, g, b, a;
    };
    // Alpha 127 and 128 lie on either side of the point where a one-bit alpha switches: 127 >> 7
    // is 0 and 128 >> 7 is 1.
    const sColor colors[] = {{0, 0, 0, 0},       {255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 128},
                             {0, 0, 255, 127},   {18, 52, 86, 120},    {200, 100, 50, 1}, {7, 8, 9, 254},
                             {128, 129, 130, 0}, {63, 31, 15, 200}};
    for (unsigned s = 0; s < 16; ++s)
        for (unsigned d = 0; d < 16; ++d) {
            const cPixelFormat src{ePixelFormat(s)}, dst{ePixelFormat(d)};
            const sLayoutRow &sr = kRows[s], &dr = kRows[d];
            std::vector<unsigned char> in;
            std::vector<unsigned> expected;
            for (const sColor& c : colors) {
                // Cutting the pixel to its stored bytes before widening matters for A8R8G8B8_24:
                // its alpha is lost here, so 0 and not the table's alpha is expected in the
                // destination.
                const unsigned pixel = keepBytes(encode(sr, c.r, c.g, c.b, c.a), sr.bits);
                putPixel(in, pixel, sr.bits);
                // The expected value starts from the stored pixel, not from the table colour, so
                // the precision lost in the source is already part of it. Missing colours count as
                // 0 and a missing alpha as opaque.
                const unsigned r = widen(pixel, sr.red, 0), g = widen(pixel, sr.green, 0),
                               b = widen(pixel, sr.blue, 0), a = widen(pixel, sr.alpha, 255);
                expected.push_back(keepBytes(encode(dr, r, g, b, a), dr.bits));
            }
            // Five spare bytes have room for one more pixel in each layout, so the conversion has
            // to stop because the source has run out. They must be reported as left over, and the
            // last one must keep its 0xCD.
            std::vector<unsigned char> out(expected.size() * size_t(dr.bits / 8) + 5, 0xCD);
            const unsigned left = cPixelFormat::convertStream(dst, out.data(), unsigned(out.size()), src, in.data(),
                                                              unsigned(in.size()));
            EXPECT_EQ(left, 5u) << sr.name << " -> " << dr.name;
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(getPixel(out.data() + i * size_t(dr.bits / 8), dr.bits), expected[i])
                    << sr.name << " -> " << dr.name << " colour " << i;
            EXPECT_EQ(out.back(), 0xCD) << sr.name << " -> " << dr.name;
        }
}

// The way through the wider layout must be exact, because widening appends zero bits and narrowing
// drops just those. The fixed seed gives the generator the same sequence on each run.
TEST(PixelFormat, RoundTripsKeepWhatBothLayoutsHold)
{
    std::mt19937 engine(3);
    struct sPair
    {
        ePixelFormat narrow, wide;
    };
    const sPair pairs[] = {{PF_R5G6B5, PF_A8R8G8B8}, {PF_A1R5G5B5, PF_A8B8G8R8}, {PF_R8G8B8, PF_X8B8G8R8},
                           {PF_A8R8G8B8, PF_A8B8G8R8}, {PF_A1R4G4B4, PF_A1R5G5B5}, {PF_B5G6R5, PF_R5G6B5}};
    for (const sPair& pair : pairs) {
        const cPixelFormat narrow(pair.narrow), wide(pair.wide);
        const unsigned n = 64, size = unsigned(narrow.getBytePerPixel());
        std::vector<unsigned char> in(n * size), mid(n * unsigned(wide.getBytePerPixel())), back(n * size);
        for (unsigned i = 0; i < n; ++i) {
            // Going through buildPixel leaves the bits that no mask covers at 0. Raw random bytes
            // would fail for A1R4G4B4, whose unused bits 0, 5 and 10 do not survive the trip.
            const unsigned pixel = narrow.buildPixel(unsigned(engine() & 255), unsigned(engine() & 255),
                                                     unsigned(engine() & 255), unsigned(engine() & 255));
            for (unsigned b = 0; b < size; ++b)
                in[i * size + b] = static_cast<unsigned char>(pixel >> (8 * b));
        }
        cPixelFormat::convertStream(wide, mid.data(), unsigned(mid.size()), narrow, in.data(), unsigned(in.size()));
        cPixelFormat::convertStream(narrow, back.data(), unsigned(back.size()), wide, mid.data(),
                                    unsigned(mid.size()));
        EXPECT_EQ(in, back) << kRows[pair.narrow].name << " via " << kRows[pair.wide].name;
    }
}

// The result is the number of destination bytes not written. Three source pixels need 9 bytes, so
// a buffer of 9 leaves 0 and one of 12 leaves 3.
TEST(PixelFormat, ConvertStreamCountsBytesLeftAndWholePixels)
{
    const cPixelFormat argb(PF_A8R8G8B8), rgb(PF_R8G8B8);
    const unsigned char src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    unsigned char dst[16] = {};
    EXPECT_EQ(cPixelFormat::convertStream(rgb, dst, 9, argb, src, 12), 0u);
    EXPECT_EQ(cPixelFormat::convertStream(rgb, dst, 12, argb, src, 12), 3u);
    EXPECT_EQ(cPixelFormat::convertStream(rgb, dst, 0, argb, src, 12), 0u);
    // A tail shorter than a pixel is left alone on either side.
    memset(dst, 0xEE, sizeof dst);
    // Seven source bytes hold two whole 3-byte pixels and ten destination bytes two whole 4-byte
    // pixels, so 8 bytes are written and 2 remain.
    EXPECT_EQ(cPixelFormat::convertStream(argb, dst, 10, rgb, src, 7), 2u);
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(dst[3], 255);
    EXPECT_EQ(dst[7], 255);
    EXPECT_EQ(dst[8], 0xEE);
    // A layout without whole bytes per pixel converts nothing.
    const cPixelFormat empty(4, 0x3, 0xC, 0, 0);
    // Four bits per pixel make 0 whole bytes, a step that would never advance through the buffer.
    // The full destination size comes back, whichever side has such a layout.
    EXPECT_EQ(cPixelFormat::convertStream(empty, dst, 10, argb, src, 12), 10u);
    EXPECT_EQ(cPixelFormat::convertStream(argb, dst, 10, empty, src, 12), 10u);
}

// The mask decides, not the bytes. R8G8B8 has no alpha mask and becomes opaque; A8R8G8B8_24 has
// one, but its three bytes hold no alpha, so it reads 0; P8 has no masks at all and becomes opaque
// black.
TEST(PixelFormat, ConvertStreamAlphaRules)
{
    const unsigned char rgb[3] = {0x30, 0x20, 0x10};
    unsigned char out[4] = {};
    cPixelFormat::convertStream(cPixelFormat(PF_A8R8G8B8), out, 4, cPixelFormat(PF_R8G8B8), rgb, 3);
    EXPECT_EQ(getPixel(out, 32), 0xFF102030u);
    cPixelFormat::convertStream(cPixelFormat(PF_A8R8G8B8), out, 4, cPixelFormat(PF_A8R8G8B8_24), rgb, 3);
    EXPECT_EQ(getPixel(out, 32), 0x00102030u);
    const unsigned char p8[1] = {7};
    cPixelFormat::convertStream(cPixelFormat(PF_A8R8G8B8), out, 4, cPixelFormat(PF_P8), p8, 1);
    EXPECT_EQ(getPixel(out, 32), 0xFF000000u);
}

// Both layouts use four bytes, so each pixel is written exactly where it was read. The first call
// swaps red and blue, bytes 0 and 2 of each pixel; the second, between equal layouts, must change
// nothing.
TEST(PixelFormat, ConvertStreamWorksInPlace)
{
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    cPixelFormat::convertStream(cPixelFormat(PF_A8B8G8R8), bytes, 8, cPixelFormat(PF_A8R8G8B8), bytes, 8);
    const unsigned char swapped[8] = {3, 2, 1, 4, 7, 6, 5, 8};
    EXPECT_EQ(memcmp(bytes, swapped, 8), 0);
    cPixelFormat::convertStream(cPixelFormat(PF_A8R8G8B8), bytes, 8, cPixelFormat(PF_A8R8G8B8), bytes, 8);
    EXPECT_EQ(memcmp(bytes, swapped, 8), 0);
}

TEST(PixelFormat, ConvertStreamFSMovesEqualChannelsAndDiffusesTheRest)
{
    // Equal channel widths move unchanged.
    const unsigned char src[6] = {0x12, 0x34, 0xFF, 0x7F, 0x00, 0x80};
    unsigned char out[6] = {};
    EXPECT_EQ(cPixelFormat::convertStreamFS(cPixelFormat(PF_A1R5G5B5), out, cPixelFormat(PF_A1R5G5B5), src, 3, 1),
              1u);
    EXPECT_EQ(memcmp(out, src, 6), 0);

    // 8-bit grey 100 into 5 bits: the remainder of 4 is carried to the next
    // pixel, so the run alternates 12 and 13 and averages out.
    const cPixelFormat grey8(8, 0xFF, 0, 0, 0), grey5(8, 0x1F, 0, 0, 0);
    unsigned char row[8], quantised[16] = {};
    memset(row, 100, sizeof row);
    cPixelFormat::convertStreamFS(grey5, quantised, grey8, row, 8, 1);
    unsigned sum = 0;
    for (unsigned i = 0; i < 8; ++i)
        sum += quantised[i];
    EXPECT_EQ(quantised[0], 12);
    // Eight pixels of 100 / 8 = 12.5 add up to 100. Plain truncation would give 8 * 12 = 96.
    EXPECT_EQ(sum, 100u);
    // Rows are packed: the second row of 32-bit pixels starts after width pixels.
    unsigned char rows[16], outRows[16] = {};
    // Each byte gets a value of its own, so a row read from or written to the wrong offset shows
    // up in the comparison.
    for (unsigned i = 0; i < 16; ++i)
        rows[i] = static_cast<unsigned char>(i * 16);
    cPixelFormat::convertStreamFS(cPixelFormat(PF_A8R8G8B8), outRows, cPixelFormat(PF_A8R8G8B8), rows, 2, 2);
    EXPECT_EQ(memcmp(rows, outRows, 16), 0);
    // A source alpha without a destination alpha is dropped.
    const unsigned char argb[4] = {0, 0, 0, 0xFF};
    // Filled with 9 so that the zeros checked below prove that all four bytes were written.
    unsigned char xrgb[4] = {9, 9, 9, 9};
    cPixelFormat::convertStreamFS(cPixelFormat(PF_X8R8G8B8), xrgb, cPixelFormat(PF_A8R8G8B8), argb, 1, 1);
    EXPECT_EQ(getPixel(xrgb, 32), 0u);
    // No source alpha gives an opaque destination.
    const unsigned char rgb[3] = {0, 0, 0};
    cPixelFormat::convertStreamFS(cPixelFormat(PF_A8R8G8B8), xrgb, cPixelFormat(PF_R8G8B8), rgb, 1, 1);
    EXPECT_EQ(getPixel(xrgb, 32), 0xFF000000u);
}
