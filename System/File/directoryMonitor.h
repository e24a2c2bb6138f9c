// DirectoryMonitor: up to 32 watched directories in a static table, whose
// changes become callbacks with an event and a file name. Callbacks run on the
// thread that armed the watch, during its alertable sleeps; DirectoryMonitorTask
// owns a thread that arms queued watches and sleeps alertably, so they run there.
// The table takes no lock: one thread at a time arms watches. A directory that
// cannot be watched, or a full table, gives the index 32; lost changes are dropped.
#pragma once

#include "kelMutex.h"
#include "kelString.h"
#include "threadTask.h"

#include "directoryWatch.h"

#include <cstdint>
#include <vector>

namespace Kel {

enum eDirectoryMonitor {
    DIRMON_FILE_MODIFIED = 0,
    DIRMON_FILE_ADDED = 1,
    DIRMON_RENAMED_OLD_NAME = 2,
    DIRMON_RENAMED_NEW_NAME = 3,
    DIRMON_FILE_REMOVED = 4
};

// The name is relative to the watched directory; the result is not used.
using DirectoryMonitorCallback = bool (*)(eDirectoryMonitor event, const String& name);

struct KEL_API sMonitorDirectory
{
    static constexpr uint32_t kPathSize = 512;
    static constexpr uint32_t kBufferSize = 512;

    sMonitorDirectory();
    // Closes the directory: nothing may call into an unloaded library.
    ~sMonitorDirectory();
    sMonitorDirectory(const sMonitorDirectory&) = delete;
    sMonitorDirectory& operator=(const sMonitorDirectory&) = delete;

    bool isFree() const { return path[0] == '\0'; }

    char path[kPathSize];
    os::DirectoryWatch directory;
    os::DirectoryReadRecord overlapped;
    DirectoryMonitorCallback callback;
    bool watchSubtree;
    alignas(4) uint8_t buffer[kBufferSize];
};

class KEL_API DirectoryMonitor
{
public:
    static constexpr unsigned kSlots = 32;

    static sMonitorDirectory dirs[kSlots];

    // The slot index, or kSlots when no watch could be set up. The calling
    // thread is the one whose alertable sleeps deliver this watch's callbacks.
    static unsigned int monitorDirectory(const String& path, DirectoryMonitorCallback callback, bool watchSubtree);

    // Calls the callback for each change record of a completed read; records
    // that do not fit in bytes end the walk.
    static void deliverChanges(const uint8_t* buffer, uint32_t bytes, DirectoryMonitorCallback callback);

    // Frees every slot (tests); no thread may be delivering meanwhile.
    static void resetSlots();
};

class KEL_API DirectoryMonitorTask : public ThreadTask
{
public:
    static constexpr uint32_t kInterval = 1000;

    DirectoryMonitorTask();
    ~DirectoryMonitorTask() override;

    // Queued: the task's thread arms the watch at its next process.
    void monitorDirectory(const String& path, DirectoryMonitorCallback callback, bool watchSubtree);

    bool process(float seconds) override;

private:
    struct Request
    {
        String path;
        DirectoryMonitorCallback callback;
        bool watchSubtree;
    };

    cMutex mLock;
    std::vector<Request> mRequests;
};

} // namespace Kel
