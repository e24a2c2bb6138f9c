/*
 * Keeps the engine running between the construction and destruction of a Root. Construction builds
 * the log first and the plug-ins last, and teardown serves both the destructor and a constructor
 * that failed halfway. Each pass of run empties the message queue, fires the started, render and
 * ended events at the listeners, then lets limitFramerate spend the rest of the frame on idle
 * events. Frame times come from per-event queues of timestamps, are clamped, and feed the
 * statistics before the listeners see them. The terminate handler and the rate limiter keep their
 * state in this unit's globals, so it outlives a single Root.
 */
#include "root.h"

#include "archiveManager.h"
#include "codecManager.h"
#include "configFile.h"
#include "kelException.h"
#include "logManager.h"
#include "movieManager.h"
#include "particleSystemMgr.h"
#include "platformDialogs.h"
#include "platformManager.h"
#include "pluginMgr.h"
#include "processorInfo.h"
#include "renderSystem.h"
#include "resourceMgr.h"
#include "soundSystemManager.h"
#include "stringTools.h"

#include "MemMgr.h"
#include "clock.h"
#include "dynamicLibrary.h"
#include "thread.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>

namespace Kel {

// The one instantiation that the extern template declaration in the header refers to.
template class tSingleton<Root>;

// The defaults let the loop go on. Returning false skips the remaining listeners and, from this
// event or frameEnded, makes run return.
bool FrameListener::frameStarted(const FrameEvent&)
{
    return true;
}

bool FrameListener::frameEnded(const FrameEvent&)
{
    return true;
}

// False stops the walk here and in frameIdle too, but run and limitFramerate ignore the result, so
// the loop continues.
bool FrameListener::frameRender()
{
    return true;
}

bool FrameListener::frameIdle(const FrameEvent&)
{
    return true;
}

// Interned texts, ordered by name hash and then byte-wise.
class GlobalStringPool
{
public:
    GlobalStringPool() : mPool(0, 4096, 0) {}

    // Equal texts yield the same pointer, which stays valid until teardown deletes the pool.
    const char* intern(const char* text)
    {
        // The probe borrows the caller's text for the lookup only; the stored entry points to the
        // pool's copy, so the caller may free its text afterwards.
        const Entry probe{text, StringTools::calcHash(text)};
        auto found = mEntries.find(probe);
        if (found != mEntries.end())
            return found->text;
        const char* copy = mPool.str_add(text);
        mEntries.insert({copy, probe.hash});
        return copy;
    }

private:
    struct Entry
    {
        const char* text;
        uint32_t hash;
        bool operator<(const Entry& other) const
        {
            // The hash settles most comparisons cheaply. Two texts with the same hash still become
            // separate entries, because strcmp decides then.
            if (hash != other.hash)
                return hash < other.hash;
            return std::strcmp(text, other.text) < 0; // strcmp compares as unsigned char
        }
    };

