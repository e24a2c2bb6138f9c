/*
 * Reads and sets the processors the process and its threads may run on, as 64-bit masks in which
 * bit n stands for processor n. A process-wide set is applied thread by thread to the ids from
 * processThreadIds, then remembered in mMask under the mutex. Later queries answer from that
 * memory instead of asking the system.
 */
#include "affinity.h"

#include "thread.h"

#include <mutex>
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

// Mask 0x5 gives a set holding processors 0 and 2.
cpu_set_t setOf(uint64_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask & (uint64_t(1) << cpu))
            CPU_SET(cpu, &set);
    return set;
}

// Linux keeps affinity per thread; the process's mask is the one it started
// with, or the last one set for the whole process.
class SystemAffinity final : public AffinityBackend
{
public:
    bool processMask(uint64_t& mask) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A failed query leaves mKnown false, so the next call asks the system again.
        if (!mKnown) {
            cpu_set_t set;
            CPU_ZERO(&set);
            if (sched_getaffinity(getpid(), sizeof set, &set) != 0)
                return false;
            mMask = 0;
            for (int cpu = 0; cpu < 64; ++cpu)
                if (CPU_ISSET(cpu, &set))
                    mMask |= uint64_t(1) << cpu;
            mKnown = true;
        }
        mask = mMask;
        return true;
    }

    bool setProcessMask(uint64_t mask) override
    {
        if (mask == 0)
            return false;
        std::vector<uint32_t> threads;
        if (!processThreadIds(threads))
            return false;
        const cpu_set_t set = setOf(mask);
        bool any = false;
        for (uint32_t thread : threads)
            any |= sched_setaffinity(static_cast<pid_t>(thread), sizeof set, &set) == 0;
        // A thread may end between the listing and its sched_setaffinity call, so one success is
        // enough; when none succeeds, the remembered mask stays as it was.
        if (!any)
            return false;
        std::lock_guard<std::mutex> lock(mMutex);
        mMask = mask;
        mKnown = true;
        return true;
    }

    bool setThreadMask(uint32_t threadId, uint64_t mask) override
    {
        // sched_setaffinity takes id 0 as the calling thread, so 0 is refused before it gets
        // there.
        if (threadId == 0 || mask == 0)
            return false;
        const cpu_set_t set = setOf(mask);
        return sched_setaffinity(static_cast<pid_t>(threadId), sizeof set, &set) == 0;
    }

    void yield() override { sched_yield(); }

private:
    std::mutex mMutex;
    bool mKnown = false;
    uint64_t mMask = 0;
};

} // namespace

namespace detail {

AffinityBackend& systemAffinity()
{
    static SystemAffinity backend;
    return backend;
}

} // namespace detail

} // namespace os
