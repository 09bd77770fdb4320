/*
 * Crossfades two signals in place with one mix value and leaves the sum in the direct channels.
 * The block is split at parameter events: applyParameter turns a mix value into targets for two
 * gain ramps, and processSegment scales and adds the samples in between. The ramps keep their
 * state across segments and blocks. With a compensation node set, the events are made before any
 * mixing, so that the node's work can be put off while the direct signal is silent.
 */
#include "dvfx/shapers/NLPassthroughMixer.h"

#include "dvfx/core/AudioProcessorGraphTS.h"

#include <algorithm>

namespace dvfx
{

NLPassthroughMixerProc::NLPassthroughMixerProc(AudioProcessorGraphTS* g) : NodeProc(g, 5, 2)
{
    params.setOwner(this);
    auto& slot = params[0];
    slot.inputChannel = 4;
    slot.paramIndex = 0;
    slot.modulationDepth = 1.0f;
    slot.setRampTime(0.05);
    slot.setValue(0.0f);
}

NLPassthroughMixerProc::~NLPassthroughMixerProc() = default;

double NLPassthroughMixerProc::mixForSettings(double dryWetPercent, bool soloDirect, bool soloShaped) noexcept
{
    // Both switches on cancel each other, just like both off, and the percentage counts: 25 gives
    // 0.25, 150 gives 1, NaN gives 0.
    if (soloDirect != soloShaped)
        return soloShaped ? 1.0 : 0.0;
    const double m = dryWetPercent * 0.01;
    return m > 1.0 ? 1.0 : m >= 0.0 ? m : 0.0;
}

void NLPassthroughMixerProc::setParameter(int index, double value)
{
    // No clamp is needed here: applyParameter limits the value to 0..1 after smoothing and
    // modulation.
    if (index == 0)
        params.setTarget(0, value);
}

void NLPassthroughMixerProc::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    params.prepare(sampleRate, maximumBlockSize);
    // The cast drops any fraction, and a very low rate still gets a length of 1; 44100 Hz gives
    // 441 samples.
    const double length = std::max(1.0, (double) (int) (sampleRate * 0.01));
    directGain.length = length;
    shapedGain.length = length;
}

void NLPassthroughMixerProc::applyParameter(int, double value) noexcept
{
    const double m = value > 1.0 ? 1.0 : value >= 0.0 ? value : 0.0; // NaN gives 0
    directGain.setTarget(1.0 - m);
    shapedGain.setTarget(m);
}

void NLPassthroughMixerProc::applyGainRamp(juce::AudioBuffer<double>& span, GainRamp& ramp, int first, bool stereo) noexcept
{
    const int n = span.getNumSamples();
    const int numChannels = stereo ? 2 : 1;
    // A mono segment ends at channel 2, so asking for first + 1 with first = 2 would reach past
    // its channels.
    double* ch[2] = { span.getWritePointer(first), stereo ? span.getWritePointer(first + 1) : nullptr };

    if (ramp.remaining <= 0.0)
    {
        if (ramp.currentGain != 1.0)
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::multiply(ch[c], ramp.currentGain, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        if (ramp.remaining > 0.0)
        {
            ramp.remaining -= 1.0;
            // Counting back from the target avoids summed rounding and lands on it exactly: with
            // target 1, increment 0.25 and remaining 4, the gains are 0.25, 0.5, 0.75, 1.
            ramp.currentGain = ramp.targetGain - ramp.remaining * ramp.increment;
        }
        for (int c = 0; c < numChannels; ++c)
            ch[c][i] *= ramp.currentGain;
    }
}

void NLPassthroughMixerProc::processSegment(juce::AudioBuffer<double>& segment, double) noexcept
{
    if (segment.getNumSamples() <= 0)
        return;
    if (directGain.remaining <= 0.0 && shapedGain.remaining <= 0.0)
    {
        // Steady gains: scaling both pairs and adding them, in one pass. A gain of 1 multiplies
        // exactly, so the results are those of leaving such a pair unscaled.
        const int n = segment.getNumSamples();
        const double gd = directGain.currentGain, gs = shapedGain.currentGain;
        if (gd == 0.0 && gs == 1.0)
        {
            // Only the shaped pair is heard: direct * 0 + shaped is the shaped sample itself for
            // the finite direct samples the graph carries (up to the sign of a zero sum, which
            // the sanitised output no longer has), so the pair is copied.
            for (int c = 0; c < (stereoSpans ? 2 : 1); ++c)
                juce::FloatVectorOperations::copy(segment.getWritePointer(c), segment.getReadPointer(c + 2), n);
            return;
        }
        for (int c = 0; c < (stereoSpans ? 2 : 1); ++c)
        {
            double* out = segment.getWritePointer(c);
            const double* shaped = segment.getReadPointer(c + 2);
            for (int i = 0; i < n; ++i)
                out[i] = out[i] * gd + shaped[i] * gs;
        }
        return;
    }
    // One gain may rest while the other still ramps; applyGainRamp handles either case. Both
    // signals must be scaled before the add, which overwrites the shaped channels too.
    applyGainRamp(segment, directGain, 0, stereoSpans);
    applyGainRamp(segment, shapedGain, 2, stereoSpans);
    const int n = segment.getNumSamples();
    juce::FloatVectorOperations::add(segment.getWritePointer(0), segment.getReadPointer(2), n);
    if (stereoSpans)
        juce::FloatVectorOperations::add(segment.getWritePointer(1), segment.getReadPointer(3), n);
}

void NLPassthroughMixerProc::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (getNumConnectedInputs() < 1 || getNumConnectedOutputs() < 1)
        return;
    stereoSpans = graph == nullptr || graph->isStereo();
    // The shaped signal starts at channel 2 in mono as well, so three channels are needed and
    // channel 1 is left alone.
    const int numChannels = stereoSpans ? 4 : 3;
    if (buffer.getNumChannels() < numChannels)
        return;
    const double blockTime = graph != nullptr ? graph->getBlockTime() : 0.0;
    if (directCompensation == nullptr)
    {
        params.processWithEvents(*this, numChannels, buffer, blockTime);
        return;
    }

    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;
    // directSilentThroughBlock reads these events, and the direct samples must be settled before
    // processEvents mixes them, hence this order.
    params.makeEvents(buffer);
    const int directChannels = stereoSpans ? 2 : 1;
    if (! directSilentThroughBlock())
        directCompensation->resume(buffer.getArrayOfWritePointers(), directChannels, n);
    else if (! directCompensation->isDeferred())
        directCompensation->deferFromNextBlock(buffer.getArrayOfReadPointers(), directChannels, n);
    params.processEvents(*this, numChannels, buffer, blockTime);
}

bool NLPassthroughMixerProc::directSilentThroughBlock() const noexcept
{
    if (directGain.remaining > 0.0 || directGain.currentGain != 0.0 || directGain.targetGain != 0.0)
        return false;
    // Every event of the block must hold the mix at 1 (values of 1 and above).
    const auto& events = params[0].events;
    // Without events the resting gains decide alone. A single value of 0.99, or NaN, ends the
    // silence, because applyParameter would give the direct gain a target above 0.
    for (const auto& e : events)
        if (! (e.value >= 1.0f))
            return false;
    return true;
}

} // namespace dvfx
