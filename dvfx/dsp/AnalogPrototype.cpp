/*
 * Supplies the constants that prototype designs are built from and multiplies spectra by the
 * response of analogue sections. Pole lookups read a table filled during static initialisation,
 * and the two elliptic functions evaluate ratios of polynomials in the gain. Both spectrum
 * functions work in place on one section per call, so a cascade is applied by successive calls.
 * The power version takes ready-made coefficients, while the complex version derives them from the
 * section's roots.
 */
#include "dvfx/dsp/AnalogPrototype.h"

#include <cmath>
#include <numbers>

namespace dvfx
{
namespace prototype_detail
{
namespace
{
    // Butterworth poles of orders 1..16, built once at load so that designs on the audio thread
    // only read them.
    struct ButterworthTable
    {
        // Indexed directly by order, so row 0 stays zero, as do entries with k >= order / 2.
        ButterworthPole poles[17][8] {};

        ButterworthTable()
        {
            // An odd order's real pole at -1 is not stored; order 3 fills only k = 0.
            for (int n = 1; n <= 16; ++n)
                for (int k = 0; k < n / 2; ++k)
                {
                    // Damping grows with k: order 4 gives (-0.383, 0.924), then (-0.924, 0.383).
                    // The resonance code in setButterworthLowpass relies on this order to pick its
                    // pair.
                    const double theta = (2 * k + 1) * std::numbers::pi / (2.0 * n);
                    poles[n][k] = { -std::sin (theta), std::cos (theta) };
                }
        }
    };

    const ButterworthTable butterworthTable;

    double rational (const double (&num)[7], const double (&den)[7], double a) noexcept
    {
        double n = 0.0, d = 0.0;
        // Horner's scheme, from the highest power down, so num[i] and den[i] belong to a to the
        // power i.
        for (int i = 6; i >= 0; --i)
        {
            n = n * a + num[i];
            d = d * a + den[i];
        }
        return n / d;
    }
} // namespace

const ButterworthPole& butterworthPole (int order, int k) noexcept
{
    // Clamping keeps the read inside the table, but a k beyond the order's pairs still yields a
    // zero pole.
    return butterworthTable.poles[std::clamp (order, 1, 16)][std::clamp (k, 0, 7)];
}

void applySectionPowerToSpectrum (PowerSpectrum& spectrum, const float* frequencies, const float (&c)[6]) noexcept
{
    const float N2 = c[0], N1 = c[1], N0 = c[2], D2 = c[3], D1 = c[4], D0 = c[5];
    float* p = spectrum.power;
    const int n = spectrum.numBins;
    int k = 0;

    const auto one = [&] (int i)
    {
        const float u = frequencies[i] * frequencies[i];
        p[i] *= (N1 * u + N0 + N2 * u * u) / (D1 * u + D0 + D2 * u * u);
    };

    // Whole groups of four first, then the remainder: 10 bins take two groups and two single
    // steps.
    for (; k + 4 <= n; k += 4)
    {
        one (k); one (k + 1); one (k + 2); one (k + 3);
    }
    for (; k < n; ++k)
        one (k);
}

double ellipticModulus (double a) noexcept
{
    static constexpr double num[7] = { 0.967535604445933, 3.72522124730722e-09, -2.22417476841792e-05, 7.26688146549164e-06,
                                       -3.2394475868306e-07, 8.41568265795631e-10, -6.64804427233114e-13 };
    static constexpr double den[7] = { 1.0, 4.13853176064507e-09, 2.15972825256295e-05, 7.51090991904839e-06,
                                       -3.35403270070671e-07, 1.19833995884971e-09, -1.37796688902833e-11 };
    return rational (num, den, a);
}

double ellipticOffset (double a) noexcept
{
    static constexpr double num[7] = { 2.86087269485414, -0.00399164676651281, 0.00924335601739718, 3.50050680024278e-05,
                                       7.22543731439956e-06, -1.00167310695953e-08, -6.4483638906516e-10 };
    static constexpr double den[7] = { 1.0, 0.0114208131778624, 0.00313124769554651, 4.95823878140927e-05,
                                       2.49182068558923e-06, 1.8669323014614e-08, -4.60283464118217e-10 };
    return rational (num, den, a);
}

} // namespace prototype_detail

void applySectionToComplexSpectrum (const PoleZeroSection& s, const float* frequencies, ComplexSpectrum& spectrum) noexcept
{
    if (s.isIdentity() || frequencies == nullptr || spectrum.real == nullptr || spectrum.imag == nullptr)
        return;

    // e2·s² + e1·s + e0 of a root pair; an absent root drops its factor.
    const auto polynomial = [] (double r1, double r2, bool isComplex, float& e2, float& e1, float& e0)
    {
        if (isComplex)
        {
            // Roots r1 ± j·r2: -0.6 and 0.8 give s² + 1.2·s + 1.
            e2 = 1.0f; e1 = static_cast<float> (-2.0 * r1); e0 = static_cast<float> (r1 * r1 + r2 * r2);
            return;
        }
        // An infinite root counts as absent; -1 with an absent partner gives s + 1.
        const bool has1 = ! std::isinf (r1), has2 = ! std::isinf (r2);
        if (has1 && has2)
        {
            e2 = 1.0f; e1 = static_cast<float> (-(r1 + r2)); e0 = static_cast<float> (r1 * r2);
        }
        else if (has1 || has2)
        {
            e2 = 0.0f; e1 = 1.0f; e0 = static_cast<float> (-(has1 ? r1 : r2));
        }
        else
        {
            e2 = 0.0f; e1 = 0.0f; e0 = 1.0f;
        }
    };

    float e2, e1, e0, d2, d1, d0;
    polynomial (s.z1, s.z2, s.zerosComplex, e2, e1, e0);
    polynomial (s.p1, s.p2, s.polesComplex, d2, d1, d0);
    const float g = static_cast<float> (s.gain);

    for (int k = 0; k < spectrum.numBins; ++k)
    {
        const float x = frequencies[k];
        // With s = jx, s² is -x², so the even terms form the real part and e1 the imaginary part.
        const float nr = g * (e0 - e2 * x * x), ni = g * e1 * x;
        const float dr = d0 - d2 * x * x, di = d1 * x;
        const float m = dr * dr + di * di;
        // Complex division, done by multiplying with the denominator's conjugate.
        const float hr = (nr * dr + ni * di) / m, hi = (ni * dr - nr * di) / m;
        // Both old parts are copied first because each new part needs both.
        const float re = spectrum.real[k], im = spectrum.imag[k];
        spectrum.real[k] = hr * re - hi * im;
        spectrum.imag[k] = hi * re + hr * im;
    }
}

} // namespace dvfx
