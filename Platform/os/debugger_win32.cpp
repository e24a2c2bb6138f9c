#include "debugger.h"

#include <atomic>
#include <cstdio>

#include <windows.h>

namespace os {

namespace {

std::atomic<DebugOutputSink> gSink{nullptr};

} // namespace

void debugOutput(const char* text)
{
    if (!text)
        return;
    if (DebugOutputSink sink = gSink.load()) {
        sink(text);
        return;
    }
    // The debugger's channel, and standard error for a run without one.
    OutputDebugStringA(text);
    std::fputs(text, stderr);
}

DebugOutputSink setDebugOutputSink(DebugOutputSink sink)
{
    return gSink.exchange(sink);
}

bool isDebuggerAttached()
{
    return IsDebuggerPresent() != 0;
}

void debugBreak()
{
    if (isDebuggerAttached())
        DebugBreak();
}

} // namespace os
