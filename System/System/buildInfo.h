// A build's stamp: its date and time texts and fields, a day-based build
// number, a version of three numbers plus that build number, and a stub for
// hardware data breakpoints. Plain values, any thread. Nothing fails: texts
// too short for a field give 0 for it, and the text copies stay terminated.
#pragma once

#include "kelExport.h"

#include <cstdint>

namespace Kel {

class KEL_API BuildDate
{
public:
    // The library's own build date and time.
    BuildDate();
    // Stamps as "Aug 21 2008" and "14:17:42"; null stands for the library's own.
    BuildDate(const char* date, const char* time);
    void set(const char* date, const char* time);

    char date[32];
    char time[32];
    uint16_t day;
    uint16_t month;
    uint16_t year;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
};

class KEL_API BuildNumber
{
public:
    // Recomputes gBuildNumber from the library's own build date.
    BuildNumber();

    // Days since 4 December 2004 ("Dec  4 2004" is 0); null is the library's date.
    static int32_t computeBuildNumber(const char* date);
    static int32_t getBuildNumber();

    static int32_t gBuildNumber;
};

class KEL_API BuildVersion
{
public:
    BuildVersion();
    // build: the number of the date, or without one the low 16 bits of gBuildNumber.
    BuildVersion(uint8_t major, uint8_t minor, uint8_t patch, const char* date = nullptr);
    void set(uint8_t major, uint8_t minor, uint8_t patch, const char* date = nullptr);

    uint8_t major;
    uint8_t minor;
    uint8_t patch;
    uint16_t build;
};

// Hardware data breakpoints are not set on this platform: every request fails.
class KEL_API Breakpoint
{
public:
    enum Condition { CONDITION_EXECUTE = 0, CONDITION_WRITE = 1, CONDITION_READ_WRITE = 3 };

    Breakpoint();
    Breakpoint(void* address, uint32_t size, Condition condition);
    ~Breakpoint();

    bool set(void* address, uint32_t size, Condition condition);
    void clear();
    static bool singleStep();

protected:
    // word := (word & ~(((1 << count) - 1) << shift)) | (bits << shift); a count
    // of 32 or more means every bit, and a shift outside 0..31 changes nothing.
    static void setBits(uint32_t& word, int shift, int count, uint32_t bits);

    int32_t mSlot;
};

} // namespace Kel
