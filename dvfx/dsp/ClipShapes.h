#pragma once

#include "dvfx/shapers/AdaaFunctions.h"
#include "dvfx/shapers/WaveShapeProcessor.h"
#include "dvfx/shapers/WideKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>

namespace dvfx
{
namespace nonlinearFunctions
{
    // Saturating base shapes of the soft-knee clip: S has slope 1 at 0, S1 and S2 are its first and
    // second antiderivatives from 0. S2 also has a two-lane form (one lane per channel) that gives
    // each lane the scalar result bit for bit.

    namespace detail
    {
        /** A scalar function applied to each lane. */
        template <class V, class Fn>
        inline V perLane (V u, Fn&& fn) noexcept
        {
            return V::make (fn (u.lo()), fn (u.hi()));
        }
    } // namespace detail

    /** "classic": tanh (tanhFast: within 1e-15 of the standard library's tanh). */
    struct TanhFnc
    {
        static double S (double u) noexcept { return tanhFast (u); }
        static double S1 (double u) noexcept { return tanhAntiderivative1 (u); }
        static double S2 (double u) noexcept { return tanhAntiderivative2 (u); }
        template <detail::Lanes2 V>
        DVFX_ALWAYS_INLINE static V S2 (V u) noexcept { return tanhAntiderivative2 (u); }
    };

    /** "tape": the error function, scaled to slope 1 at 0. */
    struct TapeSatFnc
    {
        static constexpr double k = 0.886226925452758; // sqrt(pi)/2
        static double S (double u) noexcept { return erfApprox (k * u); }
        static double S1 (double u) noexcept { return 1.1283791670955126 * erfAntiderivative1 (k * u); }
        static double S2 (double u) noexcept { return 1.2732395447351628 * erfAntiderivative2 (k * u); }
        template <detail::Lanes2 V>
        DVFX_ALWAYS_INLINE static V S2 (V u) noexcept { return V::broadcast (1.2732395447351628) * erfAntiderivative2 (V::broadcast (k) * u); }
    };

    /** "dist": sign(u) (1 - exp(-|u|)). */
    struct DistortionFnc
    {
        static double S (double u) noexcept { return std::copysign (-std::expm1 (-std::fabs (u)), u); }
        static double S1 (double u) noexcept
        {
            const double a = std::fabs (u);
            return a + std::expm1 (-a);
        }
        static double S2 (double u) noexcept
        {
            const double a = std::fabs (u);
            const double v = (a * 0.5 - 1.0) * a - std::expm1 (-a);
            return u < 0.0 ? -v : v;
        }
        template <detail::Lanes2 V>
        static V S2 (V u) noexcept { return detail::perLane (u, [] (double x) { return S2 (x); }); }
    };

    /** "hyper": u / (1 + |u|). */
    struct HyperboloidFnc
    {
        static double S (double u) noexcept { return u / (1.0 + std::fabs (u)); }
        static double S1 (double u) noexcept
        {
            const double a = std::fabs (u);
            return a - std::log1p (a);
        }
        static double S2 (double u) noexcept
        {
            const double a = std::fabs (u);
            const double v = (a * 0.5 + 1.0) * a - (1.0 + a) * std::log1p (a);
            return u < 0.0 ? -v : v;
        }
        template <detail::Lanes2 V>
        static V S2 (V u) noexcept { return detail::perLane (u, [] (double x) { return S2 (x); }); }
    };

    /** A clip curve that is the identity between -L and U (the knee starts) and saturates beyond
        them towards the limits with the base shape F, scaled to the remaining width.

        Parameters: upper knee kU and lower knee kL (the fractions of the limits where saturation
        starts), upper limit LU and lower limit LL (a magnitude). A width below 0.0002 counts as 0,
        which makes that side a hard clip. */
    template <class F>
    class SaturateSoftkneeFnc
    {
    public:
        static constexpr int numParams = 4;
        enum { upperKnee, lowerKnee, upperLimit, lowerLimit };

