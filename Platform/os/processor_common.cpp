// The processor's own instructions, the same on every system.
#include "processor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KEL_OS_X86 1
#else
#define KEL_OS_X86 0
#endif

namespace os {

bool cpuid(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx)
{
#if KEL_OS_X86
    unsigned a, b, c, d;
    __cpuid_count(leaf, 0, a, b, c, d);
    eax = a;
    ebx = b;
    ecx = c;
    edx = d;
    return true;
#else
    (void)leaf;
    // Zeroed so that a caller ignoring the result still reads defined values.
    eax = ebx = ecx = edx = 0;
    return false;
#endif
}

uint64_t readTimeStamp()
{
#if KEL_OS_X86
    return __rdtsc();
#else
    return 0;
#endif
}

uint64_t readTimeStampSerialised()
{
    uint32_t a, b, c, d;
    // The results are dropped: CPUID is run because it serialises, so that earlier instructions
    // have finished before the counter is read.
    cpuid(0, a, b, c, d);
    return readTimeStamp();
}

} // namespace os
