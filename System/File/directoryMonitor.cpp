/*
 * Turns directory change reads into callbacks through a self-renewing cycle: monitorDirectory
 * claims a slot and arms it, then completion delivers the finished buffer and arms the same slot
 * again. A pending read holds pointers into its slot, so slots keep fixed addresses in the static
 * table and cannot be copied. The task takes requests from other threads through a locked queue
 * that its own thread drains in process.
 */
#include "directoryMonitor.h"

#include <cstring>

namespace Kel {

namespace {

constexpr uint32_t kFilter = os::kChangeFileName | os::kChangeSize | os::kChangeLastWrite;

uint32_t get32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void completion(uint32_t errorCode, uint32_t bytes, os::DirectoryReadRecord* record);

void arm(sMonitorDirectory& slot)
{
    // The context is how completion finds its slot again; clear wipes it, so it is set at each
    // arming.
    slot.overlapped.context = &slot;
    // A watch whose directory went away cannot be armed again: it ends here.
    os::readDirectoryChanges(slot.directory, slot.buffer, sizeof slot.buffer, slot.watchSubtree, kFilter,
                             &slot.overlapped, completion);
}

void completion(uint32_t errorCode, uint32_t bytes, os::DirectoryReadRecord* record)
{
    auto& slot = *static_cast<sMonitorDirectory*>(record->context);
    if (errorCode == 0 && bytes != 0)
        DirectoryMonitor::deliverChanges(slot.buffer, bytes < sizeof slot.buffer ? bytes : sizeof slot.buffer,
                                         slot.callback);
    // Re-armed after delivery, because the next read writes into the same buffer. A read with an
    // error or no bytes delivers nothing but is still followed by a new attempt.
    arm(slot);
}

void clear(sMonitorDirectory& slot)
{
    // The empty path is what marks a slot free. Nothing is closed here, so an open watch must be
    // closed first.
    slot.path[0] = '\0';
    slot.directory = os::kInvalidDirectoryWatch;
    slot.overlapped = {};
    slot.callback = nullptr;
    slot.watchSubtree = false;
}

} // namespace

sMonitorDirectory::sMonitorDirectory()
{
    clear(*this);
}

sMonitorDirectory::~sMonitorDirectory()
{
    if (directory != os::kInvalidDirectoryWatch)
        os::closeDirectoryWatch(directory);
}

unsigned int DirectoryMonitor::monitorDirectory(const String& path, DirectoryMonitorCallback callback,
                                                bool watchSubtree)
{
    sMonitorDirectory* taken = nullptr;
    for (sMonitorDirectory& slot : dirs)
        if (slot.isFree()) {
            taken = &slot;
            break;
        }
    if (!taken)
        return kSlots;
    // Opened before the path is stored, so a failure leaves the slot free.
    taken->directory = os::openDirectoryWatch(path.c_str());
    if (taken->directory == os::kInvalidDirectoryWatch)
        return kSlots;
    // An empty path cannot be opened, so a slot in use never looks free.
    const size_t length = path.size() < sizeof taken->path - 1 ? path.size() : sizeof taken->path - 1;
    std::memcpy(taken->path, path.data(), length);
    taken->path[length] = '\0';
    taken->watchSubtree = watchSubtree;
    taken->callback = callback;
    arm(*taken);
    return static_cast<unsigned int>(taken - dirs);
}

void DirectoryMonitor::deliverChanges(const uint8_t* buffer, uint32_t bytes, DirectoryMonitorCallback callback)
{
    if (!buffer || !callback)
        return;
    uint32_t at = 0;
    for (;;) {
        if (bytes - at < os::kChangeRecordHeaderBytes)
            return;
        const uint32_t next = get32(buffer + at);
        const uint32_t action = get32(buffer + at + 4);
        const uint32_t nameBytes = get32(buffer + at + 8);
        if (nameBytes > bytes - at - os::kChangeRecordHeaderBytes)
            return;
        String name;
        const uint8_t* units = buffer + at + os::kChangeRecordHeaderBytes;
        name.reserve(nameBytes / 2);
        for (uint32_t i = 0; i + 1 < nameBytes; i += 2)
            name.push_back(static_cast<char>(units[i])); // the low byte of each unit
        // Indexed by the system's action: 3 becomes DIRMON_FILE_MODIFIED. An action outside 1 to 5
        // is skipped and the walk goes on.
        static constexpr int kEvents[] = {-1,
                                          DIRMON_FILE_ADDED,
                                          DIRMON_FILE_REMOVED,
                                          DIRMON_FILE_MODIFIED,
                                          DIRMON_RENAMED_OLD_NAME,
                                          DIRMON_RENAMED_NEW_NAME};
        if (action >= 1 && action <= 5)
            callback(static_cast<eDirectoryMonitor>(kEvents[action]), name);
        // A next of 0 marks the last record. With bytes 64 and at 40, a next of 24 moves to 64,
        // where no header fits and the walk ends; 25 ends it here. This keeps at within bytes, so
        // the subtractions above cannot wrap.
        if (next == 0 || next > bytes - at)
            return;
        at += next;
    }
}

void DirectoryMonitor::resetSlots()
{
    for (sMonitorDirectory& slot : dirs) {
        if (slot.directory != os::kInvalidDirectoryWatch)
            os::closeDirectoryWatch(slot.directory);
        clear(slot);
    }
}

// --- DirectoryMonitorTask ------------------------------------------------------------

DirectoryMonitorTask::DirectoryMonitorTask()
{
    setThreadSleep(kInterval, true);
    openStartGate();
}

DirectoryMonitorTask::~DirectoryMonitorTask()
{
    // The thread uses mLock and mRequests, so it must end before they are destroyed.
    waitThreadFinish();
}

void DirectoryMonitorTask::monitorDirectory(const String& path, DirectoryMonitorCallback callback, bool watchSubtree)
{
    cMutexHelper hold(&mLock);
    mRequests.push_back({path, callback, watchSubtree});
}

bool DirectoryMonitorTask::process(float)
{
    cMutexHelper hold(&mLock);
    // The returned index is ignored: a request that fails is dropped with the rest of the queue,
    // not tried again.
    for (const Request& request : mRequests)
        DirectoryMonitor::monitorDirectory(request.path, request.callback, request.watchSubtree);
    mRequests.clear();
    return true;
}

} // namespace Kel
