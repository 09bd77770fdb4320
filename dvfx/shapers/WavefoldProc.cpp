/*
 * Connects sixteen smoothed parameter slots and an oversampling chain to two wave folders, of
 * which one is active at a time. A new coordinate goes to its slot first; applyParameter then
 * clamps it and leaves it pending in the active folder, whose curve shapes the spans passed to
 * processShaperSpan. Mode and breakpoint count are only requests until prepareToPlay adopts them
 * and brings both folders to rest.
 */
#include "dvfx/shapers/WavefoldProc.h"

#include "product/definitions/Ranges.h"

namespace dvfx
{
WavefoldProc::WavefoldProc (AudioProcessorGraphTS* g) : NodeProc (g, 18, 2)
{
    idleWhileUnconnected = true;
    for (int i = 0; i < numParameters; ++i)
    {
        auto& slot = chain.params[i];
        slot.inputChannel = i + 2;
        slot.paramIndex = i;
        slot.modulationDepth = 2.0f;
        slot.setRampTime (0.05);
        // The modulo gives x and y of a breakpoint the same start: slots 0 and 8 both get 0.125,
        // slots 7 and 15 both get 1.0.
        slot.setValue ((float) defaultBreakpoint (i % numBreakpoints));
        parameterValues[(size_t) i].store (0.0, std::memory_order_relaxed);
    }
    chain.setPostClipType (1); // "classic"
    // Handing a folder the coordinate it holds already changes nothing (the pending value compares
    // equal), and only the slots and a preparation set the folders' coordinates: the slots at rest
    // need not hand theirs over again in every block.
    chain.params.setRestingRepeatsSkipped (true);
}

WavefoldProc::~WavefoldProc() = default;

void WavefoldProc::applyParameter (int index, double value) noexcept
{
    if (index < 0 || index >= numParameters)
        return;
    parameterValues[(size_t) index].store (value, std::memory_order_relaxed);
    if (index < numBreakpoints)
    {
        // x: -1..1, NaN to -1
        const double v = value > 1.0 ? 1.0 : value >= -1.0 ? value : -1.0;
        // Only the range is enforced here. Spacing follows when the folder recomputes: requests of
        // 0.5 and 0.5 for neighbours become 0.5 and 0.501.
        withActiveFolder ([&] (auto& f) { f.setX (index, v); });
    }
    else
    {
        // y: clamped to its range in single precision, NaN to the bottom
        auto v = (float) value;
        if (! (v >= pr::wavefoldY.getMinimum()))
            v = pr::wavefoldY.getMinimum();
        if (v > pr::wavefoldY.getMaximum())
            v = pr::wavefoldY.getMaximum();
        // Indices 8 to 15 map to y of breakpoints 0 to 7.
        withActiveFolder ([&] (auto& f) { f.setY (index - numBreakpoints, (double) v); });
    }
}

void WavefoldProc::applySlotTargets() noexcept
{
    chain.reapplySlotValues (*this);
}

void WavefoldProc::processShaperSpan (const OversampledSpan& span) noexcept
{
    double* wet[2] = { span.wet[0], span.wet[1] };
    withActiveFolder ([&] (auto& f) { f.process (span.antiderivativeOrder, wet, span.numChannels, span.numSamples, span.samplesPerStep); });
}

void WavefoldProc::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    chain.prepare (this, sampleRate, maximumBlockSize);

    // The mode switches only here, so processing between two prepares stays on one folder. The
    // newly active folder missed the coordinates sent to the other one, hence the replay of the
    // stored values.
    const bool requested = requestedAsymmetric.load (std::memory_order_relaxed);
    if (requested != asymmetric)
    {
        asymmetric = requested;
        for (int i = 0; i < numParameters; ++i)
            applyParameter (i, parameterValues[(size_t) i].load (std::memory_order_relaxed));
    }
    if (graph != nullptr)
        applySlotTargets();

    const int count = breakpointCount.load (std::memory_order_relaxed);
    auto rest = [this, count] (auto& folder) {
        // A changed count marks the folder dirty, so it has to come before the check.
        folder.setCount (count);
        if (folder.dirty)
        {
            folder.dirty = false;
            // Loads the pending coordinates as ramp targets; snapToRest must come after it to land
            // on them rather than on the old ones.
            folder.recomputeCoefficients();
        }
        folder.snapToRest (chain.antiderivativeOrder);
    };
    rest (symmetricFolder);
    rest (freeFolder);
}

void WavefoldProc::setParameter (int index, double value)
{
    if (index < 0 || index >= numParameters)
        return;
    // Kept unclamped for the replay after a mode change; applyParameter does the clamping.
    parameterValues[(size_t) index].store (value, std::memory_order_relaxed);
    chain.params.setTarget (index, value);
}

void WavefoldProc::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (getNumConnectedInputs() < 1 || getNumConnectedOutputs() < 1)
        return;
    // Without a graph the node runs in mono.
    chain.process (graph != nullptr && graph->isStereo() ? 2 : 1, buffer);
}
} // namespace dvfx