        SaturateSoftkneeFnc() noexcept
        {
            params[upperKnee] = { 0.5, 0.5, 0.0 };
            params[lowerKnee] = { 0.5, 0.5, 0.0 };
            params[upperLimit] = { 1.0, 1.0, 0.0 };
            params[lowerLimit] = { 1.0, 1.0, 0.0 };
            updateCoefficients();
        }

        void updateCoefficients() noexcept
        {
            const double lu = params[upperLimit].current, ll = params[lowerLimit].current;
            u0 = std::max (params[upperKnee].current * lu, 0.0);
            u0Sq2 = u0 * u0 * 0.5;
            u0Cube6 = u0Sq2 * u0 * (1.0 / 3.0);
            l0 = std::max (params[lowerKnee].current * ll, 0.0);
            l0Sq2 = l0 * l0 * 0.5;
            l0Cube6 = l0Sq2 * l0 * (1.0 / 3.0);
            if (antiderivativeOrder >= 3)
            {
                u0Quart24 = u0 * u0 * u0 * u0 * 0.041666666666666664;
                l0Quart24 = l0 * l0 * l0 * l0 * 0.041666666666666664;
            }

            // The reciprocal is taken first and cleared when the width fails the test; a width that
            // is not a number fails it too.
            widthU = lu - u0;
            invWidthU = 1.0 / widthU;
            if (! (widthU >= 2e-4))
            {
                widthU = 0.0;
                invWidthU = 0.0;
            }
            widthL = ll - l0;
            invWidthL = 1.0 / widthL;
            if (! (widthL >= 2e-4))
            {
                widthL = 0.0;
                invWidthL = 0.0;
            }
            widthUSq = widthU * widthU;
            widthLSq = widthL * widthL;
            widthUCube = widthUSq * widthU;
            widthLCube = widthLSq * widthL;
            if (antiderivativeOrder >= 3)
            {
                widthUQuart = widthUSq * widthUSq;
                widthLQuart = widthLSq * widthLSq;
            }

            // Both sides alike, bit for bit, in every constant the two-lane antiderivative2 reads.
            const auto same = [] (double a, double b) { return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b); };
            mirrored = same (u0, l0) && same (widthUCube, widthLCube) && same (invWidthU, invWidthL) && same (u0Cube6, l0Cube6);
        }

        double value (double x) const noexcept
        {
            if (x > u0)
                return u0 + widthU * F::S ((x - u0) * invWidthU);
            if (x >= -l0)
                return x;
            return -(l0 + widthL * F::S ((-x - l0) * invWidthL));
        }

        double antiderivative1 (double x) const noexcept
        {
            if (x > u0)
                return widthUSq * F::S1 ((x - u0) * invWidthU) + u0 * x - u0Sq2;
            if (x >= -l0)
                return x * x * 0.5;
            return widthLSq * F::S1 ((-x - l0) * invWidthL) + (-x) * l0 - l0Sq2;
        }

        double antiderivative2 (double x) const noexcept
        {
            if (x > u0)
                return widthUCube * F::S2 ((x - u0) * invWidthU) + (u0 * 0.5) * x * (x - u0) + u0Cube6;
            if (x >= -l0)
                return x * x * (x * 0.16666666666666666);
            const double y = -x;
            return -(widthLCube * F::S2 ((y - l0) * invWidthL) + (l0 * 0.5) * y * (y - l0) + l0Cube6);
        }

