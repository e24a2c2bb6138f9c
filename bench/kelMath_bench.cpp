// The switchable functions beside the instruction inlined (the physical limit)
// and beside the C library: each pass runs 1024 inputs through one function.
#include "kelMath.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Kel::cMath;

// Times square root, reciprocal square root, cosine and the joint sine and cosine over one shared
// set of 1024 floats. These two pointers keep the square root functions as they were before
// cMath::init; main fills them first, then calls init, then runs the benchmarks. The Plain
// versions call through the pointers, the others through cMath as init left it.
float (*gPlainSqrt)(float);
float (*gPlainRsqrt)(float);

// Built on the first call and shared by all the benchmarks here. The range starts at 0.01, so no
// input is zero or negative, where a root or its reciprocal would give an infinity or a NaN.
const std::vector<float>& inputs()
{
    static const std::vector<float> values = [] {
        std::mt19937 engine(5);
        std::uniform_real_distribution<float> range(0.01f, 100.0f);
        std::vector<float> v(1024);
        for (float& x : v)
            x = range(engine);
        return v;
    }();
    return values;
}

// Each lambda has a type of its own, so the compiler can inline its body into the loop and the
// intrinsic versions carry no call. Adding up the results makes each one needed.
template <typename F>
void runOverInputs(benchmark::State& state, F function)
{
    const std::vector<float>& values = inputs();
    for (auto _ : state) {
        float sum = 0;
        for (float x : values)
            sum += function(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}

void kelSqrt(benchmark::State& s) { runOverInputs(s, [](float x) { return cMath::sqrt(x); }); }
void kelSqrtPlain(benchmark::State& s) { runOverInputs(s, [](float x) { return gPlainSqrt(x); }); }
void inlineSqrtss(benchmark::State& s)
{
    // The value goes into the lowest lane, the instruction works on that lane alone, and the
    // result is taken back out.
    runOverInputs(s, [](float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); });
}
void kelRsqrt(benchmark::State& s) { runOverInputs(s, [](float x) { return cMath::rsqrt(x); }); }
void kelRsqrtPlain(benchmark::State& s) { runOverInputs(s, [](float x) { return gPlainRsqrt(x); }); }
void inlineRsqrtss(benchmark::State& s)
{
    // This instruction gives an approximation good to about 12 bits, so it sets a limit for speed,
    // not for accuracy.
    runOverInputs(s, [](float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); });
}
void kelCos(benchmark::State& s) { runOverInputs(s, [](float x) { return cMath::cos(x); }); }
void glibcCosf(benchmark::State& s) { runOverInputs(s, [](float x) { return cosf(x); }); }
void kelSincos(benchmark::State& s)
{
    runOverInputs(s, [](float x) {
        float sine, cosine;
        cMath::sincos(x, &sine, &cosine);
        // Returning the sum makes both results needed, so neither can be optimised away.
        return sine + cosine;
    });
}
void glibcSincosf(benchmark::State& s)
{
    runOverInputs(s, [](float x) {
        float sine, cosine;
        ::sincosf(x, &sine, &cosine);
        return sine + cosine;
    });
}

BENCHMARK(kelSqrt);
BENCHMARK(kelSqrtPlain);
BENCHMARK(inlineSqrtss);
BENCHMARK(kelRsqrt);
BENCHMARK(kelRsqrtPlain);
BENCHMARK(inlineRsqrtss);
BENCHMARK(kelCos);
BENCHMARK(glibcCosf);
BENCHMARK(kelSincos);
BENCHMARK(glibcSincosf);

} // namespace

int main(int argc, char** argv)
{
    // Both pointers must be taken before init; afterwards they would hold whatever init had put in
    // place.
    gPlainSqrt = cMath::sqrt;
    gPlainRsqrt = cMath::rsqrt;
    cMath::init(true, true);
    return kelBench::runWithRatios(argc, argv, {{"kelSqrt", "inlineSqrtss"},
                                                {"kelSqrtPlain", "inlineSqrtss"},
                                                {"kelRsqrt", "inlineRsqrtss"},
                                                {"kelRsqrtPlain", "inlineRsqrtss"},
                                                {"kelCos", "glibcCosf"},
                                                {"kelSincos", "glibcSincosf"}});
}
