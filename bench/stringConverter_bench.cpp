// The script-value conversions beside the C library doing the same work:
// float text, float parsing and three-float vectors.
#include "stringConverter.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Times each conversion against a C library counterpart fed the same inputs, and main hands the
// three pairs of names to runWithRatios. The scalar benchmarks cycle through the tables with i++ &
// 7, which wraps only because both hold eight entries, a power of two. Results go through
// DoNotOptimize, or the compiler could drop the unused conversions.
const float kValues[8] = {1.5f, 0.1f, -3.25f, 100000.0f, 1.0e7f, 3.14159265f, 0.0001f, -42.0f};
// Each text is what %g prints for the value at the same index: six significant digits cut
// 3.14159265 to 3.14159, and 1.0e7 turns into 1e+07.
const char* const kTexts[8] = {"1.5", "0.1", "-3.25", "100000", "1e+07", "3.14159", "0.0001", "-42"};

void kelFloatText(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Kel::StringConverter::toString(kValues[i++ & 7]));
}

void libcFloatText(benchmark::State& state)
{
    size_t i = 0;
    char buffer[32];
    for (auto _ : state) {
        const int n = std::snprintf(buffer, sizeof buffer, "%g", double(kValues[i++ & 7]));
        // Building the string is part of the timed work. The longest %g text of a float, such as
        // -3.40282e+38, fits the buffer, so n is never a truncated length.
        benchmark::DoNotOptimize(std::string(buffer, size_t(n)));
    }
}

void kelParseReal(benchmark::State& state)
{
    // Filled before the loop so that constructing the strings is not timed.
    Kel::String texts[8];
    for (int i = 0; i < 8; ++i)
        texts[i] = kTexts[i];
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Kel::StringConverter::parseReal(texts[i++ & 7]));
}

void libcParseReal(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(float(std::atof(kTexts[i++ & 7])));
}

void kelParseVector(benchmark::State& state)
{
    const Kel::String text("1.5 -0.25 100");
    for (auto _ : state)
        benchmark::DoNotOptimize(Kel::StringConverter::parseVector3d(text));
}

void libcParseVector(benchmark::State& state)
{
    const std::string text("1.5 -0.25 100");
    for (auto _ : state) {
        float v[3] = {};
        benchmark::DoNotOptimize(std::sscanf(text.c_str(), "%f %f %f", &v[0], &v[1], &v[2]));
        benchmark::DoNotOptimize(v);
    }
}

BENCHMARK(kelFloatText);
BENCHMARK(libcFloatText);
BENCHMARK(kelParseReal);
BENCHMARK(libcParseReal);
BENCHMARK(kelParseVector);
BENCHMARK(libcParseVector);

} // namespace

int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv,
                                   {{"kelFloatText", "libcFloatText"},
                                    {"kelParseReal", "libcParseReal"},
                                    {"kelParseVector", "libcParseVector"}});
}
