/*
 * Checks shaper curves and their first and second antiderivatives (F1, F2) against hand-entered
 * values, extended-precision references and quadrature. The reference functions at the top feed a
 * table of cases that one test sweeps for the worst error, while another steps across the table
 * boundaries looking for jumps and wrong derivatives. Later tests cover symmetry, NaN and huge
 * arguments, the tube series near zero, the erfc fit, the soft clipper with its two independently
 * set sides, and the fast tanh. The clipper needs its coefficients recomputed after its parameters
 * are written and before any value is read.
 */
#include "dvfx/shapers/AdaaFunctions.h"
#include "dvfx/shapers/ShaperTables.h"
#include "shapers/ShaperReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace dvfx;
using namespace dvfx::nonlinearFunctions;
using fenwarp_test::Real;
using fenwarp_test::scaledError;

namespace
{
using Fn = double (*) (double);

// Exact references, written independently of the tables: closed forms where the standard library
// has them, extended-precision quadrature where it has not.
Real refErf (Real x) { return std::erf (x); }
// The -1 beside the exponential fixes the constant of integration so that the result is 0 at x =
// 0. For large |x| it leaves |x| - 1/sqrt(pi), about |x| - 0.5642.
Real refErf1 (Real x) { return x * std::erf (x) + (std::exp (-x * x) - 1) / std::sqrt (3.141592653589793238462643383279502884L); }
// Differentiating this gives refErf1 exactly; the last term, -x / sp, is the integral of that
// function's constant -1/sqrt(pi).
Real refErf2 (Real x)
{
    const Real sp = std::sqrt (3.141592653589793238462643383279502884L);
    return (x * x / 2 + 0.25L) * std::erf (x) + x * std::exp (-x * x) / (2 * sp) - x / sp;
}
Real refLogCosh (Real x)
{
    // Written with |x| and log1p because cosh itself would overflow for large arguments. At 0 the
    // terms cancel to ln 2 - ln 2 = 0, and for large |x| the result tends to |x| - ln 2.
    const Real a = std::fabs (x);
    return a + std::log1p (std::exp (-2 * a)) - std::log (2.0L);
}
Real refLogCosh2 (Real x) { return fenwarp_test::firstIntegral (refLogCosh, x); }
// The closed form is u / (1 - exp(-u)), which is 0/0 at u = 0, so two series terms replace it
// there. The next term, u^2/12, is below 1e-19 at the 1e-9 switch.
Real refTube (Real u) { return std::fabs (u) < 1e-9L ? 1 + u / 2 : -u / std::expm1 (-u); }
Real refTube1 (Real u) { return fenwarp_test::firstIntegral (refTube, u); }
Real refTube2 (Real u) { return fenwarp_test::secondIntegral (refTube, u); }

// Pairs a double implementation with its extended-precision reference and the range [lo, hi] over
// which the two are compared.
struct FunctionCase
{
    std::string name;
    Fn f;
    Real (*ref) (Real);
    double lo, hi;
};

// The ranges reach past the table tops used in the boundary test (6.0 and 5.5 for erf, 18.6 for
// tanh, 40 for tube), so the sweep also covers the asymptotic branches.
std::vector<FunctionCase> functionCases()
{
    return {
        { "erfApprox", erfApprox, refErf, -7.0, 7.0 },
        { "erfAntiderivative1", erfAntiderivative1, refErf1, -7.0, 7.0 },
        { "erfAntiderivative2", erfAntiderivative2, refErf2, -7.0, 7.0 },
        { "tanhAntiderivative1", tanhAntiderivative1, refLogCosh, -20.0, 20.0 },
        { "tanhAntiderivative2", tanhAntiderivative2, refLogCosh2, -20.0, 20.0 },
        { "tube1", TubeBaseFnc::antiderivative1, refTube1, -45.0, 45.0 },
        { "tube2", TubeBaseFnc::antiderivative2, refTube2, -45.0, 45.0 },
    };
}
} // namespace

