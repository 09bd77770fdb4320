#pragma once

#include "dvfx/shapers/AdaaFunctions.h"
#include "dvfx/shapers/WaveShapeProcessor.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace dvfx
{
/** The staircase of the steps engine with its exact antiderivatives.

    Parameters: the step count N (steps across -1..1; need not be an integer while it glides), the
    skew s (0.5: equal steps; below: steps widen with the level; above: they narrow and the levels
    approach a limit beyond which the input passes unquantised) and the slope sigma (0: pure
    staircase, 1: the straight line, in between and beyond: tilted steps). */
class StepsFnc
{
public:
    static constexpr int numParams = 3;
    enum { stepsCount, skew, slope };

    StepsFnc() noexcept
    {
        params[stepsCount] = { 256.0, 256.0, 0.0 };
        params[skew] = { 0.5, 0.5, 0.0 };
        params[slope] = { 0.0, 0.0, 0.0 };
        updateCoefficients();
    }

    void updateCoefficients() noexcept
    {
        const double n = params[stepsCount].current;
        const double s = params[skew].current;
        c = 1.0 / s - 1.0;
        // Equal steps (skew 0.5) give c = 1, and pow (1, y) is exactly 1 and log (1) exactly 0 for
        // every y: both are skipped there, with the values they would give.
        const bool equalSteps = c == 1.0;
        r = equalSteps ? 1.0 : std::pow (c, 2.0 / (n * 0.5));
        rSq = r * r;
        rMinus1 = r - 1.0;
        invRMinus1 = 1.0 / rMinus1;
        rPlus1 = r + 1.0;
        limit = s > 0.5 ? -invRMinus1 - 0.5 : HUGE_VAL;
        invLnR = equalSteps ? std::numeric_limits<double>::infinity() : 1.0 / std::log (r);
        linear = ! (std::fabs (rMinus1) >= 0.001);
        scale = linear ? n * 0.5 : (c * c * rPlus1 - 2.0) / (2.0 * rMinus1) - 0.5;
        invScale = 1.0 / scale;
    }

    double value (double x) const noexcept
    {
        const double a = std::fabs (x) * scale;
        double q;
        if (linear)
            q = std::floor (a + 0.5);
        else if (a >= limit)
            q = a;
        else
            // (r^k (r + 1) - 2) / (2 (r - 1)) - 1/2, written so that the first step (k = 0) is
            // exactly 0: silence stays exactly silent.
            q = (std::pow (r, level (a)) - 1.0) * rPlus1 * 0.5 * invRMinus1;
        const double sigma = params[slope].current;
        const double y = ((1.0 - sigma) * q + sigma * a) * invScale; // negative for a backward tilt
        return x < 0.0 ? -y : y;
    }

    /** value of two arguments at once, each lane the scalar result bit for bit. */
    template <nonlinearFunctions::detail::Lanes2 V>
    DVFX_ALWAYS_INLINE V value (V x) const noexcept
    {
        V a, k;
        if (linear && stepsOfPair (x, a, k))
        {
            // Flat steps: (1 - 0) k + 0 a is k exactly (a is finite, k at least +0).
            const V y = flatSteps() ? k * V::broadcast (invScale)
                                    : ((V::broadcast (1.0) - V::broadcast (params[slope].current)) * k + V::broadcast (params[slope].current) * a)
                                          * V::broadcast (invScale);
            return select (x < V::broadcast (0.0), -y, y);
        }
        return V::make (value (x.lo()), value (x.hi()));
    }

    /** The lanes where both arguments of a first-level step lie on the pieces given (linearPiece)
        and the first antiderivative is exactly +0 at every argument of that piece, so that the
        first-level fallback gives +0: the middle step of a pure staircase, where the first
        antiderivative is (a - 0 / 2) 0 = +0 (a is finite on a piece) and every mean of two
        arguments on it lies on it too. */
    template <nonlinearFunctions::detail::Lanes2 V>
    DVFX_ALWAYS_INLINE typename V::Mask zeroFirstLevel (V pieceU, V pieceX1) const noexcept
    {
        if (! flatSteps())
            return V::Mask::none();
        return (pieceU == V::broadcast (0.0)) & (pieceX1 == V::broadcast (0.0));
    }

    /** The linear piece an argument falls on (see WaveShapeProcessor), as a number, NaN for none:
        with equal steps the step with its side (the middle step is one line through 0); unequal
        steps tell none. */
    double linearPiece (double x) const noexcept
    {
        if (! linear)
            return std::numeric_limits<double>::quiet_NaN();
        const double k = std::floor (std::fabs (x) * scale + 0.5);
        if (! (k < 1.0e9))
            return std::numeric_limits<double>::quiet_NaN();
        return x < 0.0 ? -k : k;
    }

    /** value on a piece that linearPiece gave: value with the piece's step in place of the
        floor, so that an argument rounded just across the step's edge stays on its line. */
    double valueOnPiece (double piece, double x) const noexcept
    {
        const double a = std::fabs (x) * scale;
        const double sigma = params[slope].current;
        const double y = ((1.0 - sigma) * std::fabs (piece) + sigma * a) * invScale;
        return x < 0.0 ? -y : y;
    }

    template <nonlinearFunctions::detail::Lanes2 V>
    DVFX_ALWAYS_INLINE V valueOnPiece (V piece, V x) const noexcept
    {
        if (flatSteps())
        {
            // (1 - 0) |piece| + 0 a is |piece| exactly (a is finite on a piece).
            const V y = abs (piece) * V::broadcast (invScale);
            return select (x < V::broadcast (0.0), -y, y);
        }
        const V a = abs (x) * V::broadcast (scale);
        const V sigma = V::broadcast (params[slope].current);
        const V y = ((V::broadcast (1.0) - sigma) * abs (piece) + sigma * a) * V::broadcast (invScale);
        return select (x < V::broadcast (0.0), -y, y);
    }

    /** valueOnPiece at the mean of three arguments that share the piece, where the first-level
        quotients on both sides are well-conditioned; false (y untouched) when the steps are tilted.
        On flat steps the shared piece is never the middle one (the second antiderivative is +-0
        there, so no quotient passes its test), its arguments lie strictly on the piece's side of 0
        and so does their mean; valueOnPiece is then |piece| / scale with the sign of the piece,
        which is piece / scale (a product's sign is the product of the signs). */
    template <nonlinearFunctions::detail::Lanes2 V>
    DVFX_ALWAYS_INLINE bool valueOnSharedPiece (V piece, V& y) const noexcept
    {
        if (! flatSteps())
            return false;
        y = piece * V::broadcast (invScale);
        return true;
    }

    /** The pure staircase of equal steps, which the second-order kernel takes in a wide form
        (wideKernels::StaircaseChunk): true, with its scale and 1/scale. */
    bool wideStaircase (double& s, double& inv) const noexcept
    {
        s = scale;
        inv = invScale;
        return linear && flatSteps();
    }

    /** With equal steps: the scaled magnitudes a of two arguments and their steps k, true when
        both lanes lie on a step (false for a lane beyond, or not a number: one by one then). */
    template <nonlinearFunctions::detail::Lanes2 V>
    DVFX_ALWAYS_INLINE bool stepsOfPair (V x, V& a, V& k) const noexcept
    {
        a = abs (x) * V::broadcast (scale);
        const V v = a + V::broadcast (0.5);
        if ((v < V::broadcast (1.0e9)).bits() != 3)
            return false;
        k = floorOfSmallNonNegative (v);
        return true;
    }

    /** antiderivative2 of two arguments at once, each lane the scalar result bit for bit, with
        each lane's linearPiece. */
    template <nonlinearFunctions::detail::Lanes2 V>
    DVFX_ALWAYS_INLINE V antiderivative2 (V x, V& piece) const noexcept
    {
        V a, k;
        if (linear && stepsOfPair (x, a, k))
        {
            const V half = V::broadcast (0.5);
            const V cc = ((a * a * half - k * a * half) + k * k / V::broadcast (6.0) - V::broadcast (1.0 / 24.0)) * k;
            const V sigma = V::broadcast (params[slope].current);
            const V inv = V::broadcast (invScale);
            // Flat steps: 0 a^3 / 6 is +0 (a is finite here) and (1 - 0) cc is cc, so the sum
            // is cc + 0 (which turns a -0 into +0, as the sum does).
            const V y = flatSteps() ? (cc + V::broadcast (0.0)) * inv * inv * inv
                                    : (sigma * a * a * a / V::broadcast (6.0) + (V::broadcast (1.0) - sigma) * cc) * inv * inv * inv;
            const auto negative = x < V::broadcast (0.0);
            piece = select (negative, -k, k);
            return select (negative, -y, y);
        }
        piece = V::make (linearPiece (x.lo()), linearPiece (x.hi()));
        return V::make (antiderivative2 (x.lo()), antiderivative2 (x.hi()));
    }

    template <nonlinearFunctions::detail::Lanes2 V>
    DVFX_ALWAYS_INLINE V antiderivative2 (V x) const noexcept
    {
        V piece;
        return antiderivative2 (x, piece);
    }

    /** antiderivative1 of two arguments at once, each lane the scalar result bit for bit. */
    template <nonlinearFunctions::detail::Lanes2 V>
    DVFX_ALWAYS_INLINE V antiderivative1 (V x) const noexcept
    {
        V a, k;
        if (linear && stepsOfPair (x, a, k))
        {
            const V half = V::broadcast (0.5);
            const V b = (a - k * half) * k;
            const V inv = V::broadcast (invScale);
            if (flatSteps()) // 0 a^2 / 2 is +0 (a is finite here) and (1 - 0) b is b
                return (b + V::broadcast (0.0)) * inv * inv;
            const V sigma = V::broadcast (params[slope].current);
            return (sigma * a * a * half + (V::broadcast (1.0) - sigma) * b) * inv * inv;
        }
        return V::make (antiderivative1 (x.lo()), antiderivative1 (x.hi()));
    }

    double antiderivative1 (double x) const noexcept
    {
        const double a = std::fabs (x) * scale;
        double b;
        if (linear)
        {
            const double k = std::floor (a + 0.5);
            b = (a - k * 0.5) * k;
        }
        else if (a >= limit)
        {
            const double t = limit;
            b = ((1.0 - rSq) * t - (rSq + 1.0) * 0.5) * invRMinus1 * invRMinus1 * 0.5 + ((a - t) * 0.5 + t) * (a - t);
        }
        else
        {
            // In u = r^k - 1 the constant terms cancel exactly: 0 on the first (flat) step.
            const double u = std::pow (r, level (a)) - 1.0;
            b = u * (0.25 + rPlus1 * a * 0.5 * invRMinus1) - r * u * u * 0.5 * invRMinus1 * invRMinus1;
        }
        const double sigma = params[slope].current;
        return (sigma * a * a * 0.5 + (1.0 - sigma) * b) * invScale * invScale;
    }

    double antiderivative2 (double x) const noexcept
    {
        const double a = std::fabs (x) * scale;
        double cc;
        if (linear)
        {
            const double k = std::floor (a + 0.5);
            cc = (a * a * 0.5 - k * a * 0.5 + k * k / 6.0 - 1.0 / 24.0) * k;
        }
        else if (a >= limit)
        {
            const double t = limit;
            const double inv2 = invRMinus1 * invRMinus1;
            cc = (rSq * rPlus1 / (1.0 - rSq * r) + ((1.0 - rSq) * t - (rSq + 1.0)) * t + (1.0 - rSq) * 0.25) * inv2 * 0.25
                 + (((1.0 - rSq) * t - (rSq + 1.0) * 0.5) * inv2 * 0.5 + ((a - t) / 6.0 + t * 0.5) * (a - t)) * (a - t);
        }
        else
        {
            const double rk = std::pow (r, level (a));
            cc = (r * rPlus1 / (1.0 - rSq * r) * (rk - r) * (rk * r - 1.0) + ((2.0 * rk - r) * r - 1.0) * a
                  + (1.0 - rSq) * a * a + (1.0 - rSq) * 0.25)
                 * invRMinus1 * (1.0 - rk) * 0.25 * invRMinus1;
        }
        const double sigma = params[slope].current;
        const double y = (sigma * a * a * a / 6.0 + (1.0 - sigma) * cc) * invScale * invScale * invScale;
        return x < 0.0 ? -y : y;
    }

    RampedValue params[numParams];
    double c = 1.0, r = 1.0, rSq = 1.0, rMinus1 = 0.0, invRMinus1 = 0.0, rPlus1 = 2.0;
    double limit = HUGE_VAL, invLnR = 0.0, scale = 128.0, invScale = 1.0 / 128.0;
    int antiderivativeOrder = 2;
    bool linear = true;

private:
    /** The slope is exactly +0 (a pure staircase): the two-lane forms then skip the terms that
        give exactly 0 and 1 times a value. */
    bool flatSteps() const noexcept { return std::bit_cast<std::uint64_t> (params[slope].current) == 0; }

    /** The staircase level that the scaled magnitude a falls on (a floor, kept in double: no
        integer conversion). */
    double level (double a) const noexcept { return std::floor (std::log (rPlus1 * 0.5 + a * rMinus1) * invLnR); }
};

/** The steps shaper: the staircase with ramped step count, skew and slope. */
template <int N>
class Steps : public WaveShapeProcessor<N, StepsFnc, waveShapePlain>
{
public:
    Steps() noexcept
    {
        this->pendingParams[StepsFnc::stepsCount] = 8.0;
        this->pendingParams[StepsFnc::skew] = 0.5;
        this->pendingParams[StepsFnc::slope] = 0.0;
    }

    bool setStepsCount (double n) noexcept { return this->setPendingParam (StepsFnc::stepsCount, n); }
    bool setSkew (double s) noexcept { return this->setPendingParam (StepsFnc::skew, s); }
    bool setSlope (double s) noexcept { return this->setPendingParam (StepsFnc::slope, s); }

    double getStepsCount() const noexcept { return this->getPendingParam (StepsFnc::stepsCount); }
    double getSkew() const noexcept { return this->getPendingParam (StepsFnc::skew); }
    double getSlope() const noexcept { return this->getPendingParam (StepsFnc::slope); }

    /** Brings the shaper to rest at its targets with the given antiderivative order. */
    void reset (int order) noexcept
    {
        this->fnc.antiderivativeOrder = order;
        this->snapRamps();
        this->clearHistory();
    }
};
} // namespace dvfx
