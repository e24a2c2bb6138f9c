#include "thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sched.h>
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

// How far a step lies from normal in nice values.
int niceOffsetOf(int priority)
{
    if (priority <= kPriorityIdle)
        return 19;
    if (priority >= kPriorityTimeCritical)
        return -20;
    if (priority < 0)
        return priority < kPriorityLowest ? 10 : -priority * 2;
    return priority > kPriorityHighest ? -10 : -priority * 2;
}

// An ordinary user may raise a nice value but never lower it again, so the
// steps are taken from what this process may do, read once at load:
// - normal is the nice value the process started with;
// - the floor is the lowest nice the process may set (its RLIMIT_NICE, or -20
//   with CAP_SYS_NICE);
// - a step below normal raises the nice value only when the floor lets it come
//   back to normal, else it asks for batch scheduling, which any thread may
//   leave again;
// - a step above normal lowers the nice value no further than the floor.
struct NiceRange
{
    int normal;
    int floor;
};

bool maySetAnyNice()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_SYS_NICE / 32].effective & (1u << (CAP_SYS_NICE % 32))) != 0;
}

NiceRange readNiceRange()
{
    errno = 0;
    int normal = getpriority(PRIO_PROCESS, 0);
    if (normal == -1 && errno != 0)
        normal = 0;
    int floor = 20;
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) == 0)
        floor = limit.rlim_cur == RLIM_INFINITY ? -20 : 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
    if (maySetAnyNice())
        floor = -20;
    return {normal, std::max(floor, -20)};
}

const NiceRange& niceRange()
{
    static const NiceRange range = readNiceRange();
    return range;
}

const bool gNiceRangeTaken = (niceRange(), true);

struct Applied
{
    int nice;
    int policy;
};

Applied appliedFor(int priority)
{
    const NiceRange& range = niceRange();
    const int wanted = std::clamp(range.normal + niceOffsetOf(priority), -20, 19);
    if (wanted > range.normal)
        return range.floor <= range.normal ? Applied{wanted, SCHED_OTHER} : Applied{range.normal, SCHED_BATCH};
    return {std::max(wanted, std::min(range.floor, range.normal)), SCHED_OTHER};
}

// What was last set on each thread, for reading back the step (a batch
// thread's nice value does not tell it).
struct SetPriority
{
    int priority;
    Applied applied;
};
std::mutex gSetLock;
std::map<uint32_t, SetPriority> gSet;

bool applyPriority(uint32_t threadId, int priority)
{
    const Applied applied = appliedFor(priority);
    if (priority > kPriorityNormal && applied.nice >= niceRange().normal)
        return false; // nothing above normal is within this process's reach
    const sched_param parameter{0};
    const id_t id = static_cast<id_t>(threadId);
    // The policy is touched only when it changes: where it is refused, nice
    // values alone still work.
    const int policy = sched_getscheduler(static_cast<pid_t>(id));
    if (policy != applied.policy && sched_setscheduler(static_cast<pid_t>(id), applied.policy, &parameter) != 0)
        return false;
    if (setpriority(PRIO_PROCESS, id, applied.nice) != 0)
        return false;
    std::lock_guard<std::mutex> guard(gSetLock);
    if (priority == kPriorityNormal)
        gSet.erase(threadId);
    else
        gSet[threadId] = {priority, applied};
    return true;
}

bool commPath(uint32_t threadId, char* path, size_t size)
{
    return threadId != 0 && std::snprintf(path, size, "/proc/self/task/%u/comm", threadId) > 0;
}

uint64_t nanosecondsOf(const timeval& t)
{
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_usec) * 1000u;
}

constexpr size_t kMinimumStackBytes = 256 * 1024;

struct StartedThread
{
    pthread_t thread;
    ThreadProcedure procedure;
    void* context;
    std::atomic<uint32_t> id{0};
};

