/*
 * Designs a low pass of continuously variable slope, with the cutoff held at frequency 1 until the
 * end. updateCoefficients clamps the slope and lets designSlopeChain fill pairs 0 to 6, then
 * measures the level at the cutoff and sizes pair 7, a resonance peak or a step, from the gain.
 * Only then is the whole prototype scaled to the real cutoff, normalised at DC and passed to the
 * cascade. poleCount is raised along the way, from 12 to 14 and then to 15 or 16, as sections are
 * filled.
 */
#include "dvfx/dsp/VariSlopePassFilter.h"

#include "dvfx/dsp/FastMath.h"
#include "product/definitions/Ranges.h"

#include <cmath>
#include <numbers>

namespace dvfx
{
namespace
{
    constexpr double oneOver6dB = 0.16609640474436876;   // 1 / (20·log10 2)
    constexpr double halfPoleDb = 3.0102999566398;        // 10·log10 2
    // 20·log10 2, the fall of one pole per octave. A slope divided by it is a number of poles,
    // called C below: 48.16 dB per octave is C = 8.
    constexpr double onePoleDb = 6.0205999132796;
    constexpr double rootHalf = 0.7071067811865476;
    constexpr double pi = std::numbers::pi;

    // Puts a pair on the unit circle, theta away from the negative real axis; p1 is then the real
    // and p2 the imaginary part. The zeros are untouched.
    template <int S>
    void setPolesAtAngle (AnalogPrototype<S>& p, int index, double theta) noexcept
    {
        auto& s = p.pair (index);
        s.p1 = -std::cos (theta);
        s.p2 = std::sin (theta);
        s.polesComplex = true;
    }

    // Moves a pole pair towards the pair at 45° by the fraction e (in the exponent).
    template <int S>
    void bendPoles (AnalogPrototype<S>& p, int index, double e) noexcept
    {
        // Geometric blend: e = 0 leaves the pair, e = 1 lands on 45°. The powers need p1 negative
        // and p2 positive, which holds for the complex pairs of the chain.
        auto& s = p.pair (index);
        s.p1 = s.p1 * std::pow (-rootHalf / s.p1, e);
        s.p2 = s.p2 * std::pow (rootHalf / s.p2, e);
        s.polesComplex = true;
    }

    // Shifts the prototype so that a line of slope x through its level at the centre 2^h meets 0
    // dB at frequency 1. For x = −12 and h = 6.25, a level of −80 dB puts the crossing at 6.25 −
    // 80/12 = −0.417 octaves, so everything moves up by 2^0.417 = 1.335. x must not be 0; a level
    // of zero or infinity leaves the prototype as it is.
    template <int S>
    void recentre (AnalogPrototype<S>& p, double centre, double x, double h) noexcept
    {
        const double P = p.squaredMagnitudeAt (centre);
        if (! (P > 0.0) || ! std::isfinite (P))
            return;
        p.scaleFrequency (std::exp2 (std::log2 (P) / x * halfPoleDb - h));
    }

