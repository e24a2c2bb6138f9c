// cMutex: a recursive lock that remembers its owner, optionally shared with other
// processes by name; cMutexHelper holds one for a scope.
// An anonymous mutex owns its lock. Every mutex of one name in this process is
// one lock (so one thread may take two objects of a name in turn), with one open
// lock file shared with other processes. Any thread may use it; releasing it
// from a thread that does not own it does nothing. A named mutex whose lock file
// cannot be opened still excludes the threads of this process.
#pragma once

#include "kelExport.h"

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

    struct State;

private:
    State* mState;
    bool mNamed;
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
