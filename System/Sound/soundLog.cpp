/*
 * Formats a message into a 4096-byte buffer, cutting longer text, and passes it on through "%s" so
 * percent signs stay literal.
 */
#include "soundLog.h"

#include "logManager.h"

#include <cstdarg>
#include <cstdio>

namespace Kel {

void soundLog(int level, const char* format, ...)
{
    if (!LogManager::InstanceActive() || !LogManager::checkDefLogLevel(level))
        return;
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogManager::defLevelMessage("%s", text);
}

} // namespace Kel
