// Loading 32-bit TGA and 24-bit BMP files held in memory, at 512, 1024 and
// 2048 pixels square, beside stb_image decoding the same bytes. Both hand a
// fresh picture to the caller and free it again. A third row copies the pixel
// bytes into a fresh buffer, row by row from the bottom, and nothing else: the
// floor of any load, whose growth with the size is the memory's (at 2048 the
// file and the picture no longer fit in the cache together).
#include "fileMem.h"
#include "image.h"
#include "imageIO_bmp.h"
#include "imageIO_tga.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

void put16(std::vector<unsigned char>& out, unsigned value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put32(std::vector<unsigned char>& out, unsigned value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putNoise(std::vector<unsigned char>& out, size_t count)
{
    std::mt19937 random(5);
    for (size_t i = 0; i < count; ++i)
        out.push_back(uint8_t(random()));
}

// Uncompressed true colour, 8 alpha bits, rows from the bottom, as writers make them.
std::vector<unsigned char> tgaFile(unsigned side)
{
    std::vector<unsigned char> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(out, side);
    put16(out, side);
    out.push_back(32);
    out.push_back(8);
    putNoise(out, size_t(side) * side * 4);
    return out;
}

// BI_RGB, 24 bits, rows from the bottom (each a multiple of 4 bytes at these sides).
std::vector<unsigned char> bmpFile(unsigned side)
{
    const unsigned pixels = side * side * 3;
    std::vector<unsigned char> out = {'B', 'M'};
    put32(out, 54 + pixels);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, side);
    put32(out, side);
    put16(out, 1);
    put16(out, 24);
    for (unsigned field : {0u, pixels, 2835u, 2835u, 0u, 0u})
        put32(out, field);
    putNoise(out, pixels);
    return out;
}

template <typename Reader>
void kelLoad(benchmark::State& state, std::vector<unsigned char> (*make)(unsigned))
{
    const auto bytes = make(unsigned(state.range(0)));
    Reader reader;
    for (auto _ : state) {
        Kel::cFileMem file;
        file.openShared(unsigned(bytes.size()), bytes.data());
        Kel::cImage picture;
        if (!reader.load(file, picture, 0))
            state.SkipWithError("the library refused the file");
        benchmark::DoNotOptimize(picture.getData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void stbLoad(benchmark::State& state, std::vector<unsigned char> (*make)(unsigned))
{
    const auto bytes = make(unsigned(state.range(0)));
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 0);
        if (!pixels)
            state.SkipWithError("stb_image refused the file");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void copyRows(benchmark::State& state, std::vector<unsigned char> (*make)(unsigned), size_t headerBytes,
              size_t pixelBytes)
{
    const auto bytes = make(unsigned(state.range(0)));
    const size_t side = size_t(state.range(0)), row = side * pixelBytes;
    for (auto _ : state) {
        std::unique_ptr<unsigned char[]> pixels(new unsigned char[row * side]);
        for (size_t r = 0; r < side; ++r)
            std::memcpy(pixels.get() + (side - 1 - r) * row, bytes.data() + headerBytes + r * row, row);
        benchmark::DoNotOptimize(pixels.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void kelTga(benchmark::State& state) { kelLoad<Kel::cIO_tga>(state, tgaFile); }
void stbTga(benchmark::State& state) { stbLoad(state, tgaFile); }
void kelBmp(benchmark::State& state) { kelLoad<Kel::cIO_bmp>(state, bmpFile); }
void stbBmp(benchmark::State& state) { stbLoad(state, bmpFile); }
void copyTga(benchmark::State& state) { copyRows(state, tgaFile, 18, 4); }
void copyBmp(benchmark::State& state) { copyRows(state, bmpFile, 54, 3); }

constexpr int kSides[] = {512, 1024, 2048};

BENCHMARK(kelTga)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(stbTga)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(kelBmp)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(stbBmp)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(copyTga)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(copyBmp)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const char* format : {"Tga", "Bmp"})
        for (const char* peer : {"stb", "copy"})
            for (int side : kSides)
                pairs.emplace_back(std::string("kel") + format + "/" + std::to_string(side),
                                   std::string(peer) + format + "/" + std::to_string(side));
    return kelBench::runWithRatios(argc, argv, std::move(pairs));
}
