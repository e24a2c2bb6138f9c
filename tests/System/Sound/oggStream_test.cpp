/*
 * Tests iSoundVorbis, which decodes Ogg Vorbis from memory or disk into the four buffers of a
 * channel. A source supplies the data or a path, open ties it to a RecordingChannel, and prefill,
 * play or repeated update calls push PCM into that channel until the end is reached. The channel's
 * drain mask stands in for the hardware: it says which buffers have been played and may be filled
 * again. The recorded bytes are then compared with a separate libvorbis decode. Other tests call
 * the static helpers directly: sample conversion, memory callbacks, channel count and error texts.
 */
#include "oggStream.h"

#include "soundSource.h"

#include "oggFixtures.h"
#include "scratchFolder.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

using namespace Kel;
using KelTest::fixturePath;
using KelTest::readFixture;
using KelTest::RecordingChannel;
using KelTest::SoundLogCapture;

namespace {

// libvorbis's own decode of a fixture to 16-bit samples, in the decoder's channel order.
std::vector<int16_t> oracleDecode(const std::string& name, int& channels)
{
    OggVorbis_File file;
    std::vector<int16_t> samples;
    channels = 0;
    // On failure the caller gets no samples and a channel count of 0.
    if (ov_fopen(fixturePath(name).c_str(), &file) != 0)
        return samples;
    channels = ov_info(&file, -1)->channels;
    char buffer[4096];
    int link = 0;
    long got;
    // The arguments ask for little-endian, 2-byte, signed samples. The result is a byte count, so
    // 4096 bytes make 2048 samples; 0 at the end and a negative error code both stop the loop.
    while ((got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &link)) > 0) {
        const size_t old = samples.size();
        samples.resize(old + size_t(got) / 2);
        std::memcpy(samples.data() + old, buffer, size_t(got));
    }
    ov_clear(&file);
    return samples;
}

