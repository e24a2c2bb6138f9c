/*
 * Checks clips, sounds whose bytes a plug-in writes into a ring buffer that a channel drains. The
 * system creates a clip with its channel; open then adds the source and the ring. A play call is
 * only a request: the channel starts in a later update, or at once if the plug-in has already
 * reported ready. From then on update advances the time, passes volume changes on, and closes the
 * clip once its channel has finished.
 */
#include "soundClip.h"

#include "soundChannel.h"
#include "soundSource.h"

#include "testSoundDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

using namespace Kel;
using KelTest::LoadedSystem;
using KelTest::SoundLogCapture;
using KelTest::TestChannel;

namespace {

struct SoundClipTest : ::testing::Test
{
    SoundLogCapture log;
    // The host keeps its sources alive while the system plays them.
    iSoundSource source;
    // Both source members come before the system, so they are destroyed after it. A deque does not
    // move its elements when it grows at the end, so clips opened earlier keep valid pointers; a
    // vector could move them.
    std::deque<iSoundSource> more;
    LoadedSystem loaded;

    void SetUp() override
    {
        source.setUniqueID(31);
        source.setResourceName("speech");
    }

    iSoundClip* makeClip(bool multichannel = false) { return loaded.system.createSoundClip(multichannel); }
    // The cast holds because the loaded system creates its channels as TestChannel.
    TestChannel* channelOf(iSoundClip* clip) { return static_cast<TestChannel*>(clip->getChannel()); }
};

TEST_F(SoundClipTest, RingSizeMustBeAPowerOfTwo)
{
    // 49152 is 32768 + 16384, so two bits are set and it is refused. 1u << 31 is a power of two,
    // but one more than a signed 32-bit int can hold.
    struct Case
    {
        const char* name;
        unsigned ringSize;
        bool opens;
    };
    const Case cases[] = {
        {"49152", 49152, false},
        {"65536", 65536, true},
        {"zero", 0, false},
        {"beyond the ring's range", 1u << 31, false},
    };
    for (const Case& c : cases) {
        iSoundSource& request = more.emplace_back();
        request.setResourceName("clip");
        iSoundClip* clip = makeClip();
        ASSERT_NE(clip, nullptr) << c.name;
        // Dropped so that a failure message from the previous case is not taken for one of this
        // case.
        SoundLogCapture::lines().clear();
        EXPECT_EQ(clip->open(&request, c.ringSize), c.opens) << c.name;
        EXPECT_EQ(clip->isOpened(), c.opens) << c.name;
        EXPECT_EQ(SoundLogCapture::saw("iSoundClip::open(\"clip\") ringbuffer init failed!\n"), !c.opens) << c.name;
        EXPECT_EQ(request.isStream(), c.opens) << c.name << ": a failed open leaves the source as it was";
        EXPECT_EQ(clip->getWriteable(), c.opens ? c.ringSize : 0u) << c.name;
    }
}

TEST_F(SoundClipTest, OpenAttachesTheSourceToTheChannel)
{
    iSoundClip* clip = makeClip(true);
    ASSERT_NE(clip, nullptr);
    // A null source is refused without using the clip up: the next open on it succeeds.
    EXPECT_FALSE(clip->open(nullptr, 1024));
    source.getSoundParams().numChannels = 6;
    ASSERT_TRUE(clip->open(&source, 1024));
    EXPECT_TRUE(SoundLogCapture::saw("iSoundClip::open() successfully opened clip #31.\n"));
    // The block size grows with the channel count: 6 * 49152 = 294912 bytes.
    EXPECT_EQ(clip->getBlockSize(), 6u * 49152u);
    EXPECT_TRUE(source.isStream());
    EXPECT_TRUE(source.is51Sound()) << "a multichannel clip";
    EXPECT_EQ(clip->getChannel()->getSoundSource(), &source);
    EXPECT_EQ(clip->getUniqueID(), 31u);
    EXPECT_FALSE(clip->open(&source, 1024)) << "open already";

    // Without a channel the clip is invalid, and asking for multichannel does not change what it
    // reports.
    iSoundClip invalid(&loaded.system, nullptr, true);
    EXPECT_FALSE(invalid.isValid());
    EXPECT_FALSE(invalid.isMultiChannelClip());
    EXPECT_FALSE(invalid.open(&source, 1024));
}

TEST_F(SoundClipTest, OpenFailsWhenTheChannelRefusesTheSource)
{
    iSoundClip* clip = makeClip();
    ASSERT_NE(clip, nullptr);
    source.getSoundParams().volume1 = 0.0f;   // silent: the channel does not keep it
    // The ring size is valid, so this failure comes from the channel's init and not from the ring.
    EXPECT_FALSE(clip->open(&source, 1024));
    EXPECT_TRUE(SoundLogCapture::saw("iSoundClip::open() clip #31 has failed!\n"));
    EXPECT_TRUE(clip->isFinished());
}

TEST_F(SoundClipTest, WritesAreAllOrNothing)
{
    iSoundClip* clip = makeClip();
    ASSERT_NE(clip, nullptr);
    const std::vector<uint8_t> bytes(100, 7);
    EXPECT_FALSE(clip->write(bytes.data(), 10)) << "not open: no ring";
    // All 64 bytes can be used: 40 and then 24 fill the ring completely, with no slot held back to
    // tell full from empty.
    ASSERT_TRUE(clip->open(&source, 64));

    EXPECT_FALSE(clip->write(nullptr, 10));
    EXPECT_FALSE(clip->write(bytes.data(), 0));
    EXPECT_TRUE(clip->write(bytes.data(), 40));
    EXPECT_EQ(clip->getReadable(), 40u);
    EXPECT_EQ(clip->getWriteable(), 24u);
    EXPECT_FALSE(clip->write(bytes.data(), 25)) << "more than fits";
    EXPECT_EQ(clip->getReadable(), 40u) << "and nothing of it was written";
    EXPECT_TRUE(clip->write(bytes.data(), 24));
    EXPECT_EQ(clip->getWriteable(), 0u);

    // The plug-in's channel drains it.
    uint8_t out[64];
    EXPECT_EQ(clip->getRingBuffer().read(out, 64), 64);
    EXPECT_EQ(out[63], 7);
    EXPECT_EQ(clip->getReadable(), 0u);
}

TEST_F(SoundClipTest, PlayWaitsUntilThePluginIsReady)
{
    iSoundClip* clip = makeClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->play()) << "not open";
    ASSERT_TRUE(clip->open(&source, 1024));
    TestChannel* channel = channelOf(clip);

