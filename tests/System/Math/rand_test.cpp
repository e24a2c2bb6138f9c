// The process-wide generator: this executable owns its state.
#include "rand.h"

#include <gtest/gtest.h>

using Kel::cMersenneTwister;
using Kel::cRand;

namespace {

TEST(Rand, StartsWithSeed4357AndSeedsAgain)
{
    // The shared generator must not have been used yet: a draw by a test that ran earlier would
    // shift the sequence and fail this comparison.
    cMersenneTwister reference;   // the default seed
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(cRand::random(), reference.Random()) << i;

    cRand::seed(4357);
    // From here on each cRand call is matched by one peer draw, so a helper that drew twice or not
    // at all would break the lines after it.
    cMersenneTwister peer(4357);
    EXPECT_EQ(cRand::random(), peer.Random());
    EXPECT_EQ(cRand::random(3, 8), peer.random(3, 8));
    EXPECT_EQ(cRand::random01(), peer.Random01());
    EXPECT_EQ(cRand::random(-2.0f, 6.0f), -2.0f + 8.0f * peer.Random01());
    EXPECT_EQ(cRand::randomRange(1.0f, 2.0f), 1.0f + 1.0f * peer.Random01());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(cRand::randomSign(), (peer.Random() & 1u) != 0) << i;
}

TEST(Rand, FloatRangesStayWithinTheirBounds)
{
    cRand::seed(8);
    for (int i = 0; i < 10000; ++i) {
        const float f = cRand::random(-3.0f, 5.0f);
        ASSERT_GE(f, -3.0f);
        ASSERT_LE(f, 5.0f);
    }
}

} // namespace
