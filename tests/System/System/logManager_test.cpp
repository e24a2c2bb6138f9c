/*
 * Checks which messages a log lets through and what then reaches its callback, its file and
 * stderr. In the threshold table a message passes when its level plus the log's detail is at least
 * 4. Callback output is collected in one global list, which tests clear before they count again.
 * The fixture resets that list, the default detail and the fake clock, and provides a folder for
 * log files. The manager is a singleton that exists just as long as the object in the test's
 * scope, so a test must not leave one behind.
 */
#include "logManager.h"

#include "clock.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Kel::Log;
using Kel::LogIndent;
using Kel::LogManager;
using Kel::String;
using Kel::WString;

// Counts callback deliveries, not messages: an indented message arrives as two entries, the spaces
// and then the text.
std::vector<std::string> gReceived;

void record(const String& text)
{
    gReceived.emplace_back(text.data(), text.size());
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// A log file is written as text: its lines end as the platform's text files do.
std::string textFile(std::string lines)
{
#if defined(_WIN32)
    // The inserted '\r' pushes the '\n' to at + 1, so the search goes on at at + 2. In "a\nb" the
    // newline at 1 moves to 2 and the next search starts at 3; starting earlier would find the
    // same newline again.
    for (size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 2))
        lines.insert(at, 1, '\r');
#endif
    return lines;
}

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gReceived.clear();
        LogManager::defaultLogLevel = 2;
        mDir = std::filesystem::temp_directory_path() / ("kelLogTest" + std::to_string(::getpid()));
        std::filesystem::create_directories(mDir);
    }
    // Also runs after a failed ASSERT, so a fake clock or a changed default detail does not carry
    // over into the next test.
    void TearDown() override
    {
        os::disableFakeClock();
        std::filesystem::remove_all(mDir);
        LogManager::defaultLogLevel = 2;
    }
    String path(const char* name) const { return String((mDir / name).string()); }

    std::filesystem::path mDir;
};

TEST_F(LogTest, Thresholds)
{
    // Each row follows level + detail >= 4: level 2 at detail 2 is written, level 1 at detail 2 is
    // not. A negative detail silences even level 4, since 4 - 1 is 3.
    const struct { int level; int detail; bool written; } cases[] = {
        {1, 2, false}, {2, 2, true}, {3, 2, true}, {4, 2, true}, {1, 3, true},  {4, 0, true},
        {3, 0, false}, {1, 0, false}, {2, 1, false}, {3, 1, true}, {4, -1, false}, {0, 4, true},
        {0, 3, false},
    };
    // With both flags false there is neither echo nor file, which leaves the callback as the only
    // output.
    Log log("unused", false, false);
    log.setCallback(record);
    for (const auto& c : cases) {
        gReceived.clear();
        log.setLogDetail(c.detail);
        EXPECT_EQ(log.isWithinThreshold(c.level), c.written) << "level " << c.level << " detail " << c.detail;
        log.logMessage(String("m\n"), c.level);
        EXPECT_EQ(gReceived.size(), c.written ? 1u : 0u) << "level " << c.level << " detail " << c.detail;
        // The list is not cleared in between, so the formatted form must bring the count to 2 by
        // the same rule as the String form.
        log.logMessage(c.level, "%s", "f\n");
        EXPECT_EQ(gReceived.size(), c.written ? 2u : 0u) << "level " << c.level << " detail " << c.detail;
    }
}

TEST_F(LogTest, FileLinesAndTimePrefix)
{
    os::enableFakeClock();
    // The last four values are the hour, minute, second and millisecond of the expected prefix,
    // 09:05:07.042.
    os::setFakeLocalTime({2026, 12, 18, 5, 9, 5, 7, 42});
    {
        Log log(path("timed.log"), false, true);
        // Level 4 gets the time prefix and level 2 does not. An empty message writes nothing, not
        // even a prefix.
        log.logMessage(String("abc\n"), 4);
        log.logMessage(String("plain\n"), 2);
        log.logMessage(String(""), 4);
        // 1,001,000,000 ns is 1.001 seconds, which takes 07.042 to 08.043.
        os::advanceFakeClock(1001000000ull);
        log.logMessage(4, "%d\n", 7);
        // Flushed after every message: readable while the log is open.
        EXPECT_EQ(readFile(mDir / "timed.log"), textFile("09:05:07.042 - abc\nplain\n09:05:08.043 - 7\n"));
    }
}

