#include "kelMutex.h"

#include "namedLock.h"
#include "thread.h"

namespace Kel {

cMutex::cMutex(const char* name)
{
    if (name)
        mNamedLock = os::openNamedLock(name);
}

cMutex::~cMutex()
{
    os::closeNamedLock(mNamedLock);
}

void cMutex::on()
{
    const uint32_t self = os::currentThreadId();
    std::unique_lock<std::mutex> lock(mGuard);
    if (mOwner == self) {
        ++mDepth;
        return;
    }
    mReleased.wait(lock, [this] { return mOwner == 0; });
    mOwner = self;
    mDepth = 1;
    if (mNamedLock >= 0) {
        // Other threads of this process wait above, so the file lock is taken once.
        lock.unlock();
        os::lockNamed(mNamedLock);
    }
}

void cMutex::off()
{
    const uint32_t self = os::currentThreadId();
    std::unique_lock<std::mutex> lock(mGuard);
    if (mOwner != self || --mDepth > 0)
        return;
    if (mNamedLock >= 0)
        os::unlockNamed(mNamedLock);
    mOwner = 0;
    lock.unlock();
    mReleased.notify_one();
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
