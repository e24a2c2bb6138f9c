// The noise permutation, known values and symmetries, and the byte fields.
#include "perlin.h"

#include "md5.h"

#include "MemMgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using Kel::Perlin;

namespace {

// The using declarations republish the helpers as public members, so the tests can call them
// through the class name without an object.
struct Exposed : Perlin
{
    using Perlin::curve;
    using Perlin::grad;
    using Perlin::lerp;
};

unsigned char expectedByte(float n)
{
    // Maps -1 to 0 and 0 to 128. Exactly 1 gives 256, which the mask wraps to 0, and a value a
    // little below -1 wraps to the top: -1.1 gives -12, stored as 244.
    return static_cast<unsigned char>(int((n + 1.0f) * 128.0f) & 0xFF);
}

TEST(Perlin, PermutationIsTheReferenceOneTwice)
{
    unsigned char bytes[256];
    for (unsigned i = 0; i < 256; ++i) {
        // Once the second half is known to repeat the first, a digest over 256 entries vouches for
        // all 512.
        ASSERT_EQ(Perlin::p[i], Perlin::p[i + 256]) << i;
        bytes[i] = static_cast<unsigned char>(Perlin::p[i]);
    }
    Kel::cMD5 md5;
    Kel::MD5Hash hash;
    md5.getMD5(bytes, sizeof bytes, hash);
    std::string text;
    char pair[3];
    for (unsigned char b : hash.digest) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    EXPECT_EQ(text, "b7fc4a5dca9c8264f9ecd90151735bc4");
    EXPECT_EQ(Perlin::p[0], 151);
    EXPECT_EQ(Perlin::p[511], 180);
}

// The 3D noise with the lattice cell found by the library's floor, as it was
// computed before the cell took its own exact floor: the bits must agree.
float floorNoise(float x, float y, float z)
{
    // Takes the coordinate by reference: it returns the cell number modulo 256 and leaves the
    // fraction behind. For -0.5 the floor is -1, so the cell is 255 and the fraction 0.5.
    const auto cell = [](float& c) {
        const float whole = std::floor(c);
        c -= whole;
        // The bound keeps the conversion within int64_t, and NaN fails the comparison and takes
        // cell 0. Finite floats this large are multiples of 256, so 0 is their true cell as well.
        return std::fabs(whole) < 9.0e18f ? int(int64_t(whole) & 255) : 0;
    };
    const auto& p = Perlin::p;
    // Must come before the curve weights, which need the fractions that cell leaves in x, y and z.
    const int X = cell(x), Y = cell(y), Z = cell(z);
    const float u = Exposed::curve(x), v = Exposed::curve(y), w = Exposed::curve(z);
    // Each sum is a table entry up to 255 plus a cell up to 255, so at most 510, and the + 1
    // neighbour reaches 511. That is why the table holds the permutation twice: no index needs
    // another mask.
    const int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z;
    const int B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;
    const auto g = [](int h, float a, float b, float c) { return Exposed::grad(h, a, b, c); };
    const auto l = [](float t, float a, float b) { return Exposed::lerp(t, a, b); };
    // Blends the eight corners along x, then y, then z. Each corner's gradient gets the offset
    // from that corner, hence the x - 1, y - 1 and z - 1. Another blending order could round
    // differently and break the comparison to the bit.
    return l(w, l(v, l(u, g(p[AA], x, y, z), g(p[BA], x - 1, y, z)), l(u, g(p[AB], x, y - 1, z), g(p[BB], x - 1, y - 1, z))),
             l(v, l(u, g(p[AA + 1], x, y, z - 1), g(p[BA + 1], x - 1, y, z - 1)),
               l(u, g(p[AB + 1], x, y - 1, z - 1), g(p[BB + 1], x - 1, y - 1, z - 1))));
}

TEST(Perlin, NoiseGivesTheBitsOfTheFloorBasedCell)
{
    std::mt19937 engine(8);
    // The near range has plenty of fractions and negative cells; in the far one most values are
    // above 2^23, where a float has no fraction left.
    std::uniform_real_distribution<float> near(-3.0f, 3.0f), far(-1e8f, 1e8f);
    // 8388608 is 2^23, the first magnitude without fractions, and 8388607.5 lies just below it.
    // For -1e-30 the floor is -1 and the fraction rounds up to exactly 1, a value fractions
    // otherwise stay below.
    const float edges[] = {0.0f, -0.0f, -1.0f, 1.0f, -0.5f, 8388607.5f, -8388607.5f, 8388608.0f, -8388608.0f,
                           16777217.0f, 1e30f, -1e30f, INFINITY, -INFINITY, NAN, -1e-30f, 1e-45f};
    // Any NaN is as good as another; every other result must match to the bit, signs of zero included.
    const auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; };
    for (float a : edges)
        for (float b : edges) {
            ASSERT_TRUE(same(Perlin::noise(a, b, 0.25f), floorNoise(a, b, 0.25f))) << a << ", " << b;
            ASSERT_TRUE(same(Perlin::noise(0.5f, a, b), floorNoise(0.5f, a, b))) << a << ", " << b;
        }
    // On the lattice every gradient has a zero to add and only the signs of zero tell the results apart.
    const float lattice[] = {-0.0f, 0.0f, -2.0f, -1.0f, 1.0f, 2.0f, 255.0f, -256.0f};
    for (float a : lattice)
        for (float b : lattice)
            for (float c : lattice)
                ASSERT_TRUE(same(Perlin::noise(a, b, c), floorNoise(a, b, c))) << a << ", " << b << ", " << c;
    for (int i = 0; i < 20000; ++i) {
        auto& range = i % 2 ? near : far;
        // Every third round puts z on a whole number, so lattice planes are met in both the near
        // and the far range.
        const float x = range(engine), y = range(engine), z = i % 3 ? range(engine) : std::round(range(engine));
        ASSERT_TRUE(same(Perlin::noise(x, y, z), floorNoise(x, y, z))) << x << ", " << y << ", " << z;
    }
}

