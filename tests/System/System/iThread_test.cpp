/*
 * Runs iThread through two derived threads, one that records its time steps and one that burns
 * processor time on request. Both open the start gate in their constructor and stop the thread in
 * their destructor, so runThread only works on a whole object. The tests wait on signals for
 * progress, and those that compare times use a fake clock to get exact values.
 */
#include "iThread.h"

#include "kelSignal.h"
#include "timer.h"

#include "clock.h"
#include "thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace Kel {
namespace {

// Records the time steps it is given and ends itself after a number of calls.
class StepThread : public iThread
{
public:
    StepThread(int callsUntilDone, uint32_t sleep) : mCallsUntilDone(callsUntilDone)
    {
        setThreadSleep(sleep);
        openStartGate();
    }
    // Stopping has to happen here. In the base destructor the override and the members it uses
    // would already be gone.
    ~StepThread() override { stopThread(); }

    eThreadStatus runThread(float seconds) override
    {
        {
            std::lock_guard<std::mutex> lock(mGuard);
            mSeconds.push_back(seconds);
        }
        // Counting up from 1 does not meet -1, so a thread given that value runs until it is
        // stopped. The time step is stored before the signal, so whoever waits on mDone finds all
        // of them.
        const int calls = ++mCalls;
        if (calls == mCallsUntilDone) {
            mDone.signal();
            return TS_DONE;
        }
        return TS_CONTINUE;
    }

    std::vector<float> seconds()
    {
        std::lock_guard<std::mutex> lock(mGuard);
        return mSeconds;
    }

    cSignal mDone;
    std::atomic<int> mCalls{0};

private:
    int mCallsUntilDone;
    std::mutex mGuard;
    std::vector<float> mSeconds;
};

// Burns processor time on request, then waits again.
class BusyThread : public iThread
{
public:
    BusyThread() { openStartGate(); }
    ~BusyThread() override
    {
        // The request comes before the signal, so the woken thread sees it. Without the signal it
        // would stay blocked in wait_signal.
        requestStop();
        mGo.signal();
        stopThread();
    }

    eThreadStatus runThread(float) override
    {
        if (isStopRequested())
            return TS_DONE;
        mGo.wait_signal();
        // Checked again after the wait, since the destructor wakes the thread in the same way as
        // burn does.
        if (!isStopRequested() && mBurnMilliseconds > 0) {
            uint64_t kernel0 = 0, user0 = 0, kernel = 0, user = 0;
            os::threadCpuTimes(os::currentThreadId(), kernel0, user0);
            // Measures the thread's own processor time, so waiting does not count. For 30
            // milliseconds the loop ends once kernel and user time have grown by 30000000
            // nanoseconds.
            do {
                for (int i = 0; i < 100000; ++i)
                    mSpin.fetch_add(1, std::memory_order_relaxed);
                os::threadCpuTimes(os::currentThreadId(), kernel, user);
            } while (kernel + user - kernel0 - user0 < mBurnMilliseconds * 1000000ull);
            mBurnMilliseconds = 0;
        }
        mBurnt.signal();
        return TS_CONTINUE;
    }

    // The amount is set before the wake-up. The call returns only when the work is done, so a load
    // measured afterwards can take all of it in.
    void burn(uint64_t milliseconds)
    {
        mBurnMilliseconds = milliseconds;
        mGo.signal();
        mBurnt.wait_signal();
    }

private:
    cSignal mGo;
    cSignal mBurnt;
    std::atomic<uint64_t> mBurnMilliseconds{0};
    std::atomic<uint64_t> mSpin{0};
};

class FakeClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake clock starts at 7 seconds and is on before TimerInit sets up its units from it.
        os::enableFakeClock(7000000000ull);
        TimerInit::init(TimerInit::TIMER_PERFORMANCE_COUNTER);
    }
    void TearDown() override
    {
        os::disableFakeClock();
        TimerInit::reset();
    }
};

TEST_F(FakeClock, FirstCallComesAtOnceThenOneSleepBetweenCalls)
{
    StepThread thread(3, 100);
    thread.mDone.wait_signal();
    const std::vector<float> expected{0.0f, 0.1f, 0.1f};
    EXPECT_EQ(thread.seconds(), expected);
}

TEST(iThread, TimeStepsAreZeroBeforeTheUnitsAreSet)
{
    // Without units a time step cannot be worked out, so it stays 0 although time passes between
    // the calls.
    TimerInit::reset();
    StepThread thread(2, 2);
    thread.mDone.wait_signal();
    for (float seconds : thread.seconds())
        EXPECT_EQ(seconds, 0.0f);
}

TEST(iThread, NamesItselfAndStopsAThreadThatNeverEnds)
{
    StepThread thread(-1, 0);
    while (thread.mCalls.load() < 2)
        os::sleepMilliseconds(1);
    char name[32] = {};
    ASSERT_TRUE(os::threadName(thread.getThreadId(), name, sizeof name));
    EXPECT_STREQ(name, "task-thread");
    EXPECT_EQ(thread.getThreadSleep(), 0u);
}

TEST(iThread, BaseRunThreadReturnsTheStopWord)
{
    StepThread thread(1, 0);
    thread.mDone.wait_signal();
    // The qualified name calls the base version on the test's own thread and passes over the
    // override.
    EXPECT_EQ(thread.iThread::runThread(0.0f), TS_CONTINUE);
}

TEST(iThread, PriorityBelowNormalAndOutOfRangeIgnored)
{
    BusyThread thread;
    int priority = 99;
    thread.setThreadPriority(TP_BELOW_NORMAL);
    ASSERT_TRUE(os::threadPriority(thread.getThreadId(), priority));
    EXPECT_EQ(priority, os::kPriorityBelowNormal);
    thread.setThreadPriority(static_cast<eThreadPriority>(3));
    ASSERT_TRUE(os::threadPriority(thread.getThreadId(), priority));
    EXPECT_EQ(priority, os::kPriorityBelowNormal);
    thread.setThreadPriority(TP_NORMAL);
    ASSERT_TRUE(os::threadPriority(thread.getThreadId(), priority));
    EXPECT_EQ(priority, os::kPriorityNormal);
}

TEST_F(FakeClock, LoadIsMeasuredAtMostOncePerIntervalAndKeptInBetween)
{
    BusyThread thread;
    // The first call has nothing to compare with. At 0.5 seconds the interval of 1 second is not
    // over and the old value 0 comes back; at 1.1 seconds the load is measured. A further 0.1
    // seconds later that value is kept, despite the new work.
    EXPECT_EQ(thread.getThreadLoad(1.0f), 0.0f) << "the first call only takes the state";
    thread.burn(30);
    os::advanceFakeClock(500000000ull);
    EXPECT_EQ(thread.getThreadLoad(1.0f), 0.0f) << "half a second is too soon";
    os::advanceFakeClock(600000000ull);
    const float load = thread.getThreadLoad(1.0f);
    EXPECT_GT(load, 0.0f);
    EXPECT_LE(load, 100.0f);
    thread.burn(30);
    os::advanceFakeClock(100000000ull);
    EXPECT_EQ(thread.getThreadLoad(1.0f), load);
}

} // namespace
} // namespace Kel
