/*
 * Tests the worker pool with tasks whose progress the test controls. A task writes its name into a
 * shared journal when a worker first runs it, and a held task then blocks until it is released,
 * which keeps its worker busy and makes later tasks queue. The test thread follows along by
 * waiting for journal entries or polling a task's status. A held task has to be released before
 * anything waits for its end, or both sides would block.
 */
#include "queuedTaskMgr.h"

#include "clock.h"
#include "thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Kel {
namespace {

// What the tasks of one test did, in order.
class Journal
{
public:
    void started(const char* name)
    {
        {
            std::lock_guard<std::mutex> lock(mGuard);
            mStarts.push_back(name);
        }
        mChanged.notify_all();
    }
    void waitForStarts(size_t count)
    {
        std::unique_lock<std::mutex> lock(mGuard);
        // The condition looks at the total so far, so starts that came before the wait are not
        // missed.
        mChanged.wait(lock, [&] { return mStarts.size() >= count; });
    }
    // Returns a copy made under the lock, so the caller can compare it while workers go on adding
    // names.
    std::vector<std::string> starts()
    {
        std::lock_guard<std::mutex> lock(mGuard);
        return mStarts;
    }

private:
    std::mutex mGuard;
    std::condition_variable mChanged;
    std::vector<std::string> mStarts;
};

// A task that notes its start and, when held, waits for its release before
// giving its result.
class Task : public iQueuedTask
{
public:
    Task(Journal& journal, const char* name, bool held = false, eThreadStatus result = TS_DONE)
        : mJournal(journal), mName(name), mHeld(held), mResult(result)
    {
    }

    eThreadStatus process(bool forced) override
    {
        // A forced call runs on the thread that asked for it. It must not wait for the release,
        // which that same thread may have to give, and it leaves no journal entry.
        if (forced) {
            mForcedOn = os::currentThreadId();
            return mResult;
        }
        // The exchange lets only the first call note a start, should process be called more than
        // once.
        if (!mStarted.exchange(true))
            mJournal.started(mName);
        if (mHeld)
            mRelease.wait_signal();
        return mResult;
    }

    void release() { mRelease.signal(); }

