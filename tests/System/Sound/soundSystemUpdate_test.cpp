/*
 * Drives the sound system through play, stop and per-frame update with channels that record what
 * they are told instead of making sound. The usual path is to describe a source, play it, mark its
 * channel started or finished by hand, call update, and then look at the pools, the stream list
 * and the wait list. Time comes from the seconds passed to update or from the fake clock, so
 * nothing really waits. The fixture counts live channels in a static counter, which is why the
 * systems are locals of a test or of a helper it creates.
 */
#include "soundSystem.h"

#include "clock.h"
#include "soundChannel.h"
#include "soundSource.h"

#include "soundPlayFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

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

// Ten units along negative z. Sources described with a position take a 3D voice here; those
// described without one go to the 2D channels.
const D3DXVECTOR3 kAhead(0.0f, 0.0f, -10.0f);

struct SoundSystemUpdateTest : ::testing::Test
{
    void SetUp() override
    {
        // The counter is static, so a channel leaked by one test would otherwise fail the tests
        // after it.
        TestChannel::live() = 0;
        // Fades wait in 10 ms sleeps: a fake clock makes them instant and measurable.
        os::enableFakeClock(0);
    }
    void TearDown() override
    {
        os::disableFakeClock();
        // Runs after the locals of the test body are gone but before the fixture's own members
        // are. A system held as a fixture member would still own its channels here and fail the
        // check.
        EXPECT_EQ(TestChannel::live(), 0) << "every channel is deleted with its system";
    }

    SoundLogCapture log;
    const std::vector<uint8_t> wav = makeWav(2);
    const std::vector<uint8_t> mono = makeWav(1);
};

// One 3D voice, busy with a sound that cannot be taken.
struct OneBusyVoice
{
    explicit OneBusyVoice(const std::vector<uint8_t>& mono)
    {
        describe(busy, mono, "busy.wav", 50, kAhead);
        // Lower numbers are more urgent, so no newcomer can rank above 0.
        busy.getSoundParams().priority = ePriority(0);
        // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor cannot
        // do that. The channel is therefore tested for null before it is used.
        EXPECT_TRUE(device.system.play(&busy));
        if (RecordingChannel* channel = device.system.channelOf(50))
            channel->start();
    }
    // One 3D voice, with id 1, and three 2D channels: a second 3D sound has to wait.
    LoadedPlaySystem device{smallDevice(1, 3)};
    iSoundSource busy;
};

TEST_F(SoundSystemUpdateTest, StreamsAreDrainedThenDeletedAndTheirVoiceReturned)
{
    LoadedPlaySystem device;
    const std::vector<uint8_t> ogg = readFixture("mono.ogg");
    sSoundParams params;
    params.loops = 3;
    iSoundSource source(params);
    describe(source, ogg, "m.ogg", 4);
    ASSERT_TRUE(device.system.play(&source));
    RecordingChannel* channel = device.system.channelOf(4);
    ASSERT_NE(channel, nullptr);
    channel->start();
    channel->drain = 0xF;
    // Fifty updates add up to 1 s, less than the 1.5 s of sound in three passes, yet the whole
    // stream must have reached the channel by then.
    for (int frame = 0; frame < 50; ++frame)
        device.system.update(0.02f);
    // One pass is 11025 samples of two bytes, 22050 bytes, so three passes make 66150.
    EXPECT_EQ(channel->pcm.size(), 3 * 22050u) << "three passes of 0.5 s of mono at 22050 Hz";
    EXPECT_TRUE(device.system.isSoundSourcePlaying(&source)) << "until the device has played it out";

    // Taken while the stream still holds its channel, so that its return shows as one more.
    const size_t free2D = device.system.free2D().size();
    channel->finish();
    device.system.update(0.02f);
    EXPECT_TRUE(device.system.streams().empty());
    EXPECT_TRUE(SoundLogCapture::saw("cFinishedDestroy: destroyed vorbis stream #"));
    EXPECT_EQ(device.system.getNumPlayingChannels(), 0u);
    EXPECT_EQ(device.system.free2D().size(), free2D + 1);
    EXPECT_EQ(channel->getSoundSource(), nullptr) << "a pooled channel plays nothing";
}

