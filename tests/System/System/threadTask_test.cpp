/*
 * Runs real worker threads through ThreadTask and checks when they start, what time steps
 * process() gets, and how they sleep, suspend and stop. CountingTask reports its calls through a
 * Latch, so a test blocks until the worker has got far enough instead of guessing with delays.
 * Test and worker share the task's counters, which is why they are atomic or guarded by mGuard. A
 * task's destructor waits for its thread, so leaving a test's scope is itself a check that the
 * thread can be stopped.
 */
#include "threadTask.h"

#include "timer.h"

#include "clock.h"
#include "thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Kel {
namespace {

// Waits for a condition another thread makes true, without any time limit of its own.
class Latch
{
public:
    void add()
    {
        {
            std::lock_guard<std::mutex> lock(mGuard);
            ++mCount;
        }
        // Notifying after the lock is released lets a woken waiter take mGuard without blocking on
        // this thread.
        mChanged.notify_all();
    }
    void waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(mGuard);
        // The predicate is tested before sleeping, so a count reached earlier returns at once. It
        // uses >= because a free-running worker may already be past the wanted count.
        mChanged.wait(lock, [&] { return mCount >= count; });
    }

private:
    std::mutex mGuard;
    std::condition_variable mChanged;
    int mCount = 0;
};

class CountingTask : public ThreadTask
{
public:
    explicit CountingTask(int callsUntilFalse, uint32_t interval = 0, bool alertable = false)
        : mCallsUntilFalse(callsUntilFalse)
    {
        setThreadSleep(interval, alertable);
        // A member set last: a call before the gate opens would see it unset.
        mReady = true;
        openStartGate();
    }
    // The wait has to happen in this destructor: process() is overridden here and uses members
    // that are destroyed once the body ends.
    ~CountingTask() override { waitThreadFinish(); }

    bool process(float seconds) override
    {
        EXPECT_TRUE(mReady) << "process ran before construction was complete";
        {
            std::lock_guard<std::mutex> lock(mGuard);
            mSeconds.push_back(seconds);
            mThreadOfCall = os::currentThreadId();
        }
        const int calls = ++mCalls;
        // Signalled last, so a test released by waitFor(n) finds at least n calls counted and n
        // time steps stored.
        mCalled.add();
        // A negative limit keeps the task running until it is stopped. With 3, calls 1 and 2
        // return true and call 3 returns false.
        return mCallsUntilFalse < 0 || calls < mCallsUntilFalse;
    }

    std::vector<float> seconds()
    {
        std::lock_guard<std::mutex> lock(mGuard);
        return mSeconds;
    }

    Latch mCalled;
    std::atomic<int> mCalls{0};
    std::atomic<uint32_t> mThreadOfCall{0};

private:
    int mCallsUntilFalse;
    bool mReady = false;
    std::mutex mGuard;
    std::vector<float> mSeconds;
};

class FakeClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        os::enableFakeClock(5000000000ull);
        TimerInit::init(TimerInit::TIMER_PERFORMANCE_COUNTER);
    }
    void TearDown() override
    {
        os::disableFakeClock();
        TimerInit::reset();
    }
};

TEST(ThreadTask, FalseOnTheFirstCallFinishesAtOnce)
{
    CountingTask task(1);
    task.mCalled.waitFor(1);
    while (!task.isThreadFinished())
        os::sleepMilliseconds(1);
    EXPECT_EQ(task.mCalls.load(), 1);
    EXPECT_NE(task.getThreadId(), os::currentThreadId());
    EXPECT_EQ(task.mThreadOfCall.load(), task.getThreadId());
}

TEST(ThreadTask, DefaultsAndSetters)
{
    CountingTask task(1, ThreadTask::kDefaultInterval, false);
    EXPECT_EQ(task.getThreadSleep(), 50u);
    EXPECT_FALSE(task.isAlertable());
    task.setThreadSleep(1000, true);
    EXPECT_EQ(task.getThreadSleep(), 1000u);
    EXPECT_TRUE(task.isAlertable());
}

TEST_F(FakeClock, TimeStepsAreTheSecondsBetweenCalls)
{
    CountingTask task(3, 250);
    task.mCalled.waitFor(3);
    while (!task.isThreadFinished())
        std::this_thread::yield();
    // The first call has no predecessor and gets 0; the 250 ms interval then gives 0.25, which a
    // float holds exactly, so comparing with == works.
    const std::vector<float> expected{0.0f, 0.25f, 0.25f};
    EXPECT_EQ(task.seconds(), expected);
}

void countCallback(void* context)
{
    static_cast<Latch*>(context)->add();
}

TEST(ThreadTask, AlertableSleepRunsQueuedCallbacksAndStopsWithoutWaitingOutTheInterval)
{
    Latch ran;
    {
        CountingTask task(-1, 1000000, true);
        // Once process() has been called the thread surely exists, so its id can be given a
        // callback.
        task.mCalled.waitFor(1);
        ASSERT_TRUE(os::queueAlertableCallback(task.getThreadId(), countCallback, &ran));
        ran.waitFor(1);
        // The destructor would otherwise wait out the 1000 s interval.
    }
}

TEST(ThreadTask, StopEndsAProcessThatKeepsReturningTrue)
{
    CountingTask task(-1, 0);
    task.mCalled.waitFor(3);
    task.waitThreadFinish();
    EXPECT_TRUE(task.isThreadFinished());
    const int calls = task.mCalls.load();
    task.waitThreadFinish();
    EXPECT_EQ(task.mCalls.load(), calls);
}

TEST(ThreadTask, SuspendCountsNestAndASuspendedTaskStillStops)
{
    CountingTask task(-1, 0);
    task.mCalled.waitFor(1);
    // Both calls return the count from before they acted: two suspends give 0 and 1, then the
    // resumes give 2, 1 and 0, the last finding nothing suspended.
    EXPECT_EQ(task.suspend(), 0u);
    EXPECT_EQ(task.suspend(), 1u);
    EXPECT_EQ(task.resume(), 2u);
    EXPECT_EQ(task.resume(), 1u);
    EXPECT_EQ(task.resume(), 0u);
    const int before = task.mCalls.load();
    // mCalls is raised before the latch, so reaching before + 1 proves a call completed after the
    // resumes.
    task.mCalled.waitFor(before + 1);
    EXPECT_EQ(task.suspend(), 0u);
    // The destructor must not wait for a resume that never comes.
}

} // namespace
} // namespace Kel