// The tube entries can be cross-checked: f(u) - f(-u) = u integrates to F1(u) + F1(-u) = u^2/2,
// and indeed 3.2138... - 1.2138... = 2 for u = 2. Likewise F2(50) exceeds F2(-50) by 50^3/6.
TEST (AdaaFunctions, KnownValues)
{
    const double pi2 = 9.869604401089358;
    const double zeta3 = 1.2020569031595942;
    // tolerance: relative to max(1, |expected|); the reference values carry 13 to 16 digits
    struct Case { const char* what; double got, expected; double tolerance = 2e-14; };
    const Case cases[] = {
        { "erf(1)", erfApprox (1.0), 0.842700792949715 },
        { "erf(-1)", erfApprox (-1.0), -0.842700792949715 },
        { "E1(1)", erfAntiderivative1 (1.0), 0.486064958112256 },
        { "E2(5)", erfAntiderivative2 (5.0), 9.929052082261, 1e-13 },
        { "ln cosh 3", tanhAntiderivative1 (3.0), 2.309328504577785 },
        { "int ln cosh 0..18", tanhAntiderivative2 (18.0), 149.934584266633 },
        { "tube F1(2)", TubeBaseFnc::antiderivative1 (2.0), 3.21389456921962 },
        { "tube F1(-2)", TubeBaseFnc::antiderivative1 (-2.0), -1.21389456921962 },
        { "tube F2(2)", TubeBaseFnc::antiderivative2 (2.0), 2.774957183791510 },
        { "tube F2(-40)", TubeBaseFnc::antiderivative2 (-40.0), 63.39324886760987 },
        { "tube f(0)", TubeBaseFnc::value (0.0), 1.0 },
        // The asymptotes: pi^2/6 (tube F1), pi^2/24 (integral of ln cosh), 2 zeta(3) (tube F2).
        { "tube F1(-50)", TubeBaseFnc::antiderivative1 (-50.0), -pi2 / 6 },
        { "tube F1(50)", TubeBaseFnc::antiderivative1 (50.0), 1250.0 + pi2 / 6 },
        { "tube F2(-50)", TubeBaseFnc::antiderivative2 (-50.0), 50.0 * pi2 / 6 - 2 * zeta3 },
        { "tube F2(50)", TubeBaseFnc::antiderivative2 (50.0), 125000.0 / 6 + 50.0 * pi2 / 6 - 2 * zeta3 },
        { "int ln cosh 0..20", tanhAntiderivative2 (20.0), 200.0 - 20.0 * 0.6931471805599453 + pi2 / 24 },
        { "int ln cosh 0..-20", tanhAntiderivative2 (-20.0), -(200.0 - 20.0 * 0.6931471805599453 + pi2 / 24) },
        { "erf(6)", erfApprox (6.0), 1.0 },
        { "ln cosh 18.6", tanhAntiderivative1 (18.6), 18.6 - 0.693147180559945 },
    };
    // The tolerance is absolute below 1 and relative above it: for tube F1(50), about 1251.6, the
    // allowance is 2e-14 * 1251.6, about 2.5e-11.
    for (const auto& c : cases)
        EXPECT_LE (std::fabs (c.got - c.expected), c.tolerance * std::max (1.0, std::fabs (c.expected))) << c.what << ": " << c.got;
}

TEST (AdaaFunctions, TablesMatchIndependentReference)
{
    for (const auto& fc : functionCases())
    {
        const int points = 4001;
        double worst = 0.0, worstX = 0.0;
        // Keeping the worst error and its position gives one assertion per function instead of up
        // to 4001 messages.
        for (int i = 0; i < points; ++i)
        {
            // An irrational step so that the points fall everywhere inside the intervals.
            const double x = fc.lo + (fc.hi - fc.lo) * std::fmod (i * 0.6180339887498949, 1.0);
            const double e = scaledError (fc.f (x), fc.ref ((Real) x));
            if (e > worst)
            {
                worst = e;
                worstX = x;
            }
        }
        EXPECT_LT (worst, 1e-13) << fc.name << " worst at " << worstX;
    }
}

