#include "directoryWatch.h"

#include "clock.h"
#include "thread.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <limits.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
    IN_ONLYDIR;
// Subfolders are followed this deep below the watched one; links are never followed.
constexpr int kMaxSubtreeDepth = 32;
constexpr uint32_t kEndedErrorCode = ENOENT;

struct Change
{
    uint32_t action;
    uint32_t filter; // the filter bit that reports it
    bool nested;     // inside a subfolder
    std::string name;
};

struct PendingRead
{
    uint8_t* buffer = nullptr;
    uint32_t bytes = 0;
    bool subtree = false;
    uint32_t filter = 0;
    DirectoryReadRecord* record = nullptr;
    DirectoryReadRoutine routine = nullptr;
    uint32_t thread = 0;
};

struct MovedFrom
{
    uint32_t cookie;
    Change change;
};

struct Watch
{
    int fd = -1;
    std::string path;
    std::map<int, std::string> folders; // watch descriptor -> its prefix below the watched folder ("" for itself)
    bool subtreeFollowed = false;
    bool ended = false; // the watched folder went away
    bool lost = false;  // the kernel dropped changes
    std::deque<Change> changes;
    std::vector<MovedFrom> movedFrom; // awaiting the other half of a rename
    bool pending = false;
    PendingRead read;
    int pollers = 0; // hooks polling its descriptor right now
    bool closed = false;
};

struct Completion
{
    DirectoryReadRoutine routine;
    uint32_t errorCode;
    uint32_t bytes;
    DirectoryReadRecord* record;
};

struct Registry
{
    std::mutex mutex;
    std::map<DirectoryWatch, Watch*> watches;
    DirectoryWatch next = 1;
};

Registry& registry()
{
    static auto* table = new Registry; // outlives every thread
    return *table;
}

void destroy(Watch* watch)
{
    close(watch->fd);
    delete watch;
}

bool isFolder(const std::string& path, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void followFolder(Watch& watch, const std::string& path, const std::string& prefix, int depth);

void addFolder(Watch& watch, const std::string& path, const std::string& prefix, int depth)
{
    const int descriptor = inotify_add_watch(watch.fd, path.c_str(), kWatchMask | IN_DONT_FOLLOW);
    if (descriptor < 0)
        return;
    watch.folders[descriptor] = prefix;
    if (depth < kMaxSubtreeDepth)
        followFolder(watch, path, prefix, depth + 1);
}

void followFolder(Watch& watch, const std::string& path, const std::string& prefix, int depth)
{
    DIR* folder = opendir(path.c_str());
    if (!folder)
        return;
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string child = path + "/" + entry->d_name;
        if (isFolder(child, entry))
            addFolder(watch, child, prefix + entry->d_name + "/", depth);
    }
    closedir(folder);
}

// A folder moved away or deleted: its watches, and those below it, would report
// under a stale name. A move within the tree adds it again under the new one.
void forgetFolder(Watch& watch, const std::string& prefix)
{
    for (auto folder = watch.folders.begin(); folder != watch.folders.end();) {
        if (folder->second.compare(0, prefix.size(), prefix) == 0) {
            inotify_rm_watch(watch.fd, folder->first);
            folder = watch.folders.erase(folder);
        } else {
            ++folder;
        }
    }
}

void flushMovedFrom(Watch& watch)
{
    for (MovedFrom& moved : watch.movedFrom) {
        moved.change.action = kActionRemoved; // moved out of sight
        watch.changes.push_back(std::move(moved.change));
    }
    watch.movedFrom.clear();
}

