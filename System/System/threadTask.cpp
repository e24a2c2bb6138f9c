/*
 * Runs a worker loop together with the handshakes that let an owner thread hold, pause and stop
 * it. The worker passes the start gate, then repeats a cycle: wait while suspended, measure
 * elapsed time, call process, sleep. Flags shared by both threads are atomic, while the suspend
 * count is guarded by a mutex. A stop clears running, wakes the worker from its waits and joins it
 * after finished is set.
 */
#include "threadTask.h"

#include "timer.h"

#include "clock.h"

namespace Kel {

namespace {

constexpr uint32_t kStopPollMilliseconds = 5;

void wakeOnly(void*)
{
}

} // namespace

ThreadTask::ThreadTask()
{
    // The worker may run before the derived object is built, when process is still pure virtual,
    // so it blocks on the gate first. A zero handle later makes the stop return at once instead of
    // polling for a finish that never comes.
    mInfo.thread = os::startThread(threadProcedure, this, kStackSize, &mThreadId);
}

ThreadTask::~ThreadTask()
{
    waitThreadFinish();
}

void ThreadTask::openStartGate()
{
    mGateOpen.store(true, std::memory_order_release);
    mGateOpen.notify_all();
}

void ThreadTask::waitThreadFinish()
{
    mInfo.running.store(false, std::memory_order_release);
    if (!mInfo.thread)
        return;
    {
        // Running is already false here. Taking the lock before notifying means the worker either
        // sees that in its check or is already waiting, so the wake-up cannot be lost.
        std::lock_guard<std::mutex> lock(mSuspendLock);
        mResumed.notify_all();
    }
    // A worker still held at the gate gets through, finds running false and ends without calling
    // process.
    openStartGate();
    // An alertable sleep ends early for a queued callback, so a long interval
    // does not hold the stop up.
    if (mInfo.alertable.load(std::memory_order_relaxed) && !mInfo.finished.load(std::memory_order_acquire))
        os::queueAlertableCallback(mThreadId, wakeOnly, nullptr);
    while (!mInfo.finished.load(std::memory_order_acquire))
        os::sleepMilliseconds(kStopPollMilliseconds);
    os::joinThread(mInfo.thread);
    mInfo.thread = 0;
}

void ThreadTask::threadProcedure(void* argument)
{
    auto* self = static_cast<ThreadTask*>(argument);
    self->mGateOpen.wait(false, std::memory_order_acquire);
    uint32_t previous = os::systemMilliseconds32();
    for (;;) {
        if (!self->waitWhileSuspended())
            break;
        const uint32_t now = os::systemMilliseconds32();
        // The unsigned difference survives a wrap of the 32-bit clock: from 0xFFFFFFF0 to 0x10 is
        // 32 ms, or 0.032 s. It covers the previous call, the sleep and any suspension.
        const float seconds =
            static_cast<float>(static_cast<double>(now - previous) * TimerInit::gClockSpeedSecondsMultiplier);
        if (!self->_process(seconds))
            break;
        const uint32_t interval = self->mInfo.interval.load(std::memory_order_relaxed);
        if (self->mInfo.alertable.load(std::memory_order_relaxed))
            os::sleepAlertable(interval);
        else
            os::sleepMilliseconds(interval);
        previous = now;
    }
    self->setThreadFinished();
}

bool ThreadTask::_process(float seconds)
{
    if (!mInfo.running.load(std::memory_order_acquire))
        return false;
    // Only ever cleared here: writing true back could undo the owner's stop
    // request made while process ran, and the owner would then wait forever.
    if (!process(seconds))
        mInfo.running.store(false, std::memory_order_release);
    return mInfo.running.load(std::memory_order_acquire);
}

void ThreadTask::setThreadFinished()
{
    mInfo.finished.store(true, std::memory_order_release);
}

bool ThreadTask::waitWhileSuspended()
{
    std::unique_lock<std::mutex> lock(mSuspendLock);
    mResumed.wait(lock, [this] { return mSuspendCount == 0 || !mInfo.running.load(std::memory_order_acquire); });
    return mInfo.running.load(std::memory_order_acquire);
}

void ThreadTask::setThreadSleep(uint32_t milliseconds, bool alertable)
{
    mInfo.interval.store(milliseconds, std::memory_order_relaxed);
    mInfo.alertable.store(alertable, std::memory_order_relaxed);
}

uint32_t ThreadTask::getThreadSleep() const
{
    return mInfo.interval.load(std::memory_order_relaxed);
}

bool ThreadTask::isAlertable() const
{
    return mInfo.alertable.load(std::memory_order_relaxed);
}

bool ThreadTask::isThreadFinished() const
{
    return mInfo.finished.load(std::memory_order_acquire);
}

uint32_t ThreadTask::suspend()
{
    std::lock_guard<std::mutex> lock(mSuspendLock);
    // Suspensions nest, so two of them need two resumes. A process call already under way is not
    // interrupted.
    return mSuspendCount++;
}

uint32_t ThreadTask::resume()
{
    std::lock_guard<std::mutex> lock(mSuspendLock);
    const uint32_t previous = mSuspendCount;
    // A resume without a matching suspend leaves the count at 0.
    if (mSuspendCount > 0 && --mSuspendCount == 0)
        mResumed.notify_all();
    return previous;
}

} // namespace Kel