TEST (AdaaFunctions, ContinuousAtEveryBoundaryWithMatchingDerivatives)
{
    using namespace shaperTables;
    // f1 must be the antiderivative of f, and f2 that of f1, because the derivative check relies
    // on this order.
    struct Family
    {
        std::string name;
        Fn f, f1, f2;
        std::vector<double> boundaries;
    };

    // The tables list only the left end of each interval, so the top of the last one, where the
    // asymptote takes over, has to be appended.
    auto leftEnds = [] (const double* left, int n, double last) {
        std::vector<double> b (left, left + n);
        b.push_back (last);
        return b;
    };
    // The size is read before the loop because the loop appends to the same vector; testing
    // b.size() directly would never end.
    auto mirrored = [] (std::vector<double> b) {
        const size_t n = b.size();
        for (size_t i = 0; i < n; ++i)
            b.push_back (-b[i]);
        return b;
    };

    std::vector<double> erfB = mirrored (leftEnds (erfApproxLeft, erfApproxIntervals, 6.0));
    for (double x : mirrored (leftEnds (erfAntiderivative1Left, erfAntiderivative1Intervals, 5.5)))
        erfB.push_back (x);
    std::vector<double> tanhB = mirrored (leftEnds (tanhAntiderivative1Left, tanhAntiderivative1Intervals, 18.6));
    // Where the truncated product switches interval, which can lie an ulp away from 0.6 n.
    for (int n = 1; n <= 31; ++n)
        tanhB.push_back (n / 1.6666666666666667);
    // These ends are used as they stand: unlike the erf and tanh families, the tube functions are
    // neither odd nor even.
    std::vector<double> tubeB = leftEnds (tubeAntiderivative1Left, tubeAntiderivative1Intervals, 40.0);
    for (double x : leftEnds (tubeAntiderivative2Left, tubeAntiderivative2Intervals, 40.0))
        tubeB.push_back (x);
    // The series test further down probes the tube value across 1e-8 and F1 just under 1e-6, so
    // these magnitudes get the two-sided check as well.
    for (double x : { 1e-6, -1e-6, 1e-8, -1e-8 })
        tubeB.push_back (x);

    const std::vector<Family> families = {
        { "erf", erfApprox, erfAntiderivative1, erfAntiderivative2, erfB },
        { "tanh", [] (double x) { return std::tanh (x); }, tanhAntiderivative1, tanhAntiderivative2, tanhB },
        { "tube", TubeBaseFnc::value, TubeBaseFnc::antiderivative1, TubeBaseFnc::antiderivative2, tubeB },
    };

    for (const auto& fam : families)
    {
        for (double b : fam.boundaries)
        {
            // All three functions are tried at each boundary of the family, including boundaries
            // that belong to only one function's table.
            for (Fn g : { fam.f, fam.f1, fam.f2 })
            {
                // Both sides of the boundary, a few ulps apart.
                double lo = b, hi = b;
                // Four steps each way also straddle a switch point that lies an ulp away from the
                // listed boundary.
                for (int k = 0; k < 4; ++k)
                {
                    lo = std::nextafter (lo, -HUGE_VAL);
                    hi = std::nextafter (hi, HUGE_VAL);
                }
                const double a = g (lo), c = g (hi);
                // The functions themselves move a little between lo and hi, so equality cannot be
                // asked for. At b = 40 the points are about 5.7e-14 apart and tube F1 has slope
                // 40, a rise of 2.3e-12 against an allowance near 8e-11.
                EXPECT_LE (std::fabs (a - c), 1e-13 * std::max (1.0, std::fabs (a)) + 1e-15 * std::fabs (b))
                    << fam.name << " jumps at " << b;
            }

            // Derivatives by central differences on each side of the boundary.
            for (double side : { -1.0, 1.0 })
            {
                // With the centre 2h from the boundary, the samples lie h and 3h away from it, so
                // one difference never mixes the two sides of b.
                const double h = 1e-5;
                const double x = b + side * 2.0 * h;
                const double d1 = (fam.f1 (x + h) - fam.f1 (x - h)) / (2 * h);
                const double d2 = (fam.f2 (x + h) - fam.f2 (x - h)) / (2 * h);
                // Dividing by 2h = 2e-5 magnifies rounding in the antiderivatives, which for the
                // tube grow like x^2/2 and x^3/6. The tolerances therefore widen with the square
                // and the cube of the scale.
                const double scale = std::max (1.0, std::fabs (x));
                EXPECT_NEAR (d1, fam.f (x), 2e-8 * scale * scale) << fam.name << " F1' at " << x;
                EXPECT_NEAR (d2, fam.f1 (x), 2e-8 * scale * scale * scale) << fam.name << " F2' at " << x;
            }
        }
    }
}

