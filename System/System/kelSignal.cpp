#include "kelSignal.h"

#include "namedRegistry.h"

#include <condition_variable>
#include <mutex>

namespace Kel {

struct cSignal::State
{
    std::mutex guard;
    std::condition_variable raised;
    bool pending = false;
    std::string name;
};

namespace {

NamedRegistry<cSignal::State>& namedSignals()
{
    static NamedRegistry<cSignal::State> registry;
    return registry;
}

} // namespace

cSignal::cSignal(char* name) : mNamed(name != nullptr)
{
    if (mNamed)
        mState = namedSignals().acquire(name, [](State&) {});
    else
        mState = new State;
}

cSignal::~cSignal()
{
    if (mNamed)
        namedSignals().release(mState, [](State&) {});
    else
        delete mState;
}

void cSignal::signal()
{
    {
        std::lock_guard<std::mutex> lock(mState->guard);
        mState->pending = true;
    }
    mState->raised.notify_one();
}

void cSignal::wait_signal()
{
    std::unique_lock<std::mutex> lock(mState->guard);
    mState->raised.wait(lock, [this] { return mState->pending; });
    mState->pending = false;
}

} // namespace Kel
