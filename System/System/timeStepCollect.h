// TimeStepCollect: a stopwatch with up to 32 named steps that logs them all
// when the whole run took longer than its limit. Keeps the callers' name
// pointers, not copies, so the texts must outlive it. Belongs to one thread.
// Steps beyond 32 are ignored; without a LogManager nothing is logged.
#pragma once

#include "kelExport.h"
#include "logManager.h"
#include "timer.h"

#include <cstdint>

namespace Kel {

class KEL_API TimeStepCollect
{
public:
    static constexpr unsigned kMaxSteps = 32;

    TimeStepCollect(uint32_t limitMilliseconds, const char* name);

    void step(const char* name);
    void dumpStats(LogMessageLevel level);

private:
    struct Step
    {
        const char* name;
        uint32_t time;
    };

    Timer mTimer;
    Step mSteps[kMaxSteps];
    uint32_t mStepCount = 0;
    uint32_t mLimit;
    const char* mName;
};

} // namespace Kel
