/*
 * Reads and sets processor masks through the Windows affinity calls, keeping no state of its own:
 * the system is asked each time. Masks to be set are first checked for zero and for bits that
 * DWORD_PTR cannot hold.
 */
#include "affinity.h"


#include <windows.h>

namespace os {

namespace {

// Masks of the processor group the process runs in, which holds at most 64.
class SystemAffinity final : public AffinityBackend
{
public:
    bool processMask(uint64_t& mask) override
    {
        DWORD_PTR process = 0, system = 0;
        if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
            return false;
        mask = process;
        return true;
    }

    bool setProcessMask(uint64_t mask) override
    {
        // Without fits, a 32-bit process would cut 0x100000001 down to 1 and set a different mask
        // than the one asked for.
        return mask != 0 && fits(mask) && SetProcessAffinityMask(GetCurrentProcess(), static_cast<DWORD_PTR>(mask)) != 0;
    }

    bool setThreadMask(uint32_t threadId, uint64_t mask) override
    {
        if (threadId == 0 || mask == 0 || !fits(mask))
            return false;
        HANDLE thread = OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, threadId);
        if (!thread)
            return false;
        // The call returns the thread's previous mask, and 0 means failure. The handle is closed
        // on both outcomes.
        const bool set = SetThreadAffinityMask(thread, static_cast<DWORD_PTR>(mask)) != 0;
        CloseHandle(thread);
        return set;
    }

    void yield() override { SwitchToThread(); }

private:
    // A 32-bit process has 32 processors at most.
    static bool fits(uint64_t mask) { return static_cast<uint64_t>(static_cast<DWORD_PTR>(mask)) == mask; }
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
