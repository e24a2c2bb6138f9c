/*
 * Checks the sound system's state and bookkeeping without sound hardware: init and shutdown,
 * channel pools and ids, volumes, listener, rooms, pause and the info texts. Most tests take a
 * channel from a pool and init it with a source directly, so the choice of a voice by play is not
 * involved. A second device further down keeps its own register of channels, to show that the
 * system and the device can both delete channels without one being deleted twice. A static count
 * of live channels is cleared before a test and must be back at zero after it.
 */
#include "soundSystem.h"

#include "soundChannel.h"
#include "soundClip.h"
#include "soundSource.h"

#include "testSoundDevice.h"

#include <gtest/gtest.h>

#include <set>

using namespace Kel;
using KelTest::LoadedSystem;
using KelTest::smallDevice;
using KelTest::SoundLogCapture;
using KelTest::TestChannel;
using KelTest::TestSoundSystem;

namespace {

struct SoundSystemTest : ::testing::Test
{
    void SetUp() override { TestChannel::live() = 0; }
    // Runs when the locals of the test are gone, so it sees what the destructors of the systems
    // left behind.
    void TearDown() override { EXPECT_EQ(TestChannel::live(), 0) << "every channel is deleted with its system"; }

    SoundLogCapture log;
};

// A source put on a channel taken from the pools, as the play path would.
TestChannel* playOn(TestSoundSystem& system, iSoundSource& source, bool want3D)
{
    TestChannel* channel = system.takeChannel(want3D);
    if (channel)
        channel->init(&source);
    return channel;
}

TEST_F(SoundSystemTest, InitNeedsALoadedDeviceAndSupportedCaps)
{
    TestSoundSystem unloaded;
    EXPECT_FALSE(unloaded.initSoundSystem(smallDevice()));

    TestSoundSystem system;
    // Init refuses a device that is not loaded. This sets the state without loading anything.
    system.setLoadedForTest();
    sSoundSystemParams params = smallDevice();
    params.requestedCaps = SOUNDCAPS_51;
    EXPECT_FALSE(system.initSoundSystem(params));
    EXPECT_TRUE(SoundLogCapture::saw(
        "ERROR: iSoundSystem::initSoundSystem: requested soundCaps '5.1 Digital' not supported by sound plugin!\n"));

    TestSoundSystem device51;
    // Has to be in place before init, which is where the requested caps are compared with the
    // supported ones.
    device51.extraCaps = {SOUNDCAPS_51};
    device51.setLoadedForTest();
    EXPECT_TRUE(device51.initSoundSystem(params));
    EXPECT_EQ(device51.getSoundSystemParams().num3DVoices, 4u) << "the parameters are copied";
    // Changes only the caller's struct. The second init reports success but takes nothing from it,
    // so new parameters need a shutdown first.
    params.num3DVoices = 9;
    EXPECT_TRUE(device51.initSoundSystem(params)) << "inited already";
    EXPECT_EQ(device51.getSoundSystemParams().num3DVoices, 4u) << "and left as it was";
    EXPECT_EQ(device51.getVersionString(), "test device 1.0");
}

TEST_F(SoundSystemTest, ShutdownDeletesEveryChannelOnce)
{
    TestSoundSystem system;
    system.crossfadeSpares = 2;
    system.setLoadedForTest();
    ASSERT_TRUE(system.initSoundSystem(smallDevice(4, 3)));
    EXPECT_EQ(TestChannel::live(), 4 + 3 + 2);
    iSoundSource a, b;
    // One channel makes the source mono, the kind that a 3D voice plays.
    a.getSoundParams().numChannels = 1;
    a.setUniqueID(1);
    b.setUniqueID(2);
    // One channel of each kind is in use at shutdown, so channels outside the pools have to be
    // found and deleted as well.
    ASSERT_NE(playOn(system, a, true), nullptr);
    ASSERT_NE(playOn(system, b, false), nullptr);

    // Shutdown returns false when it succeeds and also when there was nothing to shut down. Only
    // isInited() and the log tell the two apart.
    EXPECT_FALSE(system.shutdownSoundSystem());
    EXPECT_FALSE(system.isInited());
    EXPECT_EQ(TestChannel::live(), 0);
    EXPECT_EQ(system.getNumPlayingChannels(), 0u);

    // Empties the log, so the error below can only come from the second call.
    SoundLogCapture::lines().clear();
    EXPECT_FALSE(system.shutdownSoundSystem());
    EXPECT_TRUE(SoundLogCapture::saw("ERROR: iSoundSystem::shutdownSoundSystem: not loaded/inited!\n"));

    // The device sets its pools up again on the next init.
    ASSERT_TRUE(system.initSoundSystem(smallDevice(2, 1)));
    EXPECT_EQ(TestChannel::live(), 2 + 1 + 2);
}

TEST_F(SoundSystemTest, DestroyingWithoutShutdownReleasesTheChannels)
{
    {
        // The inner block ends the system before the count is read, with one channel still in use
        // and no shutdown call.
        LoadedSystem loaded;
        iSoundSource source;
        ASSERT_NE(playOn(loaded.system, source, false), nullptr);
        EXPECT_GT(TestChannel::live(), 0);
    }
    EXPECT_EQ(TestChannel::live(), 0);
}

// A device as a plug-in writes it: it keeps a register of the voices it made
// and frees what is left of them when it closes; a voice leaves the register
// when it is deleted, by the system (shutdown, surplus cleanup) or the device.
class RegisterDevice;

// Enters the register when constructed and leaves it when destroyed, so the register stays right
// whoever deletes the channel. The device is not owned and must still exist when the channel goes,
// because the destructor uses it.
class RegisteredChannel : public iSoundChannel
{
public:
    RegisteredChannel(unsigned id, RegisterDevice* device, bool voice3D);
    ~RegisteredChannel() override;

private:
    RegisterDevice* mDevice;
};

class RegisterDevice : public iSoundSystem
{
public:
    RegisterDevice() : iSoundSystem("register", "REGISTER") {}
    // Runs before the base class destructor and before the register itself is destroyed, so
    // channels can still sign off here.
    ~RegisterDevice() override
    {
        // Deleting a channel erases it from the set, so the loop takes the first entry anew each
        // time. An iterator kept across the delete would be invalid.
        while (!made.empty())
            delete *made.begin();
        open = false;
    }
    bool load() override { return true; }
    void loadForTest() { mLoaded = load(); }
    bool initSoundSystem(const sSoundSystemParams& params) override
    {
        // Comes first because it checks the device state and fills mParams, which the loops below
        // read.
        if (!iSoundSystem::initSoundSystem(params))
            return false;
        // Ids start at 1, since 0 stands for no channel.
        for (unsigned id = 1; id <= mParams.num3DVoices; ++id)
            mFree3DVoices.push_back(new RegisteredChannel(id, this, true));
        // The 2D ids follow the voices without a gap: with 2 voices and 30 channels they are 3 to
        // 32.
        for (unsigned i = 0; i < mParams.num2D51Channels; ++i)
            mFree2D51Channels.push_back(new RegisteredChannel(mParams.num3DVoices + 1 + i, this, false));
        // The table is indexed by channel id, so it needs one entry more than there are channels;
        // entry 0 stays empty.
        mChannelsInUse.assign(mParams.num3DVoices + mParams.num2D51Channels + 1u, nullptr);
        // Id 200 keeps clear of the pool ids, which reach 33 here once one channel has been made
        // on demand.
        mCrossfadeChannels.push_back(new RegisteredChannel(200, this, true));
        return true;
    }
    bool create2D51Channel() override
    {
        add2D51Channel(new RegisteredChannel(next2D51ChannelId(), this, false));
        return true;
    }
    // getFreeChannel takes the channel out of its pool without entering it anywhere else. Unless
    // it is then marked as in use, stopChannel could not find it by its id.
    iSoundChannel* take(bool want3D)
    {
        iSoundChannel* channel = getFreeChannel(want3D);
        if (channel)
            setChannelInUse(channel);
        return channel;
    }
    void updateDevice(float) override {}
    iSoundClip* createSoundClip(bool) override { return nullptr; }

