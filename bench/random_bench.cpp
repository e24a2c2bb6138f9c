// The generator beside std::mt19937: the same algorithm, so the same work.
#include "mersenneTwister.h"
#include "rand.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Each benchmark adds up 4096 draws per iteration: from a library twister object, from the
// library's global generator, and from std::mt19937. All three are seeded with the same value
// before timing starts, and main pairs both library forms with the standard one.
constexpr int kDraws = 4096;

void kelTwister(benchmark::State& state)
{
    Kel::cMersenneTwister g(4357);
    for (auto _ : state) {
        // Unsigned addition wraps on overflow, so the sum stays well defined; it exists to keep
        // the draws from being optimised away.
        uint32_t sum = 0;
        for (int i = 0; i < kDraws; ++i)
            sum += g.Random();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

void kelRand(benchmark::State& state)
{
    Kel::cRand::seed(4357);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kDraws; ++i)
            sum += Kel::cRand::random();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

void stdMt19937(benchmark::State& state)
{
    std::mt19937 g(4357);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kDraws; ++i)
            sum += uint32_t(g());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

BENCHMARK(kelTwister);
BENCHMARK(kelRand);
BENCHMARK(stdMt19937);

} // namespace

int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv, {{"kelTwister", "stdMt19937"}, {"kelRand", "stdMt19937"}});
}