void takeEvent(Watch& watch, const inotify_event& event, const char* name, size_t nameLength)
{
    if (event.mask & IN_Q_OVERFLOW) {
        watch.lost = true;
        return;
    }
    const auto folder = watch.folders.find(event.wd);
    if (folder == watch.folders.end())
        return;
    const bool itself = folder->second.empty();
    if (event.mask & IN_IGNORED) {
        watch.ended |= itself;
        watch.folders.erase(folder);
        return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        watch.ended |= itself;
        return;
    }
    if (nameLength == 0)
        return;

    const bool isDirectory = (event.mask & IN_ISDIR) != 0;
    Change change{0, isDirectory ? kChangeDirectoryName : kChangeFileName, !itself,
                  folder->second + std::string(name, nameLength)};
    if (isDirectory && (event.mask & (IN_MOVED_FROM | IN_DELETE)))
        forgetFolder(watch, change.name + "/");
    if (isDirectory && (event.mask & (IN_CREATE | IN_MOVED_TO)) && watch.subtreeFollowed)
        addFolder(watch, watch.path + "/" + change.name, change.name + "/", 1);

    if (event.mask & IN_MOVED_TO) {
        for (auto moved = watch.movedFrom.begin(); moved != watch.movedFrom.end(); ++moved)
            if (moved->cookie == event.cookie) {
                moved->change.action = kActionRenamedOldName;
                watch.changes.push_back(std::move(moved->change));
                watch.movedFrom.erase(moved);
                change.action = kActionRenamedNewName;
                watch.changes.push_back(std::move(change));
                return;
            }
        change.action = kActionAdded; // moved in from elsewhere
    } else if (event.mask & IN_MOVED_FROM) {
        watch.movedFrom.push_back({event.cookie, std::move(change)});
        return;
    } else if (event.mask & IN_CREATE) {
        change.action = kActionAdded;
    } else if (event.mask & IN_DELETE) {
        change.action = kActionRemoved;
    } else if (event.mask & (IN_MODIFY | IN_ATTRIB)) {
        if (isDirectory)
            return;
        change.action = kActionModified;
        change.filter = (event.mask & IN_MODIFY) ? kChangeSize | kChangeLastWrite : kChangeLastWrite;
    } else {
        return;
    }
    watch.changes.push_back(std::move(change));
}

// Reads everything the kernel holds for the watch. Records are checked against
// what was read before their fields or names are used.
void readKernelEvents(Watch& watch)
{
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool readAny = false;
    for (;;) {
        const ssize_t got = read(watch.fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        readAny = true;
        const size_t size = static_cast<size_t>(got);
        size_t at = 0;
        while (size - at >= sizeof(inotify_event)) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            if (event.len > size - at - sizeof event)
                break;
            const char* name = buffer + at + sizeof event;
            takeEvent(watch, event, name, strnlen(name, event.len));
            at += sizeof event + event.len;
        }
    }
    // Both halves of a rename arrive in one batch; a half left over was a move out.
    if (readAny)
        flushMovedFrom(watch);
}

void put32(uint8_t* at, uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

// Moves as many wanted changes as fit into the pending read's buffer.
bool complete(Watch& watch, Completion& done)
{
    if (!watch.pending)
        return false;
    PendingRead& read = watch.read;
    done = {read.routine, 0, 0, read.record};
    if (watch.lost) {
        watch.lost = false;
        watch.changes.clear();
        watch.pending = false;
        return true;
    }
    uint32_t used = 0;
    uint8_t* previous = nullptr;
    while (!watch.changes.empty()) {
        Change& change = watch.changes.front();
        if (!(change.filter & read.filter) || (change.nested && !read.subtree)) {
            watch.changes.pop_front();
            continue;
        }
        const uint32_t start = (used + 3u) & ~3u;
        const size_t nameBytes = change.name.size() * 2;
        if (start > read.bytes || kChangeRecordHeaderBytes + nameBytes > read.bytes - start) {
            if (previous)
                break;
            watch.changes.pop_front(); // larger than the whole buffer: lost
            watch.pending = false;
            return true;
        }
        uint8_t* record = read.buffer + start;
        if (previous)
            put32(previous, static_cast<uint32_t>(record - previous));
        put32(record, 0);
        put32(record + 4, change.action);
        put32(record + 8, static_cast<uint32_t>(nameBytes));
        for (size_t i = 0; i < change.name.size(); ++i) {
            const uint16_t unit = static_cast<unsigned char>(change.name[i]);
            std::memcpy(record + kChangeRecordHeaderBytes + 2 * i, &unit, sizeof unit);
        }
        previous = record;
        used = start + kChangeRecordHeaderBytes + static_cast<uint32_t>(nameBytes);
        watch.changes.pop_front();
    }
    if (previous) {
        done.bytes = used;
    } else if (watch.ended) {
        done.errorCode = kEndedErrorCode;
    } else {
        return false;
    }
    watch.pending = false;
    return true;
}

bool watchHook(void*, uint32_t waitMilliseconds)
{
    Registry& table = registry();
    const uint32_t self = currentThreadId();
    std::vector<pollfd> descriptors;
    std::vector<Watch*> polled;
    bool ready = false;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        for (auto& entry : table.watches) {
            Watch* watch = entry.second;
            if (!watch->pending || watch->read.thread != self)
                continue;
            descriptors.push_back({watch->fd, POLLIN, 0});
            polled.push_back(watch);
            ++watch->pollers;
            ready |= !watch->changes.empty() || watch->lost || watch->ended;
        }
    }
    poll(descriptors.data(), descriptors.size(), ready ? 0 : static_cast<int>(waitMilliseconds));

    std::vector<Completion> done;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        for (Watch* watch : polled) {
            --watch->pollers;
            if (watch->closed) {
                if (watch->pollers == 0)
                    destroy(watch);
                continue;
            }
            readKernelEvents(*watch);
            Completion completion;
            if (complete(*watch, completion))
                done.push_back(completion);
        }
    }
    // Without the lock: a routine starts its next read.
    for (const Completion& completion : done)
        completion.routine(completion.errorCode, completion.bytes, completion.record);
    return !done.empty();
}

