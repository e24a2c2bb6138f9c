#include "directoryWatch.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include <windows.h>

namespace os {

namespace detail {
std::wstring widePath(const std::string& path);
} // namespace detail

namespace {

struct Read;

struct Watch
{
    HANDLE folder = INVALID_HANDLE_VALUE;
    bool ended = false;
    Read* pending = nullptr;
};

// One read given to the system; it lives until its completion routine has run,
// even when the watch is closed or a new read replaced it meanwhile.
struct Read
{
    OVERLAPPED overlapped{};
    DirectoryWatch watch;
    void* buffer;
    DirectoryReadRecord* record;
    DirectoryReadRoutine routine;
    bool dropped = false;
};

struct Registry
{
    std::mutex mutex;
    std::map<DirectoryWatch, Watch> watches;
    DirectoryWatch next = 1;
};

Registry& registry()
{
    static auto* table = new Registry; // outlives every thread
    return *table;
}

// Names use "/" between folders, as on every system.
void normaliseRecords(void* buffer, DWORD bytes)
{
    auto* base = static_cast<unsigned char*>(buffer);
    for (DWORD offset = 0; offset + kChangeRecordHeaderBytes <= bytes;) {
        auto* info = reinterpret_cast<FILE_NOTIFY_INFORMATION*>(base + offset);
        const DWORD units = info->FileNameLength / sizeof(WCHAR);
        if (offset + kChangeRecordHeaderBytes + info->FileNameLength > bytes)
            break;
        for (DWORD i = 0; i < units; ++i)
            if (info->FileName[i] == L'\\')
                info->FileName[i] = L'/';
        if (info->NextEntryOffset == 0)
            break;
        offset += info->NextEntryOffset;
    }
}

void CALLBACK readCompleted(DWORD errorCode, DWORD bytes, OVERLAPPED* overlapped)
{
    Read* read = reinterpret_cast<Read*>(overlapped); // the OVERLAPPED is its first member
    bool deliver = false;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto found = r.watches.find(read->watch);
        if (found != r.watches.end() && found->second.pending == read) {
            found->second.pending = nullptr;
            if (errorCode != ERROR_SUCCESS && errorCode != ERROR_NOTIFY_ENUM_DIR)
                found->second.ended = true;
        }
        deliver = !read->dropped && errorCode != ERROR_OPERATION_ABORTED;
    }
    if (deliver) {
        if (errorCode == ERROR_NOTIFY_ENUM_DIR) {
            errorCode = 0; // more changes than the buffer holds
            bytes = 0;
        }
        if (errorCode == 0)
            normaliseRecords(read->buffer, bytes);
        read->routine(errorCode, bytes, read->record);
    }
    delete read;
}

} // namespace

DirectoryWatch openDirectoryWatch(const char* path)
{
    if (!path || !*path) {
        errno = ENOENT;
        return kInvalidDirectoryWatch;
    }
    const std::wstring wide = detail::widePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = attributes == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
        return kInvalidDirectoryWatch;
    }
    HANDLE folder = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        errno = EACCES;
        return kInvalidDirectoryWatch;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const DirectoryWatch id = r.next++;
    r.watches[id].folder = folder;
    return id;
}

void closeDirectoryWatch(DirectoryWatch watch)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.watches.find(watch);
    if (found == r.watches.end())
        return;
    if (found->second.pending)
        found->second.pending->dropped = true;
    // The read in progress ends aborted; its routine frees it on its own thread.
    CancelIoEx(found->second.folder, nullptr);
    CloseHandle(found->second.folder);
    r.watches.erase(found);
}

bool readDirectoryChanges(DirectoryWatch watch, void* buffer, uint32_t bufferBytes, bool watchSubtree,
                          uint32_t filter, DirectoryReadRecord* record, DirectoryReadRoutine routine)
{
    if (!buffer || bufferBytes < kChangeRecordHeaderBytes || !routine) {
        errno = EINVAL;
        return false;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.watches.find(watch);
    if (found == r.watches.end() || found->second.ended) {
        errno = EBADF;
        return false;
    }
    Watch& w = found->second;
    if (w.pending) {
        w.pending->dropped = true;
        CancelIoEx(w.folder, &w.pending->overlapped);
        w.pending = nullptr;
    }
    auto* read = new Read;
    read->watch = watch;
    read->buffer = buffer;
    read->record = record;
    read->routine = routine;
    if (!ReadDirectoryChangesW(w.folder, buffer, bufferBytes, watchSubtree ? TRUE : FALSE, filter, nullptr,
                               &read->overlapped, readCompleted)) {
        delete read;
        errno = EIO;
        return false;
    }
    w.pending = read;
    return true;
}

} // namespace os
