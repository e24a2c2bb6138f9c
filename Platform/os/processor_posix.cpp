#include "processor.h"

#include <cstdio>
#include <cstdlib>
#include <sys/utsname.h>
#include <unistd.h>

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
    cpuid(0, a, b, c, d);
    return readTimeStamp();
}

uint32_t processorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1u : count > 0xFFFFFFFFl ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
}

bool systemVersion(SystemVersion& version)
{
    utsname names;
    if (uname(&names) != 0)
        return false;
    std::snprintf(version.name, sizeof version.name, "%s", names.sysname);
    std::snprintf(version.release, sizeof version.release, "%s", names.release);
    unsigned numbers[3] = {0, 0, 0};
    const char* text = names.release;
    for (unsigned& number : numbers) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (end == text)
            break;
        number = value > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<unsigned>(value);
        if (*end != '.')
            break;
        text = end + 1;
    }
    version.major = numbers[0];
    version.minor = numbers[1];
    version.patch = numbers[2];
    return true;
}

} // namespace os