    std::atomic<uint32_t> mForcedOn{0};

private:
    Journal& mJournal;
    const char* mName;
    bool mHeld;
    eThreadStatus mResult;
    std::atomic<bool> mStarted{false};
    cSignal mRelease;
};

ePriority priority(uint32_t value)
{
    return static_cast<ePriority>(value);
}

// Polls because the status changes only after process has returned, when the task itself can no
// longer signal anything.
void waitForStatus(const iQueuedTask& task, eTaskStatus status)
{
    while (task.getStatus() != status)
        os::sleepMilliseconds(1);
}

TEST(QueuedTaskMgr, TwoWorkersThreeTasksTheThirdWaitsAtTheBack)
{
    // The order of declaration matters: locals are destroyed in reverse, so the tasks go before
    // the pool, and the journal they write to goes last.
    Journal journal;
    QueuedTaskMgr pool(2, TP_NORMAL, 65536, 0);
    EXPECT_TRUE(QueuedTaskMgr::InstanceActive());
    Task a(journal, "A", true), b(journal, "B", true), c(journal, "C", true);
    EXPECT_EQ(a.getStatus(), TASK_IDLE);
    pool.addTask(&a, priority(10));
    pool.addTask(&b, priority(10));
    pool.addTask(&c, priority(10));
    // A task counts as running once addTask has given it to a worker, which may be before its
    // first step. The real start is awaited through the journal below.
    EXPECT_EQ(a.getStatus(), TASK_RUNNING);
    EXPECT_EQ(b.getStatus(), TASK_RUNNING);
    EXPECT_EQ(c.getStatus(), TASK_QUEUED);
    EXPECT_EQ(pool.getQueuedTasks(), 1u);
    EXPECT_EQ(pool.getIdleThreads(), 0u);
    EXPECT_EQ(pool.getThread(0)->getTask(), &a);
    EXPECT_EQ(pool.getThread(1)->getTask(), &b);
    journal.waitForStarts(2);

    a.release();
    waitForStatus(a, TASK_DONE);
    journal.waitForStarts(3);
    EXPECT_EQ(c.getStatus(), TASK_RUNNING);
    EXPECT_EQ(pool.getThread(0)->getTask(), &c) << "C goes to the worker that finished";
    EXPECT_EQ(pool.getQueuedTasks(), 0u);
    b.release();
    c.release();
    // Waits until the worker has ended the task, so the status can be checked without polling.
    b.finish();
    c.finish();
    EXPECT_EQ(b.getStatus(), TASK_DONE);
    EXPECT_EQ(c.getStatus(), TASK_DONE);
    EXPECT_EQ(pool.getIdleThreads(), 2u);
}

TEST(QueuedTaskMgr, UrgentTasksRunNewestFirst)
{
    Journal journal;
    QueuedTaskMgr pool(1, TP_NORMAL, 65536, 0);
    Task blocker(journal, "blocker", true), a(journal, "A"), b(journal, "B"), c(journal, "C"), d(journal, "D");
    // Occupies the only worker, so that the four others are all queued before one of them can
    // start.
    pool.addTask(&blocker, priority(10));
    pool.addTask(&d, priority(7));
    pool.addTask(&a, priority(2));
    pool.addTask(&b, priority(2));
    // Low numbers go to the front of the queue and 7 to the back: it grows from D to A D, then B A
    // D, then C B A D.
    pool.addTask(&c, priority(0));
    blocker.release();
    journal.waitForStarts(5);
    // The journal shows only that D has started; it must also have ended before the locals are
    // destroyed.
    waitForStatus(d, TASK_DONE);
    const std::vector<std::string> expected{"blocker", "C", "B", "A", "D"};
    EXPECT_EQ(journal.starts(), expected);
}

TEST(QueuedTaskMgr, ResultsOtherThanDoneFailTheTask)
{
    Journal journal;
    QueuedTaskMgr pool(1, TP_NORMAL, 65536, 0);
    Task failing(journal, "failing", false, TS_FAILED), odd(journal, "odd", false, static_cast<eThreadStatus>(9));
    pool.addTask(&failing, priority(10));
    pool.addTask(&odd, priority(10));
    failing.finish();
    odd.finish();
    EXPECT_EQ(failing.getStatus(), TASK_ABORTED);
    EXPECT_EQ(odd.getStatus(), TASK_ABORTED);
    // Being done means that the task has ended, whether it succeeded or was aborted.
    EXPECT_TRUE(odd.isDone());
    pool.addTask(&failing, priority(10));
    EXPECT_EQ(failing.getStatus(), TASK_ABORTED) << "an ended task is not queued again";
    EXPECT_EQ(pool.getIdleThreads(), 1u);
}

TEST(QueuedTaskMgr, ForcingAQueuedTaskRunsItOnTheCaller)
{
    Journal journal;
    QueuedTaskMgr pool(1, TP_NORMAL, 65536, 0);
    Task blocker(journal, "blocker", true), queued(journal, "queued", false, TS_FAILED);
    pool.addTask(&blocker, priority(10));
    pool.addTask(&queued, priority(10));
    // The forced task leaves the queue and runs here at once. The same TS_FAILED coming from a
    // worker would have made it TASK_ABORTED.
    EXPECT_EQ(pool.forceTask(&queued), TASK_DONE) << "done whatever process returned";
    EXPECT_EQ(queued.mForcedOn.load(), os::currentThreadId());
    EXPECT_EQ(pool.getQueuedTasks(), 0u);
    EXPECT_EQ(pool.forceTask(&blocker), TASK_RUNNING) << "a running task is left to its worker";
    // Zero means that process was never called with forced set, so the worker's task did not run a
    // second time here.
    EXPECT_EQ(blocker.mForcedOn.load(), 0u);
    blocker.release();
    blocker.finish();
    EXPECT_EQ(blocker.getStatus(), TASK_DONE);
    EXPECT_EQ(blocker.mForcedOn.load(), 0u);
}

TEST(QueuedTaskMgr, AbortingARunningTaskWaitsForItsWorker)
{
    Journal journal;
    QueuedTaskMgr pool(1, TP_NORMAL, 65536, 0);
    Task running(journal, "running", true), idle(journal, "idle");
    pool.addTask(&running, priority(10));
    // abortTask returns at once and does not stop a running task, while an idle one that was never
    // added is aborted directly.
    EXPECT_EQ(pool.abortTask(&running), TASK_RUNNING);
    EXPECT_EQ(pool.abortTask(&idle), TASK_ABORTED);
    // abort waits for the running step to end. It needs a thread of its own, since this one has to
    // give the release that ends the step.
    std::thread aborter([&] { running.abort(); });
    journal.waitForStarts(1);
    running.release();
    aborter.join();
    EXPECT_EQ(running.getStatus(), TASK_DONE);
}

TEST(QueuedTaskMgr, ForceImmediateRunsTheTaskBeforeAddReturns)
{
    Journal journal;
    QueuedTaskMgr pool(1, TP_NORMAL, 65536, 0);
    pool.setForceImmediate(true);
    Task task(journal, "task");
    pool.addTask(&task, priority(10));
    EXPECT_EQ(task.getStatus(), TASK_DONE);
    EXPECT_EQ(task.mForcedOn.load(), os::currentThreadId());
}

TEST(QueuedTaskMgr, AbortQueuedTasksLeavesRunningOnesAlone)
{
    Journal journal;
    QueuedTaskMgr pool(1, TP_NORMAL, 65536, 0);
    Task running(journal, "running", true), first(journal, "first"), second(journal, "second");
    pool.addTask(&running, priority(10));
    pool.addTask(&first, priority(10));
    // Priority 1 puts this task at the front and 10 puts the other at the back, so both kinds of
    // entry are removed.
    pool.addTask(&second, priority(1));
    pool.abortQueuedTasks();
    EXPECT_EQ(first.getStatus(), TASK_ABORTED);
    EXPECT_EQ(second.getStatus(), TASK_ABORTED);
    EXPECT_EQ(running.getStatus(), TASK_RUNNING);
    EXPECT_EQ(pool.getQueuedTasks(), 0u);
    running.release();
    running.finish();
}

TEST(QueuedTaskMgr, ATaskDestroyedWhileQueuedLeavesTheQueue)
{
    Journal journal;
    QueuedTaskMgr pool(1, TP_NORMAL, 65536, 0);
    Task running(journal, "running", true);
    pool.addTask(&running, priority(10));
    {
        // Its destructor must take it out of the queue at the end of the block, or the worker
        // would later pick up a pointer to a dead task.
        Task queued(journal, "queued");
        pool.addTask(&queued, priority(10));
        EXPECT_EQ(pool.getQueuedTasks(), 1u);
    }
    EXPECT_EQ(pool.getQueuedTasks(), 0u);
    running.release();
    running.finish();
    EXPECT_EQ(journal.starts(), std::vector<std::string>{"running"});
}

// Kept outside the task, so its steps can still be counted after it is gone.
struct StepCount
{
    std::atomic<int> steps{0};
    std::atomic<bool> inside{false};
    cSignal release;
};

// Never ends; its first step waits for a release.
class EndlessTask : public iQueuedTask
{
public:
    explicit EndlessTask(StepCount& count) : mCount(&count) {}
    eThreadStatus process(bool) override
    {
        StepCount* count = mCount; // read at once: the task may be destroyed during the step
        // Only the first step blocks. Later ones return at once and ask to continue, so the task
        // would hold its worker until it is destroyed.
        if (++count->steps == 1) {
            count->inside = true;
            count->release.wait_signal();
        }
        return TS_CONTINUE;
    }

private:
    StepCount* mCount;
};

// Run under ASan and TSan too: a worker must never call into the freed task.
TEST(QueuedTaskMgr, ATaskDestroyedWhileRunningIsNeverCalledAgain)
{
    Journal journal;
    QueuedTaskMgr pool(1, TP_NORMAL, 65536, 0);
    StepCount count;
    auto* running = new EndlessTask(count);
    pool.addTask(running, priority(10));
    Task next(journal, "next");
    pool.addTask(&next, priority(10));
    // Deleting earlier could catch the task before its first step, which would test the queued
    // case instead of the running one.
    while (!count.inside)
        std::this_thread::yield();
    // The step ends only after the destruction has begun.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count.release.signal();
    });
    delete running;
    releaser.join();
    const int steps = count.steps.load();
    journal.waitForStarts(1);
    EXPECT_EQ(journal.starts(), std::vector<std::string>{"next"}) << "the worker goes on with the queue";
    next.finish();
    // Gives a stray call time to show up in the counter before it is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(count.steps.load(), steps) << "the destroyed task was called again";
    EXPECT_EQ(pool.getIdleThreads(), 1u);
}

