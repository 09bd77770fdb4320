/*
 * Turns eight levels in dB and eight phase switches into signed weights for a polynomial shaper
 * and runs that shaper inside an oversampling chain. Levels go from setParameter into the chain's
 * smoothed slots, come back through applyParameter and end as pending weights in the distorter,
 * which processShaperSpan then runs on the spans the chain hands over. Phase switches bypass the
 * slots: on a graph node they wait until prepareToPlay copies them.
 */
#include "dvfx/shapers/HarmonicProc.h"

#include "dvfx/dsp/FastMath.h"


namespace dvfx
{
HarmonicProc::HarmonicProc (AudioProcessorGraphTS* g) : NodeProc (g, 10, 2)
{
    idleWhileUnconnected = true;
    for (int i = 0; i < numHarmonics; ++i)
    {
        auto& slot = chain.params[i];
        slot.inputChannel = i + 2;
        slot.paramIndex = i;
        slot.modulationDepth = 80.0f;
        slot.setRampTime (0.05);
        slot.setValue (i == 0 ? 0.0f : -100.0f); // the fundamental at 0 dB, the others off
        requestedPhase[(size_t) i].store (false, std::memory_order_relaxed);
    }
}

HarmonicProc::~HarmonicProc() = default;

double HarmonicProc::levelToWeight (double dB, bool inverted) noexcept
{
    if (! (dB > levelMinDb)) // the bottom of the range (and NaN) is off
        return 0.0;
    const double g = fastDbToGain (dB);
    return inverted ? -g : g;
}

void HarmonicProc::applyParameter (int index, double value) noexcept
{
    if (index < 0 || index >= numHarmonics)
        return;
    distorter.setWeight (index + 1, levelToWeight (value, activePhase[(size_t) index]));
    // The odd harmonics set the curve's slope at 0, which scales the dry copy of delta mode.
    if (index % 2 == 0)
        chain.passthroughShape.setInputGain (distorter.slopeAtZero());
}

void HarmonicProc::reapplyParameters() noexcept
{
    chain.reapplySlotValues (*this);
}

void HarmonicProc::processShaperSpan (const OversampledSpan& span) noexcept
{
    const int order = span.antiderivativeOrder;
    if (order != 0 && order != 1 && order != 2 && order != 24)
        return;
    double* wet[2] = { span.wet[0], span.wet[1] };
    distorter.process (order, wet, span.numChannels, span.numSamples, span.samplesPerStep);
    chain.scaleDryCopy (span);
}

void HarmonicProc::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Phases come first because reapplyParameters below takes the sign of each weight from
    // activePhase; in the other order a switched phase would miss this preparation.
    for (int i = 0; i < numHarmonics; ++i)
        activePhase[(size_t) i] = requestedPhase[(size_t) i].load (std::memory_order_relaxed);
    chain.prepare (this, sampleRate, maximumBlockSize);
    if (graph != nullptr)
        reapplyParameters();
    if (distorter.dirty)
    {
        distorter.dirty = false;
        distorter.recomputeCoefficients();
    }
    // recomputeCoefficients starts a ramp, so the snap has to follow it. The dry gain is settled
    // last, after the re-applied levels have set its slope.
    distorter.snapToRest();
    chain.restPassthroughShape();
}

void HarmonicProc::setParameter (int index, double value)
{
    if (index >= 0 && index < numHarmonics)
    {
        double v = value < levelMaxDb ? value : levelMaxDb;
        // The test reads value, not v: NaN fails the comparison above and leaves v at 20 dB, which
        // this branch turns into -80.
        if (! (value >= levelMinDb)) // NaN: off
            v = levelMinDb;
        chain.params.setTarget (index, v);
    }
    else if (index >= numHarmonics && index < numParameters)
    {
        // Index 9 gives h = 1, the switch of harmonic 2.
        const auto h = (size_t) (index - numHarmonics);
        requestedPhase[h].store (value != 0.0, std::memory_order_relaxed);
        if (graph == nullptr)
            activePhase[h] = value != 0.0;
    }
}

void HarmonicProc::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (getNumConnectedInputs() < 1 || getNumConnectedOutputs() < 1)
        return;
    chain.process (graph != nullptr && graph->isStereo() ? 2 : 1, buffer);
}
} // namespace dvfx