std::vector<int16_t> asSamples(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    // memcpy avoids reading bytes through an int16_t pointer; an odd last byte is dropped by the
    // division above.
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

struct OggStreamTest : ::testing::Test
{
    void SetUp() override { TestChannel::live() = 0; }

    // Opens the fixture on the channel and lets the device drain every buffer until the end.
    void decodeAll(iSoundVorbis& stream)
    {
        // One bit for each of the four buffers, so each device update reports all of them as
        // played.
        channel.drain = 0xF;
        // The cap of 1000 updates turns a stream that never ends into a failed check instead of a
        // hang.
        for (int frame = 0; frame < 1000 && !stream.isEOFReached(); ++frame)
            stream.update(0.01f);
        ASSERT_TRUE(stream.isEOFReached()) << "the decode ends";
    }

    void useFixture(const std::string& name)
    {
        bytes = readFixture(name);
        // A missing fixture file reads as an empty vector, so it is caught here.
        ASSERT_FALSE(bytes.empty()) << name;
        source.setResourceName(name);
        source.setData(bytes.data(), uint32_t(bytes.size()));
    }

    using TestChannel = KelTest::TestChannel;
    SoundLogCapture log;
    RecordingChannel channel{1, nullptr};
    iSoundSource source;
    std::vector<uint8_t> bytes;
};

TEST_F(OggStreamTest, DecodesEachLayoutLikeLibvorbisInTheDeviceOrder)
{
    // Vorbis orders six channels as front left, centre, front right, rear left, rear right, LFE;
    // the device wants front left, front right, centre, LFE, rear left, rear right. So decoded
    // channel 1, the centre, lands in slot 2, and channel 5, the LFE, in slot 3. The buffer size
    // is 24576 bytes for each channel: 2 * 24576 = 49152 and 6 * 24576 = 147456.
    struct Case
    {
        const char* file;
        unsigned channels;
        unsigned bufferSize;
        unsigned slot[6]; // where each decoded channel lands in a device frame
    } cases[] = {
        {"mono.ogg", 1, 24576, {0}},
        {"stereo.ogg", 2, 49152, {0, 1}},
        {"surround.ogg", 6, 147456, {0, 2, 1, 4, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        int oracleChannels = 0;
        const std::vector<int16_t> expected = oracleDecode(c.file, oracleChannels);
        ASSERT_EQ(unsigned(oracleChannels), c.channels);

        RecordingChannel device(1, nullptr);
        iSoundSource request;
        const std::vector<uint8_t> data = readFixture(c.file);
        request.setData(data.data(), uint32_t(data.size()));
        iSoundVorbis stream(nullptr);
        ASSERT_TRUE(stream.open(&request, &device));
        EXPECT_EQ(stream.getBufferSize(), c.bufferSize);
        EXPECT_EQ(request.getNumChannels(), c.channels) << "the source learns the stream's layout";
        EXPECT_EQ(request.getSamplerate(), 22050u);
        EXPECT_TRUE(request.isStream());
        device.drain = 0xF;
        for (int frame = 0; frame < 1000 && !stream.isEOFReached(); ++frame)
            stream.update(0.01f);
        ASSERT_TRUE(stream.isEOFReached());

        const std::vector<int16_t> got = asSamples(device.pcm);
        // Equal sizes keep the indices below in range for both vectors.
        ASSERT_EQ(got.size(), expected.size());
        // libvorbis rounds x * 32768, the stream truncates x * 32767: at most a few steps apart.
        int worst = 0;
        // In frame 2 of the surround file, decoded channel 1 is expected[13] and is compared with
        // got[14], as its slot is 2.
        for (size_t frame = 0; frame < got.size() / c.channels; ++frame)
            for (unsigned ch = 0; ch < c.channels; ++ch)
                worst = std::max(worst, std::abs(got[frame * c.channels + c.slot[ch]] - expected[frame * c.channels + ch]));
        EXPECT_LE(worst, 3);
    }
}

TEST_F(OggStreamTest, BuffersRotateAsTheDeviceDrainsThem)
{
    useFixture("stereo.ogg");
    iSoundVorbis stream(nullptr);
    ASSERT_TRUE(stream.open(&source, &channel));
    stream.prefill();
    // 0.3 s of stereo at 22050 Hz is 26460 bytes: all of it fits the first buffer.
    EXPECT_EQ(channel.fills, (std::vector<unsigned>{1}));
    EXPECT_TRUE(stream.isEOFReached());
    EXPECT_EQ(channel.pcm.size(), 26460u);
    // 26460 bytes last 300 ms, so the limit leaves some slack.
    EXPECT_GT(source.getCurrentTimeMS(), 250u) << "the stream writes its time into the source";

    RecordingChannel slow(2, nullptr);
    iSoundSource longer;
    const std::vector<uint8_t> mono = readFixture("mono.ogg");
    longer.setData(mono.data(), uint32_t(mono.size()));
    longer.getSoundParams().loops = 0; // endless: every buffer can be filled
    iSoundVorbis endless(nullptr);
    ASSERT_TRUE(endless.open(&longer, &slow));
    endless.prefill();
    ASSERT_TRUE(endless.allBufferFilled());
    // fills holds bit values, not indices: buffer 2 shows up as 4.
    EXPECT_EQ(slow.fills, (std::vector<unsigned>{1, 2, 4, 8}));
    slow.drain = 4;
    endless.update(0.01f); // all full: the device runs and drains buffer 2
    EXPECT_FALSE(endless.isBufferFilled(2));
    endless.update(0.01f); // the drained one is decoded again
    // drain is still 4, yet the buffer counts as filled after this update: a refill is not undone
    // by the drain in the same call.
    EXPECT_EQ(slow.fills.back(), 4u);
    EXPECT_TRUE(endless.allBufferFilled());
}

TEST_F(OggStreamTest, LoopsRewindUntilTheLastPass)
{
    useFixture("mono.ogg");
    int channels = 0;
    // Two bytes for each sample, to compare with the recorded byte count.
    const size_t onePass = oracleDecode("mono.ogg", channels).size() * 2;
    struct Case
    {
        uint8_t loops;
        // loops is the total number of passes, not of repeats: 1 plays the file once and 3 gives
        // three times onePass bytes.
        size_t passes;
    } cases[] = {{1, 1}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.loops));
        sSoundParams params;
        params.loops = c.loops;
        iSoundSource request(params);
        request.setData(bytes.data(), uint32_t(bytes.size()));
        RecordingChannel device(1, nullptr);
        iSoundVorbis stream(nullptr);
        ASSERT_TRUE(stream.open(&request, &device));
        device.drain = 0xF;
        for (int frame = 0; frame < 1000 && !stream.isEOFReached(); ++frame)
            stream.update(0.01f);
        EXPECT_EQ(device.pcm.size(), c.passes * onePass);
        // The counter reads 1 at the end for both rows, so it marks the last pass and doesn't tell
        // how many were made.
        EXPECT_EQ(request.getCurrentLoop(), 1u);
    }
}

TEST_F(OggStreamTest, SpeakersThatAreOffGetSilence)
{
    useFixture("surround.ogg");
    // Clears these speaker bits before open and keeps the other flags.
    source.getSoundParams().flags &= ~uint32_t(sSoundParams::REAR_SPEAKERS | sSoundParams::CENTER_LFE);
    iSoundVorbis stream(nullptr);
    ASSERT_TRUE(stream.open(&source, &channel));
    decodeAll(stream);
    const std::vector<int16_t> got = asSamples(channel.pcm);
    // Without samples the loop below would check nothing.
    ASSERT_FALSE(got.empty());
    bool frontSounds = false;
    for (size_t frame = 0; frame < got.size() / 6; ++frame) {
        // Slots 2 to 5 are centre, LFE and the two rear speakers. They stay in the frame as zeros,
        // so the layout keeps six channels.
        for (unsigned slot = 2; slot < 6; ++slot)
            ASSERT_EQ(got[frame * 6 + slot], 0) << "frame " << frame << " slot " << slot;
        // At least one front sample must be non-zero, or a fully silent decode would pass as well.
        frontSounds = frontSounds || got[frame * 6] != 0 || got[frame * 6 + 1] != 0;
    }
    EXPECT_TRUE(frontSounds);
}

TEST_F(OggStreamTest, SamplesAreClampedAndTruncated)
{
    // 0.5 * 32767 is 16383.5 and is cut to 16383, and the negative value is cut towards zero too.
    // -1.0 gives -32768, where scaling alone would give -32767, so the lower limit already applies
    // at -1.0. NaN becomes 0.
    const float in[] = {1.5f, 1.0f, -1.0f, -7.0f, 0.5f, -0.5f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
    const int16_t expected[] = {32767, 32767, -32768, -32768, 16383, -16383, 0, 0};
    int16_t out[16];
    std::memset(out, 0x55, sizeof out);
    // Eight samples with a stride of 2 write out[0], out[2] up to out[14]; the odd entries must
    // keep the 0x5555 pattern.
    iSoundVorbis::transform_float_I16(in, out, 8, 2);
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i * 2], expected[i]) << i;
        EXPECT_EQ(out[i * 2 + 1], 0x5555) << "interleaving leaves the other channel alone";
    }
}

