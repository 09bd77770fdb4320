#include "dvfx/dsp/PhaseCompensation.h"

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/dsp/AntiderivativeSmoothing.h"
#include "dvfx/dsp/CorrectionDesigns.h"

#include <algorithm>

namespace dvfx
{
namespace
{

struct CompensationSetup
{
    int code;
    int tapSet; // 1, 2 or 3 cascaded three-sample averages
    int delay;
    int latency;
};

constexpr CompensationSetup setups[] = {
    { 33, 1, 3, 6 },  { 34, 2, 2, 6 },  { 35, 3, 1, 6 },  { 65, 1, 3, 6 },  { 66, 2, 2, 6 },
    { 67, 3, 1, 6 },  { 129, 1, 7, 7 }, { 130, 2, 6, 7 }, { 131, 3, 5, 7 },
};

const CompensationSetup* findSetup(int code) noexcept
{
    for (const auto& s : setups)
        if (s.code == code)
            return &s;
    return nullptr;
}

} // namespace

void PhaseCompensationProc::Smoother::process(double* samples, int n) noexcept
{
    // The seven stored inputs travel in locals (registers) through the block, newest in i0.
    float i0 = inputs[0], i1 = inputs[1], i2 = inputs[2], i3 = inputs[3], i4 = inputs[4], i5 = inputs[5], i6 = inputs[6];
    const float t0 = taps[0], t1 = taps[1], t2 = taps[2], t3 = taps[3], t4 = taps[4], t5 = taps[5], t6 = taps[6];
    for (int i = 0; i < n; ++i)
    {
        i6 = i5;
        i5 = i4;
        i4 = i3;
        i3 = i2;
        i2 = i1;
        i1 = i0;
        i0 = (float) samples[i];
        float sum = 0.0f;
        sum += t0 * i0;
        sum += t1 * i1;
        sum += t2 * i2;
        sum += t3 * i3;
        sum += t4 * i4;
        sum += t5 * i5;
        sum += t6 * i6;
        samples[i] = (double) sum;
    }
    inputs[0] = i0;
    inputs[1] = i1;
    inputs[2] = i2;
    inputs[3] = i3;
    inputs[4] = i4;
    inputs[5] = i5;
    inputs[6] = i6;
}

PhaseCompensationProc::PhaseCompensationProc(AudioProcessorGraphTS* g) : NodeProc(g, 2, 2)
{
    idleWhileUnconnected = true;
    for (int c = 0; c < 2; ++c)
    {
        delayLines[c].reserve(8);
        resamplers2x[c] = makeOversampler<Oversampler2x>();
        resamplers4x[c] = makeOversampler<Oversampler4x>();
        resamplers8x[c] = makeOversampler<Oversampler8x>();
    }
    setup(0, 0);
}

PhaseCompensationProc::~PhaseCompensationProc() = default;

void PhaseCompensationProc::setup(int newFactor, int stages)
{
    const int code = newFactor * 16 + stages;
    const auto* s = findSetup(code);
    const auto* design = findCorrectionDesign(newFactor, stages);
    if (s == nullptr || design == nullptr)
    {
        compensationCode = 0;
        if (getLatencySamples() != 0)
            setLatencySamples(0);
        return;
    }

    factor = newFactor;
    compensationCode = code;
    if (getLatencySamples() != s->latency)
        setLatencySamples(s->latency);

    for (auto& sm : smoothers)
        std::copy_n(antiderivativeSmoothingTaps[s->tapSet - 1], 7, sm.taps);

    for (auto& line : delayLines)
    {
        line.setDelay(s->delay);
        line.restart();
    }

    cascade.setSections(design->sections);
    cascade.reset();
    endDeferral();
}

void PhaseCompensationProc::clearState() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill_n(smoothers[c].inputs, 7, 0.0f);
        resamplers2x[c]->reset();
        resamplers4x[c]->reset();
        resamplers8x[c]->reset();
        delayLines[c].restart();
    }
    cascade.reset();
}

