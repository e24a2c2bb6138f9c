/*
 * Enters and leaves the recursive mutex; the scope helper treats a null lock as nothing to do.
 */
#include "kelCritical.h"

namespace Kel {

cCritical::cCritical(uint32_t spinCount) : mSpinCount(spinCount)
{
}

cCritical::~cCritical() = default;

void cCritical::on() const
{
    // A spin count of 0 skips the loop, so the thread blocks at once.
    for (uint32_t spin = 0; spin < mSpinCount; ++spin)
        if (mLock.try_lock())
            return;
    mLock.lock();
}

void cCritical::off() const
{
    mLock.unlock();
}

cCriticalHelper::cCriticalHelper(const cCritical* critical) : mCritical(critical)
{
    if (mCritical)
        mCritical->on();
}

cCriticalHelper::~cCriticalHelper()
{
    if (mCritical)
        mCritical->off();
    mCritical = nullptr;
}

} // namespace Kel
