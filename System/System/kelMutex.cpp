/*
 * Builds a recursive lock from an owner id, a depth and a condition variable, with a file lock
 * behind it for named mutexes. Threads of this process first compete for the owner field, and the
 * winner then takes the file lock; off gives the two back in reverse order. The guard protects the
 * bookkeeping and is not held while waiting for the file.
 */
#include "kelMutex.h"

#include "namedRegistry.h"

#include "namedLock.h"
#include "thread.h"

#include <condition_variable>
#include <mutex>

namespace Kel {

struct cMutex::State
{
    std::mutex guard;
    std::condition_variable released;
    uint32_t owner = 0; // kernel thread id, 0 when free
    uint32_t depth = 0;
    int namedLock = -1;
    std::string name;
};

namespace {

NamedRegistry<cMutex::State>& namedMutexes()
{
    static NamedRegistry<cMutex::State> registry;
    return registry;
}

// Names that share a lock file are one lock, so the key is the file.
std::string lockKey(const char* name)
{
    char path[512];
    return os::namedLockPath(name, path, sizeof path) ? std::string(path) : std::string(name);
}

} // namespace

cMutex::cMutex(const char* name) : mNamed(name != nullptr)
{
    if (!mNamed) {
        mState = new State;
        return;
    }
    mState = namedMutexes().acquire(lockKey(name), [name](State& state) { state.namedLock = os::openNamedLock(name); });
}

cMutex::~cMutex()
{
    if (!mNamed) {
        delete mState;
        return;
    }
    namedMutexes().release(mState, [](State& state) { os::closeNamedLock(state.namedLock); });
}

void cMutex::on()
{
    State& state = *mState;
    const uint32_t self = os::currentThreadId();
    std::unique_lock<std::mutex> lock(state.guard);
    // Re-entry only counts: after two calls of on the depth is 2, and the first off lowers it to 1
    // and keeps the lock.
    if (state.owner == self) {
        ++state.depth;
        return;
    }
    state.released.wait(lock, [&state] { return state.owner == 0; });
    state.owner = self;
    state.depth = 1;
    if (state.namedLock >= 0) {
        // Other threads of this process wait above, so the file lock is taken once.
        lock.unlock();
        os::lockNamed(state.namedLock);
    }
}

void cMutex::off()
{
    State& state = *mState;
    const uint32_t self = os::currentThreadId();
    std::unique_lock<std::mutex> lock(state.guard);
    // The owner is compared first, so a call from another thread leaves the depth untouched.
    if (state.owner != self || --state.depth > 0)
        return;
    // The file lock goes before the owner is cleared; otherwise the next thread could ask for it
    // while this one still holds it.
    if (state.namedLock >= 0)
        os::unlockNamed(state.namedLock);
    state.owner = 0;
    lock.unlock();
    state.released.notify_one();
}

cMutexHelper::cMutexHelper(cMutex* mutex) : mMutex(mutex)
{
    if (mMutex)
        mMutex->on();
}

cMutexHelper::~cMutexHelper()
{
    if (mMutex)
        mMutex->off();
    mMutex = nullptr;
}

} // namespace Kel