TEST_F(LogTest, FileIsTruncatedAndFailureOnlyLosesTheFile)
{
    std::ofstream(mDir / "old.log") << "stale content";
    {
        // Opening alone empties the file; no message is needed. The scope closes the log before
        // the file is read.
        Log log(path("old.log"), false, true);
    }
    EXPECT_EQ(readFile(mDir / "old.log"), "");

    Log broken(String(mDir.string()), false, true);  // a folder cannot be opened as a file
    broken.setCallback(record);
    broken.logMessage(String("still here\n"), 2);
    ASSERT_EQ(gReceived.size(), 1u);
    EXPECT_EQ(gReceived[0], "still here\n");
}

TEST_F(LogTest, LongMessagesAreCut)
{
    Log log("unused", false, false);
    log.setCallback(record);
    const std::string big(5000, 'x');
    // The formatted form keeps at most 4095 characters: a text of 4095 arrives whole, one of 4096
    // loses its last character.
    const struct { size_t length; size_t expected; } cases[] = {{4094, 4094}, {4095, 4095}, {4096, 4095}, {5000, 4095}};
    for (const auto& c : cases) {
        gReceived.clear();
        log.logMessage(2, "%.*s", int(c.length), big.c_str());
        ASSERT_EQ(gReceived.size(), 1u) << c.length;
        EXPECT_EQ(gReceived[0].size(), c.expected) << c.length;
    }
    // The String form is not cut.
    gReceived.clear();
    log.logMessage(String(big.c_str()), 2);
    EXPECT_EQ(gReceived.at(0).size(), 5000u);
}

TEST_F(LogTest, CallbackFilter)
{
    // Patterns are separated by '|' and one match is enough; letter case counts. Empty patterns
    // between bars are skipped, so "|" passes nothing, while a wholly empty filter passes
    // everything. "Sound*" rejects plain "Sound": the trailing '*' needs at least one character.
    const struct { const char* filter; const char* text; bool passes; } cases[] = {
        {"", "anything\n", true},
        {"Sound*|*error*", "Sound started\n", true},
        {"Sound*|*error*", "an error here\n", true},
        {"Sound*|*error*", "all fine\n", false},
        {"Sound*|*error*", "Sound", false},
        {"Sound*|*error*", "sound started\n", false},
        {"||Sound*||", "Sound!\n", true},
        {"|", "x", false},
        {"a?c", "abc", true},
    };
    Log log("unused", false, false);
    log.setCallback(record);
    for (const auto& c : cases) {
        gReceived.clear();
        log.setCallbackFilter(c.filter);
        log.logMessage(String(c.text), 2);
        EXPECT_EQ(gReceived.size(), c.passes ? 1u : 0u) << "'" << c.filter << "' on '" << c.text << "'";
    }
}

TEST_F(LogTest, ManagerDefaultLogAndIndent)
{
    EXPECT_FALSE(Kel::tSingleton<LogManager>::InstanceActive());
    // With no manager, the free function, the static call and LogIndent must all do nothing rather
    // than create one.
    Kel::logMessage(String("dropped\n"), 2);
    LogManager::defLevelMessage("dropped\n");
    {
        LogIndent noManager(3);
    }
    {
        LogManager manager;
        EXPECT_TRUE(Kel::tSingleton<LogManager>::InstanceActive());
        EXPECT_EQ(&LogManager::Instance(), &manager);
        EXPECT_EQ(manager.getDefaultLog(), nullptr);
        manager.logMessage(String("no default log\n"), 4);

        // The first log becomes the default although the flag is false. Asking for a known name
        // returns the existing log, and a true flag there does not change the default.
        Log* first = manager.createLog(path("manager.log"), false, false, true);
        Log* second = manager.createLog("second", false, false, false);
        EXPECT_EQ(manager.getDefaultLog(), first);
        EXPECT_EQ(manager.createLog(path("manager.log"), false, true, false), first);
        EXPECT_EQ(manager.createLog("second", true), second);
        EXPECT_EQ(manager.getDefaultLog(), first);
        EXPECT_EQ(manager.getLog("second"), second);
        EXPECT_EQ(manager.getLog("Second"), nullptr);
        manager.setDefaultCallback(record);

        manager.logMessage(String("a\n"), 2);
        {
            LogIndent indent(4);
            manager.logMessage(String("b\n"), 2);
            {
                LogIndent inner;
                Kel::logMessage(2, "%s\n", "c");
            }
            manager.logMessage(String("d\n"), 1);  // below the default detail
        }
        manager.logMessage(String("e\n"), 2);
        Kel::logMessage(String("level zero\n"), 0);
        // Expected to arrive at detail 2, while the narrow message with 1 below is dropped. Do not
        // read this 1 by the level-plus-detail rule.
        manager.logMessage(WString(u"wide\n"), 1);
        Kel::logMessage(1, "%s", "verbose\n");

        EXPECT_FALSE(LogManager::checkDefLogLevel(1));
        manager.setLogDetail(3);
        EXPECT_TRUE(LogManager::checkDefLogLevel(1));
        EXPECT_EQ(manager.getLogDetail(), 3);
        Kel::logMessage(1, "%s", "verbose\n");

        // Indents add up: 4 from the outer LogIndent and 2 from the inner default give six spaces.
        // The callback gets them as a separate entry, the file as one line.
        const std::vector<std::string> expected = {"a\n", "    ", "b\n", "      ", "c\n", "e\n", "wide\n", "verbose\n"};
        EXPECT_EQ(gReceived, expected);
        EXPECT_EQ(readFile(mDir / "manager.log"), textFile("a\n    b\n      c\ne\nwide\nverbose\n"));
    }
    EXPECT_FALSE(Kel::tSingleton<LogManager>::InstanceActive());
}

