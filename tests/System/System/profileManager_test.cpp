/*
 * Checks the section profiler against a fake clock, so the expected times are exact numbers.
 * Starting a section enters a child of the current node, advancing the clock gives it a duration,
 * and stopping it goes back to the parent; the tests then walk the tree from the root through
 * child and sibling links. Sections are told apart by the address of their name, not its text,
 * which is why names are static arrays. Starts and stops must pair up on the thread that owns the
 * manager.
 */
#include "profileManager.h"

#include "timer.h"

#include "clock.h"
#include "thread.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace Kel {
namespace {

constexpr uint64_t kNanosecondsPerMillisecond = 1000000;

// Fractions are allowed, so 0.9 moves the clock by 900000 nanoseconds; anything below a nanosecond
// is cut off.
void advanceMilliseconds(double milliseconds)
{
    os::advanceFakeClock(static_cast<uint64_t>(milliseconds * kNanosecondsPerMillisecond));
}

class Profiler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        os::enableFakeClock(5000 * kNanosecondsPerMillisecond);
        TimerInit::init(TimerInit::TIMER_MULTIMEDIA);
        // The member was built before the fake clock was switched on, so it has to be reset to
        // count from the fake time.
        mManager.reset();
    }
    void TearDown() override
    {
        os::disableFakeClock();
        TimerInit::reset();
    }

    ProfileManager mManager;
};

// Runs name for milliseconds inside whatever is open.
void run(ProfileManager& manager, const char* name, double milliseconds)
{
    manager.start_Profile(name);
    advanceMilliseconds(milliseconds);
    manager.stop_Profile();
}

TEST_F(Profiler, NestedSectionsMakeATreeWithTheirTimes)
{
    static const char a[] = "A", b[] = "B", c[] = "C";
    mManager.start_Profile(a);
    advanceMilliseconds(2);
    run(mManager, b, 3);
    run(mManager, c, 4);
    run(mManager, b, 5);
    mManager.stop_Profile();

    ProfileNode* root = mManager.getRoot();
    EXPECT_EQ(mManager.getCurrentNode(), root);
    EXPECT_STREQ(root->getName(), "Root");
    ProfileNode* nodeA = root->getChild();
    ASSERT_NE(nodeA, nullptr);
    EXPECT_EQ(nodeA->getSibling(), nullptr);
    EXPECT_EQ(nodeA->getParent(), root);
    EXPECT_EQ(nodeA->getTotalCalls(), 1u);
    // A parent's time includes its children: 2 + 3 + 4 + 5 = 14.
    EXPECT_EQ(nodeA->getTotalTime(), 14.0f);
    // A new child goes first.
    ProfileNode* nodeC = nodeA->getChild();
    ASSERT_NE(nodeC, nullptr);
    // Compares the two pointers, not the characters, as does each EXPECT_EQ on a name here.
    EXPECT_EQ(nodeC->getName(), c);
    ProfileNode* nodeB = nodeC->getSibling();
    ASSERT_NE(nodeB, nullptr);
    EXPECT_EQ(nodeB->getName(), b);
    EXPECT_EQ(nodeB->getSibling(), nullptr);
    // The second run of B finds the node of the first, so both add up to 3 + 5 = 8 with a peak of
    // 5.
    EXPECT_EQ(nodeB->getTotalCalls(), 2u);
    EXPECT_EQ(nodeB->getTotalTime(), 8.0f);
    EXPECT_EQ(nodeB->getPeakTime(), 5.0f);
    EXPECT_EQ(nodeC->getTotalTime(), 4.0f);
    EXPECT_EQ(nodeB->getParent(), nodeA);
}

TEST_F(Profiler, EqualTextsAtTwoAddressesAreTwoSections)
{
    // Two named arrays have different addresses even with equal contents; two equal string
    // literals could share one.
    static const char first[] = "same", second[] = "same";
    run(mManager, first, 1);
    run(mManager, second, 2);
    ProfileNode* newest = mManager.getRoot()->getChild();
    ASSERT_NE(newest, nullptr);
    ASSERT_NE(newest->getSibling(), nullptr);
    EXPECT_EQ(newest->getName(), second);
    EXPECT_EQ(newest->getSibling()->getName(), first);
    EXPECT_EQ(newest->getTotalTime(), 2.0f);
}

