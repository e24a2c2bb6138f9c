#include "textFile.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace os {

std::FILE* openTextFile(const char* path, const char* mode)
{
    std::string diskPath(path);
    for (char& c : diskPath)
        if (c == '\\')
            c = '/';
    std::FILE* file = std::fopen(diskPath.c_str(), mode);
    // A folder opens for reading on POSIX; here it is no file at all. A device
    // read as text may never end (the zero device) or wait for ever (a terminal).
    const bool reading = mode[0] == 'r' && !std::strchr(mode, '+');
    struct stat status;
    if (file && (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode) ||
                 (reading && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))))) {
        std::fclose(file);
        file = nullptr;
    }
    return file;
}

} // namespace os
