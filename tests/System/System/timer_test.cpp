/*
 * Checks the tick arithmetic and unit conversions of TimerCycle, Timer and PerfCounter. The Timers
 * fixture starts the fake clock at 1000 ms and sets the multipliers for one tick per millisecond,
 * so expected values can be worked out by hand. PerfCounter takes its own frequency at start() and
 * counts the same clock in nanoseconds. One last test reads the real counter, where just the order
 * of two readings can be expected.
 */
#include "timer.h"

#include "clock.h"
#include "cpuBinding.h"

#include <gtest/gtest.h>

using namespace Kel;

namespace {

constexpr uint64_t kMs = 1000000; // fake-clock nanoseconds per millisecond

void setFactors()
{
    TimerInit::gClockSpeedMicrosecondsMultiplier = 1000.0;
    TimerInit::gClockSpeedMillisecondsMultiplier = 1.0;
    TimerInit::gClockSpeedSecondsMultiplier = 0.001;
}

struct Timers : ::testing::Test
{
    void SetUp() override
    {
        os::enableFakeClock(1000 * kMs);
        setFactors();
    }
    void TearDown() override
    {
        // The multipliers are static, so they are reset to keep them from reaching other tests.
        TimerInit::reset();
        os::disableFakeClock();
    }
};

TEST_F(Timers, CyclesFromMilliseconds)
{
    struct Case
    {
        const char* name;
        float milliseconds;
        uint64_t ticks;
    };
    // Converting a negative or too large float to an unsigned integer is undefined in C++, so
    // those inputs must be clamped before the cast. The constructor and init() have to agree on
    // each row.
    const Case cases[] = {
        {"fraction truncated", 2.5f, 2},
        {"zero", 0.0f, 0},
        {"negative clamps to zero", -3.0f, 0},
        {"huge clamps", 1e30f, UINT64_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimerCycle(c.milliseconds).getTicks(), c.ticks) << c.name;
        TimerCycle cycle;
        cycle.init(c.milliseconds);
        EXPECT_EQ(cycle.getTicks(), c.ticks) << c.name;
    }
}

TEST_F(Timers, EverythingIsZeroBeforeTheFactors)
{
    // Takes back the multipliers SetUp() installed; without them both directions of conversion
    // yield 0.
    TimerInit::reset();
    EXPECT_EQ(TimerCycle(2.5f).getTicks(), 0u);
    const TimerCycle cycle = TimerCycle::fromTicks(5000);
    EXPECT_EQ(cycle.getMicroseconds(), 0u);
    EXPECT_EQ(cycle.getMilliseconds(), 0u);
    EXPECT_EQ(cycle.getSeconds(), 0.0);
}

TEST_F(Timers, Conversions)
{
    const TimerCycle cycle = TimerCycle::fromTicks(5000);
    EXPECT_EQ(cycle.getMicroseconds(), 5000000u);
    EXPECT_EQ(cycle.getMilliseconds(), 5000u);
    EXPECT_DOUBLE_EQ(cycle.getMicrosecondsF(), 5000000.0);
    EXPECT_DOUBLE_EQ(cycle.getMillisecondsF(), 5000.0);
    EXPECT_DOUBLE_EQ(cycle.getSeconds(), 5.0);
    // 72 minutes of ticks: the microsecond count passes 32 bits, its low bits remain.
    const uint64_t ticks = 72ull * 60 * 1000;
    // 4320000 ticks are 4320000000 microseconds; less 2^32 that leaves 25032704.
    EXPECT_EQ(TimerCycle::fromTicks(ticks).getMicroseconds(), static_cast<uint32_t>(ticks * 1000));
    // Here the product is past 64 bits as well. All ones are expected, as from a clamped value,
    // not the low bits of a wrapped product.
    EXPECT_EQ(TimerCycle::fromTicks(UINT64_MAX).getMicroseconds(), UINT32_MAX);
}

TEST_F(Timers, ArithmeticWrapsAndCompares)
{
    const TimerCycle a = TimerCycle::fromTicks(3), b = TimerCycle::fromTicks(5);
    // 3 - 5 wraps to 2^64 - 2, the usual unsigned result, so a later addition of 5 would bring
    // back 3.
    EXPECT_EQ((a - b).getTicks(), UINT64_MAX - 1);
    EXPECT_EQ((a + b).getTicks(), 8u);
    TimerCycle result;
    TimerCycle::sub(b, a, result);
    EXPECT_EQ(result.getTicks(), 2u);
    TimerCycle::add(a, b, result);
    EXPECT_EQ(result.getTicks(), 8u);
    result += a;
    EXPECT_EQ(result.getTicks(), 11u);
    result -= b;
    EXPECT_EQ(result.getTicks(), 6u);
    EXPECT_TRUE(a < b && b > a && a != b && a.isLessThan(b) && a == TimerCycle::fromTicks(3));
}

TEST_F(Timers, SampleReadsTheSystemClock)
{
    TimerCycle cycle;
    cycle.sample();
    EXPECT_EQ(cycle.getTicks(), 1000u);
    // The fake clock goes from 1000 to 1017, and init() without an argument takes a new reading
    // just as sample() does.
    os::sleepMilliseconds(17);
    cycle.init();
    EXPECT_EQ(cycle.getTicks(), 1017u);
}

TEST_F(Timers, TimerMeasuresOnTheFakeClock)
{
    Timer timer;
    timer.start();
    os::sleepMilliseconds(40);
    EXPECT_EQ(timer.getDurationInProgress().getTicks(), 40u);
    os::sleepMilliseconds(25);
    timer.end();
    EXPECT_EQ(timer.getDuration().getTicks(), 65u);
    // From here getDuration() gives the reading taken by end(), 1000 + 65, and not a span. Time in
    // progress counts from that reading, so 5 ms later it is 1070 - 1065 = 5.
    timer.endAsStart();
    EXPECT_EQ(timer.getDuration().getTicks(), 1065u) << "the last sample is the new start";
    os::sleepMilliseconds(5);
    EXPECT_EQ(timer.getDurationInProgress().getTicks(), 5u);
}

TEST_F(Timers, NeverStartedTimerMeasuresFromZero)
{
    os::sleepMilliseconds(234);
    Timer timer;
    // The start is still zero, so the duration is the clock's own reading, 1000 + 234.
    timer.end();
    EXPECT_EQ(timer.getDuration().getTicks(), 1234u);
}

TEST_F(Timers, PerfCounterOnTheFakeClock)
{
    PerfCounter counter;
    // The frequency is fetched by start(); until then a conversion must return 0 and not divide by
    // zero.
    EXPECT_EQ(counter.ticksToMicroseconds(1000), 0u) << "no frequency before start";
    counter.start();
    EXPECT_EQ(counter.getFrequency(), 1000000000u);
    os::advanceFakeClock(2500000);
    EXPECT_EQ(counter.getDurationInProgress(), 2500000u);
    os::advanceFakeClock(500000);
    counter.end();
    // 2500000 + 500000 nanoseconds, which is 3000 microseconds or 3 milliseconds.
    EXPECT_EQ(counter.getDuration(), 3000000u);
    EXPECT_EQ(counter.ticksToMicroseconds(counter.getDuration()), 3000u);
    EXPECT_EQ(counter.ticksToMilliseconds(counter.getDuration()), 3u);
    EXPECT_FLOAT_EQ(counter.ticksToMicrosecondsF(counter.getDuration()), 3000.0f);
    EXPECT_FLOAT_EQ(counter.ticksToMillisecondsF(counter.getDuration()), 3.0f);
    EXPECT_FLOAT_EQ(counter.ticksToSeconds(counter.getDuration()), 0.003f);
    EXPECT_EQ(PerfCounter::getTickCounter(), 1003 * kMs);
}

TEST_F(Timers, PerfCounterConversionsDoNotOverflow)
{
    PerfCounter counter;
    counter.start();
    // Ten hours of nanoseconds: counts x 1000000 is past 64 bits.
    const uint64_t tenHours = 36000ull * 1000000000ull;
    EXPECT_EQ(counter.ticksToMilliseconds(tenHours), 36000000u);
    // 36000000000 microseconds don't fit 32 bits either; the low bits, 1640261632, are kept, while
    // the milliseconds above fit whole.
    EXPECT_EQ(counter.ticksToMicroseconds(tenHours), static_cast<uint32_t>(36000ull * 1000000ull));
    EXPECT_FLOAT_EQ(counter.ticksToMillisecondsF(UINT64_MAX), static_cast<float>(UINT64_MAX / 1e6));
    EXPECT_FLOAT_EQ(counter.ticksToSeconds(tenHours), 36000.0f);
    // A difference longer than a signed 32-bit count of ticks (2.1 s) stays whole.
    os::advanceFakeClock(5000000000ull);
    EXPECT_EQ(counter.getDurationInProgress(), 5000000000ull);
}

TEST(PerfCounterReal, ReadingsOnABoundThreadMoveForward)
{
    // Bound to one processor, the thread takes both readings from the same place. Equal readings
    // are allowed, since the counter may not advance between two calls.
    cCpuBinding::init(true);
    PerfCounter counter;
    counter.start();
    const uint64_t a = PerfCounter::getTickCounter();
    const uint64_t b = PerfCounter::getTickCounter();
    EXPECT_GE(b, a);
    counter.end();
    cCpuBinding::disable();
    cCpuBinding::deinit();
}

} // namespace
