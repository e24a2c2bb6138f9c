#include "fileHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

namespace {

std::string folded(const std::string& name)
{
    std::string result(name);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

struct DirectoryEntry
{
    std::string name;
    bool isDirectory;
    bool isLink;
};

bool foldedLess(const DirectoryEntry& a, const DirectoryEntry& b)
{
    const std::string foldedA = folded(a.name);
    const std::string foldedB = folded(b.name);
    return foldedA != foldedB ? foldedA < foldedB : a.name < b.name;
}

// Copies an open descriptor's bytes to another; false on any short transfer.
bool copyBytes(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += put;
        }
    }
}

} // namespace

bool fileStatus(const char* path, FileStatus& status)
{
    struct stat info;
    if (!path || stat(diskPath(path).c_str(), &info) != 0)
        return false;
    status.isDirectory = S_ISDIR(info.st_mode);
    status.size = static_cast<int64_t>(info.st_size);
    status.modificationTime = static_cast<int64_t>(info.st_mtime);
    return true;
}

bool listDirectory(const char* path, DirectoryVisitor visit, void* user)
{
    if (!path || !visit)
        return false;
    const std::string directory = diskPath(*path ? path : ".");
    DIR* handle = opendir(directory.c_str());
    if (!handle)
        return false;
    std::vector<DirectoryEntry> found;
    while (const dirent* entry = readdir(handle)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string full = directory + "/" + entry->d_name;
        struct stat info;
        const bool isLink = lstat(full.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        const bool isDirectory = stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        found.push_back({entry->d_name, isDirectory, isLink});
    }
    closedir(handle);
    std::sort(found.begin(), found.end(), foldedLess);
    for (const DirectoryEntry& entry : found)
        visit(entry.name.c_str(), entry.isDirectory, entry.isLink, user);
    return true;
}

bool deleteFile(const char* path)
{
    if (!path)
        return false;
    struct stat info;
    const std::string target = diskPath(path);
    if (lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return unlink(target.c_str()) == 0;
}

bool copyFile(const char* from, const char* to, bool failIfExists)
{
    if (!from || !to)
        return false;
    const std::string source = diskPath(from);
    const std::string target = diskPath(to);
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat sourceInfo;
    if (fstat(in, &sourceInfo) != 0 || S_ISDIR(sourceInfo.st_mode)) {
        close(in);
        errno = EISDIR;
        return false;
    }
    struct stat targetInfo;
    if (stat(target.c_str(), &targetInfo) == 0) {
        // Truncating the target would destroy the source when both are one file.
        if (failIfExists || (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino)) {
            close(in);
            errno = EEXIST;
            return false;
        }
    }
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0),
                         sourceInfo.st_mode & 0777);
    if (out < 0) {
        close(in);
        return false;
    }
    const bool copied = copyBytes(in, out);
    const int savedErrno = errno;
    close(in);
    const bool closed = close(out) == 0;
    if (!copied || !closed) {
        unlink(target.c_str());
        errno = copied ? errno : savedErrno;
        return false;
    }
    return true;
}

bool moveFile(const char* from, const char* to)
{
    if (!from || !to)
        return false;
    const std::string source = diskPath(from);
    const std::string target = diskPath(to);
    struct stat info;
    if (lstat(source.c_str(), &info) != 0)
        return false;
    // link fails on an existing target, so nothing is ever replaced.
    if (link(source.c_str(), target.c_str()) == 0)
        return unlink(source.c_str()) == 0;
    if (errno == EEXIST)
        return false;
    if (errno == EXDEV && !S_ISDIR(info.st_mode)) {
        if (!copyFile(from, to, true))
            return false;
        return unlink(source.c_str()) == 0;
    }
    // Directories cannot be hard-linked: rename them when the target is free.
    if (S_ISDIR(info.st_mode)) {
        struct stat existing;
        if (lstat(target.c_str(), &existing) == 0) {
            errno = EEXIST;
            return false;
        }
        return rename(source.c_str(), target.c_str()) == 0;
    }
    return false;
}

bool touchFile(const char* path)
{
    if (!path)
        return false;
    const int handle = open(diskPath(path).c_str(), O_RDWR | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool set = futimens(handle, nullptr) == 0;
    close(handle);
    return set;
}

bool convertsToLocalTime(int64_t seconds)
{
    const time_t value = static_cast<time_t>(seconds);
    struct tm local;
    return localtime_r(&value, &local) != nullptr;
}

int lastErrorCode()
{
    return errno;
}

void errorText(int code, char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return;
    char message[256];
    // The GNU form may return a static text instead of filling the buffer.
    const char* text = strerror_r(code, message, sizeof message);
    if (!text || std::strncmp(text, "Unknown error", 13) == 0)
        text = "";
    std::snprintf(buffer, capacity, "%s", text);
}

} // namespace os
