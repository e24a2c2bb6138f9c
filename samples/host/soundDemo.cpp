/*
 * Plays a chime and a generated hum that moves from left to right, then measures the movement in
 * the recorded mix, if there is one. prepareOutput comes first, as it may direct OpenAL into a
 * file; the constructor then loads the system and starts both sources, and frameStarted moves the
 * hum. printRecording reads the file when all playing is over. When the sound system cannot start,
 * mSystem is null and the frame and destructor steps do nothing.
 */
#include "soundDemo.h"

#include "soundSystem.h"
#include "soundSystemManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sample {

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

#if KEL_SAMPLE_SOUND_PLUGIN
// A sound card shows as an ALSA playback device or a sound server's socket.
bool hasSoundCard()
{
    std::error_code error;
    // A missing directory gives an empty loop instead of an exception. The rfind test means
    // "starts with": "pcmC0D0p" passes and "controlC0" does not.
    for (const auto& entry : fs::directory_iterator("/dev/snd", error))
        if (entry.path().filename().string().rfind("pcm", 0) == 0)
            return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return std::getenv("PULSE_SERVER") || (runtime && fs::exists(fs::path(runtime) / "pulse" / "native", error));
}
#endif

// Writes the lowest byte first, as WAV needs, whatever the host's byte order: 0x01020304 becomes
// 04 03 02 01.
void putU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Keeps only the low 16 bits, which suits negative samples: -2 arrives as 0xFFFE and is written as
// FE FF.
void putU16(std::vector<uint8_t>& out, unsigned value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Two seconds of a mono hum (a tone and its octave) as a 16-bit WAV.
std::vector<uint8_t> makeHum()
{
    const uint32_t rate = 22050, frames = rate * 2;
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 44100 frames make 88200 data bytes, so the
    // field is 88236 and the file 88244 bytes.
    putU32(out, 36 + frames * 2);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The 16-byte format chunk: PCM, one channel, the rate, 44100 bytes per second, 2 bytes per
    // frame and 16 bits per sample.
    putU32(out, 16);
    putU16(out, 1);
    putU16(out, 1);
    putU32(out, rate);
    putU32(out, rate * 2);
    putU16(out, 2);
    putU16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putU32(out, frames * 2);
    for (uint32_t n = 0; n < frames; ++n) {
        const double t = double(n) / rate;
        // The two amplitudes add up to at most 0.5, so a sample stays within about 16384 and fits
        // 16 bits. Both tones complete whole cycles in two seconds, so the end meets the start.
        const double value = 0.35 * std::sin(2 * kPi * 220 * t) + 0.15 * std::sin(2 * kPi * 440 * t);
        putU16(out, uint16_t(int16_t(std::lround(value * 32767))));
    }
    return out;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The voice's place at a time of the loop: from 10 units left to 10 right, a little ahead.
D3DXVECTOR3 voicePlace(float time, float loopSeconds)
{
    // Halfway, 1 s of 2, gives x = 0; after the loop time the voice stays at x = 10.
    const float along = std::fmin(time / loopSeconds, 1.0f);
    return D3DXVECTOR3(-10.0f + 20.0f * along, 0.0f, -2.0f);
}

} // namespace

void SoundDemo::prepareOutput(const std::string& folder)
{
    std::error_code error;
    // Removes an earlier recording, so printRecording cannot take it for this run's.
    fs::remove(folder + "sound.wav", error);
#if KEL_SAMPLE_SOUND_PLUGIN
    // A configuration already chosen, or a sound card, is left to work as it is.
    if (std::getenv("ALSOFT_CONF") || hasSoundCard())
        return;
    const std::string config = folder + "alsoft.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is published.
    std::ofstream(config) << "# Written by the sample host: no sound card, so the mix goes to a file.\n"
                             "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 48000\n"
                             "[wave]\nfile = "
                          << folder << "sound.wav\n";
    setenv("ALSOFT_CONF", config.c_str(), 1);
#endif
}

SoundDemo::SoundDemo(const std::string& folder, float loopSeconds) : mLoopSeconds(loopSeconds)
{
    if (!Kel::SoundSystemManager::InstanceActive())
        return;
    mSystem = Kel::SoundSystemManager::Instance().load("speakers", "OPENAL", Kel::ePriority(0));
    Kel::sSoundSystemParams params;
    params.requestedCaps = Kel::SOUNDCAPS_STEREO;
    if (!mSystem || !mSystem->initSoundSystem(params)) {
        // Used here as an ordinary value, so the macro must be defined as 0 or 1, not just left
        // undefined.
        if (KEL_SAMPLE_SOUND_PLUGIN)
            std::printf("Sound: no OPENAL sound system (plug-in or device missing); see debug.log\n");
        else
            std::printf("Sound: none (this build has no sound plug-in); the host runs on without it\n");
        // Drops a system that loaded but failed to initialise, so later steps do not use it.
        mSystem = nullptr;
        return;
    }
    const std::string chime = folder + "data/Sounds/chime.ogg";
    mChime = readFile(chime);
    mChimeSource.setResourceName("chime.ogg");
    // The source receives a bare pointer into mChime, so leave the vector unchanged while the
    // source may play. The same goes for mHum below.
    mChimeSource.setData(mChime.data(), uint32_t(mChime.size()));
    mChimeSource.setUniqueID(1);
    mChimeSource.setVolume1(0.6f);

    mHum = makeHum();
    mVoice.setResourceName("hum.wav");
    mVoice.setData(mHum.data(), uint32_t(mHum.size()));
    mVoice.setUniqueID(2);
    // Placed before play, so the hum is heard from the left from its first moment.
    mVoice.setPosition(voicePlace(0.0f, mLoopSeconds));
    // A fade-in would lower the first quarter that printRecording measures.
    mVoice.getSoundParams().fadeInTime = 0;

    const bool chimePlays = mSystem->play(&mChimeSource);
    const bool voicePlays = mSystem->play(&mVoice);
    std::printf("Sound: %s\n  '%s' %s, a 3D voice moving left to right %s\n", mSystem->getVersionString().c_str(),
                chime.c_str(), chimePlays ? "playing" : "not playing", voicePlays ? "playing" : "not playing");
}

SoundDemo::~SoundDemo()
{
    if (!mSystem)
        return;
    // Stops the sources before the members that hold their sample data are destroyed.
    for (Kel::iSoundSource* source : {&mChimeSource, &mVoice})
        if (mSystem->isSoundSourcePlaying(source))
            mSystem->stop(source, 0);
}

bool SoundDemo::frameStarted(const Kel::FrameEvent& event)
{
    if (!mSystem)
        return true;
    mTime += event.timeSinceLastFrame;
    mVoice.setPosition(voicePlace(mTime, mLoopSeconds));
    // Marked after the position is set and before update, so the move can take effect in this
    // frame.
    mVoice.setParamChanged();
    mSystem->update(event.timeSinceLastFrame);
    return true;
}

void SoundDemo::printRecording(const std::string& folder, bool played)
{
    if (!played)
        return;
    const std::vector<uint8_t> wav = readFile(folder + "sound.wav");
    const auto u32 = [&wav](size_t at) {
        return uint32_t(wav[at]) | uint32_t(wav[at + 1]) << 8 | uint32_t(wav[at + 2]) << 16 | uint32_t(wav[at + 3]) << 24;
    };
    // The wave writer's chunks: "fmt " (two 16-bit channels asked for), then "data".
    uint32_t rate = 0;
    size_t data = 0, frames = 0;
    // Skips the 12-byte RIFF header, then goes from chunk to chunk, each starting with a 4-byte
    // name and a 4-byte length.
    for (size_t at = 12; wav.size() >= 12 && at + 8 <= wav.size();) {
        // Cuts the length to the bytes present: in a 1044-byte file, a chunk at 36 claiming more
        // is limited to 1000.
        const size_t length = std::min<size_t>(u32(at + 4), wav.size() - at - 8);
        // Past the 8-byte chunk header, the channel count is at 10, the rate at 12 and the sample
        // size at 22; the length test keeps these reads inside the data.
        if (std::equal(wav.begin() + at, wav.begin() + at + 4, "fmt ") && length >= 16 && wav[at + 10] == 2 &&
            wav[at + 22] == 16)
            rate = u32(at + 12);
        // A nonzero rate means a matching format chunk came first, so a frame is 4 bytes.
        if (std::equal(wav.begin() + at, wav.begin() + at + 4, "data") && rate) {
            data = at + 8;
            frames = length / 4;
        }
        // Moves on by at least 8 bytes, so the loop ends even with empty chunks.
        at += 8 + length;
    }
    // Also taken when there is no file. From 4 frames up a quarter holds at least one, so level
    // does not divide by zero.
    if (frames < 4) {
        std::printf("Sound: played on the sound card (no sound.wav)\n");
        return;
    }
    const auto level = [&](size_t begin, size_t end, int side) {
        double sum = 0.0;
        for (size_t i = begin; i < end; ++i) {
            const size_t at = data + i * 4 + size_t(side) * 2;
            // The cast restores the sign: bytes FF FF become -1. Dividing by 32768 gives a range
            // from -1 to just under 1.
            const double sample = int16_t(wav[at] | wav[at + 1] << 8) / 32768.0;
            sum += sample * sample;
        }
        return std::sqrt(sum / double(end - begin));
    };
    const size_t quarter = frames / 4;
    std::printf("Sound: no sound card, the mix is in %ssound.wav (%.2f s)\n", folder.c_str(), double(frames) / rate);
    // A voice crossing from left to right shows as a louder left side in the first quarter and a
    // louder right side in the last.
    std::printf("  first quarter left %.3f / right %.3f, last quarter left %.3f / right %.3f (RMS)\n",
                level(0, quarter, 0), level(0, quarter, 1), level(frames - quarter, frames, 0),
                level(frames - quarter, frames, 1));
}

} // namespace sample
