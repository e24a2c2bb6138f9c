/*
 * Drives cCpuBinding against an affinity backend that records calls, so the mask meant for each
 * thread can be checked. The fixture installs the backend before a test and afterwards
 * deinitialises cCpuBinding before it removes the backend. A test sets the process mask, calls
 * init, binds from its own thread and from short-lived std::threads, then reads the recorded
 * calls. The last test leaves the fixture out and runs without the recording backend.
 */
#include "cpuBinding.h"

#include "affinity.h"
#include "thread.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace Kel;

namespace {

struct RecordingAffinity final : os::AffinityBackend
{
    uint64_t mask = 0;
    bool queryWorks = true;
    // Guards calls while several threads bind at once. The tests read calls without it, which
    // works because the binding threads have been joined by then.
    std::mutex lock;
    std::vector<std::pair<uint32_t, uint64_t>> calls;

    bool processMask(uint64_t& out) override
    {
        // The mask is written even if the query is set to fail, so a caller has to go by the
        // return value.
        out = mask;
        return queryWorks;
    }
    bool setProcessMask(uint64_t) override { return true; }
    bool setThreadMask(uint32_t thread, uint64_t threadMask) override
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.emplace_back(thread, threadMask);
        return true;
    }
    void yield() override {}
};

struct CpuBinding : ::testing::Test
{
    RecordingAffinity backend;
    void SetUp() override { os::setAffinityBackend(&backend); }
    void TearDown() override
    {
        // An init does nothing while an earlier one still stands, so without this deinit the next
        // test would run on the state of this one.
        cCpuBinding::deinit();
        os::setAffinityBackend(nullptr);
    }
    // Later bindings replace earlier ones, so the last recorded call counts. The result is 0 if no
    // call names the thread.
    uint64_t maskOf(uint32_t thread)
    {
        uint64_t last = 0;
        for (auto& call : backend.calls)
            if (call.first == thread)
                last = call.second;
        return last;
    }
};

TEST_F(CpuBinding, FirstAndSecondProcessorsComeFromTheProcessMask)
{
    struct Case
    {
        const char* name;
        uint64_t processMask;
        uint64_t first, second;
    };
    // The test's own thread, which runs init and binds first, gets the lowest set bit and the
    // second thread the next one. The sparse mask has bits 1, 30, 32 and 63, which gives 0x2 and
    // 0x40000000. With one bit set, both threads share it.
    const Case cases[] = {
        {"processors 8 and 9", 0x300, 0x100, 0x200},
        {"single processor", 0x10, 0x10, 0x10},
        {"empty mask counts as processor 0", 0, 0x1, 0x1},
        {"highest of 32 bits", 0x80000000u, 0x80000000u, 0x80000000u},
        {"sparse", 0x8000000100000000ull | 0x40000002u, 0x2, 0x40000000},
    };
    for (const Case& c : cases) {
        backend.mask = c.processMask;
        backend.calls.clear();
        cCpuBinding::init(true);
        cCpuBinding::bindCurrentThread(cCpuBinding::BIND_AUTOMATIC);
        uint32_t other = 0;
        // Joined at once, so this thread binds second and other is filled in before it is read.
        std::thread([&] {
            other = os::currentThreadId();
            cCpuBinding::bindCurrentThread(cCpuBinding::BIND_AUTOMATIC);
        }).join();
        EXPECT_EQ(maskOf(os::currentThreadId()), c.first) << c.name;
        EXPECT_EQ(maskOf(other), c.second) << c.name;
        cCpuBinding::deinit();
    }
}

TEST_F(CpuBinding, MainThreadIsBoundOnce)
{
    backend.mask = 0xF;
    cCpuBinding::init(true);
    for (int i = 0; i < 5; ++i)
        cCpuBinding::bindCurrentThread(cCpuBinding::BIND_AUTOMATIC);
    ASSERT_EQ(backend.calls.size(), 1u);
    EXPECT_EQ(backend.calls[0].second, 0x1u);
    // Another binding of the same thread changes its record.
    cCpuBinding::bindCurrentThread(cCpuBinding::BIND_ALL);
    ASSERT_EQ(backend.calls.size(), 2u);
    EXPECT_EQ(backend.calls[1].second, 0xFu);
}

