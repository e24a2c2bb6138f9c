// cMutex: a recursive lock that remembers its owner, optionally shared with other
// processes by name; cMutexHelper holds one for a scope.
// Owns its lock (and, when named, an open lock file). Any thread may use it;
// releasing it from a thread that does not own it does nothing. A named mutex
// whose lock file cannot be opened still excludes the threads of this process.
#pragma once

#include "kelExport.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Kel {

class KEL_API cMutex
{
public:
    explicit cMutex(const char* name = nullptr);
    ~cMutex();
    cMutex(const cMutex&) = delete;
    cMutex& operator=(const cMutex&) = delete;

    void on();
    void off();

private:
    std::mutex mGuard;
    std::condition_variable mReleased;
    uint32_t mOwner = 0; // kernel thread id, 0 when free
    uint32_t mDepth = 0;
    int mNamedLock = -1;
};

class KEL_API cMutexHelper
{
public:
    explicit cMutexHelper(cMutex* mutex);
    ~cMutexHelper();
    cMutexHelper(const cMutexHelper&) = delete;
    cMutexHelper& operator=(const cMutexHelper&) = delete;

private:
    cMutex* mMutex;
};

} // namespace Kel
