#pragma once

#include "dvfx/core/NodeProc.h"
#include "dvfx/dsp/BiquadCascade.h"

#include <atomic>

namespace dvfx
{

// Removes DC offset with a first-order high pass at a very low cutoff. A cutoff of 0 switches the
// filter off; switching on and off cross-fades (200 ms, smoothstep curve) between the filtered and
// the unfiltered signal, and a new cutoff ramps the filter coefficients over 20 ms.
//
// Used as a graph node and, without a graph, inside every oversampled shaper chain (where it runs at
// the oversampled rate). setCutoff may be called from any thread: the value is handed over through
// an atomic and applied by the thread that processes, at the start of its next block (or prepare).
class DCKillerProc : public NodeProc
{
public:
    explicit DCKillerProc(AudioProcessorGraphTS* graph);
    ~DCKillerProc() override;

    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    using NodeProc::processBlock;

    // Cutoff in Hz; 0 means off.
    void setCutoff(double hz) noexcept;

    double getCutoff() const noexcept { return cutoff; }
    double getMix() const noexcept { return mix; }
    double getFadeLength() const noexcept { return fadeLength; }
    int getRampLength() const noexcept { return cascade.rampLength; }

private:
    void applyPendingCutoff() noexcept;
    void applyCutoff(double hz) noexcept;
    void updateFilter() noexcept;
    // Filter and fade over up to one prepared block of n samples, in place.
    void processSpan(double* const* channels, int numChannels, int n) noexcept;

    bool primeState = true;
    double sampleRate = 44100.0;
    double cutoff = 0.0;
    double mix = 0.0;
    double mixTarget = 0.0;
    double mixStep = 0.0;
    double fadeRemaining = 0.0;
    double fadeLength = 256.0;
    juce::AudioBuffer<double> dryBuffer;
    BiquadCascade<1> cascade;

    std::atomic<double> requestedCutoff { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DCKillerProc)
};

} // namespace dvfx
