#include "kelCritical.h"
#include "kelMutex.h"
#include "kelSignal.h"
#include "namedLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Kel;

namespace {

// Long enough for a thread that is not blocked to have run.
void settle()
{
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

TEST(Mutex, NamesCannotLeaveTheRuntimeFolder)
{
    struct Case
    {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"plain", "/kel-plain.lock"},
        {"../../etc/passwd", "/kel-______etc_passwd.lock"},
        {"Global\\Engine.Lock", "/kel-Global_Engine_Lock.lock"},
        {"", "/kel-.lock"},
    };
    for (const Case& c : cases) {
        char path[512];
        ASSERT_TRUE(os::namedLockPath(c.name, path, sizeof path)) << c.name;
        const size_t length = std::strlen(path), fileLength = std::strlen(c.file);
        ASSERT_GE(length, fileLength) << c.name;
        EXPECT_STREQ(path + length - fileLength, c.file) << c.name;
    }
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
    constexpr int kThreads = 8, kRounds = 20000;
    cMutex mutex;
    cCritical plain, spinning(4000);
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
