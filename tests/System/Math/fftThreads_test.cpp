// The transform's factors are made on first use and kept for the process:
// threads that all start at once on fresh sizes get what one thread gets.
// Its own executable, so no other test has made the factors before.
#include "fft.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

using Kel::cFFT;

TEST(FFTThreads, FirstCallsFromManyThreadsAtOnceAgree)
{
    constexpr unsigned kThreads = 8, kBits = 14, kN = 1u << kBits;
    std::mt19937 engine(5);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> re(kN), im(kN);
    for (unsigned i = 0; i < kN; ++i) {
        re[i] = uniform(engine);
        im[i] = uniform(engine);
    }
    // Thread t transforms sizes 2^(kBits - t % 3) down to 2, so they race on
    // the making of every stage's factors.
    std::vector<std::vector<double>> results(kThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<double> outRe(kN), outIm(kN);
            for (unsigned bits = kBits - t % 3; bits >= 1; --bits) {
                const unsigned n = 1u << bits;
                cFFT::fft_double(n, int(t & 1), re.data(), im.data(), outRe.data(), outIm.data());
                results[t].insert(results[t].end(), outRe.begin(), outRe.begin() + n);
                results[t].insert(results[t].end(), outIm.begin(), outIm.begin() + n);
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (unsigned t = 0; t < kThreads; ++t) {
        std::vector<double> expected, outRe(kN), outIm(kN);
        for (unsigned bits = kBits - t % 3; bits >= 1; --bits) {
            const unsigned n = 1u << bits;
            cFFT::fft_double(n, int(t & 1), re.data(), im.data(), outRe.data(), outIm.data());
            expected.insert(expected.end(), outRe.begin(), outRe.begin() + n);
            expected.insert(expected.end(), outIm.begin(), outIm.begin() + n);
        }
        EXPECT_EQ(results[t], expected) << "thread " << t;
    }
}
