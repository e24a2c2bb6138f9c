/*
 * Carries out the file services through the wide-character Windows calls, with widePath and
 * narrowPath converting between the interface's byte strings and UTF-16. System errors are
 * translated by setErrnoFromSystem, because callers read errno and not GetLastError. For a save,
 * beginReplace opens a new file beside the target, the caller fills its stream, and commitReplace
 * flushes, closes and renames it; endReplacement is where the state is freed, whichever way the
 * save ends. copyFile uses the same temporary names and final rename, but lets CopyFileW fill the
 * file.
 */
#include "fileHelpers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "directoryEntries.inl"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace os {

namespace detail {

// Paths are UTF-8 where they are valid UTF-8, else text of the ANSI code page;
// "\" and "/" both separate folders.
std::wstring widePath(const std::string& path)
{
    // UTF-8 is tried first, and its flag makes a malformed sequence fail instead of being patched,
    // which sends the path on to the ANSI code page. A lone byte E9 is not valid UTF-8; under code
    // page 1252 it then reads as "é".
    for (UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        // The call without a buffer just measures. The length is passed explicitly, so no
        // terminating zero is counted.
        const int length = MultiByteToWideChar(codePage, flags, path.data(), static_cast<int>(path.size()), nullptr, 0);
        // Zero means failure, except for an empty path, which rightly converts to an empty string.
        if (length <= 0 && !path.empty())
            continue;
        std::wstring wide(static_cast<size_t>(length), L'\0');
        MultiByteToWideChar(codePage, flags, path.data(), static_cast<int>(path.size()), wide.data(), length);
        for (wchar_t& c : wide)
            if (c == L'/')
                c = L'\\';
        return wide;
    }
    return std::wstring();
}

// Passing -1 makes the count include the terminating zero: "abc" measures 4, the string gets 3
// characters, and the second call writes the zero onto the string's own terminator. A length of 1
// is an empty path and 0 a failure; both give an empty string.
std::string narrowPath(const wchar_t* path)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return std::string();
    std::string narrow(static_cast<size_t>(length - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, -1, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

} // namespace detail

namespace {

using detail::widePath;

// The path must not be null; the public functions check that first.
std::wstring widePath(const char* path)
{
    return detail::widePath(std::string(path));
}

// errno for the system's last error, as the interface promises.
void setErrnoFromSystem()
{
    // Must run right after the failed call, since a later system call may replace the last error.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        errno = ENOENT;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_ACCESS_DENIED:
    // A file that another handle holds without sharing is reported like one that may not be
    // accessed.
    case ERROR_SHARING_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_NOT_SAME_DEVICE:
        errno = EXDEV;
        break;
    // Errors without a case of their own become EIO, so errno does not keep an older value.
    default:
        errno = EIO;
        break;
    }
}

int64_t unixSeconds(const FILETIME& time)
{
    // A FILETIME counts 100-nanosecond ticks from 1601 in two 32-bit halves. Taking off the ticks
    // up to 1970 and dividing by the ten million in a second gives Unix time: 116444736015000000
    // leaves 15000000 ticks, which is 1 second, the half being dropped.
    const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - 116444736000000000LL) / 10000000LL;
}

// Sets errno on failure. Where a missing file is no error, the code calls GetFileAttributesExW
// itself instead.
bool attributesOf(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return true;
    setErrnoFromSystem();
    return false;
}

bool isDirectory(const WIN32_FILE_ATTRIBUTE_DATA& data)
{
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The volume and index that name one file, however it is reached.
bool fileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info)
{
    // Access 0 asks for information alone, which works while others have the file open.
    // FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool got = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return got;
}

} // namespace

