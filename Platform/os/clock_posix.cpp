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

namespace {

constexpr uint64_t kNanosecondsPerMillisecond = 1000000;
// A hook is polled in slices so that callbacks queued meanwhile are not held up long.
constexpr uint32_t kHookSliceMilliseconds = 10;
constexpr uint64_t kFakeYieldNanoseconds = 1000;

std::atomic<bool> gFake{false};
std::atomic<uint64_t> gFakeNanoseconds{0};

std::mutex gFakeLocalMutex;
LocalTime gFakeLocalBase{2000, 1, 1, 6, 0, 0, 0, 0};
uint64_t gFakeLocalSetAt = 0;

uint64_t realNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t nowNanoseconds()
{
    return gFake.load(std::memory_order_relaxed) ? gFakeNanoseconds.load(std::memory_order_relaxed)
                                                  : realNanoseconds();
}

// Calendar arithmetic on a proleptic Gregorian calendar (days since 1970-01-01).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

void civilFromDays(int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2));
}

LocalTime fakeLocalTime()
{
    std::lock_guard<std::mutex> lock(gFakeLocalMutex);
    const LocalTime& base = gFakeLocalBase;
    const uint64_t now = gFakeNanoseconds.load();
    const uint64_t elapsedMs = now > gFakeLocalSetAt ? (now - gFakeLocalSetAt) / kNanosecondsPerMillisecond : 0;
    const int64_t baseDays = daysFromCivil(base.year, static_cast<unsigned>(base.month), static_cast<unsigned>(base.day));
    const int64_t baseMs =
        ((static_cast<int64_t>(base.hour) * 60 + base.minute) * 60 + base.second) * 1000 + base.millisecond;
    const int64_t totalMs = baseMs + static_cast<int64_t>(elapsedMs);
    const int64_t days = baseDays + totalMs / 86400000;
    int64_t msOfDay = totalMs % 86400000;
    LocalTime result{};
    civilFromDays(days, result.year, result.month, result.day);
    result.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    result.millisecond = static_cast<int>(msOfDay % 1000);
    msOfDay /= 1000;
    result.second = static_cast<int>(msOfDay % 60);
    msOfDay /= 60;
    result.minute = static_cast<int>(msOfDay % 60);
    result.hour = static_cast<int>(msOfDay / 60);
    return result;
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
    if (gFake.load(std::memory_order_relaxed)) {
        // A fake yield moves the clock a little, so loops that yield until a time has passed still end.
        advanceFakeClock(milliseconds ? static_cast<uint64_t>(milliseconds) * kNanosecondsPerMillisecond
                                      : kFakeYieldNanoseconds);
        return;
    }
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

bool sleepAlertable(uint32_t milliseconds)
{
    AlertableSlot& slot = ownSlot();
    if (runQueued(slot))
        return true;
    if (gFake.load(std::memory_order_relaxed)) {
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
        } else if (remainingMs > 0) {
            std::unique_lock<std::mutex> lock(slot.mutex);
            slot.wake.wait_for(lock, std::chrono::milliseconds(remainingMs), [&] { return !slot.queue.empty(); });
        }
        if (runQueued(slot))
            return true;
        if (remainingMs == 0) {
            if (milliseconds == 0 && !tHook)
                sched_yield();
            return false;
        }
    }
}

bool queueAlertableCallback(uint32_t threadId, AlertableCallback callback, void* context)
{
    if (threadId == 0 || !callback)
        return false;
    AlertableSlot& slot = slotOf(threadId);
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        slot.queue.push_back({callback, context});
    }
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
    if (gFake.load(std::memory_order_relaxed))
        return fakeLocalTime();
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    LocalTime result{};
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

void enableFakeClock(uint64_t startNanoseconds)
{
    gFakeNanoseconds.store(startNanoseconds);
    {
        std::lock_guard<std::mutex> lock(gFakeLocalMutex);
        gFakeLocalSetAt = startNanoseconds;
    }
    gFake.store(true);
}

void disableFakeClock()
{
    gFake.store(false);
}

bool isFakeClock()
{
    return gFake.load();
}

void advanceFakeClock(uint64_t nanoseconds)
{
    gFakeNanoseconds.fetch_add(nanoseconds);
}

void setFakeClockNanoseconds(uint64_t nanoseconds)
{
    gFakeNanoseconds.store(nanoseconds);
}

void setFakeLocalTime(const LocalTime& time)
{
    std::lock_guard<std::mutex> lock(gFakeLocalMutex);
    gFakeLocalBase = time;
    gFakeLocalSetAt = gFakeNanoseconds.load();
}

} // namespace os
