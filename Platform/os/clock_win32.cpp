#include "clock.h"

#include "thread.h"

#include <windows.h>

#include <mmsystem.h>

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
constexpr uint64_t kFakeYieldNanoseconds = 1000;

// Sleeps and waits keep to the millisecond while the library is loaded, not to
// the scheduler's default tick of about 15.6 ms.
struct TimerPeriod
{
    TimerPeriod() { timeBeginPeriod(1); }
    ~TimerPeriod() { timeEndPeriod(1); }
};
const TimerPeriod gTimerPeriod;

uint64_t counterFrequency()
{
    static const uint64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return static_cast<uint64_t>(value.QuadPart);
    }();
    return frequency;
}

uint64_t realNanoseconds()
{
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    const uint64_t ticks = static_cast<uint64_t>(value.QuadPart);
    const uint64_t frequency = counterFrequency();
    // Split, so that the product cannot overflow after a long uptime.
    return ticks / frequency * 1000000000u + ticks % frequency * 1000000000u / frequency;
}

uint64_t nowNanoseconds()
{
    return detail::fakeClockOn() ? detail::fakeNanoseconds() : realNanoseconds();
}

thread_local AlertableHook tHook = nullptr;
thread_local void* tHookContext = nullptr;

struct QueuedCallback
{
    AlertableCallback callback;
    void* context;
};

void CALLBACK runQueuedCallback(ULONG_PTR argument)
{
    auto* queued = reinterpret_cast<QueuedCallback*>(argument);
    const QueuedCallback call = *queued;
    delete queued;
    call.callback(call.context);
}

// Runs the thread's queued calls and completion routines that are ready; true when any ran.
bool runQueued(DWORD milliseconds)
{
    return SleepEx(milliseconds, TRUE) == WAIT_IO_COMPLETION;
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
        SwitchToThread();
        return;
    }
    // Sleep may wake a little early on the timer's granularity; the promise is "at least".
    const uint64_t deadline = realNanoseconds() + static_cast<uint64_t>(milliseconds) * kNanosecondsPerMillisecond;
    for (uint64_t now = realNanoseconds(); now < deadline; now = realNanoseconds())
        Sleep(static_cast<DWORD>((deadline - now + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond));
}

bool sleepAlertable(uint32_t milliseconds)
{
    if (runQueued(0))
        return true;
    if (detail::fakeClockOn()) {
        if (tHook && tHook(tHookContext, 0))
            return true;
        advanceFakeClock(static_cast<uint64_t>(milliseconds) * kNanosecondsPerMillisecond);
        return false;
    }
    const uint64_t deadline = realNanoseconds() + static_cast<uint64_t>(milliseconds) * kNanosecondsPerMillisecond;
    for (;;) {
        const uint64_t now = realNanoseconds();
        const uint64_t remainingMs = now >= deadline ? 0 : (deadline - now + kNanosecondsPerMillisecond - 1) /
                                                               kNanosecondsPerMillisecond;
        if (tHook) {
            const uint32_t slice = static_cast<uint32_t>(remainingMs < kHookSliceMilliseconds ? remainingMs
                                                                                               : kHookSliceMilliseconds);
            if (tHook(tHookContext, slice))
                return true;
            if (runQueued(0))
                return true;
        } else if (runQueued(static_cast<DWORD>(remainingMs))) {
            return true;
        }
        if (remainingMs == 0)
            return false;
    }
}

bool queueAlertableCallback(uint32_t threadId, AlertableCallback callback, void* context)
{
    if (threadId == 0 || !callback)
        return false;
    HANDLE thread = OpenThread(THREAD_SET_CONTEXT, FALSE, threadId);
    if (!thread)
        return false;
    auto* queued = new QueuedCallback{callback, context};
    const bool queuedOk = QueueUserAPC(runQueuedCallback, thread, reinterpret_cast<ULONG_PTR>(queued)) != 0;
    CloseHandle(thread);
    if (!queuedOk)
        delete queued;
    return queuedOk;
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
    SYSTEMTIME now;
    GetLocalTime(&now);
    LocalTime result{};
    result.year = now.wYear;
    result.month = now.wMonth;
    result.day = now.wDay;
    result.dayOfWeek = now.wDayOfWeek;
    result.hour = now.wHour;
    result.minute = now.wMinute;
    result.second = now.wSecond > 59 ? 59 : now.wSecond;
    result.millisecond = now.wMilliseconds;
    return result;
}

} // namespace os
