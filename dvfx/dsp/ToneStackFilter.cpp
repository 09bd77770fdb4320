/*
 * Turns three knob positions and an output level into the coefficients of a filter cascade. For
 * the passive models, the knobs first give a third-order transfer function in s, whose roots
 * become poles and zeros; the equaliser model writes its poles and zeros directly. Both routes
 * leave the prototype in cycles per sample, and updateCoefficients then applies the output level
 * and passes the result to the cascade. The polynomial coefficients are members that designAnalog
 * must set before prototypeFromCoefficients reads them.
 */
#include "dvfx/dsp/ToneStackFilter.h"

#include "dvfx/dsp/FastMath.h"
#include "product/definitions/Ranges.h"

#include <cmath>

namespace dvfx
{

int solveCubic (double (&roots)[3], double a, double b, double c) noexcept
{
    const double q0 = a * a - 3.0 * b;
    const double Q = q0 / 9.0;
    const double R = (a * a / 27.0 - b / 6.0) * a + c * 0.5;
    const double Q3 = q0 * q0 * Q / 81.0;

    // R² against Q³ decides between one real root and three; a difference up to 1e-14 counts as
    // three, so rounding near a repeated root takes the trigonometric branch.
    if (R * R > Q3 + 1e-14)
    {
        // R enters by magnitude so that the sum cannot cancel, and U then takes the sign opposite
        // to R. For x³ - 1, R = -0.5 and Q = 0 give S = 1, U = 1, V = 0: real root 1 and pair -0.5
        // ± 0.866j.
        const double S = std::sqrt (R * R - Q3) + std::abs (R);
        double U = 0.0;
        if (S != 0.0)
            U = R >= 0.0 ? -cubeRoot (S) : cubeRoot (S);
        const double V = U != 0.0 ? Q / U : 0.0;

        roots[0] = U + V - a / 3.0;
        roots[1] = -U * 0.5 - V * 0.5 - a / 3.0;
        roots[2] = 0.8660254037844386 * (U - V);

        if (std::abs (roots[2]) >= 1e-14)
            return 1;

        roots[2] = roots[1];
        return 2;
    }

    // Rounding can push the ratio just past ±1, where acos gives NaN, hence the clamp. The roots
    // come out unsorted: x³ - 6x² + 11x - 6 has Q = 1/3 and R = 0, and yields 1, 3, 2.
    const double ratio = Q3 > 0.0 ? std::clamp (R / std::sqrt (Q3), -1.0, 1.0) : 0.0;
    const double theta = std::acos (ratio);
    const double M = -2.0 * std::sqrt (std::max (Q, 0.0));
    roots[0] = M * std::cos (theta / 3.0) - a / 3.0;
    roots[1] = M * std::cos (theta / 3.0 + 2.0943951023931953) - a / 3.0;
    roots[2] = M * std::cos ((theta - 6.283185307179586) / 3.0) - a / 3.0;
    return 3;
}

double cubeRoot (double x) noexcept
{
    // Zero and infinity must leave here, because the scaling loops below would never end on them.
    // Negative input and NaN give 0.
    if (! (x > 0.0) || ! std::isfinite (x))
        return x > 0.0 ? x : 0.0;

    // Brings x into 1..8; each factor of 8 in x is a factor of 2 in the root. For 64, one step
    // leaves x = 8 and scale = 2, so the result is 2 * 2 = 4.
    double scale = 1.0;
    while (x < 1.0)
    {
        x *= 8.0;
        scale *= 0.5;
    }
    while (x > 8.0)
    {
        x *= 0.125;
        scale *= 2.0;
    }

    // The starting value is the tangent to the cube root at x = 3.375, where the root is 1.5; over
    // 1..8 it lies close enough for a fixed number of steps.
    double y = 1.5 - (0.5 - 0.14814814814814814 * x);
    for (int i = 0; i < 5; ++i)
        y -= (y - x / (y * y)) / 3.0;
    return y * scale;
}

namespace
{
    // Resistances in ohms and capacitances in farads, so each R * C product below is a time
    // constant in seconds.
    struct Components { double R1, R2, R3, R4, C1, C2, C3; };

    constexpr Components vintage1 { 250e3, 1e6, 25e3, 56e3, 250e-12, 20e-9, 20e-9 };
    constexpr Components vintage2 { 220e3, 1e6, 25e3, 33e3, 470e-12, 22e-9, 22e-9 };

    // v^(1/exponent) for v in 0..1 (0 stays 0).
    double tapered (double v, double exponent) noexcept
    {
        if (v > 0.0 && exponent != 1.0)
            return std::exp (std::log (v) / exponent);
        return v;
    }