TEST_F(SoundSystemUpdateTest, FinishedVoicesGoBackToThePoolTheyCameFrom)
{
    LoadedPlaySystem device;
    iSoundSource placed, flat, clipLike;
    describe(placed, mono, "p.wav", 1, kAhead);
    describe(flat, wav, "f.wav", 2);
    ASSERT_TRUE(device.system.play(&placed));
    ASSERT_TRUE(device.system.play(&flat));
    // A 2D channel playing a mono source that is not forced to 2D counts itself as 3D, as a clip's does.
    TestChannel* clipChannel = device.system.takeChannel(false);
    describe(clipLike, mono, "c.wav", 3);
    clipLike.setNumChannels(1);
    // Calls init on the channel directly, since play would choose a voice from the 3D pool for a
    // mono source.
    ASSERT_TRUE(clipChannel->init(&clipLike));
    ASSERT_TRUE(clipChannel->is3DChannel());

    // Both sizes are read with the three channels out, so the differences below are exactly what
    // update put back.
    const size_t free3D = device.system.free3D().size(), free2D = device.system.free2D().size();
    for (uint32_t id : {1u, 2u, 3u})
        device.system.channelOf(id)->finish();
    device.system.update(0.01f);
    EXPECT_EQ(device.system.getNumPlayingChannels(), 0u);
    EXPECT_EQ(device.system.free3D().size(), free3D + 1);
    // Two come back: the flat sound's and the clip-like one's. Sorting by is3DChannel() would send
    // the second into the 3D pool, from where it would later be handed out as a 3D voice.
    EXPECT_EQ(device.system.free2D().size(), free2D + 2);
    for (iSoundChannel* channel : device.system.free3D())
        EXPECT_LE(channel->getChannel(), 4u) << "only 3D voices in the 3D pool";
}

TEST_F(SoundSystemUpdateTest, AStolenIntoCrossfadeVoiceGoesBackToThe3DPool)
{
    // Voices 1 to 4, 2D channels 5 to 7 and a spare crossfade voice right after them.
    KelTest::PlaySystem system;
    // The spares are set before initSoundSystem, which makes the channels.
    system.crossfadeSpares = 1;
    system.crossfadeFirstId = 8;
    system.setLoadedForTest();
    ASSERT_TRUE(system.initSoundSystem(smallDevice(4, 3)));
    std::vector<iSoundSource> busy(4);
    for (uint32_t i = 0; i < 4; ++i) {
        describe(busy[i], mono, "busy.wav", 10 + i, kAhead);
        // 14 is low enough for the urgent sound to push one of these out. All four are started, so
        // no voice is free and the new sound has to take the spare.
        busy[i].getSoundParams().priority = ePriority(14);
        ASSERT_TRUE(system.play(&busy[i]));
        system.channelOf(10 + i)->start();
    }
    iSoundSource urgent;
    describe(urgent, mono, "urgent.wav", 1, kAhead);
    ASSERT_TRUE(system.play(&urgent));
    ASSERT_EQ(system.getChannelID(1), 8u) << "the new sound plays on the spare it took";

    system.channel(8)->finish();
    // Id 8 lies above both the voices (1 to 4) and the 2D channels (5 to 7). A sort by id range
    // would put it among the 2D channels, so update has to go by the kind of channel.
    system.update(0.01f);
    const auto hasId8 = [](const std::deque<iSoundChannel*>& pool) {
        return std::any_of(pool.begin(), pool.end(), [](const iSoundChannel* channel) { return channel->getChannel() == 8; });
    };
    EXPECT_TRUE(hasId8(system.free3D())) << "a 3D voice, whatever its id";
    EXPECT_FALSE(hasId8(system.free2D()));
}