void PhaseCompensationProc::prepareToPlay(double, int maximumBlockSize)
{
    clearState();
    const int block = std::max(1, maximumBlockSize);
    for (auto& w : work)
        w.reserve(8 * block);
    int ring = 1;
    while (ring < warmUpSamples + block)
        ring *= 2;
    for (int c = 0; c < 2; ++c)
    {
        history[c].assign((size_t) ring, 0.0);
        scratch[c].reserve(block);
        scratch[c].resize(block);
    }
    historyMask = ring - 1;
    endDeferral();
}

void PhaseCompensationProc::endDeferral() noexcept
{
    deferred = false;
    deferRequested = false;
    lastChannels = 0;
    lastBlock = 0;
}

void PhaseCompensationProc::deferFromNextBlock(const double* const* consumerChannels, int numChannels, int n) noexcept
{
    if (deferred || n <= 0 || n != lastBlock || numChannels != lastChannels || historyMask == 0)
        return;
    // The consumer must be reading this node's output as it is, with no delay between the two:
    // with a delay, the samples passed through untouched during the deferral would still be in the
    // delay line when the direct signal is heard again. A delayed copy differs from the output at
    // the probes unless the block is constant there (silence above all), so a block whose probes
    // all hold one value proves nothing and the deferral waits for a block that varies.
    bool varies = false;
    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < numProbes; ++k)
        {
            const double probe = consumerChannels[c][probePosition(k, n)];
            if (probe != lastProbes[c][k])
                return;
            varies = varies || probe != lastProbes[0][0];
        }
    if (varies)
        deferRequested = true;
}

namespace
{
// Copies between a block and a ring of mask + 1 samples (a power of two) starting at `start`, in
// at most two straight runs (n never exceeds the ring).
void copyIntoRing(double* ring, int mask, int start, const double* block, int n) noexcept
{
    const int first = std::min(n, mask + 1 - start);
    std::copy_n(block, first, ring + start);
    std::copy_n(block + first, n - first, ring);
}

void copyFromRing(double* block, const double* ring, int mask, int start, int n) noexcept
{
    const int first = std::min(n, mask + 1 - start);
    std::copy_n(ring + start, first, block);
    std::copy_n(ring, n - first, block + first);
}
} // namespace

void PhaseCompensationProc::record(const double* const* samples, int numChannels, int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        copyIntoRing(history[c].data(), historyMask, historyWrite, samples[c], n);
    historyWrite = (historyWrite + n) & historyMask;
    historyCount += n;
}

void PhaseCompensationProc::runHistory(int numChannels, int n, int back) noexcept
{
    const int block = scratch[0].size;
    int read = (historyWrite - back - n) & historyMask;
    for (int done = 0; done < n;)
    {
        const int len = std::min(block, n - done);
        double* s[2] = { scratch[0].data, scratch[1].data };
        for (int c = 0; c < numChannels; ++c)
            copyFromRing(s[c], history[c].data(), historyMask, read, len);
        compensate(s, numChannels, len);
        read = (read + len) & historyMask;
        done += len;
    }
}

void PhaseCompensationProc::resume(double* const* consumerChannels, int numChannels, int n) noexcept
{
    if (! deferred)
        return;
    deferred = false;
    numChannels = std::min(numChannels, lastChannels);
    const int64_t before = historyCount - n;
    if (numChannels <= 0 || n <= 0 || before < 0)
        return;

    // The filters stand where the deferral began: the history carries them on. A history longer
    // than the ring is taken over its last warmUpSamples from a cleared state.
    const int ringRoom = historyMask + 1 - n;
    if (before <= ringRoom)
        runHistory(numChannels, (int) before, n);
    else
    {
        clearState();
        runHistory(numChannels, std::min(warmUpSamples, ringRoom), n);
    }
    compensate(consumerChannels, numChannels, n);
}

