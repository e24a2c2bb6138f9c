/*
 * Gives threads processor masks and remembers what each was given, so a mask is applied only when
 * the wanted binding changes. init derives three masks from the process affinity and sets the
 * enabled flag; bindCurrentThread, run by the thread to be bound, checks that flag, then its
 * thread-local cache, then the shared records under the lock. deinit and disable empty the records
 * and advance the generation, which expires every thread's cache at once.
 */
#include "cpuBinding.h"

#include "affinity.h"
#include "thread.h"

#include <atomic>
#include <mutex>

namespace Kel {

namespace {

struct ThreadRecord
{
    uint32_t thread;
    uint32_t binding;
};

struct BindingState
{
    std::atomic<bool> initialised{false};
    std::atomic<bool> enabled{false};
    // Bumped whenever the records are emptied, so each thread's cached binding expires.
    std::atomic<uint32_t> generation{1};
    std::atomic<uint32_t> mainThread{0};
    std::mutex lock;
    uint32_t masks[3] = {0, 0, 0};
    ThreadRecord records[cCpuBinding::kMaxThreads] = {};
    unsigned count = 0;
};

BindingState& state()
{
    static BindingState binding;
    return binding;
}

// What this thread was last bound to, valid while its generation is current. It
// replaces a search of the shared records outside the lock on every reading.
struct CachedBinding
{
    // The shared generation starts at 1, so 0 never matches in a new thread and its first call
    // reaches the records.
    uint32_t generation = 0;
    uint32_t binding = 0;
};
thread_local CachedBinding tCached;

uint32_t lowestBit(uint32_t mask)
{
    // ~mask + 1 is the two's complement negative, which shares only the lowest set bit with mask:
    // 12 gives 4, and 0 gives 0.
    return mask & (~mask + 1);
}

} // namespace

void cCpuBinding::init(bool enable)
{
    BindingState& s = state();
    // Later calls end here until deinit clears the flag, even if the first one left binding off.
    if (s.initialised.exchange(true))
        return;
    if (!enable)
        return;
    uint64_t processMask = 0;
    if (!os::affinity().processMask(processMask))
        return;
    uint32_t mask = static_cast<uint32_t>(processMask);
    if (mask == 0)
        mask = 1;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.masks[BIND_ALL] = mask;
        s.masks[BIND_FIRST] = lowestBit(mask);
        const uint32_t rest = mask & ~s.masks[BIND_FIRST];
        // A process mask of 12 gives 4 as first and 8 as second; with a single processor both
        // masks are the same.
        s.masks[BIND_SECOND] = rest ? lowestBit(rest) : s.masks[BIND_FIRST];
        s.count = 0;
        s.generation.fetch_add(1);
    }
    s.mainThread.store(os::currentThreadId());
    // Set last, so a thread that sees true also sees the finished masks and main thread id.
    s.enabled.store(true);
}

void cCpuBinding::deinit()
{
    BindingState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.enabled.store(false);
    s.initialised.store(false);
    s.count = 0;
    s.generation.fetch_add(1);
}

void cCpuBinding::signalMainThread()
{
    state().mainThread.store(os::currentThreadId());
}

void cCpuBinding::bindCurrentThread(eBinding binding)
{
    BindingState& s = state();
    if (!s.enabled.load(std::memory_order_acquire))
        return;
    const uint32_t self = os::currentThreadId();
    uint32_t resolved = static_cast<uint32_t>(binding);
    if (resolved >= BIND_AUTOMATIC)
        resolved = self == s.mainThread.load(std::memory_order_relaxed) ? BIND_FIRST : BIND_SECOND;
    const uint32_t generation = s.generation.load(std::memory_order_acquire);
    if (tCached.generation == generation && tCached.binding == resolved)
        return;

    std::lock_guard<std::mutex> hold(s.lock);
    // Asked again under the lock, because deinit or disable may have run since the first check.
    if (!s.enabled.load())
        return;
    ThreadRecord* record = nullptr;
    for (unsigned i = 0; i < s.count; ++i)
        if (s.records[i].thread == self) {
            record = &s.records[i];
            break;
        }
    if (record && record->binding == resolved) {
        tCached = {s.generation.load(), resolved};
        return;
    }
    if (!record) {
        if (s.count == kMaxThreads) {
            // Remembered, so an unbound thread does not take the lock on every reading.
            tCached = {s.generation.load(), resolved};
            return;
        }
        record = &s.records[s.count++];
    }
    record->thread = self;
    record->binding = resolved;
    tCached = {s.generation.load(), resolved};
    os::affinity().setThreadMask(self, s.masks[resolved]);
    os::affinity().yield();
}

void cCpuBinding::disable()
{
    BindingState& s = state();
    if (!s.enabled.load())
        return;
    std::lock_guard<std::mutex> hold(s.lock);
    uint64_t processMask = 0;
    // Each recorded thread gets the whole process mask back, which must happen before the records
    // are emptied. deinit, by contrast, leaves the masks in force.
    if (os::affinity().processMask(processMask) && processMask != 0)
        for (unsigned i = 0; i < s.count; ++i)
            os::affinity().setThreadMask(s.records[i].thread, processMask);
    s.enabled.store(false);
    s.count = 0;
    s.generation.fetch_add(1);
}

} // namespace Kel
