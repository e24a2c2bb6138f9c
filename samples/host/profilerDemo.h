// The sample host's profiling and watching: times every frame with both
// profilers (the multi-frame one captures three frames into a report file),
// and watches a folder beside the host through a monitor task while it writes,
// renames and deletes a file there, a few frames apart.
#pragma once

#include "directoryMonitor.h"
#include "frameListener.h"
#include "profileManager.h"

#include <string>

namespace sample {

class ProfilerDemo final : public Kel::FrameListener
{
public:
    // reportPath: the multi-frame report; watchedFolder: made if missing.
    ProfilerDemo(std::string reportPath, std::string watchedFolder);

    bool frameStarted(const Kel::FrameEvent& event) override;
    bool frameEnded(const Kel::FrameEvent& event) override;

    // The first lines of the report, the frame section's totals and the folder's events.
    void print();

private:
    void changeWatchedFolder();

    std::string mReportPath;
    std::string mWatchedFolder;
    Kel::ProfileManager mProfiler;
    Kel::DirectoryMonitorTask mMonitor;
    unsigned mFrame = 0;
};

} // namespace sample
