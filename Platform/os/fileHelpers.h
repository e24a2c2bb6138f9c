// File helpers: the few file-system services the library's streams and
// utilities rest on. Paths may use "\" separators; they become "/" here.
// Stateless and thread-safe. Failures give false, null or -1 and leave errno set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace os {

// fopen with the path's "\" turned into "/"; a directory is never opened.
std::FILE* openFile(const char* path, const char* mode);
// 64-bit positioning of an open file: seek from the start, and the position (-1 on failure).
bool seekFile(std::FILE* file, int64_t position);
int64_t tellFile(std::FILE* file);
// Length of an open file, or -1 when it cannot be found; the position is kept.
int64_t fileLength(std::FILE* file);

struct FileStatus
{
    bool isDirectory = false;
    int64_t size = 0;
    int64_t modificationTime = 0;  // seconds since 1970-01-01 UTC
};
// False when the path's status cannot be read (it does not exist).
bool fileStatus(const char* path, FileStatus& status);

// Visits the entries other than "." and "..", sorted case-folded and then
// byte-wise so every run sees them in one order; a link to a folder counts as
// a folder and is flagged. False when the directory cannot be read.
using DirectoryVisitor = void (*)(const char* name, bool isDirectory, bool isLink, void* user);
bool listDirectory(const char* path, DirectoryVisitor visit, void* user);

// Files only, never a directory.
bool deleteFile(const char* path);
// Never onto the source itself; with failIfExists an existing target is kept.
bool copyFile(const char* from, const char* to, bool failIfExists);
// Renames, or copies and deletes across file systems; never replaces a target.
bool moveFile(const char* from, const char* to);
// Sets the modification time of an existing file to now; the file is not created.
bool touchFile(const char* path);
// True when the time converts to the local calendar.
bool convertsToLocalTime(int64_t seconds);

// The calling thread's last error code, and its message written into the
// buffer (always terminated); an empty text when the system has none for it.
// Nothing that allocates crosses this interface: each library frees its own.
int lastErrorCode();
void errorText(int code, char* buffer, size_t capacity);

} // namespace os
