/*
 * Checks how Particle clamps, truncates and wraps what its setters receive, and when it counts as
 * expired. The expiry, brightness and rotation cases each run a table of inputs, with a fresh
 * Particle per row so that no row sees state left by an earlier one.
 */
#include "particle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Kel;

TEST(Particle, NewParticleIsExpired)
{
    const Particle p;
    EXPECT_TRUE(p.isExpired());
    EXPECT_EQ(p.getSize(), 1.0f);
    EXPECT_EQ(p.packed, 0xFFFFFFFFu);
    EXPECT_EQ(p.timeToLive, -0.01f);
    EXPECT_EQ(p.totalTimeToLive, -0.01f);
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(p.getCurrentFrame(), 0);
    EXPECT_EQ(p.rotationIndex, 0);
}

// Negative zero compares equal to zero, so it is not yet expired, while the tiny -1e-30f already
// is.
TEST(Particle, ExpiresOnlyBelowZero)
{
    const struct
    {
        float ttl;
        bool expired;
    } cases[] = {{0.0f, false}, {-0.0f, false}, {1e-30f, false}, {-1e-30f, true}, {-0.01f, true}};
    for (const auto& c : cases) {
        Particle p;
        p.timeToLive = c.ttl;
        EXPECT_EQ(p.isExpired(), c.expired) << c.ttl;
    }
}

// 0.5 * 255 is 127.5 and 0.999 * 255 is about 254.7; both are cut, not rounded, to 127 and 254.
TEST(Particle, BrightnessClampsAndTruncates)
{
    const struct
    {
        float value;
        int byte;
    } cases[] = {{2.0f, 255},  {-1.0f, 0},  {0.5f, 127}, {1.0f, 255},
                 {0.0f, 0},    {0.999f, 254}, {std::numeric_limits<float>::quiet_NaN(), 0},
                 {std::numeric_limits<float>::infinity(), 255}, {-std::numeric_limits<float>::infinity(), 0}};
    for (const auto& c : cases) {
        Particle p;
        p.setBrightness(c.value);
        EXPECT_EQ(p.brightness, c.byte) << c.value;
    }
    Particle p;
    p.setBrightness(1.0f);
    EXPECT_NEAR(p.getBrightness(), 1.0f, 1e-6f);
}

// The expected indices fit 4095 steps per turn, truncated and masked to 12 bits: two turns give
// 8190, which wraps to 4094, and -1 gives -651, which wraps to 3445.
TEST(Particle, RotationIndexIsTwelveBits)
{
    const struct
    {
        float angle;
        int index;
    } cases[] = {{6.2831855f, 4095}, {-1.0f, 3445}, {0.0f, 0}, {1.0f, 651}, {12.566371f, 4094},
                 {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, 0}, {-1e30f, 0}};
    for (const auto& c : cases) {
        Particle p;
        p.setRotation(c.angle);
        EXPECT_EQ(p.rotationIndex, c.index) << c.angle;
        // NaN does not compare equal to itself. The other rows show that the full angle is kept
        // even where the index wraps or is 0.
        if (!std::isnan(c.angle)) {
            EXPECT_EQ(p.getRotation(), c.angle);
        }
    }
}

TEST(Particle, CanAffectItsEmitterOrAll)
{
    Particle p;
    p.emitterIndex = 3;
    EXPECT_TRUE(p.canAffect(255));
    EXPECT_TRUE(p.canAffect(3));
    EXPECT_FALSE(p.canAffect(2));
    // Cut to a byte, 259 would become 3 and match, so the argument must be compared at full width.
    EXPECT_FALSE(p.canAffect(3 + 256));
}

TEST(Particle, CopyKeepsEveryField)
{
    Particle p;
    p.position = D3DXVECTOR3(1, 2, 3);
    p.velocity = D3DXVECTOR3(4, 5, 6);
    p.timeToLive = 2.0f;
    p.setRotation(1.0f);
    p.setBrightness(0.5f);
    p.emitterIndex = 7;
    p.flags = 3;
    const Particle copy = p;
    EXPECT_EQ(copy.position.z, 3.0f);
    EXPECT_EQ(copy.velocity.x, 4.0f);
    EXPECT_EQ(copy.timeToLive, 2.0f);
    EXPECT_EQ(copy.rotationIndex, 651);
    EXPECT_EQ(copy.brightness, 127);
    EXPECT_EQ(copy.emitterIndex, 7);
    EXPECT_EQ(copy.flags, 3);
}