TEST (AdaaFunctions, SymmetryNaNAndHugeArguments)
{
    // 5.49, 5.9 and 18.59 sit just below the table tops 5.5, 6.0 and 18.6, and 30.0 lies beyond
    // them, so exact symmetry is required in the tables and in the asymptotes.
    for (double x : { 0.1, 0.7, 1.3, 2.9, 4.4, 5.49, 5.9, 12.0, 18.59, 30.0 })
    {
        EXPECT_EQ (erfApprox (-x), -erfApprox (x)) << x;
        EXPECT_EQ (erfAntiderivative1 (-x), erfAntiderivative1 (x)) << x;
        EXPECT_EQ (erfAntiderivative2 (-x), -erfAntiderivative2 (x)) << x;
        EXPECT_EQ (tanhAntiderivative1 (-x), tanhAntiderivative1 (x)) << x;
        EXPECT_EQ (tanhAntiderivative2 (-x), -tanhAntiderivative2 (x)) << x;
    }
    // -0.0 compares equal to 0.0, so only the sign bit shows that oddness holds at zero.
    EXPECT_TRUE (std::signbit (erfApprox (-0.0)));
    EXPECT_EQ (erfApprox (0.0), 0.0);
    EXPECT_EQ (tanhAntiderivative1 (0.0), 0.0);
    EXPECT_EQ (TubeBaseFnc::antiderivative1 (0.0), 0.0);
    EXPECT_EQ (TubeBaseFnc::antiderivative2 (0.0), 0.0);

    // NaN and values beyond any integer take the asymptotic branch.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // erfApprox does not propagate NaN: it saturates to 1 with the sign of the NaN's sign bit. The
    // functions in the loop below must return NaN instead.
    EXPECT_EQ (erfApprox (nan), 1.0);
    EXPECT_EQ (erfApprox (-nan), -1.0);
    for (Fn f : { erfAntiderivative1, erfAntiderivative2, tanhAntiderivative1, tanhAntiderivative2, TubeBaseFnc::value,
                  TubeBaseFnc::antiderivative1, TubeBaseFnc::antiderivative2 })
        EXPECT_TRUE (std::isnan (f (nan)));

    // 3e9 is already above the largest 32-bit integer, 2147483647, so an interval index converted
    // to int without a range check would be invalid. HUGE_VAL is infinity.
    for (double big : { 1e10, 3e9, 1e300, HUGE_VAL })
    {
        EXPECT_EQ (erfApprox (big), 1.0);
        EXPECT_EQ (erfApprox (-big), -1.0);
        EXPECT_EQ (erfAntiderivative1 (-big), big - 0.5641895835477563);
        EXPECT_EQ (tanhAntiderivative1 (big), big - 0.693147180559945);
        // At 1e300 the x^2/2 growth overflows to infinity, so only the sign is checked. That still
        // catches a NaN, for instance from infinity minus infinity, because NaN > 0 is false.
        EXPECT_GT (tanhAntiderivative2 (big), 0.0);
        EXPECT_EQ (TubeBaseFnc::antiderivative1 (-big), -1.6449340668482264);
        EXPECT_GT (TubeBaseFnc::antiderivative1 (big), 0.0);
        EXPECT_GT (TubeBaseFnc::antiderivative2 (-big), 0.0);
    }
    // Just below the top of each table.
    EXPECT_NEAR (tanhAntiderivative1 (std::nextafter (18.6, 0.0)), 18.6 - 0.693147180559945, 1e-13 * 18.6);
    EXPECT_NEAR (erfApprox (std::nextafter (6.0, 0.0)), 1.0, 1e-15);
}

// As an example of the identity, f(3) is about 3.157187 and f(-3) about 0.157187.
TEST (AdaaFunctions, TubeBaseValueAndSeries)
{
    // f(u) - f(-u) = u, and the series agrees with the closed form where they meet.
    for (double u : { 1e-9, 1e-7, 1e-3, 0.5, 3.0, 25.0 })
        EXPECT_NEAR (TubeBaseFnc::value (u) - TubeBaseFnc::value (-u), u, 1e-15 * std::max (1.0, u)) << u;
    EXPECT_NEAR (TubeBaseFnc::value (std::nextafter (1e-8, 0.0)), TubeBaseFnc::value (1e-8), 1e-15);
    // The bound is absolute and tiny because F1(u) is close to u here: 1e-20 at u = 1e-7 is a
    // relative error of 1e-13. A tolerance scaled by max(1, |expected|) would hardly test the
    // series.
    for (double u : { 1e-7, -1e-7, 9.99e-7, -9.99e-7 })
        EXPECT_NEAR (TubeBaseFnc::antiderivative1 (u), (double) refTube1 (u), 1e-20) << u;
}

