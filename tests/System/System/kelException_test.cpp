/*
 * Checks the text an exception builds, when it is logged, and what is kept as the last exception.
 * Expected descriptions are put together from one shared header, and log output is caught by a
 * callback that fills a global list. The function stack and the last exception are static, so they
 * carry over from test to test, and a test that changes the stack has to empty it again. The final
 * test reads the last exception on one thread while a second thread keeps creating new ones.
 */
#include "kelException.h"

#include "logManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Kel::Exception;
using Kel::String;

// Filled by record() and shared across tests, so a test clears it just before the step whose
// messages it counts.
std::vector<std::string> gLogged;

void record(const String& text)
{
    gLogged.emplace_back(text.c_str());
}

// Stops right where the number is printed, so each expected text continues with the digits.
const char* const kHeader = "An exception has been thrown!\nError #: ";

TEST(Exception, FullDescription)
{
    const struct { const char* name; Exception exception; std::string text; } cases[] = {
        {"with a line", Exception(8, "the description", "ConfigFile::load", "configFile", 70),
         std::string(kHeader) + "8\nFunction: ConfigFile::load\nDescription: the description. \nFile: configFile\n"
                                "Line: 70\nStack unwinding:\n- <<callstack>>\n"},
        {"without a line", Exception(-1, "d", "f"),
         std::string(kHeader) + "-1\nFunction: f\nDescription: d. \nStack unwinding:\n- <<callstack>>\n"},
        {"line 0 hides the file", Exception(4, "d", "f", "file.cpp", 0),
         std::string(kHeader) + "4\nFunction: f\nDescription: d. \nStack unwinding:\n- <<callstack>>\n"},
        {"negative line hides the file", Exception(4, "d", "f", "file.cpp", -3),
         std::string(kHeader) + "4\nFunction: f\nDescription: d. \nStack unwinding:\n- <<callstack>>\n"},
        {"64-bit number", Exception(int64_t(1) << 40, "d", "f", nullptr, 1),
         std::string(kHeader) + "1099511627776\nFunction: f\nDescription: d. \nFile: \nLine: 1\n"
                                "Stack unwinding:\n- <<callstack>>\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.exception.getFullDescription().c_str(), c.text) << c.name;
        EXPECT_EQ(Exception(c.exception).getFullDescription(), c.exception.getFullDescription()) << c.name;
    }
    EXPECT_EQ(cases[4].exception.getNumber(), int64_t(1) << 40);
}

TEST(Exception, FunctionStackIsListed)
{
    // This call is expected to leave the stack empty, which is why the frames below are pushed
    // straight into the vector.
    Exception::_pushFunction("ignored");
    EXPECT_TRUE(Exception::msFunctionStack.empty());
    Exception::msFunctionStack.push_back("Root::run");
    Exception::msFunctionStack.push_back("frame");
    const Exception e(0, "d", "s");
    // Frames are listed in the order they were pushed, each with "()" added, ahead of the fixed
    // callstack row.
    EXPECT_EQ(e.getFullDescription(),
              String(kHeader) + "0\nFunction: s\nDescription: d. \nStack unwinding:\n- Root::run()\n- frame()\n- <<callstack>>\n");
    // Popping leaves both entries in place too, so only the clear() below keeps them out of the
    // descriptions that later tests compare.
    Exception::_popFunction();
    EXPECT_EQ(Exception::msFunctionStack.size(), 2u);
    Exception::msFunctionStack.clear();
}

TEST(Exception, ConstructionLogsAndCopiesDoNot)
{
    {
        // No LogManager has been created in this test yet, so construction must also work without
        // one.
        Exception unlogged(1, "no manager", "s");
    }
    Kel::LogManager manager;
    manager.createLog("exceptions", true, false, false);
    manager.setDefaultCallback(record);
    // Drops anything logged during the setup, so the count of one belongs to the construction that
    // follows.
    gLogged.clear();
    Exception thrown(9, "cannot load", "Root::loadPlugins", "root", 12);
    ASSERT_EQ(gLogged.size(), 1u);
    EXPECT_EQ(gLogged[0], thrown.getFullDescription().c_str());
    Exception copy(thrown);
    Exception assigned(0, "other", "s");
    // Constructing "assigned" logs a message of its own; it has to be cleared before the
    // assignment is watched.
    gLogged.clear();
    assigned = thrown;
    EXPECT_TRUE(gLogged.empty());
    EXPECT_EQ(assigned.getFullDescription(), thrown.getFullDescription());
}

TEST(Exception, LastExceptionOutlivesTheThrownObject)
{
    try {
        throw Exception(8, "'plugins.cfg' file not found!", "ConfigFile::load", "configFile", 70);
    } catch (const Exception& caught) {
        EXPECT_EQ(caught.getNumber(), 8);
    }
    // The thrown object is gone; the kept copy is still whole.
    const Exception* last = Exception::getLastException();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getNumber(), 8);
    const String expected = String(kHeader) + "8\nFunction: ConfigFile::load\nDescription: 'plugins.cfg' file not found!. "
                                              "\nFile: configFile\nLine: 70\nStack unwinding:\n- <<callstack>>\n";
    EXPECT_EQ(last->getFullDescription(), expected);
    ASSERT_NE(Exception::getLastFullDescription(), nullptr);
    EXPECT_EQ(*Exception::getLastFullDescription(), expected);

    // A copy does not become the last exception.
    const Exception other(5, "later", "s");
    const Exception copy(other);
    Exception assigned(other);
    assigned = Exception(other);
    EXPECT_EQ(Exception::getLastException()->getNumber(), 5);
    EXPECT_EQ(Exception::last->getNumber(), 5);
}

// A terminate handler on one thread reads the last exception while others
// keep reporting: each read is one whole exception, never a torn one.
TEST(Exception, LastExceptionReadWhileAnotherThreadReports)
{
    // Created before the thread starts, so the reading loop finds a last exception from its first
    // pass.
    const Exception first(1, "short", "a");
    std::atomic<bool> done{false};
    std::thread reporter([&] {
        for (int i = 0; i < 2000; ++i) {
            // Even rounds report number 3 with one character, odd rounds number 2 with 300. The
            // lengths differ so much that a mixture of the two would equal none of the expected
            // texts.
            Exception(i % 2 ? 2 : 3, i % 2 ? String(std::string(300, 'x')) : String("y"), "b");
        }
        done = true;
    });
    // Building these also reports exceptions, from this thread, but with the same numbers and
    // texts, so the reads stay within the expected set.
    const String expected[] = {first.getFullDescription(), Exception(2, String(std::string(300, 'x')), "b").getFullDescription(),
                               Exception(3, "y", "b").getFullDescription()};
    int reads = 0;
    // The minimum of 100 reads holds even if the reporter finishes before the loop begins.
    while (!done || reads < 100) {
        const String* description = Exception::getLastFullDescription();
        ASSERT_NE(description, nullptr);
        const String text = *description;
        EXPECT_TRUE(text == expected[0] || text == expected[1] || text == expected[2]) << text;
        const Exception* last = Exception::getLastException();
        ASSERT_NE(last, nullptr);
        EXPECT_GE(last->getNumber(), 1);
        EXPECT_LE(last->getNumber(), 3);
        ++reads;
    }
    reporter.join();
}

} // namespace
