// iThread: the base of worker threads that call runThread again and again with
// a sleep between calls, until it returns non-zero or the owner stops them.
// Owns its one operating-system thread, started by the constructor and held at
// a start gate until the derived class opens it; the destructor stops the thread
// cooperatively and waits for it without a time-out. The owner thread calls the
// setters; runThread runs on the worker. A thread that cannot start is no error:
// the object then simply never works.
#pragma once

#include "kelExport.h"

#include "thread.h"

#include <atomic>
#include <cstdint>

namespace Kel {

enum eThreadStatus : uint32_t { TS_CONTINUE = 0, TS_DONE = 1, TS_FAILED = 2 };

enum eThreadPriority : uint32_t { TP_NORMAL = 0, TP_ABOVE_NORMAL = 1, TP_BELOW_NORMAL = 2 };

class KEL_API iThread
{
public:
    static constexpr uint32_t kDefaultStackSize = 32768;

    explicit iThread(uint32_t stackSize = kDefaultStackSize);
    virtual ~iThread();
    iThread(const iThread&) = delete;
    iThread& operator=(const iThread&) = delete;

    // Seconds since the previous call; the base returns the stop word.
    virtual eThreadStatus runThread(float seconds);
    virtual void setThreadSleep(uint32_t milliseconds);
    virtual uint32_t getThreadSleep();
    virtual void setThreadPriority(eThreadPriority priority);
    virtual void setProcessorAffinity(uint32_t mask);
    virtual void _setThreadFinished();
    // The share of one processor (percent) the thread used, measured over at
    // least minSeconds; in between the previous measurement is returned.
    virtual float getThreadLoad(float minSeconds);

    uint32_t getThreadId() const { return mThreadId; }

protected:
    // Lets the thread make its first call; a derived class opens it as the last
    // step of its constructor, so that no call reaches a half-built object.
    void openStartGate();
    // Sets the stop word and waits until the thread has finished. A derived class
    // whose runThread uses its own members calls it first in its destructor.
    void stopThread();
    // Sets the stop word only; the thread ends at its next call.
    void requestStop() { mStop.store(1, std::memory_order_release); }
    bool isStopRequested() const { return mStop.load(std::memory_order_acquire) != 0; }

private:
    static void threadProcedure(void* self);

    os::ThreadHandle mThread = 0;
    std::atomic<uint32_t> mSleep{0};
    std::atomic<uint32_t> mStop{0};
    std::atomic<bool> mFinished{false};
    uint32_t mLastCpu = 0;  // 10 microsecond units
    uint32_t mLastTick = 0; // milliseconds
    float mLastLoad = 0.0f;
    uint32_t mThreadId = 0;
    std::atomic<bool> mGateOpen{false};
};

} // namespace Kel
