/*
 * Measures time with two separate clocks and converts the readings to common units. TimerCycle and
 * Timer count ticks of the millisecond system clock and convert them through the TimerInit
 * factors, so init must run before their results mean anything. PerfCounter reads the performance
 * counter and converts with the frequency it stores in start, independent of those factors.
 * Conversions to whole numbers round down and keep the low 32 bits.
 */
#include "timer.h"

#include "clock.h"
#include "cpuBinding.h"
#include "logManager.h"
#include "processorInfo.h"

#include <cinttypes>
#include <cmath>

namespace Kel {

TimerInit::eTimerType TimerInit::gTimerType = TimerInit::TIMER_NONE;
uint64_t TimerInit::gClockSpeed = 0;
double TimerInit::gClockSpeedMicrosecondsMultiplier = 0.0;
double TimerInit::gClockSpeedMillisecondsMultiplier = 0.0;
double TimerInit::gClockSpeedSecondsMultiplier = 0.0;

namespace {

// A double that does not fit is clamped: converting it as it is would be undefined.
uint64_t toUnsigned64(double value)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also gives 0.
    if (!(value > 0.0))
        return 0;
    // The bound is 2 to the power 64, which a double holds exactly; UINT64_MAX itself has no exact
    // double.
    if (value >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

// counts * scale / frequency, exact in its low 32 bits without a 128-bit type:
// whole periods scale in 64 bits (wrapping only above what is kept), the
// remainder below one period rounds down bit by bit where its product would
// not fit.
uint32_t scaleTicks(uint64_t counts, uint64_t scale, uint64_t frequency)
{
    // The frequency must not be 0; the callers check that. For 25 counts at frequency 10 and scale
    // 1000, 2 periods give 2000 and the rest of 5 gives 500, together 2500.
    const uint64_t periods = counts / frequency, rest = counts % frequency;
    if (rest <= UINT64_MAX / scale)
        return static_cast<uint32_t>(periods * scale + rest * scale / frequency);
    // quotient * frequency + remainder stays rest times the bits of scale read so far; remainder < frequency.
    uint64_t quotient = 0, remainder = 0;
    // Long multiplication from the top bit of scale, dividing as it goes. With rest 7, scale 3 and
    // frequency 10, the first set bit leaves remainder 7. The next doubles it to 14, which is
    // quotient 1 and remainder 4, then adds 7 for quotient 2 and remainder 1, matching 21 / 10.
    for (int bit = 63; bit >= 0; --bit) {
        quotient <<= 1;
        // Comparing with frequency - remainder asks whether the doubled remainder reaches
        // frequency without forming the double, which could overflow for a large frequency. The
        // addition of rest below uses the same trick.
        if (remainder >= frequency - remainder) {
            remainder -= frequency - remainder;
            ++quotient;
        } else {
            remainder += remainder;
        }
        if ((scale >> bit) & 1) {
            if (remainder >= frequency - rest) {
                remainder -= frequency - rest;
                ++quotient;
            } else {
                remainder += rest;
            }
        }
    }
    return static_cast<uint32_t>(periods * scale + quotient);
}

} // namespace

TimerInit::TimerInit() = default;
TimerInit::~TimerInit() = default;

void TimerInit::init(eTimerType type)
{
    gTimerType = type;
    // A missing ProcessorInfo would be dereferenced as null; its speed then counts as unknown.
    gClockSpeed = ProcessorInfo::InstanceActive() ? static_cast<uint64_t>(ProcessorInfo::Instance().getCycles()) : 0;
    // One tick is one millisecond, so the factors are fixed and depend on neither the type nor the
    // processor speed, which are just recorded.
    gClockSpeedMicrosecondsMultiplier = 1000.0;
    gClockSpeedMillisecondsMultiplier = 1.0;
    gClockSpeedSecondsMultiplier = 0.001;
}

void TimerInit::debugLog()
{
    // 64-bit counts print with PRIu64: glibc reads the original "%I64d" as a width.
    logMessage(3, "timer=%d running on %dMhz (Cycles:%" PRIu64 ")\n", static_cast<int>(gTimerType),
               static_cast<int>(gClockSpeed / 1000000), gClockSpeed);
    for (const sTimerCpu& record : gTimerCpu) {
        // The records are filled from the front; a zero count marks the end of the list.
        if (record.count == 0)
            break;
        logMessage(3, "times=%" PRIu64 " apic=0x%x mhz:%d\n", record.count, static_cast<unsigned>(record.apicId),
                   static_cast<int>(record.clockRate / 1000000));
    }
}

void TimerInit::reset()
{
    gTimerType = TIMER_NONE;
    gClockSpeed = 0;
    gClockSpeedMicrosecondsMultiplier = 0.0;
    gClockSpeedMillisecondsMultiplier = 0.0;
    gClockSpeedSecondsMultiplier = 0.0;
}

// --- TimerCycle ------------------------------------------------------------------

TimerCycle::TimerCycle(float milliseconds)
{
    init(milliseconds);
}

TimerCycle TimerCycle::fromTicks(uint64_t ticks)
{
    TimerCycle cycle;
    cycle.mTicks = ticks;
    return cycle;
}

void TimerCycle::init(float milliseconds)
{
    const double factor = TimerInit::gClockSpeedMillisecondsMultiplier;
    // A factor of 0 means init has not run, and the test avoids dividing by it. Negative times
    // become 0 and fractions are dropped: 2.5 ms gives 2 ticks at factor 1.
    mTicks = factor > 0.0 ? toUnsigned64(static_cast<double>(milliseconds) / factor) : 0;
}

void TimerCycle::init()
{
    mTicks = os::systemMilliseconds32();
}

void TimerCycle::sample()
{
    mTicks = os::systemMilliseconds32();
}

TimerCycle& TimerCycle::operator+=(const TimerCycle& other)
{
    mTicks += other.mTicks;
    return *this;
}

TimerCycle& TimerCycle::operator-=(const TimerCycle& other)
{
    mTicks -= other.mTicks;
    return *this;
}

void TimerCycle::add(const TimerCycle& a, const TimerCycle& b, TimerCycle& result)
{
    result.mTicks = a.mTicks + b.mTicks;
}

void TimerCycle::sub(const TimerCycle& a, const TimerCycle& b, TimerCycle& result)
{
    // The subtraction is unsigned, so a must be the later reading; a negative result would wrap to
    // a huge count.
    result.mTicks = a.mTicks - b.mTicks;
}

uint32_t TimerCycle::getMicroseconds() const
{
    // The result wraps after about 71 minutes: 5,000,000 ticks are 5,000,000,000 microseconds, of
    // which 705,032,704 remain in 32 bits. Use the floating-point form for longer spans.
    return static_cast<uint32_t>(toUnsigned64(getMicrosecondsF()));
}

uint32_t TimerCycle::getMilliseconds() const
{
    return static_cast<uint32_t>(toUnsigned64(getMillisecondsF()));
}

double TimerCycle::getMicrosecondsF() const
{
    return static_cast<double>(mTicks) * TimerInit::gClockSpeedMicrosecondsMultiplier;
}

double TimerCycle::getMillisecondsF() const
{
    return static_cast<double>(mTicks) * TimerInit::gClockSpeedMillisecondsMultiplier;
}

double TimerCycle::getSeconds() const
{
    return static_cast<double>(mTicks) * TimerInit::gClockSpeedSecondsMultiplier;
}

// --- Timer -----------------------------------------------------------------------

void Timer::start()
{
    mStart.sample();
}

void Timer::end()
{
    mNow.sample();
    // The start reading is overwritten by the duration, so another end needs a new start or
    // endAsStart first.
    mStart = mNow - mStart;
}

void Timer::endAsStart()
{
    // Reuses the last reading instead of sampling again, so no time is lost between laps. Start at
    // 100 and end at 130 give 30; after this call, an end at 150 gives 20. Read the duration
    // before calling it.
    mStart = mNow;
}

TimerCycle Timer::getDurationInProgress()
{
    // The start reading is kept, so this can be called repeatedly during a measurement.
    mNow.sample();
    mDuration = mNow - mStart;
    return mDuration;
}

// --- PerfCounter -----------------------------------------------------------------

uint64_t PerfCounter::getTickCounter()
{
    cCpuBinding::bindCurrentThread(cCpuBinding::BIND_AUTOMATIC);
    return os::performanceCounter();
}

void PerfCounter::start()
{
    mStart = getTickCounter();
    // Until this is set the frequency is 0 and the conversions return 0.
    mFrequency = os::performanceFrequency();
}

uint64_t PerfCounter::getDurationInProgress() const
{
    return getTickCounter() - mStart;
}

void PerfCounter::end()
{
    // Unlike Timer::end this leaves the start reading alone, so a further end measures from the
    // same start.
    mDuration = getTickCounter() - mStart;
}

// counts x 1000000 leaves 64 bits after five hours of nanoseconds.
uint32_t PerfCounter::ticksToMicroseconds(uint64_t counts) const
{
    return mFrequency ? scaleTicks(counts, 1000000u, mFrequency) : 0;
}

uint32_t PerfCounter::ticksToMilliseconds(uint64_t counts) const
{
    return mFrequency ? scaleTicks(counts, 1000u, mFrequency) : 0;
}

float PerfCounter::ticksToMicrosecondsF(uint64_t counts) const
{
    return mFrequency ? static_cast<float>(static_cast<double>(counts) * 1000000.0 / static_cast<double>(mFrequency))
                      : 0.0f;
}

float PerfCounter::ticksToMillisecondsF(uint64_t counts) const
{
    return mFrequency ? static_cast<float>(static_cast<double>(counts) * 1000.0 / static_cast<double>(mFrequency))
                      : 0.0f;
}

float PerfCounter::ticksToSeconds(uint64_t counts) const
{
    return mFrequency ? static_cast<float>(static_cast<double>(counts) / static_cast<double>(mFrequency)) : 0.0f;
}

} // namespace Kel
