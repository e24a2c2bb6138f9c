// QueuedTaskMgr: the one pool of worker threads (iQueuedThread) that run units
// of work (iQueuedTask) handed to it with a priority; a task may also be forced
// to run to its end on the caller. The pool owns its workers, not its tasks.
// Any thread may add, force and abort tasks: one lock guards the queue, the
// workers' tasks and every status. Nothing fails; a task's own result marks it
// failed. A task destroyed while queued is logged and unqueued; one destroyed
// while a worker runs it is logged, taken from the worker and waited for until
// the worker has left its current step, so it is never called again. That wait
// comes only in iQueuedTask's own destructor: a task whose step uses its
// derived members calls abort() (or finish()) in its own destructor first.
#pragma once

#include "kelExport.h"

#include "iThread.h"
#include "kelCritical.h"
#include "kelSignal.h"
#include "kelString.h"
#include "priority.h"
#include "singleton.h"

#include <deque>
#include <vector>

namespace Kel {

class QueuedTaskMgr;

enum eTaskStatus : uint32_t { TASK_QUEUED = 0, TASK_RUNNING = 1, TASK_IDLE = 2, TASK_DONE = 3, TASK_ABORTED = 4 };

class KEL_API iQueuedTask
{
public:
    iQueuedTask() = default;
    iQueuedTask(const iQueuedTask& other) : mStatus(other.getStatus()) {}
    iQueuedTask& operator=(const iQueuedTask& other);

    // One step of the work; forced, the whole of it. TS_DONE finishes the task,
    // any other non-zero result fails it.
    virtual eThreadStatus process(bool forced) = 0;
    virtual ~iQueuedTask();
    virtual String getTaskName();

    bool isDone() const { return getStatus() >= TASK_IDLE; }
    eTaskStatus getStatus() const { return mStatus.load(std::memory_order_acquire); }
    // Runs the task on the caller unless a worker runs it, then waits for it to end.
    void finish();
    // Takes the task out of the queue and aborts it, or waits for a worker running it.
    void abort();

private:
    friend class QueuedTaskMgr;
    std::atomic<eTaskStatus> mStatus{TASK_IDLE};
};

class KEL_API iQueuedThread : public iThread
{
public:
    iQueuedThread(QueuedTaskMgr* pool, uint32_t stackSize, uint32_t sleepMilliseconds);
    ~iQueuedThread() override;

    eThreadStatus runThread(float seconds) override;

    // Hands the worker a task (null makes it idle) and wakes it; returns the previous task.
    iQueuedTask* assignTask(iQueuedTask* task);
    iQueuedTask* getTask() const { return mTask.load(std::memory_order_acquire); }
    bool isBusy() const { return getTask() != nullptr; }

private:
    friend class QueuedTaskMgr;

    // Returns once the worker is inside no step of a task.
    void waitForStep();

    QueuedTaskMgr* mPool;
    std::atomic<iQueuedTask*> mTask{nullptr};
    cSignal mWake;
    cCritical mStep; // held by the worker while it reads its task and runs a step of it
};

class KEL_API QueuedTaskMgr : public tSingleton<QueuedTaskMgr>
{
public:
    QueuedTaskMgr(uint32_t threadCount, eThreadPriority priority, uint32_t stackSize, uint32_t sleepMilliseconds);
    ~QueuedTaskMgr();
    QueuedTaskMgr(const QueuedTaskMgr&) = delete;
    QueuedTaskMgr& operator=(const QueuedTaskMgr&) = delete;

    // Below 7 a task goes to the front of the queue, otherwise to the back.
    void addTask(iQueuedTask* task, ePriority priority);
    eTaskStatus forceTask(iQueuedTask* task);
    eTaskStatus abortTask(iQueuedTask* task);
    void abortQueuedTasks();
    void setForceImmediate(bool forceImmediate) { mForceImmediate.store(forceImmediate); }
    void setThreadPriority(eThreadPriority priority);

    uint32_t getThreadCount() const { return static_cast<uint32_t>(mWorkers.size()); }
    iQueuedThread* getThread(uint32_t index) const;
    float getThreadLoad(uint32_t index, float minSeconds) const;
    uint32_t getIdleThreads() const;
    uint32_t getQueuedTasks() const;

private:
    friend class iQueuedThread;
    friend class iQueuedTask;

    static constexpr uint32_t kUrgentBelow = 7;

    iQueuedThread* getAvailableThread() const;
    void removeJob(iQueuedTask* task);
    // The worker is done with task; it takes the next one of the queue.
    void returnToPool(iQueuedThread* worker, iQueuedTask* task, eThreadStatus result);
    // For a task being destroyed: no worker runs it any more once this returns.
    void releaseRunningTask(iQueuedTask* task);

    std::vector<iQueuedThread*, memtrack_allocator<iQueuedThread*, kStringDataContext>> mWorkers;
    std::deque<iQueuedTask*, memtrack_allocator<iQueuedTask*, kStringDataContext>> mQueue;
    cCritical* mLock;
    std::atomic<bool> mForceImmediate{false};
};

extern template class tSingleton<QueuedTaskMgr>;

} // namespace Kel
