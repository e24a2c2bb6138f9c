#include "textFile.h"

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
    // A folder opens for reading on POSIX; here it is no file at all.
    struct stat status;
    if (file && (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode))) {
        std::fclose(file);
        file = nullptr;
    }
    return file;
}

} // namespace os
