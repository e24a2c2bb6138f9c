// The three small generators with a state of their own.
#include "randMsvc.h"
#include "randPseudo.h"
#include "randPseudoOld.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

TEST(RandMsvc, KeepsTheShiftedState)
{
    Kel::cRandMsvc r(0);
    // From state 0 the sum is 2531011, and shifted right by 16 it gives 38. That shifted value is
    // what the next step multiplies: 38 * 214013 + 2531011 = 10663505, which gives 162.
    EXPECT_EQ(r.rand(), 38);
    EXPECT_EQ(r.rand(), 162);
    uint32_t state = 0;
    r.seed(12345);
    state = 12345;
    for (int i = 0; i < 1000; ++i) {
        // The state keeps 16 bits after the shift while rand returns the low 15, so bit 15 is
        // hidden from the caller but still feeds the next step.
        state = (state * 214013u + 2531011u) >> 16;
        ASSERT_EQ(r.rand(), int(state & 0x7FFF)) << i;
    }
}

// 16807 x mod 2^31 - 1 by a 64-bit product.
uint32_t parkMiller(uint32_t x)
{
    return uint32_t(uint64_t(x) * 16807u % 0x7FFFFFFFu);
}

TEST(RandPseudo, IsTheMinimalStandard)
{
    Kel::RandPseudo one(1);
    // The bound is inclusive: rand(n) reduces modulo n + 1. Here that is 2^31 - 1, which the state
    // never reaches, so the raw value comes out.
    EXPECT_EQ(one.rand(0x7FFFFFFE), 16807);
    EXPECT_EQ(one.rand(0x7FFFFFFE), 282475249);
    EXPECT_EQ(one.getSeed(), 282475249);

    Kel::RandPseudo zero;
    // Zero times 16807 is zero again, so a generator left at state 0 never leaves it and needs a
    // seed to be of use.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(zero.rand(100), 0);

    Kel::RandPseudo r(987654321);
    uint32_t x = 987654321;
    for (int i = 0; i < 10000; ++i) {
        x = parkMiller(x);
        ASSERT_EQ(r.rand(99), long(x % 100)) << i;
    }
    // Modulus 0 in 32 bits: the value itself, not a division by zero.
    x = parkMiller(x);
    EXPECT_EQ(r.rand(-1), long(x));
}

TEST(RandPseudo, FloatsCoverTheirRange)
{
    Kel::RandPseudo r(7);
    for (int i = 0; i < 5000; ++i) {
        const float f = r.random01();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        const float g = r.random(2.0f, 4.0f);
        ASSERT_GE(g, 2.0f);
        ASSERT_LE(g, 4.0f);
    }
    r.seed(5);
    EXPECT_EQ(r.getSeed(), 5);
}

TEST(RandPseudoOld, WrapsInSigned32Bits)
{
    struct Case
    {
        const char* name;
        long seed;
        long n;
    };
    const Case cases[] = {
        {"small", 1, 100},
        {"negative divisor", 123, -7},
        {"zero divisor", 99, 0},
        {"most negative seed", INT_MIN, 1000},
        {"most negative divisor", 42, INT_MIN},
    };
    for (const Case& c : cases) {
        Kel::RandPseudoOld r(c.seed);
        int64_t value = int32_t(c.seed);
        for (int i = 0; i < 1000; ++i) {
            // The step wraps modulo 2^32 and is read back as signed: seed 1 gives 1859 + 3719 =
            // 5578, and rand(100) returns 78. The divisor is n itself here, not n + 1 as in
            // RandPseudo.
            value = int32_t(uint32_t(1859u * uint32_t(value) + 3719u));
            // Widened to 64 bits before the sign is dropped, because the magnitude of INT_MIN does
            // not fit in 32.
            const int64_t d = c.n < 0 ? -int64_t(int32_t(c.n)) : int64_t(c.n);
            const int64_t magnitude = value < 0 ? -value : value;
            const long expected = d ? long(magnitude % d) : 0;
            ASSERT_EQ(r.rand(c.n), expected) << c.name << " draw " << i;
            ASSERT_EQ(r.getSeed(), long(value)) << c.name;
        }
    }
}

TEST(RandPseudoOld, FloatsStayBelowTheTop)
{
    Kel::RandPseudoOld r;
    for (int i = 0; i < 5000; ++i) {
        const float f = r.random01();
        ASSERT_GE(f, 0.0f);
        // The top is excluded, unlike in RandPseudo, whose floats are allowed to reach it.
        ASSERT_LT(f, 1.0f);
        const float g = r.random(-1.0f, 1.0f);
        ASSERT_GE(g, -1.0f);
        ASSERT_LT(g, 1.0f);
    }
}

} // namespace