TEST_F(Profiler, ManySectionsAreFreedOnASmallStack)
{
    // Each pointer into the text is another section, all siblings; a thread
    // with the smallest stack frees them.
    static const std::string text(20000, 's');
    bool freed = false;
    // The inner block destroys the manager on this thread's own stack before the result is stored.
    // One nested call per sibling would need 20000 frames there, so freeing the list must not
    // recurse along it.
    auto body = [](void* done) {
        {
            ProfileManager manager;
            for (size_t i = 0; i < text.size(); ++i)
                run(manager, text.c_str() + i, 0);
        }
        *static_cast<bool*>(done) = !ProfileManager::InstanceActive();
    };
    const os::ThreadHandle thread = os::startThread(body, &freed, 0);
    ASSERT_NE(thread, 0u);
    os::joinThread(thread);
    EXPECT_TRUE(freed);
}

TEST_F(Profiler, RecursionIsOneRunFromTheOuterStartToTheOuterStop)
{
    static const char a[] = "A";
    mManager.start_Profile(a);
    advanceMilliseconds(5);
    mManager.start_Profile(a);
    advanceMilliseconds(3);
    mManager.stop_Profile();
    advanceMilliseconds(2);
    // The first stop only ends the inner start and must leave A current. The outer stop then
    // closes one run of 5 + 3 + 2 = 10 ms, although both starts count as calls.
    EXPECT_NE(mManager.getCurrentNode(), mManager.getRoot());
    mManager.stop_Profile();

    ProfileNode* node = mManager.getRoot()->getChild();
    EXPECT_EQ(mManager.getCurrentNode(), mManager.getRoot());
    EXPECT_EQ(node->getChild(), nullptr);
    EXPECT_EQ(node->getTotalCalls(), 2u);
    EXPECT_EQ(node->getTotalTime(), 10.0f);
    EXPECT_EQ(node->getPeakTime(), 10.0f);
}

TEST_F(Profiler, RunsCountInWholeMilliseconds)
{
    static const char a[] = "A";
    // Start and end are each cut to whole milliseconds before they are subtracted. A run from 0.5
    // to 1.1 therefore counts 1 although it lasts 0.6, while one from 0 to 0.9 counts 0.
    const struct
    {
        const char* name;
        double offset;   // where the run starts within a millisecond
        double duration;
        float counted;
    } cases[] = {
        {"shorter than a millisecond", 0.0, 0.9, 0.0f},
        {"crossing one boundary", 0.5, 0.6, 1.0f},
        {"two and a half", 0.0, 2.5, 2.0f},
    };
    for (const auto& c : cases) {
        ProfileManager manager;
        manager.reset();
        advanceMilliseconds(c.offset);
        run(manager, a, c.duration);
        EXPECT_EQ(manager.getRoot()->getChild()->getTotalTime(), c.counted) << c.name;
        advanceMilliseconds(1.0 - c.offset); // back on a boundary, whatever was added
        // Integer division rounds the clock down to a whole millisecond. The second case ends 0.5
        // + 0.6 + 0.5 = 1.6 ms after its start and goes back to 1, so the next offset again counts
        // from a boundary.
        os::setFakeClockNanoseconds(os::performanceCounter() / kNanosecondsPerMillisecond * kNanosecondsPerMillisecond);
    }
}