    std::set<RegisteredChannel*> made;
    bool open = true;
    // Static, because the counts are read after the device is gone. Each case has to set them back
    // to zero.
    static inline int deletedAfterClose = 0;
    static inline int constructed = 0;
    static inline int destroyed = 0;
};

RegisteredChannel::RegisteredChannel(unsigned id, RegisterDevice* device, bool voice3D)
    : iSoundChannel(id, device), mDevice(device)
{
    set3DChannel(voice3D);
    mDevice->made.insert(this);
    ++RegisterDevice::constructed;
}

RegisteredChannel::~RegisteredChannel()
{
    // The device clears this flag at the end of its destructor body, so a channel still alive by
    // then would be counted as late.
    if (!mDevice->open)
        ++RegisterDevice::deletedAfterClose;
    mDevice->made.erase(this);
    ++RegisterDevice::destroyed;
}

TEST_F(SoundSystemTest, ADeviceFreesTheChannelsItMadeAndNothingFreesThemTwice)
{
    struct Case
    {
        const char* name;
        bool shutDown;
    } cases[] = {{"destroyed while inited", false}, {"shut down first", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterDevice::constructed = RegisterDevice::destroyed = RegisterDevice::deletedAfterClose = 0;
        {
            RegisterDevice device;
            device.loadForTest();
            ASSERT_TRUE(device.initSoundSystem(smallDevice(2, 30)));
            // One channel more than the base count, then the surplus cleanup deletes an idle one.
            std::vector<iSoundChannel*> taken;
            // 31 takes from a pool of 30 leave no idle channel, and the cleanup only deletes idle
            // ones. That is why one is stopped first.
            for (int i = 0; i < 31; ++i)
                taken.push_back(device.take(false));
            ASSERT_TRUE(device.stopChannel(taken[0]->getChannel(), 0));
            device.freeSurplus2D51Channels();
            EXPECT_EQ(RegisterDevice::destroyed, 1);
            // Leaves a 3D voice in use as well, so at the end there are channels in a pool, in the
            // table and among the spares.
            ASSERT_NE(device.take(true), nullptr);
            if (c.shutDown) {
                device.shutdownSoundSystem();
                EXPECT_TRUE(device.made.empty()) << "shutdown deleted every channel";
            }
        }
        // 2 voices, 30 channels, 1 spare and 1 made on demand are 34 constructed. The cleanup
        // deletes one and closing has to delete the other 33.
        EXPECT_EQ(RegisterDevice::destroyed, RegisterDevice::constructed) << "each channel deleted once";
        EXPECT_EQ(RegisterDevice::deletedAfterClose, 0) << "no channel outlives the device";
    }
}

TEST_F(SoundSystemTest, FreeChannelsComeFromTheirPools)
{
    LoadedSystem loaded(smallDevice(2, 1));
    TestSoundSystem& system = loaded.system;
    iSoundChannel* first = system.getFreeChannel(true);
    iSoundChannel* second = system.getFreeChannel(true);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getChannel(), 1u);
    EXPECT_EQ(second->getChannel(), 2u);
    // The 3D pool does not grow when it is empty, so the caller has to cope with null.
    EXPECT_EQ(system.getFreeChannel(true), nullptr);
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::getFreeChannel(): no 3D voice available!\n"));

    iSoundChannel* flat = system.getFreeChannel(false);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->getChannel(), 3u);
    EXPECT_FALSE(flat->is3DChannel());

