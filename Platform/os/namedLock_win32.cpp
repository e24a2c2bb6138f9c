#include "namedLock.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <windows.h>

namespace os {

namespace {

bool safeCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Kernel handles fit in 32 bits on 64-bit Windows too, so the interface's int carries them.
HANDLE handleOf(int handle)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle));
}

} // namespace

// A named mutex of this session: "Local\kel-" and the sanitised name.
bool namedLockPath(const char* name, char* path, unsigned size)
{
    if (!name || !path || size == 0)
        return false;
    const int prefix = std::snprintf(path, size, "Local\\kel-");
    if (prefix < 0 || static_cast<unsigned>(prefix) >= size)
        return false;
    const size_t length = std::strlen(name);
    if (length > size - static_cast<unsigned>(prefix) - 1 || prefix + length >= MAX_PATH)
        return false;
    char* out = path + prefix;
    for (size_t i = 0; i < length; ++i)
        *out++ = safeCharacter(name[i]) ? name[i] : '_';
    *out = '\0';
    return true;
}

int openNamedLock(const char* name)
{
    char path[MAX_PATH];
    if (!namedLockPath(name, path, sizeof path))
        return -1;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, path);
    return mutex ? static_cast<int>(reinterpret_cast<intptr_t>(mutex)) : -1;
}

bool lockNamed(int handle)
{
    if (handle < 0)
        return false;
    // An owner that died without releasing leaves the lock to the next.
    const DWORD result = WaitForSingleObject(handleOf(handle), INFINITE);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

bool unlockNamed(int handle)
{
    return handle >= 0 && ReleaseMutex(handleOf(handle)) != 0;
}

void closeNamedLock(int handle)
{
    if (handle >= 0)
        CloseHandle(handleOf(handle));
}

// A semaphore of count 0 or 1 of this session, "Local\kel.signal-" and the
// sanitised name: a mutex's name never has the dot, and Windows keeps mutexes
// and semaphores in one namespace.
int openNamedSignal(const char* name)
{
    char lock[MAX_PATH];
    if (!namedLockPath(name, lock, sizeof lock))
        return -1;
    const char* sanitised = lock + std::strlen("Local\\kel-");
    char path[MAX_PATH];
    const int length = std::snprintf(path, sizeof path, "Local\\kel.signal-%s", sanitised);
    if (length < 0 || static_cast<unsigned>(length) >= sizeof path)
        return -1;
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, path);
    return semaphore ? static_cast<int>(reinterpret_cast<intptr_t>(semaphore)) : -1;
}

bool raiseNamedSignal(int handle)
{
    if (handle < 0)
        return false;
    // A signal already pending stays one signal.
    return ReleaseSemaphore(handleOf(handle), 1, nullptr) != 0 || GetLastError() == ERROR_TOO_MANY_POSTS;
}

bool waitNamedSignal(int handle)
{
    return handle >= 0 && WaitForSingleObject(handleOf(handle), INFINITE) == WAIT_OBJECT_0;
}

void closeNamedSignal(int handle)
{
    if (handle >= 0)
        CloseHandle(handleOf(handle));
}

} // namespace os
