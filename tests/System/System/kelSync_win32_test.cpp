// Named mutexes and signals on Windows are the system's named objects: a second
// handle, opened by name here or in another process, is the same object.
#include "kelMutex.h"
#include "kelSignal.h"
#include "namedLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <windows.h>

using namespace Kel;

namespace {

// Carries the role as "kind:name|readyName". A process that finds it set at start acts as the
// child and runs no tests.
constexpr char kChildRole[] = "KEL_SYNC_CHILD";
constexpr DWORD kPatience = 20000; // a program started under a loaded Wine may take seconds

// The process id and the test name keep runs and tests apart. The result holds only letters,
// digits and '-', which the naming rules leave unchanged, so a test can build the system name by
// adding the prefix. Call it only inside a running test, where current_test_info is not null.
std::string uniqueName(const char* what)
{
    return std::string("kelSyncWin32-") + what + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The other process: this program again, started with its role in the
// environment. It sets the "ready" event just before it blocks, then takes the
// named object once and ends with 0.
struct ChildRole
{
    // Runs while globals are initialised, before main, so a child never reaches the tests. Once
    // the role is set, every path ends in _Exit: 3 for a malformed role, 4 for a missing event, 5
    // for an unknown kind. The parent reads these through ends().
    ChildRole()
    {
        const char* role = std::getenv(kChildRole);
        if (!role)
            return;
        const std::string text(role);
        // For "lock:N|R" the colon is at 4 and the bar at 6, which gives kind "lock", name "N" and
        // event "R".
        const size_t colon = text.find(':'), bar = text.find('|');
        if (colon == std::string::npos || bar == std::string::npos || bar < colon)
            std::_Exit(3);
        const std::string kind = text.substr(0, colon), name = text.substr(colon + 1, bar - colon - 1);
        HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, text.substr(bar + 1).c_str());
        if (!ready)
            std::_Exit(4);
        if (kind == "lock") {
            cMutex mutex(name.c_str());
            // Must come before on(), which blocks while the parent holds the mutex; set later, the
            // parent would wait for readiness in vain.
            SetEvent(ready);
            mutex.on();
            mutex.off();
        } else if (kind == "wait") {
            cSignal signal(const_cast<char*>(name.c_str()));
            SetEvent(ready);
            signal.wait_signal();
        } else if (kind == "raise") {
            cSignal signal(const_cast<char*>(name.c_str()));
            // Raised before "ready" is set, so a parent that sees the event knows the signal has
            // been sent.
            signal.signal();
            SetEvent(ready);
        } else {
            std::_Exit(5);
        }
        // _Exit does not flush stdio, so it is done by hand. The mutex or signal was already
        // destroyed at the end of its block.
        std::fflush(nullptr);
        std::_Exit(0);
    }
} gChildRole;

// This program started again in the given role; ready is set when it is about to block.
struct Child
{
    PROCESS_INFORMATION process{};
    HANDLE ready = nullptr;
    bool started = false;

    Child(const char* kind, const std::string& name)
    {
        const std::string readyName = "kelSyncReady-" + name;
        // Manual reset: once set it stays set. It has to exist before the child starts, because
        // the child only opens it.
        ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
        wchar_t program[MAX_PATH];
        if (!ready || GetModuleFileNameW(nullptr, program, MAX_PATH) == 0)
            return;
        const std::string role = std::string(kind) + ":" + name + "|" + readyName;
        // The child inherits this process's environment. The variable is cleared right after the
        // start so that nothing started later takes on the role.
        SetEnvironmentVariableA(kChildRole, role.c_str());
        // The quotes keep a path with spaces in one piece. The filter excludes every test, so a
        // child that missed its role would not start children in turn.
        std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=-*";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // CreateProcessW may write into the command line, so it is given the string's own mutable
        // buffer.
        started = CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process) != 0;
        SetEnvironmentVariableA(kChildRole, nullptr);
    }
    ~Child()
    {
        // A failed ASSERT can leave the child blocked on its object; it is ended here so that it
        // does not outlive the test.
        if (started) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        if (ready)
            CloseHandle(ready);
    }
    bool becameReady() const { return started && WaitForSingleObject(ready, kPatience) == WAIT_OBJECT_0; }
    bool stillRunningAfter(DWORD milliseconds) const
    {
        // Call it after becameReady has succeeded: without a started child there is no process to
        // wait on, and the answer is false.
        return WaitForSingleObject(process.hProcess, milliseconds) == WAIT_TIMEOUT;
    }
    // The exit code, or -1 when it has not ended in time.
    long ends() const
    {
        DWORD code = 0;
        // The code is read only after the process has ended, because a running one reports
        // STILL_ACTIVE (259).
        if (WaitForSingleObject(process.hProcess, kPatience) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &code))
            return -1;
        return static_cast<long>(code);
    }
};