TEST (ErfcApprox, ValuesAndAccuracy)
{
    EXPECT_NEAR (erfcApprox (0.0), 1.0, 2e-14); // the fit's own error at 0 is 1.03e-14
    EXPECT_NEAR (erfcApprox (1.0), 0.157299207050285, 1e-14);
    EXPECT_NEAR (erfcApprox (-1.0), 1.842700792949715, 1e-14);
    double worst = 0.0;
    for (int i = 0; i <= 12000; ++i)
    {
        const double x = -6.0 + i * 0.001;
        // The error is absolute, since erfc falls to about 2e-17 at x = 6.
        worst = std::max (worst, (double) std::fabs ((Real) erfcApprox (x) - std::erfc ((Real) x)));
    }
    EXPECT_LT (worst, 1e-13);
}

TEST (ClipLogLogFnc, RegionsContinuityAndExactAntiderivatives)
{
    // Each side has a limit and a knee given as a fraction of it: limit 0.25 with knee 0.9 follows
    // the identity up to 0.225. The cases include a very early knee, an almost hard corner and
    // strongly unequal sides.
    struct Case { double limitPos, kneePos, limitNeg, kneeNeg; };
    const Case cases[] = {
        { 1.0, 0.5, 1.0, 0.5 },
        { 1.0, 0.003981069661676884, 1.0, 0.003981069661676884 },
        { 0.25, 0.9, 2.0, 0.1 },
        { 1.0, 0.999885, 0.001, 0.7 },
    };
    for (const auto& c : cases)
    {
        ClipLogLogFnc f;
        f.params[ClipLogLogFnc::upperLimit].current = c.limitPos;
        f.params[ClipLogLogFnc::upperKnee].current = c.kneePos;
        f.params[ClipLogLogFnc::lowerLimit].current = c.limitNeg;
        f.params[ClipLogLogFnc::lowerKnee].current = c.kneeNeg;
        // pos and neg are derived from the parameters here, so this has to come after the four
        // assignments and before anything below reads the segments or the curve.
        f.updateCoefficients();
        const auto& p = f.pos;
        const auto& n = f.neg;
        SCOPED_TRACE (testing::Message() << "L+ " << c.limitPos << " r+ " << c.kneePos << " L- " << c.limitNeg << " r- " << c.kneeNeg);

        EXPECT_EQ (p.kneeStart, c.limitPos * c.kneePos);
        EXPECT_EQ (f.value (p.kneeStart), p.kneeStart);
        // kneeEnd still belongs to the curve and reaches the limit only up to rounding. One double
        // further on, the constant branch returns the limit exactly.
        EXPECT_NEAR (f.value (p.kneeEnd), c.limitPos, 1e-15);
        EXPECT_EQ (f.value (std::nextafter (p.kneeEnd, HUGE_VAL)), c.limitPos);
        EXPECT_EQ (f.value (-1e9), -c.limitNeg);
        EXPECT_NEAR (f.value (-n.kneeEnd), -c.limitNeg, 1e-15);

        // The knee leaves the identity with slope 1 and reaches the limit with slope 0.
        const double hs = 1e-6 * std::min (p.kneeStart, p.kneeEnd - p.kneeStart);
        // Both steps scale with the knee, so they stay inside it even when it is very narrow, as
        // with the 0.999885 ratio.
        const double he = 1e-6 * (p.kneeEnd - p.kneeStart);
        EXPECT_NEAR ((f.value (p.kneeStart + hs) - p.kneeStart) / hs, 1.0, 1e-5);
        EXPECT_NEAR ((c.limitPos - f.value (p.kneeEnd - he)) / he, 0.0, 1e-5);

        // F1 and F2 against quadrature of the curve, breaking at the region ends.
        auto curve = [&f] (Real x) { return (Real) f.value ((double) x); };
        // The curve changes formula at these four points, and quadrature loses accuracy if a panel
        // spans such a change.
        const std::vector<Real> breaks { p.kneeStart, p.kneeEnd, -n.kneeStart, -n.kneeEnd };
        // On each side the points cover the identity, the knee's start, middle and end, and the
        // flat part. The extra 0.1 moves the last point well into the flat part even for a limit
        // of 0.001.
        for (double x : { 0.3 * p.kneeStart, p.kneeStart, 0.5 * (p.kneeStart + p.kneeEnd), p.kneeEnd, 1.7 * p.kneeEnd + 0.1,
                          -0.3 * n.kneeStart, -n.kneeStart, -0.5 * (n.kneeStart + n.kneeEnd), -n.kneeEnd, -1.7 * n.kneeEnd - 0.1 })
        {
            const Real r1 = fenwarp_test::firstIntegral (curve, x, breaks);
            const Real r2 = fenwarp_test::secondIntegral (curve, x, breaks);
            EXPECT_LT (scaledError (f.antiderivative1 (x), r1), 1e-11) << "F1 at " << x;
            EXPECT_LT (scaledError (f.antiderivative2 (x), r2), 1e-11) << "F2 at " << x;
        }

        // Continuity of all three at the four region ends.
        for (double b : { p.kneeStart, p.kneeEnd, -n.kneeStart, -n.kneeEnd })
        {
            // The points are one double either side of the region end. The F1 and F2 tolerances
            // grow with |b| and b^2 once |b| exceeds 1.
            const double lo = std::nextafter (b, -HUGE_VAL), hi = std::nextafter (b, HUGE_VAL);
            EXPECT_NEAR (f.value (lo), f.value (hi), 1e-12) << b;
            EXPECT_NEAR (f.antiderivative1 (lo), f.antiderivative1 (hi), 1e-12 * std::max (1.0, std::fabs (b))) << b;
            EXPECT_NEAR (f.antiderivative2 (lo), f.antiderivative2 (hi), 1e-12 * std::max (1.0, b * b)) << b;
        }
    }
}