TEST(QueuedTaskMgr, WorkersByIndexAndTheirPriority)
{
    QueuedTaskMgr pool(4, TP_BELOW_NORMAL, 65536, 0);
    EXPECT_EQ(pool.getThreadCount(), 4u);
    // Valid indexes end at 3; beyond them the worker is null and its load is zero.
    EXPECT_EQ(pool.getThread(4), nullptr);
    EXPECT_EQ(pool.getThreadLoad(5, 1.0f), 0.0f);
    EXPECT_EQ(pool.getIdleThreads(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        // Starts at a value that is neither expected level, so an output left unwritten is
        // noticed.
        int level = 99;
        ASSERT_TRUE(os::threadPriority(pool.getThread(i)->getThreadId(), level));
        EXPECT_EQ(level, os::kPriorityBelowNormal) << "worker " << i;
    }
    // Changes workers that are already running, not just ones created later.
    pool.setThreadPriority(TP_NORMAL);
    int level = 99;
    ASSERT_TRUE(os::threadPriority(pool.getThread(3)->getThreadId(), level));
    EXPECT_EQ(level, os::kPriorityNormal);
}

TEST(QueuedTaskMgr, DefaultTaskNameAndTheSingletonEndsWithThePool)
{
    Journal journal;
    Task task(journal, "task");
    EXPECT_EQ(task.getTaskName(), "default-task");
    {
        QueuedTaskMgr pool(0, TP_NORMAL, 65536, 0);
        EXPECT_EQ(QueuedTaskMgr::InstancePtr(), &pool);
        pool.addTask(&task, priority(10));
        EXPECT_EQ(task.getStatus(), TASK_QUEUED) << "no worker to take it";
        // With no workers, finish has to run the queued task on the calling thread; merely waiting
        // would never end.
        task.finish();
        EXPECT_EQ(task.getStatus(), TASK_DONE);
    }
    EXPECT_FALSE(QueuedTaskMgr::InstanceActive());
}

} // namespace
} // namespace Kel
