#pragma once

#include "dvfx/dsp/AlignedBuffer.h"
#include "dvfx/dsp/AnalogPrototype.h"
#include "dvfx/dsp/FilterDesign.h"

#include <algorithm>
#include <complex>
#include <new>

namespace dvfx
{

/** The five coefficients of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). */
struct BiquadCoefficients
{
    double a1 = 0.0, a2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0;
};

/** One cascade section: the coefficients in use, their per-sample ramp increment and the
    designed target. Padded to two cache lines. */
struct alignas (64) BiquadSection
{
    BiquadCoefficients current;
    BiquadCoefficients increment { 0.0, 0.0, 0.0, 0.0, 0.0 };
    BiquadCoefficients target;
};

/** Direct form I state of one section on one channel: the last two inputs and outputs. */
struct BiquadState
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

/** Converts a digital pole/zero section into polynomial coefficients. */
BiquadCoefficients coefficientsFromSection (const PoleZeroSection& section) noexcept;

namespace biquad_detail
{
    // The capacity-independent kernels behind BiquadCascade. `state1` is the state array of
    // channel 1 (channel 0's array plus the section capacity).
    void process (BiquadSection* sections, BiquadState* state0, BiquadState* state1, int count,
                  int& rampRemaining, double* const* channels, int numSamples, int numChannels) noexcept;
    void process (BiquadSection* sections, BiquadState* state0, BiquadState* state1, int count,
                  int& rampRemaining, float* const* channels, int numSamples, int numChannels) noexcept;
    double processSample (const BiquadSection* sections, BiquadState* state, int count, double x) noexcept;
    void applyToComplexSpectrum (const BiquadSection* sections, int count,
                                 const UnitCircleGrid& grid, ComplexSpectrum& spectrum) noexcept;
    std::complex<double> responseAt (const BiquadSection* sections, int count, std::complex<double> z) noexcept;

    // The single-precision ramp kernel of one section on two channels; stores both states and
    // the advanced coefficients.
    void processRampedStereo (BiquadSection& section, BiquadState& state0, BiquadState& state1,
                              float* left, float* right, int n) noexcept;
}

/** A cascade of up to N second-order sections in direct form I, double precision, for one or two
    channels, with a linear coefficient ramp: every new design glides from the coefficients in
    use to the new targets over `rampLength` samples; only `reset` snaps.

    Section positions: a design's list section i is stored at position count - 1 - i. The block
    operation runs positions 0 upwards (each over the whole block), the per-sample operation from
    the highest position down; both compute the same cascade.

    Not thread-safe: the owner must not load or reset a design while `process` runs. */
template <int N>
class BiquadCascade
{
public:
    static_assert (N >= 1);
    static constexpr int capacity = N;
    static constexpr int maxChannels = 2;

    BiquadCascade()
    {
        sections = static_cast<BiquadSection*> (alignedAllocate (sizeof (BiquadSection) * N, 64));
        for (int i = 0; i < N; ++i)
            new (sections + i) BiquadSection();

        try
        {
            states = static_cast<BiquadState*> (alignedAllocate (sizeof (BiquadState) * 2 * N, 64));
        }
        catch (...)
        {
            alignedFree (sections);
            throw;
        }

        for (int i = 0; i < 2 * N; ++i)
            new (states + i) BiquadState();
    }

    ~BiquadCascade()
    {
        alignedFree (sections);
        alignedFree (states);
    }

    BiquadCascade (const BiquadCascade&) = delete;
    BiquadCascade& operator= (const BiquadCascade&) = delete;

    /** Ramp length of the following designs; lengths below 1 count as 1. A ramp in progress
        keeps its increments and remaining count. */
    void setRampLength (int n) noexcept
    {
        rampLength = std::max (1, n);
        rampStep = 1.0 / static_cast<double> (rampLength);
    }

    /** Loads a design of digital sections as new targets and starts a full ramp from the
        coefficients in use. A list count beyond the capacity is clamped to the capacity. */
    template <int L>
    void setSections (const SectionList<L>& list) noexcept
    {
        const int count = std::clamp (list.count, 0, std::min (L, N));

        for (int i = 0; i < count; ++i)
            setTarget (count - 1 - i, coefficientsFromSection (list.sections[(size_t) i]));

        sectionCount = count;
        rampRemaining = rampLength;
    }

