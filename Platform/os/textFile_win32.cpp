#include "textFile.h"

#include "fileHelpers.h"

#include <cstring>
#include <string>

#include <windows.h>

namespace os {

namespace detail {
std::wstring widePath(const std::string& path);
} // namespace detail

// The mode stays as the caller gives it: without "b" the C runtime reads CR LF as LF.
std::FILE* openTextFile(const char* path, const char* mode)
{
    FileStatus status;
    if (!path || !mode || (fileStatus(path, status) && status.isDirectory))
        return nullptr;
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(detail::widePath(path).c_str(), wideMode.c_str());
}

} // namespace os
