/*
 * Sends debug text to the installed sink or standard error, and finds an attached debugger through
 * the process status that Linux publishes under /proc.
 */
#include "debugger.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace os {

namespace {

std::atomic<DebugOutputSink> gSink{nullptr};

} // namespace

void debugOutput(const char* text)
{
    if (!text)
        return;
    // Loaded once, so a concurrent swap to null cannot come between the test and the call.
    if (DebugOutputSink sink = gSink.load())
        sink(text);
    else
        std::fputs(text, stderr);
}

DebugOutputSink setDebugOutputSink(DebugOutputSink sink)
{
    return gSink.exchange(sink);
}

bool isDebuggerAttached()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    std::fclose(status);
    return tracer != 0;
}

void debugBreak()
{
    // Without a debugger, SIGTRAP would by default end the process.
    if (isDebuggerAttached())
        std::raise(SIGTRAP);
}

} // namespace os
