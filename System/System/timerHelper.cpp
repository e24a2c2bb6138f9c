/*
 * Times a scope: the constructor copies the name and starts the timer, and the destructor stops it
 * and logs the result.
 */
#include "timerHelper.h"

#include "kelString.h"
#include "logManager.h"

#include <cstring>

namespace Kel {

TimerHelper::TimerHelper(const char* name)
{
    if (!name)
        name = "TimerHelper";
    const size_t length = std::min<size_t>(std::strlen(name), kMaxName);
    std::memcpy(mName, name, length);
    // The length is at most 255, so the terminator fits in the last of the 256 bytes.
    mName[length] = '\0';
    mTimer.start();
}

TimerHelper::~TimerHelper()
{
    // Stopping first keeps the building of the log text out of the measured time.
    mTimer.end();
    if (!LogManager::InstanceActive())
        return;
    String text(mName);
    text += " ";
    text += String(static_cast<float>(static_cast<double>(mTimer.getDuration().getTicks()) *
                                      TimerInit::gClockSpeedSecondsMultiplier));
    text += "sec\n";
    LogManager::Instance().logMessage(text, 2);
}

float TimerHelper::getTiming() const
{
    return static_cast<float>(static_cast<double>(mTimer.getDuration().getTicks()) *
                              TimerInit::gClockSpeedSecondsMultiplier);
}

} // namespace Kel
