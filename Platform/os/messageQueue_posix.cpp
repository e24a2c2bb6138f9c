/*
 * Keeps the windows and message queues of the process in one heap-allocated object guarded by one
 * mutex. A post to a window looks up the thread that made it and appends to that thread's queue; a
 * peek reads the front of the calling thread's own queue. A post wakes nobody and a peek at an
 * empty queue returns at once, so a reader has to poll. Procedures and filters run from a copy of
 * the window's record, after the mutex is released.
 */
#include "messageQueue.h"

#include "thread.h"

#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace os {

namespace {

struct WindowRecord
{
    WindowProcedure procedure;
    void* context;
    DialogFilter filter;
    uint32_t thread;
};

struct Queues
{
    std::mutex lock;
    std::map<uint32_t, std::deque<Message>> perThread;
    std::map<WindowHandle, WindowRecord> windows;
    WindowHandle nextWindow = 1;
    uint32_t firstQueueThread = 0;
    WindowHandle foreground = 0;
};

// Made on first use and never destroyed with the static objects: at process
// exit other threads may still post.
Queues*& queuesPointer()
{
    // Handed out by reference so that the owner below can clear the pointer itself after the
    // delete.
    static Queues* all = new Queues;
    return all;
}

Queues& queues()
{
    return *queuesPointer();
}

// Made at load, so run when the library unloads: the queues go with it once
// no other thread is left that could post (a thread still running this
// library's code while it unloads is lost whatever is kept).
struct QueuesOwner
{
    ~QueuesOwner()
    {
        std::vector<uint32_t> threads;
        // A count of 1 is taken to be the unloading thread alone. If the threads can't be listed,
        // or there are more, the queues are leaked rather than freed under a thread that may still
        // post.
        if (!processThreadIds(threads) || threads.size() != 1)
            return;
        delete queuesPointer();
        queuesPointer() = nullptr;
    }
} gQueuesOwner;

// The caller must hold the lock, and keep it while it uses the returned reference. A post can make
// the first queue too, and then the default foreground thread is the one posted to, not the
// poster.
std::deque<Message>& queueOf(Queues& q, uint32_t thread)
{
    if (q.firstQueueThread == 0)
        q.firstQueueThread = thread;
    return q.perThread[thread];
}

// Copies the record out so that callers can run its procedure unlocked: the mutex is not
// recursive, and a procedure that posts or makes a window would otherwise deadlock. The context
// must therefore outlive a dispatch already under way.
bool findWindow(WindowHandle window, WindowRecord& record)
{
    Queues& q = queues();
    std::lock_guard<std::mutex> hold(q.lock);
    auto found = q.windows.find(window);
    if (found == q.windows.end())
        return false;
    record = found->second;
    return true;
}

} // namespace

WindowHandle createWindow(WindowProcedure procedure, void* context, DialogFilter filter)
{
    Queues& q = queues();
    std::lock_guard<std::mutex> hold(q.lock);
    const uint32_t self = currentThreadId();
    queueOf(q, self);
    // Handles count up from 1 and are not handed out again, so a stale one finds no window instead
    // of a newer one.
    const WindowHandle window = q.nextWindow++;
    q.windows[window] = {procedure, context, filter, self};
    return window;
}

void destroyWindow(WindowHandle window)
{
    Queues& q = queues();
    std::lock_guard<std::mutex> hold(q.lock);
    // Messages already queued for the window stay there; dispatching them later finds no record
    // and gives 0.
    q.windows.erase(window);
    if (q.foreground == window)
        q.foreground = 0;
}

uint32_t windowThread(WindowHandle window)
{
    WindowRecord record;
    return findWindow(window, record) ? record.thread : 0;
}

bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    Queues& q = queues();
    std::lock_guard<std::mutex> hold(q.lock);
    auto found = q.windows.find(window);
    if (found == q.windows.end())
        return false;
    queueOf(q, found->second.thread).push_back({window, message, wParam, lParam});
    return true;
}

bool postThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (threadId == 0)
        return false;
    Queues& q = queues();
    std::lock_guard<std::mutex> hold(q.lock);
    // Window 0 marks a thread message: dispatchMessage finds no window for it, so the peeking loop
    // has to handle it itself.
    queueOf(q, threadId).push_back({0, message, wParam, lParam});
    return true;
}

void postQuitMessage(int exitCode)
{
    postThreadMessage(currentThreadId(), kQuitMessage, static_cast<uintptr_t>(exitCode), 0);
}

bool peekMessage(Message& message, bool remove)
{
    Queues& q = queues();
    std::lock_guard<std::mutex> hold(q.lock);
    std::deque<Message>& own = queueOf(q, currentThreadId());
    if (own.empty())
        return false;
    message = own.front();
    if (remove)
        own.pop_front();
    return true;
}

void translateMessage(const Message&)
{
}

intptr_t dispatchMessage(const Message& message)
{
    WindowRecord record;
    if (!findWindow(message.window, record) || !record.procedure)
        return 0;
    return record.procedure(record.context, message);
}

bool isDialogMessage(WindowHandle dialog, const Message& message)
{
    WindowRecord record;
    if (!findWindow(dialog, record))
        return false;
    // Without a filter the dialog takes only its own messages, and its procedure runs here. With a
    // filter the procedure is not called, so the filter has to do the handling.
    const bool takes = record.filter ? record.filter(record.context, dialog, message) : message.window == dialog;
    if (takes && !record.filter && record.procedure)
        record.procedure(record.context, message);
    return takes;
}

uint32_t foregroundThread()
{
    Queues& q = queues();
    std::lock_guard<std::mutex> hold(q.lock);
    if (q.foreground) {
        // The foreground handle is stored unchecked, so it may name no window; the default thread
        // then answers.
        auto found = q.windows.find(q.foreground);
        if (found != q.windows.end())
            return found->second.thread;
    }
    return q.firstQueueThread;
}

void setForegroundWindow(WindowHandle window)
{
    Queues& q = queues();
    std::lock_guard<std::mutex> hold(q.lock);
    q.foreground = window;
}

} // namespace os
