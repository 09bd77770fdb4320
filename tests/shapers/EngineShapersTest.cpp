/*
 * Checks the tube, harmonic and wavefold shapers against closed forms, reference integrals and a
 * second formulation of the same curve. The helpers bring a shaper to rest by setting parameters,
 * clearing the dirty flag, recomputing coefficients and snapping, so that processing starts on the
 * final curve instead of in a ramp. Audio is processed in place, and the shaper objects keep their
 * ramp between calls, which the ramp tests use by processing in several pieces. Comparisons are
 * exact where two paths must do the same arithmetic, and have a tolerance where rounding may
 * differ.
 */
#include "dvfx/shapers/HarmonicShaper.h"
#include "dvfx/shapers/TubeShaper.h"
#include "dvfx/shapers/WavefoldShaper.h"
#include "shapers/ShaperReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

using namespace dvfx;
using fenwarp_test::Real;
using fenwarp_test::scaledError;

namespace
{
constexpr int orderCodes[] = { adaaNone, adaaFirst, adaaSecond, adaaSecondMidpoint };

// Distortion and floor are set before the coefficients are derived from them, and the snap comes
// last so that the first processed sample already uses the final values.
TubeShaper<1> restingTube (double distortion, double floor, int order = adaaSecond)
{
    TubeShaper<1> t;
    t.setDistortion (distortion);
    t.setFloor (floor);
    t.dirty = false;
    t.recomputeCoefficients();
    t.snapToRest();
    (void) order;
    return t;
}

// The input is taken by value and processed in place, so a caller can feed the same vector to
// several shapers. The shaper is a reference, so its ramp carries on from one call to the next.
std::vector<double> process (TubeShaper<1>& t, int code, std::vector<double> x)
{
    double* ch[1] = { x.data() };
    t.process (code, ch, 1, (int) x.size(), 1);
    return x;
}
} // namespace

