// The AVX kernel against the SSE2 one: the same operations in the same order
// in every lane, so the same bits at every size, both directions, double and
// float, with and without imaginary input. Its own executable, since it
// switches the kernel for the whole process.
#include "fft.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using Kel::cFFT;

namespace Kel {
// The library's switch between its kernels, kept out of the interface.
bool fftSelectAvx(bool avx);
} // namespace Kel

namespace {

template <typename T>
void transform(bool avx, unsigned n, int inverse, const T* re, const T* im, std::vector<T>& outRe,
               std::vector<T>& outIm)
{
    Kel::fftSelectAvx(avx);
    if constexpr (sizeof(T) == sizeof(double))
        cFFT::fft_double(n, inverse, re, im, outRe.data(), outIm.data());
    else
        cFFT::fft_float(n, inverse, re, im, outRe.data(), outIm.data());
}

template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

template <typename T>
void checkEverySize()
{
    std::mt19937 engine(11);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (unsigned bits = 1; bits <= 16; ++bits) {
        const unsigned n = 1u << bits;
        std::vector<T> re(n), im(n);
        for (unsigned i = 0; i < n; ++i)
            re[i] = T(uniform(engine)), im[i] = T(uniform(engine));
        for (int inverse = 0; inverse < 2; ++inverse)
            for (bool withImag : {true, false}) {
                std::vector<T> wideRe(n, T(7)), wideIm(n, T(7)), narrowRe(n, T(5)), narrowIm(n, T(5));
                const T* imag = withImag ? im.data() : nullptr;
                transform(true, n, inverse, re.data(), imag, wideRe, wideIm);
                transform(false, n, inverse, re.data(), imag, narrowRe, narrowIm);
                EXPECT_TRUE(sameBits(wideRe, narrowRe) && sameBits(wideIm, narrowIm))
                    << "n=" << n << " inverse=" << inverse << " imaginary input=" << withImag;
            }
    }
}

class FFTKernels : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!Kel::fftSelectAvx(true))
            GTEST_SKIP() << "this processor or system has no AVX: only the SSE2 kernel runs";
    }
    void TearDown() override { Kel::fftSelectAvx(true); }
};

} // namespace

TEST_F(FFTKernels, AvxGivesTheBitsOfSse2InDouble)
{
    checkEverySize<double>();
}

TEST_F(FFTKernels, AvxGivesTheBitsOfSse2InFloat)
{
    checkEverySize<float>();
}
