/*
 * Checks the exact text that TimeStepCollect, TimerHelper and TimerInit::debugLog() send to the
 * log. The fixture installs record() as the default callback of a fresh LogManager, so what is
 * logged ends up in gLines, which the tests compare whole. Time comes from the fake clock, moved
 * on by os::sleepMilliseconds, and hand-set multipliers make one tick one millisecond, so the
 * numbers in the lines are exact.
 */
#include "logManager.h"
#include "timeStepCollect.h"
#include "timer.h"
#include "timerHelper.h"

#include "clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kel;

namespace {

std::vector<std::string> gLines;

void record(const String& text)
{
    // Empty texts are dropped so that they don't upset the line counts the tests expect.
    if (!text.empty())
        gLines.emplace_back(text.c_str());
}

struct TimerLog : ::testing::Test
{
    LogManager* manager = nullptr;
    void SetUp() override
    {
        gLines.clear();
        // The clock starts at 5 s, not zero, so a raw reading can be told apart from an elapsed
        // time.
        os::enableFakeClock(5000 * 1000000ull);
        TimerInit::gClockSpeedMicrosecondsMultiplier = 1000.0;
        TimerInit::gClockSpeedMillisecondsMultiplier = 1.0;
        TimerInit::gClockSpeedSecondsMultiplier = 0.001;
        manager = new LogManager;
        manager->createLog("timer.log", true, false, false);
        manager->setDefaultCallback(record);
    }
    void TearDown() override
    {
        delete manager;
        TimerInit::reset();
        os::disableFakeClock();
    }
};

TEST_F(TimerLog, StepsOverTheLimitAreLogged)
{
    TimeStepCollect collect(100, "frame");
    os::sleepMilliseconds(40);
    collect.step("load");
    os::sleepMilliseconds(80);
    collect.step("draw");
    os::sleepMilliseconds(30);
    // Time counts from the construction of the collector and Delta from the step before: 40, then
    // 40 + 80 = 120. The 30 ms after the last step appear in no line.
    collect.dumpStats(2);
    const std::vector<std::string> expected = {
        "Timer Warning! Name: frame\n",
        "  Step 0 Time: 40 Delta 40 Name: load\n",
        "  Step 1 Time: 120 Delta 80 Name: draw\n",
    };
    EXPECT_EQ(gLines, expected);
}

TEST_F(TimerLog, WithinTheLimitNothingIsLogged)
{
    TimeStepCollect collect(100, "frame");
    // Exactly the limit of 100 is still within it; a warning needs more.
    os::sleepMilliseconds(100);
    collect.step("all");
    collect.dumpStats(2);
    EXPECT_TRUE(gLines.empty());
}

TEST_F(TimerLog, StepsBeyondThirtyTwoAreIgnored)
{
    TimeStepCollect collect(0, nullptr);
    const char* names[] = {"even", "odd"};
    for (int i = 0; i < 40; ++i) {
        os::sleepMilliseconds(1);
        collect.step(names[i % 2]);
    }
    collect.dumpStats(2);
    // One heading and 32 steps make 33 lines. The last one kept is i = 31, an odd index, reached
    // after 32 ms.
    ASSERT_EQ(gLines.size(), 33u);
    EXPECT_EQ(gLines[0], "Timer Warning! Name: \n");
    EXPECT_EQ(gLines[32], "  Step 31 Time: 32 Delta 1 Name: odd\n");
}

TEST_F(TimerLog, HelperLogsItsSeconds)
{
    {
        // The line is written when the helper is destroyed, hence the inner scopes.
        TimerHelper helper("load level");
        EXPECT_FLOAT_EQ(helper.getTiming(), 5.0f) << "while alive: the start reading";
        os::sleepMilliseconds(1250);
    }
    {
        TimerHelper unnamed(nullptr);
        os::sleepMilliseconds(2);
    }
    const std::vector<std::string> expected = {"load level 1.25sec\n", "TimerHelper 0.002sec\n"};
    EXPECT_EQ(gLines, expected);
}

TEST_F(TimerLog, HelperKeepsAtMost255Characters)
{
    const std::string longName(300, 'n');
    {
        TimerHelper helper(longName.c_str());
    }
    ASSERT_EQ(gLines.size(), 1u);
    EXPECT_EQ(gLines[0], std::string(255, 'n') + " 0sec\n");
}

TEST_F(TimerLog, DebugLogListsTheRecordsUpToTheFirstEmpty)
{
    manager->setLogDetail(3);
    TimerInit::gTimerType = TimerInit::TIMER_MULTIMEDIA;
    TimerInit::gClockSpeed = 2400000000ull;
    TimerInit::gTimerCpu[0] = {7000000000ull, 0x12, 2400000000ull};
    TimerInit::gTimerCpu[1] = {5, 0x3, 1000000ull};
    TimerInit::gTimerCpu[3] = {9, 0x4, 1000000ull}; // after the empty record: not listed
    TimerInit::debugLog();
    // These records are static and outlive the fixture, so they are emptied by hand for the tests
    // that follow.
    TimerInit::gTimerCpu[0] = {};
    TimerInit::gTimerCpu[1] = {};
    TimerInit::gTimerCpu[3] = {};
    const std::vector<std::string> expected = {
        "timer=3 running on 2400Mhz (Cycles:2400000000)\n",
        "times=7000000000 apic=0x12 mhz:2400\n",
        "times=5 apic=0x3 mhz:1\n",
    };
    EXPECT_EQ(gLines, expected);
}

// Uses no fixture, so no LogManager is made here; the test passes by reaching its end.
TEST(TimerLogWithoutManager, NothingHappens)
{
    TimeStepCollect collect(0, "x");
    collect.step("a");
    collect.dumpStats(2);
    TimerHelper helper("quiet");
    SUCCEED();
}

} // namespace
