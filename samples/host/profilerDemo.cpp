/*
 * Times a section of each frame with two profilers while a monitor task watches a folder that the
 * demo itself changes. frameStarted opens the frame, the event and the section, and frameEnded
 * closes them in reverse, so the two calls must come in pairs. The task's callback adds to a
 * global list on its own thread, and print reads that list under the same mutex.
 */
#include "profilerDemo.h"

#include "multiFrameProfiler.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

namespace sample {

namespace {

const char kListenerSection[] = "frame listeners";
constexpr unsigned kCapturedFrames = 3;
// The monitor task arms its watch within a second; the changes come after that.
constexpr unsigned kFirstChange = 80;

std::mutex gEventsGuard;
std::vector<std::pair<int, std::string>> gEvents;

// Runs on the monitor task's thread.
bool folderChanged(Kel::eDirectoryMonitor event, const Kel::String& name)
{
    std::lock_guard<std::mutex> lock(gEventsGuard);
    // Stores a copy of the name, so the list does not depend on the callback's argument.
    gEvents.emplace_back(int(event), std::string(name.c_str()));
    return true;
}

const char* eventName(int event)
{
    // Events are kept as plain integers, so this order must follow the values of
    // eDirectoryMonitor. Numbers outside 0 to 4 give "?".
    static const char* const names[] = {"modified", "added", "renamed from", "renamed to", "removed"};
    return event >= 0 && event < 5 ? names[event] : "?";
}

} // namespace

ProfilerDemo::ProfilerDemo(std::string reportPath, std::string watchedFolder)
    : mReportPath(std::move(reportPath)), mWatchedFolder(std::move(watchedFolder))
{
    std::error_code error;
    // The folder must exist before it is watched. An existing one is no error, and a failure does
    // not throw.
    std::filesystem::create_directory(mWatchedFolder, error);
    mMonitor.monitorDirectory(mWatchedFolder.c_str(), folderChanged, false);
    mProfiler.reset();
    // Requested before the first beginFrame, so the capture can start with the first frame.
    Kel::cMultiFrameProfiler::capture(mReportPath.c_str(), kCapturedFrames);
}

bool ProfilerDemo::frameStarted(const Kel::FrameEvent&)
{
    Kel::cMultiFrameProfiler::beginFrame();
    Kel::cMultiFrameProfiler::beginEvent(0, kListenerSection);
    mProfiler.start_Profile(kListenerSection);
    changeWatchedFolder();
    return true;
}

bool ProfilerDemo::frameEnded(const Kel::FrameEvent&)
{
    mProfiler.stop_Profile();
    mProfiler.increment_Frame_Counter();
    Kel::cMultiFrameProfiler::endEvent(kListenerSection);
    Kel::cMultiFrameProfiler::endFrame();
    // Raised at the end of a frame, so the first one runs as number 0.
    ++mFrame;
    return true;
}

void ProfilerDemo::changeWatchedFolder()
{
    const std::string file = mWatchedFolder + "/edited.txt";
    const std::string renamed = mWatchedFolder + "/renamed.txt";
    // The steps fall on frames 80, 85 and 90. At about 60 frames per second that is 1.3 to 1.5 s,
    // after the watch is armed and before a two-second run ends.
    if (mFrame == kFirstChange) {
        // Creating and filling the file may be reported as more than one event.
        if (std::FILE* out = std::fopen(file.c_str(), "w")) {
            std::fputs("edited by the sample host\n", out);
            std::fclose(out);
        }
    } else if (mFrame == kFirstChange + 5) {
        std::rename(file.c_str(), renamed.c_str());
    } else if (mFrame == kFirstChange + 10) {
        // With an error code, a file that is not there does not throw.
        std::error_code error;
        std::filesystem::remove(renamed, error);
    }
}

void ProfilerDemo::print()
{
    std::printf("\nMulti-frame profiler: %u frames captured into %s; its summary begins:\n", kCapturedFrames,
                mReportPath.c_str());
    if (std::FILE* in = std::fopen(mReportPath.c_str(), "r")) {
        char line[256];
        // Prints at most eight pieces of up to 255 characters, so a longer line uses up several.
        for (int i = 0; i < 8 && std::fgets(line, sizeof line, in); ++i)
            std::printf("  %s", line);
        std::fclose(in);
    }
    // The demo opens a single section, so the root's first child is that one, or null if no frame
    // ran.
    const Kel::ProfileNode* section = mProfiler.getRoot()->getChild();
    if (section)
        std::printf("Hierarchical profiler: '%s' %u calls over %d frames, %.0f ms in all, longest %.0f ms, %.2f s since reset\n",
                    section->getName(), section->getTotalCalls(), mProfiler.get_Frame_Count_Since_Reset(),
                    section->getTotalTime(), section->getPeakTime(), mProfiler.get_Time_Since_Reset());
    std::printf("Directory monitor on %s:\n", mWatchedFolder.c_str());
    // The monitor task is still alive here and may be adding events.
    std::lock_guard<std::mutex> lock(gEventsGuard);
    if (gEvents.empty())
        std::printf("  no changes seen\n");
    for (const auto& [event, name] : gEvents)
        std::printf("  %-12s %s\n", eventName(event), name.c_str());
}

} // namespace sample
