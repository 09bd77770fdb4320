#pragma once

#include "dvfx/core/NodeProc.h"
#include "dvfx/shapers/OversamplingChain.h"
#include "dvfx/shapers/Steps.h"

namespace dvfx
{
/** The steps engine: quantises the signal to a staircase of 2^n steps with adjustable slope and
    skew, followed by a fixed "classic" post clip whose knee is the engine's clip knee. Inputs 0 and
    1 carry audio, inputs 2, 3 and 4 the modulation of n, slope and skew. */
class StepsProc : public NodeProc
{
public:
    enum Parameter { stepsExponent = 0, slope = 1, skew = 2 };
    static constexpr int numParameters = 3;

    explicit StepsProc (AudioProcessorGraphTS* graph);
    ~StepsProc() override;

    const juce::String getName() const override { return "Steps"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    using NodeProc::processBlock;

    /** Smoothing target of parameter index 0 to 2 (n, slope, skew); other indices are ignored. */
    void setParameter (int index, double value) override;
    using NodeProc::setParameter;

    // Chain callbacks.
    void applyParameter (int index, double value) noexcept;
    void processShaperSpan (const OversampledSpan& span) noexcept;

    OversamplingChain<StepsProc, numParameters> chain;
    Steps<2> shaper;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepsProc)
};
} // namespace dvfx