    // Returns true because the request is noted, although nothing can be heard yet. The update
    // starts the channel once setReady has been called.
    EXPECT_TRUE(clip->play());
    EXPECT_TRUE(clip->isPlayRequested());
    EXPECT_TRUE(channel->getTypeDesc().empty()) << "the channel has not started";
    clip->update(0.1f);
    EXPECT_TRUE(channel->getTypeDesc().empty()) << "still not ready";

    clip->setReady(true);
    // A value other than zero, to show that starting the channel resets the time.
    source.setCurrentTimeMS(500);
    clip->update(0.1f);
    EXPECT_EQ(channel->getTypeDesc(), "2D");
    EXPECT_TRUE(channel->isFadingUp()) << "the source's fade-in";
    EXPECT_EQ(source.getCurrentTimeMS(), 0u);
    EXPECT_FLOAT_EQ(clip->getTime(), 0.0f) << "restarted when the channel starts";

    // Stands for the device reporting that the voice runs. The clip counts as playing only from
    // here on.
    channel->start();
    EXPECT_TRUE(clip->isPlaying());
    EXPECT_TRUE(clip->alreadyPlayed());
    EXPECT_FALSE(clip->play()) << "already playing";
    clip->update(0.25f);
    clip->update(0.25f);
    EXPECT_FLOAT_EQ(clip->getTime(), 0.5f);
    loaded.system.setPause(true);
    clip->update(0.25f);
    EXPECT_FLOAT_EQ(clip->getTime(), 0.5f) << "no time passes while paused";
}

