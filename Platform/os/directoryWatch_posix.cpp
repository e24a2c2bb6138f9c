/*
 * Gathers directory changes from inotify and hands them to reads that complete on the thread that
 * started them. openDirectoryWatch gives a watch its own inotify descriptor, so the kernel holds
 * events from then on; readDirectoryChanges puts a read on the watch's queue and hooks the calling
 * thread. The hook gives the table a wait on the descriptors and readKernelEvents, which turns raw
 * events into queued changes through takeEvent. The folders map translates the kernel's watch
 * descriptors into name prefixes, so it must be kept in step as folders appear, move or go.
 */
#include "directoryWatch.h"

#include "directoryChangeQueue.h"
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

// IN_ONLYDIR makes inotify_add_watch fail for anything but a directory, which is how
// openDirectoryWatch turns down a plain file.
constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
    IN_ONLYDIR;
// Subfolders are followed this deep below the watched one; links are never followed.
constexpr int kMaxSubtreeDepth = 32;
constexpr uint32_t kEndedErrorCode = ENOENT;

using detail::DirectoryChange;
using detail::DirectoryCompletion;

// The first half of a rename, held until an IN_MOVED_TO with the same cookie gives the new name.
struct MovedFrom
{
    uint32_t cookie;
    DirectoryChange change;
};

struct Watch
{
    int fd = -1;
    std::string path;
    std::map<int, std::string> folders; // watch descriptor -> its prefix below the watched folder ("" for itself)
    // Set by the first subtree read and not cleared again, so takeEvent keeps adding new
    // subfolders afterwards.
    bool subtreeFollowed = false;
    detail::DirectoryChangeQueue queue;
    std::vector<MovedFrom> movedFrom; // awaiting the other half of a rename
    int pollers = 0; // hooks polling its descriptor right now
    bool closed = false;
};

// Closing the inotify descriptor also releases the kernel's watches on it, so the folders need no
// removal one by one.
void destroy(Watch* watch)
{
    close(watch->fd);
    delete watch;
}

detail::DirectoryWatchTable<Watch>& table()
{
    static auto* watches = new detail::DirectoryWatchTable<Watch>(destroy); // outlives every thread
    return *watches;
}

bool isFolder(const std::string& path, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    // Some file systems leave d_type unknown. lstat is used rather than stat so that a link to a
    // folder does not count as one.
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void followFolder(Watch& watch, const std::string& path, const std::string& prefix, int depth);

// Each byte of a name is one unit.
std::u16string units(const std::string& name)
{
    std::u16string out(name.size(), u'\0');
    // Without the unsigned cast a byte such as 0xC3 could be sign-extended to 0xFFC3 instead of
    // 0x00C3.
    for (size_t i = 0; i < name.size(); ++i)
        out[i] = static_cast<unsigned char>(name[i]);
    return out;
}

void addFolder(Watch& watch, const std::string& path, const std::string& prefix, int depth)
{
    // A folder that cannot be watched, for example because it has just vanished, is skipped
    // without failing the read. For a folder already watched, inotify returns the same descriptor,
    // so the line below only renews its prefix.
    const int descriptor = inotify_add_watch(watch.fd, path.c_str(), kWatchMask | IN_DONT_FOLLOW);
    if (descriptor < 0)
        return;
    watch.folders[descriptor] = prefix;
    // The listing comes after the watch is added: a subfolder made in between is then found by the
    // listing or by its IN_CREATE event. In the other order it could be missed by both.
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
        // The prefix ends in a slash, so forgetting "a/" drops "a/" and "a/b/" but keeps "ab/".
        // The watched folder's own empty prefix does not match either.
        if (folder->second.compare(0, prefix.size(), prefix) == 0) {
            // This makes the kernel send IN_IGNORED for the descriptor. The entry is erased by
            // then, so takeEvent finds no folder and drops that event.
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
        watch.queue.changes.push_back(std::move(moved.change));
    }
    watch.movedFrom.clear();
}

void takeEvent(Watch& watch, const inotify_event& event, const char* name, size_t nameLength)
{
    // An overflow event carries descriptor -1, so it has to be handled before the folder lookup,
    // which would discard it.
    if (event.mask & IN_Q_OVERFLOW) {
        watch.queue.lost = true;
        return;
    }
    const auto folder = watch.folders.find(event.wd);
    if (folder == watch.folders.end())
        return;
    const bool itself = folder->second.empty();
    // The kernel has dropped this watch, as it does after a deletion or an unmount. Only the loss
    // of the watched folder itself ends the whole watch.
    if (event.mask & IN_IGNORED) {
        watch.queue.ended |= itself;
        watch.folders.erase(folder);
        return;
    }
    // For a subfolder nothing is queued here, since its parent's watch reports the same removal or
    // move with a name.
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        watch.queue.ended |= itself;
        return;
    }
    if (nameLength == 0)
        return;

    const bool isDirectory = (event.mask & IN_ISDIR) != 0;
    const std::string relative = folder->second + std::string(name, nameLength);
    // Action 0 is a placeholder that the branches below replace before the change is queued.
    DirectoryChange change{0, isDirectory ? kChangeDirectoryName : kChangeFileName, !itself, units(relative)};
    if (isDirectory && (event.mask & (IN_MOVED_FROM | IN_DELETE)))
        forgetFolder(watch, relative + "/");
    if (isDirectory && (event.mask & (IN_CREATE | IN_MOVED_TO)) && watch.subtreeFollowed)
        addFolder(watch, watch.path + "/" + relative, relative + "/", 1);

    if (event.mask & IN_MOVED_TO) {
        // Renaming a.txt to b.txt with cookie 7 first parks a.txt in movedFrom. The matching
        // IN_MOVED_TO then queues a.txt with action 4 and b.txt with action 5, next to each other
        // and in that order.
        for (auto moved = watch.movedFrom.begin(); moved != watch.movedFrom.end(); ++moved)
            if (moved->cookie == event.cookie) {
                moved->change.action = kActionRenamedOldName;
                watch.queue.changes.push_back(std::move(moved->change));
                watch.movedFrom.erase(moved);
                change.action = kActionRenamedNewName;
                watch.queue.changes.push_back(std::move(change));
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
        // IN_ATTRIB covers a changed timestamp without a write, so it answers only to the
        // last-write filter, not to the size filter.
        change.filter = (event.mask & IN_MODIFY) ? kChangeSize | kChangeLastWrite : kChangeLastWrite;
    } else {
        return;
    }
    watch.queue.changes.push_back(std::move(change));
}

// Reads everything the kernel holds for the watch. Records are checked against
// what was read before their fields or names are used.
void readKernelEvents(Watch& watch)
{
    // Room for 16 events with the longest names: with a 16-byte header and NAME_MAX 255 that is 16
    // * 272 = 4352 bytes. A buffer too small for the next event would make read fail.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool readAny = false;
    for (;;) {
        const ssize_t got = read(watch.fd, buffer, sizeof buffer);
        // The descriptor is non-blocking, so read returns -1 once the kernel's queue is drained,
        // and that ends the loop.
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
            // The kernel pads names with zero bytes, so "ab" can arrive with len 16; strnlen gives
            // the real length, 2.
            takeEvent(watch, event, name, strnlen(name, event.len));
            at += sizeof event + event.len;
        }
    }
    // Both halves of a rename arrive in one batch; a half left over was a move out.
    if (readAny)
        flushMovedFrom(watch);
}