TEST (TubeShaper, CurveFloorAndAsymptote)
{
    struct Case { double d, f, floor, offsetAtInfinity; };
    // Both rows agree with the coefficients checked further down: the floor is outputOffset / gain
    // and the offset at infinity is (offset + outputOffset) / gain. For 100/0 that is -10000 /
    // 1000 = -10 and (10000 - 10000) / 1000 = 0; for 40/25 the gain is 1, which leaves -1.58198
    // and 1 - 1.58198 = -0.58198.
    const Case cases[] = {
        { 40, 25, -1.5819767068693265, -0.5819767068693265 },
        { 100, 0, -10.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        auto t = restingTube (c.d, c.f);
        const auto y = process (t, adaaNone, { -1000.0, -100.0, 100.0, 1000.0 });
        // The tolerances scale with the size of the expected output, since a double near 1000 has
        // a coarser spacing than one near 1.
        EXPECT_NEAR (y[0], c.floor, 1e-15 * std::fabs (c.floor)) << c.d << "/" << c.f;
        EXPECT_NEAR (y[1], c.floor, 1e-14 * std::fabs (c.floor)) << c.d << "/" << c.f;
        EXPECT_NEAR (y[2], 100.0 + c.offsetAtInfinity, 1e-12) << c.d << "/" << c.f;
        EXPECT_NEAR (y[3], 1000.0 + c.offsetAtInfinity, 1e-11) << c.d << "/" << c.f;
    }

    const auto k = TubeShaper<1>::coefficientsFor (40, 25);
    EXPECT_DOUBLE_EQ (k.gain, 1.0);
    EXPECT_DOUBLE_EQ (k.offset, 1.0);
    EXPECT_DOUBLE_EQ (k.outputOffset, -1.5819767068693265);
    const auto hot = TubeShaper<1>::coefficientsFor (100, 0);
    EXPECT_DOUBLE_EQ (hot.gain, 1000.0);
    EXPECT_DOUBLE_EQ (hot.offset, 10000.0);
    EXPECT_DOUBLE_EQ (hot.outputOffset, -10000.0);

    // D = 0, F = 100: nearly linear with slope about 0.5 around 0, floor near -100.
    EXPECT_NEAR ((TubeShaper<1>::curve (1e-4, 0, 100) - TubeShaper<1>::curve (-1e-4, 0, 100)) / 2e-4, 0.5, 1e-3);
    EXPECT_NEAR (TubeShaper<1>::curve (-1e5, 0, 100), -100.0, 1e-3);
}

// The comparison is exact because a leftover offset, however small, would be a constant level in
// the output. The antialiased modes also use earlier samples, so their history at rest must
// already match a zero input, or the first outputs would show a transient.
TEST (TubeShaper, SilenceIsExactlyZeroFromTheFirstSampleInEveryMode)
{
    for (double d : { 0.0, 40.0, 77.0, 100.0 })
        for (double f : { 0.0, 25.0, 100.0 })
            for (int code : orderCodes)
            {
                // A fresh shaper per combination keeps the history of one mode from hiding a bad
                // start in the next.
                auto t = restingTube (d, f);
                const auto y = process (t, code, std::vector<double> (64, 0.0));
                for (size_t i = 0; i < y.size(); ++i)
                    ASSERT_EQ (y[i], 0.0) << d << "/" << f << " mode " << code << " sample " << i;
            }
}

TEST (TubeShaper, AntialiasedModesFollowTheCurveOnSlowSignals)
{
    // A slow signal: mode 1 is the curve at the mean of two samples, mode 2 the curve delayed by a
    // sample (within the curvature error of the antiderivative averages).
    for (double d : { 20.0, 40.0, 60.0 })
    {
        // At 5 Hz and 48 kHz neighbouring samples differ by at most 0.8 * 2 * pi * 5 / 48000,
        // about 5.2e-4. The averaging error goes with the square of that, about 2.7e-7 times the
        // curvature, which is why 1e-6 is enough below.
        std::vector<double> x (2000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.8 * std::sin (2 * M_PI * 5.0 * (double) i / 48000.0);
        auto t1 = restingTube (d, 25);
        auto t2 = restingTube (d, 25);
        const auto y1 = process (t1, adaaFirst, x), y2 = process (t2, adaaSecond, x);
        // Starting at 2 gives the second-order mode three real signal samples to work on; earlier
        // outputs still involve the resting history.
        for (size_t i = 2; i < x.size(); ++i)
        {
            ASSERT_NEAR (y1[i], TubeShaper<1>::curve ((x[i] + x[i - 1]) / 2, d, 25), 1e-6) << d << " " << i;
            ASSERT_NEAR (y2[i], TubeShaper<1>::curve (x[i - 1], d, 25), 1e-6) << d << " " << i;
        }
    }
}

TEST (TubeShaper, ParameterChangeRampsAndRestartsOnceAtTheNextCall)
{
    auto t = restingTube (40, 25);
    t.setDistortion (60);
    std::vector<double> x (10, 0.1);
    process (t, adaaSecond, x);
    // The kernel derived new g, b and c: the shaper is dirty again and restarts at the next call.
    EXPECT_TRUE (t.dirty);
    // Ten of the ramp's 1000 samples have been used.
    EXPECT_EQ (t.rampRemaining, 990);
    process (t, adaaSecond, x);
    EXPECT_FALSE (t.dirty);
    // Still 990 and not 980: the second call restarted the ramp at 1000 and then used ten samples.
    // With dirty now false, the next call continues the ramp instead of starting it again.
    EXPECT_EQ (t.rampRemaining, 990);
    // Exactly the remaining 990 samples, so the ramp ends with this call. The exact comparisons
    // below require the values to land on their targets, without rounding left over from the ramp
    // steps.
    process (t, adaaSecond, std::vector<double> (990, 0.1));
    const auto k = TubeShaper<1>::coefficientsFor (60, 25);
    EXPECT_EQ (t.gain.current, k.gain);
    EXPECT_EQ (t.offset.current, k.offset);
    EXPECT_EQ (t.outputOffset.current, k.outputOffset);
}

// Rests on the identity T_k(cos t) = cos(k t): a weighted sum of Chebyshev polynomials, evaluated
// at cos t, must equal the same weighted sum of cosines. Weight 0 stays at zero, so the polynomial
// carries no extra constant term.
TEST (HarmonicShaper, ChebyshevCoefficientsGiveTheCosineHarmonics)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> w (-1.0, 1.0);
    for (int trial = 0; trial < 20; ++trial)
    {
        HarmonicDistorter<1>::Weights c {};
        for (size_t k = 1; k < c.size(); ++k)
            c[k] = w (rng);
        const auto a = HarmonicDistorter<1>::chebyshevToPolynomial (c);
        for (double theta : { 0.0, 0.3, 1.1, 2.0, 3.1 })
        {
            double poly = 0, cosines = 0;
            // Horner's scheme from the highest power, 8, down to the constant.
            for (int k = 8; k >= 0; --k)
                poly = poly * std::cos (theta) + a[(size_t) k];
            for (size_t k = 1; k < c.size(); ++k)
                cosines += c[k] * std::cos ((double) k * theta);
            ASSERT_NEAR (poly, cosines, 1e-12);
        }
    }
}

TEST (HarmonicShaper, FullScaleCosineYieldsEachHarmonicAtItsWeight)
{
    const double weights[9] = { 0, 1.0, 0.5, -0.25, 0.125, 0.0, -0.7, 0.3, 0.05 };
    HarmonicDistorter<1> h;
    for (int k = 1; k <= 8; ++k)
        h.setWeight (k, weights[k]);
    h.dirty = false;
    h.recomputeCoefficients();
    h.snapToRest();
    // The slope of T_k at 0 is 0 for even k and 1, -3, 5, -7 for k = 1, 3, 5, 7. With these
    // weights that is 1 + 0.75 + 0 - 2.1 = -0.35.
    EXPECT_DOUBLE_EQ (h.slopeAtZero(), 1.0 - 3 * -0.25 + 0.0 - 7 * 0.3);

    // A whole number of cycles fits the buffer, so the harmonics fall on exact bins without
    // leakage. The highest is 7 * 8 = 56, far below the limit of 512, so nothing aliases and the
    // plain kernel can be measured directly.
    const int n = 1024, bin = 7;
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = std::cos (2 * M_PI * bin * i / n);
    double* ch[1] = { x.data() };
    h.processNaive (ch, 1, n, 1);
    for (int k = 1; k <= 8; ++k)
    {
        // One bin of a Fourier transform at harmonic k. A cosine of amplitude A adds up to A * n /
        // 2 in the real part, hence the factor 2 / n, and leaves the imaginary part at zero.
        std::complex<double> acc = 0;
        for (int i = 0; i < n; ++i)
            acc += x[(size_t) i] * std::polar (1.0, -2 * M_PI * bin * k * i / n);
        const double amplitude = 2.0 * acc.real() / n; // signed: an inverted harmonic comes out negative
        EXPECT_NEAR (amplitude, weights[k], 1e-12) << "harmonic " << k;
        EXPECT_NEAR (acc.imag(), 0.0, 1e-9) << "harmonic " << k;
    }
}

TEST (HarmonicShaper, AntiderivativesOfThePolynomialAreExact)
{
    HarmonicFnc f;
    const double a[9] = { -0.3, 1.2, 0.7, -2.0, 0.4, 3.0, -1.1, 0.2, 0.9 };
    // The coefficients are written straight into the current values, bypassing weights and ramps.
    // updateCoefficients must follow, since it brings what the antiderivatives use in line with
    // them.
    for (int k = 0; k < 9; ++k)
        f.params[k].current = a[k];
    f.updateCoefficients();
    auto curve = [&f] (Real x) { return (Real) f.value ((double) x); };
    // The points at -1.3 and 1.6 check that the antiderivatives also hold beyond full scale.
    for (double x : { -1.3, -0.5, 0.0, 0.2, 0.9, 1.6 })
    {
        EXPECT_LT (scaledError (f.antiderivative1 (x), fenwarp_test::firstIntegral (curve, x)), 1e-14) << x;
        EXPECT_LT (scaledError (f.antiderivative2 (x), fenwarp_test::secondIntegral (curve, x)), 1e-14) << x;
    }
}

namespace
{
// The order given to snapToRest decides which antiderivative tables are completed, so a folder
// should afterwards be processed at the order it was rested at.
template <class Folder>
void restFolder (Folder& f, int order = adaaSecond)
{
    f.dirty = false;
    f.recomputeCoefficients();
    f.snapToRest (order);
}

// The curve has a kink at each node, and numerical integration is accurate only if it is split
// there. The mirrored points are needed by the symmetric curve, which reflects its nodes for
// negative input; for the free curve they are merely extra splits.
template <class Table>
std::vector<Real> nodeBreaks (const Table& t)
{
    std::vector<Real> b;
    for (double x : t.nodeX)
        b.push_back (x), b.push_back (-x);
    return b;
}
} // namespace

TEST (WavefoldShaper, DefaultsAreTheIdentityInBothModes)
{
    WaveFolder<1> symm;
    WaveFolderAsym<1> asym;
    restFolder (symm);
    restFolder (asym);
    // The values beyond 1 in magnitude check that the curve goes on as a straight line there
    // instead of flattening, and the tiny ones check the region next to the origin.
    for (double x : { -3.0, -1.0, -0.3, -1e-4, 0.0, 1e-6, 1e-4, 0.05, 0.5, 1.0, 2.5 })
    {
        EXPECT_NEAR (symm.fnc.value (x), x, 1e-15) << x;
        EXPECT_NEAR (asym.fnc.value (x), x, 1e-15) << x;
    }
}

TEST (WavefoldShaper, SpacingSlopesAndCoincidentPoints)
{
    struct Case { std::vector<double> x, y; };
    // NaN compares false with everything, so an ordinary clamp can let it through. The spacing
    // checks below catch that, as EXPECT_GE fails on a NaN.
    const double nan = std::nan ("");
    const Case cases[] = {
        { { -1, -5. / 7, -3. / 7, -1. / 7, 1. / 7, 3. / 7, 5. / 7, 1 }, { 2, -2, 2, -2, 2, -2, 2, -2 } },
        { { 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5 }, { -2, 2, -2, 2, -2, 2, -2, 2 } }, // all coincident
        { { 1, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3 }, { 0, 1, 0, 1, 0, 1, 0, 1 } },       // reversed
        { { nan, 0.2, nan, 0.4, 1, 1, 1, 1 }, { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8 } },
    };
    for (const auto& c : cases)
    {
        WaveFoldFnc<0> symm;
        WaveFoldFnc<1> asym;
        // setBreakpoints corrects the coordinates in the array it is given, so each curve gets its
        // own copy and the corrected copies are what the spacing checks read.
        auto xs = c.x, xa = c.x;
        symm.setBreakpoints (xs.data(), c.y.data(), 8, 1.0);
        asym.setBreakpoints (xa.data(), c.y.data(), 8, 1.0);
        for (int i = 0; i < 8; ++i)
        {
            // The segments are built from the current values, so these must reach their targets
            // first; otherwise the bounds would be tested on a table in mid-ramp.
            symm.xOf (i).snap(), symm.yOf (i).snap();
            asym.xOf (i).snap(), asym.yOf (i).snap();
        }
        symm.updateSegments();
        asym.updateSegments();
        EXPECT_GE (xs[0], 0.001);
        for (int i = 1; i < 8; ++i)
        {
            // The small allowance is for rounding: a point placed at 0.5 + 0.001 does not give
            // exactly 0.001 when 0.5 is subtracted again.
            EXPECT_GE (xs[(size_t) i] - xs[(size_t) i - 1], 0.001 * (1 - 1e-9)) << i;
            EXPECT_GE (xa[(size_t) i] - xa[(size_t) i - 1], 0.001 * (1 - 1e-9)) << i;
        }
        for (int p = 0; p < 8; ++p)
        {
            // The limit follows from the spacing: y moves by at most 4, from -2 to 2, over a gap
            // of at least 0.001, which gives 4 / 0.001 = 4000.
            EXPECT_LE (std::fabs (symm.slope[(size_t) p]), 4000.0 * (1 + 1e-9)) << p;
            EXPECT_LE (std::fabs (asym.slope[(size_t) p]), 4000.0 * (1 + 1e-9)) << p;
        }
        for (double x : { -1.5, -0.5, 0.0, 0.0005, 0.3, 2.0 })
        {
            EXPECT_TRUE (std::isfinite (symm.value (x)) && std::isfinite (symm.antiderivative2 (x))) << x;
            EXPECT_TRUE (std::isfinite (asym.value (x)) && std::isfinite (asym.antiderivative2 (x))) << x;
        }
    }

    // Coordinates that coincide without the spacing correction (a table being drawn before any
    // targets were loaded, or moved by hand) give zero-width segments: no 0/0.
    WaveFoldFnc<0> raw;
    for (int i = 0; i < 8; ++i)
        raw.xOf (i) = { 0.0, 0.0, 0.0 };
    raw.updateSegments();
    for (double s : raw.slope)
        EXPECT_TRUE (std::isfinite (s));
    EXPECT_EQ (raw.value (0.0), 0.0);
}

TEST (WavefoldShaper, SymmetricIsOddFreeFollowsThePolylineAntiderivativesExact)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> ux (-1.0, 1.0), uy (-2.0, 2.0);
    for (int trial = 0; trial < 12; ++trial)
    {
        std::vector<double> x (8), y (8);
        for (int i = 0; i < 8; ++i)
            x[(size_t) i] = ux (rng), y[(size_t) i] = uy (rng);
        // Only x is sorted; y stays random, so the polylines fold back and forth.
        std::sort (x.begin(), x.end());
        // Gives 2 for trial 0 up to 8 for trial 6, then starts again at 2, so each possible count
        // in that range is met.
        const int count = 2 + trial % 7;
        for (int order : { adaaSecond, adaaSecondMidpoint })
        {
            WaveFolder<1> symm;
            WaveFolderAsym<1> asym;
            for (int i = 0; i < 8; ++i)
            {
                symm.setX (i, x[(size_t) i]), symm.setY (i, y[(size_t) i]);
                asym.setX (i, x[(size_t) i]), asym.setY (i, y[(size_t) i]);
            }
            symm.setCount (count);
            asym.setCount (count);
            restFolder (symm, order);
            restFolder (asym, order);

            const auto& s = symm.fnc;
            const auto& a = asym.fnc;
            EXPECT_EQ (s.value (0.0), 0.0);
            // The integration constants of the free curve must be chosen so that both
            // antiderivatives vanish at 0, as the reference integrals do; a different constant
            // would show up as an error at every point below.
            EXPECT_NEAR (a.antiderivative1 (0.0), 0.0, 1e-15);
            EXPECT_NEAR (a.antiderivative2 (0.0), 0.0, 1e-15);
            // The free curve passes through its (corrected) breakpoints.
            for (int i = 0; i < count; ++i)
                EXPECT_NEAR (a.value (asym.xTargets[(size_t) i]), y[(size_t) i], 1e-12) << i;

            auto cs = [&s] (Real v) { return (Real) s.value ((double) v); };
            auto ca = [&a] (Real v) { return (Real) a.value ((double) v); };
            // The set covers the end segments (-2.0 and 1.7) and the stretch between the origin
            // and the first symmetric node, which is never closer than 0.001, so -0.0004 falls
            // inside it.
            for (double v : { -2.0, -0.77, -0.2, -0.0004, 0.003, 0.31, 0.9, 1.7 })
            {
                // Exact, because a negative input has to be the mirrored evaluation of the
                // positive one, not a separately rounded result.
                EXPECT_EQ (s.value (-v), -s.value (v)) << v;
                EXPECT_LT (scaledError (s.antiderivative1 (v), fenwarp_test::firstIntegral (cs, v, nodeBreaks (s))), 1e-12) << v;
                EXPECT_LT (scaledError (s.antiderivative2 (v), fenwarp_test::secondIntegral (cs, v, nodeBreaks (s))), 1e-12) << v;
                EXPECT_LT (scaledError (a.antiderivative1 (v), fenwarp_test::firstIntegral (ca, v, nodeBreaks (a))), 1e-12) << v;
                EXPECT_LT (scaledError (a.antiderivative2 (v), fenwarp_test::secondIntegral (ca, v, nodeBreaks (a))), 1e-12) << v;
            }
        }
    }
}

