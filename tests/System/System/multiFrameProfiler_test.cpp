/*
 * Drives the profiler through whole captures and compares the text report it writes. A capture is
 * armed with a file and a frame count, beginFrame and endFrame enclose the timed sections, and the
 * endFrame of the last frame asked for writes the report. The profiler's state is static and
 * shared between threads, so the fixture resets it around each test. Time comes from a fake clock
 * that moves only when advanced, which makes the expected microsecond columns exact. Thread ids
 * differ between runs, so expected texts hold placeholders that are filled in before comparing.
 */
#include "multiFrameProfiler.h"

#include "clock.h"
#include "logManager.h"
#include "savingDestinations.h"
#include "thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace Kel {
namespace {

const std::string kSeparator = std::string(119, '-') + "\n";
const std::string kHeading =
    "Event                                                                    Thd      Start        End   Duration\n" +
    kSeparator;

class MultiFrameProfiler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The start value does not show in the report, whose times count from the beginning of the
        // first frame.
        os::enableFakeClock(1000000000ull);
        cMultiFrameProfiler::reset();
        // A writable array, because mkdtemp replaces the X's in place.
        char folder[] = "/tmp/kelProfilerXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        mFolder = folder;
        mReport = mFolder + "/report.txt";
    }
    // rmdir removes only an empty folder, so the report has to go first.
    void TearDown() override
    {
        cMultiFrameProfiler::reset();
        os::disableFakeClock();
        std::remove(mReport.c_str());
        rmdir(mFolder.c_str());
    }

    std::string report() const
    {
        std::ifstream in(mReport, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The report with this thread's id in place of "@@@@@" (its column) and "#".
    static std::string withThread(std::string text, uint32_t id = os::currentThreadId())
    {
        char column[16];
        std::snprintf(column, sizeof column, "%5u", id);
        // Each round replaces one placeholder and searches again from the start. This ends because
        // the inserted text holds only spaces and digits, never a placeholder.
        for (size_t at; (at = text.find("@@@@@")) != std::string::npos;)
            text.replace(at, 5, column);
        for (size_t at; (at = text.find('#')) != std::string::npos;)
            text.replace(at, 1, std::to_string(id));
        return text;
    }

    std::string mFolder;
    std::string mReport;
};

void advanceMicroseconds(double microseconds)
{
    // The fake clock counts nanoseconds: 0.5 microseconds advances it by 500.
    os::advanceFakeClock(static_cast<uint64_t>(microseconds * 1000.0));
}

TEST_F(MultiFrameProfiler, ReportOfOneFrameHoldsBothListings)
{
    // The false result does not mean the call was refused: the capture is armed, as the report
    // below shows.
    EXPECT_FALSE(cMultiFrameProfiler::capture(mReport.c_str(), 1));
    // Armed but not yet in a frame: this event must not appear in the report.
    cMultiFrameProfiler::beginEvent(0, "before the frame");
    cMultiFrameProfiler::endEvent("before the frame");
    cMultiFrameProfiler::beginFrame();
    // From here the clock gives A from 1 to 5, B from 3 to 3.5 and the frame from 0 to 6.
    advanceMicroseconds(1);
    cMultiFrameProfiler::beginEvent(7, "A");
    advanceMicroseconds(2);
    cMultiFrameProfiler::beginEvent(7, "B");
    advanceMicroseconds(0.5);
    cMultiFrameProfiler::endEvent("B");
    advanceMicroseconds(1.5);
    cMultiFrameProfiler::endEvent("A");
    advanceMicroseconds(1);
    cMultiFrameProfiler::endFrame();

    // This part is common to both listings: the frame between separators and the sections directly
    // in it. Only the second listing goes on to deeper sections, so B is kept apart in inner.
    const std::string frame =
        "ROOT\n Thread#\n" + kSeparator +
        "  Frame 0000                                                           @@@@@       0.00       6.00       6.00\n" +
        kSeparator +
        "   A                                                                   @@@@@       1.00       5.00       4.00\n";
    const std::string inner =
        "    B                                                                  @@@@@       3.00       3.50       0.50\n";
    // First listing, two separators, then the full listing with a heading of its own.
    EXPECT_EQ(report(), withThread(kHeading + frame + kSeparator + kSeparator + kHeading + frame + inner));
}

// Runs frames of the capture, each holding one section named after its frame.
void runFrames(int count, const char* const* names)
{
    // names must hold at least count entries. Each frame lasts 2 microseconds, followed by a gap
    // of 10.
    for (int i = 0; i < count; ++i) {
        cMultiFrameProfiler::beginFrame();
        advanceMicroseconds(1);
        cMultiFrameProfiler::beginEvent(0, names[i]);
        advanceMicroseconds(1);
        cMultiFrameProfiler::endEvent(names[i]);
        cMultiFrameProfiler::endFrame();
        // Between frames: never recorded.
        cMultiFrameProfiler::beginEvent(0, "between");
        cMultiFrameProfiler::endEvent("between");
        advanceMicroseconds(10);
    }
}

TEST_F(MultiFrameProfiler, CapturesTheFramesAskedFor)
{
    static const char* const kNames[] = {"first", "second", "third", "fourth"};
    const struct
    {
        uint8_t frames;
        // A request for 0 frames still captures one.
        int listed;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}};
    for (const auto& c : cases) {
        // Removes the previous case's report, so the text read below can only come from this
        // capture.
        std::remove(mReport.c_str());
        cMultiFrameProfiler::capture(mReport.c_str(), c.frames);
        runFrames(c.listed, kNames);
        const std::string text = report();
        ASSERT_FALSE(text.empty()) << int(c.frames);
        // A later frame belongs to no capture.
        runFrames(1, kNames + 3);
        EXPECT_EQ(report(), text) << int(c.frames);
        EXPECT_EQ(text.find("between"), std::string::npos);
        EXPECT_EQ(text.find("fourth"), std::string::npos);
        for (int i = 0; i < c.listed; ++i) {
            char frame[24];
            std::snprintf(frame, sizeof frame, "Frame %04d", i);
            // In each listing, between two separators, and its section just after.
            size_t at = 0;
            for (int listing = 0; listing < 2; ++listing) {
                // Continues from the last match, which ++at steps past, so the second round finds
                // the frame in the second listing.
                at = text.find(frame, at);
                ASSERT_NE(at, std::string::npos) << frame;
                // A frame's line starts with two spaces, so the separator above it begins at - 2
                // minus its own length.
                EXPECT_EQ(text.compare(at - 2 - kSeparator.size(), kSeparator.size(), kSeparator), 0) << frame;
                const size_t lineEnd = text.find('\n', at) + 1;
                EXPECT_EQ(text.compare(lineEnd, kSeparator.size(), kSeparator), 0) << frame;
                // Three spaces of indent and the name: for "first" this compares 8 characters.
                EXPECT_EQ(text.compare(lineEnd + kSeparator.size(), 3 + std::strlen(kNames[i]),
                                       std::string("   ") + kNames[i]),
                          0)
                    << frame;
                ++at;
            }
            char tooMany[24];
            // Frames count from 0, so with 3 listed the number 0003 must not occur.
            std::snprintf(tooMany, sizeof tooMany, "Frame %04d", c.listed);
            EXPECT_EQ(text.find(tooMany), std::string::npos);
        }
    }
}

