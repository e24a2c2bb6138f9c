/*
 * Turns a watch's collected changes into records in the buffer of its pending read. start notes
 * the buffer, the filter and the calling thread; complete later fills the buffer or reports lost
 * changes or the watch's end. hookThreadReads ties the reads to their thread's life.
 */
#include "directoryChangeQueue.h"

#include "thread.h"

#include <cstring>

namespace os::detail {

namespace {

void put32(uint8_t* at, uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

struct ThreadReads
{
    void (*dropReads)(uint32_t thread) = nullptr;

    ~ThreadReads()
    {
        // Runs on the ending thread itself, so the id is still that thread's.
        if (dropReads)
            dropReads(currentThreadId());
    }
};

thread_local ThreadReads tReads;

} // namespace

bool DirectoryChangeQueue::complete(uint32_t endedErrorCode, DirectoryCompletion& done)
{
    if (!pending)
        return false;
    done = {read.routine, 0, 0, read.record};
    if (lost) {
        // Lost changes complete the read with 0 bytes and no error; what was queued is dropped
        // too, since the sequence has a gap.
        lost = false;
        changes.clear();
        pending = false;
        return true;
    }
    uint32_t used = 0;
    uint8_t* previous = nullptr;
    while (!changes.empty()) {
        DirectoryChange& change = changes.front();
        // Unwanted changes are discarded for good, not kept for a later read with a wider filter.
        if (!(change.filter & read.filter) || (change.nested && !read.subtree)) {
            changes.pop_front();
            continue;
        }
        // Records start on 4-byte boundaries: after 17 used bytes the next begins at 20.
        const uint32_t start = (used + 3u) & ~3u;
        const size_t nameBytes = change.name.size() * 2;
        // The first test keeps the subtraction from wrapping when rounding up passes the end of
        // the buffer.
        if (start > read.bytes || kChangeRecordHeaderBytes + nameBytes > read.bytes - start) {
            if (previous)
                break;
            changes.pop_front(); // larger than the whole buffer: lost
            pending = false;
            return true;
        }
        uint8_t* record = read.buffer + start;
        // The previous record's first field becomes the distance to this one; in the last record
        // it stays 0.
        if (previous)
            put32(previous, static_cast<uint32_t>(record - previous));
        put32(record, 0);
        put32(record + 4, change.action);
        put32(record + 8, static_cast<uint32_t>(nameBytes));
        std::memcpy(record + kChangeRecordHeaderBytes, change.name.data(), nameBytes);
        previous = record;
        used = start + kChangeRecordHeaderBytes + static_cast<uint32_t>(nameBytes);
        changes.pop_front();
    }
    if (previous) {
        done.bytes = used;
    } else if (ended) {
        // Reported only when no record was written, so remaining changes are delivered before the
        // end.
        done.errorCode = endedErrorCode;
    } else {
        return false;
    }
    pending = false;
    return true;
}

bool DirectoryChangeQueue::start(void* buffer, uint32_t bufferBytes, bool subtree, uint32_t filter,
                                 DirectoryReadRecord* record, DirectoryReadRoutine routine)
{
    if (ended && changes.empty())
        return false;
    read = {static_cast<uint8_t*>(buffer), bufferBytes, subtree, filter, record, routine, currentThreadId()};
    pending = true;
    return true;
}

void hookThreadReads(AlertableHook hook, void (*dropReads)(uint32_t thread))
{
    if (tReads.dropReads)
        return;
    setAlertableHook(hook, nullptr);
    tReads.dropReads = dropReads;
}

} // namespace os::detail