    /** Converts an analogue prototype (roots in cycles per sample) and loads it: every section
        in use gives a matched digital section and its correction; the matched sections come
        first, then the corrections, in prototype order. Prototypes with more sections than half
        the capacity are cut to fit. */
    template <int S>
    void setFromAnalog (const AnalogPrototype<S>& prototype) noexcept
    {
        const int n = std::min (prototype.pairsInUse(), N / 2);
        SectionList<2 * S> list;
        list.clear();

        for (int k = 0; k < n; ++k)
        {
            const auto designed = designMatchedSectionPair (prototype.pair (k));
            list.sections[(size_t) k] = designed.main;
            list.sections[(size_t) (n + k)] = designed.correction;
        }

        list.count = 2 * n;
        setSections (list);
    }

    /** Clears the state of the first numChannels channels (1 or 2) of the sections in use, makes
        their targets current and ends any ramp. */
    void reset (int numChannels = 2) noexcept
    {
        const int count = activeCount();
        numChannels = std::clamp (numChannels, 0, 2);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < count; ++i)
                states[ch * N + i] = BiquadState();

        for (int i = 0; i < count; ++i)
            sections[i].current = sections[i].target;

        rampRemaining = 0;
    }

    /** One ramp step, for callers that process sample by sample. */
    void advanceRamp() noexcept
    {
        if (rampRemaining < 1)
            return;

        const int count = activeCount();
        for (int i = 0; i < count; ++i)
        {
            auto& c = sections[i].current;
            const auto& d = sections[i].increment;
            c.a1 += d.a1; c.a2 += d.a2; c.b0 += d.b0; c.b1 += d.b1; c.b2 += d.b2;
        }
        --rampRemaining;
    }

    /** One sample of one channel (0 or 1) through the sections in use, without a ramp step. */
    double processSample (double x, int channel) noexcept
    {
        return biquad_detail::processSample (sections, states + std::clamp (channel, 0, 1) * N, activeCount(), x);
    }

    /** The same in double precision, widened once and rounded once. */
    float processSample (float x, int channel) noexcept
    {
        return static_cast<float> (processSample (static_cast<double> (x), channel));
    }

    /** Filters numChannels (1 or 2; more are left untouched) channels of numSamples samples in
        place, stepping the ramp once per sample. */
    void process (double* const* channels, int numSamples, int numChannels) noexcept
    {
        biquad_detail::process (sections, states, states + N, activeCount(), rampRemaining, channels, numSamples, numChannels);
    }

    /** Single-precision samples; every section's output is rounded to float as it is written. */
    void process (float* const* channels, int numSamples, int numChannels) noexcept
    {
        biquad_detail::process (sections, states, states + N, activeCount(), rampRemaining, channels, numSamples, numChannels);
    }

    /** Multiplies a complex spectrum by the response of the designed (target) coefficients. */
    void applyToComplexSpectrum (const UnitCircleGrid& grid, ComplexSpectrum& spectrum) const noexcept
    {
        biquad_detail::applyToComplexSpectrum (sections, activeCount(), grid, spectrum);
    }

    /** The designed cascade's transfer function at z (1 with no section in use, 0 where the
        denominator vanishes). */
    std::complex<double> responseAt (std::complex<double> z) const noexcept
    {
        return biquad_detail::responseAt (sections, activeCount(), z);
    }

    /** Copies another cascade's section count and designed targets; coefficients in use,
        increments, ramp and state stay. */
    template <int M>
    void copyDesign (const BiquadCascade<M>& other) noexcept
    {
        const int count = std::clamp (other.sectionCount, 0, std::min (M, N));
        for (int i = 0; i < count; ++i)
            sections[i].target = other.section (i).target;
        sectionCount = count;
    }

    /** Sets the target of one position and its increment from the coefficients in use. */
    void setTarget (int index, const BiquadCoefficients& t) noexcept
    {
        auto& s = sections[index];
        s.target = t;
        s.increment = { (t.a1 - s.current.a1) * rampStep, (t.a2 - s.current.a2) * rampStep,
                        (t.b0 - s.current.b0) * rampStep, (t.b1 - s.current.b1) * rampStep,
                        (t.b2 - s.current.b2) * rampStep };
    }

    const BiquadSection& section (int index) const noexcept  { return sections[index]; }
    BiquadSection& section (int index) noexcept              { return sections[index]; }
    const BiquadState& state (int channel, int index) const noexcept { return states[channel * N + index]; }
    BiquadState& state (int channel, int index) noexcept      { return states[channel * N + index]; }

    /** Sections in use, clamped to the capacity (owners may write `sectionCount` directly). */
    int activeCount() const noexcept { return std::clamp (sectionCount, 0, N); }

    int sectionCount = 0;
    int rampRemaining = 0;
    int rampLength = 32;
    double rampStep = 1.0 / 32.0;

private:
    BiquadSection* sections = nullptr;
    BiquadState* states = nullptr;
};

} // namespace dvfx