TEST_F(MultiFrameProfiler, SiblingsNestInTimeOrderAndLongNamesAreCut)
{
    const std::string longName(80, 'n');
    cMultiFrameProfiler::capture(mReport.c_str(), 1);
    cMultiFrameProfiler::beginFrame();
    cMultiFrameProfiler::beginEvent(0, "A");
    // Each name starts 1 microsecond after the one before it ended and lasts 1: B from 1 to 2, C
    // from 3 to 4, the long name from 5 to 6. A closes at 7.
    for (const char* name : {"B", "C", longName.c_str()}) {
        advanceMicroseconds(1);
        cMultiFrameProfiler::beginEvent(0, name);
        advanceMicroseconds(1);
        cMultiFrameProfiler::endEvent(name);
    }
    advanceMicroseconds(1);
    cMultiFrameProfiler::endEvent("A");
    cMultiFrameProfiler::endFrame();

    // The last match is A's line in the second listing, so the comparison covers the nested lines
    // to the end of the report. The 80-character name is cut to 66 there, which keeps the columns
    // aligned.
    const std::string full = report().substr(report().rfind("   A   "));
    EXPECT_EQ(full,
              withThread(
                  "   A                                                                   @@@@@       0.00       7.00       7.00\n"
                  "    B                                                                  @@@@@       1.00       2.00       1.00\n"
                  "    C                                                                  @@@@@       3.00       4.00       1.00\n"
                  "    " + std::string(66, 'n') + " @@@@@       5.00       6.00       1.00\n"));
}