        /** antiderivative2 of two arguments at once, lane for lane the scalar result: the region
            tests become lane masks, and the two saturating sides share one evaluation of S2 with
            the constants of the lane's side (the lower side is the upper one mirrored). Where both
            sides have the same constants (bit for bit), no lane needs its side's constants picked. */
        template <detail::Lanes2 V>
        DVFX_ALWAYS_INLINE V antiderivative2 (V x) const noexcept
        {
            const auto upper = x > V::broadcast (u0);
            const auto middle = (x >= V::broadcast (-l0)).andNot (upper);
            const V linear = x * x * (x * V::broadcast (0.16666666666666666));
            if (mirrored)
            {
                // Both sides have the same constants (linked knees and floors): the lane selects of
                // the constants pick equal values, and the mirroring is a sign flip of the lanes
                // below the upper knee, the same operations on the same values.
                const V y = negateWhereNot (upper, x);
                const V start = V::broadcast (u0);
                const V side = V::broadcast (widthUCube) * F::S2 ((y - start) * V::broadcast (invWidthU))
                               + V::broadcast (u0 * 0.5) * y * (y - start) + V::broadcast (u0Cube6);
                return select (middle, linear, negateWhereNot (upper, side));
            }
            const V y = select (upper, x, -x);
            const V start = select (upper, V::broadcast (u0), V::broadcast (l0));
            const V cube = select (upper, V::broadcast (widthUCube), V::broadcast (widthLCube));
            const V invWidth = select (upper, V::broadcast (invWidthU), V::broadcast (invWidthL));
            const V halfStart = select (upper, V::broadcast (u0 * 0.5), V::broadcast (l0 * 0.5));
            const V startCube6 = select (upper, V::broadcast (u0Cube6), V::broadcast (l0Cube6));
            const V side = cube * F::S2 ((y - start) * invWidth) + halfStart * y * (y - start) + startCube6;
            return select (middle, linear, select (upper, side, -side));
        }

        /** antiderivative2 of numPairs interleaved argument pairs (channel 0 first) into values:
            four or eight lanes at a time where the processor has them, otherwise pair by pair in
            the two-lane form; each lane the two-lane result bit for bit. */
        void antiderivative2OfPairs (const double* args, double* values, int numPairs) const noexcept
            requires std::same_as<F, TanhFnc>
        {
            if (numPairs >= wideKernels::minimumPairs && wideKernels::available())
            {
                const wideKernels::SoftKneeConstants k { u0, l0, widthUCube, widthLCube, invWidthU, invWidthL,
                                                         u0 * 0.5, l0 * 0.5, u0Cube6, l0Cube6, mirrored };
                wideKernels::softKneeTanhAntiderivative2 (k, args, values, numPairs);
                return;
            }
            using V = simd::Double2;
            for (int j = 0; j < numPairs; ++j)
                antiderivative2 (V::load (args + 2 * j)).store (values + 2 * j);
        }

        /** value (g x[i]) for the n samples of x, in place: eight samples at a time where the
            processor has them, the samples whose tanh the library computes (small arguments)
            afterwards in a tight loop of their own; each sample the scalar result bit for bit.
            A run shorter than a vector (a ramp step at a low factor) stays scalar: the call into
            the wide form would cost more than it saves. */
        void valuesWithGain (double* x, int n, double g) const noexcept
            requires std::same_as<F, TanhFnc>
        {
            if (n >= 8 && wideKernels::available() && wideKernels::eightLanes)
            {
                const wideKernels::SoftKneeValueConstants k { u0, l0, widthU, widthL, invWidthU, invWidthL };
                constexpr int chunk = 64;
                int rest[chunk];
                for (int i = 0; i < n; i += chunk)
                {
                    double* part = x + i;
                    const int m = wideKernels::softKneeTanhValues (k, g, part, std::min (chunk, n - i), rest);
                    for (int j = 0; j < m; ++j)
                        part[rest[j]] = value (part[rest[j]]);
                }
                return;
            }
            for (int i = 0; i < n; ++i)
                x[i] = value (g * x[i]);
        }