namespace
{
// A folder whose plain kernel ramped its coordinates (the plain kernel's steps build only the
// curve's segments) and that then rests at an antialiased order must hold the tables, and give
// the outputs, of a folder that rested at that order with the same coordinates.
template <class Folder>
void expectRestAfterPlainRampCompletesTheTables (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> ux (-1.0, 1.0), uy (-2.0, 2.0);
    std::vector<double> x (8), y (8), movedX (8), movedY (8);
    for (int i = 0; i < 8; ++i)
        x[(size_t) i] = ux (rng), y[(size_t) i] = uy (rng), movedX[(size_t) i] = ux (rng), movedY[(size_t) i] = uy (rng);
    std::sort (x.begin(), x.end());
    std::sort (movedX.begin(), movedX.end());
    const auto load = [] (auto& f, const std::vector<double>& xs, const std::vector<double>& ys) {
        for (int i = 0; i < 8; ++i)
            f.setX (i, xs[(size_t) i]), f.setY (i, ys[(size_t) i]);
    };

    for (int order : { adaaFirst, adaaSecond, adaaSecondMidpoint })
    {
        // New folders for each order, so that tables filled for an earlier order cannot stand in
        // for ones this order failed to build.
        Folder ramped, direct;
        load (ramped, x, y);
        restFolder (ramped, adaaNone);
        load (ramped, movedX, movedY);
        std::vector<double> l (500, 0.2), r (500, -0.4);
        double* ch[2] = { l.data(), r.data() };
        ramped.processNaive (ch, 2, 500, 1); // half of the ramp
        // Ends the ramp halfway: the coordinates jump to their targets, and the integrals that the
        // plain kernel did not maintain have to be built for the requested order.
        ramped.snapToRest (order);
        load (direct, movedX, movedY);
        restFolder (direct, order);

        const auto& a = ramped.fnc;
        const auto& b = direct.fnc;
        for (size_t p = 0; p < 8; ++p)
        {
            // Equality without tolerance is right here, since both tables come from the same
            // coordinates and should have gone through the same arithmetic.
            EXPECT_EQ (a.integral1[p], b.integral1[p]) << order << " " << p;
            // The second integrals are compared only for the second-order modes and the third only
            // for the midpoint mode, since a lower order does not depend on them.
            if (order != adaaFirst)
            {
                EXPECT_EQ (a.integral2[p], b.integral2[p]) << order << " " << p;
            }
            if (order == adaaSecondMidpoint)
            {
                EXPECT_EQ (a.integral3[p], b.integral3[p]) << order << " " << p;
            }
        }
        std::vector<double> la (400), ra (400);
        for (size_t i = 0; i < la.size(); ++i)
            la[i] = 1.3 * std::sin (0.05 * (double) i), ra[i] = 0.9 * std::cos (0.07 * (double) i);
        auto lb = la, rb = ra;
        double* pa[2] = { la.data(), ra.data() };
        double* pb[2] = { lb.data(), rb.data() };
        ramped.process (order, pa, 2, 400, 2);
        direct.process (order, pb, 2, 400, 2);
        EXPECT_EQ (la, lb) << order;
        EXPECT_EQ (ra, rb) << order;
    }
}
} // namespace

