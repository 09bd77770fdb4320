#include "dvfx/shapers/StepsProc.h"

#include "product/definitions/Ranges.h"

#include <cmath>

namespace dvfx
{
namespace
{
    struct SlotSetup
    {
        int input;
        float depth, initial;
    };
    // The depths equal the widths of the ranges: a modulation signal of 1 sweeps the whole range.
    constexpr SlotSetup slotSetup[StepsProc::numParameters] = { { 2, 24.0f, 3.0f }, { 3, 5.0f, 0.0f }, { 4, 1.0f, 0.5f } };

    // Clamp to a parameter range in single precision; a value that is not a number goes to the
    // bottom of the range.
    double clampToRange (double value, const ParameterRange& range) noexcept
    {
        const auto v = (float) value;
        if (! (v >= range.getMinimum()))
            return (double) range.getMinimum();
        return (double) (v > range.getMaximum() ? range.getMaximum() : v);
    }
} // namespace

StepsProc::StepsProc (AudioProcessorGraphTS* g) : NodeProc (g, 5, 2)
{
    idleWhileUnconnected = true;
    for (int i = 0; i < numParameters; ++i)
    {
        auto& slot = chain.params[i];
        slot.inputChannel = slotSetup[i].input;
        slot.paramIndex = i;
        slot.modulationDepth = slotSetup[i].depth;
        slot.setRampTime (0.05);
        slot.setValue (slotSetup[i].initial);
    }
    chain.setPostClipType (1); // "classic", fixed
    // The post clip is fed the staircase: flat stretches from step to step.
    chain.postClip.forEach ([] (auto& shape) { shape.watchFlatStretches = true; });
}

StepsProc::~StepsProc() = default;

void StepsProc::applyParameter (int index, double value) noexcept
{
    switch (index)
    {
        case stepsExponent: shaper.setStepsCount (std::exp2 (clampToRange (value, pr::stepsN))); break;
        case slope: shaper.setSlope (clampToRange (value, pr::stepsSlope)); break;
        case skew: shaper.setSkew (clampToRange (value, pr::stepsSkew)); break;
        default: break;
    }
}

void StepsProc::processShaperSpan (const OversampledSpan& span) noexcept
{
    double* wet[2] = { span.wet[0], span.wet[1] };
    shaper.process (span.antiderivativeOrder, wet, span.numChannels, span.numSamples, span.samplesPerStep);
}

void StepsProc::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    chain.prepare (this, sampleRate, maximumBlockSize);
    if (graph != nullptr)
        chain.reapplySlotValues (*this);
    if (shaper.dirty)
    {
        shaper.dirty = false;
        shaper.recomputeCoefficients();
    }
    shaper.reset (chain.antiderivativeOrder);
}

void StepsProc::setParameter (int index, double value)
{
    if (index >= 0 && index < numParameters)
        chain.params.setTarget (index, value);
}

void StepsProc::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (getNumConnectedInputs() < 1 || getNumConnectedOutputs() < 1)
        return;
    chain.process (graph != nullptr && graph->isStereo() ? 2 : 1, buffer);
}
} // namespace dvfx
