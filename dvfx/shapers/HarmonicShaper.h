#pragma once

#include "dvfx/dsp/Simd.h"
#include "dvfx/shapers/WaveShapeProcessor.h"

#include <array>

namespace dvfx
{
/** The polynomial a0 + a1 x + ... + a8 x^8 with its two antiderivatives from 0, all by Horner's
    scheme. The nine coefficients are its ramped parameters. */
class HarmonicFnc
{
public:
    static constexpr int numParams = 9;

    HarmonicFnc() noexcept { updateCoefficients(); }

    void updateCoefficients() noexcept
    {
        // a / (k + 1) and a / ((k + 1) (k + 2)) as one two-lane division per coefficient.
        using V = simd::Double2;
        for (int k = 0; k < numParams; ++k)
        {
            const V q = V::broadcast (params[k].current) / V::make ((double) (k + 1), (double) ((k + 1) * (k + 2)));
            integral1[(size_t) k] = q.lo();
            integral2[(size_t) k] = q.hi();
        }
    }

    double value (double x) const noexcept
    {
        double y = params[8].current;
        for (int k = 7; k >= 0; --k)
            y = y * x + params[k].current;
        return y;
    }

    double antiderivative1 (double x) const noexcept
    {
        double y = integral1[8];
        for (int k = 7; k >= 0; --k)
            y = y * x + integral1[(size_t) k];
        return y * x;
    }

    double antiderivative2 (double x) const noexcept
    {
        double y = integral2[8];
        for (int k = 7; k >= 0; --k)
            y = y * x + integral2[(size_t) k];
        return y * x * x;
    }

    /** antiderivative2 of two arguments at once (the same operations per lane). */
    DVFX_ALWAYS_INLINE simd::Double2 antiderivative2 (simd::Double2 x) const noexcept
    {
        using V = simd::Double2;
        V y = V::broadcast (integral2[8]);
        for (int k = 7; k >= 0; --k)
            y = y * x + V::broadcast (integral2[(size_t) k]);
        return y * x * x;
    }

    /** current: the working coefficients a0..a8 the kernels evaluate. */
    RampedValue params[numParams];

private:
    std::array<double, numParams> integral1 {}, integral2 {};
};

/** The harmonic shaper: the curve sum c_k T_k(x) of the Chebyshev polynomials T1..T8, so that a
    full-scale cosine comes out with harmonic k at amplitude c_k. The pending values are the
    weights c0..c8 (c0 always 0); a change ramps the power-series coefficients over 1000 steps. */
template <int N>
class HarmonicDistorter : public WaveShapeProcessor<N, HarmonicFnc, waveShapePlain>
{
public:
    using Weights = std::array<double, 9>;

    HarmonicDistorter() noexcept
    {
        for (auto& w : this->pendingParams)
            w = 0.0;
    }

    /** Power-series coefficients a0..a8 of sum c_k T_k. */
    static Weights chebyshevToPolynomial (const Weights& c) noexcept
    {
        Weights a {};
        a[8] = 128 * c[8];
        a[7] = 64 * c[7];
        a[6] = 32 * c[6] - 256 * c[8];
        a[5] = 16 * c[5] - 112 * c[7];
        a[4] = 8 * c[4] - 48 * c[6] + 160 * c[8];
        a[3] = 4 * c[3] - 20 * c[5] + 56 * c[7];
        a[2] = 2 * c[2] - 8 * c[4] + 18 * c[6] - 32 * c[8];
        a[1] = c[1] - 3 * c[3] + 5 * c[5] - 7 * c[7];
        a[0] = c[0] - c[2] + c[4] - c[6] + c[8];
        return a;
    }

    /** Pending weight of harmonic k (1..8), a signed linear gain. */
    bool setWeight (int harmonic, double w) noexcept { return this->setPendingParam (harmonic, w); }
    double getWeight (int harmonic) const noexcept { return this->getPendingParam (harmonic); }

    /** Slope of the pending curve at 0: c1 - 3 c3 + 5 c5 - 7 c7. */
    double slopeAtZero() const noexcept
    {
        const auto* c = this->pendingParams;
        return c[1] - 3 * c[3] + 5 * c[5] - 7 * c[7];
    }

    void recomputeCoefficients() noexcept override
    {
        this->pendingParams[0] = 0.0;
        Weights c {};
        for (size_t k = 0; k < c.size(); ++k)
            c[k] = this->pendingParams[k];
        const auto a = chebyshevToPolynomial (c);
        for (int k = 0; k < HarmonicFnc::numParams; ++k)
            this->fnc.params[k].startRamp (a[(size_t) k], this->invRampLength);
        this->rampRemaining = this->rampLength;
    }

    /** Coefficients snapped to their targets, history cleared, no ramp. */
    void snapToRest() noexcept
    {
        this->snapRamps();
        this->clearHistory();
    }
};
} // namespace dvfx