TEST (WavefoldShaper, RestAfterAPlainRampCompletesTheAntiderivativeTables)
{
    for (unsigned seed : { 3u, 8u })
    {
        expectRestAfterPlainRampCompletesTheTables<WaveFolder<2>> (seed);
        expectRestAfterPlainRampCompletesTheTables<WaveFolderAsym<2>> (seed);
    }
}

TEST (WavefoldShaper, CorrectedRequestDoesNotRestartTheRamp)
{
    // In symmetric mode a point at x <= 0 must be moved to 0.001; repeating the same request at
    // every block must leave the folder clean so that its ramp ends.
    WaveFolder<2> f;
    f.setX (0, -0.5);
    f.setY (0, 0.7);
    restFolder (f);
    // The corrected target and the original request are kept apart. setX has to compare with the
    // request: measured against the corrected 0.001, a repeated -0.5 would look like a change
    // every time.
    EXPECT_EQ (f.xTargets[0], 0.001);
    EXPECT_EQ (f.xRequested[0], -0.5);

    EXPECT_FALSE (f.setX (0, -0.5));
    EXPECT_FALSE (f.dirty);

    f.setY (1, 0.3); // a real change starts a ramp, which then runs out
    std::vector<double> l (1200, 0.1), r (1200, 0.1);
    double* ch[2] = { l.data(), r.data() };
    // Twelve blocks of 100 samples are 1200, more than the 1000 of a ramp. If the repeated setX
    // restarted it at each block, rampRemaining would stay near 900 and never reach 0.
    for (int block = 0; block < 12; ++block)
    {
        f.setX (0, -0.5); // re-applied at every block start
        f.processAdaa2 (ch, 2, 100, 1);
    }
    EXPECT_EQ (f.rampRemaining, 0);
    EXPECT_EQ (f.fnc.yOf (1).current, 0.3);
}

