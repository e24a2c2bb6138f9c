/*
 * Checks that DeprecationMgr counts the distinct calling places of each function and writes its
 * report on destruction. OutputCapture leads the debug output into gOutput. It is declared outside
 * the manager's scope, so the sink is still in place when the manager reports. oldLoad goes
 * through the reporting macro, which tells places apart by return address, while other tests pass
 * places directly.
 */
#include "deprecationMgr.h"

#include "debugger.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kel::DeprecationMgr;

std::string gOutput;

void capture(const char* text)
{
    gOutput += text;
}

struct OutputCapture
{
    // Keeps the sink that was active, and the destructor puts it back, so no test leaves its own
    // behind.
    OutputCapture() : previous(os::setDebugOutputSink(capture)) { gOutput.clear(); }
    ~OutputCapture() { os::setDebugOutputSink(previous); }
    os::DebugOutputSink previous;
};

// Two names whose addresses order them.
const char kNames[2][16] = {"oldLoad", "oldSave"};

// Inlined, it would have no return address of its own, and the number of places counted would
// change.
__attribute__((noinline)) void oldLoad()
{
    KEL_REPORT_DEPRECATED(kNames[0], "load");
}

// One calling place of oldLoad, however often this runs; the barrier keeps
// the call from becoming a jump that would return elsewhere.
__attribute__((noinline)) void callOldLoadFromHere()
{
    oldLoad();
    asm volatile("" ::: "memory");
}

TEST(DeprecationMgr, ReportCountsDistinctPlaces)
{
    OutputCapture output;
    {
        DeprecationMgr manager;
        EXPECT_EQ(DeprecationMgr::InstancePtr(), &manager);
        callOldLoadFromHere();  // twice from one place
        callOldLoadFromHere();
        oldLoad();                  // and once from another
        int place = 0;
        EXPECT_TRUE(manager.addDeprecatedFunction(kNames[1], "save", &place));
        EXPECT_FALSE(manager.addDeprecatedFunction(kNames[1], "save", &place));
        // The same characters at another address make a new entry: functions are told apart by the
        // pointer to their name, not by its text.
        const std::string sameText(kNames[1]);
        EXPECT_TRUE(manager.addDeprecatedFunction(sameText.c_str(), "x", nullptr)) << "another address";
        EXPECT_TRUE(gOutput.empty());

        // The copy takes over the entries and also becomes the current instance. Both objects then
        // report, which is why the output consists of two equal halves.
        DeprecationMgr copy(manager);
        EXPECT_EQ(DeprecationMgr::InstancePtr(), &copy);
    }
    EXPECT_FALSE(DeprecationMgr::InstanceActive());
    const std::string rule = "*************************************************************\n";
    // The copy reports first, then the original; the heap name sorts by its
    // address, so only its presence is pinned.
    ASSERT_EQ(gOutput.size() % 2, 0u);
    const std::string one = gOutput.substr(0, gOutput.size() / 2);
    EXPECT_EQ(one, gOutput.substr(gOutput.size() / 2));
    EXPECT_EQ(one.find(rule + "WARNING"), 0u);
    EXPECT_NE(one.find("* Function oldLoad called from 2 different places.\n  Instead use load.\n"), std::string::npos);
    EXPECT_NE(one.find("* Function oldSave called from 1 different places.\n  Instead use save.\n"), std::string::npos);
    EXPECT_NE(one.find("* Function oldSave called from 1 different places.\n  Instead use x.\n"), std::string::npos);
    EXPECT_EQ(one.substr(one.size() - rule.size()), rule);
}

TEST(DeprecationMgr, ExactReportAndNoneWithoutEntries)
{
    OutputCapture output;
    {
        DeprecationMgr empty;
    }
    EXPECT_TRUE(gOutput.empty());
    oldLoad();  // no manager: nothing happens
    {
        DeprecationMgr manager;
        // oldSave is added first but reported last, since the order follows the addresses in
        // kNames. Place 0x10 counts for both functions, as places are kept for each function
        // separately.
        manager.addDeprecatedFunction(kNames[1], "save", reinterpret_cast<void*>(0x10));
        manager.addDeprecatedFunction(kNames[0], "load", reinterpret_cast<void*>(0x10));
        manager.addDeprecatedFunction(kNames[0], "load", reinterpret_cast<void*>(0x20));
    }
    const std::string rule = "*************************************************************\n";
    // 59 is the length of the warning line with its newline.
    EXPECT_EQ(gOutput.substr(0, rule.size() + 59), rule + "WARNING. You are using the following deprecated functions:\n");
    EXPECT_NE(gOutput.find("* Function oldLoad called from 2 different places.\n  Instead use load.\n"
                           "* Function oldSave called from 1 different places.\n  Instead use save.\n"),
              std::string::npos);
}

TEST(DeprecationMgr, LongNamesAreWrittenWhole)
{
    OutputCapture output;
    // A name of this length shows that the report is not cut to the size of a fixed buffer.
    const std::string longName(6000, 'n');
    {
        DeprecationMgr manager;
        manager.addDeprecatedFunction(longName.c_str(), "r", nullptr);
    }
    EXPECT_NE(gOutput.find("* Function " + longName + " called from 1 different places.\n"), std::string::npos);
}

} // namespace
