#pragma once

#include "dvfx/dsp/BiquadCascade.h"
#include "dvfx/dsp/Filter.h"

#include <algorithm>

namespace dvfx
{

/** Base of the filter types realised as a cascade of second-order sections: processing, state,
    ramp and the digital spectrum response come from the cascade; subclasses design the
    sections (updateCoefficients) and answer the magnitude queries. */
template <int Sections, int Channels>
class ConfigurableBiquadCascadeFilter : public Filter
{
public:
    static_assert (Channels == 2, "the cascade holds state for two channels");

    ConfigurableBiquadCascadeFilter() = default;

    void processBlock (juce::AudioBuffer<double>& buffer) override  { processCascade (buffer); }
    void processBlock (juce::AudioBuffer<float>& buffer) override   { processCascade (buffer); }

    void applyToComplexSpectrum (const UnitCircleGrid& grid, ComplexSpectrum& spectrum) const override
    {
        cascade.applyToComplexSpectrum (grid, spectrum);
    }

    void setRampLength (int n) override { cascade.setRampLength (n); }

    void reset (int channels) override
    {
        numChannels = std::clamp (channels, 1, Channels);
        cascade.reset (numChannels);
    }

    void resetState() override
    {
        Filter::resetState();
        cascade.reset (numChannels);
    }

    void advanceRamp() override { cascade.advanceRamp(); }

    double processSample (double x, int channel) override { return cascade.processSample (x, channel); }
    float processSample (float x, int channel) override   { return cascade.processSample (x, channel); }

    /** Loads list sections i at positions offset + count − 1 − i, makes count + offset sections
        active and starts a ramp (sections that would not fit are left out). */
    template <int L>
    void loadSections (const SectionList<L>& list, int offset) noexcept
    {
        offset = std::clamp (offset, 0, Sections);
        const int count = std::clamp (list.count, 0, std::min (L, Sections - offset));

        for (int i = 0; i < count; ++i)
            cascade.setTarget (offset + count - 1 - i, coefficientsFromSection (list.sections[(size_t) i]));

        cascade.sectionCount = count + offset;
        cascade.rampRemaining = cascade.rampLength;
    }

    BiquadCascade<Sections> cascade;

private:
    template <typename T>
    void processCascade (juce::AudioBuffer<T>& buffer)
    {
        if (dirty)
        {
            dirty = false;
            updateCoefficients();
        }

        // taking the write pointers also clears the buffer's is-clear mark
        T* const* channels = buffer.getArrayOfWritePointers();
        cascade.process (channels, buffer.getNumSamples(), std::min (buffer.getNumChannels(), Channels));
    }
};

} // namespace dvfx
