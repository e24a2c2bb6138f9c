// RIFF WAVE files of PCM made in memory: "fmt " (PCM) and "data", for the
// sound tests and the sound benchmark.
#pragma once

#include <cstdint>
#include <vector>

namespace KelTest {

// Writes a 44-byte header and then the payload untouched, so the payload must already hold samples
// in the given format, low byte first.
inline std::vector<uint8_t> pcmWav(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out;
    const auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    const auto u16 = [&out](unsigned v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    const auto tag = [&out](const char* text) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(text[i]));
    };
    tag("RIFF");
    // Counts what follows this field: "WAVE", 8 + 16 bytes of "fmt " and the 8-byte "data" header,
    // so 4 payload bytes give 40.
    u32(4 + 8 + 16 + 8 + uint32_t(payload.size()));
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    // Multiplied before the division by 8: 22050 Hz, 2 channels and 16 bits give 88200 bytes a
    // second.
    u32(rate * channels * bits / 8);
    u16(channels * bits / 8u);
    u16(bits);
    tag("data");
    u32(uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline std::vector<uint8_t> monoWav16(const std::vector<int16_t>& samples, uint32_t rate)
{
    std::vector<uint8_t> payload;
    // Cast to uint16_t first, so a negative sample is split by its bit pattern: -2 is 0xFFFE and
    // goes out as FE FF.
    for (int16_t sample : samples) {
        payload.push_back(uint8_t(uint16_t(sample)));
        payload.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    return pcmWav(1, rate, 16, payload);
}

} // namespace KelTest
