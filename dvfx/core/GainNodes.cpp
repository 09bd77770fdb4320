/*
 * Applies gains to audio and modulation signals inside a graph without steps in the level. A new
 * parameter value first goes to the smoothed parameter set, which also drives each block: it hands
 * values back through applyParameter and stretches of samples through processSegment.
 * applyParameter only gives the shared ramp a new target; processSegment multiplies the samples
 * while the ramp closes in on it. The audio gain takes dB, inverts phase with a negative factor
 * and records its output peak in an atomic for the meters.
 */
#include "dvfx/core/GainNodes.h"

#include "dvfx/dsp/Simd.h"

#include <cmath>
#include <cstring>

namespace dvfx
{

namespace
{
// Fast 2^a in single precision: exponent bits plus a rational approximation of 2^f on [0, 1]
// (exact at both ends, within 7.2e-7 relative in between).
float gainPow2(float a) noexcept
{
    int k = static_cast<int>(a);  // truncated toward zero
    // Truncation rounds negative numbers up, so k drops by one to keep f within [0, 1]: a = -0.5
    // gives k = -1 and f = 0.5. A whole negative number lands on the upper end: -1.0 gives k = -2
    // and f = 1, which still yields 2^-2 * 2 = 0.5.
    if (a < 0.0f)
        k -= 1;
    const float f = a - static_cast<float>(k);

    // 2^k from the exponent bits (limited to the normal range of single precision).
    const int biased = juce::jlimit(1, 254, k + 127);
    const uint32_t bits = static_cast<uint32_t>(biased) << 23;
    float pow2k = 0.0f;
    std::memcpy(&pow2k, &bits, sizeof(pow2k));

    const float num = 1.0f + 0.366855145f * f + 0.0478860177f * f * f;
    const float den = 1.0f - 0.326271713f * f + 0.0336423032f * f * f;
    return pow2k * (num / den);
}

// The largest |x[i]| of n samples, multiplying them by g first when Scale is set: a steady gain
// and the meter's peak in one pass over the channel instead of two.
template <bool Scale>
double scaledPeak(double* x, double g, int n) noexcept
{
    using V = simd::Double2;
    const V gain = V::broadcast(g);
    // Two running maxima of two lanes each cover four samples per round. Both start at 0, so an
    // empty segment returns 0.
    V m0 = V::broadcast(0.0), m1 = m0;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        V a = V::load(x + i), b = V::load(x + i + 2);
        if constexpr (Scale)
        {
            a = a * gain;
            b = b * gain;
            a.store(x + i);
            b.store(x + i + 2);
        }
        m0 = max(m0, abs(a));
        m1 = max(m1, abs(b));
    }
    const V m = max(m0, m1);
    double peak = std::max(m.lo(), m.hi());
    // The last n % 4 samples: for n = 10 the loop above takes 8 and this one 2.
    for (; i < n; ++i)
    {
        if constexpr (Scale)
            x[i] *= g;
        peak = std::max(peak, std::fabs(x[i]));
    }
    return peak;
}
} // namespace

//==============================================================================
void GainRamp::setTarget(double newTarget) noexcept
{
    // Repeating the current target must not restart a ramp that is under way, or each call would
    // stretch it.
    if (newTarget == targetGain)
        return;
    targetGain = newTarget;
    // A ramp may start in the middle of another one, as it begins at the gain reached so far. The
    // length must not be 0 here.
    increment = (newTarget - currentGain) / length;
    remaining = length;
}

void GainRamp::apply(juce::AudioBuffer<double>& segment, int numChannels) noexcept
{
    const int n = segment.getNumSamples();
    const int channels = juce::jmin(numChannels, segment.getNumChannels());

    if (remaining <= 0.0)
    {
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::multiply(segment.getWritePointer(ch), currentGain, n);
        return;
    }

    double* const* data = segment.getArrayOfWritePointers();
    for (int i = 0; i < n; ++i)
    {
        if (remaining > 0.0)
        {
            // Counting back from the target keeps rounding errors from adding up and ends on it
            // exactly, since the last step has remaining = 0. From 0 to 1 with length 4 the gains
            // are 0.25, 0.5, 0.75 and 1.
            remaining -= 1.0;
            currentGain = targetGain - remaining * increment;
        }
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] *= currentGain;
    }
}

//==============================================================================
CableGainProc::CableGainProc(AudioProcessorGraphTS* g) : NodeProc(g, 2, 1), params(1, this)
{
    idleWhileUnconnected = true;
    auto& slot = params[0];
    slot.inputChannel = 1;
    slot.paramIndex = 0;
    slot.modulationDepth = 1.0f;
    slot.setRampTime(0.05);
    slot.setValue(0.0f);
}

CableGainProc::~CableGainProc() = default;

