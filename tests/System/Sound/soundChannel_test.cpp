/*
 * Checks a single sound channel: what init takes over from a source, and how updates then turn it
 * into volume, low-pass, ducking, fades, pitch and state. The fixture creates its own channel on a
 * loaded system and calls init on it repeatedly, each time starting from cleared state bits.
 * Channel and source share change flags: setters raise them, and init or update clears them once
 * the values are applied. Group volume, the ducking counter and the pause state come from the
 * system, so tests set those before init or play. The last test measures play time with a fake
 * clock.
 */
#include "soundChannel.h"

#include "rand.h"
#include "soundSource.h"

#include "root.h"
#include "rootFixture.h"
#include "testSoundDevice.h"

#include "clock.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kel;
using KelTest::LoadedSystem;
using KelTest::TestChannel;

namespace {

struct SoundChannelTest : ::testing::Test
{
    // Must stay before the channel, which is built with a pointer to this system and has to be
    // destroyed first.
    LoadedSystem loaded;
    TestChannel channel{1, &loaded.system, true};
    iSoundSource source;

    // One channel makes the source eligible for a 3D voice.
    void SetUp() override { source.getSoundParams().numChannels = 1; }
};

TEST_F(SoundChannelTest, InitChoosesTheVoiceKindFromTheSource)
{
    // Only a one-channel source gets a 3D voice, and force2D overrides even that. Two or six
    // channels stay 2D although every request has a position.
    struct Case
    {
        const char* name;
        uint8_t channels;
        bool force2D;
        bool expect3D;
    };
    const Case cases[] = {
        {"mono", 1, false, true},
        {"stereo", 2, false, false},
        {"mono forced to 2D", 1, true, false},
        {"six channels", 6, false, false},
    };
    for (const Case& c : cases) {
        iSoundSource request;
        request.getSoundParams().numChannels = c.channels;
        request.setPosition(D3DXVECTOR3(1.0f, 0.0f, 0.0f));
        if (c.force2D)
            request.force2D();
        // Both flags are raised beforehand to show that init clears them: it has just applied all
        // values, so the next update has nothing to repeat.
        request.setVolChanged();
        request.setParamChanged();
        EXPECT_TRUE(channel.init(&request)) << c.name;
        EXPECT_EQ(channel.is3DChannel(), c.expect3D) << c.name;
        EXPECT_EQ(channel.getSoundSource(), &request) << c.name;
        EXPECT_FALSE(request.isVolChanged() || request.isParamChanged()) << c.name;
        EXPECT_EQ(channel.getState(), 0u) << c.name;
        EXPECT_EQ(channel.stops.back(), 0u) << c.name << ": init stops the voice first";
    }
    // A null source is refused and also ends the previous attachment, so the channel does not go
    // on with the last request of the loop.
    EXPECT_FALSE(channel.init(nullptr));
    EXPECT_FALSE(channel.isChannelInited());
}

TEST_F(SoundChannelTest, InitTakesPriorityAndDuckingFromTheSource)
{
    source.getSoundParams().priority = ePriority(4);
    ASSERT_TRUE(channel.init(&source));
    EXPECT_EQ(channel.getPriority(), 4u);
    EXPECT_FALSE(channel.hasDuckingRequested());
    // A target of 1 means full volume, that is, no ducking.
    EXPECT_EQ(channel.getDuckingTarget(), 1.0f);

    // Ducking lowers a sound to 0.6, either because the source wants it locally or because the
    // system counts requests. A sound that makes such a request itself is exempt, or it would
    // lower its own volume.
    struct Case
    {
        const char* name;
        bool localDucking;
        bool requests;
        unsigned systemCounter;
        float expected;
    };
    const Case cases[] = {
        {"nothing ducks", false, false, 0, 1.0f},
        {"local ducking", true, false, 0, 0.6f},
        {"another sound ducks this one", false, false, 2, 0.6f},
        {"the ducking sound itself", false, true, 2, 1.0f},
    };
    for (const Case& c : cases) {
        iSoundSource request;
        if (c.localDucking)
            request.setLocalDucking();
        if (c.requests)
            request.getSoundParams().flags |= sSoundParams::DUCKING_REQUESTED;
        // Set directly, in place of two playing sounds that ask for ducking. Init reads the
        // counter, so it has to be set first.
        loaded.system.setDuckingCounter(c.systemCounter);
        ASSERT_TRUE(channel.init(&request)) << c.name;
        EXPECT_EQ(channel.getDuckingTarget(), c.expected) << c.name;
        // A sound that begins while ducking is on starts at the lowered volume; it does not start
        // loud and step down.
        EXPECT_EQ(channel.getActualDuckingVolume(), c.expected) << c.name;
        EXPECT_EQ(channel.hasDuckingRequested(), c.requests) << c.name;
    }
}

TEST_F(SoundChannelTest, SilentSourcesDoNotKeepTheChannel)
{
    // A group volume of 0 makes the product of all volumes 0, whatever the source's own volumes
    // are. Init then fails and lets go of the source.
    loaded.system.setGroupVolume(5, 0.0f);
    source.getSoundParams().soundGroup = 5;
    EXPECT_FALSE(channel.init(&source));
    EXPECT_FALSE(channel.isChannelInited());
    EXPECT_EQ(channel.getSoundSource(), nullptr);

    source.setPlayOnPause();
    EXPECT_TRUE(channel.init(&source)) << "a sound that plays on pause stays";
}

TEST_F(SoundChannelTest, EffectiveVolumeAndLowPass)
{
    // A low-pass factor of 1 means no filtering. The falloff override acts on both results: it
    // halves the volume from 0.2 to 0.1 and lowers the factor at 44000 from 0.5 to 0.4.
    struct Case
    {
        const char* name;
        uint32_t flags;
        uint16_t sampleRate;
        float expectedVolume;
        float expectedLowPass;
    };
    // group 0.5 x ducking 1.0 x volume2 0.8 x volume1 0.5 = 0.2; falloff 0.5 halves it.
    const Case cases[] = {
        {"plain", 0, 44100, 0.2f, 1.0f},
        {"falloff override", sSoundParams::FALLOFF_OVERRIDE, 44100, 0.1f, 1.0f},
        {"low-pass filtering", sSoundParams::LOWPASS_FILTERING, 44000, 0.2f, 0.5f},
        {"low-pass at a low rate stays 1", sSoundParams::LOWPASS_FILTERING, 11025, 0.2f, 1.0f},
        {"low-pass with falloff", sSoundParams::LOWPASS_FILTERING | sSoundParams::FALLOFF_OVERRIDE, 44000, 0.1f,
         0.4f},
        {"ducking low pass", sSoundParams::DUCKING_LOWPASS, 44000, 0.2f, 0.8f},
        {"zero sample rate does not filter", sSoundParams::LOWPASS_FILTERING, 0, 0.2f, 1.0f},
    };
    // Init computes the effective volume, which is read below without any update, so the group
    // volume has to be in place before the loop.
    loaded.system.setGroupVolume(2, 0.5f);
    for (const Case& c : cases) {
        iSoundSource request;
        sSoundParams& params = request.getSoundParams();
        params.soundGroup = 2;
        // Or-ed in, so the default flags of a new source stay set.
        params.flags |= c.flags;
        params.sampleRate = c.sampleRate;
        params.volume1 = 0.5f;
        params.volume2 = 0.8f;
        params.falloffFactor = 0.5f;
        ASSERT_TRUE(channel.init(&request)) << c.name;
        EXPECT_NEAR(channel.getEffectiveVolume(), c.expectedVolume, 1e-6f) << c.name;
        EXPECT_NEAR(channel.getLowPassFactor(), c.expectedLowPass, 1e-6f) << c.name;
    }
}

TEST_F(SoundChannelTest, DuckingVolumeStepsToItsTargetAndStays)
{
    ASSERT_TRUE(channel.init(&source));
    // Only sets a new target and raises the source's volume flag. The volume itself moves by 0.02
    // with each updateVolume, so the first call gives 0.98.
    channel.setDucking();
    EXPECT_TRUE(channel.isDucked());
    EXPECT_TRUE(source.isVolChanged());
    channel.updateVolume();
    EXPECT_NEAR(channel.getActualDuckingVolume(), 0.98f, 1e-6f);
    int updates = 1;
    // The limit of 100 turns a target that is never reached into a failed check instead of an
    // endless loop.
    while (!channel.isDuckingComplete() && updates < 100) {
        const float before = channel.getActualDuckingVolume();
        channel.updateVolume();
        EXPECT_GE(before - channel.getActualDuckingVolume(), 0.0f);
        EXPECT_LE(before - channel.getActualDuckingVolume(), 0.02f + 1e-6f);
        ++updates;
    }
    // From 1.0 to 0.6 in steps of 0.02 takes 20 updates. Repeated float subtraction may shift that
    // by one either way.
    EXPECT_GE(updates, 19);
    EXPECT_LE(updates, 21);
    // The exact comparison holds because the last step is cut to the target, so rounding errors do
    // not remain in the volume.
    EXPECT_EQ(channel.getActualDuckingVolume(), 0.6f) << "takes the target exactly";
    channel.updateVolume();
    EXPECT_EQ(channel.getActualDuckingVolume(), 0.6f);

    // Sets the target back to 1; the volume climbs with the same step, from 0.6 to 0.62.
    channel.resetDucking();
    EXPECT_FALSE(channel.isDucked());
    channel.updateVolume();
    EXPECT_NEAR(channel.getActualDuckingVolume(), 0.62f, 1e-6f);
}

TEST_F(SoundChannelTest, UpdateAppliesChangesAndClearsVolumeOnlyWhenDuckingIsDone)
{
    ASSERT_TRUE(channel.init(&source));
    source.getSoundParams().volume1 = 0.5f;
    source.setParamChanged();
    channel.update(0.0f);
    EXPECT_FALSE(source.isParamChanged());
    EXPECT_NEAR(channel.getEffectiveVolume(), 0.375f, 1e-6f);

    source.setDuckingLowPass();
    channel.setDucking();
    channel.update(0.0f);
    EXPECT_TRUE(source.isVolChanged()) << "ducking still moving";
    // Ducking moves per update and not per second: 30 updates with no elapsed time are more than
    // the 20 steps it needs.
    for (int i = 0; i < 30; ++i)
        channel.update(0.0f);
    EXPECT_FALSE(source.isVolChanged());
    EXPECT_TRUE(source.isDuckingLowPassOn()) << "still ducked";

    // The low-pass flag has to survive the whole ducked phase and is removed from the source only
    // after the channel is back at its undimmed volume.
    channel.resetDucking();
    for (int i = 0; i < 30; ++i)
        channel.update(0.0f);
    EXPECT_FALSE(source.isVolChanged());
    EXPECT_FALSE(source.isDuckingLowPassOn()) << "cleared once no longer ducked";
}

TEST_F(SoundChannelTest, FadeRates)
{
    // The rate is the volume change per second: 1.0 in 500 ms is 2, and from 1.0 down to 0.5 in
    // 250 ms is also 2. A duration of 0 would divide by zero, so -1 marks a change at once.
    struct Case
    {
        const char* name;
        bool up;
        float target;
        unsigned ms;
        float rate;
    };
    const Case cases[] = {
        {"up over 500 ms", true, 1.0f, 500, 2.0f},
        {"up at once", true, 0.5f, 0, -1.0f},
        {"down to a quarter at once", false, 0.25f, 0, -1.0f},
        {"down to half over 250 ms", false, 0.5f, 250, 2.0f},
    };
    ASSERT_TRUE(channel.init(&source));
    for (const Case& c : cases) {
        if (c.up)
            channel.fadeUp(c.target, c.ms);
        else
            channel.fadeDown(c.target, c.ms);
        EXPECT_EQ(channel.getFadeRate(), c.rate) << c.name;
        EXPECT_EQ(channel.getFadeTarget(), c.target) << c.name;
        EXPECT_EQ(channel.isFadingUp(), c.up) << c.name;
        EXPECT_EQ(channel.isFadingDown(), !c.up) << c.name;
    }
    channel.resetFade();
    EXPECT_FALSE(channel.isFadingUp() || channel.isFadingDown());

    // Never initialised, so it has no source whose volume could be faded.
    TestChannel idle(2, &loaded.system, false);
    idle.fadeUp(1.0f, 100);
    EXPECT_FALSE(idle.isFadingUp()) << "needs a source";
}

TEST_F(SoundChannelTest, PlayNamesTheVoiceAndFadesIn)
{
    // The prepare functions are lambdas without captures, which convert to plain function
    // pointers.
    struct Case
    {
        const char* name;
        uint8_t channels;
        void (*prepare)(iSoundSource&);
        const char* type;
    };
    // The LFE and front-left sources have one channel, like the first case, so their flags must
    // take precedence over the 3D kind.
    const Case cases[] = {
        {"mono", 1, [](iSoundSource&) {}, "3D"},
        {"stereo", 2, [](iSoundSource&) {}, "2D"},
        {"5.1", 6, [](iSoundSource& s) { s.set51Sound(); }, "5.1"},
        {"LFE only", 1, [](iSoundSource& s) { s.setLFEOnly(); }, "LFE"},
        {"front left only", 1, [](iSoundSource& s) { s.setFrontLeftOnly(); }, "SS"},
    };
    for (const Case& c : cases) {
        iSoundSource request;
        request.getSoundParams().numChannels = c.channels;
        c.prepare(request);
        ASSERT_TRUE(channel.init(&request)) << c.name;
        EXPECT_TRUE(channel.play(0)) << c.name;
        EXPECT_EQ(channel.getTypeDesc(), c.type) << c.name;
        EXPECT_EQ(channel.actualVolume, 1.0f) << c.name;
        EXPECT_FALSE(channel.isFadingUp()) << c.name;
    }
    ASSERT_TRUE(channel.init(&source));
    // With a fade-in the voice starts silent and rises by 1.0 in 200 ms, a rate of 5.
    EXPECT_TRUE(channel.play(200));
    EXPECT_EQ(channel.actualVolume, 0.0f);
    EXPECT_TRUE(channel.isFadingUp());
    EXPECT_EQ(channel.getFadeRate(), 5.0f);

    channel.resetChannelInited();
    // Every init before this point has recorded a stop, so the list is emptied to let the next
    // check see just the one made by play.
    channel.stops.clear();
    EXPECT_FALSE(channel.play(0));
    EXPECT_EQ(channel.stops, std::vector<unsigned>{0}) << "a channel without source stops";
}

TEST_F(SoundChannelTest, PauseAndResume)
{
    ASSERT_TRUE(channel.init(&source));
    // Puts the test voice into the playing state, which init alone does not do.
    channel.start();
    channel.fadeUp(1.0f, 100);
    // Without a fade the pause takes effect at once and also drops the fade that was running.
    channel.setPause(true, false);
    EXPECT_TRUE(channel.isPaused());
    EXPECT_FALSE(channel.isPlaying() || channel.isFadingUp() || channel.isFadingDown());

    // A new init clears the paused bit, so the faded pause starts from a fresh state.
    ASSERT_TRUE(channel.init(&source));
    channel.start();
    // With a fade the channel counts as paused immediately, while its volume is still going down.
    // At a rate of 2.5 the way from full volume to silence takes 400 ms.
    channel.setPause(true, true);
    EXPECT_TRUE(channel.isPaused());
    EXPECT_FALSE(channel.isPlaying());
    EXPECT_TRUE(channel.isFadingDown());
    EXPECT_EQ(channel.getFadeRate(), 2.5f);

    channel.setPause(false, true);
    EXPECT_TRUE(channel.isFadingUp());
    EXPECT_TRUE(channel.isPaused()) << "the device clears it when the voice runs again";

    loaded.system.setPause(true);
    ASSERT_TRUE(channel.init(&source));
    channel.play(0);
    EXPECT_TRUE(channel.isPaused()) << "playing on a paused system pauses at once";
}

TEST_F(SoundChannelTest, PitchVariationIsCappedAtFifty)
{
    // The variation is a percentage: 80 would allow factors from 0.2 to 1.8, but the cap keeps
    // them between 0.5 and 1.5.
    source.setPitchVariation(80);
    ASSERT_TRUE(channel.init(&source));
    // A fixed seed makes the 2000 draws the same in each run, so the check on the widest offset
    // cannot fail by chance.
    cRand::seed(1234);
    float widest = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        // Each call draws anew around 1.0. Were the draws applied on top of each other, the factor
        // would drift out of the range.
        channel.setParams();
        const float offset = std::fabs(source.getPitchFactor() - 1.0f);
        EXPECT_LE(offset, 0.5f + 1e-6f);
        EXPECT_GT(offset, 0.0f);
        widest = std::max(widest, offset);
    }
    EXPECT_GT(widest, 0.45f);