    double quadraticBandwidth (double C) noexcept
    {
        return 1.831197 + 0.1841594 * C - 0.1132149 * C * C;
    }
} // namespace

// Builds the slope in stages over C: real pole/zero pairs up to one pole, complex pairs beyond,
// and from C = 2 on Butterworth pairs replacing the first ones in turn. The stages meet at their
// limits, so the poles move without jumps as the slope changes.
template <int Variant>
void VariSlopePassFilter<Variant>::designSlopeChain (double x) noexcept
{
    prototype.poleCount = 12;

    // 1. Chain spacing
    double h, l;
    // Twelve poles l octaves apart span 11·l = 2h octaves. That is 13 octaves for gentle slopes;
    // for steeper ones the span shrinks so that the fall over it stays at 150 dB. The division is
    // only reached for x below −11.5, never at 0.
    if (13.0 * x >= -150.0)
    {
        h = 6.5;
        l = 1.1818181818181819;
    }
    else
    {
        h = -75.0 / x;
        l = -13.636363636363637 / x;
    }

    const double M = std::exp2 (h), o = std::exp2 (l);
    // Half the pole-to-zero distance, as a factor. At x = −3.01 a pole lies l/4 octaves below its
    // grid point and its zero l/4 above, so the response falls at 6.02 dB per octave over half of
    // each step and averages 3.01.
    const double w = std::exp2 (l * x * 0.083048202372185);
    const double m = std::abs (x);
    const double C = m * oneOver6dB;

    // 2. Chain of alternating poles and zeros
    if (m < onePoleDb)
    {
        for (int k = 0; k < 6; ++k)
        {
            const double a = std::pow (o, 2 * k), b = std::pow (o, 2 * k + 1);
            prototype.pair (k) = PoleZeroSection { -w * a, -w * b, false, -a / w, -b / w, false, 1.0, false, false };
        }
    }
    else
    {
        // t runs from 0 at one pole to 1 at four (24.08 dB per octave). At t = 0 the roots below
        // are −o^(±1/2), exactly the two real poles of the other branch; at t = 1, g is 0.7071 and
        // the pair sits at 45°.
        const double t = std::clamp ((m - onePoleDb) * 0.055365468248122926, 0.0, 1.0);
        const double F = std::sqrt (o) / (o + 1.0);
        const double g = 0.5 / (F * std::pow (rootHalf / F, t));
        double u1, u2;
        bool isComplex;
        // u1 and u2 come from u² + 2gu + 1 = 0: two real roots for g of 1 or more, otherwise the
        // real and imaginary part of one complex pair.
        if (g * g - 1.0 >= 0.0)
        {
            u1 = std::sqrt (g * g - 1.0) - g;
            u2 = -g - std::sqrt (g * g - 1.0);
            isComplex = false;
        }
        else
        {
            u1 = -g;
            u2 = std::sqrt (1.0 - g * g);
            isComplex = true;
        }

        for (int k = 0; k < 6; ++k)
        {
            const double E = std::sqrt (o) * std::pow (o, 2 * k);
            prototype.pair (k) = PoleZeroSection { u1 * w * E, u2 * w * E, isComplex, u1 * E / w, u2 * E / w, isComplex, 1.0, false, false };
        }
    }

    // 3.
    prototype.normalizeGainAt (0.0, 1.0);

    double f;
    // Up to one pole the shift is the constant 2^(l/2) for l = 13/11. At x = −6.02 each zero
    // cancels the next pole and the first pole lands on the cutoff. recentre is no option here, as
    // x may be 0.
    if (C <= 1.0)
    {
        // 4.
        prototype.scaleFrequency (1.506195553169598);
        f = quadraticBandwidth (C);
    }
    else
    {
        // 5. Re-centre so the asymptote crosses 0 dB at the cutoff
        recentre (prototype, M, x, h);

        if (C < 2.0)
        {
            f = quadraticBandwidth (C);
        }
        else
        {
            // 6. Butterworth pole pairs take over
            if (C < 3.0)
            {
                // The first pair moves to 45° as C goes from 2 to 3.
                bendPoles (prototype, 0, C - 2.0);
                f = 5.4334 - 2.467543 * C + 0.3154286 * C * C;
            }
            else if (C < 3.75)
            {
                setPolesAtAngle (prototype, 0, pi / 4);
                bendPoles (prototype, 1, (C - 3.0) * 4.0 / 3.0);
                f = 1.423701 - 0.18251 * C;
            }
            else if (C < 4.0)
            {
                // Both pairs start at 45° for C = 3.75 and spread to 3π/8 and π/8 at C = 4, the
                // fourth-order Butterworth angles.
                const double u = 0.25 * std::sqrt (4.0 * (C - 3.75));
                setPolesAtAngle (prototype, 0, u * pi / 2 + pi / 4);
                setPolesAtAngle (prototype, 1, (0.5 - u) * pi / 2);
                f = -48.01032 + 26.58264 * C - 3.621429 * C * C;
            }
            else if (C < 6.0)
            {
                // v rises from 0 to 1 between C = 4 and 6. The first half bends a third pair to
                // 45°; the second spreads the outer pairs to the sixth-order angles 5π/12 and
                // π/12.
                const double v = (C - 4.0) * (C - 4.0) * (C - 4.0) / 8.0;
                if (v < 0.5)
                {
                    setPolesAtAngle (prototype, 0, 3 * pi / 8);
                    setPolesAtAngle (prototype, 1, pi / 8);
                    bendPoles (prototype, 2, 2.0 * v);
                    f = -16.1845 + 10.83108 * C - 2.355681 * C * C + 0.1706408 * C * C * C;
                }
                else
                {
                    const double e = 2.0 * v - 1.0;
                    setPolesAtAngle (prototype, 0, e * pi / 24 + 3 * pi / 8);
                    setPolesAtAngle (prototype, 1, pi / 8 - e * pi / 24);
                    setPolesAtAngle (prototype, 2, pi / 4);
                    f = -51.30613 + 18.61955 * C - 1.670996 * C * C;
                }
            }
            else
            {
                // The same for a fourth pair, ending at C = 8 with the eighth-order angles 7π/16,
                // π/16, 5π/16 and 3π/16. The cap keeps a slope just beyond that from overshooting
                // them.
                const double r = std::min ((C - 6.0) / 2.0, 1.0);
                const double u = r * r;
                if (u < 0.5)
                {
                    setPolesAtAngle (prototype, 0, 5 * pi / 12);
                    setPolesAtAngle (prototype, 1, pi / 12);
                    setPolesAtAngle (prototype, 2, pi / 4);
                    bendPoles (prototype, 3, 2.0 * u);
                    f = 11.75623 - 3.640831 * C + 0.2876463 * C * C;
                }
                else
                {
                    const double e = 2.0 * u - 1.0;
                    setPolesAtAngle (prototype, 0, e * pi / 48 + 5 * pi / 12);
                    setPolesAtAngle (prototype, 1, pi / 12 - e * pi / 48);
                    setPolesAtAngle (prototype, 2, e * pi / 16 + pi / 4);
                    setPolesAtAngle (prototype, 3, pi / 4 - e * pi / 16);
                    f = 1935.013 - 773.5819 * C + 103.102 * C * C - 4.579582 * C * C * C;
                }
            }

            // 7. Zeros moved up
            const double D = std::clamp (C / 2.0 - 1.0, 0.0, 3.0);
            // Zeros move up an octave from the last pair backwards, the next pair by the fraction:
            // C = 5 gives D = 1.5, so pair 5 is doubled and pair 4 scaled by 1.414. At D = 3 the
            // last index is 2 with factor 1.
            const int n = static_cast<int> (D);
            const double r = D - std::floor (D);
            const auto scaleZeros = [this] (int index, double k)
            {
                auto& s = prototype.pair (index);
                s.z1 *= k;
                s.z2 *= k;
            };
            for (int i = 0; i < n; ++i)
                scaleZeros (5 - i, 2.0);
            scaleZeros (5 - n, std::exp2 (r));

            // 8.
            prototype.normalizeGainAt (0.0, 1.0);
            // Repeated because the moved poles and zeros changed the level at M; DC has to be back
            // at 1 first, as recentre reads the absolute level.
            recentre (prototype, M, x, h);
        }
    }

    // 9. Level fix at the cutoff
    const double P1 = prototype.squaredMagnitudeAt (1.0);
    double d = 0.0;
    if (P1 > 0.0 && std::isfinite (P1))
    {
        // Correction in dB from the present level to the wanted one, a quarter of x up to C = 2
        // and −3.01 dB from there, which agree at x = −12.04. At x = −6.02 the chain gives −3.01
        // dB, so T is +1.505 and d about 1.19.
        const double T = -halfPoleDb * std::log2 (P1) + (C >= 2.0 ? -halfPoleDb : x * 0.25);
        d = T > -200.0 ? std::pow (10.0, 0.05 * T) : 0.0;
    }
    // A zero peak gain has no pole/zero form; a flat section is the safe stand-in.
    prototype.pair (6) = d > 0.0 ? makePeakSection (1.0, d, f) : PoleZeroSection::identity();
    prototype.poleCount = 14;
}

template <int Variant>
void VariSlopePassFilter<Variant>::updateCoefficients()
{
    // 1. Slope in single precision, within its range (NaN: flat).
    float s = static_cast<float> (slope);
    if (std::isnan (s))
        s = 0.0f;
    s = std::clamp (s, pr::filterSlope.getMinimum(), pr::filterSlope.getMaximum());
    const double x = -static_cast<double> (s);

    // 2.
    designSlopeChain (x);

    // 3.
    const double P1 = prototype.squaredMagnitudeAt (1.0);
    // The floor keeps the logarithm of a zero level from making the peak height infinite.
    const double level = P1 > 0.0 ? std::max (10.0 * std::log10 (P1), -200.0) : -200.0;

    // 4. Resonance peak or first-order step at the cutoff.
    // (NaN takes the step branch at 0 dB, which is flat)
    const bool step = std::isnan (gain) || gain < 0.0;
    const double g = std::isnan (gain) ? 0.0 : std::clamp (gain, (double) pr::filterGain.getMinimum(), (double) pr::filterGain.getMaximum());
    if (! step)
    {
        prototype.poleCount = 16;
        // From 6.02 dB up the cutoff ends at exactly g dB: g = 12 over a level of −3.01 needs
        // 15.01. Below that the compensation fades in with g, so 0 dB adds no peak, and both forms
        // agree at 6.02.
        const double h = g >= onePoleDb ? g - level : g * (1.0 - oneOver6dB * level);
        const double v = static_cast<double> (fastPow2 (static_cast<float> (h * 0.16609640474437)));
        prototype.pair (7) = makePeakSection (1.0, v, 0.5);
    }
    else
    {
        prototype.poleCount = 15;
        // Half the gain in dB, as pole and zero each move by it around 0.8. For −6.02 dB the pole
        // is at 0.4 and the zero at 0.8, a fall of 6.02 dB between them; at 0 dB they coincide and
        // cancel.
        const double mg = static_cast<double> (fastPow2 (static_cast<float> (g * 0.083048202372185)));
        const double a = 0.8 * mg;
        auto& sec = prototype.pair (7);
        sec = PoleZeroSection { -a * mg, PoleZeroSection::absent, false, -a / mg, PoleZeroSection::absent, false, 1.0, false, false };
        // Unit gain at DC, so the step lowers only what lies above it.
        sec.gain /= std::sqrt (analogPower (sec, 0.0));
    }

    // 5.-7.
    const double fHz = std::isnan (frequency) ? 1000.0
                                              : std::clamp (frequency, (double) pr::filterFreq.getMinimum(), (double) pr::filterFreq.getMaximum());
    double xc = fHz * inverseSampleRate;
    if (! (xc > 0.0) || ! std::isfinite (xc))
        xc = fHz / 44100.0;
    // Scaling comes last because the sections above all assume a cutoff at 1.
    prototype.scaleFrequency (xc);
    prototype.normalizeGainAt (0.0, 1.0);
    cascade.setFromAnalog (prototype);
}

// The header declares this instantiation extern, so the template bodies above are compiled here
// only.
template class VariSlopePassFilter<0>;

} // namespace dvfx
