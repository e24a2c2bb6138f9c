/*
 * Carries out the thread services with Win32 calls. A function given a thread id opens a handle
 * for that one call through ThreadRef, asking only for the access right the call needs; those
 * about the caller use the pseudo handle, which is not closed. A started thread is described by
 * one heap record, and its address as an integer is the ThreadHandle: startThread makes the
 * record, threadEntry reads it on the new thread, and joinThread waits before it deletes it. A
 * handle is therefore dead once joined and must not reach threadIdOf or joinThread again.
 */
#include "thread.h"

#include <cstdlib>
#include <cwchar>

#include <windows.h>

#include <tlhelp32.h>

namespace os {

namespace {

constexpr size_t kMinimumStackBytes = 256 * 1024;
constexpr size_t kNameCharacters = 15;

// The scale is the system's own; a value between its steps goes to the nearer one.
int nearestStep(int priority)
{
    // For a thread in an ordinary priority class SetThreadPriority takes just these seven values,
    // so a number between them has to be rounded first.
    static const int steps[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
                                THREAD_PRIORITY_NORMAL,       THREAD_PRIORITY_ABOVE_NORMAL,
                                THREAD_PRIORITY_HIGHEST,      THREAD_PRIORITY_TIME_CRITICAL};
    int nearest = THREAD_PRIORITY_NORMAL;
    // 8 lies 6 from HIGHEST (2) and 7 from TIME_CRITICAL (15), so it becomes 2, while 9 becomes
    // 15. Values beyond the scale end at its nearer end: 100 gives 15.
    for (int step : steps)
        if (std::abs(step - priority) < std::abs(nearest - priority))
            nearest = step;
    return nearest;
}

uint64_t nanosecondsOf(const FILETIME& time)
{
    // A FILETIME counts units of 100 ns in two halves. The high half is widened before the shift,
    // which would otherwise overrun 32 bits. 10000 units (1 ms) give 1000000.
    return ((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) * 100u;
}

// Thread names came with Windows 10; older systems have none to set or read.
using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// Looks a function up at run time, so the program still loads on a system that lacks it; the
// result is then null and callers must test it.
template <class Function>
Function kernelFunction(const char* name)
{
    // kernel32 is already loaded in the process, and this call adds no reference, so there is
    // nothing to release.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}

class ThreadRef
{
public:
    // Id 0 and a refused or failed open both end as a null handle, so callers need a single test
    // for either.
    ThreadRef(uint32_t threadId, DWORD access) : mHandle(threadId ? OpenThread(access, FALSE, threadId) : nullptr) {}
    ~ThreadRef()
    {
        if (mHandle)
            CloseHandle(mHandle);
    }
    // A copy would close the same handle twice.
    ThreadRef(const ThreadRef&) = delete;
    ThreadRef& operator=(const ThreadRef&) = delete;
    explicit operator bool() const { return mHandle != nullptr; }
    HANDLE get() const { return mHandle; }

private:
    HANDLE mHandle;
};

bool cpuTimesOf(HANDLE thread, uint64_t& kernelNanoseconds, uint64_t& userNanoseconds)
{
    // GetThreadTimes wants all four places, though creation and exit times are dropped. On failure
    // the caller's values stay untouched.
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return false;
    kernelNanoseconds = nanosecondsOf(kernel);
    userNanoseconds = nanosecondsOf(user);
    return true;
}

struct StartedThread
{
    // Stays open until joinThread, so the thread can be waited for even when its procedure has
    // long returned.
    HANDLE thread;
    uint32_t id;
    ThreadProcedure procedure;
    void* context;
};

DWORD WINAPI threadEntry(void* argument)
{
    // The record needs no lock: it is complete before the thread is resumed, and joinThread frees
    // it only after this function has ended.
    auto* started = static_cast<StartedThread*>(argument);
    started->procedure(started->context);
    return 0;
}

StartedThread* startedOf(ThreadHandle thread)
{
    return reinterpret_cast<StartedThread*>(static_cast<uintptr_t>(thread));
}

} // namespace

uint32_t currentThreadId()
{
    return GetCurrentThreadId();
}

bool setThreadName(uint32_t threadId, const char* name)
{
    // Looked up on the first call and kept; the initialisation of a local static is thread-safe.
    static const SetDescription set = kernelFunction<SetDescription>("SetThreadDescription");
    ThreadRef thread(threadId, THREAD_SET_LIMITED_INFORMATION);
    if (!name || !set || !thread)
        return false;
    wchar_t wide[kNameCharacters + 1];
    size_t length = 0;
    // Each byte becomes one wide character. The unsigned cast stops sign extension: byte 0xE9
    // becomes 0x00E9, not 0xFFE9.
    for (; name[length] && length < kNameCharacters; ++length)
        wide[length] = static_cast<unsigned char>(name[length]);
    wide[length] = L'\0';
    return SUCCEEDED(set(thread.get(), wide));
}

bool threadName(uint32_t threadId, char* buffer, uint32_t size)
{
    static const GetDescription get = kernelFunction<GetDescription>("GetThreadDescription");
    if (!buffer || size == 0 || !get)
        return false;
    ThreadRef thread(threadId, THREAD_QUERY_LIMITED_INFORMATION);
    PWSTR wide = nullptr;
    if (!thread || FAILED(get(thread.get(), &wide)) || !wide)
        return false;
    uint32_t length = 0;
    // One place is kept for the terminator: size 4 turns "worker" into "wor", and size 1 gives an
    // empty string. Each UTF-16 unit outside ASCII becomes one question mark.
    for (; wide[length] && length + 1 < size; ++length)
        buffer[length] = wide[length] < 0x80 ? static_cast<char>(wide[length]) : '?';
    buffer[length] = '\0';
    // The system allocated this string for the caller, who must free it with LocalFree.
    LocalFree(wide);
    return true;
}

bool processThreadIds(std::vector<uint32_t>& ids)
{
    // A thread snapshot covers the whole system whatever process id is passed, hence the test of
    // the owner below.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry;
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self)
            ids.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
    return true;
}

int currentThreadPriority()
{
    const int priority = GetThreadPriority(GetCurrentThread());
    // The error value lies outside the scale and there is no way to report failure here, so it
    // reads as normal.
    return priority == THREAD_PRIORITY_ERROR_RETURN ? kPriorityNormal : priority;
}

bool setCurrentThreadPriority(int priority)
{
    return SetThreadPriority(GetCurrentThread(), nearestStep(priority)) != 0;
}

bool currentThreadCpuTimes(uint64_t& kernelNanoseconds, uint64_t& userNanoseconds)
{
    return cpuTimesOf(GetCurrentThread(), kernelNanoseconds, userNanoseconds);
}

bool processCpuTimes(uint64_t& kernelNanoseconds, uint64_t& userNanoseconds)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return false;
    kernelNanoseconds = nanosecondsOf(kernel);
    userNanoseconds = nanosecondsOf(user);
    return true;
}

bool setThreadPriority(uint32_t threadId, int priority)
{
    ThreadRef thread(threadId, THREAD_SET_INFORMATION);
    return thread && SetThreadPriority(thread.get(), nearestStep(priority)) != 0;
}

bool threadPriority(uint32_t threadId, int& priority)
{
    ThreadRef thread(threadId, THREAD_QUERY_INFORMATION);
    if (!thread)
        return false;
    const int value = GetThreadPriority(thread.get());
    if (value == THREAD_PRIORITY_ERROR_RETURN)
        return false;
    priority = value;
    return true;
}

bool threadCpuTimes(uint32_t threadId, uint64_t& kernelNanoseconds, uint64_t& userNanoseconds)
{
    ThreadRef thread(threadId, THREAD_QUERY_INFORMATION);
    return thread && cpuTimesOf(thread.get(), kernelNanoseconds, userNanoseconds);
}

ThreadHandle startThread(ThreadProcedure procedure, void* context, uint32_t stackBytes, uint32_t* threadId)
{
    if (!procedure)
        return 0;
    auto* started = new StartedThread{nullptr, 0, procedure, context};
    const size_t stack = stackBytes < kMinimumStackBytes ? kMinimumStackBytes : stackBytes;
    DWORD id = 0;
    // The reservation flag makes the size the address space set aside; without it the size would
    // be committed at once. Starting suspended leaves time to store the id.
    started->thread = CreateThread(nullptr, stack, threadEntry, started, CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
    if (!started->thread) {
        delete started;
        return 0;
    }
    // The id is known before the thread runs, so callers may name and bind it at once.
    started->id = id;
    // From here the procedure may run and even finish before this function returns; the record
    // remains valid until joinThread.
    ResumeThread(started->thread);
    if (threadId)
        *threadId = id;
    return static_cast<ThreadHandle>(reinterpret_cast<uintptr_t>(started));
}

void joinThread(ThreadHandle thread)
{
    StartedThread* started = startedOf(thread);
    if (!started)
        return;
    // The wait must come before the delete, as the thread reads the record. A thread must not join
    // itself: the wait would never end.
    WaitForSingleObject(started->thread, INFINITE);
    CloseHandle(started->thread);
    delete started;
}

uint32_t threadIdOf(ThreadHandle thread)
{
    StartedThread* started = startedOf(thread);
    return started ? started->id : 0;
}

} // namespace os
