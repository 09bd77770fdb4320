#pragma once

#include "dvfx/dsp/Simd.h"
#include "dvfx/shapers/ShaperTables.h"
#include "dvfx/shapers/WaveShapeRamp.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace dvfx
{
/** Complementary error function by a rational fit; absolute error below 1e-13 on [-6, 6]. */
double erfcApprox (double x) noexcept;

namespace nonlinearFunctions
{
    namespace detail
    {
        template <int degree>
        inline double horner (const double* c, double t) noexcept
        {
            double y = c[degree];
            for (int k = degree - 1; k >= 0; --k)
                y = y * t + c[k];
            return y;
        }

        /** Estrin's scheme for the 13 coefficients of a table row: pairs, then pairs of pairs, with
            t^2, t^4 and t^8. The same operations in the same order for a double and for each lane
            of a two-lane vector (T is double or a simd vector, C turns a coefficient into T). Its
            dependency chain is a third of Horner's, so that the evaluations of successive samples
            overlap. Used for the erf and tanh tables, whose intervals keep |t| below 0.6, where it
            rounds as Horner's scheme does. */
        template <class T, class C>
        DVFX_ALWAYS_INLINE T estrin12 (T t, C c) noexcept
        {
            const T t2 = t * t;
            const T t4 = t2 * t2;
            const T t8 = t4 * t4;
            const T p0 = c (0) + c (1) * t, p1 = c (2) + c (3) * t, p2 = c (4) + c (5) * t;
            const T p3 = c (6) + c (7) * t, p4 = c (8) + c (9) * t, p5 = c (10) + c (11) * t;
            const T q0 = p0 + p1 * t2, q1 = p2 + p3 * t2, q2 = p4 + p5 * t2;
            const T r0 = q0 + q1 * t4, r1 = q2 + c (12) * t4;
            return r0 + r1 * t8;
        }

        /** Evaluates one row of a generated table (coefficients of t^0 .. t^12, zero above the
            row's degree). Always the full length: the zero coefficients above the degree add
            nothing, and a fixed length has no per-sample branch on the degree. Horner's scheme:
            the tube tables have intervals up to 10 wide. */
        inline double evaluatePolynomial (const double* c, int, double t) noexcept
        {
            return horner<12> (c, t);
        }

        /** evaluatePolynomial for the erf and tanh tables (intervals of 0.5 and 0.6). */
        inline double evaluateShortInterval (const double* c, int, double t) noexcept
        {
            return estrin12 (t, [c] (int k) { return c[k]; });
        }

        inline constexpr double invSqrtPi = 0.5641895835477563;
        inline constexpr double ln2Short = 0.693147180559945;   // ln 2 to 15 digits
        inline constexpr double pi2Over24 = 0.411233516712052;  // pi^2/24 to 15 digits
        inline constexpr double pi2Over6 = 1.6449340668482264;
        inline constexpr double twoZeta3 = 2.404113806319188;
    } // namespace detail

    /** tanh x for the soft-knee shape and the clip stages: from |x| = 0.55 on 1 - 2 / (e^2|x| + 1)
        with an exponential of our own (Cody and Waite's reduction by ln 2, then the Taylor
        polynomial of degree 13 on |r| <= ln 2 / 2 by Estrin's scheme), 1 from |x| = 19.1 on
        (where tanh rounds to 1), std::tanh below 0.55 (and for NaN). It differs from std::tanh by a
        few units in the last place (relative error below 1e-15): far below anything audible, at
        a fraction of the cost. */
    inline double tanhFast (double x) noexcept
    {
        const double a = std::fabs (x);
        if (! (a >= 0.55)) // NaN too
            return std::tanh (x);
        if (a >= 19.1)
            return std::copysign (1.0, x);
        const double y = 2.0 * a; // 1.1 .. 38.2
        constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
        const double k = (y * 1.4426950408889634 + roundingShift) - roundingShift;
        const double r = (y - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
        const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const double p0 = 1.0 + r, p1 = 0.5 + r * 0.16666666666666666;
        const double p2 = 0.041666666666666664 + r * 0.008333333333333333, p3 = 0.001388888888888889 + r * 1.984126984126984e-04;
        const double p4 = 2.48015873015873e-05 + r * 2.755731922398589e-06, p5 = 2.755731922398589e-07 + r * 2.505210838544172e-08;
        const double p6 = 2.08767569878681e-09 + r * 1.6059043836821613e-10;
        const double e = ((p0 + p1 * r2) + (p2 + p3 * r2) * r4) + ((p4 + p5 * r2) + p6 * r4) * r8;
        const double scaled = e * std::bit_cast<double> ((std::uint64_t) ((long long) k + 1023) << 52);
        return std::copysign (1.0 - 2.0 / (scaled + 1.0), x);
    }

    // Every table function first tests its argument against the table's range; NaN and values too
    // large for the integer conversion fail that test and take the asymptotic branch, so the
    // conversion only ever sees values that fit.

    /** erf(x). */
    inline double erfApprox (double x) noexcept
    {
        using namespace shaperTables;
        const double a = std::fabs (x);
        if (! (a < 6.0))
            return std::copysign (1.0, x);
        const int n = static_cast<int> (2.0 * a);
        return std::copysign (detail::evaluateShortInterval (erfApproxCoeffs[n], erfApproxDegree[n], a - erfApproxLeft[n]), x);
    }

    /** x erf(x) + (exp(-x^2) - 1) / sqrt(pi), the integral of erf from 0. */
    inline double erfAntiderivative1 (double x) noexcept
    {
        using namespace shaperTables;
        const double a = std::fabs (x);
        if (! (a < 5.5))
            return a - detail::invSqrtPi;
        const int n = static_cast<int> (2.0 * a);
        return detail::evaluateShortInterval (erfAntiderivative1Coeffs[n], erfAntiderivative1Degree[n], a - erfAntiderivative1Left[n]);
    }

    /** The integral of erfAntiderivative1 from 0. */
    inline double erfAntiderivative2 (double x) noexcept
    {
        using namespace shaperTables;
        const double a = std::fabs (x);
        if (! (a < 5.5))
            return std::copysign ((a * 0.5 - detail::invSqrtPi) * a + 0.25, x);
        const int n = static_cast<int> (2.0 * a);
        return std::copysign (detail::evaluateShortInterval (erfAntiderivative2Coeffs[n], erfAntiderivative2Degree[n], a - erfAntiderivative2Left[n]), x);
    }

    namespace detail
    {
        /** Interval of the tanh tables: the truncated product, capped at the last interval (a value
            just below 18.6 can round up to the product 31). */
        inline int tanhInterval (double a) noexcept
        {
            const int n = static_cast<int> (a * 1.6666666666666667);
            return n < shaperTables::tanhAntiderivative1Intervals ? n : shaperTables::tanhAntiderivative1Intervals - 1;
        }
    } // namespace detail

    /** ln cosh x, the integral of tanh from 0. */
    inline double tanhAntiderivative1 (double x) noexcept
    {
        using namespace shaperTables;
        const double a = std::fabs (x);
        if (! (a < 18.6))
            return a - detail::ln2Short;
        const int n = detail::tanhInterval (a);
        return detail::evaluateShortInterval (tanhAntiderivative1Coeffs[n], tanhAntiderivative1Degree[n], a - tanhAntiderivative1Left[n]);
    }

    /** The integral of ln cosh from 0. */
    inline double tanhAntiderivative2 (double x) noexcept
    {
        using namespace shaperTables;
        const double a = std::fabs (x);
        if (! (a < 18.6))
            return std::copysign ((a * 0.5 - detail::ln2Short) * a + detail::pi2Over24, x);
        const int n = detail::tanhInterval (a);
        return std::copysign (detail::evaluateShortInterval (tanhAntiderivative2Coeffs[n], tanhAntiderivative2Degree[n], a - tanhAntiderivative2Left[n]), x);
    }

    // Two-lane forms of the table functions the soft-knee kernels run on both channels at once. Each
    // lane does exactly the operations of the scalar function above (same interval, same Horner
    // sequence, same asymptotic branch), so a lane's result is bit for bit the scalar result; the
    // branch on the table range becomes a lane select. V is simd::Double2 or simd::Double2Scalar.

    namespace detail
    {
        template <class V>
        concept Lanes2 = requires { typename V::Mask; };

        /** Evaluation of two table rows (one per lane) at full length, as evaluatePolynomial. */
        template <class V>
        DVFX_ALWAYS_INLINE V evaluatePolynomialRows (const double* r0, const double* r1, V t) noexcept
        {
            return estrin12 (t, [r0, r1] (int k) { return V::make (r0[k], r1[k]); });
        }

        /** Table intervals of two lanes a >= 0 (or NaN): the truncated product with the scale,
            capped at the last interval. The cap is taken before the truncation, which gives the
            same interval (truncation is monotonic and the cap is a whole number) and keeps the
            conversion within range for every lane, also for a NaN or a lane beyond the table
            (those take the last interval; their results are replaced). */
        template <int intervals, class V>
        DVFX_ALWAYS_INLINE void tableIntervals (V a, double scale, int& n0, int& n1) noexcept
        {
            truncateToInts (min (a * V::broadcast (scale), V::broadcast ((double) (intervals - 1))), n0, n1);
        }
    } // namespace detail

    template <detail::Lanes2 V>
    DVFX_ALWAYS_INLINE V tanhAntiderivative2 (V x) noexcept
    {
        using namespace shaperTables;
        const V a = abs (x);
        const auto inTable = a < V::broadcast (18.6);
        // tanhInterval of each lane in the table.
        static_assert (tanhAntiderivative2Intervals == tanhAntiderivative1Intervals);
        int n0, n1;
        detail::tableIntervals<tanhAntiderivative2Intervals> (a, 1.6666666666666667, n0, n1);
        const V t = a - V::make (tanhAntiderivative2Left[n0], tanhAntiderivative2Left[n1]);
        const V poly = detail::evaluatePolynomialRows (tanhAntiderivative2Coeffs[n0], tanhAntiderivative2Coeffs[n1], t);
        const V asymptote = (a * V::broadcast (0.5) - V::broadcast (detail::ln2Short)) * a + V::broadcast (detail::pi2Over24);
        return copySign (select (inTable, poly, asymptote), x);
    }

    template <detail::Lanes2 V>
    DVFX_ALWAYS_INLINE V erfAntiderivative2 (V x) noexcept
    {
        using namespace shaperTables;
        const V a = abs (x);
        const auto inTable = a < V::broadcast (5.5);
        // The scalar's interval of each lane in the table (2 a < 11 there).
        int n0, n1;
        detail::tableIntervals<erfAntiderivative2Intervals> (a, 2.0, n0, n1);
        const V t = a - V::make (erfAntiderivative2Left[n0], erfAntiderivative2Left[n1]);
        const V poly = detail::evaluatePolynomialRows (erfAntiderivative2Coeffs[n0], erfAntiderivative2Coeffs[n1], t);
        const V asymptote = (a * V::broadcast (0.5) - V::broadcast (detail::invSqrtPi)) * a + V::broadcast (0.25);
        return copySign (select (inTable, poly, asymptote), x);
    }

    /** The base function of the tube curve, f(u) = u / (1 - exp(-u)), with its antiderivatives. It
        rises from 0 (u -> -inf) through 1 at u = 0 to the line u (u -> +inf). */
    struct TubeBaseFnc
    {
        static double value (double u) noexcept
        {
            // expm1 keeps the denominator exact for small u, where 1 - exp(-u) loses up to half of
            // the digits and the curve would jump at the switch to the series.
            if (std::fabs (u) >= 1e-8)
                return u / -std::expm1 (-u);
            const double u2 = u * u;
            return 1.0 + u * 0.5 + u2 * 0.08333333333333333 - u2 * u2 * 0.001388888888888889
                   + u2 * u2 * u2 * 3.306878306878307e-05;
        }

        static double antiderivative1 (double u) noexcept
        {
            using namespace shaperTables;
            if (u > -1e-6 && u < 1e-6)
            {
                const double u2 = u * u;
                return u + u2 * 0.25 + u2 * u * 0.027777777777777776 - u2 * u2 * u * 0.0002777777777777778
                       + u2 * u2 * u2 * u * 4.72411186696901e-06;
            }
            if (! (u < 40.0)) // NaN included
                return u * u * 0.5 + detail::pi2Over6;
            if (u < -40.0)
                return -detail::pi2Over6;
            const int fl = static_cast<int> (std::floor (u));
            const int n = tubeAntiderivative1Index[fl + 40] + ((fl == 1 && u >= 1.5) ? 1 : 0);
            return detail::evaluatePolynomial (tubeAntiderivative1Coeffs[n], tubeAntiderivative1Degree[n], u - tubeAntiderivative1Left[n]);
        }

        static double antiderivative2 (double u) noexcept
        {
            using namespace shaperTables;
            if (u > -1e-6 && u < 1e-6)
            {
                const double u2 = u * u;
                const double u4 = u2 * u2;
                return u2 * 0.5 + u2 * u * 0.08333333333333333 + u4 * 0.006944444444444444
                       - u4 * u2 * 4.6296296296296294e-05 + u4 * u4 * 5.905139833711262e-07;
            }
            if (! (u < 40.0)) // NaN included
                return u * u * u * 0.16666666666666666 + u * detail::pi2Over6 - detail::twoZeta3;
            if (u < -40.0)
                return -u * detail::pi2Over6 - detail::twoZeta3;
            const int n = antiderivative2Interval (u);
            return detail::evaluatePolynomial (tubeAntiderivative2Coeffs[n], tubeAntiderivative2Degree[n], u - tubeAntiderivative2Left[n]);
        }

        /** antiderivative2 of two arguments at once, lane for lane the scalar result. When both
            lanes fall in the table (the common case), the two rows are evaluated together by the
            scalar's Horner sequence; otherwise each lane takes the scalar function (the series near
            0 and the asymptotes are rare, and computing every branch for both lanes costs more than
            it saves). */
        template <detail::Lanes2 V>
        DVFX_ALWAYS_INLINE static V antiderivative2 (V u) noexcept
        {
            using namespace shaperTables;
            const V small = V::broadcast (1e-6);
            const auto inTable = ((u <= -small) | (u >= small)) & (u < V::broadcast (40.0)) & (u >= V::broadcast (-40.0));
            if (inTable.bits() != 3) // NaN too
                return V::make (antiderivative2 (u.lo()), antiderivative2 (u.hi()));
            const int n0 = antiderivative2Interval (u.lo()), n1 = antiderivative2Interval (u.hi());
            const double* r0 = tubeAntiderivative2Coeffs[n0];
            const double* r1 = tubeAntiderivative2Coeffs[n1];
            const V t = u - V::make (tubeAntiderivative2Left[n0], tubeAntiderivative2Left[n1]);
            V y = V::make (r0[12], r1[12]);
            for (int k = 11; k >= 0; --k)
                y = y * t + V::make (r0[k], r1[k]);
            return y;
        }

    private:
        /** The table interval of antiderivative2 for -40 <= u < 40, by floor(u / 2): the
            truncation, one less where it rounded up (a negative non-integer). */
        static int antiderivative2Interval (double u) noexcept
        {
            const double h = u * 0.5;
            const int t = static_cast<int> (h);
            return shaperTables::tubeAntiderivative2Index[t - (h < static_cast<double> (t) ? 1 : 0) + 20];
        }
    };

    /** The constants of one side of the log-log clip curve: linear up to kneeStart, a Gaussian in
        ln x from kneeStart to kneeEnd, constant at the limit beyond. */
    struct ClipLogLogSegment
    {
        double limit = 1.0;
        double kneeEnd = 1.0;
        double kneeStart = 1.0;
        double logCentre = 0.0;
        double curvature = 0.0;
        double erfcScale = 0.0;
        double logScale = 0.0;
        double erfcShift = 0.0;
        double f1Offset = 0.0;
        double f1AtKneeEnd = 0.0;
        double f2Shift = 0.0;
        double f2Offset = 0.0;
        double f2ErfcScale = 0.0;
        double f2AtKneeEnd = 0.0;

        bool operator== (const ClipLogLogSegment&) const = default;
    };

    /** The "clip" shape: a hard clip at the limits with logarithmic Gaussian knees, with its closed
        form antiderivatives. Parameters (ramped by the shaper that owns it): upper knee ratio, lower
        knee ratio (0 < r < 1), upper limit, lower limit (> 0). */
    class ClipLogLogFnc
    {
    public:
        static constexpr int numParams = 4;
        enum { upperKnee, lowerKnee, upperLimit, lowerLimit };

        ClipLogLogFnc() noexcept;

        /** Fills one side's constants from the limit L > 0 and the knee ratio 0 < r < 1. */
        static void computeSegmentConstants (ClipLogLogSegment& s, double limit, double ratio) noexcept;

        /** Recomputes both sides from the current parameter values. */
        void updateCoefficients() noexcept;

        double value (double x) const noexcept
        {
            if (x > -neg.kneeStart)
            {
                if (x <= pos.kneeStart)
                    return x;
                if (x > pos.kneeEnd)
                    return pos.limit;
                const double d = std::log (x) - pos.logCentre;
                return pos.limit * std::exp (pos.curvature * d * d);
            }
            if (x > -neg.kneeEnd)
            {
                const double d = std::log (-x) - neg.logCentre;
                return -neg.limit * std::exp (neg.curvature * d * d);
            }
            return -neg.limit;
        }

        double antiderivative1 (double x) const noexcept
        {
            if (x > -neg.kneeStart)
            {
                if (x <= pos.kneeStart)
                    return x * x * 0.5;
                if (x > pos.kneeEnd)
                    return (x - pos.kneeEnd) * pos.limit + pos.f1AtKneeEnd;
                return pos.erfcScale * erfcApprox (pos.erfcShift - pos.logScale * std::log (x)) + pos.f1Offset;
            }
            const double y = -x;
            if (x > -neg.kneeEnd)
                return neg.erfcScale * erfcApprox (neg.erfcShift - neg.logScale * std::log (y)) + neg.f1Offset;
            return (y - neg.kneeEnd) * neg.limit + neg.f1AtKneeEnd;
        }

        double antiderivative2 (double x) const noexcept
        {
            if (x > -neg.kneeStart)
            {
                if (x <= pos.kneeStart)
                    return x * x * (x * 0.16666666666666666);
                if (x > pos.kneeEnd)
                {
                    const double d = x - pos.kneeEnd;
                    return pos.limit * d * d * 0.5 + pos.f1AtKneeEnd * d + pos.f2AtKneeEnd;
                }
                return kneeF2 (pos, x);
            }
            const double y = -x;
            if (x > -neg.kneeEnd)
                return -kneeF2 (neg, y);
            const double d = y - neg.kneeEnd;
            return -(neg.limit * d * d * 0.5 + neg.f1AtKneeEnd * d + neg.f2AtKneeEnd);
        }

        RampedValue params[numParams];
        ClipLogLogSegment pos, neg;
        int antiderivativeOrder = 2;

    private:
        static double kneeF2 (const ClipLogLogSegment& s, double x) noexcept
        {
            const double lx = std::log (x);
            return s.erfcScale * x * erfcApprox (s.erfcShift - s.logScale * lx) + s.f1Offset * x
                   + s.f2ErfcScale * erfcApprox (-s.logScale * lx - s.f2Shift) + s.f2Offset;
        }
    };
} // namespace nonlinearFunctions
} // namespace dvfx
