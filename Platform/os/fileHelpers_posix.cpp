/*
 * Carries out the file services with POSIX calls, after diskPath has turned a path's separators.
 * Saving and copying share one route: resolveTarget finds the file to replace and checks that it
 * may be written, createTemporary makes a new file in the same folder, the bytes go there and are
 * synced, and putInPlace gives it the target's name. beginReplace hands that state to the caller
 * as a FileReplacement, which commitReplace or abandonReplace must end exactly once; copyFile runs
 * the same steps in one call.
 */
#include "fileHelpers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "directoryEntries.inl"

namespace os {

namespace {

// The path must not be null, since a std::string cannot be built from null; the public functions
// check that first.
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
    // Opening a folder for reading can succeed here and fail at the first read, so the type is
    // checked. Asking the open descriptor rather than the path means the answer concerns the very
    // file that was opened.
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
        std::fclose(file);
        // Set after fclose, which may change errno itself.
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

// Measures by seeking to the end and back, so the stream must be seekable; on a pipe ftello fails
// and the result is -1. The old position is restored before the length is judged.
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

// Copies an open descriptor's bytes to another; false on any short transfer.
bool copyBytes(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            // A signal that interrupts the call before a byte has moved is no failure; the same
            // read is made again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take fewer bytes than offered, so the rest is sent from where it stopped: of
        // 65536 bytes, a put of 40000 leaves 25536 for the next turn.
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

// What a save or copy to a path replaces: the file a link leads to.
struct Target
{
    std::string path;
    // False means the name was free when looked up; info is then zeroed and describes no file.
    bool exists = false;
    struct stat info = {};
};

// False (errno set) for a dangling link, a file that may not be written, or
// with keepExisting any existing entry.
bool resolveTarget(const std::string& path, bool keepExisting, Target& target)
{
    target.path = path;
    target.exists = false;
    // lstat would answer ENOENT for an empty path, which below means a free name, so it is refused
    // first.
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat info;
    // lstat sees the entry itself, so a dangling link counts as existing and fails later in
    // realpath. ENOENT is the one error taken as success. It also comes when a folder on the way
    // is missing, and then createTemporary fails.
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (keepExisting) {
        errno = EEXIST;
        return false;
    }
    // rename would replace the link and not the file behind it. With "map.txt" linking to
    // "/data/map.txt", the path becomes "/data/map.txt", the new file is made in "/data/" and the
    // link stays.
    if (S_ISLNK(info.st_mode)) {
        char* resolved = realpath(path.c_str(), nullptr);
        if (!resolved)
            return false;
        target.path = resolved;
        std::free(resolved);
        // info still describes the link; the checks and the copied permissions need the file it
        // leads to.
        if (stat(target.path.c_str(), &info) != 0)
            return false;
    }
    target.exists = true;
    target.info = info;
    // Replacing works through the folder, so a read-only file would give way.
    if (S_ISREG(info.st_mode) && faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    return true;
}

// A new file beside the target, open for reading and writing; -1 on failure.
// It takes an existing target's owner and permissions.
int createTemporary(const Target& target, mode_t createMode, std::string& name)
{
    // Shared by the threads of the process, so two saves begun in the same nanosecond still get
    // different names.
    static std::atomic<unsigned> counter{0};
    // The folder keeps its slash, and a bare name has an empty folder: "/data/map.txt" splits into
    // "/data/" and "map.txt".
    const size_t slash = target.path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.path.substr(0, slash + 1);
    // Room for the marks around the name within a folder entry's 255 bytes.
    const std::string base = target.path.substr(slash == std::string::npos ? 0 : slash + 1, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        char unique[64];
        std::snprintf(unique, sizeof unique, ".%ld.%x%lx.tmp", long(getpid()), counter.fetch_add(1),
                      long(now.tv_nsec));
        // For "/data/map.txt", process 4242, counter 3 and 255 nanoseconds this gives
        // "/data/.map.txt.4242.3ff.tmp".
        name = folder + "." + base + unique;
        // O_EXCL makes the open fail when the name is taken, even by a link, so an existing file
        // is not opened by mistake. The process's umask cuts createMode.
        const int handle = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (handle < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // The owner is set before the mode because a change of owner may clear the set-user and
        // set-group bits. Both calls are best effort: an ordinary user cannot give a file away,
        // and the save goes on without it.
        if (target.exists) {
            if (target.info.st_uid != geteuid() || target.info.st_gid != getegid())
                (void)fchown(handle, target.info.st_uid, target.info.st_gid);
            (void)fchmod(handle, target.info.st_mode & 07777);
        }
        return handle;
    }
    errno = EEXIST;
    return -1;
}

// The caller reports the step that failed, and unlink could overwrite its errno.
void removeKeepingError(const std::string& path)
{
    const int savedErrno = errno;
    unlink(path.c_str());
    errno = savedErrno;
}

// Moves the finished temporary to the target; with keepExisting never over an
// entry that appeared meanwhile.
bool putInPlace(const std::string& temporary, const Target& target, bool keepExisting)
{
    // Within one file system rename swaps the name in one step, so a reader finds either the old
    // file or the new one. This is why the temporary lives in the target's folder.
    if (!keepExisting) {
        if (rename(temporary.c_str(), target.path.c_str()) != 0)
            return false;
    } else if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.path.c_str(), RENAME_NOREPLACE) != 0) {
        // File systems without the exclusive rename still refuse an existing link name.
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // link fails when the name is taken, which makes it the exclusive test. The file then has
        // two names until the temporary one is dropped.
        if (link(temporary.c_str(), target.path.c_str()) != 0)
            return false;
        unlink(temporary.c_str());
    }
    // The new name must outlive a crash as the bytes do; some file systems cannot sync a folder.
    const size_t slash = target.path.rfind('/');
    // A bare name lies in the current folder. For "/map.txt" the slash is at 0 and cutting there
    // would leave an empty name, so the root is named outright.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.path.substr(0, slash);
    const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file is already in place, so a folder that cannot be opened or synced does not turn the
    // result into a failure.
    if (handle >= 0) {
        (void)fsync(handle);
        close(handle);
    }
    return true;
}

} // namespace

// One save between its begin and its end. It owns the open stream and, until the rename, the
// temporary file.
struct FileReplacement
{
    std::FILE* stream = nullptr;
    // Resolved once at begin, so a link changed during the save does not alter where the commit
    // puts the file.
    Target target;
    std::string temporary;  // empty for a device written in place
};

namespace {

// The descriptor the replacement's bytes go to, or -1 with errno set.
int openReplacement(const char* path, FileReplacement& replacement)
{
    if (!resolveTarget(diskPath(path), false, replacement.target))
        return -1;
    const Target& target = replacement.target;
    // 0666 is cut by the umask for a new file; an existing target's own mode takes its place.
    if (!target.exists || S_ISREG(target.info.st_mode))
        return createTemporary(target, 0666, replacement.temporary);
    // A rename would put a plain file where the device was, so its bytes are written directly and
    // temporary stays empty.
    if (S_ISCHR(target.info.st_mode))
        return open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
    errno = S_ISDIR(target.info.st_mode) ? EISDIR : EINVAL;
    return -1;
}

} // namespace

FileReplacement* beginReplace(const char* path)
{
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    auto* replacement = new (std::nothrow) FileReplacement;
    if (!replacement) {
        errno = ENOMEM;
        return nullptr;
    }
    const int handle = openReplacement(path, *replacement);
    if (handle >= 0) {
        // The mode must agree with how the descriptor was opened: a device is open for writing
        // alone, a temporary for both.
        replacement->stream = fdopen(handle, replacement->temporary.empty() ? "wb" : "w+b");
        if (replacement->stream)
            return replacement;
        // Without a stream the descriptor still belongs to this function; once fdopen succeeds,
        // fclose closes it.
        close(handle);
        if (!replacement->temporary.empty())
            removeKeepingError(replacement->temporary);
    }
    const int savedErrno = errno;
    delete replacement;
    errno = savedErrno;
    return nullptr;
}

std::FILE* replacementStream(FileReplacement* replacement)
{
    return replacement ? replacement->stream : nullptr;
}

// The order carries the guarantee: fflush hands the stream's buffer to the system, fsync brings it
// to disk, and the rename follows only when both and the close succeeded. Renaming earlier could
// leave the target's name on incomplete bytes after a crash. A device skips fsync, which special
// files may refuse.
bool commitReplace(FileReplacement* replacement)
{
    if (!replacement) {
        errno = EINVAL;
        return false;
    }
    std::FILE* stream = replacement->stream;
    const bool inPlace = replacement->temporary.empty();
    // A small file first meets a full disk here, in the flush.
    const bool flushed =
        std::fflush(stream) == 0 && !std::ferror(stream) && (inPlace || fsync(fileno(stream)) == 0);
    // An earlier failed write may have left just the stream's error flag, with errno at 0; EIO
    // then stands for it.
    int error = flushed ? 0 : errno ? errno : EIO;
    // Closed even after a failed flush, because fclose also frees the stream; it can report a late
    // write error of its own.
    const bool closed = std::fclose(stream) == 0;
    if (!closed && !error)
        error = errno;
    bool done = flushed && closed;
    if (done && !inPlace && !putInPlace(replacement->temporary, replacement->target, false)) {
        error = errno;
        done = false;
    }
    if (!done && !inPlace)
        unlink(replacement->temporary.c_str());
    delete replacement;
    errno = error;
    return done;
}

// Closing still writes out buffered bytes: in a temporary they vanish with the file, but a device
// receives them. errno is kept, so the failed write that led here can still be reported.
void abandonReplace(FileReplacement* replacement)
{
    if (!replacement)
        return;
    const int savedErrno = errno;
    std::fclose(replacement->stream);
    if (!replacement->temporary.empty())
        unlink(replacement->temporary.c_str());
    delete replacement;
    errno = savedErrno;
}

bool replaceFile(const char* path, const void* bytes, size_t size)
{
    FileReplacement* replacement = beginReplace(path);
    if (!replacement)
        return false;
    // With size 0 nothing is read from bytes, which may then be null, and the target becomes an
    // empty file.
    if (size && std::fwrite(bytes, 1, size, replacement->stream) != size) {
        abandonReplace(replacement);
        return false;
    }
    return commitReplace(replacement);
}

// stat follows links, so a link reports the file behind it and a dangling one fails. status is
// untouched on failure.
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

// The entries are collected and the folder closed before the first visit, so a visitor that adds
// or deletes files does not disturb the listing. An empty path means the current folder.
bool listDirectory(const char* path, DirectoryVisitor visit, void* user)
{
    if (!path || !visit)
        return false;
    const std::string directory = diskPath(*path ? path : ".");
    DIR* handle = opendir(directory.c_str());
    if (!handle)
        return false;
    std::vector<detail::DirectoryEntry> found;
    while (const dirent* entry = readdir(handle)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string full = directory + "/" + entry->d_name;
        struct stat info;
        // lstat tells whether the entry is a link, stat what lies behind it. A dangling link is
        // still listed, as a link that is no folder.
        const bool isLink = lstat(full.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        const bool isDirectory = stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        found.push_back({entry->d_name, isDirectory, isLink});
    }
    closedir(handle);
    detail::visitInNameOrder(found, visit, user);
    return true;
}

bool realPath(const char* path, char* buffer, size_t capacity)
{
    if (!path || !buffer || capacity == 0)
        return false;
    char* resolved = ::realpath(diskPath(path).c_str(), nullptr);
    if (!resolved)
        return false;
    const size_t length = std::strlen(resolved);
    // The terminating zero needs room too: a path of 10 characters fits a capacity of 11, not 10.
    // The buffer is left alone when it does not fit.
    const bool fits = length < capacity;
    if (fits)
        std::memcpy(buffer, resolved, length + 1);
    else
        errno = ENAMETOOLONG;
    std::free(resolved);
    return fits;
}

bool deleteFile(const char* path)
{
    if (!path)
        return false;
    struct stat info;
    const std::string target = diskPath(path);
    // lstat does not follow links, so a link to a folder passes this test and unlink removes the
    // link, not the folder.
    if (lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return unlink(target.c_str()) == 0;
}

namespace {

// Copies an open regular file into a new file beside the target, then puts it
// in the target's place; errno tells why not.
bool copyOpenFile(int in, const std::string& to, bool failIfExists)
{
    struct stat sourceInfo;
    if (fstat(in, &sourceInfo) != 0)
        return false;
    if (!S_ISREG(sourceInfo.st_mode)) {
        // A device or a pipe may never end.
        errno = S_ISDIR(sourceInfo.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    Target target;
    if (!resolveTarget(to, failIfExists, target))
        return false;
    if (target.exists && !S_ISREG(target.info.st_mode)) {
        errno = S_ISDIR(target.info.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // Device and inode together identify a file, so hard links and links to the source are caught
    // as well as equal paths.
    if (target.exists && target.info.st_dev == sourceInfo.st_dev && target.info.st_ino == sourceInfo.st_ino) {
        errno = EEXIST;
        return false;
    }
    std::string temporary;
    // A new target gets the source's permissions without its set-user, set-group and sticky bits,
    // cut by the umask; an existing target keeps its own.
    const int out = createTemporary(target, sourceInfo.st_mode & 0777, temporary);
    if (out < 0)
        return false;
    bool copied = copyBytes(in, out) && fsync(out) == 0;
    const int error = errno;
    // close stands left of the && so that it also runs after a failed copy.
    copied = close(out) == 0 && copied;
    if (!copied && error)
        errno = error;
    if (copied && putInPlace(temporary, target, failIfExists))
        return true;
    removeKeepingError(temporary);
    return false;
}

} // namespace

bool copyFile(const char* from, const char* to, bool failIfExists)
{
    if (!from || !to)
        return false;
    // Not blocking, so a pipe is refused instead of waited for.
    const int in = open(diskPath(from).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;
    const bool copied = copyOpenFile(in, diskPath(to), failIfExists);
    const int error = errno;
    close(in);
    errno = error;
    return copied;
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
    // The name is taken, and neither way below may be tried.
    if (errno == EEXIST)
        return false;
    // Hard links cannot cross file systems, so the bytes are copied, again refusing an existing
    // target. The source is deleted only after the copy is synced and in place.
    if (errno == EXDEV && !S_ISDIR(info.st_mode)) {
        if (!copyFile(from, to, true))
            return false;
        return unlink(source.c_str()) == 0;
    }
    // Directories cannot be hard-linked: rename them when the target is free.
    if (S_ISDIR(info.st_mode)) {
        // rename would replace an empty folder without complaint, so the target is looked up
        // first.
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
    // Without O_CREAT a missing file fails. Asking for write access also refuses a folder.
    const int handle = open(diskPath(path).c_str(), O_RDWR | O_CLOEXEC);
    if (handle < 0)
        return false;
    // A null time pair sets the access time to now along with the modification time.
    const bool set = futimens(handle, nullptr) == 0;
    close(handle);
    return set;
}

bool convertsToLocalTime(int64_t seconds)
{
    // localtime_r gives null when the year does not fit the int field of tm. The largest 64-bit
    // count of seconds is about 292 billion years, far beyond an int's 2.1 billion.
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
    // The first 13 characters are "Unknown error", so the number after them does not matter:
    // "Unknown error 9999" becomes an empty text.
    if (!text || std::strncmp(text, "Unknown error", 13) == 0)
        text = "";
    std::snprintf(buffer, capacity, "%s", text);
}

} // namespace os