    double clampControl (double v) noexcept
    {
        if (v > 1.0)
            return 1.0;
        return v >= 0.0 ? v : 0.0;   // negative or NaN count as 0
    }
} // namespace

template <int N>
const char* ToneStackFilter<N>::getName() const
{
    return N == 0 ? "vintage 1" : N == 1 ? "vintage 2" : N == 2 ? "vintage bass" : "modern";
}

// Factors H(s) = (b1·s + b2·s² + b3·s³) / (a0 + a1·s + a2·s² + a3·s³). A complex pair is stored as
// real part and positive imaginary part, a real pair as its two roots.
template <int N>
void ToneStackFilter<N>::prototypeFromCoefficients (AnalogPrototype<4>& p, double inv) noexcept
{
    constexpr double absent = PoleZeroSection::absent;
    p.poleCount = 3;
    auto& s0 = p.pair (0);
    auto& s1 = p.pair (1);
    // Starting from fresh sections also discards the output level that updateCoefficients
    // multiplied into pair 0 last time.
    s0 = s1 = PoleZeroSection {};

    // poles
    if (a3 != 0.0)
    {
        double r[3];
        const int kind = solveCubic (r, a2 / a3, a1 / a3, a0 / a3);
        if (kind == 1)
        {
            s0.p1 = r[1]; s0.p2 = std::abs (r[2]); s0.polesComplex = true;
            s1.p1 = r[0];
        }
        else
        {
            s0.p1 = r[0]; s0.p2 = r[1]; s0.polesComplex = false;
            s1.p1 = r[2];
        }
    }
    else
    {
        // The vintage bass model gets here with bass at 0, where a3 vanishes and one pole drops
        // out. With mid also 0, h is about 8034 and the poles are about -16000 and -68 rad/s.
        const double h = a1 / (2.0 * a2);
        const double D = (a1 / a2) * (a1 / a2) * 0.25 - a0 / a2;
        if (D < 0.0)
        {
            s0.p1 = -h; s0.p2 = std::sqrt (-D); s0.polesComplex = true;
        }
        else
        {
            s0.p1 = -(h + std::sqrt (D)); s0.p2 = std::sqrt (D) - h; s0.polesComplex = false;
        }
        s1.p1 = absent;
    }
    s1.p2 = absent;
    s1.polesComplex = false;

    // zeros: the factor s in pair 1, the quadratic b3·s² + b2·s + b1 in pair 0
    s1.z1 = 0.0; s1.z2 = absent; s1.zerosComplex = false;
    if (b3 != 0.0)
    {
        const double h = b2 / (2.0 * b3);
        const double D = (b2 / b3) * (b2 / b3) * 0.25 - b1 / b3;
        if (D < 0.0)
        {
            s0.z1 = -h; s0.z2 = std::sqrt (-D); s0.zerosComplex = true;
        }
        else
        {
            s0.z1 = -(h + std::sqrt (D)); s0.z2 = std::sqrt (D) - h; s0.zerosComplex = false;
        }
    }
    else
    {
        // Without a cubic term the quadratic loses a root, and without b2 as well only the zero at
        // s = 0 remains.
        s0.z1 = b2 != 0.0 ? -b1 / b2 : absent;
        s0.z2 = absent;
        s0.zerosComplex = false;
    }

    // the network's magnitude at 1 kHz
    const double w = 6283.185307179586, w2 = 39478417.60435743;
    // The roots alone don't carry the absolute gain, so it is taken from the polynomials at s =
    // jw, where s² = -w² and s³ = -j·w³.
    const std::complex<double> num (-b2 * w2, (b1 - b3 * w2) * w);
    const std::complex<double> den (a0 - a2 * w2, (a1 - a3 * w2) * w);
    const double mref = std::abs (num / den);

    // Dividing by 2 pi and the sample rate turns rad/s into cycles per sample. Scaling comes first
    // so that the 1 kHz reference, about 0.0227 at 44.1 kHz, is in the same unit as the roots.
    p.scaleFrequency (inv * 0.15915494309189535);
    p.normalizeGainAt (inv * 0.15915494309189535 * 6283.185307179586, mref);
}

template <int N>
void ToneStackFilter<N>::designAnalog (AnalogPrototype<4>& p, double bassValue, double midValue, double trebleValue,
                                       double inv) noexcept
{
    if constexpr (N == 0 || N == 1)
    {
        const auto& c = N == 0 ? vintage1 : vintage2;
        // Treble enters only the b coefficients, so in the passive models it moves the zeros and
        // leaves the poles alone.
        const double l = tapered (bassValue, taper), m = midValue, t = trebleValue;
        const double R1 = c.R1, R2 = c.R2, R3 = c.R3, R4 = c.R4, C1 = c.C1, C2 = c.C2, C3 = c.C3;

        a0 = 1.0;
        a1 = C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4 + m * C3 * R3 + l * (C1 + C2) * R2;
        a2 = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
           + l * m * (C1 + C2) * C3 * R2 * R3
           - m * m * (C1 + C2) * C3 * R3 * R3
           + l * (C1 * C2 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C3 * R2 * R4 + C2 * C3 * R2 * R4)
           + (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4 + C1 * C2 * R1 * R3 + C1 * C3 * R3 * R4 + C2 * C3 * R3 * R4);
        a3 = C1 * C2 * C3 * (l * m * (R1 * R2 * R3 + R2 * R3 * R4) - m * m * (R1 * R3 * R3 + R3 * R3 * R4)
                             + m * (R3 * R3 * R4 + R1 * R3 * R3 - R1 * R3 * R4) + l * R1 * R2 * R4 + R1 * R3 * R4);
        b1 = t * C1 * R1 + m * C3 * R3 + l * (C1 + C2) * R2 + (C1 + C2) * R3;
        b2 = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4) - m * m * (C1 + C2) * C3 * R3 * R3
           + m * (C1 * C3 * R1 * R3 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
           + l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4)
           + l * m * (C1 + C2) * C3 * R2 * R3
           + (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
        b3 = C1 * C2 * C3 * (l * m * (R1 * R2 * R3 + R2 * R3 * R4) - m * m * (R1 * R3 * R3 + R3 * R3 * R4)
                             + m * (R1 * R3 * R3 + R3 * R3 * R4) + t * R1 * R3 * R4 - t * m * R1 * R3 * R4 + t * l * R1 * R2 * R4);
        prototypeFromCoefficients (p, inv);
    }
    else if constexpr (N == 2)
    {
        const double l = tapered (bassValue, bassModelTaper), m = midValue, t = tapered (trebleValue, bassModelTaper);
        a0 = 1.0;
        a1 = 0.0147625 + 0.0014724999999999999 * m + 0.025062499999999998 * l;
        a2 = 9.187499999999999e-7 + 0.00011998125000000002 * l + 1.2862499999999998e-7 * m + 1.1779375e-5 * l * m;
        a3 = 7.34375e-9 * l + 1.028125e-9 * l * m;
        b1 = 6.25e-5 * t + 0.0014724999999999999 * m + 0.025062499999999998 * l;
        b2 = 2.48125e-6 * l + 1.2862499999999998e-7 * m + 9.187499999999999e-7 * t + 1.1779375e-5 * l * m;
        b3 = 7.34375e-9 * l * t + 1.028125e-9 * l * m;
        prototypeFromCoefficients (p, inv);
    }
    else
    {
        // Each knob spans -15 to +15 dB with 0.5 flat. k takes half the decibels because a shelf
        // moves its pole and zero in opposite directions around the corner: +15 dB puts them a
        // factor 2.37 either side, a ratio of 5.62. At 0 dB they coincide and cancel.
        const double gB = 30.0 * bassValue - 15.0, gM = 30.0 * midValue - 15.0, gT = 30.0 * trebleValue - 15.0;
        const auto k = [] (double dB) { return std::pow (10.0, dB / 40.0); };
        constexpr double absent = PoleZeroSection::absent;
        (void) absent;

        p.poleCount = 4;
        p.pair (0) = PoleZeroSection { -200.0 * k (-gB), -200.0 * k (gM), false, -200.0 * k (gB), -200.0 * k (-gM), false, 1.0, false, false };
        p.pair (1) = PoleZeroSection { -1200.0 * k (-gM), -1200.0 * k (gT), false, -1200.0 * k (gM), -1200.0 * k (-gT), false, 1.0, false, false };
        // Pins the gain at zero frequency to the bass setting: bass = 1 gives 2^2.49, about 5.62
        // or +15 dB. Frequency 0 is unaffected by scaling, so this may precede scaleFrequency,
        // which here converts from Hz.
        p.normalizeGainAt (0.0, static_cast<double> (fastPow2 (static_cast<float> (bassValue * 4.9828921423311 - 2.49144607116555))));
        p.scaleFrequency (inv);
    }
}

template <int N>
void ToneStackFilter<N>::updateCoefficients()
{
    double inv = inverseSampleRate;
    if (! (inv > 0.0) || ! std::isfinite (inv))
        inv = 1.0 / 44100.0;

    designAnalog (analog, clampControl (bass), clampControl (mid), clampControl (treble), inv);

    // NaN is handled apart because clamp would let it through.
    const double level = std::isnan (gain) ? 0.0
                                           : std::clamp (gain, (double) pr::filterGain.getMinimum(), (double) pr::filterGain.getMaximum());
    // The level must follow designAnalog, which rebuilds pair 0; otherwise repeated updates would
    // accumulate it. It also has to precede setFromAnalog to reach the cascade, and getMagnitudes
    // shows it because it reads the same prototype.
    analog.pair (0).gain *= fastDbToGain (level + outputOffsetDb());
    cascade.setFromAnalog (analog);
}

// The header declares these instantiations extern, so a further model needs an entry in both
// places and a wider static_assert.
template class ToneStackFilter<0>;
template class ToneStackFilter<1>;
template class ToneStackFilter<2>;
template class ToneStackFilter<3>;

} // namespace dvfx