// Makes changeIndent callable from the test. As a LogManager it is also the active instance that
// LogIndent works on.
struct IndentingManager : LogManager
{
    using LogManager::changeIndent;
};

TEST_F(LogTest, IndentNeverNegativeAndAssignmentKeepsBalance)
{
    IndentingManager manager;
    manager.createLog("indent", true, false, false);
    manager.setDefaultCallback(record);
    // Two entries mean spaces followed by "x", and the size of the first is the indent. A single
    // entry means no indent.
    auto indentNow = [&] {
        gReceived.clear();
        manager.logMessage(String("x"), 2);
        return gReceived.size() == 2 ? gReceived[0].size() : 0;
    };
    {
        LogIndent a(2);
        LogIndent b(6);
        EXPECT_EQ(indentNow(), 8u);
        // Gives back b's 6 and takes a's 2, so 8 becomes 4. The copy below adds 2 more, and
        // leaving the scope returns all of it.
        b = a;
        EXPECT_EQ(indentNow(), 4u);
        LogIndent copy(a);
        EXPECT_EQ(indentNow(), 6u);
    }
    EXPECT_EQ(indentNow(), 0u);
    // The indent stops at 0 and the excess is forgotten: adding 3 afterwards gives 3, not -7.
    manager.changeIndent(-10);
    EXPECT_EQ(indentNow(), 0u);
    manager.changeIndent(3);
    EXPECT_EQ(indentNow(), 3u);
    manager.changeIndent(-1);
    EXPECT_EQ(indentNow(), 2u);
}

TEST_F(LogTest, DefLevelMessageIsTimed)
{
    os::enableFakeClock();
    os::setFakeLocalTime({2026, 1, 2, 5, 23, 59, 59, 999});
    LogManager manager;
    manager.createLog(path("def.log"), true, false, true);
    LogManager::defLevelMessage("report %d\n", 3);
    // At detail -1 even the default-level message is dropped.
    manager.setLogDetail(-1);
    LogManager::defLevelMessage("dropped\n");
    EXPECT_EQ(readFile(mDir / "def.log"), textFile("23:59:59.999 - report 3\n"));
}

TEST_F(LogTest, PluginSeesTheSameManager)
{
    // RTLD_LOCAL keeps the plug-in's symbols out of the global lookup, yet it must still find this
    // program's manager.
    void* probe = dlopen(KEL_TEST_BIN_DIR "/singletonProbe" KEL_TEST_LIBRARY_SUFFIX, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    auto instance = reinterpret_cast<void* (*)()>(dlsym(probe, "probeLogManager"));
    auto log = reinterpret_cast<void (*)(const char*)>(dlsym(probe, "probeLog"));
    ASSERT_TRUE(instance && log);
    EXPECT_EQ(instance(), nullptr);
    {
        LogManager manager;
        manager.createLog("probe", true, false, false);
        manager.setDefaultCallback(record);
        EXPECT_EQ(instance(), &manager);
        log("from the plug-in\n");
        ASSERT_EQ(gReceived.size(), 1u);
        EXPECT_EQ(gReceived[0], "from the plug-in\n");
    }
    // The plug-in must see the manager go as well. dlclose comes last, because both function
    // pointers are invalid after it.
    EXPECT_EQ(instance(), nullptr);
    dlclose(probe);
}

} // namespace

namespace {

// The echo carries no time prefix even at level 4, unlike the file. Level 1 is dropped at the
// default detail of 2.
TEST(LogEcho, EchoWritesTheTextUnchanged)
{
    Kel::Log quiet("unused", false, false);
    Kel::Log echoing("unused", true, false);
    testing::internal::CaptureStderr();
    quiet.logMessage(Kel::String("hidden\n"), 3);
    echoing.logMessage(Kel::String("shown\n"), 4);
    echoing.logMessage(Kel::String("too low\n"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\n");
}

} // namespace
