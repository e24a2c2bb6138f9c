// OsInfo: which operating system the engine runs on, detected once and lazily,
// plus thread naming and snapshots of the process's threads. The detection
// state is process-wide without a lock: the main thread detects first. A failed
// version query leaves the type "Not Detected" and the next query tries again.
#pragma once

#include "kelExport.h"

#include <cstdint>
#include <vector>

namespace Kel {

class KEL_API OsInfo
{
public:
    enum OS_TYPE {
        OS_NOT_DETECTED = 0,
        OS_UNKNOWN = 1,
        OS_WIN31 = 2,
        OS_WIN95 = 3,
        OS_WIN95_OSR2 = 4,
        OS_WINNT = 5,
        OS_WIN98 = 6,
        OS_WIN98_SE = 7,
        OS_WINME = 8,
        OS_WIN2000 = 9,
        OS_WINXP = 10,
        OS_WINSERVER = 11,
        OS_VISTA = 12,
        OS_WINDOWS = 13,
        OS_LINUX = 14
    };

    struct sOsBuild
    {
        uint32_t major, minor, build, servicePackMajor, servicePackMinor;
    };

    struct sOsThread
    {
        uint32_t threadId;
        char name[16];
    };

    static constexpr unsigned kThreadRecords = 16;

    static OS_TYPE osType;
    static sOsBuild osBuild;
    static sOsThread osThread[kThreadRecords];

    OsInfo();

    OS_TYPE os_getVersion();
    const char* os_getString();
    const sOsBuild& os_getBuild();
    bool os_meetsRequirements(OS_TYPE minimum);

    // The classification of a Windows version: platform id (0 Win32s, 1 Windows
    // 9x, 2 NT), major and minor version and the service-pack text (may be null).
    static OS_TYPE classifyWindows(uint32_t platform, uint32_t major, uint32_t minor, const char* servicePack);
    static const char* typeName(OS_TYPE type);

    // A thread id of 0xFFFFFFFF names the calling thread.
    static void setThreadName(uint32_t threadId, const char* name);
    static bool getProcessThreadsSnapshot(std::vector<uint32_t>& ids);
    static std::vector<uint32_t> getProcessThreadsSnapshotDiff(std::vector<uint32_t>& before,
                                                               std::vector<uint32_t> after);
    // Forgets the detection (tests).
    static void reset();

private:
    static void detect();
};

} // namespace Kel
