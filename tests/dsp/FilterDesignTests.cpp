/*
 * Checks the routines that turn analogue filter sections, given as poles, zeros and a gain, into
 * digital ones. analogResponse() evaluates a section straight from its roots, digitalPowerOf()
 * runs the designed sections through a cascade, and the tests compare the two powers in dB.
 * Frequencies are fractions of the sample rate, so 0.5 is Nyquist, and analogue roots use the same
 * unit. The later tests take the helper routines one at a time: peak sections, the quadratic and
 * linear solvers, the squared-magnitude form and the power ratio.
 */
#include "dvfx/dsp/BiquadCascade.h"
#include "dvfx/dsp/FilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

namespace
{

using dvfx::PoleZeroSection;
using C = std::complex<double>;
// Marks a root that does not exist. A first-order section has one such pole, an all-pole section
// two such zeros.
constexpr double inf = PoleZeroSection::absent;

// Independent evaluation of an analogue section: H(jx) from its roots in complex arithmetic.
C analogResponse (const PoleZeroSection& s, double x)
{
    const C jx (0.0, x);
    // A complex pair is stored as real and imaginary part of one root and its conjugate is
    // implied; otherwise r1 and r2 are two separate real roots. An absent root adds no factor, as
    // multiplying by an infinite one would ruin the product.
    const auto poly = [&jx] (double r1, double r2, bool isComplex)
    {
        if (isComplex)
            return (jx - C (r1, r2)) * (jx - C (r1, -r2));
        C v (1.0);
        if (! std::isinf (r1)) v *= jx - r1;
        if (! std::isinf (r2)) v *= jx - r2;
        return v;
    };
    return s.gain * poly (s.z1, s.z2, s.zerosComplex) / poly (s.p1, s.p2, s.polesComplex);
}

// The digital response of loaded sections, through the cascade's own polynomial evaluation.
template <int L>
double digitalPowerOf (const dvfx::SectionList<L>& list, double x)
{
    dvfx::BiquadCascade<L> cascade;
    cascade.setSections (list);
    // norm() is the squared magnitude, so the result is a power and goes into dB() with a factor
    // of 10.
    return std::norm (cascade.responseAt (std::polar (1.0, 2.0 * std::numbers::pi * x)));
}

double dB (double power) { return 10.0 * std::log10 (power); }

// Builds an all-pole section with complex poles, which needs q above 0.5, or the root for the
// imaginary part fails. For fc = 0.3 and q = 0.7071 the poles are -0.212 ± 0.212j. The gain is a
// placeholder: the callers replace it.
PoleZeroSection lowpassPair (double fc, double q)
{
    // poles of s² + (w/q)s + w² with w = fc
    const double re = -fc / (2.0 * q), im = fc * std::sqrt (1.0 - 1.0 / (4.0 * q * q));
    return { re, im, true, inf, inf, false, 1.0 / (fc * fc) * (fc * fc), false, false };
}

struct SectionCase
{
    std::string name;
    PoleZeroSection analog;
};

std::vector<SectionCase> sectionTable()
{
    std::vector<SectionCase> cases;
    // Scales a section so that its magnitude at x is g. The gain has to be 1 while measuring,
    // because analogResponse() includes it.
    const auto normalise = [] (PoleZeroSection s, double x, double g)
    {
        s.gain = 1.0;
        s.gain = g / std::abs (analogResponse (s, x));
        return s;
    };

    for (double fc : { 0.01, 0.1, 0.3, 0.45 })
        cases.push_back ({ "lowpass " + std::to_string (fc), normalise (lowpassPair (fc, 0.7071), 0.0, 1.0) });
    for (double fc : { 0.2, 0.4 })
        cases.push_back ({ "resonant " + std::to_string (fc), normalise (lowpassPair (fc, 4.0), 0.0, 1.0) });
    for (double fc : { 0.05, 0.3 })
    {
        auto s = lowpassPair (fc, 0.7071);
        // s → fc²/s turns the pair into a high pass: same poles, double zero at DC
        s.z1 = s.z2 = 0.0;
        // A high pass has no response at DC to scale by, so it is set to 1 at x = 10, far above
        // its corner.
        cases.push_back ({ "highpass " + std::to_string (fc), normalise (s, 10.0, 1.0) });
    }
    for (double fc : { 0.2, 0.4 })
        cases.push_back ({ "first-order lowpass " + std::to_string (fc), PoleZeroSection { -fc, inf, false, inf, inf, false, fc, false, false } });
    cases.push_back ({ "first-order highpass", PoleZeroSection { -0.3, inf, false, 0.0, inf, false, 1.0, false, false } });

    for (double g : { -12.0, 12.0 })
    {
        // Poles move out and zeros move in by the factor b, the fourth root of the shelf gain. For
        // +12 dB, b is 1.4125, which puts the poles at radius 0.424 and the zeros at 0.212. With
        // DC scaled to 1 the response climbs to b^4 = 3.98, which is 12 dB.
        const double b = std::pow (std::pow (10.0, g / 20.0), 0.25);
        const double re = -std::sin (std::numbers::pi / 4), im = std::cos (std::numbers::pi / 4);
        PoleZeroSection s { re * b * 0.3, im * b * 0.3, true, re / b * 0.3, im / b * 0.3, true, 1.0, false, false };
        cases.push_back ({ "shelf " + std::to_string (g), normalise (s, 0.0, 1.0) });
    }

    // The peak gain is linear: 10^0.6 is 12 dB, 10^-0.45 is -9 dB and 10 is 20 dB.
    cases.push_back ({ "peak 0.35 +12", dvfx::makePeakSection (0.35, std::pow (10.0, 0.6), 1.0) });
    cases.push_back ({ "peak 0.45 -9", dvfx::makePeakSection (0.45, std::pow (10.0, -0.45), 0.5) });
    cases.push_back ({ "peak 0.1 +20 narrow", dvfx::makePeakSection (0.1, 10.0, 0.2) });
    cases.push_back ({ "bandpass 0.3", normalise (PoleZeroSection { -0.05, 0.3, true, 0.0, inf, false, 1.0, false, false }, 0.3, 1.0) });
    return cases;
}

TEST (DesignMatchedSectionPair, FollowsTheAnaloguePowerAtTheFitFrequencies)
{
    for (const auto& c : sectionTable())
    {
        const auto pair = dvfx::designMatchedSectionPair (c.analog);
        // Main and correction are loaded as two sections in series, because only their product is
        // meant to follow the analogue curve.
        dvfx::SectionList<2> list;
        list.count = 2;
        list.sections[0] = pair.main;
        list.sections[1] = pair.correction;

        // With a zero at DC both powers are 0 there and their dB values minus infinity, whose
        // difference is NaN. Such sections are compared at 1e-4 instead.
        const bool zeroAtDc = ! c.analog.zerosComplex && (c.analog.z1 == 0.0 || c.analog.z2 == 0.0);
        for (double x : { zeroAtDc ? 1e-4 : 0.0, 0.25, 1.0 / 3.0, 0.42, 0.5 })
        {
            const double analog = std::norm (analogResponse (c.analog, x));
            const double digital = digitalPowerOf (list, x);
            EXPECT_NEAR (dB (digital), dB (analog), 0.01) << c.name << " at " << x;
        }
    }
}

TEST (DesignMatchedSectionPair, IdentityAndSilentSectionsNeedNoCorrection)
{
    const auto id = dvfx::designMatchedSectionPair (PoleZeroSection::identity());
    EXPECT_TRUE (id.main.isIdentity());
    EXPECT_TRUE (id.correction.isIdentity());

    auto silent = lowpassPair (0.3, 0.7071);
    // With no gain there is no power to fit, and dividing by it must not leave NaN in the poles.
    silent.gain = 0.0;
    const auto s = dvfx::designMatchedSectionPair (silent);
    EXPECT_EQ (s.main.gain, 0.0);
    EXPECT_TRUE (s.correction.isIdentity());
    EXPECT_TRUE (std::isfinite (s.main.p1) && std::isfinite (s.main.p2));

    // A section that is flat near Nyquist is matched there already: no correction, marks kept.
    auto low = dvfx::makePeakSection (0.001, 2.0, 1.0);
    low.pairMarkPoles = true;
    const auto l = dvfx::designMatchedSectionPair (low);
    EXPECT_TRUE (l.correction.isIdentity());
    EXPECT_TRUE (l.main.pairMarkPoles);
}

TEST (DesignMatchedSectionPair, FoldsPolesAboveNyquistOntoIt)
{
    const PoleZeroSection above { -0.1, 0.7, true, inf, inf, false, 1.0, false, false };
    const auto folded = dvfx::matchedZSection (above, true);
    // Folding keeps the distance from the origin and moves the imaginary part to Nyquist. Here
    // 0.01 + 0.49 = 0.5, less 0.25 for the new imaginary part, leaves a real part of -0.5.
    PoleZeroSection expected { -std::sqrt (0.01 + 0.49 - 0.25), 0.5, true, inf, inf, false, 1.0, false, false };
    const auto reference = dvfx::matchedZSection (expected, false);
    EXPECT_NEAR (folded.p1, reference.p1, 1e-15);
    // A pole at -0.5 ± 0.5j maps to exp(-pi) at an angle of pi, so it lies on the negative real
    // axis at about -0.0432.
    EXPECT_NEAR (folded.p1, -std::exp (-2.0 * std::numbers::pi * 0.5), 1e-12);
    EXPECT_NEAR (folded.p2, 0.0, 1e-12);

    // Without folding the matched section is rejected and a fitted one is designed instead.
    const auto unfolded = dvfx::matchedZSection (above, false);
    const auto fitted = dvfx::designMatchedBiquad (above);
    EXPECT_FALSE (fitted.p1 == unfolded.p1 && fitted.p2 == unfolded.p2);
    EXPECT_TRUE (std::isfinite (fitted.gain));
}

TEST (DesignMatchedBiquad, AcceptsTheMatchedSectionOfALowHighPass)
{
    const double x = 5.0 / 44100.0;
    const PoleZeroSection hp { -x, inf, false, 0.0, inf, false, 1.0, false, false };   // 1st-order high pass
    const auto d = dvfx::designMatchedBiquad (hp);

    // Each root maps to exp(2 pi root): the pole to about 0.99929 and the zero at DC to exactly 1.
    // Absent analogue roots become digital roots at 0, which have no effect on the magnitude.
    EXPECT_NEAR (d.p1, std::exp (-2.0 * std::numbers::pi * x), 1e-15);
    EXPECT_EQ (d.p2, 0.0);
    EXPECT_NEAR (d.z1, 1.0, 1e-15);
    EXPECT_EQ (d.z2, 0.0);

    dvfx::SectionList<1> list;
    list.count = 1;
    list.sections[0] = d;
    for (double f : { 1e-4, 1e-3, 0.01, 0.1, 0.5 })
        EXPECT_NEAR (dB (digitalPowerOf (list, f)), dB (std::norm (analogResponse (hp, f))), 0.01) << f;
}

TEST (DesignMatchedBiquad, FittedSectionsAreExactAtTheirFitFrequencies)
{
    const auto norm = [] (PoleZeroSection s) { s.gain = 1.0; s.gain = 1.0 / std::abs (analogResponse (s, 0.0)); return s; };
    const double w0 = 0.2, q = 4.0;
    // Frequency where a resonant low pass is highest, a little below w0: 0.2 * sqrt(1 - 1/32) =
    // 0.1969.
    const double resonantPeak = w0 * std::sqrt (1.0 - 1.0 / (2.0 * q * q));
    auto hp = lowpassPair (0.3, 0.7071);
    hp.z1 = hp.z2 = 0.0;
    hp.gain = 1.0;
    hp.gain = 1.0 / std::abs (analogResponse (hp, 1e3));

    struct Case { std::string name; PoleZeroSection analog; std::vector<double> exactAt; };
    // Each case takes another route through the design, and exactAt lists the frequencies at which
    // that route has to meet the analogue curve. Between them a single section may deviate, so no
    // other points are checked.
    const Case cases[] = {
        { "all-pole, monotonic", norm (lowpassPair (0.3, 0.7071)), { 0.0, 0.0049, 0.049, 0.25, 0.49 } },
        { "all-pole, resonant", norm (lowpassPair (w0, q)), { 0.0, 0.75 * resonantPeak, resonantPeak } },
        { "double zero at DC", hp, { 0.0049, 0.049, 0.49 } },
        { "peak, matched poles", dvfx::makePeakSection (0.35, 4.0, 1.0), { 0.0, 0.35 } },
    };

    for (const auto& c : cases)
    {
        dvfx::SectionList<1> list;
        list.count = 1;
        list.sections[0] = dvfx::designMatchedBiquad (c.analog);
        const auto& d = list.sections[0];
        ASSERT_TRUE (std::isfinite (d.gain)) << c.name;

        // stable
        const double poleRadius = d.polesComplex ? std::hypot (d.p1, d.p2) : std::max (std::abs (d.p1), std::abs (d.p2));
        EXPECT_LT (poleRadius, 1.0) << c.name;

        for (double x : c.exactAt)
            EXPECT_NEAR (dB (digitalPowerOf (list, x)), dB (std::norm (analogResponse (c.analog, x))), 0.01) << c.name << " at " << x;
    }
}

TEST (FilterDesignRoutines, PeakSection)
{
    for (double octaves : { 0.1, 1.0, 3.0, 8.0 })
    {
        // With a gain of 1 the poles and zeros coincide and cancel, so the response is flat for
        // every bandwidth, even far above Nyquist.
        const auto flat = dvfx::makePeakSection (0.2, 1.0, octaves);
        for (double x : { 0.0, 0.05, 0.2, 0.4, 3.0 })
            EXPECT_NEAR (std::abs (analogResponse (flat, x)), 1.0, 1e-12) << octaves;

        const auto peak = dvfx::makePeakSection (0.2, 4.0, octaves);
        EXPECT_NEAR (std::abs (analogResponse (peak, 0.2)), 4.0, 1e-12);
        EXPECT_NEAR (std::abs (analogResponse (peak, 0.0)), 1.0, 1e-12);
        EXPECT_NEAR (std::abs (analogResponse (peak, 1e6)), 1.0, 1e-6);
    }

    // Bandwidth: with d = sinh(ln2·N/2) the half-gain-in-dB points of a boost lie N octaves apart
    // only approximately; check the geometric symmetry around the centre instead.
    const auto peak = dvfx::makePeakSection (0.1, 10.0, 1.0);
    // 0.05 and 0.2 lie one octave to either side of the centre at 0.1.
    EXPECT_NEAR (std::abs (analogResponse (peak, 0.05)), std::abs (analogResponse (peak, 0.2)), 1e-12);
}

TEST (FilterDesignRoutines, QuarterBandAndLinearSolvers)
{
    struct Case { double a, b, c; std::vector<double> roots; };
    // The solver finds y in a*y^2 + b*y + c = 0 and returns x = sqrt(y) for the roots inside the
    // band. The first case has a discriminant of 0.09 - 0.08 = 0.01, so y = (0.3 ± 0.1) / 2. A
    // double root counts once, and a = 0 falls back to the linear equation. The order of the roots
    // is checked too, and it flips with the sign of a.
    const Case cases[] = {
        { 1.0, -0.3, 0.02, { std::sqrt (0.2), std::sqrt (0.1) } },   // y = 0.2, 0.1
        { 1.0, -0.25, 0.015625, { std::sqrt (0.125) } },             // double root
        { 1.0, 0.0, 1.0, {} },                                       // no real root
        { 0.0, 2.0, -0.1, { std::sqrt (0.05) } },                    // linear
        { 0.0, 0.0, 1.0, {} },
        { 1.0, -0.6, 0.05, { std::sqrt (0.1) } },                    // 0.5 is above the band
        { -1.0, 0.3, -0.02, { std::sqrt (0.1), std::sqrt (0.2) } },    // (sqrt(disc) - b) / 2a first
    };

    for (const auto& c : cases)
    {
        const auto r = dvfx::solveQuarterBand (c.a, c.b, c.c);
        ASSERT_EQ (r.count, (int) c.roots.size()) << c.a << " " << c.b << " " << c.c;
        for (int i = 0; i < r.count; ++i)
            EXPECT_NEAR (r.x[i], c.roots[(size_t) i], 1e-12);
    }

    const double M[3][3] = { { 2, 1, 0 }, { 1, 3, 1 }, { 0, 1, 4 } };
    // The right side holds the row sums of M, so the solution is 1, 1, 1.
    const double rhs[3] = { 3, 5, 5 };
    const auto v = dvfx::solve3x3 (M, rhs);
    EXPECT_NEAR (v[0], 1.0, 1e-14);
    EXPECT_NEAR (v[1], 1.0, 1e-14);
    EXPECT_NEAR (v[2], 1.0, 1e-14);

    // The second row is twice the first, so there is no unique solution, and the solver answers
    // with zeros instead of dividing by a zero determinant.
    const double singular[3][3] = { { 1, 2, 3 }, { 2, 4, 6 }, { 0, 1, 1 } };
    const auto z = dvfx::solve3x3 (singular, rhs);
    EXPECT_EQ (z[0], 0.0);
    EXPECT_EQ (z[1], 0.0);
    EXPECT_EQ (z[2], 0.0);
}

TEST (FilterDesignRoutines, SquaredMagnitudeRoundTripsAMinimumPhaseSection)
{
    // A minimum-phase section, described by its power at φ0/φ1/φ2 and factored back.
    const double a1 = -1.2, a2 = 0.5, b0 = 0.8, b1 = -0.3, b2 = 0.1;
    // Every term is divided by the denominator's power at DC, which fixes that power at 1. Here dc
    // is 0.3, so A1 = (2.7 / 0.3)^2 = 81 and B0 = (0.6 / 0.3)^2 = 4.
    const double dc = 1 + a1 + a2;
    dvfx::SquaredMagnitude m;
    m.A1 = ((1 - a1 + a2) / dc) * ((1 - a1 + a2) / dc);
    m.A2 = -4 * a2 / (dc * dc);
    m.B0 = (b0 + b1 + b2) * (b0 + b1 + b2) / (dc * dc);
    m.B1 = (b0 - b1 + b2) * (b0 - b1 + b2) / (dc * dc);
    m.B2 = -4 * b0 * b2 / (dc * dc);

    // B2 < 0 takes the complex branch
    const auto p = dvfx::sectionFromSquaredMagnitude (m);
    EXPECT_NEAR (p.a1, a1, 1e-12);
    EXPECT_NEAR (p.a2, a2, 1e-12);
    EXPECT_NEAR (p.b0, b0, 1e-12);
    EXPECT_NEAR (p.b1, b1, 1e-12);
    EXPECT_NEAR (p.b2, b2, 1e-12);

    // A second round trip, from coefficients to roots and gain and back again.
    const auto s = dvfx::digitalSectionFromPolynomial (p);
    const auto c = dvfx::coefficientsFromSection (s);
    EXPECT_NEAR (c.a1, a1, 1e-12);
    EXPECT_NEAR (c.a2, a2, 1e-12);
    EXPECT_NEAR (c.b1, b1, 1e-12);
    EXPECT_NEAR (c.b2, b2, 1e-12);
}

TEST (FilterDesignRoutines, PowerRatioStepsAwayFromUndefinedPoints)
{
    // A digital zero at DC makes the ratio 0/0 there; the routine steps down to a defined value.
    const PoleZeroSection hp { -0.01, inf, false, 0.0, inf, false, 1.0, false, false };
    const auto d = dvfx::matchedZSection (hp, false);
    const double r = dvfx::powerRatio (hp, d, 0.0);
    EXPECT_TRUE (std::isfinite (r));
    EXPECT_NEAR (r, 1.0, 1e-3);
}

} // namespace