TEST_F(MultiFrameProfiler, EachThreadHasItsHeadingInTheOrderOfItsFirstCompleteEvent)
{
    cMultiFrameProfiler::capture(mReport.c_str(), 1);
    cMultiFrameProfiler::beginFrame();
    advanceMicroseconds(1);
    // The frame belongs to this thread: its heading comes first. Then the
    // second worker's, whose section began before the first worker's.
    uint32_t first = 0, second = 0;
    // Each worker stores its own id for the test. The join after each start makes that id readable
    // here and fixes the order: "second" runs from 1 to 2, "first" from 2 to 3.
    auto section = [](uint32_t& id, const char* name) {
        id = os::currentThreadId();
        cMultiFrameProfiler::beginEvent(0, name);
        advanceMicroseconds(1);
        cMultiFrameProfiler::endEvent(name);
    };
    std::thread(section, std::ref(second), "second").join();
    std::thread(section, std::ref(first), "first").join();
    cMultiFrameProfiler::endFrame();

    const std::string text = report();
    // find returns the first match, so all three positions are compared within the first listing.
    const size_t mainAt = text.find(withThread(" Thread#\n"));
    const size_t secondAt = text.find(withThread(" Thread#\n", second));
    const size_t firstAt = text.find(withThread(" Thread#\n", first));
    ASSERT_NE(firstAt, std::string::npos);
    EXPECT_LT(mainAt, secondAt);
    EXPECT_LT(secondAt, firstAt);
    // Directly below its heading, one level up from the frame's sections.
    const size_t sectionAt =
        text.find(withThread("  second                                                               @@@@@       1.00", second));
    ASSERT_NE(sectionAt, std::string::npos);
    EXPECT_GT(sectionAt, secondAt);
    EXPECT_LT(sectionAt, firstAt);
    EXPECT_GT(text.find("  first "), firstAt);
}

TEST_F(MultiFrameProfiler, UnmatchedBeginIsReportedAndLeftOut)
{
    cMultiFrameProfiler::capture(mReport.c_str(), 1);
    cMultiFrameProfiler::beginFrame();
    advanceMicroseconds(1);
    // Never ended. The frame closes over it, and the section nested inside it must still be
    // listed.
    cMultiFrameProfiler::beginEvent(0, "open");
    cMultiFrameProfiler::beginEvent(0, "closed");
    cMultiFrameProfiler::endEvent("closed");
    advanceMicroseconds(1);
    cMultiFrameProfiler::endFrame();

    const std::string text = report();
    const std::string error = "*** Profiling error: end event not found for open\n";
    // The error line stands before the first heading, and the report follows as usual.
    EXPECT_EQ(text.compare(0, error.size() + kHeading.size(), error + kHeading), 0) << text;
    EXPECT_EQ(text.find("   open"), std::string::npos);
    EXPECT_NE(text.find("   closed"), std::string::npos);
}

TEST_F(MultiFrameProfiler, RecursionAbandonsTheReport)
{
    cMultiFrameProfiler::capture(mReport.c_str(), 1);
    cMultiFrameProfiler::beginFrame();
    cMultiFrameProfiler::beginEvent(0, "A");
    // The same name begun inside itself. Unlike a missing end, this replaces the whole report by
    // two lines of error text.
    cMultiFrameProfiler::beginEvent(0, "A");
    cMultiFrameProfiler::endEvent("A");
    cMultiFrameProfiler::endEvent("A");
    cMultiFrameProfiler::endFrame();
    EXPECT_EQ(report(), "*** Profiling error: recursion detected for event A\nError encountered, no output created!\n");
}

