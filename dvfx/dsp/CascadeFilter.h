#pragma once

#include "dvfx/dsp/BiquadCascade.h"
#include "dvfx/dsp/Filter.h"

#include <algorithm>

namespace dvfx
{

/** A filter whose audio runs through one cascade of second-order sections: block and sample
    processing, state, channel count and coefficient ramp come from the cascade; subclasses
    design the sections (updateCoefficients) and answer the magnitude queries. */
template <int Sections, int Channels>
class CascadeFilter : public Filter
{
public:
    static_assert (Channels == 2, "the cascade holds state for two channels");

    void processBlock (juce::AudioBuffer<double>& buffer) override  { processCascade (buffer); }
    void processBlock (juce::AudioBuffer<float>& buffer) override   { processCascade (buffer); }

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

    BiquadCascade<Sections> cascade;

private:
    template <typename T>
    void processCascade (juce::AudioBuffer<T>& buffer)
    {
        redesignIfDirty();

        // taking the write pointers also clears the buffer's is-clear mark
        T* const* channels = buffer.getArrayOfWritePointers();
        cascade.process (channels, buffer.getNumSamples(), std::min (buffer.getNumChannels(), Channels));
    }
};

} // namespace dvfx
