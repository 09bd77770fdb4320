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
    for (int i = 0; i < n; ++i)
    {
        for (int k = 6; k > 0; --k)
            inputs[k] = inputs[k - 1];
        inputs[0] = (float) samples[i];
        float sum = 0.0f;
        for (int k = 0; k < 7; ++k)
            sum += taps[k] * inputs[k];
        samples[i] = (double) sum;
    }
}

PhaseCompensationProc::PhaseCompensationProc(AudioProcessorGraphTS* g) : NodeProc(g, 2, 2)
{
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
}

void PhaseCompensationProc::prepareToPlay(double, int maximumBlockSize)
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill_n(smoothers[c].inputs, 7, 0.0f);
        resamplers2x[c]->reset();
        resamplers4x[c]->reset();
        resamplers8x[c]->reset();
        delayLines[c].restart();
    }
    work.reserve(8 * std::max(1, maximumBlockSize));
    cascade.reset();
}

void PhaseCompensationProc::processChannel(double* samples, int c, int n) noexcept
{
    double* w = work.data;
    switch (factor)
    {
        case 2: resamplers2x[c]->upsampleMinPhase(samples, w, n); break;
        case 4: resamplers4x[c]->upsampleMinPhase(samples, w, n); break;
        case 8: resamplers8x[c]->upsampleMinPhase(samples, w, n); break;
        default: return;
    }

    smoothers[c].process(w, factor * n);
    delayLines[c].process(w, factor * n);

    switch (factor)
    {
        case 2: resamplers2x[c]->downsampleMinPhase(w, samples, n); break;
        case 4: resamplers4x[c]->downsampleMinPhase(w, samples, n); break;
        case 8: resamplers8x[c]->downsampleMinPhase(w, samples, n); break;
        default: break;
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

    // The work buffer was sized for the prepared block; a longer block is taken in pieces.
    const int chunk = std::max(1, work.capacity / factor);
    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min(chunk, n - start);
        work.resize(factor * len);
        for (int c = 0; c < numChannels; ++c)
            processChannel(buffer.getWritePointer(c) + start, c, len);
    }

    cascade.process(buffer.getArrayOfWritePointers(), n, numChannels);
}

} // namespace dvfx
