/*
 * Wraps the tube curve as a graph node with two percentage parameters. setParameter only sets a
 * smoothing target; the chain delivers values through applyParameter and has processShaperSpan
 * shape the audio in place. prepareToPlay must settle the shaper before the first block.
 */
#include "dvfx/shapers/TubeProc.h"

namespace dvfx
{
TubeProc::TubeProc (AudioProcessorGraphTS* g) : NodeProc (g, 4, 2)
{
    idleWhileUnconnected = true;
    const float initial[numParameters] = { 50.0f, 25.0f };
    for (int i = 0; i < numParameters; ++i)
    {
        auto& slot = chain.params[i];
        slot.inputChannel = i + 2;
        slot.paramIndex = i;
        slot.modulationDepth = 100.0f;
        slot.setRampTime (0.05);
        slot.setValue (initial[i]);
    }
}

TubeProc::~TubeProc() = default;

void TubeProc::applyParameter (int index, double value) noexcept
{
    if (index < 0 || index >= numParameters)
        return;
    // Stored before limiting, as in setParameter, so getLastValue returns whichever of the two
    // wrote last.
    lastValues[index].store (value, std::memory_order_relaxed);
    double v = value < 100.0 ? value : 100.0;
    // 130 becomes 100 and -5 becomes 0; NaN fails both comparisons, so the 100 chosen above is
    // replaced by 0.
    if (! (value >= 0.0)) // negative or NaN
        v = 0.0;
    if (index == distortion)
        shaper.setDistortion (v);
    else
        shaper.setFloor (v);
}

void TubeProc::processShaperSpan (const OversampledSpan& span) noexcept
{
    double* wet[2] = { span.wet[0], span.wet[1] };
    shaper.process (span.antiderivativeOrder, wet, span.numChannels, span.numSamples, span.samplesPerStep);
}

void TubeProc::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    chain.prepare (this, sampleRate, maximumBlockSize);
    if (graph != nullptr)
        chain.reapplySlotValues (*this);
    if (shaper.dirty)
    {
        // Cleared first, because recomputeCoefficients sets it again when g, b or c changes.
        shaper.dirty = false;
        shaper.recomputeCoefficients();
    }
    // Has to come after the recompute, since it jumps to the ramp targets set there.
    shaper.snapToRest();
}

void TubeProc::setParameter (int index, double value)
{
    if (index < 0 || index >= numParameters)
        return;
    lastValues[index].store (value, std::memory_order_relaxed);
    chain.params.setTarget (index, value);
}

void TubeProc::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (getNumConnectedInputs() < 1 || getNumConnectedOutputs() < 1)
        return;
    chain.process (graph != nullptr && graph->isStereo() ? 2 : 1, buffer);
}
} // namespace dvfx
