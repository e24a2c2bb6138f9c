// The time services: a monotonic millisecond clock with its 32-bit wrapping view,
// a nanosecond performance counter, plain and alertable sleeps and the local time
// of day. Every function may be called from any thread and cannot fail.
// Tests switch all of them to a fake clock at once: a fake sleep advances the
// fake clock instead of waiting, so timing is exact and takes no real time.
#pragma once

#include <cstdint>

namespace os {

// Milliseconds since an arbitrary start; never goes back.
uint64_t monotonicMilliseconds();
// The low 32 bits of monotonicMilliseconds: wraps after about 49.7 days.
uint32_t systemMilliseconds32();

// Nanosecond ticks since an arbitrary start, and their frequency (1e9 per second).
uint64_t performanceCounter();
uint64_t performanceFrequency();

// Sleeps at least the given milliseconds; 0 yields the processor.
void sleepMilliseconds(uint32_t milliseconds);

// Sleeps like sleepMilliseconds, but callbacks queued to the calling thread (and
// sources polled through the thread's alertable hook) are run as soon as they are
// ready, and the sleep then returns early. Returns true when it returned early.
bool sleepAlertable(uint32_t milliseconds);

using AlertableCallback = void (*)(void* context);
// Queues a callback to run on the thread with the given id (os::currentThreadId,
// thread.h) during its next alertable sleep. False when the id is 0.
bool queueAlertableCallback(uint32_t threadId, AlertableCallback callback, void* context);

// A hook of the calling thread, polled during its alertable sleeps: it is handed
// the longest time it may block (milliseconds) and returns true when it delivered
// something. Null removes it. Used by directory watching.
using AlertableHook = bool (*)(void* context, uint32_t waitMilliseconds);
void setAlertableHook(AlertableHook hook, void* context);

struct LocalTime
{
    int year;        // e.g. 2026
    int month;       // 1..12
    int day;         // 1..31
    int dayOfWeek;   // 0 Sunday .. 6 Saturday
    int hour;        // 0..23
    int minute;      // 0..59
    int second;      // 0..59
    int millisecond; // 0..999
};

// The local time of day, to the millisecond.
LocalTime localTime();

// --- Test seam ----------------------------------------------------------------
// While the fake clock is on, the millisecond clock and the performance counter
// read the fake nanosecond count, sleeps advance it, and localTime is the fake
// local time set below advanced by the fake time gone by since it was set.
// A fake sleep of 0 (a yield) advances the clock by one microsecond.
void enableFakeClock(uint64_t startNanoseconds = 0);
void disableFakeClock();
bool isFakeClock();
void advanceFakeClock(uint64_t nanoseconds);
void setFakeClockNanoseconds(uint64_t nanoseconds);
void setFakeLocalTime(const LocalTime& time);

} // namespace os
