#pragma once

#include "dvfx/core/NodeProc.h"
#include "dvfx/dsp/AlignedBuffer.h"
#include "dvfx/dsp/BiquadCascade.h"
#include "dvfx/dsp/DelayLine.h"
#include "dvfx/dsp/Oversampler.h"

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

    int factor = 1;
    int compensationCode = 0;
    Smoother smoothers[2];
    OversamplerPtr<Oversampler2x> resamplers2x[2];
    OversamplerPtr<Oversampler4x> resamplers4x[2];
    OversamplerPtr<Oversampler8x> resamplers8x[2];
    AlignedBuffer<double> work[2] { AlignedBuffer<double>(64), AlignedBuffer<double>(64) }; // one oversampled block per channel
    DelayLine delayLines[2];
    BiquadCascade<6> cascade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PhaseCompensationProc)
};

} // namespace dvfx
