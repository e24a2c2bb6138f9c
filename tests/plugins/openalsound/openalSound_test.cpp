// The OpenAL sound plug-in as a listener hears it: what the sound system plays
// is recorded by OpenAL Soft's wave writer and measured.
#include "recordedSound.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <functional>

namespace {

using namespace KelTest;
using Kel::iSoundSource;

std::string fixturePath(const char* name)
{
    return std::string(KEL_TEST_SOURCE_DIR) + "/System/Sound/fixtures/" + name;
}

// A file that cannot be opened gives no bytes instead of an error.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(OpenALSound, AToneOnA2DChannelComesOutAtItsPitchForItsLengthThenSilence)
{
    SoundSession session;
    ASSERT_TRUE(session.inited) << session.log();
    const std::vector<uint8_t> tone = sineWav(440.0f, 0.5f);
    iSoundSource source;
    request(source, tone, "tone.wav", 1);
    ASSERT_TRUE(session.system->play(&source));
    // The tone takes 0.5 s, so about 0.3 s of silence should follow it. The last check asks for
    // more than 0.1 s, which leaves room for a late start.
    session.run(0.8);
    EXPECT_FALSE(session.system->isSoundSourcePlaying(&source)) << "the voice has run out";
    const Recording mix = session.close();
    ASSERT_EQ(mix.rate, kMixRate);

    const auto [first, last] = audibleRange(mix.left);
    ASSERT_LT(first, last) << "something was heard";
    // Half a second is 24000 samples at 48000 Hz, and the recording may be off by 480.
    EXPECT_NEAR(double(last - first), 0.5 * kMixRate, 0.01 * kMixRate) << "half a second";
    // The 8192 samples give frequency steps of about 5.86 Hz, so 440 Hz falls on step 75, at
    // 439.45 Hz. The tolerance is about one step.
    EXPECT_NEAR(peakHertz(mix.left, first, kMixRate), 440.0, 6.0);
    EXPECT_NEAR(peakHertz(mix.right, first, kMixRate), 440.0, 6.0);
    EXPECT_LT(rms(mix.left, last, mix.left.size()), 1e-4) << "silence after it";
    EXPECT_GT(mix.left.size() - last, size_t(0.1 * kMixRate)) << "and the recording went on";
}

TEST(OpenALSound, A3DVoiceIsLouderOnTheSideItIsOn)
{
    struct Case
    {
        const char* name;
        float x;
        bool leftLouder;
    } cases[] = {{"left of the listener", -8.0f, true}, {"right of the listener", 8.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundSession session;
        ASSERT_TRUE(session.inited) << session.log();
        const std::vector<uint8_t> tone = sineWav(330.0f, 0.3f);
        iSoundSource source;
        // The x coordinate alone sets the side: negative is left, positive is right. Since it is
        // not zero, the request gets a 3D voice, which the count below confirms.
        request(source, tone, "side.wav", 2, D3DXVECTOR3(c.x, 0.0f, 0.0f));
        ASSERT_TRUE(session.system->play(&source));
        ASSERT_EQ(session.system->countVoices_3D(), 1u) << "on a 3D voice";
        session.run(0.5);
        const Recording mix = session.close();
        const double left = rms(mix.left, 0, mix.left.size()), right = rms(mix.right, 0, mix.right.size());
        // Without this, near silence on both sides could pass the comparison by noise alone.
        ASSERT_GT(left + right, 0.01);
        if (c.leftLouder)
            EXPECT_GT(left, 2.0 * right);
        else
            EXPECT_GT(right, 2.0 * left);
    }
}

// libvorbis's own decode of a mono fixture.
std::vector<float> oracleDecode(const std::string& path)
{
    OggVorbis_File file;
    std::vector<float> samples;
    // A failed open gives no samples, which the caller's check on the length then catches.
    if (ov_fopen(path.c_str(), &file) != 0)
        return samples;
    char buffer[4096];
    int link = 0;
    long got;
    // The arguments ask for little-endian signed 16-bit samples. ov_read often gives fewer bytes
    // than the buffer holds, 0 at the end and a negative value on an error, and the last two both
    // end the loop.
    while ((got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &link)) > 0)
        for (long i = 0; i + 1 < got; i += 2) {
            int16_t sample;
            std::memcpy(&sample, buffer + i, 2);
            samples.push_back(sample / 32768.0f);
        }
    ov_clear(&file);
    return samples;
}

TEST(OpenALSound, AnOggStreamPlaysThroughItsBufferQueueWhole)
{
    const std::string path = fixturePath("tone48k.ogg");
    const std::vector<float> decoded = oracleDecode(path);
    ASSERT_GT(decoded.size(), size_t(kMixRate)) << "more than four buffers' worth";
    SoundSession session;
    ASSERT_TRUE(session.inited) << session.log();
    const std::vector<uint8_t> ogg = readFile(path);
    iSoundSource source;
    request(source, ogg, "tone.ogg", 3);
    ASSERT_TRUE(session.system->play(&source));
    // The wait has to outlast the stream, since the next check wants no Vorbis sound left.
    session.run(1.6);
    EXPECT_EQ(session.system->getSoundInfo(Kel::SOUNDINFO_VORBIS, 0, nullptr), 0) << "the stream ended and went";
    const Recording mix = session.close();

    const auto [first, last] = audibleRange(mix.left, 0.002f);
    ASSERT_LT(first, last);
    // The tolerance is 96 samples, so a queued buffer that was lost or played twice shows up in
    // the length if it is longer than that.
    EXPECT_NEAR(double(last - first), double(decoded.size()), 0.002 * kMixRate);
    // Aligned on the onset, the recording is the decode times one gain: a gap
    // or a repeated buffer would leave the rest out of step.
    const auto [decodedFirst, decodedLast] = audibleRange(decoded, 0.002f);
    ASSERT_LT(decodedFirst, decodedLast);
    double bestResidual = 1e9;
    // The gain moves the point where the sound first passes the threshold, so the two onsets may
    // differ by a few samples. All 17 alignments from -8 to 8 are tried and the best one counts.
    for (long shift = -8; shift <= 8; ++shift) {
        const long start = long(first) - long(decodedFirst) + shift;
        // An alignment that would read outside the recording is passed over. If none fits, the
        // residual stays at 1e9 and the test fails.
        if (start < 0 || size_t(start) + decoded.size() > mix.left.size())
            continue;
        double cross = 0.0, power = 0.0;
        for (size_t i = 0; i < decoded.size(); ++i) {
            cross += double(mix.left[size_t(start) + i]) * decoded[i];
            power += double(decoded[i]) * decoded[i];
        }
        // This is the least-squares gain: of all single factors it brings the decode closest to
        // the recording.
        const double gain = cross / power;
        double residual = 0.0;
        for (size_t i = 0; i < decoded.size(); ++i) {
            const double difference = mix.left[size_t(start) + i] - gain * decoded[i];
            residual += difference * difference;
        }
        // The error is taken relative to the decode after the gain, so the volume of the mix does
        // not matter. A result of 0.02 means the error holds 0.04 percent of the energy.
        bestResidual = std::min(bestResidual, std::sqrt(residual / (gain * gain * power)));
    }
    EXPECT_LT(bestResidual, 0.02) << "relative error of the best-aligned decode";
}

// A looping tone heard in phases: each phase's action runs at its start, and
// its middle part (a margin off each end, for the mixer's own timing) is
// measured, aligned on the onset of the sound.
enum Level
{
    LOUD,
    SILENT,
    TURNING,   // fading in or out: no one level
};

struct Phase
{
    const char* name;
    // Must be more than 0.2 s, because a margin of 0.1 s is cut from each end before measuring.
    double seconds;
    Level level;
    // Runs before the phase's first frame. It may be null, and then the sound just goes on.
    std::function<void(Kel::iSoundSystem&)> action;
};

// The levels of the phases' middle parts, each in four quarters.
std::vector<std::vector<double>> hearPhases(const std::vector<Phase>& phases)
{
    // All phases share one session and one recording, which can only be measured after the device
    // is closed, so the levels are worked out in a second pass over the list.
    SoundSession session;
    EXPECT_TRUE(session.inited) << session.log();
    if (!session.inited)
        return {};
    const std::vector<uint8_t> tone = sineWav(500.0f, 1.0f);
    iSoundSource source;
    // Zero makes the sound loop without end. The tone lasts 1 s, while the longest list of phases
    // takes 3.8 s.
    source.getSoundParams().loops = 0;
    request(source, tone, "loop.wav", 4);
    EXPECT_TRUE(session.system->play(&source));
    for (const Phase& p : phases) {
        if (p.action)
            p.action(*session.system);
        session.run(p.seconds);
    }
    const Recording mix = session.close();

    // The recording may begin before the tone is heard, so the phases are counted from the onset
    // and not from the first sample.
    const auto [onset, end] = audibleRange(mix.left);
    EXPECT_LT(onset, end);
    std::vector<std::vector<double>> levels;
    const size_t margin = size_t(0.1 * kMixRate);
    double at = 0.0;
    for (const Phase& p : phases) {
        // For a second phase of 0.4 s after one of 0.4 s, this is the onset plus 19200 plus 4800
        // samples. The part measured is then 19200 less 9600 samples, in four quarters of 2400, or
        // 50 ms each.
        const size_t begin = onset + size_t(at * kMixRate) + margin;
        const size_t span = (size_t(p.seconds * kMixRate) - 2 * margin) / 4;
        // This adds the time asked for and not the time taken. Each run can go over by part of a
        // frame, and the margins have to absorb the sum of that.
        at += p.seconds;
        std::vector<double> quarters;
        for (size_t quarter = 0; quarter < 4; ++quarter)
            quarters.push_back(rms(mix.left, begin + quarter * span, begin + (quarter + 1) * span));
        const double level = rms(mix.left, begin, begin + 4 * span);
        if (p.level == SILENT) {
            EXPECT_LT(level, 1e-3) << p.name;
        } else if (p.level == LOUD) {
            EXPECT_GT(level, 0.05) << p.name;
        }
        levels.push_back(quarters);
    }
    return levels;
}

TEST(OpenALSound, MasterVolumeZeroMuteAndPauseGiveSilence)
{
    using System = Kel::iSoundSystem;
    // The result is not needed, because hearPhases itself checks each LOUD and SILENT phase. The
    // two TURNING phases take 0.5 s so that a fade of 0.4 s is over before the next level is
    // measured.
    hearPhases({
        {"playing", 0.4, LOUD, nullptr},
        {"master volume 0", 0.4, SILENT, [](System& s) { s.setMasterVolume(0.0f); }},
        {"master volume back", 0.4, LOUD, [](System& s) { s.setMasterVolume(1.0f); }},
        {"muted", 0.4, SILENT, [](System& s) { s.setMuteOnOff(true); }},
        {"unmuted", 0.4, LOUD, [](System& s) { s.setMuteOnOff(false); }},
        {"pausing, which fades out over 0.4 s", 0.5, TURNING, [](System& s) { s.setPause(true); }},
        {"paused", 0.4, SILENT, nullptr},
        {"resuming, which fades in over 0.4 s", 0.5, TURNING, [](System& s) { s.setPause(false); }},
        {"resumed", 0.4, LOUD, nullptr},
    });
}

TEST(OpenALSound, AFadeLowersTheLevelOverItsTime)
{
    // The 4 is the unique id that hearPhases gives its source, and the 800 is in milliseconds,
    // which matches the phase's 0.8 s.
    const std::vector<std::vector<double>> levels = hearPhases({
        {"playing", 0.3, LOUD, nullptr},
        {"fading out over 0.8 s", 0.8, TURNING, [](Kel::iSoundSystem& s) { EXPECT_TRUE(s.fadeOut(4, 0.0f, 800, false)); }},
        {"faded out", 0.4, SILENT, nullptr},
    });
    // A session that did not start gives an empty list, and the indexing below would then run past
    // its end.
    ASSERT_EQ(levels.size(), 3u);
    const std::vector<double>& fade = levels[1];
    // Each quarter covers 0.15 s of the fade and must be at least a tenth quieter than the one
    // before, so a sudden drop with level parts around it fails.
    for (size_t quarter = 1; quarter < 4; ++quarter)
        EXPECT_LT(fade[quarter], 0.9 * fade[quarter - 1]) << "quarter " << quarter << " of the fade";
    EXPECT_LT(fade[0], levels[0][3]) << "lower than before it";
}

TEST(OpenALSound, ASoundThatRanOutDuringThePauseFadeIsNotStartedOverOnResume)
{
    SoundSession session;
    ASSERT_TRUE(session.inited) << session.log();
    const std::vector<uint8_t> tone = sineWav(440.0f, 0.2f);
    iSoundSource source;
    request(source, tone, "short.wav", 6);
    ASSERT_TRUE(session.system->play(&source));
    session.system->setPause(true);   // fades out over 0.4 s, longer than the sound
    // By now both the 0.2 s sound and the 0.4 s fade are over, so the resume meets a source that
    // has nothing left to play.
    session.run(0.6);
    session.system->setPause(false);
    session.run(0.6);
    EXPECT_FALSE(session.system->isSoundSourcePlaying(&source));
    const Recording mix = session.close();
    const auto [first, last] = audibleRange(mix.left);
    ASSERT_LT(first, last);
    // The sound is 9600 samples long and the limit is 12000. A second playing after the resume
    // would move the last audible sample more than half a second on, far past the limit.
    EXPECT_LT(double(last - first), 0.25 * kMixRate) << "heard once, not again after the resume";
}

TEST(OpenALSound, WithoutADeviceTheSystemFailsCleanly)
{
    // OpenAL Soft finds no backend of this name, so there is no device to open.
    SoundSession session("no-such-backend");
    ASSERT_NE(session.system, nullptr) << "the manager made it";
    EXPECT_FALSE(session.system->isLoaded());
    EXPECT_FALSE(session.inited);
    EXPECT_FALSE(session.system->fastDetect());
    iSoundSource source;
    const std::vector<uint8_t> tone = sineWav(440.0f, 0.1f);
    request(source, tone, "tone.wav", 5);
    // Playing on a system that never came up has to give false, even for a complete request.
    EXPECT_FALSE(session.system->play(&source));
    session.close();
    EXPECT_NE(session.log().find("ERROR: OpenALSoundSystem::load: no OpenAL device could be opened!"),
              std::string::npos)
        << session.log();
}

} // namespace
