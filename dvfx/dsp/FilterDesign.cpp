/*
 * Turns analogue pole/zero sections into digital ones whose magnitude follows the analogue curve
 * up to the Nyquist frequency. The two design entry points first map the roots directly and
 * compare powers at x = 0.5. If that comparison fails, they sample the analogue power at a few
 * frequencies and solve a small linear system for the weights of a squared-magnitude model. The
 * model is then factored into polynomial coefficients, and those back into roots. The fits work on
 * powers, so phase plays no part in them, and no state is kept between calls.
 */
#include "dvfx/dsp/FilterDesign.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace dvfx
{
namespace
{
    constexpr double twoPi = 2.0 * std::numbers::pi;

    bool isAbsent (double r) noexcept { return std::isinf (r); }

    // Looks for the absent roots in p2 and z2, so a lone root has to be stored in p1 or z1 to be
    // recognised.
    bool isFirstOrder (const PoleZeroSection& s) noexcept
    {
        return ! s.polesComplex && ! s.zerosComplex && isAbsent (s.p2) && isAbsent (s.z2);
    }

    // |R(e^jw)|² of a digital root pair with c = 2·cos(2πx).
    double digitalPairPower (double r1, double r2, bool isComplex, double c) noexcept
    {
        // For a root r, 1 − c·r + r² equals (e^jw − r)(e^−jw − r). With complex r its squared
        // modulus covers the root and its conjugate at once: a is the real part and b the
        // imaginary part. A real root at 0 gives the factor 1 at any frequency.
        if (isComplex)
        {
            const double a = (r1 - c) * r1 - r2 * r2 + 1.0, b = (2.0 * r1 - c) * r2;
            return a * a + b * b;
        }
        return ((r1 - c) * r1 + 1.0) * ((r2 - c) * r2 + 1.0);
    }

    // Maps one root pair by z = e^(2πs).
    void matchPair (double& r1, double& r2, bool isComplex, bool fold) noexcept
    {
        if (isComplex)
        {
            double re = r1, im = r2;
            // An imaginary part beyond 0.5 would alias: 0.6 lands on the same angle as −0.4.
            // Folding puts it on 0.5 and moves the excess into the real part, so −0.3 ± 0.6j
            // becomes −0.447 ± 0.5j, both at distance 0.671 from the origin. The real part comes
            // out negative or zero whatever its sign was.
            if (fold && std::abs (im) > 0.5)
            {
                re = -std::sqrt (std::max (0.0, re * re + im * im - 0.25));
                im = std::copysign (0.5, im);
            }
            const auto w = std::exp (std::complex<double> (twoPi * re, twoPi * im));
            r1 = w.real();
            r2 = std::abs (w.imag());
            return;
        }

        // A root at z = 0 has magnitude 1 all round the unit circle, so it stands in for an absent
        // root without changing the power.
        r1 = isAbsent (r1) ? 0.0 : std::exp (twoPi * r1);
        r2 = isAbsent (r2) ? 0.0 : std::exp (twoPi * r2);
    }

    // DC, or just above it when a real zero sits exactly at DC.
    double gainMatchFrequency (const PoleZeroSection& analog) noexcept
    {
        if (analog.zerosComplex || (analog.z1 != 0.0 && analog.z2 != 0.0))
            return 0.0;
        return 1e-4;
    }

    // powerRatioAt leaves out both gains, so its square root is the factor by which the bare
    // digital roots fall short of the analogue ones. Multiplying by analog.gain keeps that gain's
    // sign.
    void matchGain (PoleZeroSection& digital, const PoleZeroSection& analog) noexcept
    {
        digital.gain = 1.0;
        digital.gain = analog.gain * std::sqrt (powerRatioAt (digital, analog, gainMatchFrequency (analog)));
    }

    bool hasComplexAboveNyquist (double im, bool isComplex) noexcept
    {
        return isComplex && std::abs (im) > 0.5;
    }

    // A section with gain 0 is silent: its digital form is the matched section with gain 0
    // (no fit is possible, every power ratio is 0/0).
    PoleZeroSection silentSection (const PoleZeroSection& analog, bool fold) noexcept
    {
        auto d = matchedZSection (analog, fold);
        // Set explicitly because 0 times an infinite or NaN ratio in matchGain would be NaN, not
        // 0.
        d.gain = 0.0;
        return d;
    }

    struct Solved2 { double u = 0.0, v = 0.0; };

    // Cramer's rule for two unknowns. A singular or non-finite system yields u = v = 0, which
    // callers use as ordinary weights.
    Solved2 solve2x2 (double m00, double m01, double m10, double m11, double r0, double r1) noexcept
    {
        const double det = m00 * m11 - m01 * m10;
        if (det == 0.0 || ! std::isfinite (det))
            return {};
        return { (r0 * m11 - m01 * r1) / det, (m00 * r1 - r0 * m10) / det };
    }
} // namespace

// The weights single out three frequencies: x = 0 gives (1, 0, 0), x = 0.5 gives (0, 1, 0) and x =
// 0.25 gives (0.5, 0.5, 1). Hence the model's power is B0 at DC, B1/A1 at Nyquist and (B0 + B1 +
// 2·B2) / (1 + A1 + 2·A2) at 0.25, which the fits below use to eliminate unknowns.
PhiWeights PhiWeights::at (double x) noexcept
{
    const double s = std::sin (std::numbers::pi * x);
    const double phi1 = s * s, phi0 = 1.0 - phi1;
    return { phi0, phi1, 4.0 * phi0 * phi1 };
}

double pairPower (double r1, double r2, bool isComplex, double x) noexcept
{
    if (isComplex)
    {
        // a + j·b is r² + x², the product (r − jx)(r + jx), so its squared modulus is the power of
        // the whole conjugate pair.
        const double a = r1 * r1 - r2 * r2 + x * x, b = 2.0 * r1 * r2;
        return a * a + b * b;
    }

    // Root by root; an absent root has no factor.
    double p = 1.0;
    if (! isAbsent (r1)) p *= r1 * r1 + x * x;
    if (! isAbsent (r2)) p *= r2 * r2 + x * x;
    return p;
}

double analogPower (const PoleZeroSection& a, double x) noexcept
{
    return a.gain * a.gain * pairPower (a.z1, a.z2, a.zerosComplex, x) / pairPower (a.p1, a.p2, a.polesComplex, x);
}

// Must agree with pairPower for the same roots. A missing root lowers the degree: one real root
// leaves ω² + r², none leaves the constant 1.
PowerPolynomial powerPolynomial (double r1, double r2, bool isComplex) noexcept
{
    if (isComplex)
    {
        const double m = r1 * r1 + r2 * r2;
        return { 1.0, 2.0 * (r1 * r1 - r2 * r2), m * m };
    }

    const bool has1 = ! isAbsent (r1), has2 = ! isAbsent (r2);
    if (has1 && has2)
        return { 1.0, r1 * r1 + r2 * r2, r1 * r1 * r2 * r2 };
    if (has1 || has2)
    {
        const double r = has1 ? r1 : r2;
        return { 0.0, 1.0, r * r };
    }
    return { 0.0, 0.0, 1.0 };
}

double digitalPower (const PoleZeroSection& d, double x) noexcept
{
    const double c = 2.0 * std::cos (twoPi * x);
    return d.gain * d.gain * digitalPairPower (d.z1, d.z2, d.zerosComplex, c) / digitalPairPower (d.p1, d.p2, d.polesComplex, c);
}

// Takes the analogue section first, whereas powerRatioAt takes the digital one first; both have
// the same types, so a swap compiles silently. The digital gain must not be 0.
double powerRatio (const PoleZeroSection& analog, const PoleZeroSection& digital, double x) noexcept
{
    // Where the analogue denominator or the digital numerator vanishes the ratio is undefined:
    // step the frequency down (bounded, in case the section is degenerate).
    for (int guard = 0; guard < 10000; ++guard)
    {
        const double analogPoles = pairPower (analog.p1, analog.p2, analog.polesComplex, x);
        const double c = 2.0 * std::cos (twoPi * x);
        const double digitalZeros = digitalPairPower (digital.z1, digital.z2, digital.zerosComplex, c);

        if (analogPoles * digitalZeros != 0.0)
        {
            const double a = analog.gain * analog.gain * pairPower (analog.z1, analog.z2, analog.zerosComplex, x) / analogPoles;
            const double d = digital.gain * digital.gain * digitalZeros / digitalPairPower (digital.p1, digital.p2, digital.polesComplex, c);
            return a / d;
        }
        x -= 1e-4;
    }
    // A neutral ratio: the design functions read it as a match at Nyquist and keep the matched
    // section.
    return 1.0;
}

double powerRatioAt (const PoleZeroSection& digital, const PoleZeroSection& analog, double x) noexcept
{
    const double c = 2.0 * std::cos (twoPi * x);
    const double a = pairPower (analog.z1, analog.z2, analog.zerosComplex, x) / pairPower (analog.p1, analog.p2, analog.polesComplex, x);
    const double d = digitalPairPower (digital.z1, digital.z2, digital.zerosComplex, c) / digitalPairPower (digital.p1, digital.p2, digital.polesComplex, c);
    return a / d;
}

PoleZeroSection matchedZSection (const PoleZeroSection& analog, bool foldAboveNyquist) noexcept
{
    // Mapped like any other section, the identity's roots at s = 0 would become poles and zeros at
    // z = 1, on the unit circle.
    if (analog.isIdentity())
        return PoleZeroSection::identity();

    // Starting from a copy carries the complex flags and pair marks over to the digital section.
    PoleZeroSection d = analog;
    matchPair (d.p1, d.p2, d.polesComplex, foldAboveNyquist);
    matchPair (d.z1, d.z2, d.zerosComplex, foldAboveNyquist);
    matchGain (d, analog);
    return d;
}

PoleZeroSection bilinearSection (const PoleZeroSection& analog) noexcept
{
    if (analog.isIdentity())
        return PoleZeroSection::identity();

    // −1 is the limit of (1 + r)/(1 − r) for infinite r, so an absent root lands on Nyquist. For a
    // finite root, r = −0.5 gives 0.5/1.5 = 1/3.
    const auto map = [] (double r) { return isAbsent (r) ? -1.0 : (1.0 + r) / (1.0 - r); };
    const auto mapPair = [&map] (double& r1, double& r2, bool isComplex)
    {
        if (isComplex)
        {
            const std::complex<double> s (r1, r2);
            const auto z = (1.0 + s) / (1.0 - s);
            r1 = z.real();
            r2 = z.imag();
            return;
        }
        r1 = map (r1);
        r2 = map (r2);
    };

    PoleZeroSection d = analog;

    // Both absent second roots would map to −1 and leave a pole on the unit circle under a
    // cancelling zero. Placing them at 0 cancels them harmlessly and keeps the section first
    // order.
    if (isFirstOrder (analog))
    {
        d.p1 = map (analog.p1);
        d.z1 = map (analog.z1);
        d.p2 = d.z2 = 0.0;
    }
    else
    {
        mapPair (d.p1, d.p2, d.polesComplex);
        mapPair (d.z1, d.z2, d.zerosComplex);
    }

    matchGain (d, analog);
    return d;
}

// Both root pairs solve s² + 2·e·x0·s + x0² = 0, with e = d·√A for the zeros and d/√A for the
// poles. At s = j·x0 just the middle terms remain, and their quotient is A. With A = 4 and 2
// octaves, d = 0.75: the zeros get e = 1.5 and are real at −2.618·x0 and −0.382·x0, while the
// poles get e = 0.375 and are complex at (−0.375 ± 0.927j)·x0. A must be positive.
PoleZeroSection makePeakSection (double x0, double A, double octaves) noexcept
{
    const double d = (std::exp2 (octaves * 0.5) - std::exp2 (-octaves * 0.5)) * 0.5;
    const double sqrtA = std::sqrt (A);

    const auto roots = [x0] (double e, double& r1, double& r2, bool& isComplex)
    {
        if (e * e < 1.0)
        {
            r1 = -e * x0;
            r2 = std::sqrt (1.0 - e * e) * x0;
            isComplex = true;
        }
        else
        {
            const double s = std::sqrt (e * e - 1.0);
            r1 = (-e - s) * x0;
            r2 = (-e + s) * x0;
            isComplex = false;
        }
    };

    PoleZeroSection p;
    roots (d * sqrtA, p.z1, p.z2, p.zerosComplex);
    roots (d / sqrtA, p.p1, p.p2, p.polesComplex);
    p.gain = 1.0;
    return p;
}

// Works from the values at z = 1 and z = −1. With the leading denominator coefficient fixed at 1,
// the denominator is 2k at z = 1 and 2k·√A1 at z = −1; the numerator is 2k·√B0 and 2k·√B1. Half
// their sums and differences give the coefficients. The default weights give W = 1, k = 0.5, V = 1
// and U = 2, thus b0 = 1 and the rest 0.
DigitalPolynomial sectionFromSquaredMagnitude (const SquaredMagnitude& m) noexcept
{
    // With no negative weight every square root is real. Taking the plus sign in k and U picks the
    // factor with a2 between −1 and 0 and |b2| no larger than |b0|.
    if (m.B0 >= 0.0 && m.B1 >= 0.0 && m.B2 >= 0.0 && m.A1 >= 0.0 && m.A2 >= 0.0)
    {
        const double sA1 = std::sqrt (m.A1);
        const double W = (sA1 + 1.0) * 0.5;
        const double k = 1.0 / (W + std::sqrt (W * W + m.A2));
        const double sB0 = std::sqrt (m.B0), sB1 = std::sqrt (m.B1);
        const double V = (sB0 + sB1) * 0.5;
        const double U = V + std::sqrt (V * V + m.B2);
        // U is 0 when B0, B1 and B2 are all 0; the test avoids 0/0 in b2.
        return { (1.0 - sA1) * k, -m.A2 * k * k, U * k, (sB0 - sB1) * k, U != 0.0 ? -(m.B2 / U) * k : 0.0 };
    }

    using C = std::complex<double>;
    // Negative weights are routine here: A2 equals −4·a2 over the squared denominator at z = 1, so
    // any section with complex poles has A2 below 0. The same formulas run in complex arithmetic
    // and the real parts are returned. They are sure to reproduce m when the imaginary parts
    // vanish.
    const auto csqrt = [] (double v) { return v >= 0.0 ? C (std::sqrt (v), 0.0) : C (0.0, std::sqrt (-v)); };

    const C sA1 = csqrt (m.A1);
    const C W = (sA1 + 1.0) * 0.5;
    const C k = 1.0 / (W + std::sqrt (W * W + m.A2));
    const C sB0 = csqrt (m.B0), sB1 = csqrt (m.B1);
    const C V = (sB0 + sB1) * 0.5;
    const C U = V + std::sqrt (V * V + m.B2);
    const C b2 = (U.real() != 0.0 || U.imag() != 0.0) ? -(m.B2 / U) * k : C (0.0);
    return { ((1.0 - sA1) * k).real(), (-m.A2 * k * k).real(), (U * k).real(), ((sB0 - sB1) * k).real(), b2.real() };
}

DigitalPolynomial fitSquaredMagnitude (double P0, double Pf, double Pg, double Ph, double Pq,
                                       double f, double g, double h) noexcept
{
    // Unknowns (B2, A1, A2); B1 = Pq·(1 + A1 + 2·A2) − B0 − 2·B2 makes the fit exact at 0.25.
    const double B0 = P0;
    // Each row is B0·φ0 + B1·φ1 + B2·φ2 = P·(φ0 + A1·φ1 + A2·φ2) with B1 replaced and the known
    // terms moved to the right. At x = 0 or 0.25 the row becomes all zeros, as DC and 0.25 are
    // already built in, so f, g and h must be distinct and avoid both.
    double M[3][3], r[3];
    const double freqs[3] = { f, g, h }, powers[3] = { Pf, Pg, Ph };

    for (int i = 0; i < 3; ++i)
    {
        const auto w = PhiWeights::at (freqs[i]);
        const double P = powers[i];
        M[i][0] = w.phi2 - 2.0 * w.phi1;
        M[i][1] = (Pq - P) * w.phi1;
        M[i][2] = 2.0 * Pq * w.phi1 - P * w.phi2;
        r[i] = (P - B0) * w.phi0 + (B0 - Pq) * w.phi1;
    }

    const auto v = solve3x3 (M, r);
    SquaredMagnitude m;
    m.B0 = B0;
    m.B2 = v[0];
    m.A1 = v[1];
    m.A2 = v[2];
    // Has to use the same relation that was substituted into the rows, or the solved weights no
    // longer fit the sampled powers.
    m.B1 = Pq * (1.0 + m.A1 + 2.0 * m.A2) - B0 - 2.0 * m.B2;
    return sectionFromSquaredMagnitude (m);
}

// Solves both quadratics. For instance a1 = −1 and a2 = 0.5 give a discriminant of −1 and the pair
// 0.5 ± 0.5j. A discriminant of 0 gives two equal real roots.
PoleZeroSection digitalSectionFromPolynomial (const DigitalPolynomial& p) noexcept
{
    const auto roots = [] (double a1, double a2, double& r1, double& r2, bool& isComplex)
    {
        const double disc = a1 * a1 - 4.0 * a2;
        if (disc < 0.0)
        {
            r1 = -a1 * 0.5;
            r2 = std::sqrt (-disc) * 0.5;
            isComplex = true;
        }
        else
        {
            const double s = std::sqrt (disc);
            r1 = (-a1 - s) * 0.5;
            r2 = (-a1 + s) * 0.5;
            isComplex = false;
        }
    };

    PoleZeroSection s;
    roots (p.a1, p.a2, s.p1, s.p2, s.polesComplex);

    if (p.b0 != 0.0 && std::isfinite (p.b0))
    {
        // The root solver expects a leading coefficient of 1, so b0 is divided out here and
        // returned as the gain.
        roots (p.b1 / p.b0, p.b2 / p.b0, s.z1, s.z2, s.zerosComplex);
        s.gain = p.b0;
    }
    else
    {
        // No leading numerator coefficient: nothing to factor, the section is silent.
        s.z1 = s.z2 = 0.0;
        s.zerosComplex = false;
        s.gain = 0.0;
    }
    return s;
}

// y stands for x², so the limits 0 and 0.25 are DC and Nyquist, both excluded. With a = 1, b =
// −0.2 and c = 0.0075 the roots 0.15 and 0.05 give x = 0.387 and 0.224. The order follows the sign
// of a, larger first when a is positive, so callers can't assume ascending frequencies. No real
// root leaves count at 0.
QuarterBandRoots solveQuarterBand (double a, double b, double c) noexcept
{
    QuarterBandRoots out;
    const auto take = [&out] (double y)
    {
        if (y > 0.0 && y < 0.25 && out.count < 2)
            out.x[out.count++] = std::sqrt (y);
    };

    if (a != 0.0)
    {
        const double disc = b * b - 4.0 * a * c;
        if (disc > 0.0)
        {
            const double s = std::sqrt (disc);
            take ((s - b) / (2.0 * a));
            take ((-b - s) / (2.0 * a));
        }
        else if (disc == 0.0)
        {
            take (-b / (2.0 * a));
        }
    }
    else if (b != 0.0)
    {
        take (-c / b);
    }
    return out;
}

// Each unknown is the determinant of M with that unknown's column replaced by r, over the
// determinant of M.
std::array<double, 3> solve3x3 (const double (&M)[3][3], const double (&r)[3]) noexcept
{
    const auto det3 = [] (double a, double b, double c, double d, double e, double f, double g, double h, double i)
    {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };

    const double det = det3 (M[0][0], M[0][1], M[0][2], M[1][0], M[1][1], M[1][2], M[2][0], M[2][1], M[2][2]);
    if (det == 0.0 || ! std::isfinite (det))
        return { 0.0, 0.0, 0.0 };

    return { det3 (r[0], M[0][1], M[0][2], r[1], M[1][1], M[1][2], r[2], M[2][1], M[2][2]) / det,
             det3 (M[0][0], r[0], M[0][2], M[1][0], r[1], M[1][2], M[2][0], r[2], M[2][2]) / det,
             det3 (M[0][0], M[0][1], r[0], M[1][0], M[1][1], r[1], M[2][0], M[2][1], r[2]) / det };
}

// Tries the matched section first, then chooses a fit by the kind of zeros and by K, the number of
// power extrema strictly between DC and Nyquist. The extrema matter because a fit through
// arbitrary points could shift or flatten a resonance.
PoleZeroSection designMatchedBiquad (const PoleZeroSection& analog) noexcept
{
    if (analog.isIdentity())
        return PoleZeroSection::identity();
    if (analog.gain == 0.0)
        return silentSection (analog, false);

    const auto M = matchedZSection (analog, false);
    const bool polesAbove = hasComplexAboveNyquist (analog.p2, analog.polesComplex);
    const bool zerosAbove = hasComplexAboveNyquist (analog.z2, analog.zerosComplex);

    // A complex pair above Nyquist has been aliased by the unfolded mapping, so agreement at 0.5
    // would say nothing about the rest of the curve.
    if (! polesAbove && ! zerosAbove)
    {
        const double r = powerRatio (analog, M, 0.5);
        if (r > powerRatioLow && r < powerRatioHigh)
            return M;
    }

    const auto P = [&analog] (double x) { return analogPower (analog, x); };
    const double g2 = analog.gain * analog.gain;
    auto zp = powerPolynomial (analog.z1, analog.z2, analog.zerosComplex);
    zp.c4 *= g2; zp.c2 *= g2; zp.c0 *= g2;
    const auto pp = powerPolynomial (analog.p1, analog.p2, analog.polesComplex);
    // With y = x², the slope of Z(y)/D(y) is zero where Z'·D − Z·D' = 0. The cubic terms cancel,
    // leaving this quadratic. The gain is already inside zp, but being a common factor it doesn't
    // move the roots.
    const auto extrema = solveQuarterBand (pp.c2 * zp.c4 - pp.c4 * zp.c2,
                                           2.0 * (pp.c0 * zp.c4 - pp.c4 * zp.c0),
                                           pp.c0 * zp.c2 - pp.c2 * zp.c0);
    const int K = extrema.count;
    const double L = P (0.0);

    const auto finish = [] (const DigitalPolynomial& poly) { return digitalSectionFromPolynomial (poly); };

    const auto generalFit = [&]() -> PoleZeroSection
    {
        if (K == 0 || polesAbove)
        {
            const double PN = P (0.5);
            // The geometric mean lies halfway in decibels: L = 1 and PN = 0.01 give u = 0.1. With
            // almost no power at DC that mean would collapse to 0, so the arithmetic mean is used.
            const double u = L > 1e-20 ? std::sqrt (PN * L) : (PN + L) * 0.5;
            // Solves Z(y) = u·D(y) for the frequency where the power passes through u.
            const auto hs = solveQuarterBand (pp.c4 * u - zp.c4, pp.c2 * u - zp.c2, pp.c0 * u - zp.c0);
            if (hs.count == 0)
                return M;   // the power never crosses u below Nyquist: keep the matched section
            const double h = hs.x[0], t = h * 0.5, o = 0.45;
            return finish (fitSquaredMagnitude (L, P (h), P (t), P (o), P (0.25), h, t, o));
        }

        // Reuse the matched section's poles and fit the numerator at the extrema.
        double a1, a2;
        if (M.polesComplex)
        {
            a1 = -2.0 * M.p1;
            a2 = M.p1 * M.p1 + M.p2 * M.p2;
        }
        else
        {
            a1 = -(M.p1 + M.p2);
            a2 = M.p1 * M.p2;
        }

        // The denominator at z = 1. Dividing by it scales the model to a φ0 weight of 1, which
        // sectionFromSquaredMagnitude expects; A1 is then the squared ratio of the values at z =
        // −1 and z = 1.
        const double dc = 1.0 + a1 + a2;
        SquaredMagnitude m;
        m.A1 = ((1.0 - a1 + a2) / dc) * ((1.0 - a1 + a2) / dc);
        m.A2 = -4.0 * a2 / (dc * dc);
        m.B0 = L;

        // With the poles and the DC power fixed, B1 and B2 are left to find, and the powers at the
        // two extrema supply the two equations.
        if (K == 2)
        {
            const auto w0 = PhiWeights::at (extrema.x[0]), w1 = PhiWeights::at (extrema.x[1]);
            const double P0 = P (extrema.x[0]), P1 = P (extrema.x[1]);
            const auto s = solve2x2 (w0.phi1, w0.phi2, w1.phi1, w1.phi2,
                                     P0 * (w0.phi0 + m.A1 * w0.phi1 + m.A2 * w0.phi2) - w0.phi0 * L,
                                     P1 * (w1.phi0 + m.A1 * w1.phi1 + m.A2 * w1.phi2) - w1.phi0 * L);
            m.B1 = s.u;
            m.B2 = s.v;
        }
        else
        {
            const double xm = extrema.x[0];
            const auto w = PhiWeights::at (xm);
            // u4 is the derivative of φ2 with respect to φ1, while that of φ0 is −1. The first
            // equation sets the slope to zero at xm and the second sets the power there, so the
            // extremum keeps both place and height.
            const double Pm = P (xm), u4 = 4.0 * std::cos (twoPi * xm);
            const auto s = solve2x2 (1.0, u4, w.phi1, w.phi2,
                                     Pm * (m.A1 - 1.0 + u4 * m.A2) + L,
                                     Pm * (w.phi0 + m.A1 * w.phi1 + m.A2 * w.phi2) - w.phi0 * L);
            m.B1 = s.u;
            m.B2 = s.v;
        }
        return finish (sectionFromSquaredMagnitude (m));
    };

    if (isFirstOrder (analog) || analog.zerosComplex)
        return generalFit();

    const bool zerosAbsent = isAbsent (analog.z1) && isAbsent (analog.z2);
    if (zerosAbsent)
    {
        // Constant numerator power makes the extremum equation linear, so K is 0 or 1 here. Poles
        // −0.1 ± 0.3j, for example, peak at y = 0.09 − 0.01 = 0.08, x = 0.283.
        if (K == 1)
        {
            // All-pole: B0 = L, B1 = A1·P(0.5); unknowns (B2, A1, A2).
            const double xm = extrema.x[0], PN = P (0.5);
            // One point on the flank and one on the peak; DC and Nyquist are already exact through
            // B0 and B1.
            const double xs[2] = { 0.75 * xm, xm };
            double Mx[3][3], r[3];
            for (int i = 0; i < 2; ++i)
            {
                const auto w = PhiWeights::at (xs[i]);
                const double Pi = P (xs[i]);
                Mx[i][0] = w.phi2;
                Mx[i][1] = PN * w.phi1 - Pi * w.phi1;
                Mx[i][2] = -Pi * w.phi2;
                r[i] = Pi * w.phi0 - L * w.phi0;
            }
            const double Pm = P (xm), u4 = 4.0 * std::cos (twoPi * xm);
            // Third equation: zero slope at xm, with B1 = A1·PN substituted.
            Mx[2][0] = u4;
            Mx[2][1] = PN - Pm;
            Mx[2][2] = -Pm * u4;
            r[2] = L - Pm;

            const auto v = solve3x3 (Mx, r);
            SquaredMagnitude m;
            m.B0 = L;
            m.B2 = v[0];
            m.A1 = v[1];
            m.A2 = v[2];
            m.B1 = m.A1 * PN;
            return finish (sectionFromSquaredMagnitude (m));
        }

        // No peak to pin down, so the sample points are spread a decade apart, from near Nyquist
        // towards DC.
        const double h = 0.49, t = 0.049, o = 0.0049;
        return finish (fitSquaredMagnitude (L, P (h), P (t), P (o), P (0.25), h, t, o));
    }

    const bool doubleZeroAtDc = ! analog.zerosComplex && analog.z1 == 0.0 && analog.z2 == 0.0;
    if (doubleZeroAtDc)
    {
        // Second-order high pass: B0 = 0, B2 = −B1/4; unknowns (B1, A1, A2).
        double Mx[3][3], r[3];
        const auto row = [&] (int i, double x)
        {
            const auto w = PhiWeights::at (x);
            const double Px = P (x);
            // With B2 = −B1/4 the numerator B1·φ1 + B2·φ2 reduces to B1·φ1² = B1·sin⁴(πx), the
            // power of a double zero at z = 1. That is why one unknown covers both weights.
            Mx[i][0] = w.phi1 - 0.25 * w.phi2;
            Mx[i][1] = -Px * w.phi1;
            Mx[i][2] = -Px * w.phi2;
            r[i] = Px * w.phi0;
        };

        // c is 0 in the extremum equation, so one root is y = 0, which solveQuarterBand drops; K
        // is at most 1.
        if (K == 1)
        {
            const double xm = extrema.x[0];
            row (0, 0.1 * xm);
            row (1, xm);
            const double Pm = P (xm), u4 = 4.0 * std::cos (twoPi * xm);
            // The zero-slope condition at xm again, with B0 = 0 and B2 tied to B1.
            Mx[2][0] = 1.0 - 0.25 * u4;
            Mx[2][1] = -Pm;
            Mx[2][2] = -Pm * u4;
            r[2] = -Pm;
        }
        else
        {
            row (0, 0.49);
            row (1, 0.049);
            row (2, 0.0049);
        }

        const auto v = solve3x3 (Mx, r);
        SquaredMagnitude m;
        m.B0 = 0.0;
        m.B1 = v[0];
        m.B2 = -0.25 * v[0];
        m.A1 = v[1];
        m.A2 = v[2];
        return finish (sectionFromSquaredMagnitude (m));
    }

    return generalFit();
}

// Keeps the folded matched section even when it misses at Nyquist, and puts the remaining error
// into a second section whose power is the measured ratio. An early return leaves the correction
// at its default, the identity.
SectionPair designMatchedSectionPair (const PoleZeroSection& analog) noexcept
{
    SectionPair out;

    if (analog.isIdentity())
        return out;

    if (analog.gain == 0.0)
    {
        out.main = silentSection (analog, true);
        return out;
    }

    out.main = matchedZSection (analog, true);

    const double a = powerRatio (analog, out.main, 0.5);
    if (a >= powerRatioLow && a <= powerRatioHigh)
        return out;

    const double b = powerRatio (analog, out.main, 0.25);
    const double c = powerRatio (analog, out.main, 0.42);
    const double d = powerRatio (analog, out.main, 1.0 / 3.0);

    // Unknowns (A1, A2), with B0 = 1, B1 = A1·a and B2 exact at 0.25; exact at 1/3 and 0.42.
    struct Row { double phi0, phi1, phi2, R; };
    // The weights of PhiWeights::at for x = 1/3 and x = 0.42, written out: sin²(60°) = 0.75, so φ0
    // = 0.25 and φ2 = 4·0.25·0.75 = 0.75. Changing a frequency means changing its powerRatio call
    // and its row together.
    const Row rows[2] = { { 0.25, 0.75, 0.75, d },
                          { 0.061846659978068264, 0.9381533400219317, 0.2320866025105019, c } };
    double m[2][2], r[2];
    for (int i = 0; i < 2; ++i)
    {
        const auto& w = rows[i];
        // Comes from putting B1 = a·A1 and the B2 expression below into the model's equation at
        // the row's frequency; the three have to stay consistent.
        m[i][0] = a * w.phi1 + 0.5 * (b - a) * w.phi2 - w.R * w.phi1;
        m[i][1] = b * w.phi2 - w.R * w.phi2;
        r[i] = w.R * w.phi0 - w.phi0 - 0.5 * (b - 1.0) * w.phi2;
    }

    const auto s = solve2x2 (m[0][0], m[0][1], m[1][0], m[1][1], r[0], r[1]);
    SquaredMagnitude sq;
    sq.A1 = s.u;
    sq.A2 = s.v;
    // The main section already has its gain matched at or near DC, so the correction has unit
    // power there.
    sq.B0 = 1.0;
    sq.B1 = sq.A1 * a;
    sq.B2 = 0.5 * (b - 1.0) + 0.5 * sq.A1 * (b - a) + sq.A2 * b;

    out.correction = digitalSectionFromPolynomial (sectionFromSquaredMagnitude (sq));
    // Built from a polynomial, the correction has clear marks; the main section got its marks
    // through the copy in matchedZSection.
    out.correction.pairMarkPoles = analog.pairMarkPoles;
    out.correction.pairMarkZeros = analog.pairMarkZeros;
    return out;
}

} // namespace dvfx