    // An empty 2D/5.1 pool grows by one channel.
    iSoundChannel* made = system.getFreeChannel(false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getChannel(), 4u);
    // Growing the pool also raises the stored parameter, from 1 to 2. It is thus the current
    // number of channels and no longer the number asked for.
    EXPECT_EQ(system.getSoundSystemParams().num2D51Channels, 2u);
    EXPECT_GE(system.inUse().size(), 5u) << "the table has an entry for the new id";
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::checkSoundfileAndPlay(): created new 2D/5.1 channel.\n"));

    // Taken out of every list: the caller's to delete.
    delete first;
    delete second;
    delete flat;
    delete made;
}

TEST_F(SoundSystemTest, SurplusChannelsAreDeletedAndTheirIdsReused)
{
    LoadedSystem loaded(smallDevice(4, 30));
    TestSoundSystem& system = loaded.system;
    std::vector<iSoundSource> sources(31);
    std::vector<TestChannel*> taken;
    for (iSoundSource& source : sources)
        taken.push_back(playOn(system, source, false));
    ASSERT_EQ(system.getSoundSystemParams().num2D51Channels, 31u);

    system.freeSurplus2D51Channels();
    EXPECT_EQ(system.getSoundSystemParams().num2D51Channels, 31u) << "no idle channel: nothing happens";

    // Read now because the cleanup deletes this channel, after which taken[0] points to nothing
    // valid.
    const unsigned returnedId = taken[0]->getChannel();
    ASSERT_TRUE(system.stopChannel(returnedId, 0));
    const int before = TestChannel::live();
    system.freeSurplus2D51Channels();
    EXPECT_EQ(system.getSoundSystemParams().num2D51Channels, 30u);
    EXPECT_EQ(TestChannel::live(), before - 1);
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::freeSurplus2D51Channels(): deleted 1 surplus channels.\n"));

    // The next channel made on demand must not take the id of one still alive.
    iSoundSource another;
    // The other 30 channels are still in use, so a new one has to be made. Counting alone would
    // give it 4 + 30 + 1 = 35, the id of the channel made on demand above.
    TestChannel* made = playOn(system, another, false);
    ASSERT_NE(made, nullptr);
    std::set<unsigned> ids;
    for (const iSoundChannel* channel : system.inUse()) {
        if (channel) {
            EXPECT_TRUE(ids.insert(channel->getChannel()).second) << "id " << channel->getChannel() << " twice";
        }
    }
    EXPECT_EQ(made->getChannel(), returnedId);
}