bool watchHook(void*, uint32_t waitMilliseconds)
{
    const auto wait = [waitMilliseconds](const std::vector<Watch*>& watches, bool ready) {
        std::vector<pollfd> descriptors;
        for (const Watch* watch : watches)
            descriptors.push_back({watch->fd, POLLIN, 0});
        // When something is already ready the poll must not delay it, so the timeout is 0. The
        // result is not needed, because reading an idle descriptor just returns at once.
        poll(descriptors.data(), descriptors.size(), ready ? 0 : static_cast<int>(waitMilliseconds));
    };
    return table().serve(currentThreadId(), kEndedErrorCode, wait, readKernelEvents);
}

void dropReadsOf(uint32_t thread)
{
    table().dropReadsOf(thread);
}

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
    // "/tmp//" becomes "/tmp", since child paths are joined with a slash of their own; a lone "/"
    // is kept.
    while (diskPath.size() > 1 && diskPath.back() == '/')
        diskPath.pop_back();
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return kInvalidDirectoryWatch;
    const int descriptor = inotify_add_watch(fd, diskPath.c_str(), kWatchMask);
    if (descriptor < 0) {
        // close may overwrite errno, and the caller needs the reason the watch failed.
        const int error = errno;
        close(fd);
        errno = error;
        return kInvalidDirectoryWatch;
    }
    auto* watch = new Watch;
    watch->fd = fd;
    watch->path = diskPath;
    // The empty prefix marks the watched folder itself; takeEvent relies on it to tell the end of
    // the watch from the loss of a subfolder.
    watch->folders[descriptor] = "";
    return table().add(watch);
}

void closeDirectoryWatch(DirectoryWatch id)
{
    table().close(id);
}

bool readDirectoryChanges(DirectoryWatch id, void* buffer, uint32_t bufferBytes, bool watchSubtree, uint32_t filter,
                          DirectoryReadRecord* record, DirectoryReadRoutine routine)
{
    if (!buffer || bufferBytes == 0 || !routine) {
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
        if (!watch.queue.start(buffer, bufferBytes, watchSubtree, filter, record, routine)) {
            errno = ENOENT;
            return false;
        }
        // The tree is walked once, at the first read that asks for it; from then on takeEvent adds
        // folders as they appear.
        if (watchSubtree && !watch.subtreeFollowed) {
            watch.subtreeFollowed = true;
            followFolder(watch, watch.path, "", 1);
        }
    }
    detail::hookThreadReads(watchHook, dropReadsOf);
    return true;
}

} // namespace os
