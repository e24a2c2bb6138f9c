/*
 * Checks how Root builds and tears down the managers, how it reads the plug-in list, how it backs
 * out when the list or a plug-in fails, and its smaller services such as interned strings and the
 * render system registry. A typical test writes a config into the fixture's folder, builds a Root
 * from it in an inner scope, and afterwards reads the log and the record the test plug-ins wrote.
 * The scope matters, because the stop lines and the shutdown message appear only when Root is
 * destroyed. The managers are singletons of the whole process, so the tests also check that none
 * outlives its Root. The last test uses a PluginMgr without any Root.
 */
#include "root.h"

#include "archiveManager.h"
#include "codecManager.h"
#include "kelException.h"
#include "logManager.h"
#include "movieManager.h"
#include "particleSystemMgr.h"
#include "platformManager.h"
#include "pluginMgr.h"
#include "processorInfo.h"
#include "renderSystem.h"
#include "soundSystemManager.h"

#include "clock.h"

#include "rootFixture.h"
#include "testSoundDevice.h"

#include <cstring>

using namespace Kel;

namespace {

using RootTest = RootFixture;

// Messages name libraries with Windows' own ".DLL" there.
#if defined(_WIN32)
const std::string kMessageSuffix = ".DLL";
#else
const std::string kMessageSuffix = ".so";
#endif

// Covers Root and the managers that the first test finds active. The argument goes into each
// failure message, because a failure in here shows this function's lines and not the caller's.
void expectNothingLeft(const char* what)
{
    EXPECT_FALSE(Root::InstanceActive()) << what;
    EXPECT_FALSE(LogManager::InstanceActive()) << what;
    EXPECT_FALSE(PluginMgr::InstanceActive()) << what;
    EXPECT_FALSE(PlatformManager::InstanceActive()) << what;
    EXPECT_FALSE(ProcessorInfo::InstanceActive()) << what;
    EXPECT_FALSE(ArchiveManager::InstanceActive()) << what;
    EXPECT_FALSE(CodecManager::InstanceActive()) << what;
    EXPECT_FALSE(MovieManager::InstanceActive()) << what;
    EXPECT_FALSE(SoundSystemManager::InstanceActive()) << what;
    EXPECT_FALSE(ParticleSystemMgr::InstanceActive()) << what;
}

TEST_F(RootTest, EmptyListLoadsOnlyThePlatformAndLogsTheTime)
{
    {
        Root root(writeConfig("# nothing\n"), logPath(), true);
        EXPECT_EQ(Root::InstancePtr(), &root);
        EXPECT_TRUE(LogManager::InstanceActive());
        EXPECT_TRUE(PlatformManager::InstanceActive());
        EXPECT_TRUE(ProcessorInfo::InstanceActive());
        EXPECT_TRUE(ArchiveManager::InstanceActive());
        EXPECT_TRUE(CodecManager::InstanceActive());
        EXPECT_TRUE(MovieManager::InstanceActive());
        EXPECT_TRUE(SoundSystemManager::InstanceActive());
        EXPECT_TRUE(ParticleSystemMgr::InstanceActive());
        EXPECT_EQ(root.getVersion()->major, 1);
        EXPECT_EQ(root.getVersion()->minor, 1);
        EXPECT_EQ(root.getVersion()->patch, 52);
        EXPECT_EQ(root.getVersion()->build, static_cast<uint16_t>(BuildNumber::gBuildNumber));
        EXPECT_STREQ(root.getBuildDate()->date, BuildDate().date);
        ASSERT_TRUE(PluginMgr::InstanceActive());
        // The list names no plug-in, so the one counted is the platform library. This is why the
        // tests below expect one more than the number of different plug-ins they list.
        EXPECT_EQ(PluginMgr::Instance().getPluginCount(), 1u);
        EXPECT_EQ(TimerInit::gTimerType, TimerInit::TIMER_MULTIMEDIA);
        // One tick is 0.001 s, which agrees with the 250 ticks expected after a sleep of 250 ms in
        // TimeSinceInitFollowsTheClock.
        EXPECT_EQ(TimerInit::gClockSpeedSecondsMultiplier, 0.001);
    }
    expectNothingLeft("after destruction");
    // The log is read after the scope has closed, since the shutdown line is looked for as well.
    const std::string log = text(logPath());
    EXPECT_NE(log.find("Timer Initialising\n"), std::string::npos);
    EXPECT_NE(log.find("Kel Initialising\n"), std::string::npos);
    EXPECT_NE(log.find("Kel initialized in "), std::string::npos);
    EXPECT_NE(log.find("sec\n"), std::string::npos);
    EXPECT_NE(log.find("Kel Shutdown\n"), std::string::npos);
}

TEST_F(RootTest, PluginsStartInOrderAndStopInReverseAfterTheManagers)
{
    {
        Root root(writeConfig("Plugin=recordingPluginA\nPlugin=recordingPluginB\nPlugin=recordingPluginA\n"), logPath(),
                  false);
        // The platform library, A and B make 3; the second entry for A adds no record.
        EXPECT_EQ(PluginMgr::Instance().getPluginCount(), 3u);
    }
    // The log field is 1 at both starts and 0 at both stops: the log manager is there when
    // plug-ins start and already gone when they stop.
    const std::vector<std::string> expected = {
        "start recordingPluginA log=1",
        "start recordingPluginB log=1",
        "stop recordingPluginB log=0",
        "stop recordingPluginA log=0",
    };
    EXPECT_EQ(lines(recordPath()), expected) << "a plug-in named twice starts and stops once";
}

TEST_F(RootTest, MissingPrerequisiteSkipsOnlyThatPlugin)
{
    {
        // A line that begins with a plug-in's name gives a library it needs first. One of B's two
        // cannot be found, so B is passed over with a log message and A still starts. No exception
        // leaves the constructor, unlike when a listed plug-in itself cannot be loaded.
        Root root(writeConfig("Plugin=recordingPluginB\nrecordingPluginB=libMemMgr\nrecordingPluginB=missingLibrary\n"
                              "Plugin=recordingPluginA\n"),
                  logPath(), true);
    }
    EXPECT_EQ(lines(recordPath()),
              (std::vector<std::string>{"start recordingPluginA log=1", "stop recordingPluginA log=0"}));
    EXPECT_NE(text(logPath()).find("Unable to load plugin 'recordingPluginB" KEL_TEST_LIBRARY_SUFFIX "' - could not find 'missingLibrary"
                                        KEL_TEST_LIBRARY_SUFFIX "'!\n"),
              std::string::npos);
}

TEST_F(RootTest, PluginWithoutStartStaysLoaded)
{
    {
        Root root(writeConfig("Plugin=noStartPlugin\n"), logPath(), true);
        // Platform library plus noStartPlugin: the missing start function is logged, but the
        // library is kept.
        EXPECT_EQ(PluginMgr::Instance().getPluginCount(), 2u);
    }
    EXPECT_NE(text(logPath()).find("noStartPlugin" + kMessageSuffix + " Cannot find symbol dllStartPlugin\n"), std::string::npos);
}

TEST_F(RootTest, NamesWithADotGetTheSuffixToo)
{
    const std::string bin = KEL_TEST_BIN_DIR;
    // What follows the dot could be taken for a file extension, which must not stop the suffix
    // from being added. The process id keeps test runs going on at the same time from sharing one
    // copy.
    const std::string name = "noStartPlugin.v" + std::to_string(getpid());
    std::filesystem::copy_file(bin + "/noStartPlugin" KEL_TEST_LIBRARY_SUFFIX, bin + "/" + name + KEL_TEST_LIBRARY_SUFFIX,
                               std::filesystem::copy_options::overwrite_existing);
    {
        // The dotted name appears both as a plug-in and as a library that A needs, so both uses
        // have to add the suffix. It is counted once: platform library, copy and A make 3.
        Root root(writeConfig("Plugin=" + name + "\nPlugin=recordingPluginA\nrecordingPluginA=" + name + "\n"),
                  logPath(), true);
        EXPECT_EQ(PluginMgr::Instance().getPluginCount(), 3u);
    }
    EXPECT_NE(text(logPath()).find(name + kMessageSuffix + " Cannot find symbol dllStartPlugin\n"), std::string::npos);
    EXPECT_EQ(lines(recordPath()),
              (std::vector<std::string>{"start recordingPluginA log=1", "stop recordingPluginA log=0"}));
    // Removed only after Root has let go of the library, as Windows refuses to delete one that is
    // loaded.
    std::filesystem::remove(bin + "/" + name + KEL_TEST_LIBRARY_SUFFIX);
}

TEST_F(RootTest, MissingListRaisesEightAndLeavesNothing)
{
    try {
        Root root(path("absent.cfg"), logPath(), false);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getNumber(), 8);
    }
    // When a constructor throws, the destructor of that object does not run, so Root itself has to
    // take down what it had built. The second Root below can only be made if that worked.
    expectNothingLeft("after exception 8");
    Root again(writeConfig(""), logPath(), false);
    EXPECT_TRUE(Root::InstanceActive());
}

