// The processor and the system the process runs on: the CPUID instruction, the
// time-stamp counter, the number of processors and the kernel's version.
// Any thread may call them. Where the processor has no CPUID, cpuid is false
// and the time stamp is 0.
#pragma once

#include <cstdint>

namespace os {

// Executes CPUID with leaf (sub-leaf 0); false when the processor has none.
// Leaves beyond the highest are executed as asked: the processor answers them.
bool cpuid(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx);
// The time-stamp counter; the serialised form runs CPUID first.
uint64_t readTimeStamp();
uint64_t readTimeStampSerialised();

// The processors the system has online (at least 1).
uint32_t processorCount();

// How the online processors are built: logical processors, the cores they sit
// on and the packages (sockets) holding those cores, as the system reports
// them. False when the system does not say; folder is where Linux lists its
// processors (tests hand in a made-up one).
struct ProcessorTopology
{
    uint32_t logical, cores, packages;
};
bool processorTopology(ProcessorTopology& topology, const char* folder = "/sys/devices/system/cpu");

struct SystemVersion
{
    char name[65];    // e.g. "Linux"
    char release[65]; // e.g. "6.1.0-18-amd64"
    uint32_t major, minor, patch;
};
bool systemVersion(SystemVersion& version);

} // namespace os
