// A performance-counter reading on a bound thread beside the standard steady clock.
#include "cpuBinding.h"
#include "timer.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Times one tick counter reading against one steady_clock reading. The library side initialises
// CPU binding and binds its own thread before the timed loop, then disables and deinitialises it
// afterwards, so none of that is counted in the measurement.
void kelPerfCounter(benchmark::State& state)
{
    Kel::cCpuBinding::init(true);
    Kel::cCpuBinding::bindCurrentThread(Kel::cCpuBinding::BIND_AUTOMATIC);
    for (auto _ : state)
        benchmark::DoNotOptimize(Kel::PerfCounter::getTickCounter());
    Kel::cCpuBinding::disable();
    Kel::cCpuBinding::deinit();
}

void steadyClockNow(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
}

} // namespace

BENCHMARK(kelPerfCounter);
BENCHMARK(steadyClockNow);

int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv, {{"kelPerfCounter", "steadyClockNow"}});
}