TEST_F(RootTest, UnloadablePluginRaisesNineAndStopsTheStartedOnes)
{
    const struct
    {
        const char* entry;
        const char* description;
    } cases[] = {
        {"doesNotExist", "Error: DYNLIB_LOAD failed: doesNotExist" KEL_TEST_LIBRARY_SUFFIX},
        {"notALibrary", "Error: DYNLIB_LOAD failed: notALibrary" KEL_TEST_LIBRARY_SUFFIX},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the lines compared below come from this Root alone.
        std::filesystem::remove(recordPath());
        try {
            // A stands before the bad entry and is already running when the load fails, which
            // gives the failed constructor something to stop.
            Root root(writeConfig(std::string("Plugin=recordingPluginA\nPlugin=") + c.entry + "\n"), logPath(), false);
            FAIL() << c.entry;
        } catch (const Exception& e) {
            EXPECT_EQ(e.getNumber(), 9) << c.entry;
            EXPECT_NE(std::string(e.getFullDescription().c_str()).find(c.description), std::string::npos)
                << e.getFullDescription().c_str();
        }
        expectNothingLeft(c.entry);
        EXPECT_EQ(lines(recordPath()),
                  (std::vector<std::string>{"start recordingPluginA log=1", "stop recordingPluginA log=0"}))
            << c.entry;
    }
}