TEST_F(Profiler, ResetClearsStatisticsButKeepsTheTreeAndTheCurrentNode)
{
    static const char a[] = "A", b[] = "B";
    advanceMilliseconds(10);
    mManager.start_Profile(a);
    run(mManager, b, 3);
    mManager.increment_Frame_Counter();
    advanceMilliseconds(1000);
    mManager.reset();

    ProfileNode* nodeA = mManager.getRoot()->getChild();
    // A is still open across the reset, so its start still needs the matching stop made further
    // down.
    EXPECT_EQ(mManager.getCurrentNode(), nodeA);
    ASSERT_NE(nodeA->getChild(), nullptr);
    EXPECT_EQ(nodeA->getChild()->getTotalCalls(), 0u);
    EXPECT_EQ(nodeA->getChild()->getTotalTime(), 0.0f);
    EXPECT_EQ(nodeA->getChild()->getPeakTime(), 0.0f);
    EXPECT_EQ(nodeA->getTotalCalls(), 0u);
    EXPECT_EQ(mManager.get_Frame_Count_Since_Reset(), 0);

    // A's run began at 10 ms on the clock before the restart and ends at 4 ms on
    // the restarted one: it counts nothing rather than a wrapped difference.
    run(mManager, a, 4);
    mManager.stop_Profile();
    EXPECT_EQ(mManager.getCurrentNode(), mManager.getRoot());
    // The one call is the nested start made after the reset; the start before it was cleared with
    // the statistics.
    EXPECT_EQ(nodeA->getTotalCalls(), 1u);
    EXPECT_EQ(nodeA->getTotalTime(), 0.0f);
    run(mManager, a, 6);
    EXPECT_EQ(nodeA->getTotalTime(), 6.0f);
}

TEST_F(Profiler, ClockAndFrameCounterRunFromTheReset)
{
    advanceMilliseconds(700);
    mManager.reset();
    advanceMilliseconds(2500);
    mManager.increment_Frame_Counter();
    mManager.increment_Frame_Counter();
    // The result is in seconds, and the 700 ms before the reset are not part of it.
    EXPECT_EQ(mManager.get_Time_Since_Reset(), 2.5f);
    EXPECT_EQ(mManager.get_Frame_Count_Since_Reset(), 2);
}

TEST_F(Profiler, OtherThreadsAreIgnored)
{
    static const char a[] = "A";
    std::thread other([&] {
        mManager.start_Profile(a);
        // The sample is given no manager and finds the active one itself, so both ways into the
        // profiler are tried from the foreign thread.
        ProfileSample sample(a);
    });
    other.join();
    EXPECT_EQ(mManager.getRoot()->getChild(), nullptr);
    EXPECT_EQ(mManager.getCurrentNode(), mManager.getRoot());
}

TEST_F(Profiler, SampleTimesItsScope)
{
    static const char a[] = "A";
    {
        ProfileSample sample(a);
        advanceMilliseconds(7);
    }
    ProfileNode* node = mManager.getRoot()->getChild();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getTotalTime(), 7.0f);
    EXPECT_EQ(mManager.getCurrentNode(), mManager.getRoot());
}

TEST_F(Profiler, StopsWithoutStartsStayAtTheRoot)
{
    static const char a[] = "A";
    // A stop at the root has no parent to return to and must leave the current node as it is.
    mManager.stop_Profile();
    // Entering the root's own name would otherwise leave it for its missing parent.
    mManager.start_Profile(mManager.getRoot()->getName());
    mManager.stop_Profile();
    mManager.stop_Profile();
    EXPECT_EQ(mManager.getCurrentNode(), mManager.getRoot());
    run(mManager, a, 2);
    ASSERT_NE(mManager.getRoot()->getChild(), nullptr);
    EXPECT_EQ(mManager.getRoot()->getChild()->getTotalTime(), 2.0f);
}

TEST(ProfilerWithoutManager, SampleDoesNothing)
{
    // Without the fixture no manager exists. The sample and the state change must cope with that
    // and must not create one.
    ASSERT_FALSE(ProfileManager::InstanceActive());
    ProfileSample sample("A");
    profiling_state(PROFILE_STATE_ON);
    EXPECT_FALSE(ProfileManager::InstanceActive());
}

TEST(ProfilerWithoutManager, SingletonLivesWithTheManager)
{
    {
        ProfileManager manager;
        EXPECT_EQ(ProfileManager::InstancePtr(), &manager);
    }
    EXPECT_FALSE(ProfileManager::InstanceActive());
}

} // namespace
} // namespace Kel