TEST_F(MultiFrameProfiler, ArmingIsIgnoredWhileCapturingAndReplacedBefore)
{
    const std::string ignored = mFolder + "/ignored.txt";
    const std::string replaced = mFolder + "/replaced.txt";
    cMultiFrameProfiler::capture(replaced.c_str(), 5);
    // No frame has begun yet, so this replaces both the path and the count: the capture ends after
    // 2 frames, not 5.
    cMultiFrameProfiler::capture(mReport.c_str(), 2);
    // A null path leaves the armed capture as it is; the report below still appears in mReport
    // after two frames.
    EXPECT_FALSE(cMultiFrameProfiler::capture(nullptr, 1));
    cMultiFrameProfiler::beginFrame();
    // Inside a frame of a running capture a new request has no effect, so its file is never
    // created.
    cMultiFrameProfiler::capture(ignored.c_str(), 1);
    cMultiFrameProfiler::endFrame();
    // Nothing is written until the last frame asked for has ended.
    EXPECT_TRUE(report().empty());
    cMultiFrameProfiler::beginFrame();
    cMultiFrameProfiler::endFrame();
    EXPECT_NE(report().find("Frame 0001"), std::string::npos);
    EXPECT_NE(access(ignored.c_str(), F_OK), 0);
    EXPECT_NE(access(replaced.c_str(), F_OK), 0);
}

TEST_F(MultiFrameProfiler, ReportThatCannotBeOpenedEndsTheCapture)
{
    // The folder does not exist, so the file cannot be opened. The capture must still end there,
    // or the next request would be ignored as coming during a capture.
    cMultiFrameProfiler::capture((mFolder + "/missing/report.txt").c_str(), 1);
    cMultiFrameProfiler::beginFrame();
    cMultiFrameProfiler::endFrame();
    cMultiFrameProfiler::capture(mReport.c_str(), 1);
    cMultiFrameProfiler::beginFrame();
    cMultiFrameProfiler::endFrame();
    EXPECT_NE(report().find("Frame 0000"), std::string::npos);
}

std::vector<std::string> gLogged;

void recordLog(const String& text)
{
    gLogged.emplace_back(text.c_str());
}

TEST_F(MultiFrameProfiler, SavingDestinations)
{
    // Without a manager and a default log the profiler's message would be dropped and a failed
    // save would look like a success.
    LogManager logs;
    logs.createLog("profiler", true, false, false);
    logs.setDefaultCallback(recordLog);
    // The report has no result of its own: a report that did not reach its file is said in the log.
    kelTest::expectSavingDestinations(
        [](const std::string& file) {
            // The function runs once for each destination tried, so messages from an earlier one
            // must not count.
            gLogged.clear();
            cMultiFrameProfiler::capture(file.c_str(), 1);
            cMultiFrameProfiler::beginFrame();
            cMultiFrameProfiler::beginEvent(0, "section");
            cMultiFrameProfiler::endEvent("section");
            cMultiFrameProfiler::endFrame();
            const std::string failure = "*** Profiling error: report not written to " + file + "\n";
            // True stands for a saved report: the failure line naming this file was not logged.
            return std::find(gLogged.begin(), gLogged.end(), failure) == gLogged.end();
        },
        "report.txt");
}

TEST_F(MultiFrameProfiler, EventsBeyondTheTableAreDropped)
{
    cMultiFrameProfiler::capture(mReport.c_str(), 1);
    cMultiFrameProfiler::beginFrame();
    // The frame's begin, these ends, and one pair fill the table exactly.
    for (uint32_t i = 0; i < cMultiFrameProfiler::kMaxEvents - 3; ++i)
        cMultiFrameProfiler::endEvent("filler");
    // The frame's begin, kMaxEvents - 3 ends and this pair make exactly kMaxEvents. The next pair
    // and the frame's own end find no room.
    cMultiFrameProfiler::beginEvent(0, "last");
    cMultiFrameProfiler::endEvent("last");
    cMultiFrameProfiler::beginEvent(0, "dropped");
    cMultiFrameProfiler::endEvent("dropped");
    // The frame's end event is lost, yet the call still finishes the capture and writes the
    // report.
    cMultiFrameProfiler::endFrame();

    const std::string text = report();
    // With its end lost the frame counts as unmatched and is left out. "last" is therefore listed
    // directly under the thread heading, indented by two spaces instead of three.
    EXPECT_EQ(text.find("*** Profiling error: end event not found for FRAME\n"), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find(withThread("  last                                                                 @@@@@")),
              std::string::npos);
    EXPECT_EQ(text.find("dropped"), std::string::npos);
}

} // namespace
} // namespace Kel
