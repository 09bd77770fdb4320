#pragma once

#include <array>
#include <cstddef>
#include <limits>

namespace dvfx
{

/** One second-order section in pole/zero form; the same record holds analogue sections (roots in
    the s plane, in cycles per sample or in the designer's unit) and digital ones (roots in the z
    plane).

    A root pair is either a complex-conjugate pair (re ± j·im, stored as p1 = re, p2 = im with the
    complex flag set) or two real roots p1 and p2. In an analogue section an infinite real root is
    absent; digital sections hold finite roots only. The identity section (all roots 0, not complex,
    gain 1, marks clear) passes the signal unchanged. */
struct PoleZeroSection
{
    double p1 = 0.0, p2 = 0.0;
    bool polesComplex = false;
    double z1 = 0.0, z2 = 0.0;
    bool zerosComplex = false;
    double gain = 1.0;
    bool pairMarkPoles = false;   // set on sections made from a complex pair by the band transform
    bool pairMarkZeros = false;

    static constexpr double absent = std::numeric_limits<double>::infinity();

    static constexpr PoleZeroSection identity() noexcept { return {}; }

    /** Recognised by exactly the identity's root and gain values. */
    constexpr bool isIdentity() const noexcept
    {
        return p1 == 0.0 && p2 == 0.0 && z1 == 0.0 && z2 == 0.0 && gain == 1.0
            && ! polesComplex && ! zerosComplex;
    }
};

/** A list of digital sections to load into a cascade; `count` is the number of sections. */
template <int Capacity>
struct SectionList
{
    static constexpr int capacity = Capacity;

    std::array<PoleZeroSection, static_cast<std::size_t> (Capacity)> sections {};
    int count = 0;

    void clear() noexcept
    {
        sections.fill (PoleZeroSection::identity());
        count = 0;
    }
};

/** Bins of a spectrum on the unit circle: cos ω and sin ω per bin, ascending frequency. */
struct UnitCircleGrid
{
    const float* cosines = nullptr;
    const float* sines = nullptr;
    int numBins = 0;
};

/** A complex spectrum as separate real and imaginary arrays, changed in place. */
struct ComplexSpectrum
{
    float* real = nullptr;
    float* imag = nullptr;
    int numBins = 0;
};

/** A power spectrum, changed in place. */
struct PowerSpectrum
{
    float* power = nullptr;
    int numBins = 0;
};

} // namespace dvfx

namespace dvfx
{

/** Coefficients of |R(jω)|² = c4·ω⁴ + c2·ω² + c0 for one root pair. */
struct PowerPolynomial
{
    double c4 = 0.0, c2 = 0.0, c0 = 1.0;
};

/** Polynomial coefficients of a digital section: z² + a1·z + a2 over b0·z² + b1·z + b2. */
struct DigitalPolynomial
{
    double a1 = 0.0, a2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0;
};

/** A main digital section and the correction section that follows it. */
struct SectionPair
{
    PoleZeroSection main, correction;
};

/** Up to two frequencies found by solveQuarterBand. */
struct QuarterBandRoots
{
    double x[2] = { 0.0, 0.0 };
    int count = 0;
};

/** Squared-magnitude parametrisation of a digital second-order section at normalised frequency
    x: |H|² = (B0·φ0 + B1·φ1 + B2·φ2) / (φ0 + A1·φ1 + A2·φ2). */
struct SquaredMagnitude
{
    double B0 = 1.0, B1 = 1.0, B2 = 0.0, A1 = 1.0, A2 = 0.0;
};

/** φ0, φ1, φ2 at normalised frequency x: φ1 = sin²(πx), φ0 = 1 − φ1, φ2 = 4·φ0·φ1. */
struct PhiWeights
{
    double phi0, phi1, phi2;
    static PhiWeights at (double x) noexcept;
};

// Analogue sections are evaluated at s = j·x, x in the prototype's unit (cycles per sample for
// the designs below).

/** |R(jx)|² of one root pair (poles or zeros of a section); an absent real root contributes no
    factor. */
double pairPower (double r1, double r2, bool isComplex, double x) noexcept;

/** g²·|N(jx)|² / |D(jx)|² of an analogue section. */
double analogPower (const PoleZeroSection& analog, double x) noexcept;

/** |N(jx)|² of one root pair (poles or zeros of a section) as a polynomial in x². */
PowerPolynomial powerPolynomial (double r1, double r2, bool isComplex) noexcept;

/** Power of a digital section with its gain at normalised frequency x. */
double digitalPower (const PoleZeroSection& digital, double x) noexcept;

/** analogPower / digital power at x, both with their gains; steps x down by 1e-4 while the
    ratio would be 0/0 or undefined there. */
double powerRatio (const PoleZeroSection& analog, const PoleZeroSection& digital, double x) noexcept;

/** The same ratio without gains and without stepping. */
double powerRatioAt (const PoleZeroSection& digital, const PoleZeroSection& analog, double x) noexcept;

/** Matched z-transform of an analogue section (roots mapped by z = e^(2πs)), gain matched at DC
    (or at 1e-4 when a zero sits at DC). With foldAboveNyquist, a complex pair above the Nyquist
    frequency is first moved onto it, keeping its distance from the origin. */
PoleZeroSection matchedZSection (const PoleZeroSection& analog, bool foldAboveNyquist) noexcept;

/** Bilinear transform z = (1 + s)/(1 − s) of a section whose frequency axis is prewarped
    (w = tan(πx)); gain matched as in the matched transform. */
PoleZeroSection bilinearSection (const PoleZeroSection& analog) noexcept;

/** An analogue peaking section at x0 with linear gain A at x0, 1 at DC and infinity, and a
    bandwidth in octaves. */
PoleZeroSection makePeakSection (double x0, double A, double octaves) noexcept;

/** Spectral factor of a squared-magnitude description (A0 = 1). */
DigitalPolynomial sectionFromSquaredMagnitude (const SquaredMagnitude& m) noexcept;

/** Squared magnitude through five powers: DC (P0), exact at 0.25 (Pq) and at f, g, h. */
DigitalPolynomial fitSquaredMagnitude (double P0, double Pf, double Pg, double Ph, double Pq,
                                       double f, double g, double h) noexcept;

/** Roots of the section's polynomials as a digital section with gain b0. */
PoleZeroSection digitalSectionFromPolynomial (const DigitalPolynomial& p) noexcept;

/** Roots y of a·y² + b·y + c with 0 < y < 0.25, returned as x = sqrt(y). */
QuarterBandRoots solveQuarterBand (double a, double b, double c) noexcept;

/** Cramer's rule for M·v = r; the zero vector when M is singular. */
std::array<double, 3> solve3x3 (const double (&M)[3][3], const double (&r)[3]) noexcept;

/** One digital section whose magnitude follows the analogue one: the matched-z section when it
    is within 0.01 dB at the Nyquist frequency, otherwise a magnitude-fitted section. */
PoleZeroSection designMatchedBiquad (const PoleZeroSection& analog) noexcept;

/** The matched-z section (folded) plus a correction section that fits the remaining magnitude
    error at 0.25, 1/3, 0.42 and 0.5 of the sample rate (the identity when the Nyquist error is
    within 0.01 dB). */
SectionPair designMatchedSectionPair (const PoleZeroSection& analog) noexcept;

/** Bounds of a power ratio within ±0.01 dB. */
inline constexpr double powerRatioLow = 0.9977000638225533;
inline constexpr double powerRatioHigh = 1.0023052380778996;

} // namespace dvfx
