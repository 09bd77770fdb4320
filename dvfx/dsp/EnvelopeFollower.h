#pragma once

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/NodeProc.h"
#include "dvfx/dsp/DelayLine.h"
#include "dvfx/dsp/EnvelopeDetectors.h"

#include <array>
#include <atomic>

namespace dvfx
{

// The "dynamics" modulation source: follows the level of its detector input (main input or
// sidechain; input 1, when connected, is mixed in as mono) in peak, rms, transient or pass-through
// mode and writes a control signal on output 0: 0 below the threshold, amount * 0.025 per dB above
// it, with a soft knee and an optional range limit. A look-ahead delays the rest of the graph by a
// fixed 50 ms (reported as latency) and the detector by less, so the envelope leads the audio.
//
// Parameters (setParameter, any thread; read once per block): see Param. Index 11 is the peak
// read-out of the detector input, written by the node.
class EnvFollowerProc : public NodeProc
{
public:
    enum Param
    {
        mode = 0,      // 0 peak, 1 rms, 2 trans, 3 thru
        windowMs,      // detector window
        attackMs,
        releaseMs,
        thresholdDb,
        amount,
        reserved6,
        kneeDb,
        reserved8,
        lookaheadMs,   // 0 = off
        rangeDb,       // 60 = unlimited
        peakReadout,
        numParams
    };

    explicit EnvFollowerProc(AudioProcessorGraphTS* graph);
    ~EnvFollowerProc() override;

    const juce::String getName() const override { return "dynamics"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    using NodeProc::processBlock;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    // Nothing to follow while no connection leaves the node and no meter is asked for.
    bool isIdleNow() const noexcept override
    {
        return getNumConnectedOutputs() <= 0 && ! meteringRequested.load(std::memory_order_relaxed);
    }
    void setParameter(int index, double value) override;

    double getParameterValue(int index) const noexcept;

    // Meter read-out (timer thread): the largest block peak since the previous read-out; the next
    // block after a read-out replaces it.
    double readPeak() noexcept;

    // While set, the node processes (and meters) also without a connected output.
    void setMeteringRequested(bool shouldMeter) noexcept { meteringRequested.store(shouldMeter, std::memory_order_relaxed); }

    // Latency in samples for a sample rate while the look-ahead is on: 50 ms rounded up.
    static int lookaheadLatency(double sampleRate) noexcept;

private:
    float param(int index) const noexcept { return static_cast<float>(params[static_cast<size_t>(index)].load(std::memory_order_relaxed)); }
    double paramD(int index) const noexcept { return params[static_cast<size_t>(index)].load(std::memory_order_relaxed); }
    void updateLatency();

    // What the parameters say for one block.
    struct BlockSettings
    {
        int latency = 0;
        int detectorMode = 0;
        int window = 1;
        double lookaheadTime = 0.0;
        int attack = 0, release = 0;
        double ceiling = 0.0;
        float threshold = 0.0f, knee = 0.0f, amount = 0.0f;
    };

    // Detector input x (mixed with `side` when that is given) to control signal, in place, for up
    // to one prepared block of n samples.
    void processSpan(double* x, const double* side, int n, const BlockSettings& settings);

    std::array<std::atomic<double>, numParams> params {};
    std::atomic<bool> peakRearm { true };
    std::atomic<bool> meteringRequested { false };
    // Work space of the transient detector, one prepared block each (a longer block is split).
    juce::AudioBuffer<double> workA;
    juce::AudioBuffer<double> workB;
    SlidingMaximum slidingMaximum;
    RunningRms runningRms { 800 };
    AttackReleaseSmoother mainSmoother;
    AttackReleaseSmoother transientSmoother;
    DelayLine lookahead;
    bool gateOpen = false;
    double sampleRate = 44100.0;
    int maxWindow = 22050;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EnvFollowerProc)
};

} // namespace dvfx