TEST_F(CpuBinding, SeventeenthThreadStaysUnbound)
{
    backend.mask = 0x3;
    cCpuBinding::init(true);
    std::vector<uint32_t> ids;
    // The threads run one after another, yet the last finds no room: a thread that has ended keeps
    // its place. The second bind call of each adds no record.
    for (unsigned i = 0; i < cCpuBinding::kMaxThreads + 1; ++i)
        std::thread([&] {
            ids.push_back(os::currentThreadId());
            cCpuBinding::bindCurrentThread(cCpuBinding::BIND_AUTOMATIC);
            cCpuBinding::bindCurrentThread(cCpuBinding::BIND_AUTOMATIC);
        }).join();
    EXPECT_EQ(backend.calls.size(), cCpuBinding::kMaxThreads);
    EXPECT_EQ(maskOf(ids.back()), 0u);
}

TEST_F(CpuBinding, DisableGivesBackTheProcessMaskAndStopsBinding)
{
    backend.mask = 0x300;
    cCpuBinding::init(true);
    cCpuBinding::bindCurrentThread(cCpuBinding::BIND_AUTOMATIC);
    uint32_t other = 0;
    std::thread([&] {
        other = os::currentThreadId();
        cCpuBinding::bindCurrentThread(cCpuBinding::BIND_AUTOMATIC);
    }).join();
    backend.mask = 0x700; // read anew
    cCpuBinding::disable();
    // The thread that has already ended gets the new mask too, so disable goes through the
    // recorded threads and not just the caller.
    EXPECT_EQ(maskOf(os::currentThreadId()), 0x700u);
    EXPECT_EQ(maskOf(other), 0x700u);
    const size_t calls = backend.calls.size();
    cCpuBinding::bindCurrentThread(cCpuBinding::BIND_FIRST);
    EXPECT_EQ(backend.calls.size(), calls);
}

TEST_F(CpuBinding, OffUnlessEnabledAtTheFirstInit)
{
    backend.mask = 0x3;
    cCpuBinding::init(false);
    cCpuBinding::init(true); // the lock exists: nothing happens
    cCpuBinding::bindCurrentThread(cCpuBinding::BIND_FIRST);
    EXPECT_TRUE(backend.calls.empty());
    // Ends the first init, so that the next one takes effect and reaches the failing query.
    cCpuBinding::deinit();
    backend.queryWorks = false;
    cCpuBinding::init(true);
    cCpuBinding::bindCurrentThread(cCpuBinding::BIND_FIRST);
    EXPECT_TRUE(backend.calls.empty());
}

TEST_F(CpuBinding, SignalledThreadBecomesMain)
{
    backend.mask = 0x6;
    cCpuBinding::init(true);
    uint32_t other = 0;
    std::thread([&] {
        other = os::currentThreadId();
        // Of the bits in 0x6 the signalling thread gets the lower, 0x2, although another thread
        // called init; that one is left with 0x4.
        cCpuBinding::signalMainThread();
        cCpuBinding::bindCurrentThread(cCpuBinding::BIND_AUTOMATIC);
    }).join();
    cCpuBinding::bindCurrentThread(cCpuBinding::BIND_AUTOMATIC);
    EXPECT_EQ(maskOf(other), 0x2u);
    EXPECT_EQ(maskOf(os::currentThreadId()), 0x4u);
}

TEST_F(CpuBinding, ManyThreadsBindConcurrently)
{
    backend.mask = 0x3;
    cCpuBinding::init(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            // Switching between the two kinds makes each thread change its record again and again
            // while the others do the same.
            for (int i = 0; i < 1000; ++i)
                cCpuBinding::bindCurrentThread(i % 2 ? cCpuBinding::BIND_AUTOMATIC : cCpuBinding::BIND_ALL);
        });
    for (auto& t : threads)
        t.join();
    std::map<uint32_t, int> perThread;
    for (auto& call : backend.calls)
        ++perThread[call.first];
    EXPECT_EQ(perThread.size(), 8u);
}

TEST(CpuBindingSystem, BindsOnThisMachine)
{
    cCpuBinding::init(true);
    cCpuBinding::bindCurrentThread(cCpuBinding::BIND_AUTOMATIC);
    cCpuBinding::disable();
    cCpuBinding::deinit();
    uint64_t mask = 0;
    ASSERT_TRUE(os::affinity().processMask(mask));
    EXPECT_NE(mask, 0u);
}

} // namespace