namespace
{
// The folder's second antiderivative as a quotient form: slope d / 6 in the polynomial and dy / 6
// in the tables' running sums (the folder itself takes slope / 6 as a product, which rounds
// differently). The antialiased output of the two forms is compared below.
template <bool symmetric>
struct QuotientFormFold : WaveFoldBreakpoints<symmetric>
{
    using Base = WaveFoldBreakpoints<symmetric>;

    // Relies on updateSegments for the nodes, slopes and first integrals, then sums the second
    // integral from node to node. For a segment with y = 0, slope 1, width 0.5 and no earlier
    // integral, part2 is (0.5 / 6) * 0.5 = 0.041667 and the next entry 0.020833, which is 0.5
    // cubed over 6.
    void updateCoefficients() noexcept
    {
        Base::updateSegments();
        if (this->order < 2)
            return;
        this->integral2[0] = 0.0;
        for (size_t p = 0; p + 1 < 8; ++p)
        {
            const double w = this->nodeX[p + 1] - this->nodeX[p];
            const double part2 = (this->nodeY[p] * 0.5 + this->slope[p] * w / 6.0) * w;
            this->integral2[p + 1] = this->integral2[p] + (this->integral1[p] + part2) * w;
        }
        if constexpr (! symmetric)
        {
            // The sum starts at zero at the first node, not at x = 0, so the free form is shifted
            // to vanish at the origin. The value is read before the loop because raw uses the very
            // table that the loop changes.
            const double atZero = raw (0.0);
            for (auto& v : this->integral2)
                v -= atZero;
        }
    }

