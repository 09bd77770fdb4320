/*
 * Checks pole-zero filter prototypes against closed-form theory and against a second evaluation
 * made here from the raw roots, so that an error in the class's own response code cannot confirm
 * itself. The usual path is to set a low pass or shelf, scale or transform it, fix its level with
 * normalizeGainAt and then read levels. The later tests carry prototypes on into dB lists, power
 * and complex spectra, and a digital biquad cascade. Frequencies are plain ratios on the axis s =
 * jw, without a factor of 2π.
 */
#include "dvfx/dsp/AnalogPrototype.h"
#include "dvfx/dsp/BiquadCascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace
{

using C = std::complex<double>;
using Proto = dvfx::AnalogPrototype<14>;
constexpr double pi = std::numbers::pi;

// Independent evaluation: H(jw) as the product of every section's g·N/D from its roots.
C response (const Proto& p, double w)
{
    const C s (0.0, w);
    C h (1.0);
    for (int i = 0; i < p.pairsInUse(); ++i)
    {
        const auto& q = p.pair (i);
        if (q.isIdentity())
            continue;
        const auto poly = [&s] (double r1, double r2, bool isComplex)
        {
            // A complex pair stores the real part in r1 and the imaginary part in r2 and stands
            // for both conjugate roots; otherwise r1 and r2 are two independent real roots.
            if (isComplex)
                return (s - C (r1, r2)) * (s - C (r1, -r2));
            // An infinite root means that there is none, so its factor stays 1: r1 = -1 with r2
            // infinite gives just s + 1. Multiplying by the infinity would ruin the product.
            C v (1.0);
            if (! std::isinf (r1)) v *= s - r1;
            if (! std::isinf (r2)) v *= s - r2;
            return v;
        };
        h *= q.gain * poly (q.z1, q.z2, q.zerosComplex) / poly (q.p1, q.p2, q.polesComplex);
    }
    return h;
}

double levelDb (const Proto& p, double w) { return 20.0 * std::log10 (std::abs (response (p, w))); }

TEST (AnalogPrototype, ButterworthPolesAndResonance)
{
    Proto p;
    p.setButterworthLowpass (4, 0.0);
    EXPECT_EQ (p.poleCount, 4);
    ASSERT_EQ (p.pairsInUse(), 2);
    // angle from the imaginary axis: 22.5° (least damped) and 67.5°
    EXPECT_NEAR (std::atan2 (-p.pair (0).p1, p.pair (0).p2) * 180.0 / pi, 22.5, 1e-12);
    EXPECT_NEAR (std::atan2 (-p.pair (1).p1, p.pair (1).p2) * 180.0 / pi, 67.5, 1e-12);
    // With the level fixed to 1 at DC, the squared magnitude is 1 / (1 + w^(2n)). That is -3.0103
    // dB at w = 1 for every order; at w = 2 and order 4 it is 1 / (1 + 4^4) = 1 / 257, about -24.1
    // dB.
    for (int order = 1; order <= 16; ++order)
    {
        p.setButterworthLowpass (order, 0.0);
        p.normalizeGainAt (0.0, 1.0);
        EXPECT_NEAR (levelDb (p, 1.0), -3.0103, 1e-4) << order;
        EXPECT_NEAR (levelDb (p, 2.0), -10.0 * std::log10 (1.0 + std::pow (4.0, order)), 1e-9) << order;
    }

    // An odd order leaves one real pole over. It sits in the last pair with an infinite second
    // root, which for order 5 is pair 2.
    p.setButterworthLowpass (5, 0.0);
    EXPECT_EQ (p.pair (2).p1, -1.0);
    EXPECT_TRUE (std::isinf (p.pair (2).p2));

    // resonance reshapes the least damped pair only and keeps its distance from the origin
    Proto r;
    r.setButterworthLowpass (4, 6.0);
    EXPECT_NEAR (std::hypot (r.pair (0).p1, r.pair (0).p2), 1.0, 1e-12);
    EXPECT_LT (-r.pair (0).p1, std::sin (pi / 8));
    EXPECT_EQ (r.pair (1).p1, -std::sin (3 * pi / 8));
    // For 6 dB, c is 6 + 3.0103 · sqrt(0.15), about 7.17 dB, so the real part shrinks by a factor
    // of about 0.438, from -0.383 to about -0.168.
    const double c = 6.0 + 3.01029995663981 * std::sqrt (0.025 * 6.0);
    EXPECT_NEAR (r.pair (0).p1, -std::sin (pi / 8) * std::pow (10.0, -c / 20.0), 1e-12);

    // a strongly negative resonance splits the most damped pair into real poles with product 1
    r.setButterworthLowpass (4, -30.0);
    EXPECT_FALSE (r.pair (1).polesComplex);
    EXPECT_NEAR (r.pair (1).p1 * r.pair (1).p2, 1.0, 1e-12);

    // order 1 ignores the resonance; orders beyond 16 are clamped
    r.setButterworthLowpass (1, 12.0);
    EXPECT_EQ (r.pair (0).p1, -1.0);
    r.setButterworthLowpass (40, 0.0);
    EXPECT_EQ (r.poleCount, 16);
    r.setButterworthLowpass (-3, 0.0);
    EXPECT_EQ (r.poleCount, 1);
}

TEST (AnalogPrototype, ShelvesAndTransforms)
{
    Proto p;
    // A shelf of 0 dB has to be flat, so every zero lies on its pole and cancels it.
    p.setButterworthShelf (3, 0.0);
    for (int i = 0; i < p.pairsInUse(); ++i)
    {
        EXPECT_DOUBLE_EQ (p.pair (i).p1, p.pair (i).z1);
        EXPECT_DOUBLE_EQ (p.pair (i).p2, p.pair (i).z2);
    }

    for (int order : { 1, 2, 5 })
    {
        p.setButterworthShelf (order, 12.0);
        // The level is pinned to 1 far above the corner, so a shelf of +12 dB shows as the low end
        // lying 12 dB down.
        p.normalizeGainAt (1e6, 1.0);
        EXPECT_NEAR (levelDb (p, 1e-6), -12.0, 1e-4) << order;   // 1/L at DC
        EXPECT_NEAR (levelDb (p, 1.0), -6.0, 1e-9) << order;     // half way at the corner
    }

    // s → 1/s: a zero at 0 goes to infinity, an absent zero comes to 0
    Proto hp;
    hp.poleCount = 1;
    // One real pole at -1 and no zeros, H = 1 / (s + 1). Replacing s by 1/s gives s / (s + 1),
    // hence the zero at 0, while the pole at -1 is its own reciprocal.
    hp.pair (0) = { -1.0, Proto::absent, false, Proto::absent, Proto::absent, false, 1.0, false, false };
    hp.lowpassToHighpass();
    EXPECT_EQ (hp.pair (0).z1, 0.0);
    EXPECT_TRUE (std::isinf (hp.pair (0).z2));
    hp.lowpassToHighpass();
    EXPECT_TRUE (std::isinf (hp.pair (0).z1));
    EXPECT_EQ (hp.pair (0).p1, -1.0);

    // band transform of a first-order low pass: one complex pole pair at distance 1
    Proto bp;
    bp.pair (0) = { -1.0, Proto::absent, false, Proto::absent, Proto::absent, false, 1.0, false, false };
    bp.poleCount = 1;
    // The band runs from 0.5 to 1 / 0.5 = 2, a width of 1.5, so the poles solve s² + 1.5s + 1 = 0:
    // complex, with product 1.
    bp.lowpassToBandpass (1.0, 0.5);
    EXPECT_EQ (bp.poleCount, 2);
    EXPECT_TRUE (bp.pair (0).polesComplex);
    EXPECT_NEAR (std::hypot (bp.pair (0).p1, bp.pair (0).p2), 1.0, 1e-12);
    EXPECT_EQ (bp.pair (0).z1, 0.0);

    // band pass of order 2·3: -3 dB at both band edges, peak at the centre
    Proto band;
    band.setButterworthLowpass (3, 0.0);
    // The band is symmetrical on a logarithmic axis: centre 0.1 and lower edge 0.05 put the upper
    // edge at 0.1² / 0.05 = 0.2. Each of the three poles becomes two.
    band.lowpassToBandpass (0.1, 0.05);
    band.normalizeGainAt (0.1, 1.0);
    EXPECT_EQ (band.poleCount, 6);
    EXPECT_NEAR (levelDb (band, 0.1), 0.0, 1e-9);
    EXPECT_NEAR (levelDb (band, 0.05), -3.0103, 1e-3);
    EXPECT_NEAR (levelDb (band, 0.2), -3.0103, 1e-3);
    EXPECT_LT (levelDb (band, 0.01), -40.0);
}

TEST (AnalogPrototype, EllipticShelf)
{
    for (double gain : { -12.0, 12.0, -3.0, 6.0 })
    {
        Proto p;
        p.setEllipticShelf (gain);
        ASSERT_EQ (p.poleCount, 10);
        p.normalizeGainAt (1e6, 1.0);

        // Holds the largest deviation over both plateaus: for a gain of 12, -12 dB up to w = 0.7
        // and 0 dB from w = 1.4. The steep part between them is checked at w = 1 alone, where half
        // the gain is due.
        double worst = 0.0;
        for (double w = 1e-3; w <= 0.7; w *= 1.05)
            worst = std::max (worst, std::abs (levelDb (p, w) + gain));
        for (double w = 1.4; w <= 1e3; w *= 1.05)
            worst = std::max (worst, std::abs (levelDb (p, w)));
        EXPECT_LT (worst, 0.01) << gain;
        EXPECT_NEAR (levelDb (p, 1.0), -gain / 2.0, 0.01) << gain;
    }

    Proto tiny;
    tiny.setEllipticShelf (0.01);
    Proto butter;
    butter.setButterworthShelf (10, 0.01);
    // At a gain as small as 0.01 dB the elliptic design gives way to the Butterworth shelf of
    // order 10, which the exact match of this pole shows.
    EXPECT_EQ (tiny.pair (3).p1, butter.pair (3).p1);
}

TEST (AnalogPrototype, ResonancePeakAndResponseQueries)
{
    Proto p;
    p.setButterworthLowpass (1, 0.0);
    p.scaleFrequency (0.1);
    p.normalizeGainAt (0.0, 1.0);
    p.appendResonancePeak (0.1, 0.0);                   // below 0.05 dB: identity pair, count + 2
    EXPECT_EQ (p.poleCount, 3);
    EXPECT_TRUE (p.pair (1).isIdentity());

    // Setting the count back drops the identity pair, so the next peak goes into pair 1 again.
    p.poleCount = 1;
    p.appendResonancePeak (0.1, 12.0);
    // The peak's own level is 12 + 0.5477 · 3.0103, about 13.65 dB. The one-pole low pass is 3.01
    // dB down at its corner 0.1, which leaves about 10.64 dB.
    const double r = 12.0 + std::sqrt (0.3) * 3.01029995663981;
    EXPECT_NEAR (20.0 * std::log10 (std::abs (response (p, 0.1))), r - 3.0103, 1e-3);

    // squared magnitude against the independent evaluation
    for (double w : { 0.0, 0.01, 0.1, 0.3, 2.0 })
        EXPECT_NEAR (p.squaredMagnitudeAt (w), std::norm (response (p, w)), 1e-12 * std::max (1.0, std::norm (response (p, w))));

    // magnitudes in dB with a marker, at a sample rate
    std::vector<float> list { 100.0f, 900.0f, 1200.0f };
    Proto empty;
    // Levels replace the frequencies in the same list, so the list must be refilled before each
    // further query.
    empty.getMagnitudesDb (list, 44100.0, 1000.0f);
    EXPECT_EQ (list, (std::vector<float> { 0.0f, 0.0f, 0.0f }));

    list = { 100.0f, 900.0f, 1200.0f };
    // The marker 1000 takes the place of the nearest entry: 900 is 100 away and 1200 is 200 away.
    // Dividing by the rate then turns 1000 Hz into w = 0.1.
    std::vector<float> expectedFreqs { 100.0f, 1000.0f, 1200.0f };
    p.getMagnitudesDb (list, 10000.0, 1000.0f);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_NEAR (list[i], 10.0 * std::log10 (std::norm (response (p, expectedFreqs[i] / 10000.0))), 1e-4);

    // A marker outside the list's range changes nothing. Inside it, the nearer entry by linear
    // distance gives way, and a tie goes to the lower one: 1500 is 500 from both and replaces
    // 1000, while 1600 replaces 2000.
    for (const auto& [freqs, marker, expected] : { std::tuple { std::vector<float> { 1000.f, 2000.f }, 500.f, std::vector<float> { 1000.f, 2000.f } },
                                                   std::tuple { std::vector<float> { 1000.f, 2000.f }, 5000.f, std::vector<float> { 1000.f, 2000.f } },
                                                   std::tuple { std::vector<float> { 1000.f, 2000.f }, 1500.f, std::vector<float> { 1500.f, 2000.f } },
                                                   std::tuple { std::vector<float> { 1000.f, 2000.f }, 1600.f, std::vector<float> { 1000.f, 1600.f } } })
    {
        auto a = freqs, b = expected;
        p.getMagnitudesDb (a, 44100.0, marker);
        empty.getMagnitudesDb (b, 44100.0);   // 0 dB everywhere: only checks nothing else moved
        // The assignment puts the expected frequencies back, since the call before has overwritten
        // them with levels. This query has no marker, so equality shows that the marker did
        // nothing but swap the entry.
        p.getMagnitudesDb (b = expected, 44100.0);
        EXPECT_EQ (a, b) << marker;
    }

    // -200 dB floor and -1000 for an undefined response
    Proto zero;
    zero.setButterworthLowpass (2, 0.0);
    // A factor of 1e-12 is -240 dB at DC and about 3 dB less at w = 1, well below the floor.
    zero.normalizeGainAt (0.0, 1e-12);
    list = { 1.0f };
    zero.getMagnitudesDb (list, 1.0);
    EXPECT_EQ (list[0], -200.0f);
    Proto pole;
    pole.poleCount = 1;
    // A pole at the origin, queried at w = 0, divides by zero.
    pole.pair (0) = { 0.0, Proto::absent, false, Proto::absent, Proto::absent, false, 1.0, false, false };
    list = { 0.0f };
    pole.getMagnitudesDb (list, 1.0);
    EXPECT_EQ (list[0], -1000.0f);
}

TEST (AnalogPrototype, SpectrumOperationsAgreeWithTheResponse)
{
    Proto p;
    p.setButterworthShelf (3, -9.0);
    p.lowpassToBandpass (0.12, 0.06);
    p.normalizeGainAt (0.12, std::pow (10.0, 9.0 / 20.0));
    // pairsInUse() is also the index of the first free pair, so the pair has to be written before
    // the count grows.
    p.pair (p.pairsInUse()) = dvfx::PoleZeroSection::identity();
    p.poleCount += 2;                                  // an identity pair is skipped

    const int n = 257;
    // The start values 2 and 1 + 0.5j show that spectra are scaled and not overwritten: power by
    // |H|², complex bins by H with its phase.
    std::vector<float> x (n), power (n, 2.0f), re (n, 1.0f), im (n, 0.5f);
    for (int k = 0; k < n; ++k)
        x[(size_t) k] = 0.5f * (float) k / (float) (n - 1);

    dvfx::PowerSpectrum ps { power.data(), n };
    p.applyToPowerSpectrum (x.data(), ps);
    dvfx::ComplexSpectrum cs { re.data(), im.data(), n };
    p.applyToComplexSpectrum (x.data(), cs);

    for (int k = 0; k < n; ++k)
    {
        const auto h = response (p, x[(size_t) k]);
        EXPECT_NEAR (power[(size_t) k] / 2.0, std::norm (h), 1e-4 * std::max (1.0, std::norm (h))) << k;
        const auto expected = h * C (1.0, 0.5);
        EXPECT_NEAR (re[(size_t) k], expected.real(), 1e-4 * std::max (1.0, std::abs (h))) << k;
        EXPECT_NEAR (im[(size_t) k], expected.imag(), 1e-4 * std::max (1.0, std::abs (h))) << k;
    }

    Proto none;
    std::fill (power.begin(), power.end(), 3.0f);
    none.applyToPowerSpectrum (x.data(), ps);
    EXPECT_EQ (power[10], 3.0f);
}

TEST (AnalogPrototype, SetFromAnalogLoadsMatchedAndCorrectionSections)
{
    Proto p;
    p.setButterworthLowpass (13, 0.0);                 // seven sections in use
    p.scaleFrequency (0.2);
    p.normalizeGainAt (0.0, 1.0);

    dvfx::BiquadCascade<24> cascade;
    cascade.setFromAnalog (p);
    // Each analog section yields two digital ones. Order 13 has six complex pairs and one real
    // pole, so 7 sections become 14.
    EXPECT_EQ (cascade.sectionCount, 14);

    for (double x : { 0.0, 0.05, 0.2, 0.3, 0.42, 0.5 })
    {
        // Here x is in cycles per sample: the cascade is read on the unit circle at angle 2πx, the
        // prototype at w = x. The tolerance widens from 0.05 to 0.2 dB above a quarter of the
        // rate, towards Nyquist at 0.5.
        const double digital = 10.0 * std::log10 (std::norm (cascade.responseAt (std::polar (1.0, 2.0 * pi * x))));
        const double analog = 10.0 * std::log10 (p.squaredMagnitudeAt (x));
        EXPECT_NEAR (digital, analog, x <= 0.25 ? 0.05 : 0.2) << x;
    }

    // more sections than half the capacity: cut to fit, never written past the end
    dvfx::BiquadCascade<6> small;
    small.setFromAnalog (p);
    EXPECT_EQ (small.sectionCount, 6);
}

} // namespace