    // With no variation the draw is skipped, otherwise it would overwrite the pitch set by the
    // host.
    source.setPitchVariation(0);
    source.setPitchFactor(1.25f);
    channel.setParams();
    EXPECT_EQ(source.getPitchFactor(), 1.25f) << "no variation leaves the pitch alone";
}

// Playing and finished exclude each other, and setting one clears the other. The already-played
// bit outlasts both and goes away only with resetStatus.
TEST_F(SoundChannelTest, StateBits)
{
    channel.setPlaying();
    EXPECT_TRUE(channel.isPlaying() && channel.alreadyPlayed());
    channel.setstopAfterFade();
    EXPECT_TRUE(channel.stopAfterFade());
    channel.setFinished();
    EXPECT_TRUE(channel.isFinished());
    EXPECT_FALSE(channel.isPlaying());
    EXPECT_TRUE(channel.alreadyPlayed());
    channel.setPlaying();
    EXPECT_FALSE(channel.isFinished());
    channel.resetStatus();
    EXPECT_EQ(channel.getState(), 0u);
}

// Until init succeeds the channel has no source to forward to. Getters then return neutral values,
// setters have no effect, and getSoundParams refers to a set of default parameters.
TEST_F(SoundChannelTest, ForwardersWithoutSourceGiveDefaults)
{
    EXPECT_EQ(channel.getVolume1(), 0.0f);
    EXPECT_EQ(channel.getUniqueID(), 0u);
    EXPECT_EQ(channel.getNumChannels(), 0u);
    EXPECT_TRUE(channel.getResourceName().empty());
    EXPECT_EQ(channel.getSoundParams().flags, 0x207u);
    D3DXVECTOR3 position(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(channel.getPosition(position));
    EXPECT_FALSE(channel.setParams());
    EXPECT_FALSE(channel.updateVolume());
    channel.setVolume1(0.3f);

    source.setUniqueID(42);
    source.setResourceName("voice.wav");
    ASSERT_TRUE(channel.init(&source));
    EXPECT_EQ(channel.getUniqueID(), 42u);
    EXPECT_EQ(channel.getResourceName(), "voice.wav");
    channel.setVolume1(0.3f);
    EXPECT_EQ(source.getVolume1(), 0.3f);
    EXPECT_TRUE(channel.setPosition(D3DXVECTOR3(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(channel.getPosition(position));
    EXPECT_EQ(position.y, 2.0f);
}

using SoundChannelClock = RootFixture;

TEST_F(SoundChannelClock, PlayTimeComesFromRootsFrameTimer)
{
    // Turned on before Root is built, since Root's frame timer reads this clock. It starts well
    // above zero, so play time must be measured from play and not from the clock's origin.
    os::enableFakeClock(5000 * 1000000ull);
    {
        Root root(writeConfig(""), logPath(), false);
        LoadedSystem loaded;
        TestChannel channel(1, &loaded.system, true);
        iSoundSource source;
        ASSERT_TRUE(channel.init(&source));
        // These 100 ms lie between init and play and must not count: the first update reports 250
        // and not 350.
        os::sleepMilliseconds(100);
        ASSERT_TRUE(channel.play(0));
        os::sleepMilliseconds(250);
        channel.update(0.25f);
        EXPECT_EQ(source.getCurrentTimeMS(), 250u);
        os::sleepMilliseconds(40);
        channel.update(0.04f);
        EXPECT_EQ(source.getCurrentTimeMS(), 290u);

        // From here on the channel must leave the time alone, so the next 40 ms do not turn 290
        // into 330.
        source.setStream();
        os::sleepMilliseconds(40);
        channel.update(0.04f);
        EXPECT_EQ(source.getCurrentTimeMS(), 290u) << "a stream's time is its decoder's";
    }
    // The clock is global, so it is restored for later tests, after the block above has destroyed
    // Root and the channel.
    os::disableFakeClock();
}

} // namespace