TEST_F(SoundSystemTest, TheChannelCountNeverWraps)
{
    LoadedSystem loaded(smallDevice(1, 254));
    TestSoundSystem& system = loaded.system;
    // 254 sources get a pooled channel, one gets a channel made on demand and the last gets none.
    // The count stops at 255, the largest value that eight bits hold.
    std::vector<iSoundSource> sources(256);
    unsigned taken = 0;
    for (iSoundSource& source : sources)
        if (playOn(system, source, false))
            ++taken;
    EXPECT_EQ(taken, 255u);
    EXPECT_EQ(system.getSoundSystemParams().num2D51Channels, 255u);
    std::set<unsigned> ids;
    for (const iSoundChannel* channel : system.inUse())
        if (channel)
            ids.insert(channel->getChannel());
    // The voice has id 1, so these channels reach up to id 256. An id kept in eight bits would
    // collide.
    EXPECT_EQ(ids.size(), 255u);
}

TEST_F(SoundSystemTest, GroupVolumesReachPlayingChannelsOnlyOnLargeChanges)
{
    LoadedSystem loaded;
    TestSoundSystem& system = loaded.system;
    iSoundSource inGroup, other;
    inGroup.getSoundParams().soundGroup = 3;
    other.getSoundParams().soundGroup = 4;
    ASSERT_NE(playOn(system, inGroup, false), nullptr);
    ASSERT_NE(playOn(system, other, false), nullptr);

    struct Case
    {
        const char* name;
        unsigned group;
        float volume;
        float stored;
        bool marksGroup3;
    };
    // The cases build on each other, starting from a volume of 1.0. A change of 0.05 is stored but
    // not passed on, while 0.95 to 0.5 is. 2.0 is capped to 1.0, which is still a large step from
    // 0.5. The last case changes group 4 and must leave the source in group 3 unmarked.
    const Case cases[] = {
        {"small change", 3, 0.95f, 0.95f, false},
        {"large change", 3, 0.5f, 0.5f, true},
        {"above one", 3, 2.0f, 1.0f, true},
        {"another group", 4, 0.1f, 0.1f, false},
    };
    for (const Case& c : cases) {
        inGroup.resetVolChanged();
        system.setGroupVolume(c.group, c.volume);
        EXPECT_EQ(system.getGroupVolume(c.group), c.stored) << c.name;
        EXPECT_EQ(inGroup.isVolChanged(), c.marksGroup3) << c.name;
    }
    EXPECT_TRUE(other.isVolChanged());
    // Groups end at 31. A volume for group 32 is dropped, and reading it gives 0.
    system.setGroupVolume(32, 0.2f);
    EXPECT_EQ(system.getGroupVolume(32), 0.0f);
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::setGroupVolume group 3 to vol 0.500000.\n"));

    TestSoundSystem uninited;
    // Before init the call is ignored and the group keeps its starting volume of 1.0.
    uninited.setGroupVolume(1, 0.2f);
    EXPECT_EQ(uninited.getGroupVolume(1), 1.0f);
}

