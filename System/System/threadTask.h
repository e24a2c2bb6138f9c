// ThreadTask: the base of a worker thread that calls process every interval
// until process returns false or the owner stops it, sleeping alertably when
// asked so that callbacks queued to the thread run between calls.
// Owns its one operating-system thread (1 MiB stack), started by the constructor
// and held at a start gate until the derived class opens it. The owner thread
// calls the setters and the stop; process runs on the worker. Stopping waits for
// the thread without a time-out; a thread that cannot start never works.
#pragma once

#include "kelExport.h"

#include "thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Kel {

class KEL_API ThreadTask
{
public:
    static constexpr uint32_t kStackSize = 0x100000;
    static constexpr uint32_t kDefaultInterval = 50;

    struct ThreadTaskInfo
    {
        os::ThreadHandle thread = 0;
        std::atomic<uint32_t> interval{kDefaultInterval};
        std::atomic<bool> running{true};
        std::atomic<bool> finished{false};
        std::atomic<bool> alertable{false};
    };

    ThreadTask();
    virtual ~ThreadTask();
    ThreadTask(const ThreadTask&) = delete;
    ThreadTask& operator=(const ThreadTask&) = delete;

    // Seconds since the previous call; false ends the thread.
    virtual bool process(float seconds) = 0;

    // Stops the thread and waits until it has finished; a derived class whose
    // process uses its own members calls it first in its destructor.
    void waitThreadFinish();

    void setThreadSleep(uint32_t milliseconds, bool alertable);
    uint32_t getThreadSleep() const;
    bool isAlertable() const;
    bool isThreadFinished() const;

    // The thread pauses before its next call while suspended; each returns the
    // previous suspend count. Stopping ends a suspended thread too.
    uint32_t suspend();
    uint32_t resume();

    uint32_t getThreadId() const { return mThreadId; }

protected:
    // Lets the thread make its first call; the last step of a derived constructor.
    void openStartGate();

private:
    static void threadProcedure(void* self);
    bool _process(float seconds);
    void setThreadFinished();
    // Holds the thread while it is suspended; false when it was stopped meanwhile.
    bool waitWhileSuspended();

    ThreadTaskInfo mInfo;
    uint32_t mThreadId = 0;
    std::atomic<bool> mGateOpen{false};
    std::mutex mSuspendLock;
    std::condition_variable mResumed;
    uint32_t mSuspendCount = 0;
};

} // namespace Kel
