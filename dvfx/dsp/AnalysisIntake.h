#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace dvfx
{

// How an analysis node turns a channel pair into the one channel it analyses.
enum class MonoMode
{
    firstChannel = 1, // channel 0 alone
    sumOfPair = 2     // channel 0 + channel 1 (not halved)
};

// Converts numSamples samples from startSample of the source's first channel (or the sum of its
// first two channels) into channel 0 of destination, in single precision. The destination keeps
// its size; at most its length is converted, and the count converted is returned. Allocates
// nothing, so the audio thread can call it.
inline int toMonoFloat (const juce::AudioBuffer<double>& source, int firstChannel, int startSample, int numSamples, MonoMode mode,
                        juce::AudioBuffer<float>& destination) noexcept
{
    if (destination.getNumChannels() < 1 || firstChannel < 0 || firstChannel >= source.getNumChannels())
        return 0;

    const int n = std::clamp (std::min (numSamples, source.getNumSamples() - startSample), 0, destination.getNumSamples());
    float* out = destination.getWritePointer (0);
    const double* a = source.getReadPointer (firstChannel, startSample);

    if (mode == MonoMode::sumOfPair && firstChannel + 1 < source.getNumChannels())
    {
        const double* b = source.getReadPointer (firstChannel + 1, startSample);
        for (int i = 0; i < n; ++i)
            out[i] = (float) (a[i] + b[i]);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            out[i] = (float) a[i];
    }
    return n;
}

} // namespace dvfx