TEST_F(SoundSystemTest, MasterWetAndMute)
{
    LoadedSystem loaded;
    TestSoundSystem& system = loaded.system;
    iSoundSource source;
    ASSERT_NE(playOn(system, source, false), nullptr);

    system.setMasterVolume(2.0f);
    EXPECT_EQ(system.getMasterVolume(), 1.0f);
    SoundLogCapture::lines().clear();
    // Muting sends the unchanged volume through setMasterVolume again, which gives the device the
    // occasion to apply the mute. The stored volume is kept for unmuting.
    system.setMuteOnOff(true);
    EXPECT_TRUE(system.isMuted());
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::setMasterVolume() to vol 1.000000.\n"));
    EXPECT_EQ(system.getMasterVolume(), 1.0f) << "mute is the device's to apply";
    SoundLogCapture::lines().clear();
    system.setMuteOnOff(true);
    EXPECT_TRUE(SoundLogCapture::lines().empty()) << "no change, no call";

    source.resetVolChanged();
    // The wet volume is 1.0 from the start, so this is no change and no source is marked for an
    // update.
    system.setWetVolume(1.0f);
    EXPECT_FALSE(source.isVolChanged()) << "unchanged";
    system.setWetVolume(3.0f);
    EXPECT_EQ(system.getWetVolume(), 1.0f) << "3.0 differs but is capped";
    system.setWetVolume(0.5f);
    EXPECT_EQ(system.getWetVolume(), 0.5f);
    EXPECT_TRUE(source.isVolChanged());
}

