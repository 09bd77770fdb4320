/*
 * Prepares the constants from which the clip curve and its two antiderivatives are evaluated. New
 * parameter values reach the curve only through updateCoefficients, which hands each side's limit
 * and knee ratio to computeSegmentConstants. The knee integrals are erfc terms in ln x, so the
 * offsets computed here use the same erfcApprox as the evaluation and the pieces join without a
 * step.
 */
#include "dvfx/shapers/AdaaFunctions.h"

#include <algorithm>

namespace dvfx
{
double erfcApprox (double x) noexcept
{
    const double a = std::fabs (x);
    // Maps |x| from 0 upwards onto t from 1 down towards 0. At x = 0 the numerator's coefficients
    // cancel, so r = exp(0) = 1.
    const double t = 2.0 / (a + 2.0);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double n = ((1.0127017705976966 * t - 1.4196908168410314) * t2 + (4.345183500825429 * t - 5.662741490539009)) * t4
                     + (6.079403390269969 * t - 5.371457225955411) * t2 + (2.2821129951270867 * t - 1.2655121234846691);
    const double d = ((1.2328871935765702 - 0.013128406267726012 * t) * t2 + (3.802598061032803 - 0.8444205654719371 * t)) * t4
                     + (3.740256004390545 - 2.082740459295072 * t) * t2 + (1.0 - 1.0131179080280195 * t)
                     + (0.09100220307546479 - 0.006768768608178738 * t) * t4 * t4;
    const double r = t * std::exp (n / d - a * a);
    return x >= 0.0 ? r : 2.0 - r;
}

namespace nonlinearFunctions
{
    ClipLogLogFnc::ClipLogLogFnc() noexcept
    {
        params[upperKnee] = { 0.5, 0.5, 0.0 };
        params[lowerKnee] = { 0.5, 0.5, 0.0 };
        params[upperLimit] = { 1.0, 1.0, 0.0 };
        params[lowerLimit] = { 1.0, 1.0, 0.0 };
        updateCoefficients();
    }

    void ClipLogLogFnc::computeSegmentConstants (ClipLogLogSegment& s, double limit, double ratio) noexcept
    {
        constexpr double sqrtPi = 1.7724538509055159;
        const double lnR = std::log (ratio);
        const double lnL = std::log (limit);
        // Needs 0 < ratio < 1: at 1, h and lnR are 0 and the divisions below fail.
        const double h = std::sqrt (-lnR);

        s.limit = limit;
        // Limit 1 and ratio 0.5 put the knee between 0.5 and 2, where the Gaussian gives 0.5 with
        // slope 1 and 1 with slope 0.
        s.kneeEnd = limit / ratio;
        s.kneeStart = std::max (limit * ratio, 0.0);
        s.logCentre = lnL - lnR;
        s.curvature = 0.25 / lnR;
        s.erfcScale = h * s.kneeEnd * (s.kneeEnd * sqrtPi);
        s.logScale = 0.5 / h;
        s.erfcShift = s.logScale * s.logCentre + h;
        const double d = s.kneeStart;
        // The erfc argument is 2h at kneeStart, so this offset makes the first antiderivative d *
        // d / 2 there, as on the linear part.
        s.f1Offset = d * 0.5 * d - erfcApprox (2.0 * h) * s.erfcScale;
        s.f1AtKneeEnd = erfcApprox (h) * s.erfcScale + s.f1Offset;
        s.f2Shift = -s.erfcShift - h;
        const double a = (lnR + lnL) * s.logScale;
        const double c = s.kneeEnd / (ratio * ratio * ratio) * s.erfcScale;
        s.f2Offset = d * d * (d * 0.16666666666666666) - s.f1Offset * d - erfcApprox (s.erfcShift - a) * (d * s.erfcScale)
                     + erfcApprox (-s.f2Shift - a) * c;
        s.f2ErfcScale = -c;
        s.f2AtKneeEnd = -c * erfcApprox (2.0 * h) + s.f2Offset + s.f1AtKneeEnd * s.kneeEnd;
    }

    void ClipLogLogFnc::updateCoefficients() noexcept
    {
        computeSegmentConstants (pos, params[upperLimit].current, params[upperKnee].current);
        // Both segments hold positive magnitudes, so equal parameters mean equal constants and a
        // copy saves the logarithms and erfc calls.
        if (params[lowerLimit].current != params[upperLimit].current || params[lowerKnee].current != params[upperKnee].current)
            computeSegmentConstants (neg, params[lowerLimit].current, params[lowerKnee].current);
        else
            neg = pos;
    }
} // namespace nonlinearFunctions
} // namespace dvfx
