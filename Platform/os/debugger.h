// The debugger's output channel and breakpoint.
// Output goes to standard error unless a sink is installed (tests capture it).
// Thread-safe: the sink is swapped atomically.
#pragma once

namespace os {

using DebugOutputSink = void (*)(const char* text);

void debugOutput(const char* text);
// Returns the previous sink; null restores standard error.
DebugOutputSink setDebugOutputSink(DebugOutputSink sink);

bool isDebuggerAttached();
// Stops in the debugger when one is attached; otherwise nothing happens.
void debugBreak();

} // namespace os