    // Integrates the segment's line twice, with d measured from its left node: slope * d^3 / 6 + y
    // * d^2 / 2 + integral1 * d + integral2.
    double raw (double a) const noexcept
    {
        const size_t s = this->segmentOf (a);
        const double d = a - this->nodeX[s];
        return ((this->slope[s] * d / 6.0 + this->nodeY[s] * 0.5) * d + this->integral1[s]) * d + this->integral2[s];
    }

    double antiderivative2 (double x) const noexcept
    {
        // Integrating an odd curve twice from 0 gives an odd function again, so the negative side
        // is the negated mirror image.
        if constexpr (symmetric)
            return x < 0.0 ? -raw (-x) : raw (x);
        else
            return raw (x);
    }

    // The constraint limits this overload to vector types with a nested Mask, so a double still
    // picks the scalar one. Both lanes go through the scalar code and therefore round just as it
    // does.
    template <class V>
        requires requires { typename V::Mask; }
    V antiderivative2 (V x) const noexcept
    {
        return V::make (antiderivative2 (x.lo()), antiderivative2 (x.hi()));
    }
};

template <class Folder>
void loadBreakpoints (Folder& f, const std::vector<double>& x, const std::vector<double>& y)
{
    for (int i = 0; i < 8; ++i)
        f.setX (i, x[(size_t) i]), f.setY (i, y[(size_t) i]);
}

// Output of the folder and of the quotient form, static or with breakpoint 3 moving at every
// block; the error energy relative to the signal energy, in dB.
template <class Folder, class Reference>
double productFormErrorDb (const std::vector<double>& x, const std::vector<double>& y, double amplitude, double w, bool moving, int order)
{
    Folder folder;
    Reference reference;
    loadBreakpoints (folder, x, y);
    loadBreakpoints (reference, x, y);
    restFolder (folder, order);
    restFolder (reference, order);
    constexpr int block = 64, n = 188 * block;
    std::vector<double> l (n), r (n);
    // The right channel differs in level, frequency and phase, so the two lanes do not simply
    // repeat each other's segments.
    for (int i = 0; i < n; ++i)
        l[(size_t) i] = amplitude * std::sin (w * i), r[(size_t) i] = amplitude * 0.8 * std::cos (1.37 * w * i + 0.3);
    auto lr = l, rr = r;
    for (int pos = 0; pos < n; pos += block)
    {
        if (moving)
        {
            // Blocks of 64 are much shorter than a ramp, so after the first move the coordinates
            // are still ramping at every block. In the steep case 0.13 - 0.05 = 0.08 passes the
            // neighbours at 0.12 and 0.1, which brings in the spacing correction as well.
            const double x3 = x[3] + 0.05 * std::sin (0.01 * pos);
            folder.setX (3, x3);
            reference.setX (3, x3);
        }
        double* a[2] = { l.data() + pos, r.data() + pos };
        double* b[2] = { lr.data() + pos, rr.data() + pos };
        folder.process (order, a, 2, block, 2);
        reference.process (order, b, 2, block, 2);
    }
    double error = 0.0, signal = 0.0;
    for (int i = 0; i < n; ++i)
    {
        error += (l[(size_t) i] - lr[(size_t) i]) * (l[(size_t) i] - lr[(size_t) i]) + (r[(size_t) i] - rr[(size_t) i]) * (r[(size_t) i] - rr[(size_t) i]);
        signal += lr[(size_t) i] * lr[(size_t) i] + rr[(size_t) i] * rr[(size_t) i];
    }
    // The floor keeps the logarithm finite when both outputs are identical. These are energies, so
    // the -120 dB limit is a ratio of 1e-12, or 1e-6 in amplitude.
    return 10.0 * std::log10 (std::max (error, 1e-300) / signal);
}
} // namespace