        /** The lanes of x between the knees, where the curve is the identity, and antiderivative2
            there (x^3 / 6) as antiderivative2 gives it: a caller can skip the full evaluation
            for those lanes. */
        template <detail::Lanes2 V>
        DVFX_ALWAYS_INLINE V identityAntiderivative2 (V x, typename V::Mask& identity) const noexcept
        {
            identity = (x >= V::broadcast (-l0)).andNot (x > V::broadcast (u0));
            return x * x * (x * V::broadcast (0.16666666666666666));
        }

        RampedValue params[numParams];
        // Constants, from the current parameter values.
        double u0 = 0.5, u0Sq2 = 0.0, u0Cube6 = 0.0, u0Quart24 = 0.0;
        double l0 = 0.5, l0Sq2 = 0.0, l0Cube6 = 0.0, l0Quart24 = 0.0;
        double widthU = 0.5, widthL = 0.5, invWidthU = 2.0, invWidthL = 2.0;
        double widthUSq = 0.0, widthLSq = 0.0, widthUCube = 0.0, widthLCube = 0.0;
        double widthUQuart = 0.0, widthLQuart = 0.0;
        int antiderivativeOrder = 2;
        bool mirrored = true; ///< the lower side's constants are the upper side's
    };
} // namespace nonlinearFunctions

/** Setters shared by the clip shapes: knees as fractions of the limits, limits as levels. Each
    writes a pending value and marks the shape dirty when it changed. */
template <class Base>
class ClipShapeSetters : public Base
{
public:
    bool setKneePos (double k) noexcept { return this->setPendingParam (0, k); }
    bool setKneeNeg (double k) noexcept { return this->setPendingParam (1, k); }
    bool setFloorPos (double l) noexcept { return this->setPendingParam (2, l); }
    bool setFloorNeg (double l) noexcept { return this->setPendingParam (3, l); }
    /** Both knees at once (the clip-knee setting of a chain). */
    bool setKnee (double k) noexcept
    {
        const bool a = setKneePos (k);
        const bool b = setKneeNeg (k);
        return a || b;
    }

    double getKneePos() const noexcept { return this->getPendingParam (0); }
    double getKneeNeg() const noexcept { return this->getPendingParam (1); }
    double getFloorPos() const noexcept { return this->getPendingParam (2); }
    double getFloorNeg() const noexcept { return this->getPendingParam (3); }

    /** Brings the shape to rest: ramps snapped to their targets, the order stored, coefficients
        recomputed, history cleared. */
    void reset (int order) noexcept
    {
        this->fnc.antiderivativeOrder = order;
        this->snapRamps();
        this->clearHistory();
    }
};

/** The soft-knee clip shapes ("classic", "tape", "dist", "hyper") with an input-gain ramp. */
template <int N, class F, int variant = waveShapeInputGain>
class SoftSaturatorKnee : public ClipShapeSetters<WaveShapeProcessor<N, nonlinearFunctions::SaturateSoftkneeFnc<F>, variant>>
{
};

/** The "clip" shape with logarithmic Gaussian knees, with an input-gain ramp. */
template <int N, int variant = waveShapeInputGain>
class ClipLogLog : public ClipShapeSetters<WaveShapeProcessor<N, nonlinearFunctions::ClipLogLogFnc, variant>>
{
public:
    /** The smallest knee ratio the shape applies (about -48 dB). The knee needs a ratio above 0
        (its curve is built on ln ratio); an "infinite" knee of 0 becomes this one. */
    static constexpr double minimumKnee = 0.003981069661676884;

    void recomputeCoefficients() noexcept override
    {
        using Fnc = nonlinearFunctions::ClipLogLogFnc;
        ClipShapeSetters<WaveShapeProcessor<N, Fnc, variant>>::recomputeCoefficients();
        for (int k : { (int) Fnc::upperKnee, (int) Fnc::lowerKnee })
        {
            auto& p = this->fnc.params[k];
            if (! (p.target >= minimumKnee)) // NaN too
                p.startRamp (minimumKnee, this->invRampLength);
        }
    }
};
} // namespace dvfx