    std::set<Entry> mEntries;
    MemMgr::StaticStringPool mPool;
};

namespace {

void logText(const String& text, LogMessageLevel level)
{
    if (LogManager::InstanceActive())
        LogManager::Instance().logMessage(text, level);
}

// Every name gets the platform's suffix, a name with a dot ("plugin.v2") too.
String libraryFile(const String& name)
{
    return name + os::librarySuffix();
}

// Linux has one terminate handler per process: it serves the constructing
// thread of a Root and hands every other thread to the handler it replaced.
std::once_flag gTerminateInstalled;
std::terminate_handler gPreviousTerminate = nullptr;
// Atomic because termHandler may read it on any thread. The latest Root to be constructed sets it.
std::atomic<uint32_t> gRootThread{0};

void installTerminateHandler()
{
    // Installing twice would return termHandler itself as the previous handler, and a failing
    // foreign thread would then call it without end.
    std::call_once(gTerminateInstalled, [] { gPreviousTerminate = std::set_terminate(Root::termHandler); });
    gRootThread.store(os::currentThreadId());
}

// Rate-limiter state shared by every Root.
bool gLimiterStarted = false;
// Tick count at which the last limited frame ended; 0 means there is none yet, so the next frame
// is not delayed.
uint64_t gLimiterLast = 0;
uint64_t gLimiterFrequency = 0;

} // namespace

// --- Construction and destruction --------------------------------------------------

Root::Root(const String& pluginConfig, const String& logName, bool logToFile)
{
    // The destructor does not run for an object whose constructor throws, so the cleanup has to
    // happen here.
    try {
        construct(pluginConfig, logName, logToFile);
    } catch (...) {
        // Nothing owns what was made so far: take it down, so a new Root can follow.
        teardown();
        throw;
    }
}

void Root::construct(const String& pluginConfig, const String& logName, bool logToFile)
{
    installTerminateHandler();
    // KelStats has no initialisers of its own; without this the counter and the history would
    // start with arbitrary values.
    mStats = {};
    mLogManager = new LogManager;
    mLogManager->createLog(logName, true, true, logToFile);
    mProcessorInfo = new ProcessorInfo;
    logText("Timer Initialising\n", 2);
    TimerInit::init(TimerInit::TIMER_MULTIMEDIA);
    const uint32_t startTime = os::systemMilliseconds32();
    logText("Kel Initialising\n", 2);
    mGlobalStringPool = new GlobalStringPool;
    mPluginMgr = new PluginMgr;
    mArchiveManager = new ArchiveManager;
    mPlatformManager = new PlatformManager;
    mParticleSystemMgr = new ParticleSystemMgr;
    mMovieManager = new MovieManager;
    mSoundSystemManager = new SoundSystemManager;
    mCodecManager = new CodecManager;
    mTimer = new Timer;
    mRunning = true;
    mInFront = true;
    mBackgroundBehave = true;
    mSleepTime = 5;
    mTimeClampMin = 0.0f;
    mTimeClampMax = 1.0f;
    mFramePeriod = 0;
    mSmoothingPeriod = 0.0f;
    // Taken before the plug-ins load, so getTimeSinceInit includes their loading time.
    mInitTime = mTimer->getDurationInProgress();
    // Last of the creation steps, so a plug-in's start function finds every manager in place.
    loadPlugins(pluginConfig);
    // Unsigned subtraction stays right when the counter wraps: a start of 0xFFFFFFF0 and an end of
    // 0x10 give 32.
    const uint32_t elapsed = os::systemMilliseconds32() - startTime;
    logText("Kel initialized in " +
                String(static_cast<float>(static_cast<double>(elapsed) * TimerInit::gClockSpeedSecondsMultiplier)) +
                "sec\n",
            2);
}

Root::~Root()
{
    logText("Kel Shutdown\n", 2);
    teardown();
}

// Works on a half-built Root: unset pointers are null, deleting null does nothing, and each
// pointer is nulled after use.
void Root::teardown()
{
    delete mTimer;
    mTimer = nullptr;
    delete mCodecManager;
    mCodecManager = nullptr;
    delete mSoundSystemManager;
    mSoundSystemManager = nullptr;
    delete mMovieManager;
    mMovieManager = nullptr;
    // Before the plug-ins stop: the templates' emitters go back to their factories.
    delete mParticleSystemMgr;
    mParticleSystemMgr = nullptr;
    delete mArchiveManager;
    mArchiveManager = nullptr;
    delete mPlatformManager;
    mPlatformManager = nullptr;
    delete mLogManager;
    mLogManager = nullptr;
    // Needs mPluginMgr, so it must come before that is deleted. If construction failed before the
    // manager existed, the list is empty and the manager is not touched.
    unloadPlugins();
    delete mPluginMgr;
    mPluginMgr = nullptr;
    delete mGlobalStringPool;
    mGlobalStringPool = nullptr;
    delete mProcessorInfo;
    mProcessorInfo = nullptr;
    // Only the pointers are dropped here; the objects belong to others.
    mRenderers.clear();
    mRenderSystem = nullptr;
    mListeners.clear();
    mDialogs.clear();
    for (auto& queue : mEventTimes)
        queue.clear();
}

// --- Plug-ins ------------------------------------------------------------------------

void Root::loadPlugins(const String& fileName)
{
    ConfigFile config;
    config.load(fileName, "=");
    const String folder = config.getSetting("PluginFolder");
    for (const String& name : config.getMultiSetting("Plugin")) {
        const String file = libraryFile(name);
        bool prerequisitesFound = true;
        // A plug-in's name is itself a key whose values are the libraries it needs: "Plugin=fx"
        // with "fx=base" requires base before fx is loaded.
        for (const String& prerequisite : config.getMultiSetting(name)) {
            const String needed = libraryFile(prerequisite);
            // Opened only to learn whether the loader can find it, without the plug-in folder in
            // front, and closed again below.
            os::LibraryHandle library = os::openLibrary(needed.c_str());
            if (!library) {
                if (LogManager::InstanceActive())
                    LogManager::Instance().logMessage(3, "Unable to load plugin '%s' - could not find '%s'!\n",
                                                      file.c_str(), needed.c_str());
                // Only this plug-in is skipped; the rest of the list is still processed.
                prerequisitesFound = false;
                break;
            }
            os::closeLibrary(library);
        }
        if (!prerequisitesFound)
            continue;
        // Folder and file are joined without a separator, so a PluginFolder setting has to end in
        // a slash. An exception here leaves the earlier plug-ins listed, and teardown unloads
        // them.
        Plugin* plugin = mPluginMgr->load(folder + file);
        // Named twice: one record, started and stopped once.
        if (std::find(mLoadedPlugins.begin(), mLoadedPlugins.end(), plugin) != mLoadedPlugins.end())
            continue;
        // Recorded before it is started, so if the start function throws, the plug-in is still
        // stopped and unloaded.
        mLoadedPlugins.push_back(plugin);
        if (auto start = reinterpret_cast<void (*)()>(plugin->getSymbol("dllStartPlugin")))
            start();
        else
            logText(folder + name + os::librarySuffixInMessages() + " Cannot find symbol dllStartPlugin\n", 2);
    }
}

void Root::unloadPlugins()
{
    // Last loaded goes first. Each record is popped before its stop function runs, so a plug-in is
    // not handled twice.
    while (!mLoadedPlugins.empty()) {
        Plugin* plugin = mLoadedPlugins.back();
        mLoadedPlugins.pop_back();
        // Must precede the unload, since the function's code lives in the library.
        if (auto stop = reinterpret_cast<void (*)()>(plugin->getSymbol("dllStopPlugin")))
            stop();
        try {
            mPluginMgr->unload(plugin);
        } catch (const Exception&) {
            // Logged by the exception itself; the remaining plug-ins still go.
        }
    }
}

// --- Terminate handling ----------------------------------------------------------------

void Root::termHandler()
{
    if (gRootThread.load() != os::currentThreadId()) {
        if (gPreviousTerminate)
            gPreviousTerminate();
        // Reached if there was no earlier handler or it returned, which a terminate handler must
        // not do.
        std::abort();
    }
    logText("termHandler()\n", 2);
    handleTerminate();
}

void handleTerminate()
{
    // Termination can strike before the platform manager exists or after it is gone; then only the
    // log gets a message.
    ErrorDialog* dialog = PlatformManager::InstanceActive() ? PlatformManager::Instance().createErrorDialog() : nullptr;
    const String* description = Exception::getLastFullDescription();
    logText("handleTerminate()\n", 2);
    if (dialog)
        dialog->display(description ? *description : String("handleTerminate: Unknown"), String());
    // Runs the static destructors but does not unwind the stack, so a Root held in a local
    // variable is not destroyed. A parent process on Linux sees status 255.
    std::exit(-1);
}

// --- Services --------------------------------------------------------------------------

const char* Root::makeGlobalString(const char* text) const
{
    // Null, empty text and a missing pool share this string, so the result is never null.
    static const char empty[] = "";
    if (!text || !text[0] || !mGlobalStringPool)
        return empty;
    return mGlobalStringPool->intern(text);
}

bool Root::showConfigDialog()
{
    if (!mPlatformManager)
        return false;
    ConfigDialog* dialog = mPlatformManager->createConfigDialog();
    if (!dialog)
        return false;
    const bool confirmed = dialog->display();
    mPlatformManager->destroyConfigDialog(dialog);
    return confirmed;
}

TimerCycle Root::getTimeSinceInit()
{
    return mTimer->getDurationInProgress() - mInitTime;
}

void Root::addDialog(os::WindowHandle dialog)
{
    // Duplicates are kept, and removeDialog takes out one entry per call, so calls must pair up.
    mDialogs.push_back(dialog);
}

void Root::removeDialog(os::WindowHandle dialog)
{
    auto found = std::find(mDialogs.begin(), mDialogs.end(), dialog);
    if (found != mDialogs.end())
        mDialogs.erase(found);
}

void Root::addRenderSystem(RenderSystem* renderSystem)
{
    mRenderers.push_back(renderSystem);
}

void Root::setRenderSystem(RenderSystem* renderSystem)
{
    // Setting the current system again does nothing; setting null shuts the current one down.
    if (mRenderSystem && mRenderSystem != renderSystem)
        mRenderSystem->shutdown();
    mRenderSystem = renderSystem;
}

// --- The frame loop ----------------------------------------------------------------------

void Root::addFrameListener(FrameListener* listener)
{
    // Adding twice registers once. The set is ordered by address, so listeners are not called in
    // the order they were added.
    mListeners.insert(listener);
}

void Root::removeFrameListener(FrameListener* listener)
{
    mListeners.erase(listener);
}

void Root::setTimeClamp(float minimum, float maximum)
{
    // The bounds are not compared. clampTime tests the minimum first, so it wins if it exceeds the
    // maximum; equal bounds, as from setTimeConst, fix every time to that value.
    mTimeClampMin = minimum;
    mTimeClampMax = maximum;
}

void Root::setMaxFrameRate(unsigned framesPerSecond)
{
    // Whole milliseconds: 60 gives 16, which limitFramerate turns back into 62 frames per second.
    // 0 or anything above 1000 gives 0, which turns the waiting off.
    mFramePeriod = framesPerSecond ? 1000u / framesPerSecond : 0;
}

void Root::clearEventTimes()
{
    // The next time computed from each queue is then 0 before clamping, instead of the gap since
    // the last event.
    for (auto& queue : mEventTimes)
        queue.clear();
}

float Root::getFrameRateAvg() const
{
    double sum = 0.0;
    for (const auto& record : mStats.history)
        sum += record.frameTime;
    // With a full history of 0.02 s frames the sum is 5.12, giving 50. A sum of 0 yields infinity
    // rather than a division by zero.
    return sum > 0.0 ? static_cast<float>(KelStats::kHistory / sum) : std::numeric_limits<float>::infinity();
}

void Root::resetFrameRateLimiter()
{
    gLimiterStarted = false;
    gLimiterLast = 0;
    gLimiterFrequency = 0;
}

float Root::clampTime(float value) const
{
    if (mTimeClampMin > value)
        return mTimeClampMin;
    if (value > mTimeClampMax)
        return mTimeClampMax;
    return value;
}

// Returns the mean gap, in seconds, between the events still in this type's queue. Timestamps 0,
// 10 and 30 give 15 ticks if the window holds them all; with a window of 0 only the last two stay,
// giving 20.
float Root::calculateEventTime(const TimerCycle& time, FrameEventTimeType type)
{
    std::deque<TimerCycle>& times = mEventTimes[type];
    times.push_back(time);
    if (times.size() == 1)
        return 0.0f;
    const TimerCycle window(mSmoothingPeriod * 1000.0f); // 0 while the factors are unset
    // Two entries always remain, so the divisor below is at least 1.
    while (times.size() > 2 && (time - times.front()) > window)
        times.pop_front();
    const TimerCycle span = times.back() - times.front();
    return static_cast<float>(static_cast<double>(span.getTicks()) * TimerInit::gClockSpeedSecondsMultiplier /
                              static_cast<double>(times.size() - 1));
}

std::vector<FrameListener*> Root::listenerSnapshot() const
{
    // A copy, because a listener may add or remove listeners while being called, which could
    // invalidate an iterator into the set.
    return std::vector<FrameListener*>(mListeners.begin(), mListeners.end());
}

// Listeners removed by an earlier listener of the same walk are skipped; ones
// added during it wait for the next event.
#define KEL_WALK_LISTENERS(call)                                                                                       \
    for (FrameListener* listener : listenerSnapshot())                                                                 \
        if (mListeners.count(listener) && !listener->call)                                                             \
            return false;                                                                                              \
    return true

bool Root::_fireFrameStarted(FrameEvent& event)
{
    // Shifts the records down by one so that the last is the newest; memmove because the ranges
    // overlap. Only frameTime is then rewritten, so hostData in the last record keeps its values
    // until the host changes them.
    std::memmove(&mStats.history[0], &mStats.history[1], sizeof(KelStats::sHistory) * (KelStats::kHistory - 1));
    mStats.history[KelStats::kHistory - 1].frameTime = event.timeSinceLastFrame;
    mStats.currentFrameRate = event.timeSinceLastFrame != 0.0f ? 1.0f / event.timeSinceLastFrame
                                                              : std::numeric_limits<float>::infinity();
    // The macro returns from the function in every case, so it has to be the last statement.
    KEL_WALK_LISTENERS(frameStarted(event));
}

bool Root::_fireFrameEnded(FrameEvent& event)
{
    cResourceManager::resourceMgrTick();
    KEL_WALK_LISTENERS(frameEnded(event));
}

bool Root::_fireFrameRender()
{
    ++mStats.frameCount;
    KEL_WALK_LISTENERS(frameRender());
}

bool Root::_fireFrameIdle(FrameEvent& event)
{
    // Idle events count as well as rendered ones, so a full pass of run adds at least two.
    ++mStats.frameCount;
    KEL_WALK_LISTENERS(frameIdle(event));
}

#undef KEL_WALK_LISTENERS

void Root::pumpMessages()
{
    os::Message message;
    while (os::peekMessage(message, true)) {
        bool taken = false;
        // Newest dialog first; the first one to take a message keeps it from the others and from
        // normal dispatch.
        for (auto dialog = mDialogs.rbegin(); dialog != mDialogs.rend() && !taken; ++dialog)
            taken = os::isDialogMessage(*dialog, message);
        if (!taken) {
            os::translateMessage(message);
            os::dispatchMessage(message);
        }
    }
}

// Fires at least one idle event per call, even when there is no time to wait.
void Root::limitFramerate(const TimerCycle&)
{
    if (mFramePeriod == 0) {
        FrameEvent idle{0.0f, 0.0f, 0.0f, 1};
        _fireFrameIdle(idle);
        return;
    }
    if (!gLimiterStarted) {
        gLimiterStarted = true;
        gLimiterLast = 0;
        gLimiterFrequency = os::performanceFrequency();
    }
    // The period is between 1 and 1000 here, so this is at least 1 and can be divided by.
    const uint64_t framesPerSecond = 1000u / mFramePeriod;
    uint64_t now = PerfCounter::getTickCounter();
    bool firedIdle = false;
    if (gLimiterLast != 0) {
        // 64-bit counts: nanosecond ticks overflow 32 bits after 2.1 s.
        const int64_t ticksPerFrame = static_cast<int64_t>(gLimiterFrequency / framesPerSecond);
        const int64_t sleepThreshold = static_cast<int64_t>(gLimiterFrequency * 3 / 1000);
        for (;;) {
            now = PerfCounter::getTickCounter();
            // A clock that went backwards would make the unsigned difference huge; the wait is
            // given up instead.
            if (now < gLimiterLast)
                break;
            const int64_t elapsed = static_cast<int64_t>(now - gLimiterLast);
            if (elapsed >= ticksPerFrame)
                break;
            const int64_t remaining = ticksPerFrame - elapsed;
            // The third value tells listeners how many seconds are left in this frame.
            FrameEvent idle{0.0f, 0.0f,
                            static_cast<float>(static_cast<double>(remaining) / static_cast<double>(gLimiterFrequency)),
                            1};
            _fireFrameIdle(idle);
            firedIdle = true;
            // Sleeps 1 ms only while more than 3 ms remain, leaving room for a late wake-up. At 1
            // GHz and 62 frames per second that is 3,000,000 of 16,129,032 ticks.
            os::sleepMilliseconds(remaining > sleepThreshold ? 1 : 0);
        }
    }
    // Counts from the actual end of the wait, so a late frame is not made up for by shortening the
    // next.
    gLimiterLast = now;
    if (!firedIdle) {
        FrameEvent idle{0.0f, 0.0f, 0.0f, 1};
        _fireFrameIdle(idle);
    }
}

void Root::run()
{
    mTimer->getDurationInProgress();
    os::Message probe;
    os::peekMessage(probe, false);
    // endMessageLoop before run makes it return at once, and run does not set the flag again.
    if (!mRunning)
        return;
    const uint32_t self = os::currentThreadId();
    for (;;) {
        pumpMessages();
        if (mBackgroundBehave) {
            const bool inFront = os::foregroundThread() == self;
            // Priority changes only when the foreground state flips, which mInFront remembers from
            // the previous pass; the sleep below applies to every background pass.
            if (mInFront && !inFront)
                os::setCurrentThreadPriority(os::kPriorityBelowNormal);
            else if (!mInFront && inFront)
                os::setCurrentThreadPriority(os::kPriorityNormal);
            if (!inFront)
                os::sleepMilliseconds(mSleepTime);
            mInFront = inFront;
        }
        const TimerCycle start = mTimer->getDurationInProgress();
        // FETT_ANY measures from the last event of either kind, FETT_STARTED from the previous
        // frame start. Both use the same timestamp.
        FrameEvent startEvent{clampTime(calculateEventTime(start, FETT_ANY)),
                              clampTime(calculateEventTime(start, FETT_STARTED)), 0.0f, 1};
        // Leaves without render, ended or idle events for this pass.
        if (!_fireFrameStarted(startEvent))
            return;
        _fireFrameRender();
        const TimerCycle end = mTimer->getDurationInProgress();
        FrameEvent endEvent{clampTime(calculateEventTime(end, FETT_ANY)), clampTime(calculateEventTime(end, FETT_ENDED)),
                            0.0f, 1};
        if (!_fireFrameEnded(endEvent))
            return;
        limitFramerate(end);
        // Tested only here, so endMessageLoop lets the current frame finish, including its wait.
        if (!mRunning)
            return;
    }
}

} // namespace Kel
