// Loads the library into a child process and watches it start and stop.
// This executable does not link the library, so dlclose really unloads it.
#include "MemMgr.h"
#include "stringTools.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Made by a static constructor, before anything started the memory manager.
MemMgr::StaticStringPool gEarlyPool(0, 4096, 0x08C76F20u);
// Definitions in one source file are initialised from top to bottom, so the pool exists before
// this call uses it, and the flag below is read only after the pool has already served a string.
// Moving these lines around would change what the flag proves.
const char* gEarlyText = gEarlyPool.str_add("made before init");
const bool gEarlyBeforeInit = !MemMgr::is_initialised();

// Dlclose unloads the library and then leaves with _exit, while Exit calls std::exit with the
// library still loaded, so its unload steps have to run as part of process exit.
enum class Ending { Dlclose, Exit };

// Runs the child and returns what it wrote to its standard error.
std::vector<std::string> loadInChild(Ending ending)
{
    // mkstemp overwrites the X's in place, so this must be a writable array; the finished name is
    // needed again for reading and unlinking.
    char path[] = "/tmp/kelStartupXXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    // The child inherits whatever the parent has loaded. Its dlopen prints the load steps only if
    // the library is not already open here, since a second dlopen would merely raise the reference
    // count.
    const pid_t pid = fork();
    if (pid == 0) {
        // Both the redirection and the variable must be in place before dlopen, because the load
        // steps are written while dlopen is still running.
        dup2(fd, 2);
        setenv("KEL_TRACE_STARTUP", "1", 1);
        void* library = dlopen(KEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "dlopen failed: %s\n", dlerror());
            // Exit code 2 fails the parent's status check, and _exit skips the exit handlers and
            // static destructors copied from the test process.
            _exit(2);
        }
        auto getMapTable = reinterpret_cast<const uint8_t* (*)(int)>(
            dlsym(library, "_ZN3Kel11StringTools11getMapTableEi"));
        // A missing symbol prints '?' instead of crashing the child, so it shows up as an
        // unmatched line in expectOrder.
        std::fprintf(stderr, "check: lower-case A maps to %c\n", getMapTable ? getMapTable(1)[uint8_t('A')] : '?');
        std::fprintf(stderr, "check: context '%s'\n", MemMgr::context_stats(0x228FC766u).name);
        std::fprintf(stderr, "check: callbacks %s\n", MemMgr::the_config.debugOutput ? "set" : "unset");
        // dlsym gives the address of the static pointer, not the object, hence the extra level of
        // indirection and the second test for null.
        auto tableManager = static_cast<void**>(dlsym(library, "_ZN3Kel10tSingletonINS_13cTableManagerEE9_instanceE"));
        std::fprintf(stderr, "check: table manager %s\n", tableManager && *tableManager ? "active" : "missing");
        if (ending == Ending::Exit)
            std::exit(0);
        // From here on getMapTable and tableManager point into unloaded memory; only the
        // executable's own view of MemMgr is read afterwards.
        dlclose(library);
        std::fprintf(stderr, "check: after unload callbacks %s, manager %s\n",
                     MemMgr::the_config.debugOutput ? "set" : "unset",
                     MemMgr::is_initialised() ? "running" : "stopped");
        _exit(0);
    }
    int status = 0;
    // Waiting first means the file is complete before it is read. A child killed by a signal fails
    // WIFEXITED.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The file is opened afresh because fd shares its offset with the child's copy, which stands
    // at the end after writing.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    close(fd);
    unlink(path);
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::ostringstream out;
    for (const auto& l : lines)
        out << l << "\n";
    return out.str();
}

const char* const kAttachOrder[] = {
    "kelSystem startup: load",
    "kelSystem startup: cArchiveContainer::mCommonArchives",
    "kelSystem startup: StringInterface::msDictionary",
    "kelSystem startup: BuildNumber::gBuildNumber",
    "kelSystem startup: Exception::msFunctionStack",
    "kelSystem startup: cMultiFrameProfiler::msLock",
    "kelSystem startup: cTableManager",
    "kelSystem startup: DirectoryMonitor::dirs",
    "kelSystem startup: codec factories",
    "kelSystem startup: particle parameter commands",
    "kelSystem startup: timer resolution",
    "kelSystem startup: Perlin::p",
    "kelSystem startup: cRand::mt",
    "kelSystem startup: static objects",
    "kelSystem startup: MemMgr::init",
    "kelSystem startup: MemMgr::context_init 'String data' 0x08C76F20",
    "kelSystem startup: MemMgr::context_init 'Default resource data' 0x228FC766",
    "kelSystem startup: MemMgr callbacks",
    "kelSystem startup: StringTools::init",
    "check: lower-case A maps to a",
    "check: context 'Default resource data'",
    "check: callbacks set",
    "check: table manager active",
};

