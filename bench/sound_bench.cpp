// The sound system's per-frame update over the OpenAL plug-in with 32 voices
// playing, beside a bare OpenAL loop that keeps the same 32 sources going: per
// frame it sets each source's gain and asks whether it still plays, the least
// a host does to follow its voices. The device is OpenAL Soft's null backend
// (a configuration file named by ALSOFT_CONF), so no sound card is needed.
#include "openalChannel.h"
#include "openalSoundSystem.h"
#include "soundSource.h"

#include "ratioReporter.h"
#include "waveFile.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned kVoices = 32;
constexpr unsigned kRate = 22050;

// One second of a mono 16-bit tone.
std::vector<int16_t> tone()
{
    std::vector<int16_t> samples(kRate);
    for (unsigned n = 0; n < kRate; ++n)
        samples[n] = int16_t(8000.0 * std::sin(2.0 * M_PI * 220.0 * n / kRate));
    return samples;
}

D3DXVECTOR3 place(unsigned voice)
{
    const double angle = 2.0 * M_PI * voice / kVoices;
    return D3DXVECTOR3(float(10.0 * std::cos(angle)), 0.0f, float(10.0 * std::sin(angle)));
}

// Loaded as the sound system manager would load it.
struct BenchSystem : kelOpenAL::OpenALSoundSystem
{
    BenchSystem() : OpenALSoundSystem("bench") { mLoaded = load(); }
};

void soundSystemUpdate(benchmark::State& state)
{
    BenchSystem system;
    if (!system.isLoaded()) {
        state.SkipWithError("no OpenAL device");
        return;
    }
    Kel::sSoundSystemParams params;
    params.requestedCaps = Kel::SOUNDCAPS_STEREO;
    system.initSoundSystem(params);
    const std::vector<uint8_t> wav = KelTest::monoWav16(tone(), kRate);
    std::vector<Kel::iSoundSource> sources(kVoices);
    for (unsigned i = 0; i < kVoices; ++i) {
        sources[i].setResourceName("tone.wav");
        sources[i].setData(wav.data(), uint32_t(wav.size()));
        sources[i].setUniqueID(i + 1);
        sources[i].setPosition(place(i));
        sources[i].getSoundParams().loops = 0;
        sources[i].getSoundParams().fadeInTime = 0;
        if (!system.play(&sources[i])) {
            state.SkipWithError("a voice did not start");
            return;
        }
    }
    for (auto _ : state)
        system.update(1.0f / 60.0f);
    if (system.getNumPlayingChannels() != kVoices)
        state.SkipWithError("voices stopped");
    for (Kel::iSoundSource& source : sources)
        system.stop(&source, 0);
}

void bareOpenALLoop(benchmark::State& state)
{
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
    if (!context || !alcMakeContextCurrent(context)) {
        state.SkipWithError("no OpenAL device");
        return;
    }
    const std::vector<int16_t> samples = tone();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * 2), kRate);
    ALuint sources[kVoices];
    alGenSources(kVoices, sources);
    for (unsigned i = 0; i < kVoices; ++i) {
        const D3DXVECTOR3 at = place(i);
        alSource3f(sources[i], AL_POSITION, at.x, at.y, at.z);
        alSourcei(sources[i], AL_BUFFER, ALint(buffer));
        alSourcei(sources[i], AL_LOOPING, AL_TRUE);
        alSourcePlay(sources[i]);
    }
    for (auto _ : state) {
        unsigned playing = 0;
        for (ALuint source : sources) {
            alSourcef(source, AL_GAIN, 0.75f);
            ALint sourceState = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &sourceState);
            playing += sourceState == AL_PLAYING;
        }
        benchmark::DoNotOptimize(playing);
    }
    alSourceStopv(kVoices, sources);
    alDeleteSources(kVoices, sources);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

BENCHMARK(soundSystemUpdate);
BENCHMARK(bareOpenALLoop);

} // namespace

int main(int argc, char** argv)
{
    // OpenAL Soft reads its configuration once, before the first device opens.
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / ("kelSoundBench-" + std::to_string(getpid()) + ".conf");
    std::ofstream(config) << "[general]\ndrivers = null\n";
    setenv("ALSOFT_CONF", config.c_str(), 1);
    const int result = kelBench::runWithRatios(argc, argv, {{"soundSystemUpdate", "bareOpenALLoop"}});
    std::filesystem::remove(config);
    return result;
}
