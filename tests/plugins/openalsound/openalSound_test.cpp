// The OpenAL sound plug-in as a listener hears it: what the sound system plays
// is recorded by OpenAL Soft's wave writer and measured.
#include "recordedSound.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

namespace {

using namespace KelTest;
using Kel::iSoundSource;

std::string fixturePath(const char* name)
{
    return std::string(KEL_TEST_SOURCE_DIR) + "/System/Sound/fixtures/" + name;
}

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
    session.run(0.8);
    EXPECT_FALSE(session.system->isSoundSourcePlaying(&source)) << "the voice has run out";
    const Recording mix = session.close();
    ASSERT_EQ(mix.rate, kMixRate);

    const auto [first, last] = audibleRange(mix.left);
    ASSERT_LT(first, last) << "something was heard";
    EXPECT_NEAR(double(last - first), 0.5 * kMixRate, 0.01 * kMixRate) << "half a second";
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
        request(source, tone, "side.wav", 2, D3DXVECTOR3(c.x, 0.0f, 0.0f));
        ASSERT_TRUE(session.system->play(&source));
        ASSERT_EQ(session.system->countVoices_3D(), 1u) << "on a 3D voice";
        session.run(0.5);
        const Recording mix = session.close();
        const double left = rms(mix.left, 0, mix.left.size()), right = rms(mix.right, 0, mix.right.size());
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
    if (ov_fopen(path.c_str(), &file) != 0)
        return samples;
    char buffer[4096];
    int link = 0;
    long got;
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
    session.run(1.6);
    EXPECT_EQ(session.system->getSoundInfo(Kel::SOUNDINFO_VORBIS, 0, nullptr), 0) << "the stream ended and went";
    const Recording mix = session.close();

    const auto [first, last] = audibleRange(mix.left, 0.002f);
    ASSERT_LT(first, last);
    EXPECT_NEAR(double(last - first), double(decoded.size()), 0.002 * kMixRate);
    // Aligned on the onset, the recording is the decode times one gain: a gap
    // or a repeated buffer would leave the rest out of step.
    const auto [decodedFirst, decodedLast] = audibleRange(decoded, 0.002f);
    ASSERT_LT(decodedFirst, decodedLast);
    double bestResidual = 1e9;
    for (long shift = -8; shift <= 8; ++shift) {
        const long start = long(first) - long(decodedFirst) + shift;
        if (start < 0 || size_t(start) + decoded.size() > mix.left.size())
            continue;
        double cross = 0.0, power = 0.0;
        for (size_t i = 0; i < decoded.size(); ++i) {
            cross += double(mix.left[size_t(start) + i]) * decoded[i];
            power += double(decoded[i]) * decoded[i];
        }
        const double gain = cross / power;
        double residual = 0.0;
        for (size_t i = 0; i < decoded.size(); ++i) {
            const double difference = mix.left[size_t(start) + i] - gain * decoded[i];
            residual += difference * difference;
        }
        bestResidual = std::min(bestResidual, std::sqrt(residual / (gain * gain * power)));
    }
    EXPECT_LT(bestResidual, 0.02) << "relative error of the best-aligned decode";
}

TEST(OpenALSound, MasterVolumeMuteAndPauseSilenceAndAFadeLowersTheLevel)
{
    SoundSession session;
    ASSERT_TRUE(session.inited) << session.log();
    const std::vector<uint8_t> tone = sineWav(500.0f, 1.0f);
    iSoundSource source;
    source.getSoundParams().loops = 0;
    request(source, tone, "loop.wav", 4);
    ASSERT_TRUE(session.system->play(&source));

    // Each phase's time from the start of play; its middle part is measured.
    enum Level
    {
        LOUD,
        SILENT,
        TURNING,   // a fade: its level is not one value
        FADING,    // the fade the test measures
    };
    struct Phase
    {
        const char* name;
        double seconds;
        Level level;
    };
    std::vector<Phase> phases;
    const auto phase = [&](const char* name, double seconds, Level level) {
        phases.push_back({name, seconds, level});
        session.run(seconds);
    };
    phase("playing", 0.3, LOUD);
    session.system->setMasterVolume(0.0f);
    phase("master volume 0", 0.3, SILENT);
    session.system->setMasterVolume(1.0f);
    phase("master volume back", 0.3, LOUD);
    session.system->setMuteOnOff(true);
    phase("muted", 0.3, SILENT);
    session.system->setMuteOnOff(false);
    phase("unmuted", 0.3, LOUD);
    session.system->setPause(true);
    phase("pausing, which fades out over 0.4 s", 0.5, TURNING);
    phase("paused", 0.3, SILENT);
    session.system->setPause(false);
    phase("resuming, which fades in over 0.4 s", 0.5, TURNING);
    phase("resumed", 0.3, LOUD);
    ASSERT_TRUE(session.system->fadeOut(4, 0.0f, 600, false));
    phase("fading out", 0.6, FADING);
    phase("faded out", 0.2, SILENT);
    const Recording mix = session.close();

    const auto [onset, end] = audibleRange(mix.left);
    ASSERT_LT(onset, end);
    double at = 0.0;
    const size_t margin = size_t(0.08 * kMixRate);
    std::vector<double> fadeLevels;
    for (const Phase& p : phases) {
        const size_t begin = onset + size_t(at * kMixRate) + margin;
        const size_t stop = onset + size_t((at + p.seconds) * kMixRate) - margin;
        at += p.seconds;
        const double level = rms(mix.left, begin, stop);
        if (p.level == SILENT) {
            EXPECT_LT(level, 1e-3) << p.name;
        } else if (p.level == LOUD) {
            EXPECT_GT(level, 0.05) << p.name;
        }
        if (p.level == FADING) {
            const size_t span = (stop - begin) / 4;
            for (size_t quarter = 0; quarter < 4; ++quarter)
                fadeLevels.push_back(rms(mix.left, begin + quarter * span, begin + (quarter + 1) * span));
        }
    }
    ASSERT_EQ(fadeLevels.size(), 4u);
    for (size_t quarter = 1; quarter < 4; ++quarter)
        EXPECT_LT(fadeLevels[quarter], 0.9 * fadeLevels[quarter - 1]) << "quarter " << quarter << " of the fade";
}

TEST(OpenALSound, WithoutADeviceTheSystemFailsCleanly)
{
    SoundSession session("no-such-backend");
    ASSERT_NE(session.system, nullptr) << "the manager made it";
    EXPECT_FALSE(session.system->isLoaded());
    EXPECT_FALSE(session.inited);
    EXPECT_FALSE(session.system->fastDetect());
    iSoundSource source;
    const std::vector<uint8_t> tone = sineWav(440.0f, 0.1f);
    request(source, tone, "tone.wav", 5);
    EXPECT_FALSE(session.system->play(&source));
    session.close();
    EXPECT_NE(session.log().find("ERROR: OpenALSoundSystem::load: no OpenAL device could be opened!"),
              std::string::npos)
        << session.log();
}

} // namespace