TEST_F(SoundClipTest, FinishedClipIsClosedByTheUpdate)
{
    iSoundClip* clip = makeClip();
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->open(&source, 1024));
    clip->setReady(true);
    ASSERT_TRUE(clip->play());
    TestChannel* channel = channelOf(clip);
    // Read now because the closed clip no longer has a channel to ask.
    const unsigned id = channel->getChannel();
    channel->start();
    channel->finish();

    clip->update(0.01f);
    EXPECT_FALSE(clip->isOpened());
    EXPECT_TRUE(clip->isFinished());
    EXPECT_EQ(clip->getChannel(), nullptr);
    EXPECT_FALSE(source.isStream());
    EXPECT_EQ(loaded.system.inUse()[id], nullptr) << "the channel went back to its pool";
    EXPECT_NE(std::find(loaded.system.free2D().begin(), loaded.system.free2D().end(), channel),
              loaded.system.free2D().end());
    // An update on a closed clip must cope with the missing channel and leave the state as it is.
    clip->update(0.01f);
    EXPECT_TRUE(clip->isFinished());
    EXPECT_FALSE(clip->open(&source, 1024)) << "its channel is gone";
}

TEST_F(SoundClipTest, VolumesAndChangesReachTheChannel)
{
    iSoundClip* clip = makeClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getVolume1(), 1.0f) << "not open";
    // Before open there is no source to pass the value to, so the call has no effect.
    clip->setVolume1(0.5f);
    EXPECT_EQ(source.getVolume1(), 1.0f);

    ASSERT_TRUE(clip->open(&source, 1024));
    clip->setVolume2(0.5f);
    EXPECT_EQ(clip->getVolume2(), 0.5f);
    EXPECT_TRUE(source.isVolChanged());
    clip->update(0.0f);
    EXPECT_FALSE(source.isVolChanged());
    EXPECT_NEAR(clip->getChannel()->getEffectiveVolume(), 0.5f, 1e-6f);

    // Writing to the parameters directly raises no flag, so it is raised by hand; without it the
    // update would not pick the value up. The result is 0.5 * 0.5 = 0.25.
    source.getSoundParams().volume1 = 0.5f;
    source.setParamChanged();
    clip->update(0.0f);
    EXPECT_FALSE(source.isParamChanged());
    EXPECT_NEAR(clip->getChannel()->getEffectiveVolume(), 0.25f, 1e-6f);

    // The clip now forwards to a channel without a source, whose default volume is 0, unlike the 1
    // of a clip that is not open.
    clip->getChannel()->resetChannelInited();
    EXPECT_EQ(clip->getVolume1(), 0.0f) << "open, but the channel lost its source";
}

TEST_F(SoundClipTest, CopiesHaveRingsOfTheirOwn)
{
    iSoundClip* clip = makeClip();
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->open(&source, 256));
    const uint8_t bytes[16] = {};
    ASSERT_TRUE(clip->write(bytes, sizeof bytes));
    {
        // A copy gets an empty ring of the same size. If the memory were shared, the end of this
        // block would free it while the original still uses it.
        iSoundClip copy(*clip);
        EXPECT_EQ(copy.getRingBuffer().size(), 256);
        EXPECT_EQ(copy.getReadable(), 0u) << "the bytes are not copied";
        EXPECT_TRUE(copy.write(bytes, sizeof bytes));
        // Starts without a ring, so the assignment has to create one of the copied size.
        iSoundClip assigned(&loaded.system, nullptr, false);
        assigned = copy;
        EXPECT_EQ(assigned.getRingBuffer().size(), 256);
    }
    EXPECT_EQ(clip->getReadable(), 16u) << "the original's ring outlives its copies";
}

} // namespace