TEST_F(RootTest, PluginFolderIsPutInFrontAsItIs)
{
    // The config names the folder without a path, so it is made next to the test plug-ins, where
    // the lookup finds it. The process id keeps parallel runs apart.
    const std::string sub = std::string(KEL_TEST_BIN_DIR) + "/rootTestFolder-" + std::to_string(getpid());
    std::filesystem::create_directories(sub);
    std::filesystem::copy_file(std::string(KEL_TEST_BIN_DIR) + "/recordingPluginA" KEL_TEST_LIBRARY_SUFFIX, sub + "/recordingPluginA" KEL_TEST_LIBRARY_SUFFIX,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string name = std::filesystem::path(sub).filename().string();
    {
        // The folder text is put in front of the plug-in's name unchanged, so the slash has to be
        // part of the setting.
        Root root(writeConfig("PluginFolder=" + name + "/\nPlugin=recordingPluginA\n"), logPath(), false);
    }
    EXPECT_EQ(lines(recordPath()).size(), 2u);
    // With the old record gone, the two lines expected next are the start and the stop under the
    // second Root.
    std::filesystem::remove(recordPath());
    {
        Root root(writeConfig("PluginFolder=" + name + "\\\nPlugin=recordingPluginA\n"), logPath(), false);
    }
    EXPECT_EQ(lines(recordPath()).size(), 2u) << "a backslash separates the folder as a slash does";
    try {
        // Without a separator the two names run together: a folder x would give xrecordingPluginA,
        // a file that does not exist.
        Root root(writeConfig("PluginFolder=" + name + "\nPlugin=recordingPluginA\n"), logPath(), false);
        FAIL() << "without the slash the name runs on";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.getFullDescription().c_str())
                      .find("Error: DYNLIB_LOAD failed: " + name + "recordingPluginA" KEL_TEST_LIBRARY_SUFFIX),
                  std::string::npos);
    }
    std::filesystem::remove_all(sub);
}

