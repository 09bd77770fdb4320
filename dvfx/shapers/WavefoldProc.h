#pragma once

#include "dvfx/core/NodeProc.h"
#include "dvfx/shapers/OversamplingChain.h"
#include "dvfx/shapers/WavefoldShaper.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace dvfx
{
/** The wavefold engine: a polyline through eight smoothed breakpoints, point-mirrored to an odd
    curve in symmetric mode or taken as it stands in free mode, followed by a "classic" post clip
    whose knee is the engine's clip knee. Inputs 0 and 1 carry audio, inputs 2 to 9 the modulation
    of the eight x coordinates, 10 to 17 that of the y coordinates. */
class WavefoldProc : public NodeProc
{
public:
    static constexpr int numBreakpoints = 8;
    static constexpr int numParameters = 2 * numBreakpoints; // x of 0..7, then y of 0..7

    explicit WavefoldProc (AudioProcessorGraphTS* graph);
    ~WavefoldProc() override;

    const juce::String getName() const override { return "Wavefold"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    using NodeProc::processBlock;

    /** Smoothing target of coordinate index 0..15; other indices are ignored. */
    void setParameter (int index, double value) override;
    using NodeProc::setParameter;

    /** Structural settings written by the controller; they take effect at the next prepare. */
    void setAsymmetric (bool asym) noexcept { requestedAsymmetric.store (asym, std::memory_order_relaxed); }
    void setBreakpointCount (int n) noexcept { breakpointCount.store (std::clamp (n, 0, numBreakpoints), std::memory_order_relaxed); }
    bool isAsymmetric() const noexcept { return asymmetric; }

    /** Hands every slot's value (target plus its last modulation offset) to the active folder. */
    void applySlotTargets() noexcept;

    // Chain callbacks.
    void applyParameter (int index, double value) noexcept;
    void processShaperSpan (const OversampledSpan& span) noexcept;

    OversamplingChain<WavefoldProc, numParameters> chain;
    WaveFolder<2> symmetricFolder;
    WaveFolderAsym<2> freeFolder;

private:
    template <class Fn>
    void withActiveFolder (Fn&& fn)
    {
        if (asymmetric)
            fn (freeFolder);
        else
            fn (symmetricFolder);
    }

    std::array<std::atomic<double>, numParameters> parameterValues {};
    std::atomic<bool> requestedAsymmetric { false };
    bool asymmetric = false;
    std::atomic<int> breakpointCount { numBreakpoints };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavefoldProc)
};
} // namespace dvfx