std::FILE* openFile(const char* path, const char* mode)
{
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    const std::wstring wide = widePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Checked beforehand so that a folder gives EISDIR. A failed lookup is no error here, because
    // the mode may create the file.
    if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) && isDirectory(data)) {
        errno = EISDIR;
        return nullptr;
    }
    // Every file is opened binary: the library reads and writes bytes as they are.
    std::wstring wideMode(mode, mode + std::strlen(mode));
    // "r" becomes "rb" and "w+" becomes "w+b"; a mode that names "t" stays in text mode.
    if (wideMode.find(L'b') == std::wstring::npos && wideMode.find(L't') == std::wstring::npos)
        wideMode += L'b';
    return _wfopen(wide.c_str(), wideMode.c_str());
}

bool seekFile(std::FILE* file, int64_t position)
{
    // The 64-bit call is needed because long has 32 bits on Windows, which would stop plain fseek
    // at 2 GB.
    return position >= 0 && _fseeki64(file, position, SEEK_SET) == 0;
}

int64_t tellFile(std::FILE* file)
{
    return _ftelli64(file);
}

// Finds the length by seeking to the end, and restores the old position before judging the result,
// so a failed measurement does not leave the stream at its end.
int64_t fileLength(std::FILE* file)
{
    const int64_t position = _ftelli64(file);
    if (position < 0 || _fseeki64(file, 0, SEEK_END) != 0)
        return -1;
    const int64_t length = _ftelli64(file);
    if (_fseeki64(file, position, SEEK_SET) != 0)
        return -1;
    return length < 0 ? -1 : length;
}

bool fileStatus(const char* path, FileStatus& status)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !attributesOf(widePath(path), data))
        return false;
    status.isDirectory = isDirectory(data);
    // The high half is widened before the shift, or its bits would be lost: high 1 and low 0 is
    // 4294967296 bytes.
    status.size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    status.modificationTime = unixSeconds(data.ftLastWriteTime);
    return true;
}

