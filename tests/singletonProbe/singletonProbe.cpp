/*
 * Unmangled exports let a loader compare this library's LogManager address and log from inside it.
 */
#include "logManager.h"

extern "C" __attribute__((visibility("default"))) void* probeLogManager()
{
    return Kel::tSingleton<Kel::LogManager>::InstancePtr();
}

extern "C" __attribute__((visibility("default"))) void probeLog(const char* text)
{
    Kel::logMessage(Kel::String(text), 2);
}
