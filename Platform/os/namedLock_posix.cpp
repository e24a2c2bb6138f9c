/*
 * Builds the lock between processes from flock on a file named after the lock, with the file
 * descriptor as the handle. The lock belongs to the open file, so two opens of one name exclude
 * each other even within a process, and closing the handle releases it. The signal functions only
 * report failure.
 */
#include "namedLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace os {

namespace {

bool safeCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

bool namedLockPath(const char* name, char* path, unsigned size)
{
    if (!name || !path || size == 0)
        return false;
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (!folder || folder[0] != '/')
        folder = "/tmp";
    const int prefix = std::snprintf(path, size, "%s/kel-", folder);
    if (prefix < 0 || static_cast<unsigned>(prefix) >= size)
        return false;
    const size_t length = std::strlen(name);
    // ".lock" and the terminator follow the name.
    if (length > size - static_cast<unsigned>(prefix) - 6)
        return false;
    char* out = path + prefix;
    // "a/b.c" becomes "a_b_c", so names that differ only in replaced characters share one lock.
    for (size_t i = 0; i < length; ++i)
        *out++ = safeCharacter(name[i]) ? name[i] : '_';
    std::memcpy(out, ".lock", 6);
    return true;
}

int openNamedLock(const char* name)
{
    char path[512];
    if (!namedLockPath(name, path, sizeof path))
        return -1;
    // O_NOFOLLOW refuses a symbolic link planted under this name, and O_CLOEXEC keeps a program
    // started by exec from inheriting the descriptor and with it the lock.
    return open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool lockNamed(int handle)
{
    if (handle < 0)
        return false;
    int result;
    // A signal handler can interrupt the wait with EINTR, which is no failure, so the wait starts
    // again.
    do
        result = flock(handle, LOCK_EX);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool unlockNamed(int handle)
{
    return handle >= 0 && flock(handle, LOCK_UN) == 0;
}

void closeNamedLock(int handle)
{
    if (handle >= 0)
        close(handle);
}

// Signals stay within the process here: the library keeps them itself.
int openNamedSignal(const char*)
{
    return -1;
}

bool raiseNamedSignal(int)
{
    return false;
}

bool waitNamedSignal(int)
{
    return false;
}

void closeNamedSignal(int)
{
}

} // namespace os