TEST_F(SoundSystemTest, ListenerModesDecideWhatMoves)
{
    struct Case
    {
        const char* name;
        eListenerMode mode;
        bool camera;
        bool movesPosition;
        bool turns;
    };
    // Mixed mode splits the listener: the camera turns it and the target moves it. In camera or
    // target mode one caller sets both and calls from the other have no effect.
    const Case cases[] = {
        {"camera in mixed mode", LISTENER_MIXED, true, false, true},
        {"camera in camera mode", LISTENER_CAMERA, true, true, true},
        {"camera in target mode", LISTENER_TARGET, true, false, false},
        {"target in mixed mode", LISTENER_MIXED, false, true, false},
        {"target in target mode", LISTENER_TARGET, false, true, true},
        {"target in camera mode", LISTENER_CAMERA, false, false, false},
    };
    const D3DXVECTOR3 position(1.0f, 2.0f, 3.0f), at(1.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    for (const Case& c : cases) {
        // A new system for each case, so a listener set by one case cannot pass for the result of
        // the next.
        LoadedSystem loaded;
        TestSoundSystem& system = loaded.system;
        system.setListenerMode(c.mode);
        if (c.camera)
            system.setCameraListener(position, at, up);
        else
            system.setTargetListener(position, at, up);
        // x is 1 in both the position and the direction, a value the listener does not have before
        // the call, so one comparison shows whether the vector was taken over.
        EXPECT_EQ(system.listenerPosition.x == 1.0f, c.movesPosition) << c.name;
        EXPECT_EQ(system.listenerAt.x == 1.0f, c.turns) << c.name;
    }

    LoadedSystem loaded;
    loaded.system.setListenerMode(LISTENER_CAMERA);
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::setListenerMode to CAMERA MODE.\n"));
    // An unknown mode is stored as it is; only the log tells that it has no meaning.
    loaded.system.setListenerMode(eListenerMode(7));
    EXPECT_EQ(loaded.system.getListenerMode(), 7u);
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::setListenerMode to unknown mode.\n"));
    // Moves the listener away first, so that the default values below are proven to be set again.
    loaded.system.setListener(position, at, up);
    loaded.system.setDefaultListener();
    EXPECT_EQ(loaded.system.listenerPosition.x, 0.0f);
    EXPECT_EQ(loaded.system.listenerAt.z, -1.0f);
    EXPECT_EQ(loaded.system.listenerUp.y, 1.0f);
}

TEST_F(SoundSystemTest, RoomsNeedReverbAndTextsAreFixed)
{
    LoadedSystem loaded;
    TestSoundSystem& system = loaded.system;
    EXPECT_TRUE(system.setListenerRoom(ROOM_CHURCH, false));
    EXPECT_EQ(system.getListenerRoom(), ROOM_CHURCH);
    EXPECT_EQ(system.getListenerRoomDesc(), "Church");

    sSoundSystemParams dry = smallDevice();
    dry.roomReverbOn = false;
    LoadedSystem noReverb(dry);
    // Without reverb the call still returns true, but the room stays at none.
    EXPECT_TRUE(noReverb.system.setListenerRoom(ROOM_CHURCH, true));
    EXPECT_EQ(noReverb.system.getListenerRoom(), ROOM_NONE);

    struct Text
    {
        unsigned value;
        const char* caps;
        const char* room;
    };
    // Takes samples from the tables and values past their ends. The room texts stop before 9 and
    // the caps texts before 10; beyond that an empty string comes back, never null.
    const Text texts[] = {
        {0, "", "No room"},
        {1, "Windows configuration", "Outside"},
        {3, "4.0 Digital", "Big House"},
        {7, "8.1 Digital", "Dungeon"},
        {9, "Creative EAX 5.0 ADVANCED HD", ""},
        {10, "", ""},
    };
    for (const Text& t : texts) {
        EXPECT_EQ(system.getSoundCapsDesc(eSoundCaps(t.value)), t.caps) << t.value;
        EXPECT_STREQ(iSoundSystem::listenerRoomText(t.value), t.room) << t.value;
    }
    EXPECT_EQ(system.getStereoCaps(SOUNDCAPS_51), SOUNDCAPS_STEREO);
}

TEST_F(SoundSystemTest, CurrentCapsTexts)
{
    sSoundSystemParams params = smallDevice();
    params.requestedCaps = SOUNDCAPS_WINDOWS;
    TestSoundSystem system;
    system.extraCaps = {SOUNDCAPS_WINDOWS};
    system.setLoadedForTest();
    ASSERT_TRUE(system.initSoundSystem(params));
    EXPECT_EQ(system.getCurrent3DCapsDesc(), "Windows configuration") << "the device kept the Windows set-up";
    EXPECT_EQ(system.getCurrent51CapsDesc(), "Windows configuration");

    TestSoundSystem fallback;
    fallback.extraCaps = {SOUNDCAPS_WINDOWS};
    // The Windows set-up was requested but the device runs in stereo. The 3D text then names both,
    // the 5.1 text only the stereo.
    fallback.deviceCaps = SOUNDCAPS_STEREO;
    fallback.setLoadedForTest();
    ASSERT_TRUE(fallback.initSoundSystem(params));
    EXPECT_EQ(fallback.getCurrent3DCapsDesc(), "Stereo (windows)");
    EXPECT_EQ(fallback.getCurrent51CapsDesc(), "Stereo");

    LoadedSystem stereo;
    EXPECT_EQ(stereo.system.getCurrent3DCapsDesc(), "Stereo");
}

TEST_F(SoundSystemTest, PauseReachesEveryChannelAndClip)
{
    // Declared before the system and so destroyed after it: the sources outlive the channel and
    // the clip that play them.
    iSoundSource source, clipSource;
    LoadedSystem loaded;
    TestSoundSystem& system = loaded.system;
    TestChannel* channel = playOn(system, source, false);
    ASSERT_NE(channel, nullptr);
    channel->start();
    iSoundClip* clip = system.createSoundClip(false);
    ASSERT_NE(clip, nullptr);
    // Opening gives the clip a channel of its own, which is started below so that there is
    // something to pause.
    ASSERT_TRUE(clip->open(&clipSource, 1024));
    static_cast<TestChannel*>(clip->getChannel())->start();

    system.setPause(true);
    EXPECT_TRUE(system.isPaused());
    EXPECT_TRUE(channel->isPaused());
    // A pause fades the channel down instead of cutting it, and resuming fades it up again.
    EXPECT_TRUE(channel->isFadingDown());
    EXPECT_TRUE(clip->getChannel()->isPaused());
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::setPause: pause all sounds (0/1/2).\n"));

    system.setPause(false);
    EXPECT_FALSE(system.isPaused());
    EXPECT_TRUE(channel->isFadingUp());
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::setPause: resume all sounds (0/1/2).\n"));

    TestSoundSystem uninited;
    // Has no effect before init, so the system does not begin its life paused.
    uninited.setPause(true);
    EXPECT_FALSE(uninited.isPaused());
}

TEST_F(SoundSystemTest, ChannelQueries)
{
    TestSoundSystem system;
    system.crossfadeSpares = 1;
    system.setLoadedForTest();
    ASSERT_TRUE(system.initSoundSystem(smallDevice(3, 3)));
    iSoundSource mono, stereo, surround;
    mono.getSoundParams().numChannels = 1;
    mono.setUniqueID(11);
    stereo.setUniqueID(12);
    surround.getSoundParams().numChannels = 6;
    surround.set51Sound();
    surround.setUniqueID(13);
    TestChannel* voice = playOn(system, mono, true);
    TestChannel* flat = playOn(system, stereo, false);
    TestChannel* wide = playOn(system, surround, false);
    ASSERT_TRUE(voice && flat && wide);
    // The three channels are left in different states: one started, one paused without a fade and
    // one only initialised. The counts below go by channels in use, so all three are included.
    voice->start();
    flat->setPause(true, false);

    EXPECT_EQ(system.countVoices_3D(), 1u);
    EXPECT_EQ(system.countVoices_2D(), 1u);
    EXPECT_EQ(system.countVoices_51(), 1u);
    EXPECT_EQ(system.getNumPlayingChannels(), 3u);
    std::vector<iSoundChannel*> playing;
    EXPECT_EQ(system.getPlayingChannels(playing), 3u);
    EXPECT_EQ(playing.front(), voice) << "in id order";

    EXPECT_EQ(system.getChannelID(12), flat->getChannel());
    EXPECT_EQ(system.getChannelID(99), 0u);
    EXPECT_EQ(system.getChannel(voice->getChannel()), voice);
    // Ids 1 to 3 are voices and 4 to 6 are 2D/5.1 channels, of which 1, 4 and 5 are in use.
    // Callers must be ready for null when they ask for an idle 2D/5.1 channel.
    EXPECT_EQ(system.getChannel(2)->getChannel(), 2u) << "an idle 3D voice is found in its pool";
    EXPECT_EQ(system.getChannel(6), nullptr) << "an idle 2D/5.1 channel is not";
    EXPECT_EQ(system.getChannel(500), nullptr);

    EXPECT_TRUE(system.isSoundSourcePlaying(&mono));
    // A paused sound does not count as playing, though its channel is still in use.
    EXPECT_FALSE(system.isSoundSourcePlaying(&stereo));
    EXPECT_TRUE(system.isSoundSourcePaused(&stereo));
    EXPECT_FALSE(system.isSoundSourcePlaying(nullptr));
    iSoundSource stranger;
    stranger.setUniqueID(77);
    EXPECT_FALSE(system.isSoundSourcePlaying(&stranger));

    EXPECT_TRUE(system.isCrossfadeChannel(1000u));
    // The suffix matters: a plain 0 would convert equally well to a null channel pointer, and the
    // call would be ambiguous.
    EXPECT_FALSE(system.isCrossfadeChannel(0u));
    EXPECT_FALSE(system.isCrossfadeChannel(voice));
    EXPECT_FALSE(system.isCrossfadeChannel(static_cast<const iSoundChannel*>(nullptr)));
}

TEST_F(SoundSystemTest, SoundInfo)
{
    LoadedSystem loaded(smallDevice(3, 2));
    TestSoundSystem& system = loaded.system;
    iSoundSource mono;
    mono.getSoundParams().numChannels = 1;
    mono.setResourceName("step.wav");
    TestChannel* voice = playOn(system, mono, true);
    ASSERT_NE(voice, nullptr);
    voice->play(0);
    voice->setDucking();
    voice->fadeDown(0.0f, 100);

    String text;
    // The result for a channel is 1 when it is in use, 0 when it is idle and -1 when the id is
    // outside the table. Id 0 has an entry but no channel ever uses it, so it reads as unused.
    EXPECT_EQ(system.getSoundInfo(SOUNDINFO_CHANNEL, 0, &text), 0);
    EXPECT_EQ(text, "(unused) ");
    EXPECT_EQ(system.getSoundInfo(SOUNDINFO_CHANNEL, voice->getChannel(), &text), 1);
    EXPECT_EQ(text, "PLAYING [3D] [D_FD_] 'step.wav'");
    EXPECT_EQ(system.getSoundInfo(SOUNDINFO_CHANNEL, 600, &text), -1);
    // The text is optional; with null only the number is returned.
    EXPECT_EQ(system.getSoundInfo(SOUNDINFO_CHANNEL, voice->getChannel(), nullptr), 1);

    struct Case
    {
        eSoundInfo kind;
        int expected;
    };
    // SOUNDINFO_3D_VOICES gives the 3 voices the device was set up with, SOUNDINFO_VOICES_3D the 1
    // in use. Kinds outside the known range give 0, not an error.
    const Case cases[] = {
        {SOUNDINFO_NONE, 0},        {SOUNDINFO_3D_VOICES, 3},    {SOUNDINFO_VOICES_51, 0},
        {SOUNDINFO_VOICES_3D, 1},   {SOUNDINFO_VOICES_2D, 0},    {SOUNDINFO_3D_STEREO, 0},
        {SOUNDINFO_3D_SUBWOOFER, 0}, {SOUNDINFO_CLIPS, 0},       {SOUNDINFO_VORBIS, 0},
        {eSoundInfo(0), 0},         {eSoundInfo(13), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(system.getSoundInfo(c.kind, 0, nullptr), c.expected) << "kind " << unsigned(c.kind);

    system.setListenerRoom(ROOM_HALLWAY, false);
    EXPECT_EQ(system.getSoundInfo(SOUNDINFO_ROOM, 0, &text), 0);
    EXPECT_EQ(text, "Hallway");
    // The numbers appear with two decimals, so 1.5 is written as 1.50.
    system.setListener(D3DXVECTOR3(1.5f, 0.0f, -2.0f), D3DXVECTOR3(0.0f, 0.0f, -1.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(system.getSoundInfo(SOUNDINFO_LISTENER, 0, &text), 0);
    EXPECT_EQ(text, "LISTENER pos[1.50, 0.00, -2.00] at[0.00, 0.00, -1.00], up[0.00, 1.00, 0.00]");

    TestSoundSystem uninited;
    EXPECT_EQ(uninited.getSoundInfo(SOUNDINFO_3D_VOICES, 0, nullptr), 0);
}

TEST_F(SoundSystemTest, SpeakerSettingsGoToTheClipOfThatSound)
{
    iSoundSource source;
    LoadedSystem loaded;
    TestSoundSystem& system = loaded.system;
    source.setUniqueID(5);
    iSoundClip* clip = system.createSoundClip(true);
    ASSERT_NE(clip, nullptr);
    // The clip is found through the id of its source, and it has no source before it is opened.
    EXPECT_FALSE(system.setSpeakerSettings(5, true, false, true)) << "the clip is not open yet";
    ASSERT_TRUE(clip->open(&source, 4096));
    // Only the middle value differs, so swapping the rear setting with one of its neighbours would
    // show in the checks below.
    EXPECT_TRUE(system.setSpeakerSettings(5, true, false, true));
    EXPECT_TRUE(clip->isFrontOn());
    EXPECT_FALSE(clip->isRearOn());
    EXPECT_TRUE(clip->isCenterLFEOn());
    EXPECT_FALSE(system.setSpeakerSettings(6, true, true, true));
}

} // namespace
