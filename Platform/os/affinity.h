// Processor affinity of the process and of its threads, as bit masks of
// processor numbers (bit n is processor n). Any thread may call it.
// The backend can be replaced, so binding can be tested on any machine; a failed
// query or change reports false and changes nothing.
#pragma once

#include <cstdint>

namespace os {

class AffinityBackend
{
public:
    virtual ~AffinityBackend() = default;
    // The processors the process may run on.
    virtual bool processMask(uint64_t& mask) = 0;
    // Restricts every thread of the process to mask.
    virtual bool setProcessMask(uint64_t mask) = 0;
    // Restricts one thread of the process (by its kernel id) to mask.
    virtual bool setThreadMask(uint32_t threadId, uint64_t mask) = 0;
    // Gives up the processor, so that a thread moves to its new one.
    virtual void yield() = 0;
};

// The backend in use: the system's unless a test installed its own.
AffinityBackend& affinity();
// Installs a backend (not owned); null restores the system's. Returns the previous one.
AffinityBackend* setAffinityBackend(AffinityBackend* backend);

} // namespace os
