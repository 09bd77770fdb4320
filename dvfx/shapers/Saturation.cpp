/*
 * Runs audio through one of five saturation curves inside an oversampling chain, with dB
 * parameters turned into the linear gains the curves take. Targets enter through setParameter and
 * go to the chain's slots; applyParameter converts a value and writes it to the active shape, and
 * processShaperSpan shapes a span of samples with that same shape. Type and link settings are held
 * in atomics, and prepareToPlay must run before a new type is heard on a node in a graph.
 */
#include "dvfx/shapers/Saturation.h"

#include "dvfx/dsp/FastMath.h"
#include "product/definitions/Ranges.h"

#include <algorithm>

namespace dvfx
{
namespace
{

constexpr float modulationDepthDb = 40.0f;

// Clamps to a range's limits in single precision; NaN goes to the bottom of the range.
float clampDb(double value, const ParameterRange& range) noexcept
{
    const auto v = (float) value;
    // The negated test is also true for NaN, which a plain v < minimum would let through.
    if (! (v >= range.getMinimum()))
        return range.getMinimum();
    return v > range.getMaximum() ? range.getMaximum() : v;
}

} // namespace

double SaturationProc::driveGain(double dB) noexcept
{
    // The factor is log2(10) / 20, turning dB into a power of two: 20 dB gives 3.32, a gain of
    // about 10.
    return (double) fastPow2(clampDb(dB, pr::saturationDrive) * 0.1660964f);
}

double SaturationProc::floorGain(double dB) noexcept
{
    // The sign is flipped, so a larger setting gives a smaller gain: 20 dB becomes 0.1.
    return fastDbToGain(-(double) clampDb(dB, pr::saturationFloor));
}

double SaturationProc::kneeGain(double dB) noexcept
{
    // The knee range's top (shown as infinity) means no linear region at all.
    const float v = clampDb(dB, pr::knee);
    return v >= pr::knee.getMaximum() ? 0.0 : fastDbToGain(-(double) v);
}

SaturationProc::SaturationProc(AudioProcessorGraphTS* g) : NodeProc(g, 7, 2)
{
    idleWhileUnconnected = true;
    for (int i = 0; i < numParameters; ++i)
    {
        auto& slot = chain.params[i];
        slot.inputChannel = i + 2;
        slot.paramIndex = i;
        slot.modulationDepth = modulationDepthDb;
        slot.setRampTime(0.05);
        slot.setValue(0.0f);
    }
}

SaturationProc::~SaturationProc() = default;

void SaturationProc::setType(int type) noexcept
{
    requestedType.store(type, std::memory_order_relaxed);
    if (graph == nullptr)
        activeType = type;
}

// The shapes are distinct types, so fn has to be a generic callable, compiled once for each. With
// a type outside the enum it is not called and the result is false.
template <class Fn>
bool SaturationProc::withActiveShape(Fn&& fn)
{
    switch (activeType)
    {
        case tape: fn(tapeShape); return true;
        case classic: fn(classicShape); return true;
        case dist: fn(distShape); return true;
        case hyper: fn(hyperShape); return true;
        case clip: fn(clipShape); return true;
        default: return false;
    }
}

template <class Shape>
void SaturationProc::setShapeParameter(Shape& shape, int index, double value) noexcept
{
    switch (index)
    {
        case drive:
        {
            const double g = driveGain(value);
            shape.setInputGain(g);
            chain.passthroughShape.setInputGain(g);
            break;
        }
        case floorPos:
        {
            const double g = floorGain(value);
            shape.setFloorPos(g);
            // While linked, the positive side drives both and floorNeg values are dropped.
            // Changing the link writes nothing to the shape itself; it counts from the next value
            // applied.
            if (floorLink.load(std::memory_order_relaxed))
                shape.setFloorNeg(g);
            break;
        }
        case floorNeg:
            if (! floorLink.load(std::memory_order_relaxed))
                shape.setFloorNeg(floorGain(value));
            break;
        case kneePos:
        {
            const double k = kneeGain(value);
            shape.setKneePos(k);
            if (kneeLink.load(std::memory_order_relaxed))
                shape.setKneeNeg(k);
            break;
        }
        case kneeNeg:
            if (! kneeLink.load(std::memory_order_relaxed))
                shape.setKneeNeg(kneeGain(value));
            break;
        default: break;
    }
}

void SaturationProc::applyParameter(int index, double value) noexcept
{
    withActiveShape([&](auto& shape) { setShapeParameter(shape, index, value); });
}

void SaturationProc::processShaperSpan(const OversampledSpan& span) noexcept
{
    double* wet[2] = { span.wet[0], span.wet[1] };
    const int order = span.antiderivativeOrder;
    // Any other order leaves both the wet signal and the dry copy untouched.
    if (order != 0 && order != 1 && order != 2 && order != 24)
        return;
    withActiveShape([&](auto& shape) { shape.process(order, wet, span.numChannels, span.numSamples, span.samplesPerStep); });
    // The dry copy that delta mode subtracts carries the drive gain, on the shaper's own ramp.
    chain.scaleDryCopy(span);
}

void SaturationProc::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    // The type is latched before anything else, so that the steps below all address the same
    // shape.
    activeType = requestedType.load(std::memory_order_relaxed);
    chain.prepare(this, sampleRate, maximumBlockSize);

    if (graph != nullptr)
        chain.reapplySlotValues(*this);

    withActiveShape([this](auto& shape) {
        // Pending coefficient work is finished before the reset, and the flag is cleared so that
        // it isn't repeated.
        if (shape.dirty)
        {
            shape.dirty = false;
            shape.recomputeCoefficients();
        }
        shape.reset(chain.antiderivativeOrder);
    });
    // The dry copy's gain starts where the shaper's does.
    chain.restPassthroughShape();
}

void SaturationProc::setParameter(int index, double value)
{
    if (index >= 0 && index < numParameters)
        chain.params.setTarget(index, value);
}

void SaturationProc::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    // Without an input or an output connection the buffer is left as it came.
    if (getNumConnectedInputs() < 1 || getNumConnectedOutputs() < 1)
        return;
    chain.process(graph != nullptr && graph->isStereo() ? 2 : 1, buffer);
}

} // namespace dvfx