TEST_F(OggStreamTest, MemoryReaderStaysInsideItsBytes)
{
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The fields are the data, its size and the read position.
    iSoundVorbis::MemoryReader reader{data, 10, 0};
    struct Case
    {
        int64_t offset;
        int whence;
        long position;
    } seeks[] = {
        {0, SEEK_END, 10}, {-3, SEEK_CUR, 7}, {100, SEEK_CUR, 10}, {-100, SEEK_END, 0},
        {4, SEEK_SET, 4},  {-1, SEEK_SET, 0}, {std::numeric_limits<int64_t>::max(), SEEK_CUR, 10},
        {std::numeric_limits<int64_t>::min(), SEEK_END, 0},
    };
    // One reader serves all rows, so SEEK_CUR starts where the row before ended: from 10, -3 gives
    // 7, and 7 + 100 is held at 10. An offset outside the data still returns 0, with the position
    // moved to the nearest end.
    for (const auto& s : seeks) {
        EXPECT_EQ(iSoundVorbis::VorbisSeek(&reader, s.offset, s.whence), 0);
        EXPECT_EQ(iSoundVorbis::vorbisMemTell(&reader), s.position) << s.offset << " from " << s.whence;
    }
    uint8_t out[16];
    iSoundVorbis::VorbisSeek(&reader, 6, SEEK_SET);
    // Position 6 of 10 leaves 4 bytes, although 8 are asked for.
    EXPECT_EQ(iSoundVorbis::vorbisMemRead(out, 1, 8, &reader), 4u) << "only what is left";
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(iSoundVorbis::vorbisMemRead(out, 1, 8, &reader), 0u);
    iSoundVorbis::VorbisSeek(&reader, 0, SEEK_SET);
    // The result is a byte count here, as no item of that size could be complete. The 10 bytes fit
    // into out, which has room for 16.
    EXPECT_EQ(iSoundVorbis::vorbisMemRead(out, std::numeric_limits<size_t>::max(), 2, &reader), 10u)
        << "an item size times count that overflows reads what is left";
    EXPECT_EQ(iSoundVorbis::vorbisMemClose(&reader), 1);
}

