#include "directoryWatch.h"

#include "directoryChangeQueue.h"
#include "thread.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

namespace os {

namespace detail {
std::wstring widePath(const std::string& path);
} // namespace detail

namespace {

// The system keeps the changes of a directory between reads only once a first
// read was started on its handle, and binds the filter and the subtree flag to
// the handle at that first read. So the read is started when the watch is made,
// for everything any read may ask for in the whole tree, and each read's own
// filter and subtree flag are applied here.
constexpr DWORD kSystemFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr DWORD kSystemBufferBytes = 64 * 1024;
constexpr uint32_t kEndedErrorCode = ERROR_FILE_NOT_FOUND;
// How often a watched directory is looked for: a removed one does not always
// end the system's read.
constexpr uint64_t kPresenceCheckMilliseconds = 100;

using detail::DirectoryChange;
using detail::DirectoryCompletion;

struct Watch
{
    HANDLE folder = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    // DWORD-aligned, as the system wants it.
    std::vector<DWORD> systemBuffer = std::vector<DWORD>(kSystemBufferBytes / sizeof(DWORD));
    bool systemReading = false;
    std::wstring path;                // ends in a backslash
    std::set<std::u16string> folders; // names known to be folders, for changes of names no longer there
    detail::DirectoryChangeQueue queue;
    uint64_t presenceCheckedAt = 0;
    int pollers = 0; // hooks waiting on its event right now
    bool closed = false;
};

void destroy(Watch* watch)
{
    if (watch->systemReading) {
        // The system writes into the buffer until the cancelled read has ended.
        CancelIoEx(watch->folder, &watch->overlapped);
        DWORD bytes = 0;
        GetOverlappedResult(watch->folder, &watch->overlapped, &bytes, TRUE);
    }
    CloseHandle(watch->folder);
    CloseHandle(watch->event);
    delete watch;
}

detail::DirectoryWatchTable<Watch>& table()
{
    static auto* watches = new detail::DirectoryWatchTable<Watch>(destroy); // outlives every thread
    return *watches;
}

bool startSystemRead(Watch& watch)
{
    ResetEvent(watch.event);
    watch.overlapped = {};
    watch.overlapped.hEvent = watch.event;
    watch.systemReading = ReadDirectoryChangesW(watch.folder, watch.systemBuffer.data(), kSystemBufferBytes, TRUE,
                                                kSystemFilter, nullptr, &watch.overlapped, nullptr) != 0;
    return watch.systemReading;
}

struct EntryState
{
    bool exists, folder, empty;
};

EntryState entryState(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return {false, false, false};
    return {true, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
            data.nFileSizeLow == 0 && data.nFileSizeHigh == 0};
}

std::wstring diskName(const Watch& watch, const std::u16string& name)
{
    std::wstring path = watch.path + std::wstring(name.begin(), name.end());
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// The folders right inside the watched one, so that their removal is known as a folder's.
void noteFolders(Watch& watch)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((watch.path + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::u16string name(entry.cFileName, entry.cFileName + wcslen(entry.cFileName));
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != u"." && name != u"..")
            watch.folders.insert(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// A folder renamed or removed: the names below it are no longer folders of the tree.
void forgetFolder(Watch& watch, const std::u16string& name)
{
    watch.folders.erase(name);
    const std::u16string prefix = name + u"/";
    for (auto folder = watch.folders.lower_bound(prefix);
         folder != watch.folders.end() && folder->compare(0, prefix.size(), prefix) == 0;)
        folder = watch.folders.erase(folder);
}

void takeChange(Watch& watch, uint32_t action, std::u16string name)
{
    DirectoryChange change{action, kChangeFileName, name.find(u'/') != std::u16string::npos, std::move(name)};
    switch (action) {
    case kActionAdded:
    case kActionRenamedNewName: {
        if (entryState(diskName(watch, change.name)).folder) {
            change.filter = kChangeDirectoryName;
            watch.folders.insert(change.name);
        }
        break;
    }
    case kActionRemoved:
    case kActionRenamedOldName:
        if (watch.folders.count(change.name)) {
            change.filter = kChangeDirectoryName;
            forgetFolder(watch, change.name);
        }
        break;
    case kActionModified: {
        const EntryState state = entryState(diskName(watch, change.name));
        if (state.folder)
            return; // a folder's own times change with its entries
        change.filter = kChangeSize | kChangeLastWrite;
        if (!watch.queue.changes.empty()) {
            const DirectoryChange& previous = watch.queue.changes.back();
            // The same change again before anyone read it; or a new file that
            // was truncated as it was made (the C runtime's "w" on Wine), which
            // changed nothing since it was added.
            if (previous.name == change.name &&
                (previous.action == kActionModified || (previous.action == kActionAdded && state.exists && state.empty)))
                return;
        }
        break;
    }
    default:
        return;
    }
    watch.queue.changes.push_back(std::move(change));
}

// The records of a completed system read, checked against what was read before
// their fields or names are used.
void takeRecords(Watch& watch, DWORD bytes)
{
    const auto* base = reinterpret_cast<const unsigned char*>(watch.systemBuffer.data());
    bytes = bytes < kSystemBufferBytes ? bytes : kSystemBufferBytes;
    for (DWORD offset = 0; bytes - offset >= kChangeRecordHeaderBytes;) {
        FILE_NOTIFY_INFORMATION info;
        std::memcpy(&info, base + offset, kChangeRecordHeaderBytes);
        if (info.FileNameLength > bytes - offset - kChangeRecordHeaderBytes)
            return;
        std::u16string name(info.FileNameLength / sizeof(char16_t), u'\0');
        std::memcpy(name.data(), base + offset + kChangeRecordHeaderBytes, name.size() * sizeof(char16_t));
        for (char16_t& c : name)
            if (c == u'\\')
                c = u'/'; // "/" between folders, as on every system
        takeChange(watch, info.Action, std::move(name));
        if (info.NextEntryOffset == 0 || info.NextEntryOffset > bytes - offset)
            return;
        offset += info.NextEntryOffset;
    }
}

// Takes what the system's read delivered and starts the next one.
void takeSystemChanges(Watch& watch)
{
    if (watch.queue.ended)
        return;
    if (watch.systemReading) {
        DWORD bytes = 0;
        if (GetOverlappedResult(watch.folder, &watch.overlapped, &bytes, FALSE)) {
            if (bytes == 0)
                watch.queue.lost = true; // more than the buffer holds
            else
                takeRecords(watch, bytes);
        } else {
            const DWORD error = GetLastError();
            if (error == ERROR_IO_INCOMPLETE)
                return;
            if (error == ERROR_NOTIFY_ENUM_DIR) {
                watch.queue.lost = true;
            } else if (error != ERROR_OPERATION_ABORTED) { // aborted: the thread that started it ended
                watch.systemReading = false;
                watch.queue.ended = true;
                return;
            }
        }
        watch.systemReading = false;
    }
    if (!startSystemRead(watch))
        watch.queue.ended = true;
}

void checkPresence(Watch& watch)
{
    const uint64_t now = monotonicMilliseconds();
    if (watch.queue.ended || now - watch.presenceCheckedAt < kPresenceCheckMilliseconds)
        return;
    watch.presenceCheckedAt = now;
    const EntryState state = entryState(watch.path);
    if (!state.folder)
        watch.queue.ended = true;
}

// Polled during the alertable sleeps of a thread that started reads: waits on
// their system reads (not alertably: the sleep runs the queued calls itself).
bool watchHook(void*, uint32_t waitMilliseconds)
{
    const auto wait = [waitMilliseconds](const std::vector<Watch*>& watches, bool ready) {
        std::vector<HANDLE> events;
        for (const Watch* watch : watches)
            if (events.size() < MAXIMUM_WAIT_OBJECTS)
                events.push_back(watch->event);
        const DWORD milliseconds = ready ? 0 : waitMilliseconds;
        if (events.empty())
            Sleep(milliseconds);
        else
            WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, milliseconds);
    };
    const auto take = [](Watch& watch) {
        takeSystemChanges(watch);
        checkPresence(watch);
    };
    return table().serve(currentThreadId(), kEndedErrorCode, wait, take);
}

void dropReadsOf(uint32_t thread)
{
    table().dropReadsOf(thread);
}

} // namespace

DirectoryWatch openDirectoryWatch(const char* path)
{
    if (!path || !*path) {
        errno = ENOENT;
        return kInvalidDirectoryWatch;
    }
    std::wstring wide = detail::widePath(path);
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
    auto* watch = new Watch;
    watch->folder = folder;
    watch->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    while (!wide.empty() && wide.back() == L'\\')
        wide.pop_back();
    watch->path = wide + L"\\";
    if (!watch->event || !startSystemRead(*watch)) {
        destroy(watch);
        errno = EIO;
        return kInvalidDirectoryWatch;
    }
    noteFolders(*watch);
    watch->presenceCheckedAt = monotonicMilliseconds();
    return table().add(watch);
}

void closeDirectoryWatch(DirectoryWatch id)
{
    table().close(id);
}

bool readDirectoryChanges(DirectoryWatch id, void* buffer, uint32_t bufferBytes, bool watchSubtree, uint32_t filter,
                          DirectoryReadRecord* record, DirectoryReadRoutine routine)
{
    if (!buffer || bufferBytes < kChangeRecordHeaderBytes || !routine) {
        errno = EINVAL;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(table().mutex);
        Watch* found = table().find(id);
        if (!found) {
            errno = EBADF;
            return false;
        }
        Watch& watch = *found;
        takeSystemChanges(watch);
        if (!watch.queue.start(buffer, bufferBytes, watchSubtree, filter, record, routine)) {
            errno = ENOENT;
            return false;
        }
    }
    detail::hookThreadReads(watchHook, dropReadsOf);
    return true;
}

} // namespace os
