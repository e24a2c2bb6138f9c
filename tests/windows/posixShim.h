// The few POSIX calls the tests use to set up their fixtures, on the C
// runtime of Windows. Included ahead of every test source in the Windows
// build; the library itself never sees it.
#pragma once

#ifndef _USE_MATH_DEFINES
#define _USE_MATH_DEFINES
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <io.h>
#include <process.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name))
        return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name)
{
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

inline int mkdir(const char* path, int)
{
    return _mkdir(path);
}

// The template's trailing "XXXXXX" replaced until a new folder is made.
inline char* mkdtemp(char* pattern)
{
    const size_t length = std::strlen(pattern);
    if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned seed = static_cast<unsigned>(_getpid()) * 2654435761u ^ static_cast<unsigned>(std::rand());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (size_t i = length - 6; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            pattern[i] = letters[(seed >> 16) % (sizeof letters - 1)];
        }
        if (_mkdir(pattern) == 0)
            return pattern;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

#ifndef _SC_NPROCESSORS_ONLN
#define _SC_NPROCESSORS_ONLN 84
inline long sysconf(int name)
{
    return name == _SC_NPROCESSORS_ONLN ? static_cast<long>(std::thread::hardware_concurrency()) : -1;
}
#endif