TEST (ClipLogLogFnc, EqualSidesShareConstantsAndOnlyTheLimitDiffers)
{
    ClipLogLogFnc f;
    // The parameters are left at their defaults, which must give both sides identical constants.
    f.updateCoefficients();
    EXPECT_EQ (f.pos, f.neg);

    ClipLogLogSegment a, b;
    ClipLogLogFnc::computeSegmentConstants (a, 1.0, 0.5);
    // Same knee ratio, doubled limit: the shape constants must match exactly, while the knee's end
    // scales with the limit.
    ClipLogLogFnc::computeSegmentConstants (b, 2.0, 0.5);
    EXPECT_NE (a.limit, b.limit);
    EXPECT_EQ (a.curvature, b.curvature); // depends on the ratio only
    EXPECT_EQ (a.logScale, b.logScale);
    EXPECT_NEAR (b.kneeEnd, 2.0 * a.kneeEnd, 1e-15);
}

// tanhFast against tanh in extended precision: within 1e-15 relative everywhere (ulp-level, about
// -300 dB), odd bit for bit, exact at the ends, and monotone across the points where it switches
// between the standard library (below 0.55), its own exponential and the constant 1 (19.1).
TEST (TanhFast, WithinOneInAQuadrillionOfTanhAndMonotoneAcrossItsSwitchPoints)
{
    double worst = 0.0;
    for (int i = 0; i <= 500000; ++i)
    {
        const double x = i * 5e-5; // 0 .. 25
        const double y = tanhFast (x);
        const Real ref = std::tanh ((Real) x);
        // Zero is left out because the relative error would be 0/0 there.
        if (x > 0.0)
            worst = std::max (worst, (double) (std::fabs ((Real) y - ref) / ref));
        const double minusY = tanhFast (-x);
        // Comparing bit patterns also tells -0.0 from 0.0 at x = 0, which a floating-point
        // comparison would not. ASSERT stops at the first mismatch instead of reporting up to
        // 500001 of them.
        ASSERT_EQ (std::bit_cast<std::uint64_t> (minusY), std::bit_cast<std::uint64_t> (-y)) << x;
    }
    EXPECT_LT (worst, 1e-15);

    struct Special { double x, expected; };
    const Special specials[] = { { 0.0, 0.0 }, { 19.1, 1.0 }, { 40.0, 1.0 }, { 1e300, 1.0 },
                                 { std::numeric_limits<double>::infinity(), 1.0 }, { -std::numeric_limits<double>::infinity(), -1.0 } };
    for (const auto& s : specials)
        EXPECT_EQ (tanhFast (s.x), s.expected) << s.x;
    EXPECT_TRUE (std::signbit (tanhFast (-0.0)));
    EXPECT_TRUE (std::isnan (tanhFast (std::numeric_limits<double>::quiet_NaN())));

    for (double centre : { 0.55, 19.1 })
    {
        // Starts about one double below the loop's first x, so the first comparison already checks
        // a real step.
        double previous = tanhFast (std::nextafter (centre, 0.0) - 1e-12);
        // Visits every double in the window: roughly 18000 around 0.55 but only some 560 around
        // 19.1, where doubles are 32 times further apart. The target 30.0 just has to lie above
        // both windows.
        for (double x = centre - 1e-12; x < centre + 1e-12; x = std::nextafter (x, 30.0))
        {
            const double y = tanhFast (x);
            ASSERT_GE (y, previous) << "not monotone at " << x;
            previous = y;
        }
    }
}
