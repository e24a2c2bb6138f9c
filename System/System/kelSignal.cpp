#include "kelSignal.h"

namespace Kel {

cSignal::cSignal(char*)
{
}

cSignal::~cSignal() = default;

void cSignal::signal()
{
    {
        std::lock_guard<std::mutex> lock(mGuard);
        mPending = true;
    }
    mRaised.notify_one();
}

void cSignal::wait_signal()
{
    std::unique_lock<std::mutex> lock(mGuard);
    mRaised.wait(lock, [this] { return mPending; });
    mPending = false;
}

} // namespace Kel