TEST_F(RootTest, GlobalStringsAreInterned)
{
    Root root(writeConfig(""), logPath(), false);
    // Two arrays with equal text at different addresses: getting one pointer for both shows that
    // the text is compared. That the pointer is not first shows that Root hands out its own copy,
    // so the caller's buffer may change or go.
    char first[] = "sound/explosion";
    char second[] = "sound/explosion";
    const char* a = root.makeGlobalString(first);
    const char* b = root.makeGlobalString(second);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, first);
    EXPECT_STREQ(a, "sound/explosion");
    EXPECT_NE(root.makeGlobalString("sound/Explosion"), a);
    // Null is treated as the empty string, so the result can be read without a check.
    EXPECT_EQ(root.makeGlobalString(""), root.makeGlobalString(nullptr));
    EXPECT_STREQ(root.makeGlobalString(nullptr), "");
}

TEST_F(RootTest, TimeSinceInitFollowsTheClock)
{
    // Switched on before Root is built, because the time since init is measured from a reading
    // taken there, and switched off only after Root is gone.
    os::enableFakeClock(7000 * 1000000ull);
    {
        Root root(writeConfig(""), logPath(), false);
        EXPECT_EQ(root.getTimeSinceInit().getTicks(), 0u);
        os::sleepMilliseconds(250);
        EXPECT_EQ(root.getTimeSinceInit().getTicks(), 250u);
        EXPECT_EQ(root.getTimer()->getDuration().getTicks(), 0u) << "the frame timer is never started";
    }
    os::disableFakeClock();
}

TEST_F(RootTest, SoundSystemsGoBeforeTheMovieManagerAndTheLog)
{
    // Declared outside the scope because the sound system manager is given its address and must
    // not outlive it.
    KelTest::TestSoundFactory factory("TEST");
    // Each flag starts at the opposite of what is expected, so if onDestroy were not called all
    // four checks would fail.
    bool movieManagerThere = false, logThere = false, rootThere = false, codecManagerThere = true;
    {
        Root root(writeConfig(""), logPath(), false);
        SoundSystemManager::Instance().addSoundSystemFactory(&factory);
        auto* system = static_cast<KelTest::TestSoundSystem*>(SoundSystemManager::Instance().load("dev", "TEST"));
        ASSERT_NE(system, nullptr);
        // Runs while Root is being torn down, the only time at which the order can be observed.
        // The flags lie outside the scope and are read after it.
        system->onDestroy = [&] {
            movieManagerThere = MovieManager::InstanceActive();
            logThere = LogManager::InstanceActive();
            rootThere = Root::InstanceActive();
            codecManagerThere = CodecManager::InstanceActive();
        };
    }
    EXPECT_TRUE(movieManagerThere);
    EXPECT_TRUE(logThere);
    EXPECT_TRUE(rootThere) << "a sound system still reads Root's frame timer while it goes";
    EXPECT_FALSE(codecManagerThere) << "the codec manager goes first";
}

