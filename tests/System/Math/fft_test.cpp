// The transform against a direct DFT: sign, scale, sizes that are left alone.
#include "fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

using Kel::cFFT;

namespace {

struct Signal
{
    std::vector<double> re, im;
};

Signal randomSignal(unsigned n, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Signal s{std::vector<double>(n), std::vector<double>(n)};
    for (unsigned i = 0; i < n; ++i) {
        s.re[i] = uniform(engine);
        s.im[i] = uniform(engine);
    }
    return s;
}

using Bin = std::complex<long double>;

// e^(sign i angle m / n) for m below `count`: table of the oracles' kernels.
std::vector<std::complex<double>> kernel(size_t count, unsigned n, long double angle, int sign)
{
    std::vector<std::complex<double>> table(count);
    for (size_t m = 0; m < count; ++m) {
        const Bin w = std::polar(1.0L, sign * angle * static_cast<long double>(m) / static_cast<long double>(n));
        table[m] = {double(w.real()), double(w.imag())};
    }
    return table;
}

// The direct DFT: X_k = sum x_j e^(sign 2 pi i jk/n) with the exact angle.
struct DirectDft
{
    std::vector<std::complex<double>> w;
    DirectDft(unsigned n, int sign) : w(kernel(n, n, 2.0L * std::numbers::pi_v<long double>, sign)) {}

    Bin bin(const Signal& x, unsigned k) const
    {
        const size_t n = x.re.size();
        Bin sum = 0;
        for (size_t j = 0; j < n; ++j)
            sum += Bin(x.re[j], x.im[j]) * Bin(w[(j * k) % n]);
        return sum;
    }
};

// What the radix-2 transform computes when its angle a is not exactly 2 pi:
// input j meets, in the stage of blocks 2^s, the factor e^(-i a (k mod 2^(s-1)) / 2^s)
// when bit L-s of j is set, and the butterfly's exact sign when bit s-1 of k is set too.
struct RadixTwoModel
{
    unsigned bits;
    std::vector<std::complex<double>> w;
    RadixTwoModel(unsigned n, int sign)
        : bits(unsigned(std::countr_zero(n))), w(kernel(size_t(bits) * n / 2 + 1, n, 6.2831854820251465L, sign))
    {
    }

