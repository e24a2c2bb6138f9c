/*
 * Tests thread ids, names, priorities, CPU times and the start and join calls. Most tests that
 * change a thread do so on a short-lived one, so the runner's own thread keeps its name and
 * priority for later tests. Helper threads publish their id through an atomic and then idle until
 * a stop flag is set, which keeps the id valid while the test uses it. Thread id 0 stands for no
 * thread and must be refused.
 */
#include "thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#if !defined(_WIN32)
#include <sched.h>
#include <sys/resource.h>
#endif
#include <thread>

namespace {

TEST(Thread, IdsAreKernelIdsAndDifferPerThread)
{
    const uint32_t self = os::currentThreadId();
    EXPECT_NE(self, 0u);
    uint32_t other = 0;
    std::thread([&] { other = os::currentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, self);
}

TEST(Thread, SnapshotHoldsEveryLiveThreadAndAppends)
{
    std::atomic<uint32_t> workerId{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        workerId = os::currentThreadId();
        while (!stop)
            std::this_thread::yield();
    });
    // The worker must be running before the snapshot is taken, and a nonzero id proves that it is.
    while (workerId == 0)
        std::this_thread::yield();
    // A marker already in the list shows whether the call appends or overwrites.
    std::vector<uint32_t> ids{12345678u};
    ASSERT_TRUE(os::processThreadIds(ids));
    // The snapshot is complete by now, so the worker can end before the list is searched; its id
    // stays readable in the atomic.
    stop = true;
    worker.join();
    EXPECT_EQ(ids.front(), 12345678u) << "the list is appended to, not cleared";
    EXPECT_NE(std::find(ids.begin(), ids.end(), os::currentThreadId()), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), workerId.load()), ids.end());
}

TEST(Thread, NamesAreSetAndShortened)
{
    std::thread([] {
        const uint32_t self = os::currentThreadId();
        ASSERT_TRUE(os::setThreadName(self, "task-thread"));
        char name[32];
        ASSERT_TRUE(os::threadName(self, name, sizeof name));
        EXPECT_STREQ(name, "task-thread");
        ASSERT_TRUE(os::setThreadName(self, "a-name-longer-than-fifteen"));
        ASSERT_TRUE(os::threadName(self, name, sizeof name));
        // The first 15 characters are kept, and the long name still counts as set rather than
        // failing.
        EXPECT_STREQ(name, "a-name-longer-t");
    }).join();
    EXPECT_FALSE(os::setThreadName(0, "x"));
    EXPECT_FALSE(os::setThreadName(os::currentThreadId(), nullptr));
}

TEST(Thread, PriorityIsRememberedPerThread)
{
    std::thread([] {
        EXPECT_EQ(os::currentThreadPriority(), os::kPriorityNormal);
        // The read-back is checked only if the system granted the change.
        if (os::setCurrentThreadPriority(os::kPriorityBelowNormal)) {
            EXPECT_EQ(os::currentThreadPriority(), os::kPriorityBelowNormal);
        }
    }).join();
    EXPECT_EQ(os::currentThreadPriority(), os::kPriorityNormal);
}

