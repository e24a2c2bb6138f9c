// ZIP blocks between memory streams beside zlib's compress2 and uncompress on
// plain buffers: the codec should add nothing but its header and stream upkeep.
#include "codec_zip.h"
#include "fileMem.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

std::vector<uint8_t> sample()
{
    std::mt19937 random(3);
    std::vector<uint8_t> data(1 << 18);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i % 64 < 40 ? "a game engine streams its assets "[i % 32] : random() % 32);
    return data;
}

void kelZipEncode(benchmark::State& state)
{
    const std::vector<uint8_t> data = sample();
    Kel::cCodecZIP codec;
    Kel::cFileMem in, out;
    in.openShared(static_cast<unsigned int>(data.size()), data.data());
    for (auto _ : state) {
        in.seek(0);
        out.seek(0);
        codec.encode(in, out);
        benchmark::DoNotOptimize(out.getData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void zlibCompress(benchmark::State& state)
{
    const std::vector<uint8_t> data = sample();
    std::vector<uint8_t> out(compressBound(data.size()) + 256);
    for (auto _ : state) {
        uLongf length = out.size();
        compress2(out.data(), &length, data.data(), data.size(), 5);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void kelZipDecode(benchmark::State& state)
{
    const std::vector<uint8_t> data = sample();
    Kel::cCodecZIP codec;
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

void zlibUncompress(benchmark::State& state)
{
    const std::vector<uint8_t> data = sample();
    std::vector<uint8_t> packed(compressBound(data.size()));
    uLongf packedLength = packed.size();
    compress2(packed.data(), &packedLength, data.data(), data.size(), 5);
    std::vector<uint8_t> out(data.size() + 256);
    for (auto _ : state) {
        uLongf length = out.size();
        uncompress(out.data(), &length, packed.data(), packedLength);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

BENCHMARK(kelZipEncode);
BENCHMARK(zlibCompress);
BENCHMARK(kelZipDecode);
BENCHMARK(zlibUncompress);

} // namespace

int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv, {{"kelZipEncode", "zlibCompress"}, {"kelZipDecode", "zlibUncompress"}});
}
