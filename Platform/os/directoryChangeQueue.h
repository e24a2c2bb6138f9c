// What both directory-watch backends keep per watch: the changes the system
// reported and no read has taken yet, and the read waiting for them, which is
// completed into the caller's buffer as change records. Used under the watch
// table's lock; completions run without it, on the thread that started the read.
#pragma once

#include "clock.h"
#include "directoryWatch.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace os::detail {

struct DirectoryChange
{
    uint32_t action;
    uint32_t filter; // the filter bits that report it
    bool nested;     // inside a subfolder
    std::u16string name;
};

struct DirectoryCompletion
{
    DirectoryReadRoutine routine;
    uint32_t errorCode;
    uint32_t bytes;
    DirectoryReadRecord* record;
};

struct DirectoryChangeQueue
{
    std::deque<DirectoryChange> changes;
    bool ended = false; // the watched folder went away
    bool lost = false;  // the system dropped changes
    bool pending = false;
    struct
    {
        uint8_t* buffer = nullptr;
        uint32_t bytes = 0;
        bool subtree = false;
        uint32_t filter = 0;
        DirectoryReadRecord* record = nullptr;
        DirectoryReadRoutine routine = nullptr;
        uint32_t thread = 0;
    } read;

    bool ready() const { return !changes.empty() || lost || ended; }
    // Makes the calling thread's read the pending one; false once the watch
    // has ended and every change was taken.
    bool start(void* buffer, uint32_t bufferBytes, bool subtree, uint32_t filter, DirectoryReadRecord* record,
               DirectoryReadRoutine routine);
    // Moves as many wanted changes as fit into the pending read's buffer; true
    // when that completes the read (endedErrorCode once the watch has ended).
    bool complete(uint32_t endedErrorCode, DirectoryCompletion& done);
};

// The watches of the process by id. A backend's Watch has a DirectoryChangeQueue
// queue, an int pollers (hooks waiting on it right now) and a bool closed; a
// closed watch is destroyed by the last hook still waiting on it.
template <class Watch>
class DirectoryWatchTable
{
public:
    explicit DirectoryWatchTable(void (*destroy)(Watch*)) : mDestroy(destroy) {}

    std::mutex mutex; // guards every watch in the table

    DirectoryWatch add(Watch* watch)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const DirectoryWatch id = mNext++;
        mWatches[id] = watch;
        return id;
    }

    // Null when there is none; call with the lock held.
    Watch* find(DirectoryWatch id)
    {
        const auto found = mWatches.find(id);
        return found == mWatches.end() ? nullptr : found->second;
    }

    void close(DirectoryWatch id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = mWatches.find(id);
        if (found == mWatches.end())
            return;
        Watch* watch = found->second;
        mWatches.erase(found);
        watch->closed = true;
        watch->queue.pending = false;
        if (watch->pollers == 0)
            mDestroy(watch);
    }

    void dropReadsOf(uint32_t thread)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& entry : mWatches)
            if (entry.second->queue.pending && entry.second->queue.read.thread == thread)
                entry.second->queue.pending = false;
    }

    // One turn of the hook of a thread with reads: wait (the thread's watches,
    // whether one is ready already) blocks without the lock until something may
    // have come; take (a watch) collects what its system delivered, under the
    // lock. The completed reads' routines run last, without the lock, so that
    // they can start their next reads.
    template <class Wait, class Take>
    bool serve(uint32_t thread, uint32_t endedErrorCode, Wait wait, Take take)
    {
        std::vector<Watch*> polled;
        bool ready = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& entry : mWatches) {
                Watch* watch = entry.second;
                if (!watch->queue.pending || watch->queue.read.thread != thread)
                    continue;
                polled.push_back(watch);
                ++watch->pollers;
                ready |= watch->queue.ready();
            }
        }
        wait(polled, ready);
        std::vector<DirectoryCompletion> done;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (Watch* watch : polled) {
                --watch->pollers;
                if (watch->closed) {
                    if (watch->pollers == 0)
                        mDestroy(watch);
                    continue;
                }
                take(*watch);
                DirectoryCompletion completion;
                if (watch->queue.complete(endedErrorCode, completion))
                    done.push_back(completion);
            }
        }
        for (const DirectoryCompletion& completion : done)
            completion.routine(completion.errorCode, completion.bytes, completion.record);
        return !done.empty();
    }

private:
    void (*mDestroy)(Watch*);
    std::map<DirectoryWatch, Watch*> mWatches;
    DirectoryWatch mNext = 1;
};

// Installs hook as the calling thread's alertable hook, once; when the thread
// ends, dropReads is called with its id, so that a later thread with the same
// id gets none of its reads.
void hookThreadReads(AlertableHook hook, void (*dropReads)(uint32_t thread));

} // namespace os::detail
