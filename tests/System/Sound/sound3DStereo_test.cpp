/*
 * Checks sounds that are split over several voices: a source with two files played from a left and
 * a right virtual speaker, and a source whose companion file feeds the LFE voice. Tests hand a
 * source to the play system, let update run and then look at the object the system built, at its
 * voices and at the source's playing counter. Two tests take voices from the system and call open
 * themselves, to reach missing arguments and stream setups directly. Live channels are counted
 * over each test, so a voice that its system does not delete shows up in teardown.
 */
#include "sound3DStereo.h"

#include "soundChannel.h"
#include "soundSubwoofer.h"

#include "soundPlayFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kel;
using KelTest::describe;
using KelTest::LoadedPlaySystem;
using KelTest::makeWav;
using KelTest::readFixture;
using KelTest::RecordingChannel;
using KelTest::smallDevice;
using KelTest::SoundLogCapture;
using KelTest::TestChannel;

namespace {

// The difference needs a named local because D3DXVec3Dot takes pointers. Equal vectors give
// exactly 0, which the speaker test relies on when it compares with EXPECT_EQ.
float distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 d = a - b;
    return std::sqrt(D3DXVec3Dot(&d, &d));
}

struct Sound3DStereoTest : ::testing::Test
{
    // The count is static and shared by every TestChannel, so it is reset here to keep one test's
    // leftovers out of the next.
    void SetUp() override { TestChannel::live() = 0; }
    // Runs after the test body has returned, when the systems declared in it are already
    // destroyed.
    void TearDown() override { EXPECT_EQ(TestChannel::live(), 0) << "every channel is deleted with its system"; }

    // A two-file stereo request: the left file as data, the right one as companion data.
    void describeStereo(iSoundSource& source, uint32_t uniqueId, const D3DXVECTOR3& position)
    {
        describe(source, left, "left.wav", uniqueId, position);
        source.setCompanionName("right.wav");
        // The source keeps this pointer instead of a copy: the voice tests later compare what is
        // played with right.data(). The buffer must therefore outlive every source described here.
        source.setCompanionData(right.data(), uint32_t(right.size()));
        source.set3DStereo();
        source.getSoundParams().maxDistance = 100.0f; // speakers spread out up to 50 units away
    }

    SoundLogCapture log;
    // Fixture members, so they live longer than the sources and systems inside the test bodies
    // that point into them.
    const std::vector<uint8_t> left = makeWav(1, 16, 64), right = makeWav(1, 16, 32);
};