// Steps with an undo run in reverse order of kAttachOrder; BuildNumber::gBuildNumber, Perlin::p
// and cRand::mt have no line here. MemMgr::shutdown comes last although MemMgr::init was not
// first.
const char* const kDetachOrder[] = {
    "kelSystem startup: unload",
    "kelSystem startup: ~static objects",
    "kelSystem startup: ~timer resolution",
    "kelSystem startup: ~particle parameter commands",
    "kelSystem startup: ~codec factories",
    "kelSystem startup: ~DirectoryMonitor::dirs",
    "kelSystem startup: ~cTableManager",
    "kelSystem startup: ~cMultiFrameProfiler::msLock",
    "kelSystem startup: ~Exception::msFunctionStack",
    "kelSystem startup: ~StringInterface::msDictionary",
    "kelSystem startup: ~cArchiveContainer::mCommonArchives",
    "kelSystem startup: MemMgr::shutdown",
};

void expectOrder(const std::vector<std::string>& lines, bool withDlclose)
{
    std::vector<std::string> expected(std::begin(kAttachOrder), std::end(kAttachOrder));
    expected.insert(expected.end(), std::begin(kDetachOrder), std::end(kDetachOrder));
    if (withDlclose)
        expected.push_back("check: after unload callbacks unset, manager stopped");
    // Anything else the child wrote (a leak report) may sit in between; the
    // order of the expected lines must hold.
    size_t at = 0;
    // The index moves only on a match, so one absent line holds it there for the rest of the
    // output, and the failure message names the first line that was missing.
    for (const auto& line : lines)
        if (at < expected.size() && line == expected[at])
            ++at;
    EXPECT_EQ(at, expected.size()) << "missing from line " << (at < expected.size() ? expected[at] : "") << "\n"
                                   << joined(lines);
    // The memory manager stops after every other step of the library.
    std::string lastStep;
    // Searching backwards from position 0 is a starts-with test. It also catches steps not in the
    // lists, and it leaves out the "check:" line printed after dlclose.
    for (const auto& line : lines)
        if (line.rfind("kelSystem startup: ", 0) == 0)
            lastStep = line;
    EXPECT_EQ(lastStep, "kelSystem startup: MemMgr::shutdown") << joined(lines);
}

TEST(Startup, AttachAndDetachInOrderWithDlclose)
{
    expectOrder(loadInChild(Ending::Dlclose), true);
}

TEST(Startup, AttachAndDetachInOrderWithExit)
{
    // With std::exit the child never reaches the check after unloading, so that line is not
    // expected.
    expectOrder(loadInChild(Ending::Exit), false);
}

TEST(Startup, StaticConstructorsAreServedBeforeInit)
{
    EXPECT_TRUE(gEarlyBeforeInit);
    EXPECT_STREQ(gEarlyText, "made before init");
    EXPECT_GT(MemMgr::calls_before_init(), 0u);
}

TEST(Startup, HandlerAcceptsEveryReason)
{
    // This load happens in the test process itself. The configuration is copied after it, so the
    // comparison is against the loaded state.
    void* library = dlopen(KEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto handler = reinterpret_cast<int (*)(int)>(dlsym(library, "_ZN3Kel19libraryAttachDetachEi"));
    ASSERT_NE(handler, nullptr);
    const MemMgr::Config before = MemMgr::the_config;
    EXPECT_EQ(handler(2), 1);
    EXPECT_EQ(handler(3), 1);
    EXPECT_EQ(handler(17), 1);
    EXPECT_TRUE(MemMgr::is_initialised());
    EXPECT_EQ(MemMgr::the_config.debugOutput, before.debugOutput);
    dlclose(library);
    // Holds only if the dlclose above dropped the last reference, so no other handle may stay open
    // in this process.
    EXPECT_FALSE(MemMgr::is_initialised());
}

} // namespace
