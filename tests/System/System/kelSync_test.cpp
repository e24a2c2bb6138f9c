/*
 * Tests the signal, the mutex, the critical section and the file or object names behind named
 * locks. Most tests follow one pattern: a second thread tries to get through, the main thread
 * pauses and checks that it has not, then releases it and joins it. Atomic flags and stage
 * counters carry the progress between the threads. Tests that use names add the process id, so
 * that runs side by side do not share a lock, and the mutex tests delete the lock file at the end.
 */
#include "kelCritical.h"
#include "kelMutex.h"
#include "kelSignal.h"
#include "namedLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Kel;

namespace {

// Long enough for a thread that is not blocked to have run.
void settle()
{
    // Used before checks that a thread is still blocked. On a slow machine the thread may not have
    // started yet; then the check passes without proving anything, but it does not fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

TEST(Signal, TwoSignalsLeaveOnePending)
{
    cSignal signal;
    signal.signal();
    signal.signal();
    signal.wait_signal(); // returns at once
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        signal.wait_signal();
        woke = true;
    });
    settle();
    EXPECT_FALSE(woke.load()) << "a second pending signal was kept";
    // The waiter is blocked at this point, and without this signal the join below would never
    // return.
    signal.signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

TEST(Signal, EachSignalWakesOneWaiter)
{
    cSignal signal;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            signal.wait_signal();
            ++woken;
        });
    for (int i = 0; i < 3; ++i) {
        const int before = woken.load();
        signal.signal();
        // Waits for the counter to move before the next signal is sent. Two signals with no waiter
        // in between would merge into one, and a thread would stay blocked for good.
        while (woken.load() == before)
            std::this_thread::yield();
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 3);
}

TEST(Mutex, ReleaseByAnotherThreadDoesNothing)
{
    cMutex mutex;
    mutex.on();
    // Joined at once, so the foreign off() has finished before the contender starts.
    std::thread([&] { mutex.off(); }).join();
    std::atomic<bool> acquired{false};
    std::thread contender([&] {
        cMutexHelper hold(&mutex);
        acquired = true;
    });
    settle();
    EXPECT_FALSE(acquired.load()) << "a non-owner released the mutex";
    mutex.off();
    contender.join();
    EXPECT_TRUE(acquired.load());
}

TEST(Mutex, IsRecursiveForItsOwner)
{
    cMutex mutex;
    mutex.on();
    mutex.on();
    // Two entries and one exit leave the owner holding the mutex once, so the contender still has
    // to wait.
    mutex.off();
    std::atomic<bool> acquired{false};
    std::thread contender([&] {
        mutex.on();
        acquired = true;
        mutex.off();
    });
    settle();
    EXPECT_FALSE(acquired.load()) << "released after one of two entries";
    mutex.off();
    contender.join();
    EXPECT_TRUE(acquired.load());
}

TEST(Mutex, SameNameExcludesAcrossObjects)
{
    const std::string name = "kelSyncTest-" + std::to_string(getpid());
    cMutex first(name.c_str());
    cMutex second(name.c_str());
    first.on();
    std::atomic<bool> acquired{false};
    std::thread contender([&] {
        cMutexHelper hold(&second);
        acquired = true;
    });
    settle();
    EXPECT_FALSE(acquired.load());
    first.off();
    contender.join();
    EXPECT_TRUE(acquired.load());
    char path[512];
    ASSERT_TRUE(os::namedLockPath(name.c_str(), path, sizeof path));
    unlink(path);
}

