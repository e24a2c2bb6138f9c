/*
 * Records begin and end ticks of named events on several threads over some frames and writes a
 * text report of nested durations. capture() arms, the next beginFrame() starts recording, and the
 * endFrame() that completes the count writes the report and disarms. Events go into one fixed
 * table, from which the report pairs begins with ends and builds a tree, printed first to a small
 * depth and then in full. The threads share this state: the entry points take msLock, and the
 * recording and report helpers count on it being held.
 */
#include "multiFrameProfiler.h"

#include "logManager.h"
#include "timer.h"

#include "fileHelpers.h"
#include "thread.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Kel {

namespace {

// Must equal the %-70s of writeHeading, or the figures no longer stand under their headings.
constexpr int kNameColumn = 70;
constexpr int kMaxIndent = 20;
// The root is depth 0, threads are 1 and their outermost events 2, so one nested level is still
// shown.
constexpr int kSummaryDepth = 3;
const char kFrameName[] = "FRAME";

cMultiFrameProfiler::sEvent gEvents[cMultiFrameProfiler::kMaxEvents];
uint32_t gEventCount = 0;
bool gInFrame = false;
bool gCapturing = false;
uint8_t gFramesCaptured = 0;
// Nonzero means a capture is armed; gCapturing follows only at the next beginFrame().
uint8_t gFramesToCapture = 0;
char gFileName[cMultiFrameProfiler::kMaxFileName + 1] = {};
bool gCounterStarted = false;
PerfCounter gCounter;
uint64_t gCaptureStart = 0;
uint32_t gFrameNumber = 0;

// A tree by first child and next sibling; lastChild spares a walk on append and is where
// insertPair descends. The nodes live in one array of writeReportFile and point into gEvents.
struct ReportNode
{
    const cMultiFrameProfiler::sEvent* begin; // null for the root and the thread headings
    const cMultiFrameProfiler::sEvent* end;
    uint32_t threadId;
    ReportNode* child;
    ReportNode* lastChild;
    ReportNode* sibling;
};

bool isBegin(uint32_t type)
{
    return type == cMultiFrameProfiler::EVENT_BEGIN || type == cMultiFrameProfiler::EVENT_FRAME_BEGIN;
}

void append(ReportNode& parent, ReportNode* node)
{
    if (parent.lastChild)
        parent.lastChild->sibling = node;
    else
        parent.child = node;
    parent.lastChild = node;
}

// Pairs are inserted in the order of their begin ticks, which grow with the
// table (each is read under the lock), so every sibling but the last ended
// before the new pair began: only the last can hold it.
void insertPair(ReportNode& heading, ReportNode* node)
{
    ReportNode* level = &heading;
    // With A 0-100, B 10-50 and C 20-30 in place, D 60-70 goes down into A (100 > 60) but not into
    // B (50 < 60), so it becomes B's sibling. An end equal to the new begin counts as over.
    while (level->lastChild && level->lastChild->end->tick > node->begin->tick)
        level = level->lastChild;
    append(*level, node);
}

void reportError(std::FILE* file, const char* format, const char* name)
{
    std::fprintf(file, format, name);
    if (LogManager::checkDefLogLevel(3))
        LogManager::defLevelMessage(format, name);
}

double microseconds(uint64_t tick)
{
    const double frequency = static_cast<double>(gCounter.getFrequency());
    if (frequency <= 0.0)
        return 0.0;
    // Signed: a tick read before the capture began comes out negative, not huge.
    return static_cast<double>(static_cast<int64_t>(tick - gCaptureStart)) * 1000000.0 / frequency;
}

void writeSeparator(std::FILE* file)
{
    char line[120];
    std::memset(line, '-', 119);
    line[119] = '\0';
    std::fprintf(file, "%s\n", line);
}

void writeHeading(std::FILE* file)
{
    std::fprintf(file, "%-70s %5s %10s %10s %10s\n", "Event", "Thd", "Start", "End", "Duration");
    writeSeparator(file);
}

void writeNode(std::FILE* file, const ReportNode& node, int depth)
{
    if (depth == 0) {
        std::fprintf(file, "ROOT\n");
        return;
    }
    if (!node.begin) {
        std::fprintf(file, " Thread%u\n", node.threadId);
        return;
    }
    const bool frame = node.begin->type == cMultiFrameProfiler::EVENT_FRAME_BEGIN;
    char column[kNameColumn + 1];
    const int indent = depth > kMaxIndent ? kMaxIndent : depth;
    std::memset(column, ' ', sizeof column);
    // Deeper levels share the indent of 20; the star just left of the name marks them.
    if (depth > kMaxIndent)
        column[kMaxIndent - 1] = '*';
    char frameName[24];
    if (frame)
        std::snprintf(frameName, sizeof frameName, "Frame %04u", gFrameNumber++);
    const char* name = frame ? frameName : node.begin->name;
    // The name is cut to what the indent leaves, 68 characters at depth 2, which keeps the figures
    // in their columns.
    const size_t room = static_cast<size_t>(kNameColumn - indent);
    const size_t length = strnlen(name, room);
    std::memcpy(column + indent, name, length);
    column[kNameColumn] = '\0';

    if (frame)
        writeSeparator(file);
    const double start = microseconds(node.begin->tick);
    const double end = microseconds(node.end->tick);
    std::fprintf(file, "%s %5u %10.2f %10.2f %10.2f\n", column, node.threadId, start, end, end - start);
    if (frame)
        writeSeparator(file);
}

// Each node, then its children one level deeper, then its next sibling.
void writeListing(std::FILE* file, ReportNode* root, int maxDepth)
{
    gFrameNumber = 0;
    std::vector<std::pair<ReportNode*, int>> pending{{root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > maxDepth)
            continue;
        writeNode(file, *node, depth);
        // The sibling goes on the stack first, so the child comes off first and a whole subtree is
        // printed before the next sibling.
        if (node->sibling)
            pending.emplace_back(node->sibling, depth);
        if (node->child)
            pending.emplace_back(node->child, depth + 1);
    }
}

} // namespace

