#pragma once

#include "dvfx/dsp/FastMath.h"
#include "dvfx/dsp/FilterDesign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace dvfx
{

namespace prototype_detail
{
    /** Butterworth pole of pair k for order n (1..16): (−sin θ, cos θ), θ = (2k + 1)π / (2n). */
    struct ButterworthPole { double re, im; };
    const ButterworthPole& butterworthPole (int order, int k) noexcept;

    /** Multiplies a power spectrum by (N2g·u² + N1g·u + N0g) / (D2·u² + D1·u + D0), u = x², in
        single precision. */
    void applySectionPowerToSpectrum (PowerSpectrum& spectrum, const float* frequencies, const float (&c)[6]) noexcept;

    /** Elliptic moduli and rational constants of the tenth-order shelf for |gain| in dB. */
    double ellipticModulus (double a) noexcept;
    double ellipticOffset (double a) noexcept;
}

/** Multiplies a complex spectrum by one analogue section's response g·N(jx)/D(jx) at the listed
    normalised frequencies, in single precision; identity sections are skipped. */
void applySectionToComplexSpectrum (const PoleZeroSection& section, const float* frequencies, ComplexSpectrum& spectrum) noexcept;

/** An analogue pole/zero prototype: S second-order sections and the number of poles. The
    sections in use are the first (poleCount + 1) / 2; odd counts end with a first-order section.

    The designs put roots in a normalised unit (the corner at 1); the filters scale them to
    cycles per sample, and the response queries evaluate s = j·f / sampleRate. */
template <int S>
struct AnalogPrototype
{
    static constexpr int capacity = S;
    static constexpr double absent = PoleZeroSection::absent;

    std::array<PoleZeroSection, static_cast<std::size_t> (S)> sections {};
    int poleCount = 0;

    int pairsInUse() const noexcept { return std::clamp ((poleCount + 1) / 2, 0, S); }

    PoleZeroSection& pair (int i) noexcept             { return sections[static_cast<std::size_t> (i)]; }
    const PoleZeroSection& pair (int i) const noexcept { return sections[static_cast<std::size_t> (i)]; }

    void clear() noexcept
    {
        sections.fill (PoleZeroSection::identity());
        poleCount = 0;
    }

    //==============================================================================================
    /** s → 1/s on every section in use (a low pass becomes a high pass). */
    void lowpassToHighpass() noexcept
    {
        const auto invert = [] (double r) { return std::isinf (r) ? 0.0 : (r == 0.0 ? absent : 1.0 / r); };
        const auto invertPair = [&invert] (double& r1, double& r2, bool isComplex)
        {
            if (isComplex)
            {
                const double m = r1 * r1 + r2 * r2;
                r1 /= m;
                r2 /= m;
            }
            else
            {
                r1 = invert (r1);
                r2 = invert (r2);
            }
        };

        for (int i = 0; i < pairsInUse(); ++i)
        {
            auto& s = pair (i);
            const bool firstOrder = ! s.polesComplex && ! s.zerosComplex && std::isinf (s.p2) && std::isinf (s.z2);

            if (firstOrder)
            {
                s.p1 = invert (s.p1);
                s.z1 = invert (s.z1);
            }
            else
            {
                invertPair (s.p1, s.p2, s.polesComplex);
                invertPair (s.z1, s.z2, s.zerosComplex);
            }
        }
    }

    /** Multiplies every root in use by k; absent roots stay absent, the gains stay. */
    void scaleFrequency (double k) noexcept
    {
        const auto scale = [k] (double& r) { if (! std::isinf (r)) r *= k; };

        for (int i = 0; i < pairsInUse(); ++i)
        {
            auto& s = pair (i);
            scale (s.p1); scale (s.p2); scale (s.z1); scale (s.z2);
        }
    }

    /** Sets the gains so that the prototype's magnitude at s = jw is g, shared equally by the
        sections in use. */
    void normalizeGainAt (double w, double g) noexcept
    {
        const int pairs = pairsInUse();
        if (pairs < 1)
            return;

        const double t = std::pow (g, 1.0 / pairs);
        for (int i = 0; i < pairs; ++i)
        {
            auto& s = pair (i);
            const double Z = pairPower (s.z1, s.z2, s.zerosComplex, w);
            const double P = pairPower (s.p1, s.p2, s.polesComplex, w);
            s.gain = t / std::sqrt (Z / P);
        }
    }

    /** |H(jw)|²: 0 where a denominator vanishes. Sections are multiplied in groups of four to
        keep intermediate products in range. */
    double squaredMagnitudeAt (double w) const noexcept
    {
        double result = 1.0;
        const int pairs = pairsInUse();

        for (int first = 0; first < pairs; first += 4)
        {
            double N = 1.0, D = 1.0;
            for (int i = first; i < std::min (pairs, first + 4); ++i)
            {
                const auto& s = pair (i);
                N *= s.gain * s.gain * pairPower (s.z1, s.z2, s.zerosComplex, w);
                D *= pairPower (s.p1, s.p2, s.polesComplex, w);
            }
            if (D == 0.0)
                return 0.0;
            result *= N / D;
        }
        return result;
    }

    /** Replaces each frequency (Hz, ascending) by the level in dB at frequency / sampleRate:
        floored at −200 dB, −1000 dB where undefined. With a marker above 0 that the list
        brackets, the entry nearer to it (the lower one on a tie) is first replaced by the
        marker, so that the curve passes through it. */
    void getMagnitudesDb (std::vector<float>& list, double sampleRate, float marker = 0.0f) const noexcept
    {
        if (marker > 0.0f && ! list.empty())
        {
            const auto it = std::lower_bound (list.begin(), list.end(), marker);
            if (it != list.begin() && it != list.end())
            {
                const auto before = it - 1;
                if (marker - *before <= *it - marker)
                    *before = marker;
                else
                    *it = marker;
            }
        }

        const double inv = 1.0 / sampleRate;

        for (auto& f : list)
        {
            // 0 where a denominator vanishes: undefined, like any other non-positive result
            const double result = squaredMagnitudeAt (static_cast<double> (f) * inv);

            if (! (result > 0.0) || ! std::isnormal (result))
                f = -1000.0f;
            else
                f = static_cast<float> (std::max (10.0 * std::log10 (result), -200.0));
        }
    }

    /** Multiplies a power spectrum by the squared magnitude at the listed normalised frequencies
        (one per bin), section by section in single precision; identity sections are skipped. */
    void applyToPowerSpectrum (const float* frequencies, PowerSpectrum& spectrum) const noexcept
    {
        if (frequencies == nullptr || spectrum.power == nullptr || spectrum.numBins <= 0)
            return;

        for (int i = 0; i < pairsInUse(); ++i)
        {
            const auto& s = pair (i);
            if (s.isIdentity())
                continue;

            const auto zeros = powerPolynomial (s.z1, s.z2, s.zerosComplex);
            const auto poles = powerPolynomial (s.p1, s.p2, s.polesComplex);
            const float g2 = static_cast<float> (s.gain) * static_cast<float> (s.gain);
            float c[6] = { static_cast<float> (zeros.c4) * g2, static_cast<float> (zeros.c2) * g2, static_cast<float> (zeros.c0) * g2,
                           static_cast<float> (poles.c4), static_cast<float> (poles.c2), static_cast<float> (poles.c0) };
            prototype_detail::applySectionPowerToSpectrum (spectrum, frequencies, c);
        }
    }

    /** Multiplies a complex spectrum by the prototype's response at s = j·x_k (normalised
        frequencies, one per bin), section by section in prototype order. */
    void applyToComplexSpectrum (const float* frequencies, ComplexSpectrum& spectrum) const noexcept
    {
        for (int i = 0; i < pairsInUse(); ++i)
            applySectionToComplexSpectrum (pair (i), frequencies, spectrum);
    }

    //==============================================================================================
    /** All-pole Butterworth low pass of order n (clamped to 1..16 and to the capacity), corner at
        1. A resonance in dB reshapes the least damped pair (positive) or the most damped complex
        pair (negative), keeping its distance from the origin while it stays complex. */
    void setButterworthLowpass (int n, double resonanceDb) noexcept
    {
        n = clampOrder (n);
        poleCount = n;

        for (int k = 0; k < n / 2; ++k)
        {
            const auto& b = prototype_detail::butterworthPole (n, k);
            auto& s = pair (k);
            s = PoleZeroSection { b.re, b.im, true, absent, absent, false, 1.0, false, false };
        }

        if (n % 2 == 1)
            pair (n / 2) = PoleZeroSection { -1.0, absent, false, absent, absent, false, 1.0, false, false };

        const double x = resonanceDb;
        if (n >= 2 && x != 0.0 && std::isfinite (x))
        {
            const double c = x + std::copysign (3.01029995663981 * std::sqrt (0.025 * std::abs (x)), x);
            const double d = c >= 200.0 ? 0.0 : std::pow (10.0, -c / 20.0);
            auto& s = pair (x > 0.0 ? 0 : n / 2 - 1);
            const double A = s.p1, B = s.p2, g = A * d;

            if (g >= -1.0)
            {
                s.p1 = g;
                s.p2 = std::sqrt (std::max (0.0, A * A + B * B - g * g));
                s.polesComplex = true;
            }
            else
            {
                s.p1 = 1.0 / g;
                s.p2 = g;
                s.polesComplex = false;
            }
        }
    }

    /** Butterworth shelf of order n: poles b·p, zeros p/b (b = L^(1/(2n)), L = 10^(gainDb/20));
        1/L at DC and 1 at high frequencies before normalisation. */
    void setButterworthShelf (int n, double gainDb) noexcept
    {
        n = clampOrder (n);
        const double L = gainDb <= -200.0 ? 0.0 : std::pow (10.0, gainDb / 20.0);
        const double b = std::pow (L, 1.0 / (2.0 * n));
        poleCount = n;

        for (int k = 0; k < n / 2; ++k)
        {
            const auto& p = prototype_detail::butterworthPole (n, k);
            pair (k) = PoleZeroSection { p.re * b, p.im * b, true, p.re / b, p.im / b, true, 1.0, false, false };
        }

        if (n % 2 == 1)
            pair (n / 2) = PoleZeroSection { -b, absent, false, -1.0 / b, absent, false, 1.0, false, false };
    }

    /** Each root r becomes the two roots of s² − 2·r·s + centre² after scaling by half the
        bandwidth; the pole count doubles. Pairs that would not fit are dropped. */
    void lowpassToBandpass (double centre, double lowEdge) noexcept
    {
        const double q = centre * centre;
        scaleFrequency ((q / lowEdge - lowEdge) * 0.5);

        const int n = std::min (poleCount, S);
        if (n < 1)
            return;
        poleCount = 2 * n;

        // Roots of s² − 2·a·s + q from one real root a.
        const auto fromReal = [q] (double a, double& r1, double& r2, bool& isComplex)
        {
            if (a * a >= q)
            {
                const double s = std::sqrt (a * a - q);
                r1 = a + s;
                r2 = a - s;
                isComplex = false;
            }
            else
            {
                r1 = a;
                r2 = std::sqrt (q - a * a);
                isComplex = true;
            }
        };

        // The two new pairs from one complex pair A ± jB.
        const auto fromComplex = [q] (double A, double B, double& a1, double& b1, double& a2, double& b2)
        {
            const std::complex<double> z (A * A - B * B - q, 2.0 * A * B);
            const double mag = std::hypot (z.real(), z.imag());
            const double v = std::sqrt (std::max (0.0, (mag + z.real()) * 0.5));
            const double w = std::copysign (std::sqrt (std::max (0.0, (mag - z.real()) * 0.5)), z.imag());
            a1 = A + v; b1 = std::abs (B + w);
            a2 = A - v; b2 = std::abs (B - w);
        };

        int i = (n + 1) / 2 - 1;

        if (n % 2 == 1)
        {
            const auto src = pair (i);
            auto& dst = pair (2 * i);
            dst = PoleZeroSection {};
            fromReal (src.p1, dst.p1, dst.p2, dst.polesComplex);
            if (std::isinf (src.z1))
            {
                dst.z1 = 0.0; dst.z2 = absent; dst.zerosComplex = false;
            }
            else
            {
                fromReal (src.z1, dst.z1, dst.z2, dst.zerosComplex);
            }
            dst.gain = src.gain;
            dst.pairMarkPoles = dst.polesComplex;
            dst.pairMarkZeros = dst.zerosComplex;
            --i;
        }

        for (; i >= 0; --i)
        {
            const auto src = pair (i);
            PoleZeroSection lo, hi;
            lo.gain = hi.gain = src.gain;

            if (src.polesComplex)
            {
                fromComplex (src.p1, src.p2, lo.p1, lo.p2, hi.p1, hi.p2);
                lo.polesComplex = hi.polesComplex = true;
                lo.pairMarkPoles = hi.pairMarkPoles = true;
            }
            else
            {
                fromReal (src.p1, lo.p1, lo.p2, lo.polesComplex);
                fromReal (src.p2, hi.p1, hi.p2, hi.polesComplex);
            }

            if (src.zerosComplex)
            {
                fromComplex (src.z1, src.z2, lo.z1, lo.z2, hi.z1, hi.z2);
                lo.zerosComplex = hi.zerosComplex = true;
                lo.pairMarkZeros = hi.pairMarkZeros = true;
            }
            else if (std::isinf (src.z1))
            {
                lo.z1 = hi.z1 = 0.0;
                lo.z2 = hi.z2 = absent;
                lo.zerosComplex = hi.zerosComplex = false;
            }
            else
            {
                fromReal (src.z1, lo.z1, lo.z2, lo.zerosComplex);
                fromReal (src.z2, hi.z1, hi.z2, hi.zerosComplex);
            }

            pair (2 * i) = lo;
            pair (2 * i + 1) = hi;
        }
    }

    /** Appends a resonance peak of about resonanceDb at the given frequency (an identity pair
        when the peak would be below 0.05 dB) and adds two poles. */
    void appendResonancePeak (double frequency, double resonanceDb) noexcept
    {
        const int index = (poleCount + 1) / 2;
        if (index < 0 || index >= S)
            return;

        const double x = resonanceDb;
        const double r = x + 3.01029995663981 * std::sqrt (std::abs (0.025 * x));
        pair (index) = r >= 0.05 ? makePeakSection (frequency, fastDbToGain (r), 6.0 / (0.4 * r + 1.0))
                                 : PoleZeroSection::identity();
        poleCount += 2;
    }

    /** Tenth-order elliptic shelf of −gainDb below the transition at 1, 0 dB above it and
        −gainDb/2 at 1 (ripple well below 0.01 dB). Falls back to the Butterworth shelf of order
        10 for |gainDb| < 0.05. */
    void setEllipticShelf (double gainDb) noexcept
    {
        static_assert (S >= 5);
        const double a = std::abs (gainDb);

        if (a < 0.05)
        {
            setButterworthShelf (10, gainDb);
            return;
        }

        poleCount = 10;
        double k = std::min (prototype_detail::ellipticModulus (a), 0.999999);
        const double v = prototype_detail::ellipticOffset (a);
        const double sk = std::sqrt (k);

        double moduli[5];
        int numModuli = 0;
        if (k == 0.0 || k == 1.0)
        {
            moduli[numModuli++] = k;
        }
        else
        {
            for (int it = 0; it < 4; ++it)
            {
                k = k / (1.0 + std::sqrt (1.0 - k * k));
                k *= k;
                moduli[numModuli++] = k;
                if (k < 2.22e-16)
                    break;
            }
        }

        const double c = -v * std::numbers::pi / 20.0;
        using C = std::complex<double>;

        for (int p = 0; p < 5; ++p)
        {
            const double theta = (2 * p + 1) * std::numbers::pi / 20.0;
            C w (std::cos (theta) * std::cosh (c), -std::sin (theta) * std::sinh (c));

            for (int m = numModuli - 1; m >= 0; --m)
            {
                const double kappa = moduli[m];
                w = (1.0 + kappa) * w / (1.0 + kappa * w * w);
            }

            const double pr = -w.imag() * sk, pi = w.real() * sk;
            const double d = pr * pr + pi * pi;
            pair (p) = PoleZeroSection { pr, pi, true, pr / d, pi / d, true, 1.0, false, false };
        }

        if (gainDb > 0.0)
            swapPolesAndZeros();
    }

    /** Exchanges poles and zeros of every section in use and inverts the gains. */
    void swapPolesAndZeros() noexcept
    {
        for (int i = 0; i < pairsInUse(); ++i)
        {
            auto& s = pair (i);
            std::swap (s.p1, s.z1);
            std::swap (s.p2, s.z2);
            std::swap (s.polesComplex, s.zerosComplex);
            s.gain = 1.0 / s.gain;
        }
    }

private:
    static int clampOrder (int n) noexcept { return std::clamp (n, 1, std::min (16, 2 * S)); }
};

} // namespace dvfx
