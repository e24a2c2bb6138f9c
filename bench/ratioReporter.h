// Console output plus one line per (ours, peer) pair: the peer's time over ours,
// so a ratio above 1.0 means the library is faster. With repetitions the
// medians are compared, which holds up on a busy machine (interleave the
// repetitions with --benchmark_enable_random_interleaving=true), and each side's
// coefficient of variation over its repetitions shows how far to trust it.
// tools/run-bench gathers these lines into one table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kelBench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : mPairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                mTimes[run.run_name.str()].push_back(run.GetAdjustedRealTime());
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [ours, peer] : mPairs)
            if (mTimes.count(ours) && mTimes.count(peer))
                std::printf("ratio %-32s vs %-32s %6.2f cv %5.1f%% %5.1f%%\n", ours.c_str(), peer.c_str(),
                            median(mTimes[peer]) / median(mTimes[ours]), variation(mTimes[ours]),
                            variation(mTimes[peer]));
    }

private:
    static double median(std::vector<double> times)
    {
        std::sort(times.begin(), times.end());
        const size_t half = times.size() / 2;
        return times.size() % 2 ? times[half] : (times[half - 1] + times[half]) / 2;
    }

    // Standard deviation over the mean, in percent; 0 for a single run.
    static double variation(const std::vector<double>& times)
    {
        if (times.size() < 2)
            return 0;
        double mean = 0;
        for (double t : times)
            mean += t;
        mean /= double(times.size());
        double squares = 0;
        for (double t : times)
            squares += (t - mean) * (t - mean);
        return mean > 0 ? 100 * std::sqrt(squares / double(times.size() - 1)) / mean : 0;
    }

    std::vector<std::pair<std::string, std::string>> mPairs;
    std::map<std::string, std::vector<double>> mTimes;
};

// main() of a benchmark executable that prints the ratios of the given pairs.
inline int runWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace kelBench