bool cMultiFrameProfiler::capture(const char* fileName, uint8_t frames)
{
    cCriticalHelper hold(&msLock);
    if (gCapturing || !fileName)
        return false;
    if (!gCounterStarted) {
        gCounter.start();
        gCounterStarted = true;
    }
    const size_t length = strnlen(fileName, kMaxFileName);
    std::memcpy(gFileName, fileName, length);
    gFileName[length] = '\0';
    gFramesToCapture = frames ? frames : 1;
    gFramesCaptured = 0;
    gEventCount = 0;
    return false;
}

void cMultiFrameProfiler::beginFrame()
{
    cCriticalHelper hold(&msLock);
    if (gInFrame)
        return;
    gInFrame = true;
    // A capture armed in mid-frame waits for the next frame, so the first one captured is whole.
    // gInFrame is already set, as record() drops events without it.
    if (gFramesToCapture && !gCapturing) {
        gCapturing = true;
        gCaptureStart = PerfCounter::getTickCounter();
    }
    if (gCapturing)
        record(kFrameName, EVENT_FRAME_BEGIN);
}

void cMultiFrameProfiler::endFrame()
{
    cCriticalHelper hold(&msLock);
    if (!gInFrame)
        return;
    if (gCapturing) {
        // Recorded before the count is tested, so the last frame has its end too. The report is
        // written under the lock, and events of other threads wait until it is done.
        record(kFrameName, EVENT_FRAME_END);
        if (++gFramesCaptured >= gFramesToCapture) {
            writeReport();
            gFramesCaptured = 0;
            gFramesToCapture = 0;
            gCaptureStart = 0;
            gCapturing = false;
            gEventCount = 0;
        }
    }
    gInFrame = false;
}

void cMultiFrameProfiler::beginEvent(uint32_t, const char* name)
{
    cCriticalHelper hold(&msLock);
    record(name, EVENT_BEGIN);
}