void* threadEntry(void* argument)
{
    auto* started = static_cast<StartedThread*>(argument);
    started->id.store(currentThreadId(), std::memory_order_release);
    started->procedure(started->context);
    return nullptr;
}

StartedThread* startedOf(ThreadHandle thread)
{
    return reinterpret_cast<StartedThread*>(static_cast<uintptr_t>(thread));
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
    // On Linux a thread id names the thread, so this changes only the caller.
    if (!applyPriority(currentThreadId(), priority))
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

bool setThreadPriority(uint32_t threadId, int priority)
{
    if (threadId == 0)
        return false;
    if (threadId == currentThreadId())
        return setCurrentThreadPriority(priority);
    return applyPriority(threadId, priority);
}

bool threadPriority(uint32_t threadId, int& priority)
{
    if (threadId == 0)
        return false;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
    if (nice == -1 && errno != 0)
        return false;
    const int policy = sched_getscheduler(static_cast<pid_t>(threadId));
    {
        std::lock_guard<std::mutex> guard(gSetLock);
        const auto found = gSet.find(threadId);
        // A record is trusted only while the thread is as it was left.
        if (found != gSet.end() && found->second.applied.nice == nice && found->second.applied.policy == policy) {
            priority = found->second.priority;
            return true;
        }
    }
    int nearest = kPriorityNormal;
    int nearestDistance = 100;
    for (int step = kPriorityIdle; step <= kPriorityTimeCritical; ++step) {
        const int distance = std::abs(niceRange().normal + niceOffsetOf(step) - nice);
        if (distance < nearestDistance) {
            nearest = step;
            nearestDistance = distance;
        }
    }
    priority = nearest;
    return true;
}

bool threadCpuTimes(uint32_t threadId, uint64_t& kernelNanoseconds, uint64_t& userNanoseconds)
{
    char path[64];
    if (threadId == 0 || std::snprintf(path, sizeof path, "/proc/self/task/%u/stat", threadId) <= 0)
        return false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
    // The name in parentheses may hold spaces; the fields are counted after its end.
    const char* field = std::strrchr(text, ')');
    if (!field)
        return false;
    unsigned long long user = 0, kernel = 0;
    // After the name: state (3), then fields 4..13, then utime (14) and stime (15).
    if (std::sscanf(field + 1, " %*c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu %llu", &user, &kernel) != 2)
        return false;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        return false;
    const uint64_t nanosecondsPerTick = 1000000000u / static_cast<uint64_t>(ticksPerSecond);
    kernelNanoseconds = kernel * nanosecondsPerTick;
    userNanoseconds = user * nanosecondsPerTick;
    return true;
}

ThreadHandle startThread(ThreadProcedure procedure, void* context, uint32_t stackBytes, uint32_t* threadId)
{
    if (!procedure)
        return 0;
    auto* started = new StartedThread;
    started->procedure = procedure;
    started->context = context;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    const size_t stack = stackBytes < kMinimumStackBytes ? kMinimumStackBytes : stackBytes;
    pthread_attr_setstacksize(&attributes, stack);
    const int failed = pthread_create(&started->thread, &attributes, threadEntry, started);
    pthread_attr_destroy(&attributes);
    if (failed) {
        delete started;
        return 0;
    }
    // The id is known once the thread runs; callers name and bind it at once.
    while (started->id.load(std::memory_order_acquire) == 0)
        sched_yield();
    if (threadId)
        *threadId = started->id.load();
    return static_cast<ThreadHandle>(reinterpret_cast<uintptr_t>(started));
}

void joinThread(ThreadHandle thread)
{
    StartedThread* started = startedOf(thread);
    if (!started)
        return;
    pthread_join(started->thread, nullptr);
    delete started;
}

uint32_t threadIdOf(ThreadHandle thread)
{
    StartedThread* started = startedOf(thread);
    return started ? started->id.load(std::memory_order_acquire) : 0;
}

} // namespace os