// Installs the hook on a thread that starts a read, and drops that thread's
// reads when it ends, so that a later thread with the same id gets none of them.
struct ThreadReads
{
    bool hooked = false;

    void hook()
    {
        if (hooked)
            return;
        setAlertableHook(watchHook, nullptr);
        hooked = true;
    }

    ~ThreadReads()
    {
        if (!hooked)
            return;
        Registry& table = registry();
        const uint32_t self = currentThreadId();
        std::lock_guard<std::mutex> lock(table.mutex);
        for (auto& entry : table.watches)
            if (entry.second->pending && entry.second->read.thread == self)
                entry.second->pending = false;
    }
};

thread_local ThreadReads tReads;

} // namespace

DirectoryWatch openDirectoryWatch(const char* path)
{
    if (!path) {
        errno = EINVAL;
        return kInvalidDirectoryWatch;
    }
    std::string diskPath(path);
    for (char& c : diskPath)
        if (c == '\\')
            c = '/';
    while (diskPath.size() > 1 && diskPath.back() == '/')
        diskPath.pop_back();
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return kInvalidDirectoryWatch;
    const int descriptor = inotify_add_watch(fd, diskPath.c_str(), kWatchMask);
    if (descriptor < 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return kInvalidDirectoryWatch;
    }
    auto* watch = new Watch;
    watch->fd = fd;
    watch->path = diskPath;
    watch->folders[descriptor] = "";
    Registry& table = registry();
    std::lock_guard<std::mutex> lock(table.mutex);
    const DirectoryWatch id = table.next++;
    table.watches[id] = watch;
    return id;
}

void closeDirectoryWatch(DirectoryWatch id)
{
    Registry& table = registry();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.watches.find(id);
    if (found == table.watches.end())
        return;
    Watch* watch = found->second;
    table.watches.erase(found);
    watch->closed = true;
    watch->pending = false;
    if (watch->pollers == 0)
        destroy(watch);
}

bool readDirectoryChanges(DirectoryWatch id, void* buffer, uint32_t bufferBytes, bool watchSubtree, uint32_t filter,
                          DirectoryReadRecord* record, DirectoryReadRoutine routine)
{
    if (!buffer || bufferBytes == 0 || !routine) {
        errno = EINVAL;
        return false;
    }
    {
        Registry& table = registry();
        std::lock_guard<std::mutex> lock(table.mutex);
        const auto found = table.watches.find(id);
        if (found == table.watches.end()) {
            errno = EBADF;
            return false;
        }
        Watch& watch = *found->second;
        if (watch.ended && watch.changes.empty()) {
            errno = ENOENT;
            return false;
        }
        if (watchSubtree && !watch.subtreeFollowed) {
            watch.subtreeFollowed = true;
            followFolder(watch, watch.path, "", 1);
        }
        watch.read = {static_cast<uint8_t*>(buffer), bufferBytes, watchSubtree, filter, record, routine,
                      currentThreadId()};
        watch.pending = true;
    }
    tReads.hook();
    return true;
}

} // namespace os
