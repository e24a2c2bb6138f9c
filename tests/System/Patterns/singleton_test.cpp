/*
 * Checks that a tSingleton base publishes the object derived from it, and that a single slot is
 * shared by all Plain objects: the newest construction takes it, and the destruction of either
 * object empties it.
 */
#include "singleton.h"

#include <gtest/gtest.h>

namespace {

struct Plain : Kel::tSingleton<Plain>
{
    int value = 7;
};

struct FirstBase
{
    virtual ~FirstBase() = default;
    double padding[3] = {};
};

// tSingleton is not the first base: the instance is still the whole object.
struct Mixed : FirstBase, Kel::tSingleton<Mixed>
{
};

TEST(tSingleton, LivesWithItsObject)
{
    EXPECT_FALSE(Plain::InstanceActive());
    EXPECT_EQ(Plain::InstancePtr(), nullptr);
    {
        Plain one;
        EXPECT_TRUE(Plain::InstanceActive());
        EXPECT_EQ(Plain::InstancePtr(), &one);
        EXPECT_EQ(Plain::Instance().value, 7);
    }
    EXPECT_FALSE(Plain::InstanceActive());
}

TEST(tSingleton, InstanceIsTheWholeObject)
{
    Mixed mixed;
    EXPECT_EQ(Mixed::InstancePtr(), &mixed);
}

TEST(tSingleton, SecondObjectTakesOverAndEitherClears)
{
    auto* first = new Plain;
    auto* second = new Plain;
    EXPECT_EQ(Plain::InstancePtr(), second);
    // The slot points at second by now, yet the end of first empties it while second is still
    // alive.
    delete first;
    EXPECT_FALSE(Plain::InstanceActive());
    delete second;

    Plain original;
    {
        Plain copy(original);
        EXPECT_EQ(Plain::InstancePtr(), &copy);
        // Assignment constructs nothing, so the pointer stays where it was.
        copy = original;
        EXPECT_EQ(Plain::InstancePtr(), &copy);
    }
    EXPECT_FALSE(Plain::InstanceActive());
}

} // namespace
