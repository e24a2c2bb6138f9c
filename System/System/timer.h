// The engine's clocks: TimerInit's process-wide unit factors, TimerCycle tick
// counts of the millisecond system clock, the Timer stopwatch and the nanosecond
// PerfCounter. Timer, TimerCycle and PerfCounter objects belong to one thread
// each; the TimerInit statics are written once by Root (or TimerInit::init) and
// then read by every thread. Nothing here fails: before the factors are set
// every conversion is 0.
#pragma once

#include "kelExport.h"

#include <cstdint>

namespace Kel {

class KEL_API TimerInit
{
public:
    enum eTimerType { TIMER_NONE = 0, TIMER_PERFORMANCE_COUNTER = 1, TIMER_TIME_STAMP = 2, TIMER_MULTIMEDIA = 3 };

    struct sTimerCpu
    {
        uint64_t count;
        uint8_t apicId;
        uint64_t clockRate; // Hz
    };

    static constexpr unsigned kTimerCpuCount = 32;

    static eTimerType gTimerType;
    static uint64_t gClockSpeed;
    static double gClockSpeedMicrosecondsMultiplier;
    static double gClockSpeedMillisecondsMultiplier;
    static double gClockSpeedSecondsMultiplier;
    static sTimerCpu gTimerCpu[kTimerCpuCount];

    // The library's one object holds the system timer at 1 ms resolution for its
    // lifetime. Linux timers have that resolution already, so it has nothing to do.
    TimerInit();
    ~TimerInit();

    // Needs the ProcessorInfo singleton for the clock speed.
    static void init(eTimerType type);
    static void debugLog();
    // Clears the type, the clock speed and the factors (tests).
    static void reset();
};

class KEL_API TimerCycle
{
public:
    TimerCycle() = default;
    explicit TimerCycle(float milliseconds);
    static TimerCycle fromTicks(uint64_t ticks);

    void init(float milliseconds);
    void init();
    void sample();
    uint64_t getTicks() const { return mTicks; }

    bool operator==(const TimerCycle& other) const { return mTicks == other.mTicks; }
    bool operator!=(const TimerCycle& other) const { return mTicks != other.mTicks; }
    bool operator<(const TimerCycle& other) const { return mTicks < other.mTicks; }
    bool operator>(const TimerCycle& other) const { return mTicks > other.mTicks; }
    bool isLessThan(const TimerCycle& other) const { return mTicks < other.mTicks; }

    TimerCycle operator+(const TimerCycle& other) const { return fromTicks(mTicks + other.mTicks); }
    TimerCycle operator-(const TimerCycle& other) const { return fromTicks(mTicks - other.mTicks); }
    TimerCycle& operator+=(const TimerCycle& other);
    TimerCycle& operator-=(const TimerCycle& other);
    static void add(const TimerCycle& a, const TimerCycle& b, TimerCycle& result);
    static void sub(const TimerCycle& a, const TimerCycle& b, TimerCycle& result);

    uint32_t getMicroseconds() const;
    uint32_t getMilliseconds() const;
    double getMicrosecondsF() const;
    double getMillisecondsF() const;
    double getSeconds() const;

private:
    uint64_t mTicks = 0;
};

class KEL_API Timer
{
public:
    Timer() = default;

    void start();
    // Afterwards the start field holds the measured duration.
    void end();
    void endAsStart();
    TimerCycle getDuration() const { return mStart; }
    TimerCycle getDurationInProgress();

private:
    TimerCycle mStart;
    TimerCycle mNow;
    TimerCycle mDuration;
};

class KEL_API PerfCounter
{
public:
    PerfCounter() = default;

    // Each reading first binds the calling thread (cCpuBinding, automatic).
    static uint64_t getTickCounter();

    void start();
    uint64_t getDurationInProgress() const;
    void end();
    uint64_t getDuration() const { return mDuration; }
    uint64_t getFrequency() const { return mFrequency; }

    uint32_t ticksToMicroseconds(uint64_t counts) const;
    uint32_t ticksToMilliseconds(uint64_t counts) const;
    float ticksToMicrosecondsF(uint64_t counts) const;
    float ticksToMillisecondsF(uint64_t counts) const;
    float ticksToSeconds(uint64_t counts) const;

private:
    uint64_t mStart = 0;
    uint64_t mFrequency = 0;
    uint64_t mDuration = 0;
};

} // namespace Kel
