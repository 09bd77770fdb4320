#include "dvfx/platform/RealFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace
{

std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Bin k of the DFT computed directly in double precision; the angle index is reduced modulo n so
// the twiddles stay exact for large sizes.
std::complex<double> directBin (const std::vector<float>& x, int k)
{
    const auto n = (int64_t) x.size();
    const double w = -2.0 * M_PI / (double) n;
    std::complex<double> sum = 0.0;
    for (int64_t t = 0; t < n; ++t)
    {
        const auto m = (t * k) % n;
        sum += (double) x[(size_t) t] * std::polar (1.0, w * (double) m);
    }
    return sum;
}

bool isAligned64 (const void* p)
{
    return reinterpret_cast<uintptr_t> (p) % 64 == 0;
}

class RealFFTSizes : public ::testing::TestWithParam<int>
{
};

// Every size the analyzer and the autocorrelation use, plus a small one checked on all bins.
INSTANTIATE_TEST_SUITE_P (UsedSizes, RealFFTSizes, ::testing::Values (16, 2048, 4096, 8192, 16384, 32768));

TEST_P (RealFFTSizes, ForwardMatchesDirectDftInPackedLayout)
{
    const int n = GetParam();
    dvfx::RealFFT fft (n);
    ASSERT_EQ (fft.getSize(), n);
    ASSERT_EQ (fft.getNumBins(), n / 2 + 1);
    EXPECT_FLOAT_EQ (fft.getScale(), 1.0f / (float) n);
    EXPECT_TRUE (isAligned64 (fft.getPacked()));

    const auto x = noise (n, (unsigned) n);
    fft.forward (x.data());
    const float* packed = fft.getPacked();

    // All bins for small sizes; otherwise DC, Nyquist, both ends and a spread of bins in between.
    std::vector<int> bins;
    if (n <= 64)
        for (int k = 0; k <= n / 2; ++k)
            bins.push_back (k);
    else
    {
        for (int k : { 0, 1, 2, 3, n / 4 - 1, n / 4, n / 2 - 1, n / 2 })
            bins.push_back (k);
        for (int k = 5; k < n / 2; k += n / 61)
            bins.push_back (k);
    }

    // Float round-off of an O(log n) algorithm on inputs of rms 1/sqrt(3): scales with sqrt(n).
    const double tolerance = 2e-6 * std::sqrt ((double) n) * std::log2 ((double) n);
    for (int k : bins)
    {
        const auto expected = directBin (x, k);
        EXPECT_NEAR (packed[2 * k], expected.real(), tolerance) << "n " << n << " bin " << k;
        EXPECT_NEAR (packed[2 * k + 1], expected.imag(), tolerance) << "n " << n << " bin " << k;
    }
    EXPECT_EQ (packed[1], 0.0f);
    EXPECT_EQ (packed[2 * (n / 2) + 1], 0.0f);
}

TEST_P (RealFFTSizes, InverseIsUnscaledAndLeavesItsInputAlone)
{
    const int n = GetParam();
    dvfx::RealFFT fft (n);
    const auto x = noise (n, 7u + (unsigned) n);

    std::vector<float> packed ((size_t) (2 * fft.getNumBins()));
    fft.forward (x.data(), packed.data());
    const auto packedCopy = packed;

    std::vector<float> y ((size_t) n);
    fft.inverse (packed.data(), y.data());
    EXPECT_EQ (packed, packedCopy);

    double maxError = 0.0;
    for (int i = 0; i < n; ++i)
        maxError = std::max (maxError, std::abs ((double) y[(size_t) i] - (double) n * x[(size_t) i]));
    // The round trip gives n times the input; relative error of the float transforms.
    EXPECT_LT (maxError / n, 1e-5);

    for (auto& v : y)
        v *= fft.getScale();
    for (int i = 0; i < n; i += std::max (1, n / 97))
        EXPECT_NEAR (y[(size_t) i], x[(size_t) i], 1e-5f);
}

TEST (RealFFT, SinusOnABinGivesHalfTheSizeTimesItsAmplitude)
{
    // A cosine of amplitude a on bin k: X[k] = a n / 2, every other bin 0 (closed form).
    const int n = 4096;
    const int k = 100;
    const float a = 0.5f;
    std::vector<float> x ((size_t) n);
    for (int t = 0; t < n; ++t)
        x[(size_t) t] = a * (float) std::cos (2.0 * M_PI * k * t / n);

    dvfx::RealFFT fft (n, dvfx::RealFFT::Directions::forwardOnly);
    fft.forward (x.data());
    const float* p = fft.getPacked();
    EXPECT_NEAR (p[2 * k], a * n / 2.0f, 1e-2f);
    EXPECT_NEAR (p[2 * k + 1], 0.0f, 1e-2f);
    EXPECT_NEAR (std::hypot (p[2 * (k + 7)], p[2 * (k + 7) + 1]), 0.0f, 1e-2f);
    EXPECT_FALSE (fft.hasInverse());

    std::vector<float> y ((size_t) n, 1.0f);
    fft.inverse (p, y.data());
    for (float v : y)
        ASSERT_EQ (v, 0.0f);
}

TEST (RealFFT, InvalidSizesBecomeTheNearestPowerOfTwo)
{
    struct Case
    {
        int requested;
        int expected;
    };
    for (const auto c : { Case { 4096, 4096 }, Case { 0, 2 }, Case { -5, 2 }, Case { 7, 8 }, Case { 5000, 4096 },
                          Case { 7000, 8192 }, Case { 1 << 30, 1 << 20 } })
        EXPECT_EQ (dvfx::RealFFT::validSize (c.requested), c.expected) << c.requested;

    dvfx::RealFFT fft (5000);
    EXPECT_EQ (fft.getSize(), 4096);
    EXPECT_EQ (fft.getNumBins(), 2049);
}

} // namespace
