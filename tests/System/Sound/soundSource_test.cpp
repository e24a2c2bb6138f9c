/*
 * Checks one sound request object without any device, by calling setters and reading the result
 * back through getters. The cases cover default parameters, packed cone angles, loop counts, flags
 * that exclude each other, and ownership of the sound bytes. Each test builds its own sources, so
 * the order of the tests does not matter. The ownership test also reads the live block count of
 * memory context 0, which it compares with a count taken at its own start.
 */
#include "soundSource.h"

#include "MemMgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Kel;

namespace {

TEST(SoundSource, NewSourceHasTheDefaultParameters)
{
    // The source is const, so the getters read below have to stay const members.
    const iSoundSource source;
    const sSoundParams& params = source.getSoundParams();
    // The raw value is pinned beside the named getters, so a flag that moves to another bit fails
    // here even when its getter still agrees.
    EXPECT_EQ(params.flags, 0x207u);
    EXPECT_TRUE(params.isFrontSpeakersOn() && params.isRearSpeakersOn() && params.isCenterLFEOn() && params.isOpenSky());
    EXPECT_EQ(params.volume1, 1.0f);
    EXPECT_EQ(params.volume2, 0.75f);
    EXPECT_EQ(params.sampleRate, 48000u);
    EXPECT_EQ(params.numChannels, 2u);
    EXPECT_EQ(params.priority, 13u);
    EXPECT_EQ(params.loops, 1u);
    EXPECT_EQ(params.currentLoop, 1u);
    EXPECT_EQ(params.fadeInTime, 50u);
    EXPECT_EQ(params.minDistance, 5.0f);
    EXPECT_EQ(params.maxDistance, 25.0f);
    // A stored 255 stands for the full circle, which the cone test below reads back as 360
    // degrees.
    EXPECT_EQ(params.cone.innerAngle, 255u);
    EXPECT_EQ(params.cone.outerAngle, 255u);
    EXPECT_EQ(params.cone.getOutOfConeVol(), 100u);
    EXPECT_EQ(params.pluginValues2[1], 1.0f);
    EXPECT_FALSE(source.has3DInformation());
    EXPECT_EQ(source.getStateFlags(), 0u);
    EXPECT_TRUE(source.isStopped());
}

TEST(SoundSource, ConeAnglesAreStoredAsBytes)
{
    struct Case
    {
        const char* name;
        float degrees;
        unsigned stored;
        float readBack;
    };
    // Degrees are clamped to 0 to 360, scaled by 255/360 and cut to a whole byte. So 90 gives
    // 63.75, stored as 63, and 63 * 360 / 255 reads back as 88.94: a round trip can lose more than
    // a degree.
    const Case cases[] = {
        {"full circle", 360.0f, 255, 360.0f},
        {"right angle", 90.0f, 63, 88.94f},
        {"zero", 0.0f, 0, 0.0f},
        {"past the circle saturates", 720.0f, 255, 360.0f},
        {"negative gives zero", -30.0f, 0, 0.0f},
        {"NaN gives zero", std::numeric_limits<float>::quiet_NaN(), 0, 0.0f},
    };
    for (const Case& c : cases) {
        sSoundCone cone;
        cone.setInnerAngle(c.degrees);
        EXPECT_EQ(cone.innerAngle, c.stored) << c.name;
        EXPECT_NEAR(cone.getInnerAngle(), c.readBack, 0.01f) << c.name;
    }
    sSoundCone cone;
    // 180 degrees scale to 127.5 and are stored as 127, while the volume 7 is kept as given.
    cone.setConeData(90.0f, 180.0f, 7);
    EXPECT_EQ(cone.innerAngle, 63u);
    EXPECT_EQ(cone.outerAngle, 127u);
    EXPECT_EQ(cone.getOutOfConeVol(), 7u);
    cone.reset();
    EXPECT_EQ(cone.innerAngle, 255u);
}

TEST(SoundSource, ParametersConstructorAndInitRestartTheLoops)
{
    sSoundParams params;
    params.loops = 3;
    // The current loop differs from the loop count on purpose: a result of 3 shows that the
    // constructor and init restart from loops instead of copying currentLoop.
    params.currentLoop = 1;
    EXPECT_EQ(iSoundSource(params).getCurrentLoop(), 3u);

    iSoundSource source;
    source.setResourceName("old.wav");
    source.setUniqueID(9);
    source.init(params);
    EXPECT_EQ(source.getCurrentLoop(), 3u);
    EXPECT_TRUE(source.getResourceName().empty()) << "init resets first";
    EXPECT_EQ(source.getUniqueID(), 0u);

    // Replacing the parameters keeps their current loop as it is.
    source.setSoundParams(params, false);
    // Here the 1 comes straight from the parameters, unlike after init. The second argument alone
    // decides whether the source is marked as changed.
    EXPECT_EQ(source.getCurrentLoop(), 1u);
    EXPECT_FALSE(source.isParamChanged());
    source.setSoundParams(params, true);
    EXPECT_TRUE(source.isParamChanged());
}

TEST(SoundSource, LoopsCountDownUnlessEndless)
{
    sSoundParams params;
    params.loops = 2;
    iSoundSource source(params);
    // Looping means endless, not repeated: two loops still answer false, and a loop count of 0
    // below answers true.
    EXPECT_FALSE(source.isLooping());
    source.decCurrentLoop();
    source.decCurrentLoop();
    // The count goes 2, 1, 0, and this third call must leave it at 0, since an unsigned value
    // would otherwise wrap to a huge number.
    source.decCurrentLoop();
    EXPECT_EQ(source.getCurrentLoop(), 0u) << "stops at zero";

    params.loops = 0;
    iSoundSource endless(params);
    EXPECT_TRUE(endless.isLooping());
    endless.decCurrentLoop();
    EXPECT_EQ(endless.getCurrentLoop(), 0u);
}

TEST(SoundSource, FormatFlagsExcludeEachOther)
{
    iSoundSource source;
    // The argument says whether the wave data is ADPCM compressed. That mark belongs to the wave
    // format, so choosing another format has to clear it too.
    source.setWAVHeader(true);
    EXPECT_TRUE(source.hasWAVHeader());
    EXPECT_TRUE(source.isADPCMCompressed());
    source.setOGGHeader();
    EXPECT_TRUE(source.hasOGGHeader());
    EXPECT_FALSE(source.hasWAVHeader());
    EXPECT_FALSE(source.isADPCMCompressed());
    source.setMP3Header();
    EXPECT_TRUE(source.hasMP3Header());
    EXPECT_FALSE(source.hasOGGHeader());
    EXPECT_TRUE(source.isAnyKnownFormat());
    // Going back to plain wave data replaces the MP3 mark and leaves the ADPCM mark off.
    source.setWAVHeader(false);
    EXPECT_FALSE(source.hasMP3Header());
    EXPECT_FALSE(source.isADPCMCompressed());
    source.resetFormats();
    EXPECT_FALSE(source.isAnyKnownFormat());
}

TEST(SoundSource, KindsNeedACompanionAndExclude51)
{
    iSoundSource source;
    // Without a companion name both setters leave the source as it was, so the name has to be set
    // before the kind.
    source.set3DStereo();
    source.set3DSubwoofer();
    EXPECT_FALSE(source.is3DStereo()) << "no companion name";
    EXPECT_FALSE(source.is3DSubwoofer());

    source.setCompanionName("right.wav");
    // Each kind is set while the other is active, in both directions, to show that the later call
    // wins.
    source.set51Sound();
    source.set3DStereo();
    EXPECT_TRUE(source.is3DStereo());
    EXPECT_FALSE(source.is51Sound());
    source.set51Sound();
    EXPECT_TRUE(source.is51Sound());
    EXPECT_FALSE(source.is3DStereo());

    // The source is still marked 5.1 at this point. The refused subwoofer call comes first, and
    // once the 2D force is lifted the same call works and clears the 5.1 mark.
    source.force2D();
    source.set3DSubwoofer();
    EXPECT_FALSE(source.is3DSubwoofer()) << "a subwoofer source needs 3D";
    source.resetForce2D();
    source.set3DSubwoofer();
    EXPECT_TRUE(source.is3DSubwoofer());
    EXPECT_FALSE(source.is51Sound());
}

TEST(SoundSource, SingleSpeakerDropsThePosition)
{
    iSoundSource source;
    source.setPosition(D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(source.has3DInformation());
    source.setFrontLeftOnly();
    EXPECT_FALSE(source.has3DInformation());
    // Single-speaker marks add up: the front left mark stays when the LFE mark is set.
    source.setLFEOnly();
    EXPECT_TRUE(source.isFrontLeftOnly());
    EXPECT_TRUE(source.isLFEOnly());
    EXPECT_FALSE(source.isRearLeftOnly());
    EXPECT_TRUE(source.isSingleSpeaker());

    // A NaN coordinate counts as 3D information.
    source.setPosition(D3DXVECTOR3(0.0f, std::nanf(""), 0.0f));
    // NaN fails ordinary comparisons such as x > 0, so a check written that way would miss this
    // coordinate.
    EXPECT_TRUE(source.has3DInformation());
}

TEST(SoundSource, PlayingCounterNeverGoesBelowZero)
{
    iSoundSource source;
    // A stop without a play must leave the unsigned counter at 0, not wrap it.
    source.setStopped();
    EXPECT_EQ(source.getPlayingCounter(), 0u);
    source.setPlaying();
    source.setPlaying();
    EXPECT_TRUE(source.hasPlayedOnce());
    source.setStopped();
    // Two plays need two stops: the counter goes 2, 1, 0 and the source counts as stopped only at
    // 0.
    EXPECT_FALSE(source.isStopped());
    source.setStopped();
    EXPECT_TRUE(source.isStopped());
}

TEST(SoundSource, VolumesMarkTheSourceChanged)
{
    iSoundSource source;
    source.setVolume2(0.5f);
    EXPECT_TRUE(source.isVolChanged());
    EXPECT_EQ(source.getVolume2(), 0.5f);
    // The mark is cleared in between so that each of the two setters has to raise it by itself.
    source.resetVolChanged();
    source.setVolume1(0.25f);
    EXPECT_TRUE(source.isVolChanged());
}

TEST(SoundSource, ExclusiveDataIsCopiedAndReleasedOnceAcrossCopies)
{
    // The baseline for the leak checks. The inner scope ends before the first comparison, so the
    // owner and both copies are destroyed by then.
    const uint64_t before = MemMgr::context_stats(0).liveBlocks;
    uint8_t bytes[16] = {1, 2, 3};
    {
        iSoundSource owner;
        owner.setDataExclusive(bytes, sizeof bytes);
        EXPECT_TRUE(owner.ownsData());
        uint32_t size = 0;
        const uint8_t* data = owner.getData(size);
        EXPECT_NE(data, bytes);
        EXPECT_EQ(size, sizeof bytes);
        EXPECT_EQ(data[2], 3);
        bytes[2] = 9;
        EXPECT_EQ(data[2], 3) << "a copy, not the caller's bytes";

        // Copying and assigning pass on the pointer but not the ownership, so one object frees the
        // block. A copy's pointer is good only while the owner keeps its bytes.
        iSoundSource copy(owner);
        iSoundSource assigned;
        assigned = owner;
        EXPECT_FALSE(copy.ownsData());
        EXPECT_FALSE(assigned.ownsData());
        EXPECT_EQ(copy.getData(size), data) << "copies share the bytes";
        // The data window may move into the copy; it is still released from its start.
        owner.setData(data + 4, 8);
    }
    EXPECT_EQ(MemMgr::context_stats(0).liveBlocks, before);

    iSoundSource source;
    source.setDataExclusive(bytes, sizeof bytes);
    // Null data releases the earlier copy and counts as empty whatever length is passed. The size
    // starts at 1 below so that the 0 must come from getData.
    source.setDataExclusive(nullptr, 4);
    uint32_t size = 1;
    EXPECT_EQ(source.getData(size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(source.ownsData());

    // The next allocation fails, so the source has to end up empty and without ownership, and the
    // block count must still match the baseline.
    MemMgr::fail_next_allocations(1);
    source.setDataExclusive(bytes, sizeof bytes);
    EXPECT_EQ(source.getData(size), nullptr) << "a failed copy leaves no data";
    EXPECT_FALSE(source.ownsData());
    EXPECT_EQ(MemMgr::context_stats(0).liveBlocks, before);
}

TEST(SoundSource, ResetDropsEverything)
{
    const uint8_t bytes[4] = {};
    iSoundSource source;
    // Each field gets a value other than its default first, so a field that reset forgets shows up
    // below.
    source.setDataExclusive(bytes, sizeof bytes);
    source.setCompanionData(bytes, 2);
    source.setResourceName("a.ogg");
    source.setFallbackName("b.ogg");
    source.setCompanionName("c.ogg");
    source.setUniqueID(7);
    source.setResourceProfileID(3);
    source.setPlaying();
    source.setCurrentTimeMS(100);
    // Written through the reference, past the volume setter, so reset must restore the parameter
    // block itself.
    source.getSoundParams().volume1 = 0.1f;
    source.reset();
    uint32_t size = 0;
    EXPECT_EQ(source.getData(size), nullptr);
    EXPECT_EQ(source.getCompanionData(size), nullptr);
    EXPECT_EQ(source.getStateFlags(), 0u);
    EXPECT_EQ(source.getPlayingCounter(), 0u);
    EXPECT_EQ(source.getCurrentTimeMS(), 0u);
    EXPECT_EQ(source.getUniqueID(), 0u);
    EXPECT_EQ(source.getResourceProfileID(), 0u);
    EXPECT_EQ(source.getVolume1(), 1.0f);
    EXPECT_TRUE(source.getResourceName().empty() && source.getFallbackName().empty() &&
                source.getCompanionName().empty());
}

} // namespace