TEST_F(SoundSystemUpdateTest, AWaitingSoundCountsAsPlayingAndCanBeStopped)
{
    OneBusyVoice one(mono);
    LoadedPlaySystem& device = one.device;

    auto late = std::make_unique<iSoundSource>();
    describe(*late, mono, "late.wav", 7, kAhead);
    late->setPriorityWait();
    // play returns false for a sound that was only put on the wait list, so false alone does not
    // mean that the source is free again.
    EXPECT_FALSE(device.system.play(late.get()));
    EXPECT_TRUE(device.system.isSoundSourcePlaying(late.get())) << "the system still holds it";

    EXPECT_TRUE(device.system.stop(late.get(), 0));
    EXPECT_TRUE(device.system.waitList().empty());
    EXPECT_FALSE(device.system.isSoundSourcePlaying(late.get()));
    // Idle, so the host may free it; the next free voice must not start it.
    late.reset();
    // Frees the only voice, which is when the wait list is retried. An entry left behind by stop
    // would now point to a deleted source.
    device.system.channel(1)->finish();
    device.system.update(0.01f);
    EXPECT_EQ(device.system.getChannelID(7), 0u);
    EXPECT_EQ(device.system.getNumPlayingChannels(), 0u);
}

TEST_F(SoundSystemUpdateTest, TheWaitListRetriesTheHighestPriorityFirst)
{
    OneBusyVoice one(mono);
    LoadedPlaySystem& device = one.device;

    // Sounds 2 and 4 share priority 3, so the one played first goes first. Sound 3 with 14
    // follows, and sound 1 with 15 stays although it was the first to wait. The expected order is
    // 2, 4, 3.
    struct Waiting
    {
        uint32_t id;
        unsigned priority;
    } waiting[] = {{1, 15}, {2, 3}, {3, 14}, {4, 3}};
    std::vector<iSoundSource> sources(4);
    for (size_t i = 0; i < 4; ++i) {
        describe(sources[i], mono, "w.wav", waiting[i].id, kAhead);
        sources[i].getSoundParams().priority = ePriority(waiting[i].priority);
        sources[i].setPriorityWait();
        EXPECT_FALSE(device.system.play(&sources[i]));
    }
    ASSERT_EQ(device.system.waitList().size(), 4u);

    // Each time the voice comes free, the next in order gets it.
    for (uint32_t expected : {2u, 4u, 3u}) {
        device.system.channel(1)->finish();
        // A single update has to collect the finished voice and then retry the list. In the
        // opposite order the sound would start one frame late and this check would fail.
        device.system.update(0.01f);
        EXPECT_NE(device.system.getChannelID(expected), 0u) << "sound " << expected;
    }
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::update: sound #2 removed from waitlist.\n"));
    device.system.channel(1)->finish();
    // Several frames with the voice free, so a start that only came later would show too.
    for (int frame = 0; frame < 3; ++frame)
        device.system.update(0.01f);
    EXPECT_EQ(device.system.getChannelID(1), 0u) << "priority 15 never leaves the list";
    EXPECT_EQ(device.system.waitList(), (std::vector<iSoundSource*>{&sources[0]}));
}

TEST_F(SoundSystemUpdateTest, SurplusChannelsAreFreedEveryTwentySeconds)
{
    // The base channels have ids 5 to 34. Taking 31 empties the pool and makes one more, with id
    // 35.
    LoadedPlaySystem device(smallDevice(4, 30));
    TestChannel* extra = device.system.takeChannel(false);
    for (size_t i = 0; i < 30; ++i)
        device.system.takeChannel(false);
    ASSERT_EQ(device.system.num2D51Channels(), 31u) << "one made on demand";
    for (unsigned id = 5; id <= 35; ++id)
        device.system.stopChannel(id, 0);
    (void)extra;
    // One long step passes the 20 s mark once and leaves 25 - 20 = 5 s on the timer. All 31
    // channels are idle by now, but only the one above the base count of 30 is deleted.
    device.system.update(25.0f);
    EXPECT_EQ(device.system.num2D51Channels(), 30u);
    EXPECT_FLOAT_EQ(device.system.surplusTimer(), 5.0f);
}

