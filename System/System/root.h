// Root: the host's entry into the library. Its constructor creates the engine's
// managers in a fixed order, installs the terminate handler and loads the
// plug-ins of the plug-in list; run is the message and frame loop; the
// destructor takes everything down in reverse. It owns the managers, the frame
// timer and the interned texts; it does not own listeners, render systems,
// dialogs or the input reader. Main (constructing) thread only. A missing
// plug-in list (Exception 8) or plug-in (Exception 9) leaves the constructor
// with everything already made taken down again.
#pragma once

#include "buildInfo.h"
#include "frameListener.h"
#include "kelExport.h"
#include "kelString.h"
#include "singleton.h"
#include "timer.h"

#include "messageQueue.h"

#include <cstdint>
#include <deque>
#include <set>
#include <vector>

namespace Kel {

class ArchiveManager;
class CodecManager;
class GlobalStringPool;
class InputReader;
class LogManager;
class MovieManager;
class ParticleSystemMgr;
class Plugin;
class PluginMgr;
class PlatformManager;
class ProcessorInfo;
class RenderSystem;
class SoundSystemManager;

class KEL_API Root : public tSingleton<Root>
{
public:
    using RenderSystemList = std::vector<RenderSystem*>;

    enum FrameEventTimeType { FETT_ANY = 0, FETT_STARTED = 1, FETT_ENDED = 2, FETT_COUNT = 3 };

    struct KelStats
    {
        struct sHistory
        {
            float frameTime;
            uint32_t hostData[8];
        };
        static constexpr unsigned kHistory = 256;

        uint32_t frameCount;
        float currentFrameRate;
        sHistory history[kHistory];
    };

    explicit Root(const String& pluginConfig = "plugins.cfg", const String& logName = "debug.log",
                  bool logToFile = true);
    ~Root();
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    void loadPlugins(const String& fileName);
    void unloadPlugins();

    static void termHandler();

    const char* makeGlobalString(const char* text) const;
    bool showConfigDialog();
    bool restoreConfig() { return true; }
    void saveConfig() {}
    void shutdown() {}

    const BuildVersion* getVersion() const { return &mVersion; }
    const BuildDate* getBuildDate() const { return &mBuildDate; }
    Timer* getTimer() { return mTimer; }
    TimerCycle getTimeSinceInit();
    void setInputDevice(InputReader* reader) { mInputDevice = reader; }
    InputReader* getInputDevice() { return mInputDevice; }
    void addDialog(os::WindowHandle dialog);
    void removeDialog(os::WindowHandle dialog);

    void addRenderSystem(RenderSystem* renderSystem);
    RenderSystemList* getAvailableRenderers() { return &mRenderers; }
    void setRenderSystem(RenderSystem* renderSystem);
    RenderSystem* getRenderSystem() { return mRenderSystem; }

    // --- The frame loop ---
    void run();
    void endMessageLoop() { mRunning = false; }
    void addFrameListener(FrameListener* listener);
    void removeFrameListener(FrameListener* listener);
    void setBackgroundBehave(bool behave) { mBackgroundBehave = behave; }
    void setSleepTime(uint16_t milliseconds) { mSleepTime = milliseconds; }
    void setTimeClamp(float minimum, float maximum);
    void setTimeConst(float value) { setTimeClamp(value, value); }
    void setMaxFrameRate(unsigned framesPerSecond);
    void setFrameSmoothingPeriod(float seconds) { mSmoothingPeriod = seconds; }
    float getFrameSmoothingPeriod() const { return mSmoothingPeriod; }
    void clearEventTimes();

    uint32_t getFrameCount() const { return mStats.frameCount; }
    void incFrameCount() { ++mStats.frameCount; }
    float getFrameRate() const { return mStats.currentFrameRate; }
    float getFrameRateAvg() const;
    const KelStats* getStats() const { return &mStats; }
    KelStats::sHistory* getCurrentFrameStats() { return &mStats.history[KelStats::kHistory - 1]; }

    bool _fireFrameStarted(FrameEvent& event);
    bool _fireFrameEnded(FrameEvent& event);
    bool _fireFrameRender();
    bool _fireFrameIdle(FrameEvent& event);

    // The rate limiter's state is process-wide; tests start it afresh.
    static void resetFrameRateLimiter();

private:
    void construct(const String& pluginConfig, const String& logName, bool logToFile);
    void teardown();
    float calculateEventTime(const TimerCycle& time, FrameEventTimeType type);
    float clampTime(float value) const;
    void limitFramerate(const TimerCycle& time);
    void pumpMessages();
    std::vector<FrameListener*> listenerSnapshot() const;

    BuildVersion mVersion{1, 1, 52};
    BuildDate mBuildDate;
    RenderSystemList mRenderers;
    RenderSystem* mRenderSystem = nullptr;
    PluginMgr* mPluginMgr = nullptr;
    ArchiveManager* mArchiveManager = nullptr;
    MovieManager* mMovieManager = nullptr;
    SoundSystemManager* mSoundSystemManager = nullptr;
    LogManager* mLogManager = nullptr;
    PlatformManager* mPlatformManager = nullptr;
    ParticleSystemMgr* mParticleSystemMgr = nullptr;
    ProcessorInfo* mProcessorInfo = nullptr;
    Timer* mTimer = nullptr;
    TimerCycle mInitTime;
    InputReader* mInputDevice = nullptr;
    CodecManager* mCodecManager = nullptr;
    GlobalStringPool* mGlobalStringPool = nullptr;
    std::vector<Plugin*> mLoadedPlugins;
    KelStats mStats;

    bool mRunning = true;
    bool mInFront = true;
    bool mBackgroundBehave = true;
    uint16_t mSleepTime = 5;
    float mTimeClampMin = 0.0f;
    float mTimeClampMax = 1.0f;
    uint32_t mFramePeriod = 0;
    float mSmoothingPeriod = 0.0f;
    std::deque<TimerCycle> mEventTimes[FETT_COUNT];
    std::set<FrameListener*> mListeners;
    std::vector<os::WindowHandle> mDialogs;
};

extern template class tSingleton<Root>;

// Shows the last exception's full description (or "handleTerminate: Unknown")
// in the platform plug-in's error dialog and ends the process with exit code -1.
[[noreturn]] KEL_API void handleTerminate();

} // namespace Kel
