/*
 * Drives the play path from a request to the voice that carries it: finding the format, choosing a
 * 2D, 5.1 or 3D voice, taking voices by priority, waiting, falling back and ducking. A test
 * describes a source, passes it to the system and then looks up the channel by the source's unique
 * ID to inspect it. The small device has four 3D voices with the ids 1 to 4 and three free 2D
 * channels, and crossfade spares are added only where a test asks for them. Sources borrow the
 * byte vectors unless data is set as exclusive, so the vectors have to stay alive while a source
 * is used.
 */
#include "soundSystem.h"

#include "soundChannel.h"
#include "soundSource.h"

#include "soundPlayFixtures.h"

#include <gtest/gtest.h>

using namespace Kel;
using KelTest::describe;
using KelTest::LoadedPlaySystem;
using KelTest::makeWav;
using KelTest::readFixture;
using KelTest::smallDevice;
using KelTest::SoundLogCapture;
using KelTest::TestChannel;

namespace {

// Ten units ahead along negative z. Any nonzero coordinate makes a request positioned, while the
// zero vector means it has no place.
const D3DXVECTOR3 kAhead(0.0f, 0.0f, -10.0f);

struct SoundSystemPlayTest : ::testing::Test
{
    // The live count is shared by all test channels, so it starts again at 0 for each test.
    // TearDown runs after the test body has destroyed its local devices, and a count above 0 there
    // means a leaked channel.
    void SetUp() override { TestChannel::live() = 0; }
    void TearDown() override { EXPECT_EQ(TestChannel::live(), 0) << "every channel is deleted with its system"; }

    SoundLogCapture log;
};

enum Format
{
    NONE,
    WAV,
    OGG,
    MP3
};

// Reduces the format marks to one value. The order of the checks does not matter, because setting
// one format clears the others.
Format formatOf(const iSoundSource& source)
{
    if (source.hasWAVHeader())
        return WAV;
    if (source.hasOGGHeader())
        return OGG;
    return source.hasMP3Header() ? MP3 : NONE;
}

TEST_F(SoundSystemPlayTest, FormatComesFromTheNameAndTheData)
{
    const std::vector<uint8_t> wav = makeWav(1);
    const std::vector<uint8_t> ogg = readFixture("mono.ogg");
    // Filler bytes that match no known header, so a format found with them can come only from the
    // name.
    const std::vector<uint8_t> junk(64, 0x11);
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* data;
        Format format;
    } cases[] = {
        {"a.wav", &wav, WAV},   {"a.WAV", &wav, WAV},  {"a", &wav, WAV},      {"a.ogg", &ogg, OGG},
        {"a.OGG", &ogg, OGG},   {"a.wav", &ogg, OGG},  {"a.ogg", &junk, NONE}, {"a.wav", &junk, NONE},
        {"a.mp3", &junk, MP3},  {"a.MP3", &junk, NONE}, {"a", &junk, NONE},    {"a.ogg", nullptr, OGG},
    };
    LoadedPlaySystem device;
    for (const Case& c : cases) {
        iSoundSource source;
        source.setResourceName(c.name);
        // The entry without data leaves the source empty, so only the name can decide.
        if (c.data)
            source.setData(c.data->data(), uint32_t(c.data->size()));
        device.system.checkSoundfile(&source, false);
        EXPECT_EQ(formatOf(source), c.format) << c.name << (c.data ? "" : " without data");
    }
}

