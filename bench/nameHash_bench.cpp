// The name hash beside zlib's crc32 (its bitwise NOT is the same value).
#include "crc32.h"
#include "stringTools.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Times a checksum over raw bytes of two sizes and over one file name, with zlib's crc32 beside
// it. The raw buffers come from a fixed seed, so both sides read the same bytes, and they are
// built before the timed loop. The name runs call the string hash instead, which gets a bare
// pointer and no length.
std::vector<uint8_t> randomBytes(size_t n)
{
    std::mt19937 engine(1);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(engine());
    return bytes;
}

void kelHash(benchmark::State& state)
{
    const auto bytes = randomBytes(size_t(state.range(0)));
    const Kel::cCRC32 crc;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc.calcCRC(bytes.data(), bytes.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void zlibCrc32(benchmark::State& state)
{
    const auto bytes = randomBytes(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, bytes.data(), uInt(bytes.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Names are hashed from their text, terminator and all.
void kelNameHash(benchmark::State& state)
{
    const char* name = "sounds/explosion_big.ogg";
    for (auto _ : state) {
        // Hides the pointer's value from the compiler, so the hash of a constant name cannot be
        // worked out at compile time.
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(Kel::StringTools::calcHash(name));
    }
}

void zlibNameHash(benchmark::State& state)
{
    const char* name = "sounds/explosion_big.ogg";
    for (auto _ : state) {
        benchmark::DoNotOptimize(name);
        // zlib needs a length, so the strlen is part of the timed work.
        benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(name), uInt(strlen(name))));
    }
}

// 24 is also the length of the name hashed below, so these rows can be read against the name rows.
BENCHMARK(kelHash)->Arg(24)->Arg(65536);
BENCHMARK(zlibCrc32)->Arg(24)->Arg(65536);
BENCHMARK(kelNameHash);
BENCHMARK(zlibNameHash);

} // namespace

int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv, {{"kelHash/24", "zlibCrc32/24"},
                                                {"kelHash/65536", "zlibCrc32/65536"},
                                                {"kelNameHash", "zlibNameHash"}});
}
