#pragma once

#include <algorithm>
#include <cstddef>

// The building blocks of the resamplers: one halfband stage interpolates one input into two outputs
// or decimates an input pair into one output.
//
// Minimum phase: a polyphase IIR halfband of two branches, each a cascade of first-order allpass
// sections y = a*x + s, s = x - a*y, running at the lower rate. The coefficients and states of the
// two branches are interleaved so that both branches advance together as one two-element vector.
//
// Linear phase: a polyphase symmetric FIR halfband in single precision. Only the nonzero branch is
// computed (one multiplication per pair of symmetric taps); the centre branch is a plain delay.

namespace dvfx::halfband
{

// Allpass halfband stage with M coefficients (M / 2 sections per branch).
template <int M>
struct AllpassStage
{
    static_assert(M % 2 == 0 && M > 0, "two branches of equal length");

    alignas(16) double coefficients[std::size_t(M)] {};
    alignas(16) double states[std::size_t(M)] {};

    void setCoefficients(const double* table) noexcept { std::copy_n(table, M, coefficients); }
    void reset() noexcept { std::fill_n(states, M, 0.0); }

    // Runs v0 through branch 0 and v1 through branch 1.
    inline void runBranches(double& v0, double& v1) noexcept
    {
        for (int i = 0; i < M; i += 2)
        {
            const double y0 = coefficients[i] * v0 + states[i];
            const double y1 = coefficients[i + 1] * v1 + states[i + 1];
            states[i] = v0 - coefficients[i] * y0;
            states[i + 1] = v1 - coefficients[i + 1] * y1;
            v0 = y0;
            v1 = y1;
        }
    }

    // One input in, two outputs (branch 0 first). The branches carry the interpolation gain of 2.
    inline void interpolate(double x, double& first, double& second) noexcept
    {
        double v0 = x, v1 = x;
        runBranches(v0, v1);
        first = v0;
        second = v1;
    }

    // Input pair (earlier, later) in, one output.
    inline double decimate(double earlier, double later) noexcept
    {
        double v0 = later, v1 = earlier;
        runBranches(v0, v1);
        return (v0 + v1) * 0.5;
    }
};

// History of the most recent L single-precision values, readable as one contiguous window in
// chronological order (oldest first) without shifting: every value is written twice, L apart.
template <int L>
struct MirroredHistory
{
    alignas(16) float values[std::size_t(2 * L)] {};
    int writePos = 0;

    void reset() noexcept { std::fill_n(values, 2 * L, 0.0f); }

    inline void push(float v) noexcept
    {
        values[writePos] = v;
        values[writePos + L] = v;
        if (++writePos == L)
            writePos = 0;
    }

    // window()[L - 1] is the newest value, window()[L - 1 - k] the value pushed k steps earlier.
    inline const float* window() const noexcept { return values + writePos; }
};

// Sum over k < N of c[k] * (line[k] + line[2N - 1 - k]), line[k] being the value pushed k steps
// earlier, for a history window of 2N values in chronological order.
template <int N>
inline float symmetricPairSum(const float* c, const float* window) noexcept
{
    float sum = 0.0f;
    for (int k = 0; k < N; ++k)
        sum += c[k] * (window[2 * N - 1 - k] + window[k]);
    return sum;
}

// Linear-phase interpolation stage with N coefficients: 4N - 1 taps at the higher rate.
template <int N>
struct FirInterpolator
{
    MirroredHistory<2 * N> line;
    alignas(16) float coefficients[std::size_t(N)] {};

    void setCoefficients(const float* table) noexcept { std::copy_n(table, N, coefficients); }
    void reset() noexcept { line.reset(); }

    // The second output is the input of N - 1 steps earlier.
    inline void interpolate(float x, float& first, float& second) noexcept
    {
        line.push(2.0f * x);
        const float* w = line.window();
        first = symmetricPairSum<N>(coefficients, w);
        second = 0.5f * w[2 * N - 1 - (N - 1)];
    }
};

// Linear-phase decimation stage with N coefficients; the centre path is a ring of RingSize entries
// holding the later sample of each pair.
template <int N, int RingSize>
struct FirDecimator
{
    static_assert((RingSize & (RingSize - 1)) == 0 && RingSize >= N, "power-of-two ring that holds N pairs");

    alignas(16) float ring[std::size_t(RingSize)] {};
    int ringPos = 0;
    MirroredHistory<2 * N> line;
    alignas(16) float coefficients[std::size_t(N)] {};

    void setCoefficients(const float* table) noexcept { std::copy_n(table, N, coefficients); }

    // Clears the ring and the line; the ring's write position is kept.
    void reset() noexcept
    {
        std::fill_n(ring, RingSize, 0.0f);
        line.reset();
    }

    inline float decimate(float earlier, float later) noexcept
    {
        const float centre = ring[(ringPos - N) & (RingSize - 1)];
        ring[ringPos] = later;
        ringPos = (ringPos + 1) & (RingSize - 1);
        line.push(earlier);
        return 0.5f * centre + symmetricPairSum<N>(coefficients, line.window());
    }
};

} // namespace dvfx::halfband
