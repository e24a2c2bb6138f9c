// The transform beside FFTW's split-array complex transform of the same size.
#include "fft.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

namespace {

// Times a double-precision complex transform of random signals at 1024 and 65536 points, here and
// in FFTW. Signals are held as separate real and imaginary arrays, the layout both calls take, and
// a fixed seed gives both sides the same input. The FFTW plan is made before the timed loop and
// destroyed after it, so planning is not measured.
struct Split
{
    std::vector<double> re, im;
    explicit Split(size_t n) : re(n), im(n) {}
};

Split randomSignal(size_t n)
{
    std::mt19937 engine(3);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Split s(n);
    for (size_t i = 0; i < n; ++i) {
        s.re[i] = uniform(engine);
        s.im[i] = uniform(engine);
    }
    return s;
}

void kelFFT(benchmark::State& state)
{
    const unsigned n = unsigned(state.range(0));
    const Split in = randomSignal(n);
    Split out(n);
    for (auto _ : state) {
        Kel::cFFT::fft_double(n, 0, in.re.data(), in.im.data(), out.re.data(), out.im.data());
        benchmark::DoNotOptimize(out.re.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void fftwSplit(benchmark::State& state)
{
    const int n = int(state.range(0));
    Split in = randomSignal(size_t(n));
    // The braces matter: with parentheses this line would declare a function named out.
    Split out{size_t(n)};
    fftw_iodim dim{n, 1, 1};
    const Split keep = in;   // planning with FFTW_MEASURE overwrites the arrays
    // One dimension and no outer loop dimensions make this a single transform of n points, with
    // stride 1 on both sides.
    fftw_plan plan = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, in.re.data(), in.im.data(), out.re.data(),
                                              out.im.data(), FFTW_MEASURE);
    in = keep;
    for (auto _ : state) {
        fftw_execute_split_dft(plan, in.re.data(), in.im.data(), out.re.data(), out.im.data());
        benchmark::DoNotOptimize(out.re.data());
    }
    fftw_destroy_plan(plan);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// The argument becomes part of the benchmark's name, as in kelFFT/1024, which is how main refers
// to it.
BENCHMARK(kelFFT)->Arg(1024)->Arg(65536);
BENCHMARK(fftwSplit)->Arg(1024)->Arg(65536);

} // namespace

int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv,
                                   {{"kelFFT/1024", "fftwSplit/1024"}, {"kelFFT/65536", "fftwSplit/65536"}});
}
