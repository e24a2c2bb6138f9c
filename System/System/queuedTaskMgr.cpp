#include "queuedTaskMgr.h"

#include "logManager.h"

#include "clock.h"

#include <algorithm>

namespace Kel {

template class tSingleton<QueuedTaskMgr>;

namespace {

bool isFinal(eTaskStatus status)
{
    return status == TASK_DONE || status == TASK_ABORTED;
}

} // namespace

// --- iQueuedTask -----------------------------------------------------------------

iQueuedTask& iQueuedTask::operator=(const iQueuedTask& other)
{
    mStatus.store(other.getStatus());
    return *this;
}

iQueuedTask::~iQueuedTask()
{
    const eTaskStatus status = getStatus();
    if (status != TASK_QUEUED && status != TASK_RUNNING)
        return;
    // A queued task left behind would be run after it is gone.
    if (status == TASK_QUEUED && QueuedTaskMgr::InstanceActive())
        QueuedTaskMgr::Instance().abortTask(this);
    logMessage(3, "iQueuedTask destroyed while %s\n", status == TASK_QUEUED ? "queued" : "running");
}

String iQueuedTask::getTaskName()
{
    return "default-task";
}

void iQueuedTask::finish()
{
    while (QueuedTaskMgr::Instance().forceTask(this) < TASK_DONE)
        os::sleepMilliseconds(1);
}

void iQueuedTask::abort()
{
    while (QueuedTaskMgr::Instance().abortTask(this) < TASK_DONE)
        os::sleepMilliseconds(1);
}

// --- iQueuedThread ---------------------------------------------------------------

iQueuedThread::iQueuedThread(QueuedTaskMgr* pool, uint32_t stackSize, uint32_t sleepMilliseconds)
    : iThread(stackSize), mPool(pool)
{
    setThreadSleep(sleepMilliseconds);
    openStartGate();
}

iQueuedThread::~iQueuedThread()
{
    // The wake-up comes after the stop word, and a stopped worker never waits
    // again, so it cannot be lost; the signal outlives the thread.
    requestStop();
    mWake.signal();
    stopThread();
}

eThreadStatus iQueuedThread::runThread(float)
{
    iQueuedTask* task = getTask();
    if (task) {
        const eThreadStatus result = task->process(false);
        if (result != TS_CONTINUE)
            mPool->returnToPool(this, result);
    } else if (!isStopRequested()) {
        mWake.wait_signal();
    }
    return iThread::runThread(0.0f);
}

iQueuedTask* iQueuedThread::assignTask(iQueuedTask* task)
{
    iQueuedTask* previous = mTask.exchange(task, std::memory_order_acq_rel);
    if (task)
        mWake.signal();
    return previous;
}

// --- QueuedTaskMgr ---------------------------------------------------------------

QueuedTaskMgr::QueuedTaskMgr(uint32_t threadCount, eThreadPriority priority, uint32_t stackSize,
                             uint32_t sleepMilliseconds)
    : mLock(new cCritical)
{
    cCriticalHelper lock(mLock);
    mWorkers.reserve(threadCount);
    for (uint32_t i = 0; i < threadCount; ++i) {
        auto* worker = new iQueuedThread(this, stackSize, sleepMilliseconds);
        worker->setThreadPriority(priority);
        mWorkers.push_back(worker);
    }
}

QueuedTaskMgr::~QueuedTaskMgr()
{
    abortQueuedTasks();
    for (iQueuedThread* worker : mWorkers)
        delete worker;
    mWorkers.clear();
    delete mLock;
}

void QueuedTaskMgr::addTask(iQueuedTask* task, ePriority priority)
{
    if (mForceImmediate.load()) {
        forceTask(task);
        return;
    }
    cCriticalHelper lock(mLock);
    if (isFinal(task->getStatus()))
        return;
    if (iQueuedThread* worker = getAvailableThread()) {
        task->mStatus.store(TASK_RUNNING);
        worker->assignTask(task);
        return;
    }
    task->mStatus.store(TASK_QUEUED);
    if (priority < kUrgentBelow)
        mQueue.push_front(task);
    else
        mQueue.push_back(task);
}

eTaskStatus QueuedTaskMgr::forceTask(iQueuedTask* task)
{
    {
        cCriticalHelper lock(mLock);
        const eTaskStatus status = task->getStatus();
        if (isFinal(status) || status == TASK_RUNNING)
            return status;
        if (status == TASK_QUEUED) {
            removeJob(task);
            task->mStatus.store(TASK_IDLE);
        }
        task->mStatus.store(TASK_RUNNING);
    }
    task->process(true);
    cCriticalHelper lock(mLock);
    task->mStatus.store(TASK_DONE);
    return TASK_DONE;
}

eTaskStatus QueuedTaskMgr::abortTask(iQueuedTask* task)
{
    cCriticalHelper lock(mLock);
    const eTaskStatus status = task->getStatus();
    if (status == TASK_QUEUED)
        removeJob(task);
    if (status == TASK_QUEUED || status == TASK_IDLE)
        task->mStatus.store(TASK_ABORTED);
    return task->getStatus();
}

void QueuedTaskMgr::abortQueuedTasks()
{
    cCriticalHelper lock(mLock);
    for (iQueuedTask* task : mQueue)
        task->mStatus.store(TASK_ABORTED);
    mQueue.clear();
}

void QueuedTaskMgr::setThreadPriority(eThreadPriority priority)
{
    cCriticalHelper lock(mLock);
    for (iQueuedThread* worker : mWorkers)
        worker->setThreadPriority(priority);
}

iQueuedThread* QueuedTaskMgr::getThread(uint32_t index) const
{
    return index < mWorkers.size() ? mWorkers[index] : nullptr;
}

float QueuedTaskMgr::getThreadLoad(uint32_t index, float minSeconds) const
{
    return index < mWorkers.size() ? mWorkers[index]->getThreadLoad(minSeconds) : 0.0f;
}

uint32_t QueuedTaskMgr::getIdleThreads() const
{
    cCriticalHelper lock(mLock);
    return static_cast<uint32_t>(
        std::count_if(mWorkers.begin(), mWorkers.end(), [](const iQueuedThread* worker) { return !worker->isBusy(); }));
}

uint32_t QueuedTaskMgr::getQueuedTasks() const
{
    cCriticalHelper lock(mLock);
    return static_cast<uint32_t>(mQueue.size());
}

iQueuedThread* QueuedTaskMgr::getAvailableThread() const
{
    for (iQueuedThread* worker : mWorkers)
        if (!worker->isBusy())
            return worker;
    return nullptr;
}

void QueuedTaskMgr::removeJob(iQueuedTask* task)
{
    mQueue.erase(std::remove(mQueue.begin(), mQueue.end(), task), mQueue.end());
}

void QueuedTaskMgr::returnToPool(iQueuedThread* worker, eThreadStatus result)
{
    cCriticalHelper lock(mLock);
    if (iQueuedTask* task = worker->assignTask(nullptr))
        task->mStatus.store(result == TS_DONE ? TASK_DONE : TASK_ABORTED);
    if (!mQueue.empty()) {
        iQueuedTask* next = mQueue.front();
        mQueue.pop_front();
        next->mStatus.store(TASK_RUNNING);
        worker->assignTask(next);
    }
}

} // namespace Kel
