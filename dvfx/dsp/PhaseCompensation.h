#pragma once

#include "dvfx/core/NodeProc.h"
#include "dvfx/dsp/AlignedBuffer.h"
#include "dvfx/dsp/BiquadCascade.h"
#include "dvfx/dsp/DelayLine.h"
#include "dvfx/dsp/Oversampler.h"

#include <cstdint>
#include <vector>

namespace dvfx
{

// Sits on the dry path while the shapers oversample and applies to the dry signal everything linear
// that the shaped signal goes through: the same minimum-phase resamplers, the smoothing of the
// antiderivative stages (cascaded three-sample averages), the alignment delay and the correction
// filter. Dry and shaped signals therefore stay phase-aligned when they are mixed. It reports the
// shaped path's latency.
class PhaseCompensationProc : public NodeProc
{
public:
    explicit PhaseCompensationProc(AudioProcessorGraphTS* graph);
    ~PhaseCompensationProc() override;

    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    using NodeProc::processBlock;

    // Oversampling factor (2, 4 or 8) and number of antiderivative stages (1 to 3) of the shaped
    // path; any other combination makes the node inactive (latency 0, signal untouched). Called by
    // the routing rebuild, never while a block of this node runs.
    void setup(int factor, int stages);

    // Deferral, for the node that consumes the output (audio thread, in the graph pass after this
    // node's block). deferFromNextBlock: the consumer will not hear the output of the next blocks;
    // it passes its copy of this block's output, and the request only holds when that copy is this
    // node's output (no delay between the two nodes). While deferred, a block passes its input
    // through untouched and keeps it in a history. resume: the consumer hears this block again and
    // passes its copy of it (the input, passed through): the node brings its state to where
    // processing every block would have it by running the history (exactly, when the history
    // holds every deferred sample; else from a cleared state over the last warmUpSamples, which
    // the filters' memory has forgotten to far below the signal), then compensates the copy in
    // place. A setup or prepare ends a deferral.
    void deferFromNextBlock(const double* const* consumerChannels, int numChannels, int n) noexcept;
    bool isDeferred() const noexcept { return deferred; }
    void resume(double* const* consumerChannels, int numChannels, int n) noexcept;
    static constexpr int warmUpSamples = 2048;

    int getCompensationCode() const noexcept { return compensationCode; }
    int getFactor() const noexcept { return factor; }
    int getDelay() const noexcept { return delayLines[0].getDelay(); }

private:
    // Seven-tap single-precision FIR at the oversampled rate; tap 0 weighs the newest input.
    struct alignas(16) Smoother
    {
        float inputs[7] {};
        float taps[7] {};

        void process(double* samples, int n) noexcept;
    };

    // Channels 0 .. numChannels - 1 (1 or 2) through resampling, smoothing and delay, in place.
    void processChannels(double* const* samples, int numChannels, int n) noexcept;
    // The whole compensation of a block, in place: processChannels in pieces of the work buffer's
    // size, then the correction filter.
    void compensate(double* const* samples, int numChannels, int n) noexcept;
    // Clears every filter state, as after prepare.
    void clearState() noexcept;
    void endDeferral() noexcept;
    // Probe k of a block of n samples: the first and the last sample and six between them.
    static int probePosition(int k, int n) noexcept { return (int) ((int64_t) k * (n - 1) / (numProbes - 1)); }
    void record(const double* const* samples, int numChannels, int n) noexcept;
    // Runs the n recorded samples that end `back` samples before the newest through the
    // compensation, the output discarded.
    void runHistory(int numChannels, int n, int back) noexcept;

    int factor = 1;
    int compensationCode = 0;
    Smoother smoothers[2];
    OversamplerPtr<Oversampler2x> resamplers2x[2];
    OversamplerPtr<Oversampler4x> resamplers4x[2];
    OversamplerPtr<Oversampler8x> resamplers8x[2];
    AlignedBuffer<double> work[2] { AlignedBuffer<double>(64), AlignedBuffer<double>(64) }; // one oversampled block per channel
    DelayLine delayLines[2];
    BiquadCascade<6> cascade;

    // Deferral.
    bool deferred = false;
    bool deferRequested = false;
    int lastChannels = 0;
    int lastBlock = 0;
    // Output samples of the last block at `numProbes` positions spread over it, per channel: the
    // consumer's copy must hold the same values there before a deferral starts.
    static constexpr int numProbes = 8;
    double lastProbes[2][numProbes] {};
    std::vector<double> history[2];      // ring of deferred input, power-of-two length
    int historyMask = 0;
    int historyWrite = 0;
    int64_t historyCount = 0;            // samples recorded since the deferral began
    AlignedBuffer<double> scratch[2];    // history replayed, one block per channel

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PhaseCompensationProc)
};

} // namespace dvfx
