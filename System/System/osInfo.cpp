/*
 * Answers which system the process runs on from one static record that all OsInfo objects share.
 * The constructor and the os_ queries call detect, which asks the os layer until one version query
 * succeeds and then keeps that answer until reset. Windows versions are classified from the passed
 * arguments alone, apart from the detected state. Thread naming and snapshots go to the os layer
 * and need no detection.
 */
#include "osInfo.h"

#include "processor.h"
#include "thread.h"

#include <algorithm>

namespace Kel {

OsInfo::OS_TYPE OsInfo::osType = OsInfo::OS_NOT_DETECTED;
OsInfo::sOsBuild OsInfo::osBuild = {0, 0, 0, 0, 0};

namespace {

// Indexed by OS_TYPE, so the order of the entries must follow the enumeration.
const char* const kTypeNames[] = {
    "Not Detected",
    "Unknown",
    "Microsoft Windows 3.1",
    "Microsoft Windows 95",
    "Microsoft Windows 95 osr2",
    "Microsoft Windows NT",
    "Microsoft Windows 98",
    "Microsoft Windows 98 se",
    "Microsoft Windows Millennium",
    "Microsoft Windows 2000",
    "Microsoft Windows XP",
    "Microsoft Windows Server",
    "Microsoft Windows Vista",
    "Microsoft Windows",
    "Linux Flavour",
};

char servicePackLetter(const char* servicePack)
{
    // Testing the first character keeps the read of the second within the string: " C" gives C, an
    // empty text gives the null character.
    return servicePack && servicePack[0] ? servicePack[1] : '\0';
}

} // namespace

OsInfo::OsInfo()
{
    detect();
}

OsInfo::OS_TYPE OsInfo::classifyWindows(uint32_t platform, uint32_t major, uint32_t minor, const char* servicePack)
{
    const char letter = servicePackLetter(servicePack);
    switch (platform) {
    case 0:
        return OS_WIN31;
    case 1:
        if (major == 4 && minor == 0)
            return letter == 'C' || letter == 'B' ? OS_WIN95_OSR2 : OS_WIN95;
        if (major == 4 && minor == 10)
            return letter == 'A' ? OS_WIN98_SE : OS_WIN98;
        if (major == 4 && minor == 90)
            return OS_WINME;
        return OS_UNKNOWN;
    case 2:
        if (major < 5)
            return OS_WINNT;
        if (major == 5)
            return minor == 0 ? OS_WIN2000 : minor == 1 ? OS_WINXP : minor == 2 ? OS_WINSERVER : OS_UNKNOWN;
        if (major == 6 && minor == 0)
            return OS_VISTA;
        return OS_WINDOWS;
    default:
        return OS_UNKNOWN;
    }
}

const char* OsInfo::typeName(OS_TYPE type)
{
    const unsigned index = static_cast<unsigned>(type);
    // The cast turns a negative value into a large index, so one comparison covers both ends.
    return index < sizeof kTypeNames / sizeof kTypeNames[0] ? kTypeNames[index] : kTypeNames[OS_UNKNOWN];
}

void OsInfo::detect()
{
    if (osType != OS_NOT_DETECTED)
        return;
    os::SystemVersion version;
    if (!os::systemVersion(version))
        return;
    osBuild = {version.major, version.minor, version.patch, 0, 0};
    osType = OS_LINUX;
}

void OsInfo::reset()
{
    osType = OS_NOT_DETECTED;
    osBuild = {0, 0, 0, 0, 0};
}

OsInfo::OS_TYPE OsInfo::os_getVersion()
{
    detect();
    return osType;
}

const char* OsInfo::os_getString()
{
    detect();
    return typeName(osType);
}

const OsInfo::sOsBuild& OsInfo::os_getBuild()
{
    detect();
    return osBuild;
}

bool OsInfo::os_meetsRequirements(OS_TYPE minimum)
{
    detect();
    // Compares enumerator order: OS_LINUX, 14, meets every listed minimum, while an undetected 0
    // meets only OS_NOT_DETECTED.
    return osType >= minimum;
}

void OsInfo::setThreadName(uint32_t threadId, const char* name)
{
    os::setThreadName(threadId == 0xFFFFFFFFu ? os::currentThreadId() : threadId, name);
}

bool OsInfo::getProcessThreadsSnapshot(std::vector<uint32_t>& ids)
{
    return os::processThreadIds(ids);
}

std::vector<uint32_t> OsInfo::getProcessThreadsSnapshotDiff(std::vector<uint32_t>& before, std::vector<uint32_t> after)
{
    // Sorting a copy leaves the caller's list as it was and allows a binary search per id; before
    // {7, 3} and after {3, 9, 7} give {9}, in the order of after.
    std::vector<uint32_t> sorted(before);
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint32_t> added;
    for (uint32_t id : after)
        if (!std::binary_search(sorted.begin(), sorted.end(), id))
            added.push_back(id);
    return added;
}

} // namespace Kel
