#pragma once

#include "dvfx/core/NodeProc.h"
#include "dvfx/dsp/SpectrumAnalyzer.h"

#include <array>

namespace dvfx
{

// Spectrum tap node: two inputs (a channel pair), a sink. Each block of its input (channel 0, or
// the sum of both when the second input is connected) goes to its analyzer front end.
class FrequencyAnalyzerProc : public NodeProc
{
public:
    explicit FrequencyAnalyzerProc (AudioProcessorGraphTS* graph);

    const juce::String getName() const override { return "FrequencyAnalyzer"; }
    void prepareToPlay (double sampleRate, int maxBlockSize) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    using NodeProc::processBlock;

    SpectrumAnalyzer& getAnalyzer() noexcept { return analyzer; }

    // Not the audio thread; before the node is prepared, so that no memory is taken meanwhile. With
    // memory on demand the analyzer holds memory only while the read-out pass shows it.
    void setMemoryOnDemand (bool onDemand) { analyzer.setMemoryOnDemand (onDemand); }

private:
    SpectrumAnalyzer analyzer;
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> intake;
};

// The four spectrum taps in the order pre, post, dynamics a, dynamics b.
constexpr int numAnalyzerTaps = 4;

// The read-out pass of the spectrum taps (message thread, while the spectrum display is shown):
// reads "min" and "max" of the child "freqrange" of the "analyzer" tree in single precision,
// copies the enable flags into the taps' front ends (a front end with memory on demand is shown
// exactly when enabled), and publishes each front end into its pair
// of children ("anlzdatapre"/"anlzdatapre1", "anlzdatapost"/..., "anlzdatadyna"/...,
// "anlzdatadynb"/...) as "vd" and "timestamp". Missing taps or children are skipped. Gives the
// number of children written.
int updateFrequencyAnalyzers (juce::ValueTree analyzerTree, const std::array<FrequencyAnalyzerProc*, numAnalyzerTaps>& taps,
                              const std::array<bool, numAnalyzerTaps>& enabled);

// The end of the read-out (message thread): every front end stops taking blocks (its node skips
// them), and those with memory on demand give their memory back. The next read-out pass switches
// the enabled ones on again.
void releaseFrequencyAnalyzers (const std::array<FrequencyAnalyzerProc*, numAnalyzerTaps>& taps);

} // namespace dvfx