// The search handle is closed before the first visit, so a visitor may add or delete entries
// without disturbing the search. An empty path means the current folder.
bool listDirectory(const char* path, DirectoryVisitor visit, void* user)
{
    if (!path || !visit)
        return false;
    std::wstring pattern = widePath(*path ? path : ".");
    // The search wants a pattern, not a folder: "maps" becomes "maps\*", and "C:\" becomes "C:\*"
    // without a second separator.
    if (!pattern.empty() && pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        setErrnoFromSystem();
        return false;
    }
    std::vector<detail::DirectoryEntry> found;
    do {
        if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0)
            continue;
        // One look is enough here: a link or junction to a folder carries the directory attribute
        // itself, beside the reparse-point attribute that marks it as a link.
        found.push_back({detail::narrowPath(entry.cFileName), (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                         (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    detail::visitInNameOrder(found, visit, user);
    return true;
}

// One save between its begin and its end; it owns the stream and, until the rename, the temporary
// file.
struct FileReplacement
{
    std::wstring target;
    // Empty for a device written in place; there is then nothing to rename or delete.
    std::wstring temporary;
    // commitReplace sets it to null after closing, so that endReplacement does not close it twice.
    std::FILE* stream = nullptr;
};

namespace {

// Together with the process id it keeps the names of simultaneous saves apart, across threads and
// processes.
std::atomic<unsigned> gReplacementCount{0};

// A name beside the target for a new file, its own name cut so that the marks
// still fit a folder entry's 255 characters.
std::wstring temporaryBeside(const std::wstring& target)
{
    // For "maps\a.txt" the name starts at 5; with process 812 and count 3 the result is
    // "maps\a.txt.kel812-3.tmp". A name longer than 200 characters is cut, while the folder part
    // stays whole.
    const size_t slash = target.find_last_of(L"\\/");
    const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    return target.substr(0, nameStart + 200) + L".kel" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(gReplacementCount.fetch_add(1)) + L".tmp";
}

// A character device (NUL, CON) holds nothing to lose; opening with no access
// asks no other handle's leave.
bool isCharacterDevice(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A path that cannot be opened counts as no device, which lets the callers go on to create a
    // new file.
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool device = GetFileType(file) == FILE_TYPE_CHAR;
    CloseHandle(file);
    return device;
}

// What a saved file keeps of the one it replaces, as a POSIX file keeps its mode.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The stream is closed before the delete because the temporary is opened without sharing, and
// Windows does not delete such a file while it is open. removeTemporary must be false once the
// rename has succeeded, as the old name is no longer this save's.
void endReplacement(FileReplacement* replacement, bool removeTemporary)
{
    if (replacement->stream)
        std::fclose(replacement->stream);
    if (removeTemporary && !replacement->temporary.empty())
        DeleteFileW(replacement->temporary.c_str());
    delete replacement;
}

} // namespace

FileReplacement* beginReplace(const char* path)
{
    if (!path || !*path) {
        errno = EINVAL;
        return nullptr;
    }
    const std::wstring target = widePath(path);
    // Tested before anything else, because a device is written directly and gets no temporary
    // beside it.
    if (isCharacterDevice(target)) {
        std::FILE* stream = _wfopen(target.c_str(), L"wb");
        if (!stream)
            return nullptr;
        auto* replacement = new FileReplacement;
        replacement->target = target;
        replacement->stream = stream;
        return replacement;
    }
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A failed lookup is not an error: the target may not exist yet, and a missing folder shows
    // when the new file is created.
    if (GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data)) {
        if (isDirectory(data)) {
            errno = EISDIR;
            return nullptr;
        }
        // The final rename would not replace a read-only file, so the save is refused before the
        // caller writes a byte.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            errno = EACCES;
            return nullptr;
        }
        // FILE_ATTRIBUTE_NORMAL is valid only by itself, so the kept attributes take its place
        // instead of being added to it.
        if (data.dwFileAttributes & kKeptAttributes)
            attributes = data.dwFileAttributes & kKeptAttributes;
    }
    // The new file sits beside the target, so the final rename stays on one volume.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring temporary = temporaryBeside(target);
        // CREATE_NEW fails on a taken name, so an existing file is not overwritten. Share mode 0
        // keeps other handles out until the stream is closed.
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  attributes, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            setErrnoFromSystem();
            return nullptr;
        }
        // Ownership moves up step by step: the descriptor takes over the handle, then the stream
        // takes over the descriptor.
        const int handle = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
        std::FILE* stream = handle >= 0 ? _fdopen(handle, "w+b") : nullptr;
        if (!stream) {
            // Closing the descriptor closes the handle beneath it, so just the latest owner is
            // closed; doing both would close the handle twice.
            if (handle >= 0)
                _close(handle);
            else
                CloseHandle(file);
            DeleteFileW(temporary.c_str());
            errno = EIO;
            return nullptr;
        }
        auto* replacement = new FileReplacement;
        replacement->target = target;
        replacement->temporary = temporary;
        replacement->stream = stream;
        return replacement;
    }
    // A hundred names in a row were taken.
    errno = EEXIST;
    return nullptr;
}

std::FILE* replacementStream(FileReplacement* replacement)
{
    return replacement ? replacement->stream : nullptr;
}

