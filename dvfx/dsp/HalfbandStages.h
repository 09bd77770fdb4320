#pragma once

#include "dvfx/dsp/Simd.h"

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

    // Runs v0 through branch 0 and v1 through branch 1, both branches as one two-lane vector (the
    // same operations per lane as one branch alone).
    inline void runBranches(double& v0, double& v1) noexcept
    {
        using V = simd::Double2;
        V v = V::make(v0, v1);
        for (int i = 0; i < M; i += 2)
        {
            const V a = V::load(coefficients + i);
            const V y = a * v + V::load(states + i);
            (v - a * y).store(states + i);
            v = y;
        }
        v0 = v.lo();
        v1 = v.hi();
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

    // The stage held in local values for the length of a block (the compiler keeps them in
    // registers, so a state does not travel through memory from one sample to the next), with the
    // operations of interpolate and decimate above; store() writes the states back.
    struct Running
    {
        using V = simd::Double2;
        static constexpr int sections = M / 2;

        explicit Running(AllpassStage& s) noexcept : stage(s)
        {
            for (int i = 0; i < sections; ++i)
            {
                a[i] = V::load(s.coefficients + 2 * i);
                state[i] = V::load(s.states + 2 * i);
            }
        }

        void store() const noexcept
        {
            for (int i = 0; i < sections; ++i)
                state[i].store(stage.states + 2 * i);
        }

        DVFX_ALWAYS_INLINE V run(V v) noexcept
        {
            for (int i = 0; i < sections; ++i)
            {
                const V y = a[i] * v + state[i];
                state[i] = v - a[i] * y;
                v = y;
            }
            return v;
        }

        DVFX_ALWAYS_INLINE void interpolate(double x, double& first, double& second) noexcept
        {
            const V v = run(V::broadcast(x));
            first = v.lo();
            second = v.hi();
        }

        DVFX_ALWAYS_INLINE double decimate(double earlier, double later) noexcept
        {
            const V v = run(V::make(later, earlier));
            return (v.lo() + v.hi()) * 0.5;
        }

        AllpassStage& stage;
        V a[std::size_t(sections)];
        V state[std::size_t(sections)];
    };
};

// History of the most recent L single-precision values, readable without shifting both as a window
// in chronological order (oldest first) and as one in reverse order (newest first): every value is
// written twice into each of two mirrored rings, so that both windows are contiguous.
template <int L>
struct MirroredHistory
{
    alignas(16) float forward[std::size_t(2 * L)] {};
    alignas(16) float backward[std::size_t(2 * L)] {};
    int forwardPos = 0;
    int backwardPos = 0;

    void reset() noexcept
    {
        std::fill_n(forward, 2 * L, 0.0f);
        std::fill_n(backward, 2 * L, 0.0f);
    }

    inline void push(float v) noexcept
    {
        forward[forwardPos] = v;
        forward[forwardPos + L] = v;
        if (++forwardPos == L)
            forwardPos = 0;
        backwardPos = backwardPos == 0 ? L - 1 : backwardPos - 1;
        backward[backwardPos] = v;
        backward[backwardPos + L] = v;
    }

    // oldestFirst()[j] is the value pushed L - 1 - j steps earlier.
    inline const float* oldestFirst() const noexcept { return forward + forwardPos; }
    // newestFirst()[k] is the value pushed k steps earlier.
    inline const float* newestFirst() const noexcept { return backward + backwardPos; }
};

// Sum over k < n of c[k] * (a[k] + b[k]) as four interleaved partial sums, so that the pairs of
// symmetric taps are added before the multiplication and the sum runs as a four-lane vector. V is
// simd::Float4 or simd::Float4Scalar: both give the same sums bit for bit.
template <class V = simd::Float4>
inline float pairedDot(const float* c, const float* a, const float* b, int n) noexcept
{
    int k = 0;
    V vacc = V::zero();
    for (; k + 4 <= n; k += 4)
        vacc = vacc + V::load(c + k) * (V::load(a + k) + V::load(b + k));
    alignas(16) float acc[4];
    vacc.store(acc);
    for (; k < n; ++k)
        acc[0] += c[k] * (a[k] + b[k]);
    return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

// Sum over k < N of c[k] * (line[k] + line[2N - 1 - k]), line[k] being the value pushed k steps
// earlier into a history of 2N values.
// The newest value is passed in as well: its pair is formed from the register, so that the vector
// loads never read the value just stored.
template <int N>
inline float symmetricPairSum(const float* c, const MirroredHistory<2 * N>& line, float newest) noexcept
{
    const float* older = line.oldestFirst();
    return c[0] * (newest + older[0]) + pairedDot(c + 1, line.newestFirst() + 1, older + 1, N - 1);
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
        const float v = 2.0f * x;
        line.push(v);
        first = symmetricPairSum<N>(coefficients, line, v);
        second = 0.5f * line.newestFirst()[N - 1];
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
        return 0.5f * centre + symmetricPairSum<N>(coefficients, line, earlier);
    }
};

} // namespace dvfx::halfband
