// cMultiFrameProfiler: records named begin and end events of every thread over
// a captured run of frames and then writes a text report of each thread's
// events as a tree with start, end and duration in microseconds. All state is
// static, in a fixed table, behind one process-wide lock: any thread may record.
// Names are kept as pointers until the report is written. The report replaces
// its file whole; one that cannot be written leaves the old file and is noted
// in the log. Events beyond the table are dropped without a message.
#pragma once

#include "kelCritical.h"
#include "kelExport.h"

#include <cstdint>

namespace Kel {

class KEL_API cMultiFrameProfiler
{
public:
    static constexpr uint32_t kMaxEvents = 250000;
    static constexpr uint32_t kMaxFileName = 255;

    enum eEventType : uint32_t { EVENT_BEGIN = 0, EVENT_END = 1, EVENT_FRAME_BEGIN = 2, EVENT_FRAME_END = 3 };

    struct sEvent
    {
        const char* name;
        uint32_t threadId;
        uint32_t type;
        uint64_t tick;
    };

    // Arms a capture of frames (0 counts as 1) into fileName from the next frame
    // start; ignored while capturing. Returns false.
    static bool capture(const char* fileName, uint8_t frames);
    static void beginFrame();
    static void endFrame();
    static void beginEvent(uint32_t unused, const char* name);
    static void endEvent(const char* name);

    // Back to idle with nothing armed (tests).
    static void reset();

    static cCritical msLock;

private:
    static void record(const char* name, uint32_t type);
    static void writeReport();
    static bool writeReportFile();
};

} // namespace Kel