TEST (WavefoldShaper, ProductFormOfTheSecondAntiderivativeIsBelowMinus120Db)
{
    struct Case
    {
        const char* name;
        std::vector<double> x, y;
    };
    const Case cases[] = {
        { "identity", { 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0 }, { 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0 } },
        { "zigzag", { -0.8, -0.5, -0.2, 0.1, 0.3, 0.5, 0.7, 0.9 }, { 0.9, -0.6, 0.7, -0.8, 0.5, -0.9, 0.8, -0.3 } },
        { "steep", { 0.1, 0.11, 0.12, 0.13, 0.5, 0.502, 0.504, 0.9 }, { 2.0, -2.0, 2.0, -2.0, 1.0, -1.0, 1.5, 0.2 } },
    };
    for (const auto& c : cases)
        for (double w : { 0.002, 0.04, 0.6 })
            for (double amplitude : { 0.3, 1.5 })
                for (bool moving : { false, true })
                    for (int order : { adaaSecond, adaaSecondMidpoint })
                    {
                        // A lambda, because the streamed message is evaluated only when an
                        // expectation fails.
                        const auto what = [&] {
                            return std::string (c.name) + " w " + std::to_string (w) + " amplitude " + std::to_string (amplitude) + (moving ? " moving" : " static")
                                   + " order " + std::to_string (order);
                        };
                        // The extra parentheses keep the commas of the template arguments from
                        // being read as separators between macro arguments.
                        EXPECT_LT ((productFormErrorDb<WaveFolder<2>, _WaveFolderInternal<2, QuotientFormFold<true>>> (c.x, c.y, amplitude, w, moving, order)), -120.0)
                            << "symmetric " << what();
                        EXPECT_LT ((productFormErrorDb<WaveFolderAsym<2>, _WaveFolderInternal<2, QuotientFormFold<false>>> (c.x, c.y, amplitude, w, moving, order)), -120.0)
                            << "free " << what();
                    }
}
