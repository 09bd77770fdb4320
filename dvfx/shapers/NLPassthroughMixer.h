#pragma once

#include "dvfx/core/NodeProc.h"
#include "dvfx/core/SmoothedParams.h"

namespace dvfx
{

// A gain that ramps linearly to each new target over a fixed number of samples.
struct MixGainRamp
{
    double current = 0.0;
    double target = 0.0;
    double increment = 0.0;
    double remaining = 0.0;
    double length = 256.0;

    // Starts a ramp of `length` samples from the gain reached so far; an unchanged target leaves a
    // running ramp alone.
    void setTarget(double newTarget) noexcept
    {
        if (target == newTarget)
            return;
        target = newTarget;
        increment = (target - current) / length;
        remaining = length;
    }
};

// Mixes the direct signal (inputs 0-1, delayed to line up with the shapers' latency) with the
// shaped signal (inputs 2-3): output = direct * (1 - m) + shaped * m, m in 0..1 (parameter 0,
// modulated by input 4). The mix is smoothed by its parameter slot (0.05 s) and each gain follows
// every new mix value with a 10 ms linear ramp.
class NLPassthroughMixerProc : public NodeProc
{
public:
    explicit NLPassthroughMixerProc(AudioProcessorGraphTS* graph);
    ~NLPassthroughMixerProc() override;

    const juce::String getName() const override { return "Mixer"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    using NodeProc::processBlock;

    void setParameter(int index, double value) override;
    using NodeProc::setParameter;

    // The mix a host's settings stand for: the dry/wet percentage unless exactly one solo switch is on.
    static double mixForSettings(double dryWetPercent, bool soloDirect, bool soloShaped) noexcept;

    // Client operations of SmoothedParams::processWithEvents.
    void processSegment(juce::AudioBuffer<double>& segment, double startTime) noexcept;
    void applyParameter(int index, double value) noexcept;

    const MixGainRamp& getDirectGain() const noexcept { return directGain; }
    const MixGainRamp& getShapedGain() const noexcept { return shapedGain; }

private:
    static void applyGainRamp(juce::AudioBuffer<double>& span, MixGainRamp& ramp, int firstChannel, bool stereo) noexcept;

    SmoothedParams params { 1 };
    MixGainRamp directGain, shapedGain;
    bool stereoSpans = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NLPassthroughMixerProc)
};

} // namespace dvfx
