/*
 * Hands tasks to worker threads and keeps each one's status in step with where it is. addTask
 * gives a task straight to a free worker or else queues it; the worker repeats runThread, one step
 * per pass, until a result other than TS_CONTINUE sends it to returnToPool, which settles the
 * status and passes on the next queued task. Callers can step in through forceTask, abortTask or a
 * task's destructor. Workers take mStep before mLock, so code holding mLock must not wait for
 * mStep.
 */
#include "queuedTaskMgr.h"

#include "logManager.h"

#include "clock.h"

#include <algorithm>

namespace Kel {

template class tSingleton<QueuedTaskMgr>;

namespace {

// TASK_IDLE is not final although its value is above TASK_RUNNING: an idle task can still be
// added, forced or aborted.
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
    logMessage(3, "iQueuedTask destroyed while %s\n", status == TASK_QUEUED ? "queued" : "running");
    // A task left to the queue or a worker would be run after it is gone.
    if (!QueuedTaskMgr::InstanceActive())
        return;
    if (status == TASK_QUEUED)
        QueuedTaskMgr::Instance().abortTask(this);
    else
        QueuedTaskMgr::Instance().releaseRunningTask(this);
}

String iQueuedTask::getTaskName()
{
    return "default-task";
}

// forceTask runs an idle or queued task right here, so the loop ends on its first pass. If the
// task is already running elsewhere, it returns TASK_RUNNING (1), below TASK_DONE (3), and the
// loop asks again every millisecond.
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

// One pass runs at most one step. TS_CONTINUE leaves the task assigned, so the next pass carries
// on with it.
eThreadStatus iQueuedThread::runThread(float)
{
    bool ran = false;
    {
        // A task being destroyed takes itself away and then waits for this
        // lock: once it has it, the worker reads its task anew.
        cCriticalHelper step(&mStep);
        if (iQueuedTask* task = getTask()) {
            ran = true;
            const eThreadStatus result = task->process(false);
            // Called with mStep still held, which sets the lock order mStep, then mLock.
            if (result != TS_CONTINUE)
                mPool->returnToPool(this, task, result);
        }
    }
    // After a step there is no wait: the task may need another one, or returnToPool may just have
    // assigned the next. The wait lies outside mStep, so a sleeping worker does not block
    // waitForStep.
    if (!ran && !isStopRequested())
        mWake.wait_signal();
    return iThread::runThread(0.0f);
}

void iQueuedThread::waitForStep()
{
    cCriticalHelper step(&mStep);
}

// The task is stored before the signal, so a woken worker finds it. The pool calls this with mLock
// held.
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
    // With a threadCount of 0 there are no workers, and queued tasks run only when forced.
    mWorkers.reserve(threadCount);
    for (uint32_t i = 0; i < threadCount; ++i) {
        auto* worker = new iQueuedThread(this, stackSize, sleepMilliseconds);
        worker->setThreadPriority(priority);
        mWorkers.push_back(worker);
    }
}

// The order matters: with the queue emptied first, a worker ending its task finds no next one, and
// mLock goes last because returnToPool still takes it until the workers are gone.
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
    // A done or aborted task is not run again; adding it does nothing.
    if (isFinal(task->getStatus()))
        return;
    // returnToPool lets a worker go idle only when the queue is empty, so this direct hand-over
    // overtakes no waiting task.
    if (iQueuedThread* worker = getAvailableThread()) {
        task->mStatus.store(TASK_RUNNING);
        worker->assignTask(task);
        return;
    }
    task->mStatus.store(TASK_QUEUED);
    // Urgent tasks run last in, first out: with A queued, adding B and then C at priority 6 gives
    // C, B, A, while priority 7 would give A, B, C.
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
        // Marked under the lock, so neither a worker nor a second forceTask can start it too.
        task->mStatus.store(TASK_RUNNING);
    }
    // Runs without mLock, so other threads can use the pool however long the work takes.
    task->process(true);
    cCriticalHelper lock(mLock);
    task->mStatus.store(TASK_DONE);
    return TASK_DONE;
}

// A running task is left alone and its status returned, which iQueuedTask::abort polls; a finished
// one keeps its result.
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

// Needs no lock, since mWorkers changes only in the constructor and destructor. An index past the
// end gives null.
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

// The caller holds mLock; otherwise two adders could pick the same worker.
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

// Only TS_DONE counts as success; other results mark the task aborted. The next task is assigned
// under the same lock, so the worker never looks idle while tasks wait.
void QueuedTaskMgr::returnToPool(iQueuedThread* worker, iQueuedTask* task, eThreadStatus result)
{
    cCriticalHelper lock(mLock);
    // A task destroyed during its step has been taken away already, and the
    // worker may hold a task of the queue by now.
    if (worker->getTask() != task)
        return;
    worker->assignTask(nullptr);
    task->mStatus.store(result == TS_DONE ? TASK_DONE : TASK_ABORTED);
    if (!mQueue.empty()) {
        iQueuedTask* next = mQueue.front();
        mQueue.pop_front();
        next->mStatus.store(TASK_RUNNING);
        worker->assignTask(next);
    }
}

void QueuedTaskMgr::releaseRunningTask(iQueuedTask* task)
{
    iQueuedThread* runner = nullptr;
    {
        cCriticalHelper lock(mLock);
        const auto found = std::find_if(mWorkers.begin(), mWorkers.end(),
                                        [task](const iQueuedThread* worker) { return worker->getTask() == task; });
        if (found == mWorkers.end())
            return; // forced on a thread of the caller's: nothing of the pool's calls it again
        runner = *found;
        // Takes mLock a second time on this thread, so the lock must be re-entrant. The worker may
        // get its next task here but starts it only after leaving the current step.
        returnToPool(runner, task, TS_FAILED);
    }
    // mLock is released by now: the worker may need it in returnToPool to end its step, and
    // holding it here would deadlock both.
    runner->waitForStep();
}

} // namespace Kel
