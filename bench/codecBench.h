// The work shared by the codec benchmarks: a sample of text and noise, a codec
// both ways between memory streams, and zlib's compress2 and uncompress on plain
// buffers as the peer.
#pragma once

#include "fileMem.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace codecBench {

// Builds a repeatable test buffer and times packing and unpacking it, for a codec type given as
// template argument and for zlib. Buffers, streams and the packed input of the unpacking runs are
// made before the timed loop. Both directions report the size of the unpacked data, which keeps
// their rates comparable.
inline std::vector<uint8_t> sample(size_t size)
{
    std::mt19937 random(3);
    std::vector<uint8_t> data(size);
    // Of each 64 bytes the first 40 are text and the other 24 noise of 32 possible values. At i =
    // 35 the text index is 35 % 32 = 3, so the phrase starts again at byte 32.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i % 64 < 40 ? "a game engine streams its assets "[i % 32] : random() % 32);
    return data;
}

template <class Codec>
void encode(benchmark::State& state, const std::vector<uint8_t>& data)
{
    Codec codec;
    Kel::cFileMem in, out;
    in.openShared(static_cast<unsigned int>(data.size()), data.data());
    for (auto _ : state) {
        // Both streams go back to the start, so a pass reads the whole input again and writes over
        // the last output.
        in.seek(0);
        out.seek(0);
        codec.encode(in, out);
        benchmark::DoNotOptimize(out.getData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

template <class Codec>
void decode(benchmark::State& state, const std::vector<uint8_t>& data)
{
    Codec codec;
    Kel::cFileMem in(static_cast<unsigned int>(data.size()), data.data()), packed, out;
    codec.encode(in, packed);
    for (auto _ : state) {
        packed.seek(0);
        out.seek(0);
        codec.decode(packed, out);
        benchmark::DoNotOptimize(out.getData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

inline void zlibCompress(benchmark::State& state, const std::vector<uint8_t>& data, int level)
{
    std::vector<uint8_t> out(compressBound(data.size()));
    for (auto _ : state) {
        // The length is the room on entry and the packed size on return, so each pass must set it
        // again.
        uLongf length = out.size();
        compress2(out.data(), &length, data.data(), data.size(), level);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

inline void zlibUncompress(benchmark::State& state, const std::vector<uint8_t>& data, int level)
{
    std::vector<uint8_t> packed(compressBound(data.size()));
    uLongf packedLength = packed.size();
    compress2(packed.data(), &packedLength, data.data(), data.size(), level);
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        uLongf length = out.size();
        uncompress(out.data(), &length, packed.data(), packedLength);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

} // namespace codecBench