TEST_F(SoundSystemPlayTest, WaveChunksAreReadOnlyInsideTheData)
{
    // Overwrites a 32-bit little-endian length. The file is taken by value, so the shared mono
    // bytes stay intact. In this 44-byte header, offset 16 holds the fmt length and offset 40 the
    // data length.
    const auto withLength = [](std::vector<uint8_t> file, size_t at, uint32_t length) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = uint8_t(length >> (8 * i));
        return file;
    };
    const std::vector<uint8_t> mono = makeWav(1, 16, 64);
    // The mono file has 44 + 64 = 108 bytes. A data length that is too big is cut to the 64 bytes
    // left. A fmt length that is too big hides the data chunk, so the window stays on all 108
    // bytes, though the channel count is still read. Files cut to 30 or 12 bytes keep the default
    // of 2 channels.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        unsigned channels;
        bool adpcm;
        size_t payloadOffset; // 0: the data stays where it was
        uint32_t payloadSize;
    } cases[] = {
        {"plain", mono, 1, false, 44, 64},
        {"stereo 4-bit", makeWav(2, 4, 10), 2, true, 44, 10},
        {"data longer than the file", withLength(mono, 40, 0xFFFFFF00u), 1, false, 44, 64},
        {"fmt longer than the file", withLength(mono, 16, 0xFFFFFF00u), 1, false, 0, uint32_t(mono.size())},
        {"fmt cut short", std::vector<uint8_t>(mono.begin(), mono.begin() + 30), 2, false, 0, 30},
        {"header only", std::vector<uint8_t>(mono.begin(), mono.begin() + 12), 2, false, 0, 12},
    };
    LoadedPlaySystem device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        iSoundSource source;
        source.setData(c.file.data(), uint32_t(c.file.size()));
        device.system.checkSoundfile(&source, true);
        EXPECT_EQ(source.getNumChannels(), c.channels);
        EXPECT_EQ(source.isADPCMCompressed(), c.adpcm);
        uint32_t size = 0;
        const uint8_t* data = source.getData(size);
        // The offset is measured from the test's own bytes, which works because setData and the
        // check keep pointing into them and make no copy.
        EXPECT_EQ(size_t(data - c.file.data()), c.payloadOffset);
        EXPECT_EQ(size, c.payloadSize);
    }
}

TEST_F(SoundSystemPlayTest, AWaveSourcePlaysAgainAsItIs)
{
    LoadedPlaySystem device;
    const std::vector<uint8_t> bytes = makeWav(2);
    iSoundSource borrowed, owned;
    describe(borrowed, bytes, "again.wav", 1);
    describe(owned, bytes, "again.wav", 2);
    // Replaces the borrowed bytes from describe with a private copy, so both kinds of ownership go
    // through the same rounds.
    owned.setDataExclusive(bytes.data(), uint32_t(bytes.size()));
    for (iSoundSource* source : {&borrowed, &owned}) {
        // The first play moves the data window past the header. A later play has to start from the
        // whole file again, or it would take sound bytes for a header.
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(::testing::Message() << "source #" << source->getUniqueID() << ", play " << round);
            ASSERT_TRUE(device.system.play(source));
            uint32_t size = 0;
            const uint8_t* data = source->getData(size);
            ASSERT_EQ(size, 64u) << "the payload, read from the header every time";
            // The payload counts up from 0, so the values 0 and 63 at its ends show that the
            // window covers exactly the 64 payload bytes.
            EXPECT_EQ(data[0], 0);
            EXPECT_EQ(data[63], 63);
            KelTest::RecordingChannel* channel = device.system.channelOf(source->getUniqueID());
            ASSERT_NE(channel, nullptr);
            // The update after the voice ends gives the channel back. Without it the ID would
            // still be in use and the next round's play would be refused.
            channel->finish();
            device.system.update(0.01f);
            ASSERT_EQ(device.system.getChannelID(source->getUniqueID()), 0u);
        }
    }
}

