#include "thread.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace os {

namespace {

// The last priority set per thread: nice values do not map back one to one.
thread_local int tPriority = kPriorityNormal;

// The id is asked of the kernel once per thread: a performance-counter reading
// needs it, and a system call would cost more than the reading itself.
thread_local uint32_t tThreadId = 0;

void forgetIdAfterFork()
{
    tThreadId = 0;
}

const bool gForkHandlerInstalled = pthread_atfork(nullptr, nullptr, forgetIdAfterFork) == 0;

int niceOf(int priority)
{
    if (priority <= kPriorityIdle)
        return 19;
    if (priority >= kPriorityTimeCritical)
        return -20;
    if (priority < 0)
        return priority < kPriorityLowest ? 10 : -priority * 2;
    return priority > kPriorityHighest ? -10 : -priority * 2;
}

bool commPath(uint32_t threadId, char* path, size_t size)
{
    return threadId != 0 && std::snprintf(path, size, "/proc/self/task/%u/comm", threadId) > 0;
}

uint64_t nanosecondsOf(const timeval& t)
{
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_usec) * 1000u;
}

} // namespace

uint32_t currentThreadId()
{
    if (tThreadId == 0)
        tThreadId = static_cast<uint32_t>(syscall(SYS_gettid));
    return tThreadId;
}

bool setThreadName(uint32_t threadId, const char* name)
{
    if (!name)
        return false;
    char path[64];
    if (!commPath(threadId, path, sizeof path))
        return false;
    char shortName[16];
    std::snprintf(shortName, sizeof shortName, "%s", name);
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const size_t length = std::strlen(shortName);
    const bool written = write(fd, shortName, length) == static_cast<ssize_t>(length);
    close(fd);
    return written;
}

bool threadName(uint32_t threadId, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return false;
    char path[64];
    if (!commPath(threadId, path, sizeof path))
        return false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t got = read(fd, buffer, size - 1);
    close(fd);
    if (got < 0)
        return false;
    size_t length = static_cast<size_t>(got);
    while (length > 0 && buffer[length - 1] == '\n')
        --length;
    buffer[length] = '\0';
    return true;
}

bool processThreadIds(std::vector<uint32_t>& ids)
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return false;
    while (dirent* entry = readdir(tasks)) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && id != 0 && id <= 0xFFFFFFFFul)
            ids.push_back(static_cast<uint32_t>(id));
    }
    closedir(tasks);
    return true;
}

int currentThreadPriority()
{
    return tPriority;
}

bool setCurrentThreadPriority(int priority)
{
    // On Linux a thread id names the thread for setpriority, so this changes only the caller.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(currentThreadId()), niceOf(priority)) != 0)
        return false;
    tPriority = priority;
    return true;
}

bool currentThreadCpuTimes(uint64_t& kernelNanoseconds, uint64_t& userNanoseconds)
{
    rusage usage;
    if (getrusage(RUSAGE_THREAD, &usage) != 0)
        return false;
    kernelNanoseconds = nanosecondsOf(usage.ru_stime);
    userNanoseconds = nanosecondsOf(usage.ru_utime);
    return true;
}

bool processCpuTimes(uint64_t& kernelNanoseconds, uint64_t& userNanoseconds)
{
    rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return false;
    kernelNanoseconds = nanosecondsOf(usage.ru_stime);
    userNanoseconds = nanosecondsOf(usage.ru_utime);
    return true;
}

} // namespace os
