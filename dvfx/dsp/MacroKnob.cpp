/*
 * Ramps posted knob values into control outputs. setParameter leaves a value and a flag in
 * atomics; processBlock collects them, starts a ramp in the slot and writes it sample by sample. A
 * ramp moves on only while its output is being written, so it stands still on an unconnected or
 * inactive pin.
 */
#include "dvfx/dsp/MacroKnob.h"

namespace dvfx
{

KnobProc::KnobProc(AudioProcessorGraphTS* g) : NodeProc(g, 0, numKnobs)
{
    audioInputsUnread = true;
    for (size_t i = 0; i < numKnobs; ++i)
    {
        posted[i].store(0.0);
        hasPosted[i].store(false);
    }
}

KnobProc::~KnobProc() = default;

void KnobProc::prepareToPlay(double sampleRate, int)
{
    const double steps = static_cast<double>(juce::jmax(1, static_cast<int>(sampleRate * 0.1)));
    for (auto& s : slots)
        s.steps = steps;
}

void KnobProc::setParameter(int index, double value)
{
    if (index < 0 || index >= numKnobs)
        return;
    posted[static_cast<size_t>(index)].store(value, std::memory_order_relaxed);
    hasPosted[static_cast<size_t>(index)].store(true, std::memory_order_release);
}

void KnobProc::takeOverPostedValues() noexcept
{
    for (size_t i = 0; i < numKnobs; ++i)
    {
        if (! hasPosted[i].exchange(false, std::memory_order_acquire))
            continue;

        const double v = posted[i].load(std::memory_order_relaxed);
        auto& s = slots[i];
        // A repeated target is skipped, as it would stretch a running ramp to its full length
        // again.
        if (v == s.target)
            continue;
        s.target = v;
        s.remaining = s.steps;
        // Starting from the current value lets a new target take over mid-ramp without a step.
        s.increment = (v - s.current) / s.steps;
    }
}

void KnobProc::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    takeOverPostedValues();

    if (getNumConnectedOutputs() <= 0 || buffer.getNumChannels() < numKnobs)
        return;

    const int n = buffer.getNumSamples();
    for (int k = 0; k < numKnobs; ++k)
    {
        if (! isOutputPinActive(k))
            continue;

        auto& s = slots[static_cast<size_t>(k)];
        double* out = buffer.getWritePointer(k);

        if (s.remaining <= 0.0)
        {
            juce::FloatVectorOperations::fill(out, s.current, n);
            continue;
        }

        for (int i = 0; i < n; ++i)
        {
            if (s.remaining > 0.0)
            {
                s.remaining -= 1.0;
                // Counting back from the target lands on it exactly: from 0 to 1 in 4 steps gives
                // 0.25, 0.5, 0.75, 1.
                s.current = s.target - s.remaining * s.increment;
            }
            out[i] = s.current;
        }
    }
}

} // namespace dvfx
