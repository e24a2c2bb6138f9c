// FileInfo: the description of one file in an archive or on disk, a plain
// structure copied whole by assignment. Owns nothing: the owner is the archive
// that holds the file. Any thread; nothing fails.
#pragma once

#include "kelExport.h"

#include <cstddef>
#include <cstdint>

namespace Kel {

class iArchive;

struct KEL_API FileInfo
{
    char name[256];            // at most 255 characters and a terminating 0
    unsigned int size;         // reported by the archive; the disk variant stores the file size
    unsigned int dataSize;     // bytes of the file's data, the block handed to readFile
    int64_t modificationTime;  // seconds since 1970-01-01 UTC, 0 when unknown
    unsigned int archiveWords[2];
    unsigned int readWord;     // handed back to the archive's readFile unchanged
    iArchive* owner;

    FileInfo() { reset(); }
    void reset();
    // The date arguments are taken by value and left as they are: true when a
    // modification time is known and converts to local time.
    bool getModDate(uint16_t year, uint8_t month, uint8_t day) const;
};

static_assert(offsetof(FileInfo, size) == 256 && offsetof(FileInfo, dataSize) == 260 &&
              offsetof(FileInfo, modificationTime) == 264 && offsetof(FileInfo, archiveWords) == 272 &&
              offsetof(FileInfo, readWord) == 280);
// The owner follows the read word, after padding where pointers are 8 bytes.
static_assert(offsetof(FileInfo, owner) == (sizeof(void*) == 8 ? 288 : 284));

} // namespace Kel
