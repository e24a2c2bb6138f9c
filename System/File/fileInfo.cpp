/*
 * Clears a file description to known values and tests its modification time, where 0 means unknown
 * and is not converted.
 */
#include "fileInfo.h"

#include "fileHelpers.h"

#include <cstring>

namespace Kel {

void FileInfo::reset()
{
    std::memset(name, 0, sizeof name);
    size = dataSize = 0;
    modificationTime = 0;
    archiveWords[0] = archiveWords[1] = 0;
    readWord = 0;
    owner = nullptr;
}

bool FileInfo::getModDate(uint16_t, uint8_t, uint8_t) const
{
    return modificationTime != 0 && os::convertsToLocalTime(modificationTime);
}

} // namespace Kel