void PhaseCompensationProc::processChannels(double* const* samples, int numChannels, int n) noexcept
{
    double* w[2] = { work[0].data, work[1].data };
    const double* in[2] = { samples[0], numChannels > 1 ? samples[1] : nullptr };
    if (numChannels == 2)
    {
        // Both channels through the resamplers in one pass (the same results as one after the other).
        switch (factor)
        {
            case 2: Oversampler2x::upsampleMinPhasePair(*resamplers2x[0], *resamplers2x[1], in, w, n); break;
            case 4: Oversampler4x::upsampleMinPhasePair(*resamplers4x[0], *resamplers4x[1], in, w, n); break;
            case 8: Oversampler8x::upsampleMinPhasePair(*resamplers8x[0], *resamplers8x[1], in, w, n); break;
            default: return;
        }
    }
    else
    {
        switch (factor)
        {
            case 2: resamplers2x[0]->upsampleMinPhase(in[0], w[0], n); break;
            case 4: resamplers4x[0]->upsampleMinPhase(in[0], w[0], n); break;
            case 8: resamplers8x[0]->upsampleMinPhase(in[0], w[0], n); break;
            default: return;
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        smoothers[c].process(w[c], factor * n);
        delayLines[c].process(w[c], factor * n);
    }

    const double* high[2] = { w[0], w[1] };
    if (numChannels == 2)
    {
        switch (factor)
        {
            case 2: Oversampler2x::downsampleMinPhasePair(*resamplers2x[0], *resamplers2x[1], high, samples, n); break;
            case 4: Oversampler4x::downsampleMinPhasePair(*resamplers4x[0], *resamplers4x[1], high, samples, n); break;
            default: Oversampler8x::downsampleMinPhasePair(*resamplers8x[0], *resamplers8x[1], high, samples, n); break;
        }
    }
    else
    {
        switch (factor)
        {
            case 2: resamplers2x[0]->downsampleMinPhase(w[0], samples[0], n); break;
            case 4: resamplers4x[0]->downsampleMinPhase(w[0], samples[0], n); break;
            default: resamplers8x[0]->downsampleMinPhase(w[0], samples[0], n); break;
        }
    }
}

void PhaseCompensationProc::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (graph != nullptr && (getNumConnectedInputs() == 0 || getNumConnectedOutputs() == 0))
        return;
    if (compensationCode == 0 || factor == 1)
        return;

    const int numChannels = std::min(buffer.getNumChannels(), (graph == nullptr || graph->isStereo()) ? 2 : 1);
    const int n = buffer.getNumSamples();
    if (numChannels <= 0 || n <= 0)
        return;

    if (deferRequested && ! deferred)
    {
        deferred = true;
        historyCount = 0;
    }
    deferRequested = false;
    lastChannels = numChannels;
    lastBlock = n;

    if (deferred)
    {
        // A block longer than the history can hold cannot be replayed: the deferral ends here and
        // the consumer hears a compensation from a cleared state.
        if (n > historyMask + 1 - warmUpSamples)
        {
            deferred = false;
            clearState();
        }
        else
        {
            record(buffer.getArrayOfReadPointers(), numChannels, n);
            return;
        }
    }

    compensate(buffer.getArrayOfWritePointers(), numChannels, n);
    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < numProbes; ++k)
            lastProbes[c][k] = buffer.getSample(c, probePosition(k, n));
}

void PhaseCompensationProc::compensate(double* const* samples, int numChannels, int n) noexcept
{
    // The work buffer was sized for the prepared block; a longer block is taken in pieces.
    const int chunk = std::max(1, std::min(work[0].capacity, work[1].capacity) / factor);
    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min(chunk, n - start);
        for (auto& w : work)
            w.resize(factor * len);
        double* channels[2] = { samples[0] + start, numChannels > 1 ? samples[1] + start : nullptr };
        processChannels(channels, numChannels, len);
    }

    cascade.process(samples, n, numChannels);
}

} // namespace dvfx
