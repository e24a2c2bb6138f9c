/*
 * Answers the same questions from Win32 calls and one ntdll function. The topology comes as a
 * buffer of records of varying length, walked by each record's own size and counted into a local
 * struct, so the caller's is written only on success.
 */
#include "processor.h"

#include <cstdio>
#include <vector>

#include <windows.h>

namespace os {

uint32_t processorCount()
{
    // Windows splits processors into groups of at most 64; asking for all groups counts beyond the
    // calling thread's own.
    const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count < 1 ? 1u : count;
}

// The system says it itself; folder names the Linux listing and is not read here.
bool processorTopology(ProcessorTopology& topology, const char* folder)
{
    if (!folder)
        return false;
    DWORD bytes = 0;
    // This call has no buffer and is expected to fail; it only sets bytes to the size needed.
    GetLogicalProcessorInformationEx(RelationAll, nullptr, &bytes);
    if (bytes == 0)
        return false;
    std::vector<unsigned char> buffer(bytes);
    auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (!GetLogicalProcessorInformationEx(RelationAll, first, &bytes))
        return false;
    ProcessorTopology found{0, 0, 0};
    // The relationship and size fields must lie within the buffer before they are read.
    for (DWORD offset = 0; offset + sizeof(LOGICAL_PROCESSOR_RELATIONSHIP) + sizeof(DWORD) <= bytes;) {
        auto* entry = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + offset);
        // A size of 0 would never advance the loop, and one past the end would read outside the
        // buffer.
        if (entry->Size == 0 || offset + entry->Size > bytes)
            break;
        if (entry->Relationship == RelationProcessorCore) {
            ++found.cores;
            // A core has one mask bit per logical processor. Each turn clears the lowest set bit,
            // so binary 1010 becomes 1000 and then 0, counting two.
            for (WORD g = 0; g < entry->Processor.GroupCount; ++g)
                for (KAFFINITY mask = entry->Processor.GroupMask[g].Mask; mask; mask &= mask - 1)
                    ++found.logical;
        } else if (entry->Relationship == RelationProcessorPackage) {
            ++found.packages;
        }
        offset += entry->Size;
    }
    if (found.logical == 0 || found.cores == 0 || found.packages == 0)
        return false;
    topology = found;
    return true;
}

bool systemVersion(SystemVersion& version)
{
    // GetVersionEx reports what the program's manifest declares; the kernel's own call does not.
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto get = ntdll ? reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                     : nullptr;
    OSVERSIONINFOW info{};
    // The size must be set before the call, as it tells the system which form of the structure it
    // is filling.
    info.dwOSVersionInfoSize = sizeof info;
    if (!get || get(&info) != 0)
        return false;
    std::snprintf(version.name, sizeof version.name, "Windows");
    std::snprintf(version.release, sizeof version.release, "%lu.%lu.%lu", info.dwMajorVersion, info.dwMinorVersion,
                  info.dwBuildNumber);
    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    // The build number stands in for the patch: release "10.0.19045" gives 10, 0 and 19045.
    version.patch = info.dwBuildNumber;
    return true;
}

} // namespace os
