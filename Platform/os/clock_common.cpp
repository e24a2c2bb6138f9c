// The fake clock, shared by both backends.
#include "clock.h"

#include <atomic>
#include <mutex>

namespace os {

namespace {

constexpr uint64_t kNanosecondsPerMillisecond = 1000000;

std::atomic<bool> gFake{false};
std::atomic<uint64_t> gFakeNanoseconds{0};

// Guards gFakeLocalBase and gFakeLocalSetAt, which belong together: the base is the local time at
// the moment the fake count stood at gFakeLocalSetAt.
std::mutex gFakeLocalMutex;
LocalTime gFakeLocalBase{2000, 1, 1, 6, 0, 0, 0, 0};
uint64_t gFakeLocalSetAt = 0;

// Calendar arithmetic on a proleptic Gregorian calendar (days since 1970-01-01).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, so a leap day falls at the very end. 2000-01-01 becomes year
    // 1999, era 4, year of era 399, day of year 306 and day of era 146037, which gives 10957 days.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // belongs to era -1, not 0.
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
    // Takes out the leap days gone by before dividing by 365. The last term keeps the era's final
    // day, 146096, in year 399 instead of 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula of daysFromCivil: day of year 306 gives index 10, which is
    // January, day 1.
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
    // When the clock was set back behind the base, the unsigned difference would wrap, so local
    // time stays at the base instead.
    const uint64_t elapsedMs = now > gFakeLocalSetAt ? (now - gFakeLocalSetAt) / kNanosecondsPerMillisecond : 0;
    const int64_t baseDays = daysFromCivil(base.year, static_cast<unsigned>(base.month), static_cast<unsigned>(base.day));
    const int64_t baseMs =
        ((static_cast<int64_t>(base.hour) * 60 + base.minute) * 60 + base.second) * 1000 + base.millisecond;
    // Time past midnight carries into the date: 23:59:59.500 plus 1000 ms is 86400500 ms, one day
    // and 500 ms.
    const int64_t totalMs = baseMs + static_cast<int64_t>(elapsedMs);
    const int64_t days = baseDays + totalMs / 86400000;
    int64_t msOfDay = totalMs % 86400000;
    LocalTime result{};
    civilFromDays(days, result.year, result.month, result.day);
    // The 11 is 4 for Thursday plus 7 to keep days before 1970 from going negative: day -1 gives
    // 3, a Wednesday. The base's own dayOfWeek is not used.
    result.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    result.millisecond = static_cast<int>(msOfDay % 1000);
    msOfDay /= 1000;
    result.second = static_cast<int>(msOfDay % 60);
    msOfDay /= 60;
    result.minute = static_cast<int>(msOfDay % 60);
    result.hour = static_cast<int>(msOfDay / 60);
    return result;
}

} // namespace

namespace detail {

bool fakeClockOn()
{
    return gFake.load(std::memory_order_relaxed);
}

uint64_t fakeNanoseconds()
{
    return gFakeNanoseconds.load(std::memory_order_relaxed);
}

LocalTime fakeLocalTime()
{
    // The os:: is needed: the bare name would find this function itself and recurse without end.
    return os::fakeLocalTime();
}

} // namespace detail

void enableFakeClock(uint64_t startNanoseconds)
{
    gFakeNanoseconds.store(startNanoseconds);
    {
        std::lock_guard<std::mutex> lock(gFakeLocalMutex);
        // The local base keeps its date and time, and counts on from the new start.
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
    // gFakeLocalSetAt stays, so the fake local time jumps along with the count.
    gFakeNanoseconds.store(nanoseconds);
}

void setFakeLocalTime(const LocalTime& time)
{
    std::lock_guard<std::mutex> lock(gFakeLocalMutex);
    gFakeLocalBase = time;
    gFakeLocalSetAt = gFakeNanoseconds.load();
}

} // namespace os