TEST(Perlin, KnownValueAndSymmetries)
{
    EXPECT_NEAR(Perlin::noise(3.14f, 42.0f, 7.0f), 0.13692f, 1e-5f);

    std::mt19937 engine(5);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    for (int i = 0; i < 2000; ++i) {
        const float x = coordinate(engine), y = coordinate(engine), z = coordinate(engine);
        // The two-argument noise must equal the z = 0 slice of the three-argument one exactly, not
        // just closely.
        ASSERT_EQ(Perlin::noise(x, y), Perlin::noise(x, y, 0.0f)) << x << ", " << y;
        const float n = Perlin::noise(x, y, z);
        ASSERT_LE(std::fabs(n), 1.1f) << x << ", " << y << ", " << z;
        // Period 256 where the fraction survives the shift exactly.
        const float xi = std::round(x), yi = std::round(y);
        ASSERT_EQ(Perlin::noise(xi + 0.25f, yi + 0.5f, 0.75f), Perlin::noise(xi + 256.25f, yi + 0.5f, 0.75f));
        // The same period downwards: yi - 255.5 is yi + 0.5 less 256.
        ASSERT_EQ(Perlin::noise(xi + 0.25f, yi + 0.5f), Perlin::noise(xi + 0.25f, yi - 255.5f));
        // At a lattice point the three fractions are 0, so the weights pick one corner, and its
        // gradient is taken at offset zero.
        ASSERT_EQ(Perlin::noise(xi, yi, std::round(z)), 0.0f);
    }
    // Floats of this size are whole numbers, so they count as lattice points.
    EXPECT_EQ(Perlin::noise(1e30f, -1e30f, 3e20f), 0.0f);
    EXPECT_TRUE(std::isnan(Perlin::noise(NAN, 0.5f, 0.5f)));
}

TEST(Perlin, Helpers)
{
    EXPECT_EQ(Exposed::curve(0.0f), 0.0f);
    EXPECT_EQ(Exposed::curve(1.0f), 1.0f);
    EXPECT_EQ(Exposed::curve(0.5f), 0.5f);
    EXPECT_EQ(Exposed::lerp(0.25f, 2.0f, 6.0f), 3.0f);
    // The integer overload takes its weight in 4096ths: 2048 is one half, and 4096 gives the
    // second value exactly.
    EXPECT_EQ(Exposed::lerp(2048, 0, 100), 50);
    EXPECT_EQ(Exposed::lerp(4096, 100, 0), 0);
    EXPECT_EQ(Exposed::lerp(1, 0, -1), -1);   // the shift rounds down
    struct Case
    {
        int hash;
        float expected;
    };
    // x = 1, y = 2, z = 4: every gradient of the table is told apart.
    const Case cases[] = {{0, 3},   {1, 1},   {2, -1},  {3, -3},  {4, 5},   {5, 3},  {6, -3}, {7, -5},
                          {8, 6},   {9, 2},   {10, -2}, {11, -6}, {12, 3},  {13, 2}, {14, 1}, {15, -6},
                          {16, 3},  {31, -6}};
    // The low four bits of the hash choose the gradient, so 16 repeats 0 and 31 repeats 15. Hash 4
    // is x + z = 5, and 12 to 15 give the same results as 0, 9, 1 and 11.
    for (const Case& c : cases)
        EXPECT_EQ(Exposed::grad(c.hash, 1.0f, 2.0f, 4.0f), c.expected) << "hash " << c.hash;
    // The two-coordinate overload behaves as if z were 0: hash 4 leaves x alone.
    EXPECT_EQ(Exposed::grad(4, 1.0f, 2.0f), 1.0f);
}