// Waits up to five seconds for a thread to reach a stage.
bool reaches(const std::atomic<int>& stage, int wanted)
{
    for (int i = 0; i < 500 && stage.load() < wanted; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return stage.load() >= wanted;
}

TEST(Mutex, OneNameIsOneRecursiveLockInTheProcess)
{
    const std::string base = "kelSyncOneLock-" + std::to_string(getpid());
    // In the second row the blank and the underscore both end up as an underscore in the file
    // name, so two different names share one lock.
    const struct { const char* name; std::string first, second; } cases[] = {
        {"same name", base, base},
        {"names of one lock file", base + " x", base + "_x"},
    };
    for (const auto& c : cases) {
        // Held by pointer so that the failure branch can give the objects up without destroying
        // them.
        auto first = std::make_unique<cMutex>(c.first.c_str());
        auto second = std::make_unique<cMutex>(c.second.c_str());
        std::atomic<int> stage{0};
        std::thread owner([&stage, a = first.get(), b = second.get()] {
            a->on();
            // Returns only if both objects lead to the same recursive lock; two separate locks on
            // one file would make the thread wait for itself.
            b->on();
            // Takes back only the second entry. The name stays held through the first object until
            // the main thread sets stage 2.
            b->off();
            stage = 1;
            while (stage.load() != 2)
                std::this_thread::yield();
            a->off();
        });
        if (!reaches(stage, 1)) {
            ADD_FAILURE() << c.name << ": the second object of the name deadlocked its owner";
            // The owner is stuck for good: leave it and what it holds behind.
            owner.detach();
            // Letting go of the pointers skips the destructors, which would otherwise run while
            // the stuck thread is still inside the mutexes.
            first.release();
            second.release();
            return;
        }
        std::atomic<bool> acquired{false};
        std::thread contender([&acquired, b = second.get()] {
            cMutexHelper hold(b);
            acquired = true;
        });
        settle();
        EXPECT_FALSE(acquired.load()) << c.name << ": the name was free while its owner held it";
        stage = 2;
        owner.join();
        contender.join();
        EXPECT_TRUE(acquired.load()) << c.name;
        char path[512];
        ASSERT_TRUE(os::namedLockPath(c.first.c_str(), path, sizeof path));
        unlink(path);
    }
}

TEST(Signal, OneNameIsOneSignal)
{
    std::string name = "kelSyncSignal-" + std::to_string(getpid());
    cSignal first(name.data());
    cSignal second(name.data());
    // Has no name, so the signal it receives must not count for the two named objects.
    cSignal other(nullptr);
    first.signal();
    second.signal();
    other.signal();
    std::atomic<int> stage{0};
    std::thread waiter([&] {
        second.wait_signal();
        stage = 1;
        first.wait_signal();
        stage = 2;
    });
    EXPECT_TRUE(reaches(stage, 1)) << "a signal of the name did not reach the other object";
    settle();
    // Both objects were signalled before the waiter started, but they share one pending signal:
    // the first wait uses it and the second must block.
    EXPECT_EQ(stage.load(), 1) << "two signals of one name left two pending";
    first.signal();
    EXPECT_TRUE(reaches(stage, 2));
    // Reached with a lower stage only after a failed check. It sends the signals the waiter still
    // lacks, so that the join can return.
    if (stage.load() < 1)
        second.signal();
    if (stage.load() < 2)
        first.signal();
    waiter.join();
}

TEST(Mutex, NamesCannotLeaveTheRuntimeFolder)
{
    // A file of the runtime folder on POSIX, a kernel object of the session on Windows.
#if defined(_WIN32)
    const std::string before = "Local\\kel-", after = "";
#else
    const std::string before = "/kel-", after = ".lock";
#endif
    struct Case
    {
        const char* name;
        const char* sanitised;
    };
    // Slashes, backslashes and dots each become an underscore: the two "../" at the start give six
    // of them. With no separators left, a name cannot point to another folder.
    const Case cases[] = {
        {"plain", "plain"},
        {"../../etc/passwd", "______etc_passwd"},
        {"Global\\Engine.Lock", "Global_Engine_Lock"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char path[512];
        ASSERT_TRUE(os::namedLockPath(c.name, path, sizeof path)) << c.name;
        const std::string got = path, file = before + c.sanitised + after;
        ASSERT_GE(got.size(), file.size()) << c.name;
        // Only the end of the path is compared, because the folder in front depends on the machine
        // and the user.
        EXPECT_EQ(got.substr(got.size() - file.size()), file) << c.name;
    }
    // 600 characters cannot fit the 512-byte buffer; the call must report failure and not return a
    // shortened name, which could coincide with that of another lock.
    const std::string tooLong(600, 'x');
    char path[512];
    EXPECT_FALSE(os::namedLockPath(tooLong.c_str(), path, sizeof path));
}

TEST(Helpers, NullDoesNothing)
{
    {
        cMutexHelper mutexHelper(nullptr);
        cCriticalHelper criticalHelper(nullptr);
    }
    SUCCEED();
}

TEST(Critical, IsRecursiveAndExcludes)
{
    // The spin count may only change how a thread waits, so both values must give the same
    // exclusion and recursion.
    const uint32_t spins[] = {0, 4000};
    for (uint32_t spin : spins) {
        cCritical critical(spin);
        critical.on();
        critical.on();
        critical.off();
        std::atomic<bool> acquired{false};
        std::thread contender([&] {
            cCriticalHelper hold(&critical);
            acquired = true;
        });
        settle();
        EXPECT_FALSE(acquired.load()) << "spin " << spin;
        critical.off();
        contender.join();
        EXPECT_TRUE(acquired.load()) << "spin " << spin;
    }
}

// Run under the sanitiser build too: lost updates or races show there.
TEST(Locks, ManyThreadsCountExactly)
{
    // Each counter must end at exactly 8 * 20000 = 160000.
    constexpr int kThreads = 8, kRounds = 20000;
    cMutex mutex;
    cCritical plain, spinning(4000);
    // Plain, non-atomic counters on purpose: each has its own lock, and only that lock keeps the
    // increments from overwriting one another.
    long mutexCount = 0, plainCount = 0, spinCount = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                {
                    cMutexHelper hold(&mutex);
                    ++mutexCount;
                }
                {
                    cCriticalHelper hold(&plain);
                    ++plainCount;
                }
                {
                    cCriticalHelper hold(&spinning);
                    ++spinCount;
                }
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mutexCount, kThreads * kRounds);
    EXPECT_EQ(plainCount, kThreads * kRounds);
    EXPECT_EQ(spinCount, kThreads * kRounds);
}

} // namespace
