#pragma once

#include "dvfx/core/GainNodes.h"
#include "dvfx/core/NodeProc.h"
#include "dvfx/core/SmoothedParams.h"
#include "dvfx/dsp/PhaseCompensation.h"

namespace dvfx
{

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

    // The node whose output feeds the direct inputs (set once by the owner, or none). While the
    // direct gain rests at 0 through whole blocks, that node's work is deferred; it resumes in the
    // block in which the direct signal is heard again.
    void setDirectCompensation(PhaseCompensationProc* node) noexcept { directCompensation = node; }

    const GainRamp& getDirectGain() const noexcept { return directGain; }
    const GainRamp& getShapedGain() const noexcept { return shapedGain; }

private:
    static void applyGainRamp(juce::AudioBuffer<double>& span, GainRamp& ramp, int firstChannel, bool stereo) noexcept;
    // After the block's events are made: whether the direct gain stays exactly 0 through the block.
    bool directSilentThroughBlock() const noexcept;

    SmoothedParams params { 1 };
    GainRamp directGain, shapedGain;
    bool stereoSpans = true;
    PhaseCompensationProc* directCompensation = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NLPassthroughMixerProc)
};

} // namespace dvfx
