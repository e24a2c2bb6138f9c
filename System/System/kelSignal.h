// cSignal: a signal that is either pending or not; signal sets it, wait_signal
// waits for it and consumes it, waking one waiter per signal.
// An anonymous signal owns its state; every signal of one name in this process
// is one signal. On Windows a named signal is the system's, shared with the
// other processes that use the name; elsewhere signals stay in the process (and
// so does one whose system signal cannot be opened). Any thread may use it; it
// cannot fail.
#pragma once

#include "kelExport.h"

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

    struct State;

private:
    State* mState;
    bool mNamed;
};

} // namespace Kel
