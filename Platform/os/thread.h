// Services on threads of the calling process: starting and joining them,
// identities, names, priorities, CPU times and a snapshot of the process's threads.
// Any thread may call them. Failures are reported by false results; priorities
// are best effort (an unprivileged process may not raise its own).
#pragma once

#include <cstdint>
#include <vector>

namespace os {

// The kernel's id of the calling thread; never 0.
uint32_t currentThreadId();

// Names a thread of this process (at most 15 characters are kept). False when
// the thread does not exist or the name cannot be set.
bool setThreadName(uint32_t threadId, const char* name);
// Reads a thread's name into buffer (terminated); false when it cannot be read.
bool threadName(uint32_t threadId, char* buffer, uint32_t size);

// Appends the id of every thread of this process to ids; false when the list
// cannot be read.
bool processThreadIds(std::vector<uint32_t>& ids);

// Priorities on the scale -15 (idle) .. 15 (time critical), 0 normal.
enum : int {
    kPriorityIdle = -15,
    kPriorityLowest = -2,
    kPriorityBelowNormal = -1,
    kPriorityNormal = 0,
    kPriorityAboveNormal = 1,
    kPriorityHighest = 2,
    kPriorityTimeCritical = 15
};
int currentThreadPriority();
bool setCurrentThreadPriority(int priority);

// CPU time of the calling thread and of the whole process, in nanoseconds.
bool currentThreadCpuTimes(uint64_t& kernelNanoseconds, uint64_t& userNanoseconds);
bool processCpuTimes(uint64_t& kernelNanoseconds, uint64_t& userNanoseconds);

// Another thread of this process by its kernel id: its priority (set on the
// scale above, read back as the nearest step of it) and its CPU times.
bool setThreadPriority(uint32_t threadId, int priority);
bool threadPriority(uint32_t threadId, int& priority);
bool threadCpuTimes(uint32_t threadId, uint64_t& kernelNanoseconds, uint64_t& userNanoseconds);

// A thread started by startThread; 0 is no thread.
using ThreadHandle = uint64_t;
using ThreadProcedure = void (*)(void* context);

// Starts procedure(context) on a new thread with a stack of at least stackBytes
// (and never less than 256 KiB) and returns its handle and kernel id; 0 when no
// thread could be made. The handle must be given back with joinThread.
ThreadHandle startThread(ThreadProcedure procedure, void* context, uint32_t stackBytes, uint32_t* threadId = nullptr);
// Waits until the thread has returned from its procedure and frees the handle.
void joinThread(ThreadHandle thread);
uint32_t threadIdOf(ThreadHandle thread);

} // namespace os