TEST_F(OggStreamTest, HostileDataFailsCleanly)
{
    const std::vector<uint8_t> good = readFixture("stereo.ogg");
    // Bytes 0 to 199 stay intact; then 200, 237, 274 and so on are changed. XOR with a non-zero
    // value alters each byte it hits, and Ogg's page checksums let the decoder notice.
    std::vector<uint8_t> flipped = good;
    for (size_t i = 200; i < flipped.size(); i += 37)
        flipped[i] ^= 0xA5;
    // mayOpen false means open must refuse. True allows either outcome, as long as an opened
    // stream reaches its end. The 60 bytes of the cut headers can't hold the three headers Vorbis
    // needs before audio.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        bool mayOpen;
    } cases[] = {
        {"junk", std::vector<uint8_t>(300, 0x42), false},
        {"signature only", {'O', 'g', 'g', 'S'}, false},
        {"headers cut", std::vector<uint8_t>(good.begin(), good.begin() + 60), false},
        {"audio cut", std::vector<uint8_t>(good.begin(), good.end() - 1500), true},
        {"audio corrupt", flipped, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        iSoundSource request;
        request.setData(c.data.data(), uint32_t(c.data.size()));
        RecordingChannel device(1, nullptr);
        iSoundVorbis stream(nullptr);
        const bool opened = stream.open(&request, &device);
        if (!c.mayOpen) {
            EXPECT_FALSE(opened);
            EXPECT_FALSE(stream.isOpened());
            // The static count parses the data by itself and reports failure as 0.
            EXPECT_EQ(iSoundVorbis::getNumChannels(&request), 0u);
            continue;
        }
        // Whether a damaged stream opens is the decoder's call; it must end without harm.
        device.drain = 0xF;
        // opened is part of the condition, so a stream that refused the data is not updated.
        for (int frame = 0; frame < 1000 && opened && !stream.isEOFReached(); ++frame)
            stream.update(0.01f);
        EXPECT_TRUE(!opened || stream.isEOFReached());
        // The undamaged file decodes to 26460 bytes, and damage must not blow that up beyond
        // double.
        EXPECT_LE(device.pcm.size(), 26460u * 2);
    }
}

