/*
 * Checks the fake clock, the real clock and sleeps that run queued callbacks. The fake clock is
 * one nanosecond count, and the millisecond, counter and local time views all follow when a sleep
 * or an explicit advance moves it. Callbacks are queued to a thread id and run when that thread
 * sleeps alertably. The fake clock and the alertable hook outlive a single call, so each has to be
 * switched off again after use.
 */
#include "clock.h"
#include "thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct FakeClockFixture : ::testing::Test
{
    // Runs after a failed ASSERT too, so no later test inherits a stopped clock. It doesn't remove
    // an alertable hook; the test that sets one does that itself.
    void TearDown() override { os::disableFakeClock(); }
};

using Clock = FakeClockFixture;

TEST_F(Clock, FakeSleepAdvancesEveryView)
{
    os::enableFakeClock(5 * 1000000ull);
    EXPECT_EQ(os::monotonicMilliseconds(), 5u);
    EXPECT_EQ(os::performanceCounter(), 5000000u);
    os::sleepMilliseconds(40);
    EXPECT_EQ(os::monotonicMilliseconds(), 45u);
    EXPECT_EQ(os::performanceCounter(), 45000000u);
    os::sleepMilliseconds(0);
    EXPECT_EQ(os::performanceCounter(), 45001000u) << "a yield moves one microsecond";
    // 45,001,000 + 998,999 = 45,999,999 ns, one short of 46 ms. The millisecond view truncates, so
    // it still shows 45 until the next nanosecond.
    os::advanceFakeClock(998999);
    EXPECT_EQ(os::monotonicMilliseconds(), 45u);
    os::advanceFakeClock(1);
    EXPECT_EQ(os::monotonicMilliseconds(), 46u);
    EXPECT_EQ(os::performanceFrequency(), 1000000000u);
}

TEST_F(Clock, ThirtyTwoBitViewWraps)
{
    // 2^32 + 7 milliseconds: the 64-bit view keeps it whole, while the 32-bit view drops the high
    // part and shows 7.
    const uint64_t ms = (1ull << 32) + 7;
    os::enableFakeClock(ms * 1000000ull);
    EXPECT_EQ(os::monotonicMilliseconds(), ms);
    EXPECT_EQ(os::systemMilliseconds32(), 7u);
}

TEST_F(Clock, RealClockMovesForward)
{
    const uint64_t a = os::performanceCounter();
    os::sleepMilliseconds(2);
    const uint64_t b = os::performanceCounter();
    EXPECT_GE(b - a, 2000000u);
    EXPECT_FALSE(os::isFakeClock());
}

TEST_F(Clock, FakeLocalTimeAdvancesAcrossDaysAndYears)
{
    struct Case
    {
        const char* name;
        os::LocalTime base;
        uint64_t advanceMs;
        os::LocalTime expected;
    };
    // The fields are year, month, day, day of week (Sunday is 0), hour, minute, second and
    // millisecond. In the new year case 23:59:59.500 plus 600 ms gives 00:00:00.100 on the next
    // day, and the day of week moves from 4 to 5.
    const Case cases[] = {
        {"same second", {2026, 12, 18, 5, 21, 10, 5, 250}, 500, {2026, 12, 18, 5, 21, 10, 5, 750}},
        {"carry to minute", {2026, 12, 18, 5, 21, 10, 59, 999}, 1, {2026, 12, 18, 5, 21, 11, 0, 0}},
        {"new year", {2026, 12, 31, 4, 23, 59, 59, 500}, 600, {2027, 1, 1, 5, 0, 0, 0, 100}},
        {"leap day", {2028, 2, 28, 1, 12, 0, 0, 0}, 86400000ull, {2028, 2, 29, 2, 12, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        os::enableFakeClock(1000);
        // The base is set before the advance, so the expected time is the base plus exactly
        // advanceMs.
        os::setFakeLocalTime(c.base);
        os::advanceFakeClock(c.advanceMs * 1000000ull);
        const os::LocalTime t = os::localTime();
        EXPECT_EQ(t.year, c.expected.year) << c.name;
        EXPECT_EQ(t.month, c.expected.month) << c.name;
        EXPECT_EQ(t.day, c.expected.day) << c.name;
        EXPECT_EQ(t.dayOfWeek, c.expected.dayOfWeek) << c.name;
        EXPECT_EQ(t.hour, c.expected.hour) << c.name;
        EXPECT_EQ(t.minute, c.expected.minute) << c.name;
        EXPECT_EQ(t.second, c.expected.second) << c.name;
        EXPECT_EQ(t.millisecond, c.expected.millisecond) << c.name;
    }
}

TEST_F(Clock, RealLocalTimeIsInRange)
{
    const os::LocalTime t = os::localTime();
    EXPECT_GE(t.year, 2000);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.millisecond >= 0 && t.millisecond <= 999);
}

void countCall(void* context)
{
    ++*static_cast<std::atomic<int>*>(context);
}

TEST_F(Clock, AlertableSleepRunsQueuedCallbacksAndReturnsEarly)
{
    std::atomic<int> calls{0};
    ASSERT_TRUE(os::queueAlertableCallback(os::currentThreadId(), countCall, &calls));
    ASSERT_TRUE(os::queueAlertableCallback(os::currentThreadId(), countCall, &calls));
    EXPECT_EQ(calls.load(), 0);
    // One sleep runs both callbacks and returns true without waiting out the minute. The queue is
    // then empty, so the next sleep returns false.
    EXPECT_TRUE(os::sleepAlertable(60000));
    EXPECT_EQ(calls.load(), 2);
    EXPECT_FALSE(os::sleepAlertable(0));
    EXPECT_FALSE(os::queueAlertableCallback(0, countCall, &calls));
}

TEST_F(Clock, AlertableSleepIsWokenFromAnotherThread)
{
    std::atomic<int> calls{0};
    // Taken here because inside the lambda currentThreadId() would name the other thread.
    const uint32_t self = os::currentThreadId();
    std::thread other([&] { os::queueAlertableCallback(self, countCall, &calls); });
    // Returns as soon as the callback has been queued and run, long before a minute.
    EXPECT_TRUE(os::sleepAlertable(60000));
    other.join();
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(Clock, FakeAlertableSleepAdvancesWhenNothingIsQueued)
{
    os::enableFakeClock(0);
    EXPECT_FALSE(os::sleepAlertable(25));
    EXPECT_EQ(os::monotonicMilliseconds(), 25u);
}

bool hookDelivers(void* context, uint32_t)
{
    // False for the first two polls and true on the third, which ends the sleep.
    return ++*static_cast<int*>(context) == 3;
}

TEST_F(Clock, AlertableHookIsPolledUntilItDelivers)
{
    int polls = 0;
    os::setAlertableHook(hookDelivers, &polls);
    EXPECT_TRUE(os::sleepAlertable(60000));
    EXPECT_EQ(polls, 3);
    // The hook holds a pointer to the local polls, so it must be gone before this test returns.
    os::setAlertableHook(nullptr, nullptr);
}

} // namespace