// Whether a thread of its own could take the system object of that kind and
// name at once (it gives the object back when it was a mutex).
bool takenAtOnce(const char* kind, const std::string& systemName)
{
    bool taken = false;
    // A Windows mutex can be taken again by the thread that owns it, so the calling thread would
    // find its own held mutex free. The new thread owns nothing.
    std::thread([&] {
        HANDLE object = std::strcmp(kind, "mutex") == 0 ? OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, systemName.c_str())
                                                      : OpenSemaphoreA(SYNCHRONIZE, FALSE, systemName.c_str());
        if (!object) {
            ADD_FAILURE() << "no " << kind << " named " << systemName;
            return;
        }
        // A zero timeout asks without blocking. On a semaphore a successful wait uses up one count
        // and nothing puts it back, so asking takes the pending signal.
        taken = WaitForSingleObject(object, 0) == WAIT_OBJECT_0;
        if (taken && std::strcmp(kind, "mutex") == 0)
            ReleaseMutex(object);
        CloseHandle(object);
    }).join();
    return taken;
}

TEST(NamedObjects, AMutexIsTheSystemsMutexOfItsName)
{
    const std::string name = uniqueName("mutex");
    const std::string systemName = "Local\\kel-" + name;
    {
        cMutex mutex(name.c_str());
        EXPECT_TRUE(takenAtOnce("mutex", systemName)) << "free before on";
        mutex.on();
        EXPECT_FALSE(takenAtOnce("mutex", systemName)) << "held through the object, yet free to another handle";
        mutex.off();
        EXPECT_TRUE(takenAtOnce("mutex", systemName)) << "still held after off";
    }
    // Windows removes a named object when its last handle closes, so the name can no longer be
    // opened after the scope above.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, systemName.c_str()), nullptr) << "the last object closed its handle";
}

TEST(NamedObjects, AMutexExcludesAnotherProcessOfTheSameName)
{
    const std::string name = uniqueName("mutex");
    cMutex mutex(name.c_str());
    mutex.on();
    Child child("lock", name);
    ASSERT_TRUE(child.becameReady()) << "the other process did not start";
    // A child that got the mutex would release it and exit, so still running means still blocked.
    EXPECT_TRUE(child.stillRunningAfter(300)) << "the other process took the mutex while this one held it";
    mutex.off();
    EXPECT_EQ(child.ends(), 0) << "the other process never got the mutex";
}

TEST(NamedObjects, ASignalWakesAWaiterInAnotherProcess)
{
    std::string name = uniqueName("signal");
    cSignal signal(name.data());
    Child child("wait", name);
    ASSERT_TRUE(child.becameReady()) << "the other process did not start";
    EXPECT_TRUE(child.stillRunningAfter(300)) << "the other process woke without a signal";
    signal.signal();
    EXPECT_EQ(child.ends(), 0) << "the signal did not reach the other process";
    EXPECT_FALSE(takenAtOnce("semaphore", "Local\\kel.signal-" + name)) << "the waiter did not take the signal";
}

TEST(NamedObjects, ASignalRaisedInAnotherProcessStaysPendingHere)
{
    std::string name = uniqueName("signal");
    // Opened before the child starts, so the semaphore and its pending count outlive the child's
    // handle.
    cSignal signal(name.data());
    Child child("raise", name);
    ASSERT_TRUE(child.becameReady()) << "the other process did not start";
    ASSERT_EQ(child.ends(), 0);
    std::atomic<bool> woke{false};
    // wait_signal takes no timeout, so it runs on its own thread while this one polls up to 1000
    // times 10 ms, about 10 seconds.
    std::thread waiter([&] {
        signal.wait_signal();
        woke = true;
    });
    for (int i = 0; i < 1000 && !woke.load(); ++i)
        Sleep(10);
    EXPECT_TRUE(woke.load()) << "the other process's signal was not pending here";
    // Without this, a missing signal would leave the waiter blocked and join would never return.
    if (!woke.load())
        signal.signal();
    waiter.join();
}