TEST_F(OggStreamTest, ChannelCountFromEachFixtureWithoutDisturbingTheSource)
{
    struct Case
    {
        const char* file;
        unsigned channels;
    } cases[] = {{"mono.ogg", 1}, {"stereo.ogg", 2}, {"surround.ogg", 6}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = readFixture(c.file);
        iSoundSource request;
        request.setData(data.data(), uint32_t(data.size()));
        EXPECT_EQ(iSoundVorbis::getNumChannels(&request), c.channels) << c.file;
        EXPECT_FALSE(request.isStream()) << "only a stream that plays marks the source";
    }
    EXPECT_EQ(iSoundVorbis::getNumChannels(nullptr), 0u);
}

TEST_F(OggStreamTest, OpensADiskFileNamedByTheSource)
{
    const std::filesystem::path dir = kelTest::scratchFolder("kelOggStream");
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "mono.ogg";
    std::filesystem::copy_file(fixturePath("mono.ogg"), file, std::filesystem::copy_options::overwrite_existing);

    iSoundSource onDisk;
    // No setData call here, so the name is all there is and is used as a path. useFixture sets
    // both, and there the data comes from memory.
    onDisk.setResourceName(file.string());
    EXPECT_EQ(iSoundVorbis::getNumChannels(&onDisk), 1u);
    iSoundVorbis stream(nullptr);
    ASSERT_TRUE(stream.open(&onDisk, &channel));
    decodeAll(stream);
    int channels = 0;
    EXPECT_EQ(channel.pcm.size(), oracleDecode("mono.ogg", channels).size() * 2);
    // Closed before the folder is removed, since Windows refuses to delete an open file.
    stream.close();

    iSoundSource missing;
    missing.setResourceName((dir / "none.ogg").string());
    // The same object gets both failing opens, so the first failure must leave it fit for another
    // try.
    iSoundVorbis nothing(nullptr);
    EXPECT_FALSE(nothing.open(&missing, &channel));
    EXPECT_TRUE(SoundLogCapture::saw("iSoundVorbis::open(): fopen failed for '"));

    const std::filesystem::path junk = dir / "junk.ogg";
    // This file exists, so fopen succeeds and it is the decoder that refuses it, which gives a
    // different log text from the missing file.
    std::FILE* out = std::fopen(junk.string().c_str(), "wb");
    std::fputs("this is not an Ogg Vorbis file at all", out);
    std::fclose(out);
    iSoundSource notVorbis;
    notVorbis.setResourceName(junk.string());
    EXPECT_FALSE(nothing.open(&notVorbis, &channel));
    EXPECT_TRUE(SoundLogCapture::saw("iSoundVorbis::open(): ov_open failed for '"));
    std::filesystem::remove_all(dir);
}

TEST_F(OggStreamTest, PlayNeedsTheFirstBufferAndStartsFromTimeZero)
{
    useFixture("stereo.ogg");
    iSoundVorbis stream(nullptr);
    EXPECT_FALSE(stream.play()) << "not opened";
    ASSERT_TRUE(stream.open(&source, &channel));
    // A stale time other than 0, so that the reset by play can be seen below.
    source.setCurrentTimeMS(777);
    EXPECT_TRUE(stream.play()) << "decodes the first buffer itself";
    EXPECT_TRUE(stream.isBufferFilled(0));
    EXPECT_EQ(source.getCurrentTimeMS(), 0u);
    EXPECT_EQ(channel.getTypeDesc(), "2D");
    // The test starts the channel itself; from then on the stream counts as playing and a further
    // play is refused.
    channel.start();
    EXPECT_FALSE(stream.play()) << "already playing";
}

TEST_F(OggStreamTest, ErrorTexts)
{
    // The codes from -134 to -128 are error values of vorbisfile; -1 gets the general text.
    const struct
    {
        int code;
        const char* text;
    } cases[] = {
        {-134, "Vorbis version mismatch."}, {-133, "Invalid Vorbis header."},
        {-132, "Not Vorbis data."},         {-129, "Internal logic fault (bug or heap/stack corruption."},
        {-128, "Read from media."},         {-1, "Unknown Ogg error."},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(iSoundVorbis::oggErrorString(c.code), c.text);
}

} // namespace