bool commitReplace(FileReplacement* replacement)
{
    if (!replacement) {
        errno = EINVAL;
        return false;
    }
    const bool inPlace = replacement->temporary.empty();
    // fflush hands the stream's buffer to the system and _commit forces it to disk, both before
    // the rename, so that the target's name does not move to bytes that were not stored. A device
    // has nothing to commit.
    const bool written = std::fflush(replacement->stream) == 0 && (inPlace || _commit(_fileno(replacement->stream)) == 0);
    // The file is open without sharing and could not be renamed until it is closed. The close runs
    // even when writing failed, since it frees the stream as well.
    const bool closed = std::fclose(replacement->stream) == 0;
    replacement->stream = nullptr;
    if (!written || !closed) {
        errno = EIO;
        endReplacement(replacement, true);
        return false;
    }
    if (inPlace) {
        endReplacement(replacement, false);
        return true;
    }
    // Both paths lie in one folder, so this is a rename on one volume. MOVEFILE_WRITE_THROUGH
    // holds the return until the move has reached the disk.
    if (!MoveFileExW(replacement->temporary.c_str(), replacement->target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Translated before endReplacement, whose DeleteFileW may replace the last error.
        setErrnoFromSystem();
        endReplacement(replacement, true);
        return false;
    }
    // The temporary has become the target, so nothing is left to remove.
    endReplacement(replacement, false);
    return true;
}

// Accepts null and then does nothing. Otherwise the replacement is freed and its pointer must not
// be used again.
void abandonReplace(FileReplacement* replacement)
{
    if (replacement)
        endReplacement(replacement, true);
}

bool replaceFile(const char* path, const void* bytes, size_t size)
{
    FileReplacement* replacement = beginReplace(path);
    if (!replacement)
        return false;
    // With size 0 nothing is read from bytes, which may then be null, and the target becomes an
    // empty file.
    if (size && std::fwrite(bytes, 1, size, replacement->stream) != size) {
        errno = EIO;
        abandonReplace(replacement);
        return false;
    }
    return commitReplace(replacement);
}

bool realPath(const char* path, char* buffer, size_t capacity)
{
    if (!path || !buffer || capacity == 0)
        return false;
    // Opening follows links and junctions to their end, so the name asked of the handle is the
    // final one. FILE_FLAG_BACKUP_SEMANTICS admits folders too.
    HANDLE file = CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setErrnoFromSystem();
        return false;
    }
    std::vector<wchar_t> wide(MAX_PATH);
    // On success the length leaves out the terminating zero; when the buffer is too small it is
    // the size needed with it. A length not below the buffer's size therefore means a second try,
    // with a larger buffer.
    DWORD length = GetFinalPathNameByHandleW(file, wide.data(), DWORD(wide.size()), FILE_NAME_NORMALIZED);
    if (length >= wide.size()) {
        wide.resize(length + 1);
        length = GetFinalPathNameByHandleW(file, wide.data(), DWORD(wide.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(file);
    // Zero is a failure; a length still too large means the path changed between the two calls.
    if (length == 0 || length >= wide.size()) {
        errno = ENOENT;
        return false;
    }
    // "\\?\C:\..." becomes "C:/...", "\\?\UNC\server\..." becomes "//server/...".
    std::wstring name(wide.data(), length);
    // The UNC form is tested first because it also begins with "\\?\". Dropping 7 characters
    // leaves one "\", and another is put before it: "\\?\UNC\server\data" becomes "\\server\data".
    if (name.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        name = L"\\" + name.substr(7);
    else if (name.compare(0, 4, L"\\\\?\\") == 0)
        name = name.substr(4);
    std::string narrow = detail::narrowPath(name.c_str());
    std::replace(narrow.begin(), narrow.end(), '\\', '/');
    // The size counts UTF-8 bytes, not characters, and equal to the capacity is already too long
    // because of the terminating zero.
    if (narrow.empty() || narrow.size() >= capacity) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
    return true;
}

bool deleteFile(const char* path)
{
    if (!path)
        return false;
    const std::wstring target = widePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Looked up first so that a folder gives EISDIR rather than the general access error. A link
    // to a folder carries the directory attribute too and is refused as well.
    if (GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data) && isDirectory(data)) {
        errno = EISDIR;
        return false;
    }
    if (DeleteFileW(target.c_str()))
        return true;
    setErrnoFromSystem();
    return false;
}

bool copyFile(const char* from, const char* to, bool failIfExists)
{
    if (!from || !to)
        return false;
    const std::wstring source = widePath(from);
    const std::wstring target = widePath(to);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!attributesOf(source, data))
        return false;
    if (isDirectory(data)) {
        errno = EISDIR;
        return false;
    }
    BY_HANDLE_FILE_INFORMATION sourceId, targetId;
    // When the target cannot be opened, usually because it does not exist, there is nothing to
    // compare with and the copy goes on.
    if (fileIdentity(target, targetId)) {
        // Truncating the target would destroy the source when both are one file.
        const bool same = fileIdentity(source, sourceId) && sourceId.dwVolumeSerialNumber == targetId.dwVolumeSerialNumber &&
                          sourceId.nFileIndexHigh == targetId.nFileIndexHigh && sourceId.nFileIndexLow == targetId.nFileIndexLow;
        // Refusing here saves a useless copy; with failIfExists the final move tests the name
        // again.
        if (failIfExists || same) {
            errno = EEXIST;
            return false;
        }
    }
    // A device may never end as a source and can hold nothing as a target.
    if (isCharacterDevice(source) || isCharacterDevice(target)) {
        errno = EINVAL;
        return false;
    }
    // Stays 0 for a new target, which then keeps just the attributes that come with the copy.
    DWORD keptOfTarget = 0;
    if (GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data)) {
        if (isDirectory(data) || (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
            errno = isDirectory(data) ? EISDIR : EACCES;
            return false;
        }
        keptOfTarget = data.dwFileAttributes & kKeptAttributes;
    }
    // The copy is made beside the target and put in its place whole, so a
    // failed copy leaves the target as it was.
    std::wstring temporary;
    for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
        const std::wstring name = temporaryBeside(target);
        // TRUE makes CopyFileW fail on a taken name. That error alone leads to another try with
        // the next count; others end the copy.
        if (CopyFileW(source.c_str(), name.c_str(), TRUE))
            temporary = name;
        else if (GetLastError() != ERROR_FILE_EXISTS) {
            setErrnoFromSystem();
            return false;
        }
    }
    if (temporary.empty()) {
        errno = EEXIST;
        return false;
    }
    // CopyFileW brings the source's attributes along, so the target's hidden, system and
    // not-indexed marks are added to them rather than put in their place.
    const DWORD copied = GetFileAttributesW(temporary.c_str());
    if (keptOfTarget && copied != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(temporary.c_str(), copied | keptOfTarget);
    // Without MOVEFILE_REPLACE_EXISTING a target that appeared meanwhile is kept.
    if (MoveFileExW(temporary.c_str(), target.c_str(),
                    MOVEFILE_WRITE_THROUGH | (failIfExists ? 0 : MOVEFILE_REPLACE_EXISTING)))
        return true;
    // The move's error is taken before the cleanup below, whose calls may replace it.
    setErrnoFromSystem();
    const int error = errno;
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);   // a read-only copy could not be deleted
    DeleteFileW(temporary.c_str());
    errno = error;
    return false;
}

// MOVEFILE_COPY_ALLOWED lets a file go to another volume by copying and deleting; a folder can be
// moved within its volume only.
bool moveFile(const char* from, const char* to)
{
    if (!from || !to)
        return false;
    // Without MOVEFILE_REPLACE_EXISTING an existing target is never replaced.
    if (MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_COPY_ALLOWED))
        return true;
    setErrnoFromSystem();
    return false;
}