    Bin bin(const Signal& x, unsigned k) const
    {
        const size_t n = x.re.size();
        Bin sum = 0;
        for (size_t j = 0; j < n; ++j) {
            size_t m = 0;
            bool negate = false;
            for (unsigned s = 1; s <= bits; ++s)
                if ((j >> (bits - s)) & 1) {
                    m += size_t(k & ((1u << (s - 1)) - 1)) << (bits - s);
                    negate ^= ((k >> (s - 1)) & 1) != 0;
                }
            const Bin term = Bin(x.re[j], x.im[j]) * Bin(w[m]);
            sum += negate ? -term : term;
        }
        return sum;
    }
};

// Largest error over the checked bins, relative to the output's RMS size.
template <typename Oracle>
double relativeError(const Oracle& oracle, const Signal& x, const Signal& out, double scale, unsigned bins)
{
    const unsigned n = unsigned(x.re.size());
    double energy = 0;
    for (unsigned i = 0; i < n; ++i)
        energy += out.re[i] * out.re[i] + out.im[i] * out.im[i];
    const double rms = std::sqrt(energy / n);
    std::mt19937 engine(n);
    double worst = 0;
    for (unsigned b = 0; b < std::min(bins, n); ++b) {
        const unsigned k = bins >= n ? b : unsigned(engine() % n);
        const Bin expected = oracle.bin(x, k) * static_cast<long double>(scale);
        worst = std::max(worst, double(std::abs(Bin(out.re[k], out.im[k]) - expected)) / rms);
    }
    return worst;
}

// Both directions of every power of two up to 2^maxBits against one oracle.
template <typename Oracle>
void checkBothDirections(unsigned maxBits, double tolerance, unsigned seed)
{
    for (unsigned bits = 1; bits <= maxBits; ++bits) {
        const unsigned n = 1u << bits;
        const Signal x = randomSignal(n, seed + bits);
        Signal out{std::vector<double>(n), std::vector<double>(n)};
        const unsigned bins = n <= 256 ? n : 24;

        cFFT::fft_double(n, 0, x.re.data(), x.im.data(), out.re.data(), out.im.data());
        EXPECT_LT(relativeError(Oracle(n, -1), x, out, 1.0, bins), tolerance) << "forward n=" << n;

        cFFT::fft_double(n, 1, x.re.data(), x.im.data(), out.re.data(), out.im.data());
        EXPECT_LT(relativeError(Oracle(n, +1), x, out, 1.0 / n, bins), tolerance) << "inverse n=" << n;
    }
}

// Against the exact DFT the single-precision angle costs about 1e-6 at the top.
TEST(FFT, MatchesTheDirectTransformInBothDirections)
{
    checkBothDirections<DirectDft>(16, 2e-6, 0);
}

TEST(FFT, UsesTwoPiAtSinglePrecision)
{
    checkBothDirections<RadixTwoModel>(12, 1e-12, 100);
}

TEST(FFT, ForwardThenInverseGivesTheInputBack)
{
    const unsigned n = 4096;
    const Signal x = randomSignal(n, 99);
    Signal spectrum{std::vector<double>(n), std::vector<double>(n)}, back = spectrum;
    cFFT::fft_double(n, 0, x.re.data(), x.im.data(), spectrum.re.data(), spectrum.im.data());
    cFFT::fft_double(n, 1, spectrum.re.data(), spectrum.im.data(), back.re.data(), back.im.data());
    for (unsigned i = 0; i < n; ++i) {
        ASSERT_NEAR(back.re[i], x.re[i], 1e-12) << i;
        ASSERT_NEAR(back.im[i], x.im[i], 1e-12) << i;
    }

    std::vector<float> re(n), im(n), fre(n), fim(n), bre(n), bim(n);
    for (unsigned i = 0; i < n; ++i) {
        re[i] = float(x.re[i]);
        im[i] = float(x.im[i]);
    }
    cFFT::fft_float(n, 0, re.data(), im.data(), fre.data(), fim.data());
    for (unsigned i = 0; i < n; ++i)
        ASSERT_NEAR(fre[i], spectrum.re[i], 2e-4) << i;
    cFFT::fft_float(n, 1, fre.data(), fim.data(), bre.data(), bim.data());
    for (unsigned i = 0; i < n; ++i) {
        ASSERT_NEAR(bre[i], re[i], 2e-6) << i;
        ASSERT_NEAR(bim[i], im[i], 2e-6) << i;
    }
}

TEST(FFT, ImpulseWithoutImaginaryInputIsFlat)
{
    const double re[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    double outRe[8], outIm[8];
    cFFT::fft_double(8, 0, re, nullptr, outRe, outIm);
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(outRe[i], 1.0) << i;
        EXPECT_DOUBLE_EQ(outIm[i], 0.0) << i;
    }
    const float fre[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    float foutRe[8], foutIm[8];
    cFFT::fft_float(8, 1, fre, nullptr, foutRe, foutIm);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(foutRe[i], 0.125f) << i;
        EXPECT_FLOAT_EQ(foutIm[i], 0.0f) << i;
    }
}

TEST(FFT, ForwardTransformTurnsNegatively)
{
    // x_j = e^(2 pi i j/n) puts all its energy in bin 1 with the e^-i kernel.
    const unsigned n = 16;
    std::vector<double> re(n), im(n), outRe(n), outIm(n);
    for (unsigned j = 0; j < n; ++j) {
        re[j] = std::cos(2 * std::numbers::pi * j / n);
        im[j] = std::sin(2 * std::numbers::pi * j / n);
    }
    cFFT::fft_double(n, 0, re.data(), im.data(), outRe.data(), outIm.data());
    EXPECT_NEAR(outRe[1], double(n), 1e-5);
    EXPECT_NEAR(outRe[n - 1], 0.0, 1e-5);
}

TEST(FFT, SizesThatAreNoPowerOfTwoAboveOneAreLeftAlone)
{
    for (unsigned n : {0u, 1u, 3u, 6u, 12u, 100u}) {
        std::vector<double> re(128, 1.0), im(128, 2.0), outRe(128, 7.0), outIm(128, 9.0);
        cFFT::fft_double(n, 0, re.data(), im.data(), outRe.data(), outIm.data());
        std::vector<float> fre(128, 1.0f), fim(128, 2.0f), foutRe(128, 7.0f), foutIm(128, 9.0f);
        cFFT::fft_float(n, 1, fre.data(), fim.data(), foutRe.data(), foutIm.data());
        for (int i = 0; i < 128; ++i) {
            ASSERT_EQ(outRe[i], 7.0) << "n=" << n;
            ASSERT_EQ(outIm[i], 9.0) << "n=" << n;
            ASSERT_EQ(foutRe[i], 7.0f) << "n=" << n;
            ASSERT_EQ(foutIm[i], 9.0f) << "n=" << n;
        }
    }
}

} // namespace