TEST(Perlin, FieldLayoutAndBytes)
{
    // Unequal sides make swapped width and height visible.
    const unsigned w = 5, h = 3, freq = 2;
    const auto before = MemMgr::context_stats(0).liveBlocks;
    unsigned char* field = Perlin::createField(w, h, freq);
    ASSERT_NE(field, nullptr);
    // The field is a single block in context 0 that the caller owns and must return through
    // std_free.
    EXPECT_EQ(MemMgr::context_stats(0).liveBlocks, before + 1);
    // The step is the frequency over the square root of the cell count, here 2 / sqrt(15), about
    // 0.516. The root is taken in double and rounded to float once, which the byte comparison
    // depends on.
    const float s = float(2.0 / std::sqrt(15.0));
    // The second index runs fastest: i = 1, j = 2 is byte 1 * 3 + 2 = 5.
    for (unsigned i = 0; i < w; ++i)
        for (unsigned j = 0; j < h; ++j)
            EXPECT_EQ(field[i * h + j], expectedByte(Perlin::noise(float(i) * s, float(j) * s))) << i << ", " << j;
    MemMgr::std_free(field, 0);
    EXPECT_EQ(MemMgr::context_stats(0).liveBlocks, before);

    // Integer lattice points are 0, stored as 128.
    unsigned char* flat = Perlin::createField(4, 4, 4);
    ASSERT_NE(flat, nullptr);
    // The step is 4 / sqrt(16) = 1, so the samples fall on whole coordinates.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(flat[i], 128) << i;
    MemMgr::std_free(flat, 0);
    EXPECT_EQ(expectedByte(-1.0f), 0);
    EXPECT_EQ(expectedByte(1.0f), 0);
}

TEST(Perlin, OctaveFieldsDoubleTheFrequencyPerChannel)
{
    // 4 x 4 at frequency 1: channel k samples at 2^k / 4, so channel 2 hits the lattice.
    auto* field = Perlin::createFieldWithOctave123(4, 4, 1);
    ASSERT_NE(field, nullptr);
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) {
            for (unsigned k = 0; k < 4; ++k) {
                const float s = float(1u << k) * 0.25f;
                EXPECT_EQ(field[i * 4 + j][k], expectedByte(Perlin::noise(float(i) * s, float(j) * s)))
                    << i << ", " << j << " channel " << k;
            }
            EXPECT_EQ(field[i * 4 + j][2], 128);
        }
    MemMgr::std_free(field, 0);

    const unsigned w = 3, h = 2, d = 4;
    auto* volume = Perlin::createFieldWithOctave123(w, h, d, 3);
    ASSERT_NE(volume, nullptr);
    // The volume uses a nested root, sqrt(sqrt(w * h) * d), and not a cube root: sqrt(2.449 * 4)
    // is about 3.13, so the inverse is about 0.32.
    const float inverse = float(1.0 / std::sqrt(std::sqrt(6.0) * 4.0));
    for (unsigned i = 0; i < w; ++i)
        for (unsigned j = 0; j < h; ++j)
            for (unsigned m = 0; m < d; ++m)
                for (unsigned k = 0; k < 4; ++k) {
                    // Frequency 3 doubles with each channel, giving 3, 6, 12 and 24 times the
                    // inverse. Depth runs fastest in the volume: i = 1, j = 1, m = 2 is element (1
                    // * 2 + 1) * 4 + 2 = 14.
                    const float s = 3.0f * float(1u << k) * inverse;
                    EXPECT_EQ(volume[(i * h + j) * d + m][k],
                              expectedByte(Perlin::noise(float(i) * s, float(j) * s, float(m) * s)))
                        << i << ", " << j << ", " << m << " channel " << k;
                }
    MemMgr::std_free(volume, 0);
}

TEST(Perlin, FieldsFailWithNullWhenTooLargeOrOutOfMemory)
{
    EXPECT_EQ(Perlin::createFieldWithOctave123(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1), nullptr);
    // The product is 2^31 * 2^31 * 2^4 = 2^66, which wraps to 0 in 64 bits. A size check made
    // after the multiplication would take it for an empty field.
    EXPECT_EQ(Perlin::createFieldWithOctave123(0x80000000u, 0x80000000u, 16u, 1), nullptr);
    struct Case
    {
        const char* name;
        int kind;
    };
    const Case cases[] = {{"one channel", 0}, {"four channels", 1}, {"volume", 2}};
    for (const Case& c : cases) {
        MemMgr::fail_next_allocations(1);
        void* field = c.kind == 0   ? static_cast<void*>(Perlin::createField(8, 8, 1))
                      : c.kind == 1 ? static_cast<void*>(Perlin::createFieldWithOctave123(8, 8, 1))
                                    : static_cast<void*>(Perlin::createFieldWithOctave123(8, 8, 8, 1));
        EXPECT_EQ(field, nullptr) << c.name;
        // Disarms the failure again, so that one not used up by the call cannot hit a later
        // allocation.
        MemMgr::fail_next_allocations(0);
    }
}

} // namespace