TEST_F(SoundSystemUpdateTest, AFadingStopKeepsTheChannelUnlessPaused)
{
    LoadedPlaySystem device;
    iSoundSource a;
    describe(a, wav, "a.wav", 1);
    ASSERT_TRUE(device.system.play(&a));
    const unsigned id = device.system.getChannelID(1);
    EXPECT_TRUE(device.system.stopChannel(id, 400));
    EXPECT_EQ(device.system.channel(id)->stops.back(), 400u);
    EXPECT_NE(device.system.channel(id), nullptr) << "fading out";
    device.system.setPause(true);
    // Same id and same fade time as before; the pause alone makes the difference.
    EXPECT_TRUE(device.system.stopChannel(id, 400));
    EXPECT_EQ(device.system.channel(id), nullptr) << "paused: returned at once";
    EXPECT_FALSE(device.system.stopChannel(id, 0)) << "nothing in use under that id";
    // An id far beyond the table has to be refused before it is used as an index.
    EXPECT_FALSE(device.system.stopChannel(9999, 0));
}

TEST_F(SoundSystemUpdateTest, WaitForFadeSleepsInTenMillisecondSteps)
{
    LoadedPlaySystem device;
    // 400 ms takes 41 sleeps of 10 ms, one more than the fade itself, hence 410. 9000 ms is cut to
    // 5000 and takes 501 sleeps, hence 5010. 0 returns without sleeping.
    struct Case
    {
        unsigned ms;
        uint64_t sleptMs;
    } cases[] = {{0, 0}, {400, 410}, {9000, 5010}};
    for (const Case& c : cases) {
        // Set back for each case, so the clock afterwards shows the time slept in that case alone.
        os::setFakeClockNanoseconds(0);
        device.system.waitForFade(c.ms);
        EXPECT_EQ(os::monotonicMilliseconds(), c.sleptMs) << c.ms;
    }
}

TEST_F(SoundSystemUpdateTest, FadesReachTheChannelsOfTheirSound)
{
    LoadedPlaySystem device;
    iSoundSource a, b;
    describe(a, wav, "a.wav", 1);
    describe(b, wav, "b.wav", 2);
    ASSERT_TRUE(device.system.play(&a));
    ASSERT_TRUE(device.system.play(&b));
    RecordingChannel* ca = device.system.channelOf(1);
    RecordingChannel* cb = device.system.channelOf(2);
    // A time of 0 still gives a finite rate, negative because the volume goes down.
    EXPECT_TRUE(device.system.fadeOut(2, 0.25f, 0, false));
    EXPECT_TRUE(cb->isFadingDown());
    EXPECT_FLOAT_EQ(cb->getFadeRate(), -1.0f);
    EXPECT_FALSE(ca->isFadingDown());
    // Id 0 addresses all playing sounds, so the second channel turns from fading down to fading
    // up. 500 ms gives a rate of 1000 / 500 = 2 per second.
    EXPECT_TRUE(device.system.fadeIn(0, 1.0f, 500, false));
    for (RecordingChannel* channel : {ca, cb}) {
        EXPECT_TRUE(channel->isFadingUp());
        EXPECT_FLOAT_EQ(channel->getFadeRate(), 2.0f);
    }
    EXPECT_FALSE(device.system.fadeIn(77, 1.0f, 500, true)) << "no such sound";
}

TEST_F(SoundSystemUpdateTest, DuckingFollowsTheCounterAsRequestsStop)
{
    LoadedPlaySystem device;
    iSoundSource music, voice1, voice2;
    describe(music, wav, "music.wav", 1);
    describe(voice1, wav, "v1.wav", 2);
    describe(voice2, wav, "v2.wav", 3);
    // The flag has to be on the source before play, which is where the request is counted.
    for (iSoundSource* voice : {&voice1, &voice2})
        voice->getSoundParams().flags |= sSoundParams::DUCKING_REQUESTED;
    for (iSoundSource* source : {&music, &voice1, &voice2})
        ASSERT_TRUE(device.system.play(source));
    RecordingChannel* background = device.system.channelOf(1);
    // The first step stops nothing and checks the state after play. The background stays at 0.6
    // while one request is left and returns to 1.0 only when the counter reaches 0.
    struct Step
    {
        iSoundSource* stopped;
        unsigned counter;
        float target;
    } steps[] = {{nullptr, 2, 0.6f}, {&voice1, 1, 0.6f}, {&voice2, 0, 1.0f}};
    for (const Step& step : steps) {
        if (step.stopped) {
            ASSERT_TRUE(device.system.stop(step.stopped, 0));
        }
        EXPECT_EQ(device.system.getDuckingCounter(), step.counter);
        EXPECT_FLOAT_EQ(background->getDuckingTarget(), step.target) << "counter " << step.counter;
    }
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::stopChannel(): duckingcounter--\n"));
}

