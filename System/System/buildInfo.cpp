/*
 * Turns date and time texts into numeric fields and a day count, and stores that count in a
 * version. BuildDate and BuildNumber share one month lookup and one number reader, which work at
 * fixed text positions. Constructing a BuildNumber writes the shared gBuildNumber, and a
 * BuildVersion set without a date takes whatever that holds at the moment, so their order matters.
 * Setting a breakpoint just reports failure.
 */
#include "buildInfo.h"

#include <cmath>
#include <cstring>

namespace Kel {

namespace {

const char* const kOwnDate = __DATE__;
const char* const kOwnTime = __TIME__;

const char kMonthNames[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// The month index 0..11 of the first three letters; none of the first eleven
// is December. Also the days of the year before that month.
int monthOf(const char* date, int* daysBefore)
{
    int m = 0;
    int days = 0;
    for (; m < 11; ++m) {
        const char* name = kMonthNames[m];
        bool equal = true;
        for (int i = 0; i < 3 && equal; ++i)
            equal = date[i] != '\0' && asciiLower(date[i]) == asciiLower(name[i]);
        if (equal)
            break;
        days += kMonthLengths[m];
    }
    if (daysBefore)
        *daysBefore = days;
    return m;
}

// atoi of the text from index at, or 0 when the text ends before it.
int64_t numberAt(const char* text, size_t at)
{
    // This keeps text + at inside the string. A space-padded day such as " 4" still reads as 4,
    // because leading blanks are skipped.
    if (std::strlen(text) <= at)
        return 0;
    const char* p = text + at;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int64_t value = 0;
    // Stopping once value reaches INT32_MAX bounds the result: the last step gives at most about
    // 2.1e10, which fits int64_t however many digits follow.
    for (; *p >= '0' && *p <= '9' && value < INT32_MAX; ++p)
        value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

void copyStamp(char (&target)[32], const char* text)
{
    std::strncpy(target, text, sizeof target - 1);
    target[sizeof target - 1] = '\0';
}

} // namespace

// --- BuildDate ----------------------------------------------------------------

BuildDate::BuildDate()
{
    set(nullptr, nullptr);
}

BuildDate::BuildDate(const char* date_, const char* time_)
{
    set(date_, time_);
}

void BuildDate::set(const char* date_, const char* time_)
{
    copyStamp(date, date_ ? date_ : kOwnDate);
    copyStamp(time, time_ ? time_ : kOwnTime);
    month = uint16_t(monthOf(date, nullptr) + 1);
    day = uint16_t(numberAt(date, 4));
    year = uint16_t(numberAt(date, 7));
    hour = uint16_t(numberAt(time, 0));
    minute = uint16_t(numberAt(time, 3));
    second = uint16_t(numberAt(time, 6));
}

// --- BuildNumber --------------------------------------------------------------

BuildNumber::BuildNumber()
{
    gBuildNumber = computeBuildNumber(nullptr);
}

int32_t BuildNumber::computeBuildNumber(const char* date)
{
    if (!date)
        date = kOwnDate;
    int daysBefore = 0;
    const int m = monthOf(date, &daysBefore);
    const int64_t day = numberAt(date, 4);
    const int64_t y = numberAt(date, 7) - 1900;
    // For "Aug 21 2008", 212 + 21 - 1 is 232 and trunc(107 * 365.25) is 39081, together 39313. The
    // leap day below makes 39314, and subtracting 37958 leaves 1356.
    int64_t n = daysBefore + day - 1 + int64_t(std::trunc(double(y - 1) * 365.25));
    // kMonthLengths gives February 28 days, so from March on (m > 1) a leap year needs one more.
    if (y % 4 == 0 && m > 1)
        ++n;
    n -= 37958;
    return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : int32_t(n);
}

int32_t BuildNumber::getBuildNumber()
{
    return gBuildNumber;
}

// --- BuildVersion -------------------------------------------------------------

BuildVersion::BuildVersion() : major(0), minor(0), patch(0), build(0) {}

BuildVersion::BuildVersion(uint8_t major_, uint8_t minor_, uint8_t patch_, const char* date)
{
    set(major_, minor_, patch_, date);
}

void BuildVersion::set(uint8_t major_, uint8_t minor_, uint8_t patch_, const char* date)
{
    major = major_;
    minor = minor_;
    patch = patch_;
    // The cast wraps dates before the zero day: -1 becomes 65535.
    build = uint16_t(date ? BuildNumber::computeBuildNumber(date) : BuildNumber::gBuildNumber);
}

// --- Breakpoint ---------------------------------------------------------------

Breakpoint::Breakpoint() : mSlot(-1) {}

Breakpoint::Breakpoint(void*, uint32_t, Condition) : mSlot(-1) {}

Breakpoint::~Breakpoint() = default;

bool Breakpoint::set(void*, uint32_t, Condition)
{
    return false;
}

void Breakpoint::clear() {}

bool Breakpoint::singleStep()
{
    return false;
}

void Breakpoint::setBits(uint32_t& word, int shift, int count, uint32_t bits)
{
    if (shift < 0 || shift > 31)
        return;
    // Shifting a 32-bit value by 32 is undefined, hence the separate full-width case. The caller
    // keeps bits within count bits, as it is not masked here. Word 0xFF with shift 4, count 2 and
    // bits 1 becomes 0xDF.
    const uint32_t mask = count >= 32 ? 0xFFFFFFFFu : count <= 0 ? 0u : (1u << count) - 1u;
    word = (word & ~(mask << shift)) | (bits << shift);
}

} // namespace Kel
