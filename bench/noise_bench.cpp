// 3D gradient noise beside stb's perlin over the same sample points.
#include "perlin.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>

#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>

#include <random>
#include <vector>

namespace {

// Each benchmark builds the same 4096 points from a fixed seed before its timed loop, then adds up
// one noise value per point through the library or through stb. Both loops therefore see identical
// coordinates in the same order, and main names the two as a pair for the ratio line.
struct Point
{
    float x, y, z;
};

std::vector<Point> samplePoints()
{
    std::mt19937 engine(11);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    std::vector<Point> points(4096);
    for (auto& p : points)
        p = {coordinate(engine), coordinate(engine), coordinate(engine)};
    return points;
}

void kelNoise3(benchmark::State& state)
{
    const auto points = samplePoints();
    for (auto _ : state) {
        float sum = 0;
        for (const Point& p : points)
            sum += Kel::Perlin::noise(p.x, p.y, p.z);
        // The sum is made observable here; with no use for it, the compiler could drop the noise
        // calls.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}

void stbNoise3(benchmark::State& state)
{
    const auto points = samplePoints();
    for (auto _ : state) {
        float sum = 0;
        for (const Point& p : points)
            sum += stb_perlin_noise3(p.x, p.y, p.z, 0, 0, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}

BENCHMARK(kelNoise3);
BENCHMARK(stbNoise3);

} // namespace

int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv, {{"kelNoise3", "stbNoise3"}});
}
