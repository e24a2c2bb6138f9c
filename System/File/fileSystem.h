// FileSystem: static utilities over the disk file system: wildcard listings,
// relative paths, free numbered file names, file queries and changes, and the
// last error as text. Paths are Strings written with "\" separators ("/" works
// too). Keeps no state: any thread. Failures give false, 0 or an empty result
// and log nothing; getLastError tells why.
#pragma once

#include "kelString.h"

#include <cstddef>
#include <cstdint>

namespace Kel {

struct FileInfo;

class KEL_API FileSystem
{
public:
    // searchPath is a directory, "\" and a wildcard, normally "*.*". Matching
    // files are appended (out is never emptied), subdirectories searched too.
    static bool getFiles(const String& searchPath, StringVector& out, const String& pattern, bool ignoreCase);
    static bool getDirectories(const String& searchPath, StringVector& out, const String& pattern, bool ignoreCase);
    // Comparisons ignore case; "..\" for every part of the base beyond the common ones.
    static String buildRelativePath(const String& path, const String& base);
    static bool fileExist(const String& path);
    static int64_t fileSize(const String& path);
    // directory must end with its separator.
    static String getNextUniqueFilename(const String& directory, const String& name);
    static bool getFileInfo(const String& path, FileInfo& info, unsigned int unused = 0);
    static bool deleteFile(const String& path);
    // A regular file onto a regular destination, replaced whole: a failure, or a
    // destination that is no regular file (a device, a folder), leaves it as it was.
    static bool copyFile(const String& source, const String& destination, bool failIfExists);
    // Never replaces an existing destination.
    static bool moveFile(const String& source, const String& destination);
    // Through the path map table: lower case, "\" to "/". The unbounded form
    // needs room for the whole source; the bounded one always terminates.
    static void prepareFileName(char* destination, const char* source);
    static void prepareFileName(char* destination, size_t capacity, const char* source);
    static void prepareFileName(String& path);
    static WString getLastError();
    // Sets an existing file's modification time to now.
    static bool touch(const String& path);
};

} // namespace Kel
