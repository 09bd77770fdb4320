#pragma once

#include "dvfx/dsp/DelayLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cmath>

namespace dvfx
{

// Cross-fades between the processed signal (the wet path) and a copy of the input delayed by the
// processor's latency (the dry path), for the host's bypass and the processor's own forced bypass.
// Fades last `fadeSeconds`; a reversal in the middle of a fade starts a fresh fade of full length
// from the gain reached. After the wet path (re)starts from the bypassed state, the output stays
// dry until the wet path has run for `latency` samples, so that its output is valid.
//
// Everything runs on the audio thread except the two request flags and the published "dry
// reached" state, which the message thread uses.
class BypassCrossfader
{
public:
    // Channels with a dry path: stereo main input and output plus a stereo sidechain. Channels
    // beyond these keep whatever the wet path (or the host, while bypassed) left in them.
    static constexpr int maxChannels = 4;

    // From prepareToPlay: clears both requests, jumps to active or bypassed without a fade,
    // restarts the dry delays and sizes the dry buffers for blocks of up to blockSize samples.
    void reset(double newSampleRate, int newBlockSize, bool startBypassed);

    // Sizes the dry buffers and reserves the dry delays for blocks of up to blockSize samples at
    // this sample rate, without touching the fade state. Not on the audio thread.
    void prepareBuffers(double newSampleRate, int newBlockSize);

    // The delay of the dry path; changing it restarts the dry delays (silence, then the input).
    void setLatency(int samples);
    int getLatency() const noexcept { return latency; }

    // Processes one block: `wet (buffer, midi)` runs the wet path in place, `fadeFinished ()` is
    // called in the block in which a cross-fade ends.
    template <typename Sample, typename Wet, typename Finished>
    void process(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi, Wet&& wet, Finished&& fadeFinished);

    double getRampLength() const noexcept { return rampLength; }
    double getWetGain() const noexcept { return wetGain; }
    double getRampRemaining() const noexcept { return rampRemaining; }

    // True when the output has fully reached the dry path (no fade left and a wet gain of
    // exactly 0). Published after every block for the message thread.
    bool hasReachedDry() const noexcept { return dryReached.load(std::memory_order_acquire); }

    // Guard of the block path: set while the cross-fader runs, so that the block path knows the
    // call it receives from the cross-fader is the wet-path call. Audio thread only.
    bool reentryGuard = false;

    // The processor's own bypass request and the request to end it; set from either thread.
    std::atomic<bool> forcedBypass { false };
    std::atomic<bool> fadeInRequested { false };

    // The state the cross-fader moves towards in the next block. Audio thread only.
    bool bypassTarget = false;

    float fadeSeconds = 0.05f;

private:
    template <typename Sample>
    juce::AudioBuffer<Sample>& dryBuffer() noexcept;
    template <typename Sample>
    std::array<BasicDelayLine<Sample>, maxChannels>& delays() noexcept;

    void publishState() noexcept
    {
        dryReached.store(rampRemaining <= 0.0 && wetGain == 0.0, std::memory_order_release);
    }

    double sampleRate = 44100.0;
    int blockSize = 0;
    int latency = 0;
    int wetSamples = 0;
    double wetGain = 1.0;
    double wetGainTarget = 1.0;
    double gainStep = 0.0;
    double rampRemaining = 0.0;
    double rampLength = 1024.0;
    std::atomic<bool> dryReached { false };

    juce::AudioBuffer<float> dryFloat;
    juce::AudioBuffer<double> dryDouble;
    std::array<DelayLineFloat, maxChannels> delaysFloat;
    std::array<DelayLine, maxChannels> delaysDouble;
};

//==================================================================================================
template <>
inline juce::AudioBuffer<float>& BypassCrossfader::dryBuffer<float>() noexcept
{
    return dryFloat;
}
template <>
inline juce::AudioBuffer<double>& BypassCrossfader::dryBuffer<double>() noexcept
{
    return dryDouble;
}
template <>
inline std::array<DelayLineFloat, BypassCrossfader::maxChannels>& BypassCrossfader::delays<float>() noexcept
{
    return delaysFloat;
}
template <>
inline std::array<DelayLine, BypassCrossfader::maxChannels>& BypassCrossfader::delays<double>() noexcept
{
    return delaysDouble;
}

template <typename Sample, typename Wet, typename Finished>
void BypassCrossfader::process(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi, Wet&& wet,
                               Finished&& fadeFinished)
{
    const int n = buffer.getNumSamples();
    const int dryChannels = juce::jmin(buffer.getNumChannels(), maxChannels);
    auto& dry = dryBuffer<Sample>();
    auto& lines = delays<Sample>();

    // The content is rewritten below; within the prepared size this never reallocates.
    dry.setSize(dryChannels, n, false, false, true);
    for (int c = 0; c < dryChannels; ++c)
    {
        if (buffer.hasBeenCleared())
            dry.clear(c, 0, n);
        else
            dry.copyFrom(c, 0, buffer, c, 0, n);
        lines[(size_t) c].process(dry.getWritePointer(c), n);
    }

    const bool bypassed = bypassTarget;
    const double target = bypassed ? 0.0 : 1.0;
    if (target != wetGainTarget)
    {
        wetGainTarget = target;
        gainStep = (target - wetGain) / rampLength;
        rampRemaining = rampLength;
    }

    const int r = (int) rampRemaining;
    const auto copyDry = [&] {
        for (int c = 0; c < dryChannels; ++c)
            buffer.copyFrom(c, 0, dry, c, 0, n);
    };

    if (r <= 0)
    {
        if (bypassed)
        {
            wetSamples = 0;
            copyDry();
        }
        else
        {
            wet(buffer, midi);
            wetSamples += n;
        }
        publishState();
        return;
    }

    wet(buffer, midi);
    const int oldWetSamples = wetSamples;
    wetSamples += n;

    if (oldWetSamples < latency)
    {
        copyDry();
        publishState();
        return;
    }

    const int m = juce::jmin(r, n);
    const double g0 = wetGain;
    rampRemaining = juce::jmax(0.0, rampRemaining - m);
    wetGain = wetGainTarget - rampRemaining * gainStep;

    // Sample k of the m fading samples gets start + k * (end - start) / m, computed afresh for
    // every sample (an accumulated step would let wet and dry gains drift apart).
    const double step = (wetGain - g0) / m;
    for (int c = 0; c < dryChannels; ++c)
    {
        Sample* w = buffer.getWritePointer(c);
        Sample* d = dry.getWritePointer(c);
        for (int k = 0; k < m; ++k)
        {
            const double g = g0 + k * step;
            w[k] *= (Sample) g;
            d[k] *= (Sample) (1.0 - g);
        }
        if (m < n)
        {
            if (bypassed)
                buffer.clear(c, m, n - m);
            else
                dry.clear(c, m, n - m);
        }
        buffer.addFrom(c, 0, dry, c, 0, n);
    }

    if (m == r)
    {
        publishState();
        fadeFinished();
        if (bypassed)
            wetSamples = 0;
        return;
    }
    publishState();
}

} // namespace dvfx