// Pairs are found by thread and name text, so the end must come from the thread of the begin, with
// the same name.
void cMultiFrameProfiler::endEvent(const char* name)
{
    cCriticalHelper hold(&msLock);
    record(name, EVENT_END);
}

void cMultiFrameProfiler::reset()
{
    cCriticalHelper hold(&msLock);
    gEventCount = 0;
    gInFrame = false;
    gCapturing = false;
    gFramesCaptured = 0;
    gFramesToCapture = 0;
    gFileName[0] = '\0';
    gCounterStarted = false;
    gCounter = PerfCounter();
    gCaptureStart = 0;
}

void cMultiFrameProfiler::record(const char* name, uint32_t type)
{
    // A null name could not be paired when the report is written.
    if (!gCapturing || !gInFrame || gEventCount >= kMaxEvents || !name)
        return;
    // Slot and tick are taken under one lock, which keeps the table in tick order. Once it is
    // full, events are dropped, and a begin whose end no longer fits is reported as having none.
    gEvents[gEventCount++] = {name, os::currentThreadId(), type, PerfCounter::getTickCounter()};
}

void cMultiFrameProfiler::writeReport()
{
    // No result to give: a report that did not reach its file says so in the log.
    if (!writeReportFile() && LogManager::checkDefLogLevel(3))
        LogManager::defLevelMessage("*** Profiling error: report not written to %s\n", gFileName);
}

bool cMultiFrameProfiler::writeReportFile()
{
    // The report replaces an older one whole, or leaves it as it was.
    os::FileReplacement* replacement = os::beginReplace(gFileName);
    std::FILE* file = os::replacementStream(replacement);
    if (!file)
        return false;
    // Room for the root, each thread's heading and each pair: never more than the events and one.
    std::unique_ptr<ReportNode[]> nodes(new (std::nothrow) ReportNode[gEventCount + 1]);
    if (!nodes) {
        os::abandonReplace(replacement);
        return false;
    }
    // A pair uses two events and adds at most two nodes, itself and a new heading, so with the
    // root the count stays within the array.
    uint32_t used = 0;
    ReportNode* root = &nodes[used++];
    *root = {};
    for (uint32_t i = 0; i < gEventCount; ++i) {
        const sEvent& begin = gEvents[i];
        if (!isBegin(begin.type))
            continue;
        const sEvent* end = nullptr;
        // The first later event of this thread and name decides: for begin A, begin B, end B, end
        // A, the A at 0 finds 3 and the B at 1 finds 2.
        for (uint32_t j = i + 1; j < gEventCount; ++j)
            if (gEvents[j].threadId == begin.threadId && std::strcmp(gEvents[j].name, begin.name) == 0) {
                end = &gEvents[j];
                break;
            }
        // Costs only this event; the others are still listed, below the message.
        if (!end) {
            reportError(file, "*** Profiling error: end event not found for %s\n", begin.name);
            continue;
        }
        // The name was begun again before it ended, so no pairing holds. The file is still
        // committed, with its error lines in place of a listing.
        if (isBegin(end->type)) {
            reportError(file, "*** Profiling error: recursion detected for event %s\n", begin.name);
            std::fprintf(file, "Error encountered, no output created!\n");
            return os::commitReplace(replacement);
        }
        ReportNode* heading = root->child;
        while (heading && heading->threadId != begin.threadId)
            heading = heading->sibling;
        // Headings are made on demand, so threads are listed in the order of their first paired
        // event.
        if (!heading) {
            heading = &nodes[used++];
            *heading = {nullptr, nullptr, begin.threadId, nullptr, nullptr, nullptr};
            append(*root, heading);
        }
        ReportNode* pair = &nodes[used++];
        *pair = {&begin, end, begin.threadId, nullptr, nullptr, nullptr};
        insertPair(*heading, pair);
    }

    writeHeading(file);
    writeListing(file, root, kSummaryDepth);
    writeSeparator(file);
    writeSeparator(file);
    writeHeading(file);
    writeListing(file, root, INT32_MAX);
    return os::commitReplace(replacement);
}

} // namespace Kel
