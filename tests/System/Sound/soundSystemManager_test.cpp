/*
 * Checks how the manager picks a factory by type, keeps the systems it creates under their names,
 * and deletes them. Test factories record the systems they make, which shows whether a load
 * created something or returned an existing system. The manager does not own its factories: a test
 * that registers one declares it before the manager, so it is destroyed after it.
 */
#include "soundSystemManager.h"

#include "soundSystem.h"

#include "testSoundDevice.h"

#include <gtest/gtest.h>

using namespace Kel;
using KelTest::SoundLogCapture;
using KelTest::TestSoundFactory;
using KelTest::TestSoundSystem;

namespace {

struct SoundSystemManagerTest : ::testing::Test
{
    // Lives as long as one test, which lets a test count the captured lines from its own start.
    SoundLogCapture log;
};

TEST_F(SoundSystemManagerTest, IsTheSingletonWhileItLives)
{
    // The instance is tied to the object's lifetime: it is absent before the scope, set by the
    // constructor and cleared by the destructor.
    EXPECT_FALSE(SoundSystemManager::InstanceActive());
    {
        SoundSystemManager manager;
        EXPECT_EQ(&SoundSystemManager::Instance(), &manager);
        EXPECT_EQ(manager.getMemoryContext(), 0x228FC766u);
        EXPECT_EQ(manager.getFlags(), 0u);
    }
    EXPECT_FALSE(SoundSystemManager::InstanceActive());
}

TEST_F(SoundSystemManagerTest, FactoriesAreKeptByExactTypeAndTheFirstStays)
{
    TestSoundFactory first("ALSA"), second("ALSA"), lower("alsa");
    SoundSystemManager manager;
    manager.addSoundSystemFactory(&first);
    // The type is already taken, so this factory is ignored, though its registration is still
    // logged. Later loads of the type go to the first factory.
    manager.addSoundSystemFactory(&second);
    manager.addSoundSystemFactory(&lower);
    EXPECT_EQ(first.typeCalls, 2) << "once for the key, once for the message";
    EXPECT_EQ(SoundLogCapture::lines().size(), 3u) << "each registration is logged, the ignored one too";
    EXPECT_TRUE(SoundLogCapture::saw("SoundSystemFactory type 'ALSA' registered.\n"));

    iSoundSystem* made = manager.load("dev", "ALSA");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(first.made.size(), 1u);
    EXPECT_TRUE(second.made.empty());
    EXPECT_EQ(made->getName(), "dev");
    EXPECT_TRUE(made->isLoaded()) << "priority 0 opens the device at once";
    // A new name is needed here, since loading "dev" again would return the existing system
    // without asking any factory.
    ASSERT_NE(manager.load("other", "alsa"), nullptr);
    EXPECT_EQ(lower.made.size(), 1u) << "types compare with case";
}

TEST_F(SoundSystemManagerTest, LoadingANameTwiceGivesTheSameSystem)
{
    TestSoundFactory factory("TEST"), otherType("OTHER");
    SoundSystemManager manager;
    manager.addSoundSystemFactory(&factory);
    manager.addSoundSystemFactory(&otherType);
    for (const char* name : {"device", "Device One"}) {
        iSoundSystem* system = manager.load(name, "TEST");
        ASSERT_NE(system, nullptr) << name;
        EXPECT_EQ(manager.load(name, "TEST"), system) << name;
        // The name is looked up before the type, so a known name returns its system and the second
        // factory is never asked to create one.
        EXPECT_EQ(manager.load(name, "OTHER"), system) << name << ": whatever the type";
    }
    EXPECT_EQ(factory.made.size(), 2u);
    EXPECT_TRUE(otherType.made.empty());
}

TEST_F(SoundSystemManagerTest, UnknownTypeGivesNullAndNamesIt)
{
    SoundSystemManager manager;
    EXPECT_EQ(manager.load("dev", "NOPE"), nullptr);
    EXPECT_TRUE(SoundLogCapture::saw("SoundSystemFactory type 'NOPE' Unknown!\n"));
    // A failed load must not leave an entry behind under the requested name.
    EXPECT_EQ(manager.getByName("dev"), nullptr) << "nothing registered";
}

TEST_F(SoundSystemManagerTest, NullFromTheFactoryIsPassedOn)
{
    // Stands for a factory that cannot create its system. The manager has to hand the null back
    // without using it.
    struct NullFactory : SoundSystemFactory
    {
        String getType() override { return "NULL"; }
        iSoundSystem* create(const String&) override { return nullptr; }
    } factory;
    SoundSystemManager manager;
    manager.addSoundSystemFactory(&factory);
    EXPECT_EQ(manager.load("dev", "NULL"), nullptr);
}

TEST_F(SoundSystemManagerTest, UnloadAndDestructionDeleteSystemsButNoFactory)
{
    TestSoundFactory factory("TEST");
    // Declared outside the manager's scope, because the callbacks count through a reference to it
    // while the manager is being destroyed.
    int destroyed = 0;
    {
        SoundSystemManager manager;
        manager.addSoundSystemFactory(&factory);
        auto* kept = static_cast<TestSoundSystem*>(manager.load("kept", "TEST"));
        auto* dropped = static_cast<TestSoundSystem*>(manager.load("dropped", "TEST"));
        ASSERT_TRUE(kept && dropped);
        kept->onDestroy = [&] { ++destroyed; };
        dropped->onDestroy = [&] { ++destroyed; };
        // Unloading deletes the system at once and frees its name, so the count is 1 before the
        // manager ends.
        manager.unload(dropped);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(manager.getByName("dropped"), nullptr);
        // This third system has no callback, so the manager's destructor adds only the one for
        // "kept" and the total ends at 2.
        iSoundSystem* again = manager.load("dropped", "TEST");
        ASSERT_NE(again, nullptr) << "the name is free again";
        EXPECT_EQ(factory.made.size(), 3u);
        // Null has to be accepted and must delete nothing.
        manager.destroy(nullptr);
    }
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(factory.getType(), "TEST") << "the factory outlives the manager";
}

TEST_F(SoundSystemManagerTest, StreamedSystemWaitsForItsData)
{
    TestSoundFactory factory("TEST");
    SoundSystemManager manager;
    manager.addSoundSystemFactory(&factory);
    // Without a priority argument load opens the device at once; with this one the system is
    // registered but stays unloaded.
    iSoundSystem* system = manager.load("late", "TEST", PRIORITY_NORMAL);
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(system->isLoaded()) << "a streamed request does not open the device";
    // An unloaded system refuses to initialise, which is why the play fixtures mark theirs as
    // loaded first.
    EXPECT_FALSE(system->initSoundSystem(KelTest::smallDevice()));
}

} // namespace
