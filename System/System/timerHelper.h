// TimerHelper: a scope timer that logs its name and the seconds it lived when it
// is destroyed. Owns a copy of at most 255 characters of its name. Belongs to
// one thread. Without a LogManager the line is dropped.
#pragma once

#include "kelExport.h"
#include "timer.h"

namespace Kel {

class KEL_API TimerHelper
{
public:
    static constexpr unsigned kMaxName = 255;

    explicit TimerHelper(const char* name = "TimerHelper");
    ~TimerHelper();
    TimerHelper(const TimerHelper&) = delete;
    TimerHelper& operator=(const TimerHelper&) = delete;

    // The start field in seconds: the start reading while the helper lives.
    float getTiming() const;

private:
    char mName[kMaxName + 1];
    Timer mTimer;
};

} // namespace Kel
