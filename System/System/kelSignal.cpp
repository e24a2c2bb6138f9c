/*
 * Keeps a pending flag under a mutex for signals inside the process, and passes both operations to
 * the system when a named signal was opened. Which way is taken depends on the handle in the
 * shared state, so objects of one name agree on it.
 */
#include "kelSignal.h"

#include "namedRegistry.h"

#include "namedLock.h"

#include <condition_variable>
#include <mutex>

namespace Kel {

struct cSignal::State
{
    std::mutex guard;
    std::condition_variable raised;
    bool pending = false;
    int named = -1; // the system's signal of the name, shared with other processes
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
        mState = namedSignals().acquire(name, [name](State& state) { state.named = os::openNamedSignal(name); });
    else
        mState = new State;
}

cSignal::~cSignal()
{
    if (mNamed)
        namedSignals().release(mState, [](State& state) { os::closeNamedSignal(state.named); });
    else
        delete mState;
}

void cSignal::signal()
{
    if (mState->named >= 0) {
        os::raiseNamedSignal(mState->named);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mState->guard);
        // A flag, not a count: two signals before a wait let one waiter through.
        mState->pending = true;
    }
    mState->raised.notify_one();
}

void cSignal::wait_signal()
{
    if (mState->named >= 0) {
        os::waitNamedSignal(mState->named);
        return;
    }
    std::unique_lock<std::mutex> lock(mState->guard);
    // The predicate lets an earlier signal through without blocking and sends spurious wake-ups
    // back to waiting.
    mState->raised.wait(lock, [this] { return mState->pending; });
    mState->pending = false;
}

} // namespace Kel
