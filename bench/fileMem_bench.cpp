// Typed reads of a memory stream beside a plain memcpy loop over the same bytes.
#include "fileMem.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Times reading 65536 integers, as many floats, and 64-byte blocks out of a memory stream, with
// memcpy doing the same beside it. Each benchmark makes its own copy of the same 262144 bytes
// before the timed loop, and the stream versions rewind at the start of each pass. The values read
// are summed and the sum is handed to the benchmark library, so the compiler cannot drop the
// reads.
constexpr unsigned int kValues = 1 << 16;

// The bytes run 7, 38, 69, 100 and so on, and repeat after 256. The fourth byte of each value is a
// multiple of 4, thus never 0x7F or 0xFF, so read as little-endian floats none of them is an
// infinity or a NaN.
std::vector<uint8_t> bytes()
{
    std::vector<uint8_t> data(kValues * 4);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    return data;
}

void kelReadInt32(benchmark::State& state)
{
    const std::vector<uint8_t> data = bytes();
    Kel::cFileMem file;
    file.openShared(static_cast<unsigned int>(data.size()), data.data());
    for (auto _ : state) {
        // Without the rewind the second pass would start at the end of the data.
        file.seek(0);
        int sum = 0;
        int value;
        for (unsigned int i = 0; i < kValues; ++i) {
            file.read_32(value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kValues * 4);
}

void memcpyInt32(benchmark::State& state)
{
    const std::vector<uint8_t> data = bytes();
    for (auto _ : state) {
        const uint8_t* p = data.data();
        // Makes the compiler treat the pointer as possibly changed, so it cannot work out the sum
        // once and reuse it in later passes.
        benchmark::DoNotOptimize(p);
        int sum = 0;
        int value;
        for (unsigned int i = 0; i < kValues; ++i) {
            // Copying into a variable is the well-defined way to read four bytes as another type;
            // compilers turn it into a plain load.
            std::memcpy(&value, p + 4 * i, 4);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kValues * 4);
}

void kelReadFloat(benchmark::State& state)
{
    const std::vector<uint8_t> data = bytes();
    Kel::cFileMem file;
    file.openShared(static_cast<unsigned int>(data.size()), data.data());
    for (auto _ : state) {
        file.seek(0);
        float sum = 0;
        float value = 0;
        for (unsigned int i = 0; i < kValues; ++i) {
            file.read_float(value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kValues * 4);
}

void memcpyFloat(benchmark::State& state)
{
    const std::vector<uint8_t> data = bytes();
    for (auto _ : state) {
        const uint8_t* p = data.data();
        benchmark::DoNotOptimize(p);
        float sum = 0;
        float value;
        for (unsigned int i = 0; i < kValues; ++i) {
            std::memcpy(&value, p + 4 * i, 4);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kValues * 4);
}

// Blocks of 64 bytes, the block-copy path.
void kelReadBlocks(benchmark::State& state)
{
    const std::vector<uint8_t> data = bytes();
    Kel::cFileMem file;
    file.openShared(static_cast<unsigned int>(data.size()), data.data());
    uint8_t block[64];
    for (auto _ : state) {
        file.seek(0);
        // The loop stops at the first read that does not return 64. The data holds 4096 whole
        // blocks, so a pass ends with one extra read at the end of the stream.
        while (file.read(block, sizeof block) == sizeof block)
            benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void memcpyBlocks(benchmark::State& state)
{
    const std::vector<uint8_t> data = bytes();
    uint8_t block[64];
    for (auto _ : state) {
        // The bound is checked before each copy, so this loop makes exactly 4096 copies and has no
        // failing one at the end.
        for (size_t at = 0; at + sizeof block <= data.size(); at += sizeof block) {
            std::memcpy(block, data.data() + at, sizeof block);
            // Without this the compiler could drop a copy that the next one overwrites.
            benchmark::DoNotOptimize(block);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

BENCHMARK(kelReadInt32);
BENCHMARK(memcpyInt32);
BENCHMARK(kelReadFloat);
BENCHMARK(memcpyFloat);
BENCHMARK(kelReadBlocks);
BENCHMARK(memcpyBlocks);

} // namespace

int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv, {{"kelReadInt32", "memcpyInt32"},
                                                {"kelReadFloat", "memcpyFloat"},
                                                {"kelReadBlocks", "memcpyBlocks"}});
}
