#pragma once

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/NodeProc.h"
#include "dvfx/core/SmoothedParams.h"

#include <array>
#include <atomic>

namespace dvfx
{

// Low-frequency oscillator node: sine, triangle, square or random hold, free running in Hz or
// synchronised to the host tempo, with amplitude, phase offset and smoothing. Inputs 0..3 modulate
// rate (48 semitones per unit), amplitude, phase and smoothing; output 0 is the control signal.
//
// Parameters (setParameter, any thread): 0 rate as a note number (Hz = reference pitch *
// 2^((v - 69) / 12), limited to 0.01..100), 1 amplitude, 2 smoothing (fraction of a period), 3 phase
// (cycles), 4 shape (0 sine, 1 triangle, 2 square, 3 random hold, 4 silence), 5 sync (0 Hz, 1 per beat).
class LfoProc : public NodeProc
{
public:
    enum Param
    {
        rate = 0,
        amplitude,
        smoothing,
        phase,
        shape,
        sync,
        numParams
    };

    explicit LfoProc(AudioProcessorGraphTS* graph);
    ~LfoProc() override;

    const juce::String getName() const override { return "lfo"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    using NodeProc::processBlock;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;
    void setParameter(int index, double value) override;

    // From the global setting "hosttimesync": re-synchronise on host transport jumps.
    void setHostTimeSync(bool shouldSync) noexcept { hostTimeSync.store(shouldSync, std::memory_order_relaxed); }

    // Event-splitter client operations (audio thread).
    void processSegment(juce::AudioBuffer<double>& segment, double time);
    void applyParameter(int index, double value);

    // Audio-thread state, for tests.
    double getPhaseAccumulator() const noexcept { return phaseAccumulator; }
    int getSmoothingLength() const noexcept { return smoothingLength; }
    double getSmoothingCoefficient() const noexcept { return smoothingCoefficient; }
    // Rate in Hz for a rate parameter, limited to 0.01..100 (without the tempo factor).
    static double rateInHz(double rateParameter) noexcept;

private:
    void restart();
    void drawRandom() noexcept;
    double frequency() const noexcept;

    void takeOverPostedParams() noexcept;

    // Parameters as the audio thread uses them. A value posted by setParameter is taken over at the
    // next block (shape and sync also at the next segment); 0..3 are then refreshed by the smoothed
    // events of every segment.
    std::array<double, numParams> params { 1.0, 0.5, 0.0, 0.0, 0.0, 0.0 };
    std::array<std::atomic<double>, numParams> posted {};
    std::array<std::atomic<bool>, numParams> hasPosted {};
    double phaseAccumulator = -1.0;
    double sampleRate = 44100.0;
    double inverseSampleRate = 1.0 / 44100.0;
    int maxBlockSize = 1024;
    std::atomic<bool> hostTimeSync { false };
    int smoothingLength = 100;
    double smoothingCoefficient = 0.9772372209558107;
    bool smoothingRestart = false;
    double smoothingState = 0.0;
    float randomValue = 0.0f;
    float lastRandomSign = -1.0f;
    int previousSyncMode = 0;
    double expectedHostTime = -1.0;
    double previousHostTime = 0.0;
    SmoothedParams slots;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LfoProc)
};

} // namespace dvfx