bool touchFile(const char* path)
{
    if (!path)
        return false;
    // The right to write attributes is enough to set times, and full sharing lets this work while
    // others have the file open. OPEN_EXISTING keeps a missing file from being created.
    HANDLE file = CreateFileW(widePath(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setErrnoFromSystem();
        return false;
    }
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The two null arguments leave the creation and access times as they are.
    const bool set = SetFileTime(file, nullptr, nullptr, &now) != 0;
    if (!set)
        setErrnoFromSystem();
    CloseHandle(file);
    return set;
}

bool convertsToLocalTime(int64_t seconds)
{
    // _localtime64_s refuses times before 1970 and after the year 3000, so -1 gives false here.
    const __time64_t value = seconds;
    struct tm local;
    return _localtime64_s(&local, &value) == 0;
}

int lastErrorCode()
{
    // errno rather than GetLastError: the functions here translate system errors into it, and
    // errorText expects such a code.
    return errno;
}

void errorText(int code, char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return;
    char message[256];
    // A failed lookup and a code the library does not know both end as an empty text; the 13
    // characters compared are exactly "Unknown error".
    if (strerror_s(message, sizeof message, code) != 0 || std::strncmp(message, "Unknown error", 13) == 0)
        message[0] = '\0';
    std::snprintf(buffer, capacity, "%s", message);
}

} // namespace os
