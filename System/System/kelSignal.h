// cSignal: a signal that is either pending or not; signal sets it, wait_signal
// waits for it and consumes it, waking one waiter per signal.
// Owns its lock and condition. Any thread may use it; it cannot fail. A name is
// accepted for the interface's sake; signals are never shared between processes.
#pragma once

#include "kelExport.h"

#include <condition_variable>
#include <mutex>

namespace Kel {

class KEL_API cSignal
{
public:
    explicit cSignal(char* name = nullptr);
    ~cSignal();
    cSignal(const cSignal&) = delete;
    cSignal& operator=(const cSignal&) = delete;

    void signal();
    void wait_signal();

private:
    std::mutex mGuard;
    std::condition_variable mRaised;
    bool mPending = false;
};

} // namespace Kel
