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

// Replacing a named file whole or not at all. beginReplace makes a new file
// beside the target (same folder, unique name) and gives its stream; every byte
// goes there. commitReplace flushes it to disk, closes it and puts it in the
// target's place; abandonReplace removes it. Either ends the replacement and
// frees it; a failed commit removes the new file too, so the target keeps its
// old bytes. A target that could not be written (a folder, a read-only file,
// a missing folder) fails at begin. Through a link the file it leads to is
// replaced; a character device (a terminal, the null device), which can hold
// nothing to lose, is written in place; any other kind of file is refused.
struct FileReplacement;
FileReplacement* beginReplace(const char* path);
std::FILE* replacementStream(FileReplacement* replacement);
bool commitReplace(FileReplacement* replacement);
void abandonReplace(FileReplacement* replacement);
// The whole replacement for bytes already in memory.
bool replaceFile(const char* path, const void* bytes, size_t size);

// The absolute path of an existing file or folder with every link (and on
// Windows every junction) resolved, "/"-separated, written into the buffer;
// false when the path does not exist or the buffer is too small.
bool realPath(const char* path, char* buffer, size_t capacity);

// Files only, never a directory.
bool deleteFile(const char* path);
// A regular file only, never onto itself. The copy is made beside the target
// and replaces it whole; with failIfExists an existing target is kept. A target
// that is no regular file is never replaced, and a failure leaves it as it was.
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
