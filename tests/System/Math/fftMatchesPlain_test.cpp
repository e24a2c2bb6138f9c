// The library's transform against the plain one on random inputs: every
// size up to 2^16, both directions, double and float, with and without
// imaginary input. The two differ only in how their factors round.
#include "fft.h"
#include "plainFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using Kel::cFFT;

namespace {

template <typename T>
struct sCase
{
    std::vector<T> re, im, outRe, outIm, plainRe, plainIm;

    sCase(unsigned n, std::mt19937& engine)
        : re(n), im(n), outRe(n, T(7)), outIm(n, T(7)), plainRe(n, T(7)), plainIm(n, T(7))
    {
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        for (unsigned i = 0; i < n; ++i) {
            re[i] = T(uniform(engine));
            im[i] = T(uniform(engine));
        }
    }

    // Largest distance between the two results, relative to their RMS size.
    double run(int inverse, bool withImag)
    {
        const unsigned n = unsigned(re.size());
        const T* imag = withImag ? im.data() : nullptr;
        if constexpr (sizeof(T) == sizeof(double))
            cFFT::fft_double(n, inverse, re.data(), imag, outRe.data(), outIm.data());
        else
            cFFT::fft_float(n, inverse, re.data(), imag, outRe.data(), outIm.data());
        plainFFT::transform(n, inverse, re.data(), imag, plainRe.data(), plainIm.data());
        double energy = 0, worst = 0;
        for (unsigned i = 0; i < n; ++i) {
            energy += double(plainRe[i]) * plainRe[i] + double(plainIm[i]) * plainIm[i];
            worst = std::fmax(worst, std::hypot(double(outRe[i]) - plainRe[i], double(outIm[i]) - plainIm[i]));
        }
        return worst / std::sqrt(energy / n);
    }
};

template <typename T>
void checkEverySize(double tolerance)
{
    std::mt19937 engine(sizeof(T));
    for (unsigned bits = 1; bits <= 16; ++bits) {
        const unsigned n = 1u << bits;
        for (int inverse = 0; inverse < 2; ++inverse)
            for (bool withImag : {true, false}) {
                sCase<T> c(n, engine);
                EXPECT_LT(c.run(inverse, withImag), tolerance)
                    << "n=" << n << " inverse=" << inverse << " imaginary input=" << withImag;
            }
    }
}

} // namespace

TEST(FFTMatchesPlain, DoubleOnRandomInputs)
{
    checkEverySize<double>(1e-13);
}

// Each butterfly's result is a float in both, so one rounding that falls the
// other way can move a few results by a float's step.
TEST(FFTMatchesPlain, FloatOnRandomInputs)
{
    checkEverySize<float>(1e-5);
}
