#pragma once

#include "dvfx/core/NodeProc.h"
#include "dvfx/shapers/OversamplingChain.h"
#include "dvfx/shapers/TubeShaper.h"

#include <atomic>

namespace dvfx
{
/** The tube engine: an asymmetric rectifier curve with distortion (drive) and floor (bias), both
    in percent and modulatable, with a switchable post clip. Inputs 0 and 1 carry audio, input 2 the
    distortion modulation, input 3 the floor modulation. */
class TubeProc : public NodeProc
{
public:
    enum Parameter { distortion = 0, floor = 1 };
    static constexpr int numParameters = 2;

    explicit TubeProc (AudioProcessorGraphTS* graph);
    ~TubeProc() override;

    const juce::String getName() const override { return "Tube"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    using NodeProc::processBlock;

    /** Smoothing target of distortion (0) or floor (1), percent; not limited here. */
    void setParameter (int index, double value) override;
    using NodeProc::setParameter;

    // Chain callbacks.
    void applyParameter (int index, double value) noexcept;
    void processShaperSpan (const OversampledSpan& span) noexcept;

    /** The last value handed to a parameter (unlimited). */
    double getLastValue (int index) const noexcept { return lastValues[index & 1].load (std::memory_order_relaxed); }

    OversamplingChain<TubeProc, numParameters> chain;
    TubeShaper<2> shaper;

private:
    std::atomic<double> lastValues[numParameters] { 0.0, 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TubeProc)
};
} // namespace dvfx
