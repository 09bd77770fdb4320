#pragma once

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/NodeProc.h"
#include "dvfx/core/SmoothedParams.h"

#include <atomic>

namespace dvfx
{

// Gain ramp shared by the gain nodes: linear per-sample ramp of L samples towards each new target.
struct GainRamp
{
    double currentGain = 0.0;
    double targetGain = 0.0;
    double increment = 0.0;
    double remaining = 0.0;
    double length = 256.0;

    void setTarget(double newTarget) noexcept;
    // Multiplies the first numChannels channels of the segment by the ramped gain.
    void apply(juce::AudioBuffer<double>& segment, int numChannels) noexcept;
};

// Scales one modulation signal by the amount of a modulation rule. Input 0: the signal, input 1: an
// optional modulation of the gain, output 0: the scaled signal. Parameter 0 is the linear gain,
// smoothed over 0.05 s and ramped per sample over 10 ms.
class CableGainProc : public NodeProc
{
public:
    explicit CableGainProc(AudioProcessorGraphTS* graph);
    ~CableGainProc() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    using NodeProc::processBlock;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void setParameter(int index, double value) override;

    // Event-splitter client operations (audio thread).
    void processSegment(juce::AudioBuffer<double>& segment, double time);
    void applyParameter(int index, double value);

    SmoothedParams& getParams() noexcept { return params; }
    const GainRamp& getGainRamp() const noexcept { return ramp; }

private:
    SmoothedParams params;
    GainRamp ramp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CableGainProc)
};

// The input and output gain of the audio path: a gain in dB (parameter 0, smoothed over 0.05 s, with
// input 2 as an optional modulation at 40 dB per unit) and phase inversion, ramped per sample over
// 1 ms. Inputs/outputs 0 and 1 are the audio channels (channel 1 only when the graph is stereo). A new
// node fades in from silence in its first block. Keeps the peak of its output for the meters.
class AudioGainProc : public NodeProc
{
public:
    explicit AudioGainProc(AudioProcessorGraphTS* graph);
    ~AudioGainProc() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    using NodeProc::processBlock;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void setParameter(int index, double value) override;

    // Sets the gain of a parameter index directly and starts a ramp to it. Called by the routing
    // (audio thread, before the graph runs a block) or while the node is not processing.
    void setGainDb(int index, double gainDb);
    void setPhaseInvert(bool shouldInvert) noexcept { phaseInvert.store(shouldInvert, std::memory_order_release); }
    bool isPhaseInverted() const noexcept { return phaseInvert.load(std::memory_order_acquire); }

    // Meter read-out (timer thread): the largest absolute output sample since the last reset request.
    double getPeak() const noexcept { return peak.load(std::memory_order_acquire); }
    void requestPeakReset() noexcept { peakResetRequest.store(true, std::memory_order_release); }
    // Whether anything reads the meter (on until told otherwise). Without it the blocks measure
    // nothing and the peak reads 0.
    void setMeteringRequested(bool shouldMeter) noexcept { meteringRequested.store(shouldMeter, std::memory_order_relaxed); }

    void processSegment(juce::AudioBuffer<double>& segment, double time);
    void applyParameter(int index, double value);

    SmoothedParams& getParams() noexcept { return params; }
    const GainRamp& getGainRamp() const noexcept { return ramp; }

private:
    double linearGain(double gainDb) const noexcept;

    SmoothedParams params;
    double gainDbValue = 0.0;
    GainRamp ramp;
    std::atomic<bool> phaseInvert { false };
    std::atomic<double> peak { 0.0 };
    std::atomic<bool> peakResetRequest { true };
    std::atomic<bool> meteringRequested { true };
    int segmentChannels = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioGainProc)
};

} // namespace dvfx
