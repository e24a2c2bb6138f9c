/*
 * Calls runThread repeatedly on a system thread of its own, passing the seconds since the previous
 * call, until the result is not TS_CONTINUE or a stop is requested. The constructor starts the
 * thread, which waits at a gate until openStartGate. stopThread sets the stop flag, opens the
 * gate, polls for the finished flag and joins. Owner and thread communicate through atomic fields,
 * without a lock.
 */
#include "iThread.h"

#include "osInfo.h"
#include "timer.h"

#include "affinity.h"
#include "clock.h"

namespace Kel {

namespace {

constexpr uint32_t kStopPollMilliseconds = 5;

// The step comes from the whole-millisecond difference: the difference of two
// readings already in float seconds loses the step once the clock has run a day.
float secondsBetween(uint32_t previous, uint32_t now)
{
    // The unsigned difference survives a wrap of the millisecond clock: from 0xFFFFFFF0 to 0x10 is
    // 32.
    return static_cast<float>(static_cast<double>(now - previous) * TimerInit::gClockSpeedSecondsMultiplier);
}

} // namespace

iThread::iThread(uint32_t stackSize)
{
    mThread = os::startThread(threadProcedure, this, stackSize, &mThreadId);
}

iThread::~iThread()
{
    // Members of a derived class are gone by now, so a class whose runThread uses them must call
    // stopThread in its own destructor.
    stopThread();
}

void iThread::openStartGate()
{
    mGateOpen.store(true, std::memory_order_release);
    mGateOpen.notify_all();
}

void iThread::stopThread()
{
    mStop.store(1, std::memory_order_release);
    if (!mThread)
        return;
    // A thread still waiting at the gate would never finish and the loop below would not end; with
    // the stop flag already set, it leaves without reaching runThread.
    openStartGate();
    while (!mFinished.load(std::memory_order_acquire))
        os::sleepMilliseconds(kStopPollMilliseconds);
    os::joinThread(mThread);
    // Clearing the handle makes a second stopThread, such as the destructor's, return early.
    mThread = 0;
    mSleep.store(0);
    mFinished.store(false);
}

void iThread::threadProcedure(void* argument)
{
    auto* self = static_cast<iThread*>(argument);
    self->mGateOpen.wait(false, std::memory_order_acquire);
    uint32_t previous = os::systemMilliseconds32();
    OsInfo::setThreadName(os::currentThreadId(), "task-thread");
    // A stop request is honoured before each call: the derived object may be
    // half destroyed by then, so its runThread must not be reached.
    auto step = [self](float seconds) {
        const uint32_t stop = self->mStop.load(std::memory_order_acquire);
        return stop ? static_cast<eThreadStatus>(stop) : self->runThread(seconds);
    };
    uint32_t now = os::systemMilliseconds32();
    eThreadStatus result = step(secondsBetween(previous, now));
    while (result == TS_CONTINUE) {
        // The sleep counts towards the next step's seconds. A stop request is noticed only after
        // it, so stopThread can take that long.
        os::sleepMilliseconds(self->mSleep.load(std::memory_order_relaxed));
        previous = now;
        now = os::systemMilliseconds32();
        result = step(secondsBetween(previous, now));
    }
    // Must stay the last use of self, as stopThread waits for this flag.
    self->_setThreadFinished();
}

eThreadStatus iThread::runThread(float)
{
    return static_cast<eThreadStatus>(mStop.load(std::memory_order_acquire));
}

void iThread::setThreadSleep(uint32_t milliseconds)
{
    mSleep.store(milliseconds, std::memory_order_relaxed);
}

uint32_t iThread::getThreadSleep()
{
    return mSleep.load(std::memory_order_relaxed);
}

void iThread::setThreadPriority(eThreadPriority priority)
{
    // Indexed by eThreadPriority, so the order must match that enum.
    static const int kSystemPriority[] = {os::kPriorityNormal, os::kPriorityAboveNormal, os::kPriorityBelowNormal};
    if (priority > TP_BELOW_NORMAL || !mThreadId)
        return;
    os::setThreadPriority(mThreadId, kSystemPriority[priority]);
}

void iThread::setProcessorAffinity(uint32_t mask)
{
    if (mThreadId)
        os::affinity().setThreadMask(mThreadId, mask);
}

void iThread::_setThreadFinished()
{
    mFinished.store(true, std::memory_order_release);
}

float iThread::getThreadLoad(float minSeconds)
{
    uint64_t kernel = 0, user = 0;
    if (!mThreadId || !os::threadCpuTimes(mThreadId, kernel, user))
        return 0.0f;
    // Dividing by 10000 turns 100-nanosecond units into milliseconds, the unit of elapsed.
    const uint32_t cpu = static_cast<uint32_t>((kernel + user) / 10000u);
    const uint32_t now = os::systemMilliseconds32();
    // The first call only sets the starting point for later differences.
    if (mLastTick == 0) {
        mLastCpu = cpu;
        mLastTick = now;
        return mLastLoad;
    }
    const uint32_t elapsed = now - mLastTick;
    // Within minSeconds the last load is repeated. Otherwise 250 ms of processor time over 1000 ms
    // gives 0.25.
    if (static_cast<float>(elapsed) > minSeconds * 1000.0f) {
        mLastLoad = static_cast<float>(cpu - mLastCpu) / static_cast<float>(elapsed);
        mLastCpu = cpu;
        mLastTick = now;
    }
    return mLastLoad;
}

} // namespace Kel