void CableGainProc::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    params.prepare(sampleRate, maximumExpectedSamplesPerBlock);
    // Whole samples, so that the countdown ends at exactly 0: 44100 Hz gives 441. The lower limit
    // of 1 keeps the division in setTarget valid.
    ramp.length = juce::jmax(1.0, std::floor(sampleRate * 0.01));
}

void CableGainProc::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (getNumConnectedInputs() <= 0 || getNumConnectedOutputs() <= 0)
        return;

    params.processWithEvents(*this, 1, buffer, graph != nullptr ? graph->getBlockTime() : 0.0);
}

void CableGainProc::setParameter(int index, double value)
{
    if (index < 0 || index >= params.size())
        return;
    params.setTarget(index, value);
}

void CableGainProc::processSegment(juce::AudioBuffer<double>& segment, double)
{
    ramp.apply(segment, 1);
}

void CableGainProc::applyParameter(int, double value)
{
    ramp.setTarget(value);
}

//==============================================================================
AudioGainProc::AudioGainProc(AudioProcessorGraphTS* g) : NodeProc(g, 3, 2), params(1, this)
{
    idleWhileUnconnected = true;
    auto& slot = params[0];
    slot.inputChannel = 2;
    slot.paramIndex = 0;
    slot.modulationDepth = 40.0f;
    slot.setRampTime(0.05);
    slot.setValue(0.0f);
}

AudioGainProc::~AudioGainProc() = default;

void AudioGainProc::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    params.prepare(sampleRate, maximumExpectedSamplesPerBlock);
    ramp.length = juce::jmax(1.0, std::floor(sampleRate * 0.001));
    peak.store(0.0, std::memory_order_release);
}

double AudioGainProc::linearGain(double gainDb) const noexcept
{
    // 10^(dB/20) = 2^(dB * log2(10)/20)
    const double g = static_cast<double>(gainPow2(static_cast<float>(gainDb * 0.16609640474437)));
    // The inversion flag takes effect when a gain is next computed here; the ramp then passes
    // through zero to the opposite sign instead of jumping.
    return isPhaseInverted() ? -g : g;
}

void AudioGainProc::setGainDb(int index, double gainDb)
{
    if (index != 0)
        return;
    gainDbValue = gainDb;
    // Goes straight to the ramp and bypasses the smoothed parameter, so a later applyParameter
    // replaces this target.
    ramp.setTarget(linearGain(gainDb));
}

void AudioGainProc::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (getNumConnectedInputs() <= 0 || getNumConnectedOutputs() <= 0)
        return;

    segmentChannels = (graph != nullptr && graph->isStereo()) ? 2 : 1;
    params.processWithEvents(*this, segmentChannels, buffer, graph != nullptr ? graph->getBlockTime() : 0.0);
}

void AudioGainProc::setParameter(int index, double value)
{
    if (index < 0 || index >= params.size())
        return;
    params.setTarget(index, value);
}

void AudioGainProc::applyParameter(int index, double value)
{
    if (index != 0)
        return;
    gainDbValue = value;
    ramp.setTarget(linearGain(value));
}

void AudioGainProc::processSegment(juce::AudioBuffer<double>& segment, double)
{
    const int n = segment.getNumSamples();
    const int channels = segment.getNumChannels();
    const bool metered = meteringRequested.load(std::memory_order_relaxed);
    double segmentPeak = 0.0;
    if (ramp.remaining <= 0.0)
    {
        // A steady gain: each scaled channel is multiplied and measured in one pass. A gain of
        // exactly 1 leaves the samples as they are, so only the meter (when asked for) reads them.
        const int scaled = juce::jmin(segmentChannels, channels);
        const bool unity = ramp.currentGain == 1.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            double* x = segment.getWritePointer(ch);
            if (ch < scaled && ! unity)
                segmentPeak = std::max(segmentPeak, scaledPeak<true>(x, ramp.currentGain, n));
            else if (metered)
                segmentPeak = std::max(segmentPeak, scaledPeak<false>(x, 1.0, n));
        }
    }
    else
    {
        // The gain differs from sample to sample here, so the peak needs its own pass after the
        // ramp.
        ramp.apply(segment, segmentChannels);
        if (metered)
            for (int ch = 0; ch < channels; ++ch)
                segmentPeak = std::max(segmentPeak, scaledPeak<false>(segment.getWritePointer(ch), 1.0, n));
    }

    if (! metered)
    {
        // Nothing reads the meter: it starts again from silence once it is asked for.
        peak.store(0.0, std::memory_order_relaxed);
        return;
    }
    // The exchange takes the request and clears it in one step, so a request made just afterwards
    // is kept for the next segment. After a reset the segment's peak replaces the old one even
    // when it is lower; otherwise the value can only rise.
    if (peakResetRequest.exchange(false, std::memory_order_acq_rel))
        peak.store(segmentPeak, std::memory_order_release);
    else if (segmentPeak > peak.load(std::memory_order_relaxed))
        peak.store(segmentPeak, std::memory_order_release);
}

} // namespace dvfx