TEST_F(SoundSystemUpdateTest, StopAllEmptiesTheGroupAndItsWaitingSounds)
{
    // With a single 3D voice the second placed sound has to wait, so group 2 is spread over a
    // channel, the wait list and a stream.
    LoadedPlaySystem device(smallDevice(1, 3));
    const std::vector<uint8_t> ogg = readFixture("stereo.ogg");
    iSoundSource busy, waiting, streamed, other;
    describe(busy, mono, "busy.wav", 1, kAhead);
    busy.getSoundParams().priority = ePriority(0);
    busy.getSoundParams().soundGroup = 2;
    describe(waiting, mono, "wait.wav", 2, kAhead);
    waiting.getSoundParams().soundGroup = 2;
    waiting.setPriorityWait();
    describe(streamed, ogg, "s.ogg", 3);
    streamed.getSoundParams().soundGroup = 2;
    describe(other, wav, "other.wav", 4);
    other.getSoundParams().soundGroup = 5;
    ASSERT_TRUE(device.system.play(&busy));
    device.system.channelOf(1)->start();
    EXPECT_FALSE(device.system.play(&waiting));
    ASSERT_TRUE(device.system.play(&streamed));

    EXPECT_TRUE(device.system.stopAll(2));
    EXPECT_TRUE(device.system.waitList().empty());
    EXPECT_TRUE(device.system.streams().empty());
    EXPECT_EQ(device.system.getChannelID(1), 0u);
    EXPECT_EQ(device.system.getChannelID(3), 0u);
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::stopAll: stopped soundgroup 2.\n"));
    ASSERT_TRUE(device.system.play(&other));
    // Group 0 means all groups: the sound stopped here belongs to group 5.
    EXPECT_TRUE(device.system.stopAll(0));
    EXPECT_EQ(device.system.getNumPlayingChannels(), 0u);
    EXPECT_EQ(device.system.getDuckingCounter(), 0u);
}

TEST_F(SoundSystemUpdateTest, StoppingWhatIsNotPlayingSaysSo)
{
    LoadedPlaySystem device;
    iSoundSource ghost;
    describe(ghost, wav, "ghost.wav", 12);
    EXPECT_FALSE(device.system.stop(&ghost, 0));
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::stop - could not find soundsource #12 (ghost.wav)!\n"));
    // Marked as a stream, the same source is looked for among the streams and then among the
    // clips, and each search logs its own failure.
    ghost.setStream();
    EXPECT_FALSE(device.system.stop(&ghost, 0));
    EXPECT_TRUE(SoundLogCapture::saw("destroyVorbis() #1: soundsource handle not found in vVorbis! ("));
    EXPECT_TRUE(SoundLogCapture::saw("destroySoundClip() #1: soundsource handle not found in vClips! ("));
}

TEST_F(SoundSystemUpdateTest, AStreamStoppedWithAFadeStaysUntilItsVoiceHasFinished)
{
    LoadedPlaySystem device;
    const std::vector<uint8_t> ogg = readFixture("stereo.ogg");
    iSoundSource source;
    describe(source, ogg, "s.ogg", 8);
    ASSERT_TRUE(device.system.play(&source));
    RecordingChannel* channel = device.system.channelOf(8);
    channel->start();
    EXPECT_TRUE(device.system.stop(&source, 300));
    EXPECT_EQ(channel->stops.back(), 300u);
    // The channel has not finished, so this update must keep the stream; deleting it now would cut
    // the fade short.
    device.system.update(0.01f);
    EXPECT_EQ(device.system.streams().size(), 1u);
    channel->finish();
    device.system.update(0.01f);
    EXPECT_TRUE(device.system.streams().empty());
    EXPECT_EQ(device.system.getNumPlayingChannels(), 0u);
}

} // namespace
