#pragma once

#include "dvfx/core/NodeProc.h"
#include "dvfx/dsp/PeriodDetector.h"

#include <atomic>

namespace dvfx
{

// Period-detector node: two inputs (a channel pair), a sink. While enabled, each block of its
// input (channel 0, or the sum of both when the second input is connected) goes to its detector,
// ten analyses per second; the oscilloscope syncs to the detected period.
class WavelengthDetectProc : public NodeProc
{
public:
    static constexpr double analysesPerSecond = 10.0;

    explicit WavelengthDetectProc (AudioProcessorGraphTS* graph);

    const juce::String getName() const override { return "WavelengthDetect"; }
    void prepareToPlay (double sampleRate, int maxBlockSize) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    using NodeProc::processBlock;

    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    // Seconds, from any thread; WavelengthDetector::noPeriod while no period is found.
    double getPeriod() const noexcept { return detector.getPeriod(); }
    WavelengthDetector& getDetector() noexcept { return detector; }

private:
    std::atomic<bool> enabled { true };
    juce::AudioBuffer<float> intake;
    WavelengthDetector detector;
};

} // namespace dvfx
