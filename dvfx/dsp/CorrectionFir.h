#pragma once

#include "dvfx/dsp/HalfbandStages.h"

#include <algorithm>
#include <cstddef>

namespace dvfx
{

// Symmetric FIR in single precision with K stored coefficients: c[0..K-2] weigh the pairs of taps
// (i, 2K-2-i), c[K-1] the centre tap; 2K - 1 taps, a pure delay of K - 1 samples plus a zero-phase
// response. Used for the linear-phase correction filters and the delta-mode matching filters.
template <int K>
class SymmetricFir
{
public:
    static constexpr int numTaps = 2 * K - 1;
    static constexpr int delaySamples = K - 1;

    void setCoefficients(const float* c) noexcept { std::copy_n(c, K, coefficients); }
    const float* getCoefficients() const noexcept { return coefficients; }
    void reset() noexcept { line.reset(); }

    inline float process(float x) noexcept
    {
        line.push(x);
        // Taps i and numTaps - 1 - i share coefficient i; the centre tap is the input K - 1 steps back.
        const float* newest = line.newestFirst();
        const float* oldest = line.oldestFirst();
        return coefficients[0] * (x + oldest[0]) + halfband::pairedDot(coefficients + 1, newest + 1, oldest + 1, K - 2)
             + coefficients[K - 1] * newest[K - 1];
    }

    void process(double* samples, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            samples[i] = (double) process((float) samples[i]);
    }

private:
    alignas(16) float coefficients[std::size_t(K)] {};
    halfband::MirroredHistory<numTaps> line;
};

} // namespace dvfx
