#include "fileHelpers.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace os {

namespace {

std::string diskPath(const char* path)
{
    std::string result(path);
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

} // namespace

std::FILE* openFile(const char* path, const char* mode)
{
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    std::FILE* file = std::fopen(diskPath(path).c_str(), mode);
    if (!file)
        return nullptr;
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

bool seekFile(std::FILE* file, int64_t position)
{
    return position >= 0 && fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

int64_t tellFile(std::FILE* file)
{
    return static_cast<int64_t>(ftello(file));
}

int64_t fileLength(std::FILE* file)
{
    const off_t position = ftello(file);
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t length = ftello(file);
    if (fseeko(file, position, SEEK_SET) != 0)
        return -1;
    return length < 0 ? -1 : static_cast<int64_t>(length);
}

} // namespace os