TEST_F(RootTest, ConfigDialogAnswersFromTheSetting)
{
    Root root(writeConfig(""), logPath(), false);
    EXPECT_TRUE(root.showConfigDialog());
    // The same Root changes its answer, so the variable is looked up at the call and not stored at
    // construction. It is unset again so that later tests in this process find the default.
    setenv("KEL_CONFIG_DIALOG", "0", 1);
    EXPECT_FALSE(root.showConfigDialog());
    unsetenv("KEL_CONFIG_DIALOG");
}

// The least that makes RenderSystem concrete; counting the shutdowns shows when Root switches a
// system off.
struct CountingRenderSystem final : RenderSystem
{
    int shutdowns = 0;
    String name = "counting";
    const String& getName() const override { return name; }
    bool initialise(bool) override { return true; }
    void reinitialise() override {}
    void setConfigOption(const String&, const String&) override {}
    String validateConfigOptions() override { return String(); }
    void shutdown() override { ++shutdowns; }
};

TEST_F(RootTest, RenderSystemRegistry)
{
    Root root(writeConfig(""), logPath(), false);
    CountingRenderSystem a, b;
    root.addRenderSystem(&a);
    root.addRenderSystem(&a);
    root.addRenderSystem(&b);
    // Adding does not filter duplicates, so a, a and b make 3 entries, and it selects none of them
    // as the current system.
    EXPECT_EQ(root.getAvailableRenderers()->size(), 3u);
    EXPECT_EQ(root.getRenderSystem(), nullptr);
    root.setRenderSystem(&a);
    // Choosing the current system again must leave it running; only a change to another one shuts
    // it down.
    root.setRenderSystem(&a);
    EXPECT_EQ(a.shutdowns, 0);
    root.setRenderSystem(&b);
    EXPECT_EQ(a.shutdowns, 1);
    EXPECT_EQ(root.getRenderSystem(), &b);
    // Null is a valid choice: the current system is shut down and none follows. It also means that
    // none is current when b, declared after root, is destroyed before it.
    root.setRenderSystem(nullptr);
    EXPECT_EQ(b.shutdowns, 1);
}

TEST(PluginManager, RecordsAreKeyedByExactNameAndUnloadedInNameOrder)
{
    PluginMgr manager;
    Plugin* first = manager.load("noStartPlugin" KEL_TEST_LIBRARY_SUFFIX);
    // A name that is already loaded gives back its existing record, so three loads leave a count
    // of 2.
    EXPECT_EQ(manager.load("noStartPlugin" KEL_TEST_LIBRARY_SUFFIX), first);
    Plugin* other = manager.load("recordingPluginA" KEL_TEST_LIBRARY_SUFFIX);
    EXPECT_NE(other, first);
    EXPECT_EQ(manager.getPluginCount(), 2u);
    // A symbol that is not there gives null and no exception, so a library without a start
    // function can stay loaded.
    EXPECT_EQ(first->getSymbol("dllStartPlugin"), nullptr);
    EXPECT_NE(other->getSymbol("dllStartPlugin"), nullptr);
    manager.unload(other);
    EXPECT_EQ(manager.getPluginCount(), 1u);
#if defined(_WIN32)
    // Windows finds the file under any case: a record of its own, the same module.
    Plugin* otherCase = manager.load("NoStartPlugin" KEL_TEST_LIBRARY_SUFFIX);
    EXPECT_NE(otherCase, first);
    EXPECT_EQ(manager.getPluginCount(), 2u);
    EXPECT_EQ(otherCase->getSymbol("noStartPluginValue"), first->getSymbol("noStartPluginValue"));
#else
    try {
        manager.load("NoStartPlugin" KEL_TEST_LIBRARY_SUFFIX);
        FAIL() << "names are case-sensitive here";
    } catch (const Exception& e) {
        // The same number that Root's constructor raises for a plug-in it cannot load.
        EXPECT_EQ(e.getNumber(), 9);
    }
    EXPECT_EQ(manager.getPluginCount(), 1u) << "no record left behind";
#endif
}

} // namespace