TEST(NamedObjects, ASecondSignalWhilePendingIsLost)
{
    std::string name = uniqueName("signal");
    cSignal first(name.data());
    cSignal second(name.data());
    first.signal();
    second.signal();
    const std::string systemName = "Local\\kel.signal-" + name;
    // Takes the one pending signal, so the next check finds the semaphore empty.
    EXPECT_TRUE(takenAtOnce("semaphore", systemName));
    EXPECT_FALSE(takenAtOnce("semaphore", systemName)) << "two signals left two pending";
}

// What name the system sees: the session's namespace, "kel-" before mutex names
// and "kel.signal-" before signal names, characters outside [A-Za-z0-9_-] made
// '_', letter case kept (the system's names are case-sensitive).
TEST(NamedObjects, NamesStayInTheSessionAndApart)
{
    struct Case
    {
        const char* name;
        const char* mutex;
        const char* signal;
    };
    // The backslash is replaced too, so a caller's "Global\\" cannot move the object out of the
    // session. In "..\\a/b c" the two dots, the backslash, the slash and the space each become
    // '_'.
    const Case cases[] = {
        {"plain", "Local\\kel-plain", "Local\\kel.signal-plain"},
        {"Global\\Engine.Lock", "Local\\kel-Global_Engine_Lock", "Local\\kel.signal-Global_Engine_Lock"},
        {"..\\a/b c", "Local\\kel-___a_b_c", "Local\\kel.signal-___a_b_c"},
        {"MixedCase", "Local\\kel-MixedCase", "Local\\kel.signal-MixedCase"},
    };
    const std::string suffix = "-" + std::to_string(GetCurrentProcessId());
    for (const Case& c : cases) {
        const std::string name = c.name + suffix;
        cMutex mutex(name.c_str());
        std::string signalName = name;
        cSignal signal(signalName.data());
        HANDLE systemMutex = OpenMutexA(SYNCHRONIZE, FALSE, (c.mutex + suffix).c_str());
        HANDLE systemSignal = OpenSemaphoreA(SYNCHRONIZE, FALSE, (c.signal + suffix).c_str());
        EXPECT_NE(systemMutex, nullptr) << c.name;
        EXPECT_NE(systemSignal, nullptr) << c.name;
        if (systemMutex)
            CloseHandle(systemMutex);
        if (systemSignal)
            CloseHandle(systemSignal);
        char path[MAX_PATH];
        ASSERT_TRUE(os::namedLockPath(name.c_str(), path, sizeof path)) << c.name;
        EXPECT_EQ(std::string(path), c.mutex + suffix) << c.name;
    }

    // Letter case makes another object: holding one leaves the other free.
    const std::string upper = "CaseLock" + suffix, lower = "caselock" + suffix;
    cMutex held(upper.c_str());
    // Never taken, but it must exist: takenAtOnce can only open a name that some handle keeps
    // alive.
    cMutex other(lower.c_str());
    held.on();
    EXPECT_TRUE(takenAtOnce("mutex", "Local\\kel-" + lower)) << "names of another case are one object";
    held.off();

    // A name the system cannot take still excludes the threads of this process.
    const std::string tooLong(MAX_PATH, 'x');
    char path[MAX_PATH];
    EXPECT_FALSE(os::namedLockPath(tooLong.c_str(), path, sizeof path));
    EXPECT_EQ(os::openNamedSignal(tooLong.c_str()), -1);
    cMutex local(tooLong.c_str());
    local.on();
    std::atomic<bool> acquired{false};
    std::thread contender([&] {
        cMutexHelper hold(&local);
        acquired = true;
    });
    Sleep(50);
    EXPECT_FALSE(acquired.load()) << "a mutex without its system object stopped excluding";
    local.off();
    contender.join();
    EXPECT_TRUE(acquired.load());
}

} // namespace
