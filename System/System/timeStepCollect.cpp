/*
 * Records the times of named steps and prints them with the gaps between neighbours once the limit
 * has been exceeded.
 */
#include "timeStepCollect.h"

namespace Kel {

namespace {

// A null name would be undefined under "%s".
const char* printable(const char* name)
{
    return name ? name : "";
}

} // namespace

TimeStepCollect::TimeStepCollect(uint32_t limitMilliseconds, const char* name)
    : mSteps(), mLimit(limitMilliseconds), mName(name)
{
    mTimer.start();
}

void TimeStepCollect::step(const char* name)
{
    if (mStepCount >= kMaxSteps)
        return;
    mSteps[mStepCount].name = name;
    // Times count from construction, not from the step before.
    mSteps[mStepCount].time = mTimer.getDurationInProgress().getMilliseconds();
    ++mStepCount;
}

void TimeStepCollect::dumpStats(LogMessageLevel level)
{
    // A run of exactly the limit stays silent. The timer is not stopped, so a later dump can still
    // log.
    if (mTimer.getDurationInProgress().getMilliseconds() <= mLimit)
        return;
    logMessage(level, "Timer Warning! Name: %s\n", printable(mName));
    // Steps at 10 and 25 ms print deltas of 10 and 15, the first measured from 0.
    uint32_t previous = 0;
    for (uint32_t i = 0; i < mStepCount; ++i) {
        logMessage(level, "  Step %d Time: %d Delta %d Name: %s\n", static_cast<int>(i),
                   static_cast<int>(mSteps[i].time), static_cast<int>(mSteps[i].time - previous),
                   printable(mSteps[i].name));
        previous = mSteps[i].time;
    }
}

} // namespace Kel
