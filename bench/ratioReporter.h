// Console output plus one line per (ours, peer) pair: the peer's time over ours,
// so a ratio above 1.0 means the library is faster. With repetitions the
// medians are compared, which holds up on a busy machine (interleave the
// repetitions with --benchmark_enable_random_interleaving=true).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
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
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !mMedians.count(run.run_name.str()))
                mTimes[run.run_name.str()] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                mTimes[run.run_name.str()] = run.GetAdjustedRealTime();
                mMedians.insert(run.run_name.str());
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [ours, peer] : mPairs)
            if (mTimes.count(ours) && mTimes.count(peer))
                std::printf("ratio %-32s vs %-32s %6.2f\n", ours.c_str(), peer.c_str(), mTimes[peer] / mTimes[ours]);
    }

private:
    std::vector<std::pair<std::string, std::string>> mPairs;
    std::map<std::string, double> mTimes;
    std::set<std::string> mMedians;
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
