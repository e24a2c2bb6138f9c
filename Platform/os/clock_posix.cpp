/*
 * Provides the clocks and sleeps on POSIX, from the system or from the fake clock while that is
 * on. The millisecond clock and the performance counter share nowNanoseconds, so they agree on the
 * source. For alertable sleeps there is one slot per thread id: queueAlertableCallback appends to
 * the target's slot and wakes it, and sleepAlertable on that thread takes the callbacks out and
 * runs them. The hook is thread-local, so it is polled by the sleeps of the thread that set it.
 */
#include "clock.h"

#include "thread.h"

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>

namespace os {

namespace detail {
bool fakeClockOn();
uint64_t fakeNanoseconds();
LocalTime fakeLocalTime();
} // namespace detail

namespace {

constexpr uint64_t kNanosecondsPerMillisecond = 1000000;
// A hook is polled in slices so that callbacks queued meanwhile are not held up long.
constexpr uint32_t kHookSliceMilliseconds = 10;
// One microsecond: a thousand fake yields move the millisecond clock by one.
constexpr uint64_t kFakeYieldNanoseconds = 1000;

uint64_t realNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t nowNanoseconds()
{
    return detail::fakeClockOn() ? detail::fakeNanoseconds() : realNanoseconds();
}

// --- Alertable sleeps ------------------------------------------------------------

struct QueuedCallback
{
    AlertableCallback callback;
    void* context;
};

struct AlertableSlot
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QueuedCallback> queue;
};

std::mutex gSlotsMutex;
std::map<uint32_t, std::unique_ptr<AlertableSlot>>& slots()
{
    static auto* table = new std::map<uint32_t, std::unique_ptr<AlertableSlot>>; // outlives every thread
    return *table;
}

// Creates the slot on first use from either side, so a callback can be queued before its thread
// has ever slept. Slots are not removed and live behind a unique_ptr, so the reference stays valid
// after the lock is released.
AlertableSlot& slotOf(uint32_t threadId)
{
    std::lock_guard<std::mutex> lock(gSlotsMutex);
    auto& slot = slots()[threadId];
    if (!slot)
        slot = std::make_unique<AlertableSlot>();
    return *slot;
}

thread_local AlertableHook tHook = nullptr;
thread_local void* tHookContext = nullptr;
thread_local AlertableSlot* tSlot = nullptr;

AlertableSlot& ownSlot()
{
    // Remembered per thread, so later sleeps need neither the map nor its lock.
    if (!tSlot)
        tSlot = &slotOf(currentThreadId());
    return *tSlot;
}

// Runs what is queued for the calling thread; true when anything ran.
bool runQueued(AlertableSlot& slot)
{
    bool ran = false;
    for (;;) {
        QueuedCallback next;
        {
            // The lock covers just the removal. A callback may queue another to its own thread,
            // which would deadlock if the lock were still held; the loop then runs that one too.
            std::lock_guard<std::mutex> lock(slot.mutex);
            if (slot.queue.empty())
                return ran;
            next = slot.queue.front();
            slot.queue.pop_front();
        }
        next.callback(next.context);
        ran = true;
    }
}

} // namespace

uint64_t monotonicMilliseconds()
{
    return nowNanoseconds() / kNanosecondsPerMillisecond;
}

uint32_t systemMilliseconds32()
{
    return static_cast<uint32_t>(monotonicMilliseconds());
}

uint64_t performanceCounter()
{
    return nowNanoseconds();
}

uint64_t performanceFrequency()
{
    return 1000000000u;
}

void sleepMilliseconds(uint32_t milliseconds)
{
    if (detail::fakeClockOn()) {
        // A fake yield moves the clock a little, so loops that yield until a time has passed still end.
        advanceFakeClock(milliseconds ? static_cast<uint64_t>(milliseconds) * kNanosecondsPerMillisecond
                                      : kFakeYieldNanoseconds);
        return;
    }
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // 1500 ms becomes 1 s and 500000000 ns.
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal can cut nanosleep short; it then writes the time left into wait, and the loop
    // sleeps the rest.
    while (nanosleep(&wait, &wait) != 0) {
    }
}

bool sleepAlertable(uint32_t milliseconds)
{
    AlertableSlot& slot = ownSlot();
    // Callbacks queued earlier end the sleep before any waiting, with the fake clock as well.
    if (runQueued(slot))
        return true;
    if (detail::fakeClockOn()) {
        // The hook may block for 0 ms here, so no real time is spent; when it delivers something,
        // the fake clock does not move.
        if (tHook && tHook(tHookContext, 0))
            return true;
        advanceFakeClock(static_cast<uint64_t>(milliseconds) * kNanosecondsPerMillisecond);
        return false;
    }
    const uint64_t deadline = realNanoseconds() + static_cast<uint64_t>(milliseconds) * kNanosecondsPerMillisecond;
    for (;;) {
        const uint64_t now = realNanoseconds();
        // Rounded up, so 2.3 ms left counts as 3: rounding down would give 0 for the last fraction
        // and end the sleep early.
        const uint64_t remainingMs = now >= deadline ? 0 : (deadline - now + kNanosecondsPerMillisecond - 1) /
                                                               kNanosecondsPerMillisecond;
        if (tHook) {
            // With 25 ms left the hook is offered 10, 10 and then about 5 ms, and the queue is
            // looked at after each slice.
            const uint32_t slice = static_cast<uint32_t>(remainingMs < kHookSliceMilliseconds ? remainingMs
                                                                                               : kHookSliceMilliseconds);
            if (tHook(tHookContext, slice))
                return true;
        } else if (remainingMs > 0) {
            std::unique_lock<std::mutex> lock(slot.mutex);
            // The queue is tested under its mutex before waiting, so a callback queued since the
            // last runQueued is not missed, and a spurious wake does not end the wait.
            slot.wake.wait_for(lock, std::chrono::milliseconds(remainingMs), [&] { return !slot.queue.empty(); });
        }
        if (runQueued(slot))
            return true;
        // Tested after the hook and the queue, so a sleep of 0 still polls both once, and a
        // callback arriving right at the deadline still counts.
        if (remainingMs == 0) {
            if (milliseconds == 0 && !tHook)
                sched_yield();
            return false;
        }
    }
}

bool queueAlertableCallback(uint32_t threadId, AlertableCallback callback, void* context)
{
    // True means that the callback was queued; whether a thread with this id exists is not
    // checked.
    if (threadId == 0 || !callback)
        return false;
    AlertableSlot& slot = slotOf(threadId);
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        slot.queue.push_back({callback, context});
    }
    // Notified after the unlock, so the woken thread can take the mutex at once.
    slot.wake.notify_all();
    return true;
}

void setAlertableHook(AlertableHook hook, void* context)
{
    tHook = hook;
    tHookContext = hook ? context : nullptr;
}

LocalTime localTime()
{
    if (detail::fakeClockOn())
        return detail::fakeLocalTime();
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    LocalTime result{};
    // tm counts years from 1900 and months from 0: 126 and 0 mean January 2026.
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.dayOfWeek = parts.tm_wday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec > 59 ? 59 : parts.tm_sec; // a leap second stays within the minute
    result.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return result;
}

} // namespace os
