// A second name for a folder, as a program without privileges can make one:
// a symbolic link on Linux, a directory junction on Windows (its symbolic
// links need a privilege). False where the system makes none (Wine refuses
// to set any reparse point), so the caller can skip and say why.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include "windowsApi.h"
#include <winioctl.h>

#include <cstring>
#include <vector>
#endif

namespace kelTest {

inline const char* const kNoFolderLinks = "this system makes no folder links (Wine sets no reparse point)";

#ifdef _WIN32

// A relative target is taken from the link's folder, as a symbolic link's is.
inline bool makeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path absolute = fs::absolute(target.is_absolute() ? target : link.parent_path() / target, error);
    if (error || !fs::create_directory(link, error))
        return false;
    // The mount point's data: the substitute name in the NT form, then the printed name.
    const std::wstring substitute = L"\\??\\" + absolute.lexically_normal().wstring();
    const std::wstring printed = absolute.lexically_normal().wstring();
    const size_t substituteBytes = substitute.size() * sizeof(wchar_t);
    const size_t printedBytes = printed.size() * sizeof(wchar_t);
    const size_t pathBytes = substituteBytes + printedBytes + 2 * sizeof(wchar_t);
    const size_t header = 8, mountHeader = 8;
    std::vector<unsigned char> buffer(header + mountHeader + pathBytes, 0);
    auto put16 = [&](size_t at, size_t value) {
        buffer[at] = static_cast<unsigned char>(value);
        buffer[at + 1] = static_cast<unsigned char>(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    put16(4, mountHeader + pathBytes);
    put16(8, 0);
    put16(10, substituteBytes);
    put16(12, substituteBytes + sizeof(wchar_t));
    put16(14, printedBytes);
    std::memcpy(buffer.data() + 16, substitute.c_str(), substituteBytes);
    std::memcpy(buffer.data() + 16 + substituteBytes + sizeof(wchar_t), printed.c_str(), printedBytes);

    HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool made = false;
    if (folder != INVALID_HANDLE_VALUE) {
        DWORD returned = 0;
        made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                               nullptr, 0, &returned, nullptr) != 0;
        CloseHandle(folder);
    }
    if (!made)
        fs::remove(link, error);
    return made;
}

// Removes the junction alone: a recursive delete through it would empty the
// folder it leads to.
inline void removeFolderLink(const std::filesystem::path& link)
{
    RemoveDirectoryW(link.c_str());
}

#else

inline bool makeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    std::error_code error;
    std::filesystem::create_directory_symlink(target, link, error);
    return !error;
}

inline void removeFolderLink(const std::filesystem::path& link)
{
    std::error_code error;
    std::filesystem::remove(link, error);
}

#endif

} // namespace kelTest
