/*
 * Designs the filter shapes of the variable bands. In a subclass's updateCoefficients, inputs are
 * clamped, a Butterworth prototype with its cutoff at 1 is built, transformed to the wanted shape
 * and frequency (in cycles per sample), set to a known level, and matched by the cascade through
 * setFromAnalog. The same prototype answers the display queries, so sound and curve stem from one
 * design. The tilt shelf above order 16 departs from this path: it loads bilinear sections itself
 * and corrects their magnitude in its own applyToComplexSpectrum.
 */
#include "dvfx/dsp/VariFilter.h"

#include "product/definitions/Ranges.h"

#include <cmath>
#include <numbers>

namespace dvfx
{
namespace
{
    // NaN has to be caught first: its comparisons are all false, so std::clamp would hand it
    // straight back. Infinities need no test and end at lo or hi.
    double clampOr (double v, double lo, double hi, double fallback) noexcept
    {
        if (std::isnan (v))
            return fallback;
        return std::clamp (v, lo, hi);
    }

    // 10^(dB/20), exactly 0 at −200 dB and below.
    double levelFactor (double dB) noexcept
    {
        return dB <= -200.0 ? 0.0 : std::pow (10.0, dB / 20.0);
    }
} // namespace

VariFilter::VariFilter()
{
    prototype.clear();
    digitalSections.clear();
    intOrder = static_cast<int> (order);
}

double VariFilter::designFrequency() const noexcept
{
    return clampOr (frequency, pr::filterFreq.getMinimum(), pr::filterFreq.getMaximum(), 1000.0);
}

// At 1000 Hz and 48 kHz this gives 0.0208. An unset, negative or non-finite inverse rate fails the
// test (NaN too, as it is not above 0) and the design assumes 44.1 kHz, the rate getMagnitudes
// falls back to as well.
double VariFilter::normalisedFrequency() const noexcept
{
    const double f = designFrequency();
    const double x = f * inverseSampleRate;
    return (x > 0.0 && std::isfinite (x)) ? x : f / 44100.0;
}

double VariFilter::designGain() const noexcept
{
    return clampOr (gain, pr::filterGain.getMinimum(), pr::filterGain.getMaximum(), 0.0);
}

double VariFilter::designBandwidth() const noexcept
{
    return clampOr (bandwidth, pr::filterBandwidth.getMinimum(), pr::filterBandwidth.getMaximum(), 1.0);
}

void VariFilter::applyAnalogResponse (const float* frequencies, ComplexSpectrum& spectrum) const
{
    prototype.applyToComplexSpectrum (frequencies, spectrum);
}

void VariFilter::applyToPowerSpectrum (const float* frequencies, PowerSpectrum& spectrum) const
{
    prototype.applyToPowerSpectrum (frequencies, spectrum);
}

void VariFilter::setOrder (double n)
{
    Filter::setOrder (n);
    intOrder = static_cast<int> (clampOrder (n));
}

// The cast is to the common base, so a filter of another variable shape is accepted too. Taking
// the finished design over saves computing it again.
bool VariFilter::copyStateFrom (const Filter& other)
{
    const auto* source = dynamic_cast<const VariFilter*> (&other);
    if (source == nullptr || source == this)
        return false;

    prototype = source->prototype;
    cascade.copyDesign (source->cascade);
    intOrder = source->intOrder;
    return true;
}

void VariFilter::getMagnitudes (std::vector<float>& list)
{
    prototype.getMagnitudesDb (list, sampleRate > 0.0 ? sampleRate : 44100.0, markerFrequency());
}

//==================================================================================================
float VariFilterLowpass::markerFrequency() const
{
    // The marker appears only above 6 dB of resonance; at exactly 6 dB there is none.
    return designGain() > 6.0 ? static_cast<float> (designFrequency()) : 0.0f;
}

void VariFilterLowpass::updateCoefficients()
{
    const int n = designOrder();
    const double K = designGain();
    double x = normalisedFrequency();

    if (n < 2)
    {
        // The constant is 1/(20·log10 2), so the factor is 10^(K/20): −6.02 dB halves the cutoff.
        // A first-order slope falls as 1/f, so far above the cutoff the response drops by the same
        // 6.02 dB.
        if (K < 0.0)
            x *= std::exp2 (K * 0.16609640474436876);
        prototype.setButterworthLowpass (1, 0.0);
        prototype.scaleFrequency (x);
        prototype.normalizeGainAt (0.0, 1.0);
        prototype.appendResonancePeak (x, K);
    }
    else
    {
        // From order 2 on the gain goes into the prototype itself; setting DC back to 1 afterwards
        // keeps the pass band at 0 dB whatever the gain did there.
        prototype.setButterworthLowpass (n, K);
        prototype.scaleFrequency (x);
        prototype.normalizeGainAt (0.0, 1.0);
    }

    cascade.setFromAnalog (prototype);
}

float VariFilterHighpass::markerFrequency() const
{
    return designGain() > 6.0 ? static_cast<float> (designFrequency()) : 0.0f;
}

void VariFilterHighpass::updateCoefficients()
{
    const int n = designOrder();
    const double K = designGain();
    double x = normalisedFrequency();

    if (n < 2)
    {
        // Mirror of the low pass: the sign is reversed, so −6.02 dB doubles the cutoff and lowers
        // the response far below it by 6.02 dB.
        if (K < 0.0)
            x *= std::exp2 (-K * 0.16609640474436876);
        prototype.setButterworthLowpass (1, 0.0);
        // The inversion exchanges low and high about frequency 1, so it has to come before
        // scaling, while the cutoff still lies there. DC cannot serve as the level reference here,
        // since a high pass has no output at DC.
        prototype.lowpassToHighpass();
        prototype.scaleFrequency (x);
        prototype.appendResonancePeak (x, K);
    }
    else
    {
        prototype.setButterworthLowpass (n, K);
        prototype.lowpassToHighpass();
        prototype.scaleFrequency (x);
    }

    cascade.setFromAnalog (prototype);
}

void VariFilterBandpass::updateCoefficients()
{
    const double x = normalisedFrequency();
    // For anything at or below the range, clampOr returns this very minimum, so the exact
    // comparison below is dependable.
    const double K = designGain();
    // the bottom of the gain range stands for "off": a level far below anything audible
    const double L = K == static_cast<double> (pr::filterGain.getMinimum()) ? -175.0 : K;
    // Lower band edge, half the bandwidth below the centre: two octaves give x / 2, with the upper
    // edge at 2x.
    const double xl = x * std::exp2 (-designBandwidth() * 0.5);

    // The band transform doubles the pole count, hence the half order: order 4 starts from two
    // poles and ends with four. Odd orders round up, so 3 also ends with four.
    prototype.setButterworthLowpass (halfOrder(), 0.0);
    prototype.lowpassToBandpass (x, xl);
    // The "off" level of −175 dB lies above levelFactor's −200 dB limit, so it scales by about
    // 1.8e-9 and not by 0.
    prototype.normalizeGainAt (x, levelFactor (L));
    cascade.setFromAnalog (prototype);
}

void VariFilterBandpass::setDefaults()
{
    applyDefaults (2.0, 1000.0, 0.0, 2.0);
    updateCoefficients();
}

void VariFilterBandstop::updateCoefficients()
{
    const double x = normalisedFrequency();
    const double xl = x * std::exp2 (-designBandwidth() * 0.5);

    prototype.setButterworthLowpass (halfOrder(), 0.0);
    // The band transform maps the prototype's DC to the centre x. Inverting first puts the high
    // pass's zero there, which makes the notch; the level is therefore fixed at DC, as the centre
    // has none.
    prototype.lowpassToHighpass();
    prototype.lowpassToBandpass (x, xl);
    prototype.normalizeGainAt (0.0, 1.0);
    cascade.setFromAnalog (prototype);
}

void VariFilterPeak::updateCoefficients()
{
    const double x = normalisedFrequency();
    const double K = designGain();
    const double xl = x * std::exp2 (-designBandwidth() * 0.5);

    // The shelf gets −K because its DC end becomes the centre of the band. With the centre set to
    // +K dB, the frequencies far from it come back to 0 dB.
    prototype.setButterworthShelf (halfOrder(), -K);
    prototype.lowpassToBandpass (x, xl);
    prototype.normalizeGainAt (x, levelFactor (K));
    cascade.setFromAnalog (prototype);
}

void VariFilterLowshelf::updateCoefficients()
{
    const double K = designGain();
    // A shelf crosses half its gain at the corner, so fixing K/2 there settles both ends: for K =
    // 5 the corner is at 2.5 dB, DC at 5 dB and the top at 0 dB.
    prototype.setButterworthShelf (designOrder(), -K);
    prototype.scaleFrequency (normalisedFrequency());
    prototype.normalizeGainAt (normalisedFrequency(), levelFactor (K * 0.5));
    cascade.setFromAnalog (prototype);
}

void VariFilterLowshelf::setDefaults()
{
    applyDefaults (4.0, 666.0, 5.0, 1.0);
    updateCoefficients();
}

void VariFilterHighshelf::updateCoefficients()
{
    const double K = designGain();
    // As the low shelf with the sign reversed: DC stays at 0 dB and the top reaches K.
    prototype.setButterworthShelf (designOrder(), K);
    prototype.scaleFrequency (normalisedFrequency());
    prototype.normalizeGainAt (normalisedFrequency(), levelFactor (K * 0.5));
    cascade.setFromAnalog (prototype);
}

void VariFilterHighshelf::setDefaults()
{
    applyDefaults (4.0, 1500.0, 5.0, 1.0);
    updateCoefficients();
}

//==================================================================================================
void VariFilterTiltshelfMx::updateCoefficients()
{
    const double K = designGain();
    const double x = normalisedFrequency();

    // Tests intOrder itself, since designOrder() stops at 16 and could not select the elliptic
    // design.
    if (intOrder <= 16)
    {
        // The shelf spans 2K and has unit gain at the corner, which splits it evenly: K = 3.01
        // runs from −3.01 dB to +3.01 dB.
        prototype.setButterworthShelf (designOrder(), 2.0 * K);
        prototype.scaleFrequency (x);
        prototype.normalizeGainAt (x, 1.0);
        cascade.setFromAnalog (prototype);
        return;
    }

    // Fixed high-order design: a prewarped ten-pole elliptic shelf made digital by the bilinear
    // transform and loaded twice, so the tilt spans twice one shelf's gain.
    const double w = std::tan (std::numbers::pi * std::min (x, 0.4999));
    // The cap at 0.4999 keeps w finite, as the tangent has a pole at half the sample rate; at the
    // cap w is about 3183.
    prototype.setEllipticShelf (K);
    prototype.scaleFrequency (w);
    prototype.normalizeGainAt (w, 1.0);

    digitalSections.clear();
    for (int i = 0; i < 5; ++i)
        digitalSections.sections[(size_t) i] = bilinearSection (prototype.pair (i));
    // The count stays at 5 while loading, so that the two calls fill cascade sections 0 to 4 and 5
    // to 9.
    digitalSections.count = 5;
    loadSections (digitalSections, 0);
    loadSections (digitalSections, 5);

    // The displayed response comes from the same shelf at the unwarped frequency, doubled.
    prototype.setEllipticShelf (K);
    // The digital sections are already taken from the warped design, so the prototype can be
    // overwritten.
    prototype.scaleFrequency (x);
    prototype.normalizeGainAt (x, 1.0);
    for (int i = 0; i < 5; ++i)
    {
        prototype.pair (5 + i) = prototype.pair (i);
        digitalSections.sections[(size_t) (5 + i)] = digitalSections.sections[(size_t) i];
    }
    prototype.poleCount = 20;
    digitalSections.count = 10;
}

void VariFilterTiltshelfMx::setDefaults()
{
    applyDefaults (4.0, 1000.0, 3.01, 1.0);
    updateCoefficients();
}

void VariFilterTiltshelfMx::applyToComplexSpectrum (const UnitCircleGrid& grid, ComplexSpectrum& spectrum) const
{
    if (intOrder <= 16)
    {
        VariFilter::applyToComplexSpectrum (grid, spectrum);
        return;
    }

    const int numBins = std::min (grid.numBins, spectrum.numBins);
    if (numBins <= 0 || grid.cosines == nullptr || grid.sines == nullptr || spectrum.real == nullptr || spectrum.imag == nullptr)
        return;

    // Single-precision arc cosine of |v| (polynomial fit) and the arc sine derived from it.
    const auto acosAbs = [] (float v)
    {
        // The root carries the steep end of the arc cosine, which a polynomial alone fits badly;
        // at a = 1 the result is exactly 0.
        const float a = std::abs (v);
        return std::sqrt (1.0f - a) * (1.5707964f - 0.2121144f * a + 0.074261f * a * a - 0.0187293f * a * a * a);
    };
    constexpr float halfPi = 1.5707964f, pi = 3.1415927f, inv2Pi = 0.15915494f;
    bool fromCosine = false;

    // The digital phase with the prototype's magnitude.
    for (int k = 0; k < numBins; ++k)
    {
        const float c = grid.cosines[k], s = grid.sines[k];
        const auto H = cascade.responseAt ({ static_cast<double> (c), static_cast<double> (s) });
        const double P = std::norm (H);
        // Written to skip NaN as well as 0; such a bin stays unfiltered, and the division by P
        // below is never by zero.
        if (! (P > 0.0))
            continue;

        // Near DC the cosine is almost flat and loses the angle to rounding, so the sine is used
        // until it passes 0.02. The switch then stays on: towards half the sample rate the sine
        // falls again and would give the wrong, smaller angle. This relies on bins rising from DC.
        if (! fromCosine && s > 0.02f)
            fromCosine = true;

        float angle;
        if (fromCosine)
            angle = c >= 0.0f ? acosAbs (c) : pi - acosAbs (c);
        else
            angle = s >= 0.0f ? halfPi - acosAbs (s) : acosAbs (s) - halfPi;

        // Cycles per sample, the prototype's unit: c = 0 and s = 1 give 0.25.
        const double nu = static_cast<double> (angle * inv2Pi);
        const double A = prototype.squaredMagnitudeAt (nu);
        const auto h = H * std::sqrt (A / P);
        // Both parts are read before either is written, as each result needs the two old values.
        const double re = spectrum.real[k], im = spectrum.imag[k];
        spectrum.real[k] = static_cast<float> (h.real() * re - h.imag() * im);
        spectrum.imag[k] = static_cast<float> (h.imag() * re + h.real() * im);
    }
}

} // namespace dvfx
