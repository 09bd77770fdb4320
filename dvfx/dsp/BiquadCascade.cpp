#include "dvfx/dsp/BiquadCascade.h"

#include "dvfx/dsp/Simd.h"
#include "dvfx/shapers/WideKernels.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace dvfx
{

BiquadCoefficients coefficientsFromSection (const PoleZeroSection& s) noexcept
{
    const auto polynomial = [] (double r1, double r2, bool isComplex, double& c1, double& c2)
    {
        if (isComplex)
        {
            c1 = -2.0 * r1;
            c2 = r1 * r1 + r2 * r2;
        }
        else
        {
            c1 = -(r1 + r2);
            c2 = r1 * r2;
        }
    };

    BiquadCoefficients c;
    polynomial (s.p1, s.p2, s.polesComplex, c.a1, c.a2);

    double n1 = 0.0, n2 = 0.0;
    polynomial (s.z1, s.z2, s.zerosComplex, n1, n2);
    c.b0 = s.gain;
    c.b1 = n1 * s.gain;
    c.b2 = n2 * s.gain;
    return c;
}

namespace biquad_detail
{
namespace
{
    using V = simd::Double2;

    // One section on one channel over n samples. With Ramp the working coefficients step by the
    // increment after every sample and are handed back through `c`.
    template <typename T, bool Ramp>
    void runMono (BiquadCoefficients& c, const BiquadCoefficients& d, BiquadState& st, T* x, int n) noexcept
    {
        double a1 = c.a1, a2 = c.a2, b0 = c.b0, b1 = c.b1, b2 = c.b2;
        double x1 = st.x1, x2 = st.x2, y1 = st.y1, y2 = st.y2;

        for (int i = 0; i < n; ++i)
        {
            const double in = static_cast<double> (x[i]);
            const double y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x[i] = static_cast<T> (y);
            x2 = x1; x1 = in;
            y2 = y1; y1 = y;

            if constexpr (Ramp)
            {
                a1 += d.a1; a2 += d.a2; b0 += d.b0; b1 += d.b1; b2 += d.b2;
            }
        }

        st = { x1, x2, y1, y2 };
        if constexpr (Ramp)
            c = { a1, a2, b0, b1, b2 };
    }

    // One section on two channels in lock-step, one channel per vector lane, shared coefficients.
    template <typename T, bool Ramp>
    void runStereo (BiquadCoefficients& c, const BiquadCoefficients& d, BiquadState& s0, BiquadState& s1,
                    T* left, T* right, int n) noexcept
    {
        V a1 = V::broadcast (c.a1), a2 = V::broadcast (c.a2);
        V b0 = V::broadcast (c.b0), b1 = V::broadcast (c.b1), b2 = V::broadcast (c.b2);
        const V da1 = V::broadcast (d.a1), da2 = V::broadcast (d.a2);
        const V db0 = V::broadcast (d.b0), db1 = V::broadcast (d.b1), db2 = V::broadcast (d.b2);

        V x1 = V::make (s0.x1, s1.x1), x2 = V::make (s0.x2, s1.x2);
        V y1 = V::make (s0.y1, s1.y1), y2 = V::make (s0.y2, s1.y2);

        for (int i = 0; i < n; ++i)
        {
            const V in = V::make (static_cast<double> (left[i]), static_cast<double> (right[i]));
            const V y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            left[i] = static_cast<T> (y.lo());
            right[i] = static_cast<T> (y.hi());
            x2 = x1; x1 = in;
            y2 = y1; y1 = y;

            if constexpr (Ramp)
            {
                a1 += da1; a2 += da2; b0 += db0; b1 += db1; b2 += db2;
            }
        }

        s0 = { x1.lo(), x2.lo(), y1.lo(), y2.lo() };
        s1 = { x1.hi(), x2.hi(), y1.hi(), y2.hi() };
        if constexpr (Ramp)
            c = { a1.lo(), a2.lo(), b0.lo(), b1.lo(), b2.lo() };
    }

    // All sections of a cascade on two channels in double precision, sample by sample: each sample
    // passes through every section before the next one enters, so that the sections' recursions
    // run side by side in the processor instead of one pass over the block per section. Every
    // section does exactly the operations of runStereo, so the results are the same bit for bit.
    // Count is a template argument so that the states stay in registers. (Single-precision
    // cascades keep one pass per section, rounding each section's output as they store it.)
    template <int Count>
    void runStereoCascade (BiquadSection* sections, BiquadState* state0, BiquadState* state1, double* left, double* right, int n) noexcept
    {
        constexpr auto size = static_cast<std::size_t> (Count);
        // The input history of a section is the output history of the section before it (what
        // one section puts out, the next one takes in), so only section 0 keeps its own: fewer
        // values to carry from sample to sample, all of them in registers. That holds once two
        // samples have passed through the cascade as it is; a cascade whose sections were just
        // changed or added takes its first two samples with every section's own history.
        V y1[size], y2[size];
        V x1 = V::make (state0[0].x1, state1[0].x1), x2 = V::make (state0[0].x2, state1[0].x2);
        // The coefficients, each in both lanes, read from memory as the samples need them.
        struct Lanes
        {
            alignas (16) double b0[2], b1[2], b2[2], a1[2], a2[2];
        } coefficients[size];
        for (int k = 0; k < Count; ++k)
        {
            const auto& c = sections[k].current;
            auto& l = coefficients[k];
            V::broadcast (c.b0).store (l.b0);
            V::broadcast (c.b1).store (l.b1);
            V::broadcast (c.b2).store (l.b2);
            V::broadcast (c.a1).store (l.a1);
            V::broadcast (c.a2).store (l.a2);
        }
        bool chained = true;
        for (int k = 0; k < Count; ++k)
        {
            y1[k] = V::make (state0[k].y1, state1[k].y1);
            y2[k] = V::make (state0[k].y2, state1[k].y2);
            if (k > 0)
                chained = chained && sameBits (V::make (state0[k].x1, state1[k].x1), y1[k - 1]).bits() == 3
                          && sameBits (V::make (state0[k].x2, state1[k].x2), y2[k - 1]).bits() == 3;
        }

        int i = 0;
        if (! chained)
        {
            V ownX1[size], ownX2[size];
            for (int k = 0; k < Count; ++k)
            {
                ownX1[k] = V::make (state0[k].x1, state1[k].x1);
                ownX2[k] = V::make (state0[k].x2, state1[k].x2);
            }
            for (; i < n && i < 2; ++i)
            {
                V in = V::make (left[i], right[i]);
                for (int k = 0; k < Count; ++k)
                {
                    const auto& c = coefficients[k];
                    const V y = V::load (c.b0) * in + V::load (c.b1) * ownX1[k] + V::load (c.b2) * ownX2[k]
                                - V::load (c.a1) * y1[k] - V::load (c.a2) * y2[k];
                    ownX2[k] = ownX1[k]; ownX1[k] = in;
                    y2[k] = y1[k]; y1[k] = y;
                    in = y;
                }
                left[i] = in.lo();
                right[i] = in.hi();
            }
            x1 = ownX1[0];
            x2 = ownX2[0];
            if (i < 2) // a block of one sample: the histories stay the sections' own
            {
                for (int k = 0; k < Count; ++k)
                {
                    state0[k] = { ownX1[k].lo(), ownX2[k].lo(), y1[k].lo(), y2[k].lo() };
                    state1[k] = { ownX1[k].hi(), ownX2[k].hi(), y1[k].hi(), y2[k].hi() };
                }
                return;
            }
        }

        for (; i < n; ++i)
        {
            V in = V::make (left[i], right[i]);
            V previous1 = x1, previous2 = x2; // the input history of the section being run
            x2 = x1;
            x1 = in;
            for (int k = 0; k < Count; ++k)
            {
                const auto& c = coefficients[k];
                const V y = V::load (c.b0) * in + V::load (c.b1) * previous1 + V::load (c.b2) * previous2
                            - V::load (c.a1) * y1[k] - V::load (c.a2) * y2[k];
                previous1 = y1[k];
                previous2 = y2[k];
                y2[k] = y1[k];
                y1[k] = y;
                in = y;
            }
            left[i] = in.lo();
            right[i] = in.hi();
        }

        for (int k = 0; k < Count; ++k)
        {
            const V in1 = k == 0 ? x1 : y1[k - 1], in2 = k == 0 ? x2 : y2[k - 1];
            state0[k] = { in1.lo(), in2.lo(), y1[k].lo(), y2[k].lo() };
            state1[k] = { in1.hi(), in2.hi(), y1[k].hi(), y2[k].hi() };
        }
    }


    // A lone first-order section (a2 = b2 = 0, as the DC kill's high pass) on one or two channels
    // in double precision, one channel per vector lane (a mono block leaves the second lane at 0).
    // y[n] = u[n] + c y[n-1] with u[n] = b0 x[n] + b1 x[n-1] and c = -a1: single samples take the
    // section's own arithmetic (the terms of the zero coefficients are exact zeros), groups of
    // four are computed from the output before the group,
    //     y[n+k] = (u[n+k] + c u[n+k-1] + ... + c^k u[n]) + c^(k+1) y[n-1],
    // so that the recursion waits for one multiply and one add per four samples instead of per
    // sample. The groups differ from sample-by-sample filtering only by rounding (the recursion is
    // stable, so the difference stays at the level of the rounding of the output, far below any
    // audible level). Groups start at the start of each block: how a signal is divided into
    // blocks moves the output by no more than that rounding.
    template <bool Stereo>
    void runFirstOrder (const BiquadCoefficients& coefficients, BiquadState& s0, BiquadState& s1,
                        double* left, double* right, int n) noexcept
    {
        const V b0 = V::broadcast (coefficients.b0), b1 = V::broadcast (coefficients.b1);
        const V a1 = V::broadcast (coefficients.a1);
        const V c = -a1;
        const V c2 = c * c, c3 = c2 * c, c4 = c2 * c2;

        const auto load = [&] (int i) { return V::make (left[i], Stereo ? right[i] : 0.0); };
        const auto store = [&] (int i, V y)
        {
            left[i] = y.lo();
            if constexpr (Stereo)
                right[i] = y.hi();
        };

        V x1 = V::make (s0.x1, Stereo ? s1.x1 : 0.0), x2 = V::make (s0.x2, Stereo ? s1.x2 : 0.0);
        V y1 = V::make (s0.y1, Stereo ? s1.y1 : 0.0), y2 = V::make (s0.y2, Stereo ? s1.y2 : 0.0);

        const auto single = [&] (int i)
        {
            const V in = load (i);
            const V y = (b0 * in + b1 * x1) - a1 * y1;
            store (i, y);
            x2 = x1; x1 = in;
            y2 = y1; y1 = y;
        };

        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const V in0 = load (i), in1 = load (i + 1), in2 = load (i + 2), in3 = load (i + 3);
            const V w0 = b0 * in0 + b1 * x1;
            const V w1 = (b0 * in1 + b1 * in0) + c * w0;
            const V w2 = (b0 * in2 + b1 * in1) + c * w1;
            const V w3 = (b0 * in3 + b1 * in2) + c * w2;
            const V y0 = w0 + c * y1;
            const V y1n = w1 + c2 * y1;
            const V y2n = w2 + c3 * y1;
            const V y3 = w3 + c4 * y1;
            store (i, y0);
            store (i + 1, y1n);
            store (i + 2, y2n);
            store (i + 3, y3);
            x2 = in2; x1 = in3;
            y2 = y2n; y1 = y3;
        }

        for (; i < n; ++i)
            single (i);

        s0 = { x1.lo(), x2.lo(), y1.lo(), y2.lo() };
        if constexpr (Stereo)
            s1 = { x1.hi(), x2.hi(), y1.hi(), y2.hi() };
    }

    bool isFirstOrder (const BiquadCoefficients& c) noexcept { return c.a2 == 0.0 && c.b2 == 0.0; }

    // The same groups of up to six sections in the wide form (two sections per four-lane vector,
    // skewed in time; the same operations per section, so the same bits), where the processor
    // has AVX.
    void runStereoSectionsWide (const BiquadSection* sections, BiquadState* state0, BiquadState* state1, int count, double* left, double* right, int n) noexcept
    {
        constexpr int most = wideKernels::cascadeMaxSections;
        while (count > 0)
        {
            const int group = count < most ? count : most;
            wideKernels::CascadeCoefficients c[most];
            wideKernels::CascadeHistory h0[most], h1[most];
            for (int k = 0; k < group; ++k)
            {
                const auto& s = sections[k].current;
                c[k] = { s.a1, s.a2, s.b0, s.b1, s.b2 };
                h0[k] = { state0[k].x1, state0[k].x2, state0[k].y1, state0[k].y2 };
                h1[k] = { state1[k].x1, state1[k].x2, state1[k].y1, state1[k].y2 };
            }
            wideKernels::cascadeStereo (c, h0, h1, group, left, right, n);
            for (int k = 0; k < group; ++k)
            {
                state0[k] = { h0[k].x1, h0[k].x2, h0[k].y1, h0[k].y2 };
                state1[k] = { h1[k].x1, h1[k].x2, h1[k].y1, h1[k].y2 };
            }
            sections += group;
            state0 += group;
            state1 += group;
            count -= group;
        }
    }

    // Sections without a ramp on two channels: in double precision groups of up to six sections in
    // one pass each, in single precision one pass per section.
    template <typename T>
    void runStereoSections (BiquadSection* sections, BiquadState* state0, BiquadState* state1, int count, T* left, T* right, int n) noexcept
    {
        if constexpr (! std::is_same_v<T, double>)
        {
            for (int i = 0; i < count; ++i)
                runStereo<T, false> (sections[i].current, sections[i].increment, state0[i], state1[i], left, right, n);
        }
        else
        {
            if (wideKernels::available())
            {
                runStereoSectionsWide (sections, state0, state1, count, left, right, n);
                return;
            }
            while (count > 0)
            {
                const int group = count < 6 ? count : 6;
                switch (group)
                {
                    case 1: runStereoCascade<1> (sections, state0, state1, left, right, n); break;
                    case 2: runStereoCascade<2> (sections, state0, state1, left, right, n); break;
                    case 3: runStereoCascade<3> (sections, state0, state1, left, right, n); break;
                    case 4: runStereoCascade<4> (sections, state0, state1, left, right, n); break;
                    case 5: runStereoCascade<5> (sections, state0, state1, left, right, n); break;
                    default: runStereoCascade<6> (sections, state0, state1, left, right, n); break;
                }
                sections += group;
                state0 += group;
                state1 += group;
                count -= group;
            }
        }
    }

    template <typename T>
    void processImpl (BiquadSection* sections, BiquadState* state0, BiquadState* state1, int count,
                      int& rampRemaining, T* const* channels, int numSamples, int numChannels) noexcept
    {
        if (numSamples <= 0)
            return;

        numChannels = numChannels < 0 ? 0 : (numChannels > 2 ? 2 : numChannels);
        const int h = rampRemaining >= 1 ? (numSamples < rampRemaining ? numSamples : rampRemaining) : 0;

        if (h > 0)
        {
            for (int i = 0; i < count; ++i)
            {
                auto& s = sections[i];

                if (numChannels == 2)
                    runStereo<T, true> (s.current, s.increment, state0[i], state1[i], channels[0], channels[1], h);
                else if (numChannels == 1)
                    runMono<T, true> (s.current, s.increment, state0[i], channels[0], h);
                else
                    for (int k = 0; k < h; ++k)
                    {
                        s.current.a1 += s.increment.a1; s.current.a2 += s.increment.a2;
                        s.current.b0 += s.increment.b0; s.current.b1 += s.increment.b1;
                        s.current.b2 += s.increment.b2;
                    }
            }

            rampRemaining -= h;
            if (h == numSamples)
                return;
        }

        const int n = numSamples - h;
        if constexpr (std::is_same_v<T, double>)
        {
            if (count == 1 && numChannels >= 1 && isFirstOrder (sections[0].current))
            {
                if (numChannels == 2)
                    runFirstOrder<true> (sections[0].current, state0[0], state1[0], channels[0] + h, channels[1] + h, n);
                else
                    runFirstOrder<false> (sections[0].current, state0[0], state1[0], channels[0] + h, nullptr, n);
                return;
            }
        }
        if (numChannels == 2)
        {
            runStereoSections<T> (sections, state0, state1, count, channels[0] + h, channels[1] + h, n);
            return;
        }
        if (numChannels == 1)
            for (int i = 0; i < count; ++i)
                runMono<T, false> (sections[i].current, sections[i].increment, state0[i], channels[0] + h, n);
    }

    // Complex division by Smith's method; a non-finite divisor gives NaN.
    std::complex<double> divide (std::complex<double> a, std::complex<double> b) noexcept
    {
        const double c = b.real(), d = b.imag();

        if (! std::isfinite (c) || ! std::isfinite (d))
            return { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };

        if (std::abs (c) >= std::abs (d))
        {
            const double r = d / c, den = c + d * r;
            return { (a.real() + a.imag() * r) / den, (a.imag() - a.real() * r) / den };
        }

        const double r = c / d, den = c * r + d;
        return { (a.real() * r + a.imag()) / den, (a.imag() * r - a.real()) / den };
    }
} // namespace

void process (BiquadSection* sections, BiquadState* state0, BiquadState* state1, int count,
              int& rampRemaining, double* const* channels, int numSamples, int numChannels) noexcept
{
    processImpl (sections, state0, state1, count, rampRemaining, channels, numSamples, numChannels);
}

void process (BiquadSection* sections, BiquadState* state0, BiquadState* state1, int count,
              int& rampRemaining, float* const* channels, int numSamples, int numChannels) noexcept
{
    processImpl (sections, state0, state1, count, rampRemaining, channels, numSamples, numChannels);
}

void processRampedStereo (BiquadSection& section, BiquadState& state0, BiquadState& state1,
                          float* left, float* right, int n) noexcept
{
    runStereo<float, true> (section.current, section.increment, state0, state1, left, right, n);
}

double processSample (const BiquadSection* sections, BiquadState* state, int count, double x) noexcept
{
    for (int i = count - 1; i >= 0; --i)
    {
        const auto& c = sections[i].current;
        auto& st = state[i];
        const double y = c.b0 * x + c.b1 * st.x1 + c.b2 * st.x2 - c.a1 * st.y1 - c.a2 * st.y2;
        st.x2 = st.x1; st.x1 = x;
        st.y2 = st.y1; st.y1 = y;
        x = y;
    }
    return x;
}

void applyToComplexSpectrum (const BiquadSection* sections, int count,
                             const UnitCircleGrid& grid, ComplexSpectrum& spectrum) noexcept
{
    const int numBins = grid.numBins < spectrum.numBins ? grid.numBins : spectrum.numBins;
    if (numBins <= 0 || grid.cosines == nullptr || grid.sines == nullptr
        || spectrum.real == nullptr || spectrum.imag == nullptr)
        return;

    for (int i = 0; i < count; ++i)
    {
        const auto& t = sections[i].target;
        int k = 0;

        // Near DC cos ω carries too little resolution in single precision: the leading bins are
        // evaluated in double precision from sin ω, four at a time.
        while (k + 4 < numBins && grid.sines[k] <= 0.02f)
        {
            for (int j = k; j < k + 4; ++j)
            {
                const double s = grid.sines[j];
                const double c = std::sqrt (1.0 - s * s);
                const double c2 = 1.0 - 2.0 * s * s, s2 = 2.0 * s * c;
                const double dr = 1.0 + t.a1 * c + t.a2 * c2, di = -(t.a1 * s + t.a2 * s2);
                const double nr = t.b0 + t.b1 * c + t.b2 * c2, ni = -(t.b1 * s + t.b2 * s2);
                const double mag = dr * dr + di * di;
                const double hr = (nr * dr + ni * di) / mag, hi = (ni * dr - nr * di) / mag;
                const double re = spectrum.real[j], im = spectrum.imag[j];
                spectrum.real[j] = static_cast<float> (hr * re - hi * im);
                spectrum.imag[j] = static_cast<float> (hi * re + hr * im);
            }
            k += 4;
        }

        const float a1 = static_cast<float> (t.a1), a2 = static_cast<float> (t.a2);
        const float b0 = static_cast<float> (t.b0), b1 = static_cast<float> (t.b1), b2 = static_cast<float> (t.b2);

        for (int j = k; j < numBins; ++j)
        {
            const float c = grid.cosines[j], s = grid.sines[j];
            const float c2 = c * c - s * s, s2 = 2.0f * s * c;
            const float dr = 1.0f + a1 * c + a2 * c2, di = -(a1 * s + a2 * s2);
            const float nr = b0 + b1 * c + b2 * c2, ni = -(b1 * s + b2 * s2);
            const float mag = dr * dr + di * di;
            const float hr = (nr * dr + ni * di) / mag, hi = (ni * dr - nr * di) / mag;
            const float re = spectrum.real[j], im = spectrum.imag[j];
            spectrum.real[j] = hr * re - hi * im;
            spectrum.imag[j] = hi * re + hr * im;
        }
    }
}

std::complex<double> responseAt (const BiquadSection* sections, int count, std::complex<double> z) noexcept
{
    if (count <= 0)
        return { 1.0, 0.0 };

    const auto zi = divide ({ 1.0, 0.0 }, z);
    const auto zi2 = zi * zi;
    std::complex<double> num { 1.0, 0.0 }, den { 1.0, 0.0 };

    for (int i = 0; i < count; ++i)
    {
        const auto& t = sections[i].target;
        num *= t.b0 + t.b1 * zi + t.b2 * zi2;
        den *= 1.0 + t.a1 * zi + t.a2 * zi2;
    }

    if (den.real() == 0.0 && den.imag() == 0.0)
        return { 0.0, 0.0 };

    return divide (num, den);
}

} // namespace biquad_detail
} // namespace dvfx