TEST_F(SoundSystemPlayTest, WaveVoiceKindFollowsChannelsAndPosition)
{
    const std::vector<uint8_t> mono = makeWav(1), stereo = makeWav(2);
    // A 3D voice needs both a mono file and a position; stereo stays on a 2D channel even when it
    // is placed.
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* file;
        bool positioned;
        bool voice3D;
    } cases[] = {
        {"mono placed", &mono, true, true},
        {"mono without position", &mono, false, false},
        {"stereo placed", &stereo, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case, so ID 7 is free and all voices are idle.
        LoadedPlaySystem device;
        iSoundSource source;
        describe(source, *c.file, "s.wav", 7, c.positioned ? kAhead : D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        ASSERT_TRUE(device.system.play(&source));
        const unsigned id = device.system.getChannelID(7);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(id <= 4, c.voice3D) << "3D voices carry the ids 1 to 4";
        EXPECT_EQ(device.system.channel(id)->is3DChannel(), c.voice3D);
        EXPECT_EQ(device.system.getLatestPlaying(), "s.wav");
    }
}

TEST_F(SoundSystemPlayTest, AWaveTheDeviceCannotStartLeavesItsVoiceFreeAndIdle)
{
    // A voice whose device refuses to start, as a plug-in's play may.
    struct Refusing : KelTest::PlaySystem
    {
        // Called by initSoundSystem on the finished object, so this override supplies every voice
        // of the device.
        TestChannel* makeChannel(unsigned id, bool voice3D) override
        {
            struct Channel : TestChannel
            {
                using TestChannel::TestChannel;
                bool play(unsigned) override { return false; }
            };
            return new Channel(id, this, voice3D);
        }
    };
    const std::vector<uint8_t> mono = makeWav(1);
    for (bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "3D voice" : "2D channel");
        // Built by hand, because LoadedPlaySystem holds a plain PlaySystem. The system must be
        // marked as loaded before it is initialised.
        Refusing device;
        device.setLoadedForTest();
        device.initSoundSystem(smallDevice());
        iSoundSource source;
        describe(source, mono, "r.wav", 3, placed ? kAhead : D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        EXPECT_FALSE(device.play(&source));
        EXPECT_EQ(device.getNumPlayingChannels(), 0u);
        // Both pools must be full again, so the voice taken for the failed start was returned.
        EXPECT_EQ(device.free3D().size(), 4u);
        EXPECT_EQ(device.free2D().size(), 3u);
        // A pooled voice has to let go of its source as well: the source is a local of this loop
        // and is gone before the next case.
        for (const auto* pool : {&device.free3D(), &device.free2D()})
            for (const iSoundChannel* channel : *pool)
                EXPECT_FALSE(channel->isChannelInited()) << "voice " << channel->getChannel() << " kept the source";
    }
}

TEST_F(SoundSystemPlayTest, RefusalsNameTheirReason)
{
    const std::vector<uint8_t> wav = makeWav(1), junk(80, 0x33), surround = readFixture("surround.ogg");
    // The last two cases use a stereo device and are refused for their speaker layout, although
    // their data is valid. The first two have a multichannel device but bytes that cannot be
    // played.
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* data;
        bool multichannel;
        // An optional step that changes the request before it is played; null means the request
        // stays as described.
        void (*mark)(iSoundSource&);
        const char* line;
    } cases[] = {
        {"j.wav", &junk, true, nullptr, "iSoundSystem::checkSoundfileAndPlay(): unable to play file 'j.wav'!\n"},
        {"m.mp3", &junk, true, nullptr, "iSoundSystem::checkSoundfileAndPlay(): unable to play file 'm.mp3'!\n"},
        {"s.ogg", &surround, false, nullptr,
         "iSoundSystem::play(): multichannel file 's.ogg' does not work on 'Stereo' speaker settings!\n"},
        {"w.wav", &wav, false, [](iSoundSource& s) { s.setCenterOnly(); },
         "iSoundSystem::play(): single-speaker file 'w.wav' does not work on 'Stereo' speaker settings!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedPlaySystem device(smallDevice(), 0, c.multichannel);
        iSoundSource source;
        describe(source, *c.data, c.name, 5);
        if (c.mark)
            c.mark(source);
        EXPECT_FALSE(device.system.play(&source));
        EXPECT_EQ(device.system.getNumPlayingChannels(), 0u);
        // The captured log spans all cases, but each line names its own file, so a line from an
        // earlier case cannot satisfy a later one.
        EXPECT_TRUE(SoundLogCapture::saw(c.line));
    }
}

TEST_F(SoundSystemPlayTest, AUniqueIdPlaysOnce)
{
    LoadedPlaySystem device;
    const std::vector<uint8_t> wav = makeWav(2);
    iSoundSource first, second;
    describe(first, wav, "a.wav", 9);
    // Another object with another name but the same ID: the ID alone decides the refusal.
    describe(second, wav, "b.wav", 9);
    ASSERT_TRUE(device.system.play(&first));
    EXPECT_FALSE(device.system.play(&second));
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::play(): sound source ID #9 is already in use!\n"));
    // Stopping with 0 frees the ID at once, with no update needed before the second play.
    ASSERT_TRUE(device.system.stop(&first, 0));
    EXPECT_TRUE(device.system.play(&second)) << "free again once the first has stopped";
}

// Four 3D voices playing mono sounds of the given priorities, at the given distances ahead.
struct BusyVoices
{
    // Voices are taken in order, so entry 0 plays on id 1 and entry 3 on id 4, which the lists of
    // stolen ids rely on. The checks use EXPECT because ASSERT returns from the function and
    // cannot be used in a constructor.
    BusyVoices(const std::vector<unsigned>& priorities, const std::vector<float>& distances, unsigned spares)
        : device(smallDevice(), spares), wav(makeWav(1)), playing(priorities.size())
    {
        for (size_t i = 0; i < priorities.size(); ++i) {
            describe(playing[i], wav, "busy.wav", uint32_t(100 + i), D3DXVECTOR3(0.0f, 0.0f, -distances[i]));
            // Set after describe and before play, because the priority has to be in place when
            // later requests are compared with it.
            playing[i].getSoundParams().priority = ePriority(priorities[i]);
            EXPECT_TRUE(device.system.play(&playing[i]));
            // Makes the voice report that it is playing, so that later requests meet voices that
            // are really busy.
            device.system.channelOf(uint32_t(100 + i))->start();
        }
    }
    LoadedPlaySystem device;
    std::vector<uint8_t> wav;
    // Gets its full size in the constructor and must not grow later, since the system is given the
    // addresses of its elements.
    std::vector<iSoundSource> playing;
};

TEST_F(SoundSystemPlayTest, PriorityDecidesWhichVoicesMayBeTaken)
{
    // A larger number is a lower priority, and the request has the default 13, so a 14 may be
    // taken and a 2 may not. On a tie distance decides: with the request at 10, the voice at 30 is
    // 20 away from it, more than 10, and is taken, while a voice at 5 is only 5 away and stays.
    struct Case
    {
        const char* name;
        std::vector<unsigned> priorities;
        std::vector<float> distances;
        float newDistance;
        bool wait;
        eSoundPlayReturn result;
        std::vector<unsigned> stolen;
    } cases[] = {
        {"one of lower priority", {13, 14, 13, 13}, {5, 5, 5, 5}, 10, false, SOUNDPLAY_PLAYING, {2}},
        {"equal but farther from it than it is from the listener", {13, 13, 13, 13}, {5, 5, 30, 5}, 10, false,
         SOUNDPLAY_PLAYING, {3}},
        {"equal and near: waits", {13, 13, 13, 13}, {5, 5, 5, 5}, 10, true, SOUNDPLAY_WAITLIST, {}},
        {"equal and near: fails", {13, 13, 13, 13}, {5, 5, 5, 5}, 10, false, SOUNDPLAY_FAILED, {}},
        {"higher priorities are never taken", {2, 2, 2, 2}, {50, 50, 50, 50}, 1, true, SOUNDPLAY_WAITLIST, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BusyVoices busy(c.priorities, c.distances, 2);
        iSoundSource request;
        describe(request, busy.wav, "new.wav", 1, D3DXVECTOR3(0.0f, 0.0f, -c.newDistance));
        if (c.wait)
            request.setPriorityWait();
        // playWork tells waiting apart from failing, where play returns false for both.
        EXPECT_EQ(busy.device.system.playWork(&request), c.result);
        if (c.result != SOUNDPLAY_PLAYING) {
            EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::checkPriority(): not enough 3D channels found for #1"));
            // A refused request is queued only if it asked to wait; either way the log names it.
            EXPECT_EQ(busy.device.system.waitList().size(), c.wait ? 1u : 0u);
            continue;
        }
        // The stolen voice fades out in a crossfade slot; the new sound plays on the spare it gave up.
        for (unsigned id : c.stolen) {
            // The victim is still found under its old id while it fades, and it now counts as a
            // crossfade channel.
            iSoundChannel* victim = busy.device.system.channel(id);
            ASSERT_NE(victim, nullptr);
            EXPECT_TRUE(busy.device.system.isCrossfadeChannel(victim));
            EXPECT_EQ(static_cast<TestChannel*>(victim)->stops.back(), 400u);
        }
        const unsigned id = busy.device.system.getChannelID(1);
        // Spares carry ids from 1000 up, apart from the regular voices.
        EXPECT_GE(id, 1000u) << "the new sound plays on a former crossfade spare";
    }
}

TEST_F(SoundSystemPlayTest, WithoutCrossfadeSlotsNothingIsStolen)
{
    // All four voices have a lower priority than the request, so priority alone would allow a
    // steal. Only the missing spares prevent it: there is no slot for a victim to fade out in.
    BusyVoices busy({14, 14, 14, 14}, {5, 5, 5, 5}, 0);
    iSoundSource request;
    describe(request, busy.wav, "new.wav", 1, kAhead);
    EXPECT_FALSE(busy.device.system.play(&request));
    for (unsigned id = 1; id <= 4; ++id)
        EXPECT_TRUE(busy.device.system.channel(id)->isPlaying()) << id;
}

TEST_F(SoundSystemPlayTest, SoundsWithoutPlaceNeedNoFree3DVoice)
{
    // Two spares and voices of lower priority would make a steal possible, so one would happen if
    // any of these sounds asked for a 3D voice.
    BusyVoices busy({14, 14, 14, 14}, {5, 5, 5, 5}, 2);
    const std::vector<uint8_t> stereo = makeWav(2), surround = readFixture("surround.ogg");
    iSoundSource music, forced, wide;
    describe(music, stereo, "music.wav", 1);
    describe(forced, busy.wav, "forced.wav", 2, kAhead);
    // A mono file with a position would normally get a 3D voice; the force overrides that, and the
    // stereo and surround files are kept off 3D voices by their channel count.
    forced.force2D();
    describe(wide, surround, "wide.ogg", 3, kAhead);
    for (iSoundSource* source : {&music, &forced, &wide}) {
        EXPECT_TRUE(busy.device.system.play(source)) << source->getResourceName();
        EXPECT_GT(busy.device.system.getChannelID(source->getUniqueID()), 4u) << "on a 2D/5.1 channel";
    }
    for (unsigned id = 1; id <= 4; ++id)
        EXPECT_FALSE(busy.device.system.isCrossfadeChannel(id)) << "no 3D voice was taken for them";
}

TEST_F(SoundSystemPlayTest, TheWaitListKeepsOneEntryPerUniqueId)
{
    // Priority 0 beats the requests' default of 13 and there are no spares, so each request has to
    // wait.
    BusyVoices busy({0, 0, 0, 0}, {5, 5, 5, 5}, 0);
    iSoundSource first, again, other;
    for (iSoundSource* source : {&first, &again, &other}) {
        describe(*source, busy.wav, "w.wav", source == &other ? 2 : 1, kAhead);
        source->setPriorityWait();
        // Play returns false for a queued sound too, so the caller cannot tell waiting from
        // failure by this result.
        EXPECT_FALSE(busy.device.system.play(source));
    }
    // The second request with ID 1 takes the place of the first, so the list holds the pointer
    // from the latest call and never two entries for one ID.
    EXPECT_EQ(busy.device.system.waitList(), (std::vector<iSoundSource*>{&again, &other}));
    EXPECT_TRUE(SoundLogCapture::saw("iSoundSystem::play(): sound 'w.wav' set on waitlist.\n"));
}

TEST_F(SoundSystemPlayTest, AFailedRequestWithoutDataTriesItsFallbackOnce)
{
    // A device that finds data by name, as a plug-in's override of play may.
    struct NamedData : KelTest::PlaySystem
    {
        // The retry comes back through this virtual method, so the override sees the fallback name
        // and can supply its data.
        bool play(iSoundSource* source) override
        {
            names.push_back(source->getResourceName().c_str());
            if (source->getResourceName() == "found.wav")
                source->setData(wav.data(), uint32_t(wav.size()));
            // The qualified call runs the base play; an unqualified one would call this override
            // again without end.
            return iSoundSystem::play(source);
        }
        std::vector<uint8_t> wav = makeWav(2);
        std::vector<std::string> names;
    };
    NamedData device;
    device.setLoadedForTest();
    device.initSoundSystem(smallDevice());
    iSoundSource source;
    source.setResourceName("missing.wav");
    source.setFallbackName("found.wav");
    EXPECT_TRUE(device.play(&source));
    EXPECT_EQ(device.names, (std::vector<std::string>{"missing.wav", "found.wav"}));
    // The fallback name is used up by the retry, which is what limits a request to one.
    EXPECT_TRUE(source.getFallbackName().empty());

    // Neither name has data here, so the retry fails too and the list of names must end after two
    // entries.
    iSoundSource loop;
    loop.setResourceName("a.wav");
    loop.setFallbackName("b.wav");
    device.names.clear();
    EXPECT_FALSE(device.play(&loop));
    EXPECT_EQ(device.names, (std::vector<std::string>{"a.wav", "b.wav"})) << "one retry, then it gives up";
}

TEST_F(SoundSystemPlayTest, OggSoundsPlayAsStreamsOfTheirLayout)
{
    const std::vector<uint8_t> mono = readFixture("mono.ogg"), surround = readFixture("surround.ogg");
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* data;
        bool positioned;
        bool voice3D;
        bool is51;
    } cases[] = {
        {"mono.ogg", &mono, true, true, false},
        {"mono.ogg", &mono, false, false, false},
        {"surround.ogg", &surround, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.positioned ? " placed" : ""));
        LoadedPlaySystem device;
        iSoundSource source;
        describe(source, *c.data, c.name, 3, c.positioned ? kAhead : D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        ASSERT_TRUE(device.system.play(&source));
        ASSERT_EQ(device.system.streams().size(), 1u);
        // The request was not marked as 5.1 beforehand; the mark is set while playing, from the
        // layout of the stream.
        EXPECT_EQ(source.is51Sound(), c.is51);
        KelTest::RecordingChannel* channel = device.system.channelOf(3);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->getChannel() <= 4, c.voice3D);
        EXPECT_EQ(channel->getTypeDesc(), c.is51 ? "5.1" : c.voice3D ? "3D" : "2D");
        EXPECT_FALSE(channel->fills.empty()) << "the buffers are filled before the voice starts";
    }
}

TEST_F(SoundSystemPlayTest, DuckingRequestsAreCounted)
{
    LoadedPlaySystem device;
    const std::vector<uint8_t> wav = makeWav(2);
    iSoundSource plain, ducking;
    describe(plain, wav, "plain.wav", 1);
    describe(ducking, wav, "voice.wav", 2);
    // The flag has to be set before play, which is where the request is counted.
    ducking.getSoundParams().flags |= sSoundParams::DUCKING_REQUESTED;
    ASSERT_TRUE(device.system.play(&plain));
    ASSERT_TRUE(device.system.play(&ducking));
    EXPECT_EQ(device.system.getDuckingCounter(), 1u);
    // The plain sound was already playing when the request came, so ducking has to reach voices
    // that started earlier.
    EXPECT_TRUE(device.system.channelOf(1)->isDucked());
    EXPECT_FALSE(device.system.channelOf(2)->isDucked()) << "the sound that asked is not ducked itself";
}

} // namespace