TEST_F(Sound3DStereoTest, VirtualSpeakersSpreadAroundTheListener)
{
    // Off the origin, so a speaker placed relative to the world instead of the listener would miss
    // the expected x values.
    const D3DXVECTOR3 listener(5.0f, 0.0f, 0.0f);
    // With maxDistance 100 the spread ends at 50 units. The cases lie at distances 0, 25 and 80:
    // full spread, partial spread and none.
    struct Case
    {
        const char* name;
        D3DXVECTOR3 source;
    } cases[] = {
        {"at the listener", listener},
        {"half way out", D3DXVECTOR3(5.0f, 0.0f, -25.0f)},
        {"beyond half the maximum distance", D3DXVECTOR3(5.0f, 0.0f, -80.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedPlaySystem device;
        // Facing -z with y up puts the listener's right on +x, and the sounds straight ahead. The
        // two speakers then differ in x alone.
        device.system.setListener(listener, D3DXVECTOR3(0.0f, 0.0f, -1.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
        iSoundSource source;
        describeStereo(source, 1, c.source);
        ASSERT_TRUE(device.system.play(&source));
        ASSERT_EQ(device.system.stereo().size(), 1u);
        device.system.update(0.0f);
        const iSound3DStereo& object = *device.system.stereo()[0];
        const D3DXVECTOR3 a = object.getLeftSource().getPosition(), b = object.getRightSource().getPosition();
        EXPECT_FALSE(object.getLeftSource().isParamChanged()) << "the voices took the new places in the same update";
        const float d = distance(c.source, listener);
        // Only the case at 80 units comes here. Both speakers must sit exactly on the source, and
        // the right one is muted so that the sound is not heard twice from one spot.
        if (d > 50.0f) {
            EXPECT_EQ(distance(a, c.source), 0.0f);
            EXPECT_EQ(distance(b, c.source), 0.0f);
            EXPECT_EQ(object.getRightSource().getVolume1(), 0.0f) << "one speaker is enough";
            continue;
        }
        // At distance d the speakers stand (50 - 200) * d / 50 + 200 units from the listener,
        // mirrored across the line from the listener to the sound; the right one is on the listener's right.
        const float reach = (50.0f - 200.0f) * d / 50.0f + 200.0f;
        // At 25 units the reach is -150 * 25 / 50 + 200 = 125; at the listener it is the full 200.
        EXPECT_NEAR(distance(a, listener), reach, 1e-3f);
        EXPECT_NEAR(distance(b, listener), reach, 1e-3f);
        // The sound shares the listener's x, so mirroring means opposite x offsets and the same z.
        EXPECT_NEAR(a.x - listener.x, -(b.x - listener.x), 1e-3f);
        EXPECT_NEAR(a.z, b.z, 1e-3f);
        EXPECT_GT(b.x, a.x);
        EXPECT_EQ(object.getRightSource().getVolume1(), source.getVolume1());
        // At distance 0 there is no line from listener to sound to mirror across. The speakers
        // must still land straight left and right: 5 - 200 = -195 and 5 + 200 = 205.
        if (d == 0.0f) {
            EXPECT_NEAR(a.x, -195.0f, 1e-3f);
            EXPECT_NEAR(b.x, 205.0f, 1e-3f);
        }
    }
}

// Each side needs a voice of its own, and the LFE flag adds a third. A source without a position
// still gets two voices, but plain 2D ones.
TEST_F(Sound3DStereoTest, EachFilePlaysOnItsOwnVoice)
{
    struct Case
    {
        const char* name;
        bool positioned;
        bool subwoofer;
        unsigned voices;
    } cases[] = {
        {"placed", true, false, 2},
        {"placed with LFE", true, true, 3},
        {"flat", false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedPlaySystem device;
        iSoundSource source;
        // A position at the origin counts as no position, which is how the flat case ends up
        // without 3D voices.
        describeStereo(source, 1, c.positioned ? D3DXVECTOR3(0.0f, 0.0f, -10.0f) : D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        if (c.subwoofer)
            source.set3DSubwoofer();
        ASSERT_TRUE(device.system.play(&source));
        EXPECT_EQ(device.system.getNumPlayingChannels(), c.voices);
        // The counter follows the play request and not the voices: it is 1 even when three voices
        // run.
        EXPECT_EQ(source.getPlayingCounter(), 1u);
        const iSound3DStereo& object = *device.system.stereo()[0];
        uint32_t size = 0;
        EXPECT_EQ(object.getRightChannel()->getSoundSource()->getData(size), right.data())
            << "the right voice plays the companion data";
        EXPECT_EQ(object.getRightChannel()->getResourceName(), "right.wav");
        // On this device the channel numbers up to 4 are the 3D voices.
        EXPECT_EQ(object.getLeftChannel()->getChannel() <= 4, c.positioned) << "3D voices only for a placed sound";
        // Without a position nothing in space separates the sides, so each one is bound to a
        // single front speaker.
        if (!c.positioned) {
            EXPECT_TRUE(object.getLeftSource().isFrontLeftOnly());
            EXPECT_TRUE(object.getRightSource().isFrontRightOnly());
        }
        if (c.subwoofer) {
            ASSERT_NE(object.getLFEChannel(), nullptr);
            EXPECT_EQ(object.getLFEChannel()->getTypeDesc(), "LFE");
            EXPECT_TRUE(object.getLFESource().isLFEOnly());
        }
    }
}

TEST_F(Sound3DStereoTest, AFinishedVoiceEndsTheWholeSource)
{
    LoadedPlaySystem device;
    iSoundSource source;
    describeStereo(source, 6, D3DXVECTOR3(0.0f, 0.0f, -10.0f));
    ASSERT_TRUE(device.system.play(&source));
    // Taken while both 3D voices are in use, so getting them back must raise the number by exactly
    // two.
    const size_t free3D = device.system.free3D().size();
    // Only the left voice ends by itself; the right one has to be stopped by the system. The cast
    // reaches finish(), which belongs to the test channel.
    static_cast<RecordingChannel*>(device.system.stereo()[0]->getLeftChannel())->finish();
    device.system.update(0.01f); // the finished voice goes back
    device.system.update(0.01f); // the source sees it and stops the other
    EXPECT_TRUE(device.system.stereo().empty());
    EXPECT_TRUE(SoundLogCapture::saw("cFinishedDestroy: destroyed 3DStereo #6.\n"));
    EXPECT_EQ(device.system.getNumPlayingChannels(), 0u);
    EXPECT_EQ(device.system.free3D().size(), free3D + 2);
    EXPECT_EQ(source.getPlayingCounter(), 0u) << "lowered once, not once per close";
}

TEST_F(Sound3DStereoTest, DuckingOutlastsAStereoSourceThatAskedForIt)
{
    LoadedPlaySystem device;
    const std::vector<uint8_t> flat = makeWav(2);
    iSoundSource music, voice, stereo;
    describe(music, flat, "music.wav", 1);
    describe(voice, flat, "voice.wav", 2);
    describeStereo(stereo, 3, D3DXVECTOR3(0.0f, 0.0f, -10.0f));
    // Two sources ask for ducking, while the music does not and is the one being lowered.
    for (iSoundSource* source : {&voice, &stereo})
        source->getSoundParams().flags |= sSoundParams::DUCKING_REQUESTED;
    for (iSoundSource* source : {&music, &voice, &stereo})
        ASSERT_TRUE(device.system.play(source));
    // The stereo source holds two voices but a single ducking request. If each closing voice took
    // a request back, both would be gone here and the music would come up too early.
    ASSERT_TRUE(device.system.stop(&stereo, 0));
    EXPECT_TRUE(device.system.isDuckingRequested()) << "the voice still asks for it";
    EXPECT_TRUE(device.system.channelOf(1)->isDucked());
    ASSERT_TRUE(device.system.stop(&voice, 0));
    EXPECT_FALSE(device.system.isDuckingRequested());
    EXPECT_FALSE(device.system.channelOf(1)->isDucked());
}

TEST_F(Sound3DStereoTest, OpenNeedsASourceAndBothSides)
{
    LoadedPlaySystem device;
    iSoundSource source;
    describeStereo(source, 1, D3DXVECTOR3(0.0f, 0.0f, -10.0f));
    TestChannel* leftVoice = device.system.takeChannel(true);
    TestChannel* rightVoice = device.system.takeChannel(true);
    // Declared after the system it points to, and therefore destroyed before it.
    iSound3DStereo stereo(&device.system);
    // Each call leaves out one required argument and keeps the others valid, so the refusal has a
    // single cause. The LFE voice and the streams are optional.
    EXPECT_FALSE(stereo.open(&source, leftVoice, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(stereo.open(nullptr, leftVoice, rightVoice, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(leftVoice->isChannelInited()) << "nothing changed";
    // An object that was never opened must still answer: play fails and the getters return zero.
    EXPECT_FALSE(stereo.play());
    EXPECT_EQ(stereo.getUniqueID(), 0u);
    EXPECT_EQ(stereo.getMaxDistance(), 0.0f);

    iSound3DSubwoofer subwoofer(&device.system);
    // A main voice alone is refused, because the LFE voice is the reason for this object to exist.
    EXPECT_FALSE(subwoofer.open(&source, leftVoice, nullptr, nullptr, nullptr));
    EXPECT_FALSE(subwoofer.isOpened());
    EXPECT_FALSE(leftVoice->isChannelInited());
}

TEST_F(Sound3DStereoTest, ASubwooferFeedsTheCompanionToTheLFEOnly)
{
    struct Case
    {
        const char* name;
        bool multichannel;
        unsigned voices;
    } cases[] = {{"multichannel", true, 2}, {"stereo device", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedPlaySystem device(smallDevice(), 0, c.multichannel);
        iSoundSource source;
        describe(source, left, "main.wav", 3, D3DXVECTOR3(0.0f, 0.0f, -10.0f));
        source.setCompanionName("rumble.wav");
        source.setCompanionData(right.data(), uint32_t(right.size()));
        // Without set3DStereo the companion file is not a right side: it becomes the input of the
        // LFE voice.
        source.set3DSubwoofer();
        ASSERT_TRUE(device.system.play(&source));
        EXPECT_EQ(device.system.getNumPlayingChannels(), c.voices);
        EXPECT_EQ(device.system.subwoofers().size(), c.multichannel ? 1u : 0u);
        // A device without multichannel output has no use for the LFE feed. The system clears the
        // flag on the caller's source and plays the main file on one voice. No subwoofer object
        // exists then, so the checks below must be skipped.
        if (!c.multichannel) {
            EXPECT_FALSE(source.is3DSubwoofer()) << "plays as a plain sound";
            continue;
        }
        const iSound3DSubwoofer& object = *device.system.subwoofers()[0];
        EXPECT_EQ(object.getMainChannel()->getSoundSource(), &source);
        EXPECT_EQ(object.getMainChannel()->getTypeDesc(), "3D");
        const iSoundSource* lfe = object.getLFEChannel()->getSoundSource();
        // The main voice plays the caller's source, the LFE voice a second source stored inside
        // the object. That one depends on the object staying alive while the voice plays.
        ASSERT_EQ(lfe, &object.getLFESource());
        uint32_t size = 0;
        EXPECT_EQ(lfe->getData(size), right.data());
        EXPECT_EQ(lfe->getResourceName(), "rumble.wav");
        EXPECT_TRUE(lfe->isLFEOnly());
        EXPECT_FALSE(lfe->has3DInformation());
        EXPECT_EQ(object.getLFEChannel()->getTypeDesc(), "LFE");

        // The stop closes both voices and removes the object within the call, without an update.
        // Neither object nor lfe may be used after it.
        EXPECT_TRUE(device.system.stop(&source, 0));
        EXPECT_TRUE(device.system.subwoofers().empty());
        EXPECT_EQ(device.system.getNumPlayingChannels(), 0u);
        EXPECT_EQ(source.getPlayingCounter(), 0u);
    }
}

TEST_F(Sound3DStereoTest, StreamsFeedBothSidesAndStayUntilTheSourceEnds)
{
    LoadedPlaySystem device;
    const std::vector<uint8_t> ogg = readFixture("mono.ogg");
    iSoundSource source;
    describe(source, ogg, "left.ogg", 9, D3DXVECTOR3(0.0f, 0.0f, -10.0f));
    source.setCompanionName("right.ogg");
    source.setCompanionData(ogg.data(), uint32_t(ogg.size()));
    source.set3DStereo();
    RecordingChannel* leftVoice = static_cast<RecordingChannel*>(device.system.takeChannel(true));
    RecordingChannel* rightVoice = static_cast<RecordingChannel*>(device.system.takeChannel(true));
    iSoundVorbis* leftStream = device.system.createVorbisStream();
    iSoundVorbis* rightStream = device.system.createVorbisStream();
    iSound3DStereo* stereo = device.system.create3DStereo();
    ASSERT_TRUE(stereo->open(&source, leftVoice, rightVoice, nullptr, leftStream, rightStream, nullptr));
    // While attached to the stereo source the streams are not stand-alone, so their end is tied to
    // that source.
    EXPECT_FALSE(leftStream->isStandAlone());
    EXPECT_FALSE(leftVoice->fills.empty()) << "filled ahead of play";
    EXPECT_FALSE(rightVoice->fills.empty());
    ASSERT_TRUE(stereo->play());
    // One finished side is enough to end the pair, as with sounds that are not streamed.
    leftVoice->finish();
    device.system.update(0.01f);
    EXPECT_TRUE(device.system.stereo().empty());
    // The streams outlive their source: marked stand-alone, the update deletes them once their voices are done.
    device.system.update(0.01f);
    EXPECT_TRUE(device.system.streams().empty());
    EXPECT_EQ(device.system.getNumPlayingChannels(), 0u);
}

} // namespace
