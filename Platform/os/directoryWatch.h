// Directory watching: a directory opened for change notification, which keeps
// the changes made from the moment it is opened until reads take them, and reads
// of those changes that complete on the thread that started them, during that
// thread's alertable sleeps (clock.h). A watch belongs to the process, a read in
// progress to the thread that started it; a thread that ends drops its reads.
// Failures give kInvalidDirectoryWatch or false and leave errno set.
#pragma once

#include <cstdint>

namespace os {

using DirectoryWatch = int64_t;
constexpr DirectoryWatch kInvalidDirectoryWatch = -1;

// What a read reports (its filter).
enum : uint32_t {
    kChangeFileName = 0x1,      // files added, removed or renamed
    kChangeDirectoryName = 0x2, // the same for folders
    kChangeSize = 0x8,
    kChangeLastWrite = 0x10
};

// The action of a change record.
enum : uint32_t {
    kActionAdded = 1,
    kActionRemoved = 2,
    kActionModified = 3,
    kActionRenamedOldName = 4,
    kActionRenamedNewName = 5
};

// A completed read leaves change records in its buffer, one after another, each
// on a 4-byte boundary: u32 byte offset of the next record (0 for the last),
// u32 action, u32 name length in bytes, then the name relative to the watched
// directory in 16-bit units ("/" between folders). On POSIX each byte of the
// name is one unit, so its low bytes are the name's bytes.
constexpr uint32_t kChangeRecordHeaderBytes = 12;

// One read in progress; context is the caller's, for the routine to find its own.
struct DirectoryReadRecord
{
    void* context;
};

// Runs on the thread that started the read. errorCode 0 and bytes 0: changes
// were lost (more than the buffer holds); errorCode non-zero: the watch ended
// (its directory went away) and cannot be read again.
using DirectoryReadRoutine = void (*)(uint32_t errorCode, uint32_t bytesTransferred, DirectoryReadRecord* record);

// kInvalidDirectoryWatch when the path is not an existing, readable directory.
DirectoryWatch openDirectoryWatch(const char* path);
// Ends the watch; a read in progress is dropped without its routine.
void closeDirectoryWatch(DirectoryWatch watch);
// Starts a read of the changes into buffer (which must stay valid until the
// routine runs); one read per watch, a new one replaces the last. With
// watchSubtree the changes inside subfolders are reported too. False when the
// watch is closed or ended, or the buffer is missing.
bool readDirectoryChanges(DirectoryWatch watch, void* buffer, uint32_t bufferBytes, bool watchSubtree,
                          uint32_t filter, DirectoryReadRecord* record, DirectoryReadRoutine routine);

} // namespace os
