// The OpenAL sound plug-in heard through OpenAL Soft's "wave" backend: a
// session writes a configuration that sends the mix to a WAV file, starts a
// Root that loads the plug-in, brings the "OPENAL" sound system up and runs
// frames in real time; closing it closes the device, and the file it wrote is
// read back as two channels of 16-bit samples. Each test is its own process, so
// OpenAL Soft reads the configuration of that test alone.
#pragma once

#include "fft.h"
#include "root.h"
#include "scratchFolder.h"
#include "soundSource.h"
#include "soundSystem.h"
#include "soundSystemManager.h"
#include "waveFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace KelTest {

namespace fs = std::filesystem;

constexpr unsigned kMixRate = 48000;

struct Recording
{
    unsigned rate = 0;
    std::vector<float> left, right;   // -1 to 1
};

inline uint32_t littleU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The wave writer's file: "fmt " with two 16-bit channels, then "data".
inline Recording readRecording(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Recording out;
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF")
        return out;
    unsigned channels = 0, bits = 0;
    for (size_t offset = 12; offset + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + offset, bytes.begin() + offset + 4);
        const size_t length = std::min<size_t>(littleU32(&bytes[offset + 4]), bytes.size() - offset - 8);
        const uint8_t* body = &bytes[offset + 8];
        if (id == "fmt " && length >= 16) {
            channels = body[2] | body[3] << 8;
            out.rate = littleU32(body + 4);
            bits = body[14] | body[15] << 8;
        } else if (id == "data" && channels == 2 && bits == 16) {
            for (size_t i = 0; i + 4 <= length; i += 4) {
                out.left.push_back(int16_t(body[i] | body[i + 1] << 8) / 32768.0f);
                out.right.push_back(int16_t(body[i + 2] | body[i + 3] << 8) / 32768.0f);
            }
        }
        offset += 8 + length + (length & 1);
    }
    return out;
}

// A mono 16-bit PCM WAV of a sine at `hertz`, amplitude 0.5.
inline std::vector<uint8_t> sineWav(float hertz, float seconds, unsigned rate = kMixRate)
{
    std::vector<int16_t> samples(size_t(seconds * rate));
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = int16_t(std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * hertz * double(n) / rate)));
    return monoWav16(samples, rate);
}

inline double rms(const std::vector<float>& samples, size_t begin, size_t end)
{
    end = std::min(end, samples.size());
    if (begin >= end)
        return 0.0;
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(end - begin));
}

// First and one past the last sample louder than the threshold; {0, 0} for silence.
inline std::pair<size_t, size_t> audibleRange(const std::vector<float>& samples, float threshold = 0.01f)
{
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold) {
            first = std::min(first, i);
            last = i + 1;
        }
    return first < last ? std::make_pair(first, last) : std::make_pair(size_t(0), size_t(0));
}

// The strongest frequency of 8192 samples from `begin`, by the library's FFT.
inline double peakHertz(const std::vector<float>& samples, size_t begin, unsigned rate)
{
    constexpr unsigned n = 8192;
    std::vector<double> real(n, 0.0), realOut(n), imagOut(n);
    for (unsigned i = 0; i < n && begin + i < samples.size(); ++i)
        real[i] = samples[begin + i];
    Kel::cFFT::fft_double(n, 0, real.data(), nullptr, realOut.data(), imagOut.data());
    unsigned best = 1;
    for (unsigned k = 1; k < n / 2; ++k)
        if (std::hypot(realOut[k], imagOut[k]) > std::hypot(realOut[best], imagOut[best]))
            best = k;
    return double(best) * rate / n;
}

class SoundSession
{
public:
    // `drivers` names the backends OpenAL Soft may use: "wave" records.
    explicit SoundSession(const char* drivers = "wave")
        : mFolder(kelTest::scratchFolder("kelOpenAL")), mWave(mFolder / "mix.wav")
    {
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        std::ofstream(mFolder / "plugins.cfg") << "Plugin=plugin_openalsound\n";
        std::ofstream(mFolder / "alsoft.conf") << "[general]\ndrivers = " << drivers
                                                << "\nchannels = stereo\nsample-type = int16\nfrequency = "
                                                << kMixRate << "\nhrtf = false\nresampler = point\n"
                                                << "[wave]\nfile = " << mWave.string() << "\n";
        setenv("ALSOFT_CONF", (mFolder / "alsoft.conf").string().c_str(), 1);
        mRoot = std::make_unique<Kel::Root>((mFolder / "plugins.cfg").string().c_str(),
                                            (mFolder / "debug.log").string().c_str(), true);
        system = Kel::SoundSystemManager::Instance().load("speakers", "OPENAL", Kel::ePriority(0));
        Kel::sSoundSystemParams params;
        params.requestedCaps = Kel::SOUNDCAPS_STEREO;
        inited = system && system->initSoundSystem(params);
    }
    ~SoundSession() { fs::remove_all(mFolder); }

    // Runs frames of 10 ms for `seconds` of real time.
    void run(double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        auto last = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto now = std::chrono::steady_clock::now();
            system->update(std::chrono::duration<float>(now - last).count());
            last = now;
        }
    }

    // Stops Root, which deletes the sound system and closes the device, and reads what was written.
    Recording close()
    {
        mRoot.reset();
        system = nullptr;
        return readRecording(mWave);
    }

    std::string log() const
    {
        std::ifstream in(mFolder / "debug.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    Kel::iSoundSystem* system = nullptr;
    bool inited = false;

private:
    fs::path mFolder, mWave;
    std::unique_ptr<Kel::Root> mRoot;
};

// A request for WAV or Ogg bytes; a position makes it a 3D voice.
inline void request(Kel::iSoundSource& source, const std::vector<uint8_t>& bytes, const char* name, uint32_t uniqueId,
                    D3DXVECTOR3 position = D3DXVECTOR3(0.0f, 0.0f, 0.0f))
{
    source.setResourceName(name);
    source.setData(bytes.data(), uint32_t(bytes.size()));
    source.setUniqueID(uniqueId);
    source.setPosition(position);
    source.getSoundParams().fadeInTime = 0;
}

} // namespace KelTest