// Run as an ordinary user too: such a user may raise a nice value but never
// lower it again, and every step must still lead back to normal.
TEST(Thread, EveryPriorityStepReturnsToNormal)
{
    // The flag separates steps that lower the priority, which must succeed for any user, from
    // those that raise it, which the system may refuse.
    const struct { const char* name; int priority; bool alwaysPossible; } steps[] = {
        {"idle", os::kPriorityIdle, true},
        {"lowest", os::kPriorityLowest, true},
        {"below normal", os::kPriorityBelowNormal, true},
        {"above normal", os::kPriorityAboveNormal, false},
        {"highest", os::kPriorityHighest, false},
        {"time critical", os::kPriorityTimeCritical, false},
    };
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> otherId{0};
    std::thread other([&] {
        otherId = os::currentThreadId();
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (otherId == 0)
        std::this_thread::yield();
    // The steps run on a thread of their own because one of the two targets is the calling thread
    // itself.
    std::thread([&] {
        const uint32_t self = os::currentThreadId();
        errno = 0;
#if !defined(_WIN32)
        // Taken before the first step, this is the reference that each return to normal is
        // measured against. On Linux a kernel thread id selects a single thread here.
        const int normalNice = getpriority(PRIO_PROCESS, self);
#endif
        for (const auto& step : steps) {
            // Changing oneself and changing another thread are both tried for each step, since
            // either could fail on its own.
            for (const uint32_t target : {self, otherId.load()}) {
                const char* who = target == self ? "this thread" : "another thread";
                const bool set = os::setThreadPriority(target, step.priority);
                if (step.alwaysPossible) {
                    EXPECT_TRUE(set) << step.name << ", " << who;
                }
                int readBack = 99;
                ASSERT_TRUE(os::threadPriority(target, readBack));
                if (set) {
                    EXPECT_EQ(readBack, step.priority) << step.name << ", " << who;
#if !defined(_WIN32)
                    if (step.priority > os::kPriorityNormal) {
                        // A lower nice value means a higher priority, hence less-than for the
                        // raised steps.
                        EXPECT_LT(getpriority(PRIO_PROCESS, target), normalNice) << step.name << ", " << who;
                    }
#endif
                } else {
                    // A refused step must leave no trace: the target started from normal and has
                    // to report normal still.
                    EXPECT_EQ(readBack, os::kPriorityNormal) << step.name << ", " << who;
                }
                // Returning to normal within the loop also gives the next step its known starting
                // point.
                EXPECT_TRUE(os::setThreadPriority(target, os::kPriorityNormal)) << "back from " << step.name << ", " << who;
#if !defined(_WIN32)
                // Linux's own view of the thread: its nice value and policy are back as they were.
                EXPECT_EQ(getpriority(PRIO_PROCESS, target), normalNice) << "back from " << step.name << ", " << who;
                EXPECT_EQ(sched_getscheduler(static_cast<pid_t>(target)), SCHED_OTHER)
                    << "back from " << step.name << ", " << who;
#endif
                ASSERT_TRUE(os::threadPriority(target, readBack));
                EXPECT_EQ(readBack, os::kPriorityNormal) << "back from " << step.name << ", " << who;
            }
        }
        EXPECT_EQ(os::currentThreadPriority(), os::kPriorityNormal);
    }).join();
    stop = true;
    other.join();
}

TEST(Thread, CpuTimesGrowWithWork)
{
    uint64_t kernel0 = 0, user0 = 0, kernel1 = 0, user1 = 0;
    ASSERT_TRUE(os::currentThreadCpuTimes(kernel0, user0));
    // Being volatile, sink forces each addition to be carried out; otherwise the loop could be
    // optimised away and no time would pass.
    volatile uint64_t sink = 0;
    for (uint64_t i = 0; i < 50000000; ++i)
        sink = sink + i;
    ASSERT_TRUE(os::currentThreadCpuTimes(kernel1, user1));
    // Kernel and user time are added together, so it does not matter which of the two the work is
    // charged to.
    EXPECT_GT(kernel1 + user1, kernel0 + user0);
    uint64_t processKernel = 0, processUser = 0;
    ASSERT_TRUE(os::processCpuTimes(processKernel, processUser));
    // Wine takes the process's times from another host counter than the
    // thread's, each in 10 ms ticks, and the process's may trail by a few.
    constexpr uint64_t kTicksBehind = 30000000;
    // The allowance is added on the left instead of subtracted on the right, where an unsigned
    // difference could wrap around for small times.
    EXPECT_GE(processKernel + processUser + kTicksBehind, kernel1 + user1);
}

} // namespace

namespace {

// Runs on the started thread and stores its id where context points, so that variable has to
// outlive the thread.
void noteThread(void* context)
{
    *static_cast<std::atomic<uint32_t>*>(context) = os::currentThreadId();
}

TEST(Thread, StartedThreadReportsItsIdAndIsJoined)
{
    std::atomic<uint32_t> ranOn{0};
    uint32_t id = 0;
    const os::ThreadHandle thread = os::startThread(noteThread, &ranOn, 4096, &id);
    ASSERT_NE(thread, 0u);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, os::currentThreadId());
    EXPECT_EQ(os::threadIdOf(thread), id);
    // Only after the join is the id in ranOn certain to have been written.
    os::joinThread(thread);
    EXPECT_EQ(ranOn.load(), id);
    // Without a function no thread is started and the handle is 0, which joinThread must accept
    // and return from.
    EXPECT_EQ(os::startThread(nullptr, nullptr, 0), 0u);
    os::joinThread(0);
}

TEST(Thread, OtherThreadsPriorityAndTimesByIdAndNoThreadZero)
{
    uint64_t kernel = 0, user = 0;
    EXPECT_TRUE(os::threadCpuTimes(os::currentThreadId(), kernel, user));
    EXPECT_FALSE(os::threadCpuTimes(0, kernel, user));
    int priority = 0;
    EXPECT_FALSE(os::threadPriority(0, priority));
    EXPECT_FALSE(os::setThreadPriority(0, os::kPriorityNormal));
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> workerId{0};
    std::thread worker([&] {
        workerId = os::currentThreadId();
        while (!stop)
            std::this_thread::yield();
    });
    while (workerId == 0)
        std::this_thread::yield();
    // The worker spins until stop is set, so its id still names a live thread in these calls.
    EXPECT_TRUE(os::setThreadPriority(workerId, os::kPriorityLowest));
    EXPECT_TRUE(os::threadPriority(workerId, priority));
    EXPECT_EQ(priority, os::kPriorityLowest);
    EXPECT_TRUE(os::threadPriority(os::currentThreadId(), priority));
    EXPECT_EQ(priority, os::kPriorityNormal) << "only the worker changed";
    stop = true;
    worker.join();
}

} // namespace
