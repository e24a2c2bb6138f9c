// The Ogg Vorbis fixtures (tests/System/Sound/fixtures, made by make.sh there)
// and a channel that records what a stream feeds it, as a device would.
#pragma once

#include "testSoundDevice.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace KelTest {

inline std::string fixturePath(const std::string& name)
{
    return std::string(KEL_TEST_SOURCE_DIR) + "/System/Sound/fixtures/" + name;
}

inline std::vector<uint8_t> readFixture(const std::string& name)
{
    std::ifstream in(fixturePath(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps every byte handed to it and drains the buffers its test names.
class RecordingChannel : public TestChannel
{
public:
    RecordingChannel(unsigned id, Kel::iSoundSystem* system, bool voice3D = false) : TestChannel(id, system, voice3D) {}

    bool fillBuffer(unsigned bufferBit, const uint8_t* data, unsigned size) override
    {
        pcm.insert(pcm.end(), data, data + size);
        fills.push_back(bufferBit);
        return true;
    }
    unsigned update(float seconds) override
    {
        iSoundChannel::update(seconds);
        ++updates;
        return drain;
    }

    std::vector<uint8_t> pcm;
    std::vector<unsigned> fills;
    unsigned drain = 0;
    int updates = 0;
};

} // namespace KelTest
