/*
 * Turns a phase counter into a control signal. setParameter posts changes through atomics;
 * processBlock takes them over, lines the phase up with the host transport where needed and hands
 * the buffer to the slots, which call back applyParameter and processSegment piece by piece.
 * processSegment writes the chosen shape to channel 0 and smooths it. Phase, random value and
 * smoothing state carry over between segments until prepareToPlay or reset starts them afresh.
 */
#include "dvfx/dsp/Lfo.h"

#include "dvfx/core/NumberFormat.h"

#include <cmath>

namespace dvfx
{

LfoProc::LfoProc(AudioProcessorGraphTS* g) : NodeProc(g, 4, 1), slots(4, this)
{
    // Its block returns at once while no connection leaves it.
    idleWhileUnconnected = true;
    for (size_t i = 0; i < numParams; ++i)
    {
        posted[i].store(params[i]);
        hasPosted[i].store(false);
    }
    struct SlotSetup
    {
        int input, index;
        float depth, value;
    };
    // Entry i belongs to parameter i, which keeps slot number and parameter index interchangeable
    // for setTarget. Inputs 2 and 3 are therefore crossed: input 3 drives smoothing, input 2
    // phase.
    const SlotSetup setup[4] = { { 0, rate, 48.0f, 1.0f }, { 1, amplitude, 1.0f, 0.5f }, { 3, smoothing, 1.0f, 0.0f }, { 2, phase, 1.0f, 0.0f } };
    for (int i = 0; i < 4; ++i)
    {
        auto& s = slots[i];
        s.inputChannel = setup[i].input;
        s.paramIndex = setup[i].index;
        s.modulationDepth = setup[i].depth;
        s.setRampTime(0.05);
        s.setValue(setup[i].value);
    }
}

LfoProc::~LfoProc() = default;

double LfoProc::rateInHz(double rateParameter) noexcept
{
    const double r = referencePitch.load(std::memory_order_relaxed) * std::exp2((rateParameter - 69.0) / 12.0);
    if (! (r >= 0.01))
        return 0.01;
    return r > 100.0 ? 100.0 : r;
}

double LfoProc::frequency() const noexcept
{
    const double r = rateInHz(params[rate]);
    if (static_cast<int>(params[sync]) == 1)
    {
        const double bpm = graph != nullptr ? graph->transport.bpm : 120.0;
        // The rate then counts cycles per beat: 2 at 120 bpm gives 2 * 120 / 60 = 4 Hz.
        return r * bpm / 60.0;
    }
    return r;
}

void LfoProc::drawRandom() noexcept
{
    randomValue = 2.0f * random.nextFloat() - 1.0f;
}

void LfoProc::restart()
{
    // -1 marks the phase as not yet set, so the next block with a valid transport takes it from
    // the host position. Without one the count runs on from -1, which the periodic shapes read as
    // 0.
    phaseAccumulator = -1.0;
    smoothingRestart = true;
    lastRandomSign = -1.0f;
    drawRandom();
    slots.prepare(sampleRate, maxBlockSize);
}

void LfoProc::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    maxBlockSize = juce::jmax(1, maximumExpectedSamplesPerBlock);
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    inverseSampleRate = 1.0 / sampleRate;
    restart();
}

void LfoProc::reset()
{
    restart();
}

void LfoProc::setParameter(int index, double value)
{
    if (index < 0 || index >= numParams)
        return;
    if (index <= phase)
        slots.setTarget(index, value);
    posted[static_cast<size_t>(index)].store(value, std::memory_order_relaxed);
    // The flag is set after the value with release order, so an audio thread that sees the flag
    // also sees the value.
    hasPosted[static_cast<size_t>(index)].store(true, std::memory_order_release);
}

void LfoProc::takeOverPostedParams() noexcept
{
    for (size_t i = 0; i < numParams; ++i)
        if (hasPosted[i].exchange(false, std::memory_order_acquire))
            params[i] = posted[i].load(std::memory_order_relaxed);
}

void LfoProc::applyParameter(int index, double value)
{
    if (index >= 0 && index < numParams)
        params[static_cast<size_t>(index)] = value;
}

void LfoProc::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (getNumConnectedOutputs() <= 0)
        return;

    const int n = buffer.getNumSamples();
    takeOverPostedParams();
    const int syncMode = static_cast<int>(params[sync]);

    if (graph != nullptr && graph->transportValid.load(std::memory_order_acquire))
    {
        const auto& t = graph->transport;
        // A stopped transport repeats its time and is no jump. Without that test, 512-sample
        // blocks at 44100 Hz would be 11.6 ms off the expected time, over the 10 ms limit, and
        // would reset the phase each block.
        const bool jumped = hostTimeSync.load(std::memory_order_relaxed) && t.timeInSeconds != previousHostTime
                         && std::abs(t.timeInSeconds - expectedHostTime) > 0.01;

        if (phaseAccumulator == -1.0 || syncMode != previousSyncMode || jumped)
        {
            const double r = rateInHz(params[rate]);
            // Tempo sync counts in beats, so rate 2 at beat 3.25 gives 6.5 cycles and a phase of
            // 0.5. floor keeps the phase in 0..1 for negative positions too.
            const double cycles = syncMode != 0 ? r * t.ppqPosition : r * static_cast<double>(t.timeInSamples) / sampleRate;
            phaseAccumulator = cycles - std::floor(cycles);
        }

        previousHostTime = t.timeInSeconds;
        expectedHostTime = t.timeInSeconds + n / sampleRate;
    }

    previousSyncMode = syncMode;
    slots.processWithEvents(*this, 1, buffer, graph != nullptr ? graph->getBlockTime() : 0.0);
}

void LfoProc::processSegment(juce::AudioBuffer<double>& segment, double)
{
    const int k = segment.getNumSamples();
    if (k <= 0 || segment.getNumChannels() < 1)
        return;

    double* out = segment.getWritePointer(0);
    // Only the unsmoothed parameters are taken over here; the raw post of one of the others would
    // overwrite the value its slot has ramped for this segment.
    for (const size_t i : { static_cast<size_t>(shape), static_cast<size_t>(sync) })
        if (hasPosted[i].exchange(false, std::memory_order_acquire))
            params[i] = posted[i].load(std::memory_order_relaxed);

    const double f = frequency();
    const double v = f * inverseSampleRate;
    const float w = juce::jlimit(0.0f, 1.0f, static_cast<float>(params[phase]));
    const float a = juce::jlimit(0.0f, 1.0f, static_cast<float>(params[amplitude]));
    const int waveShape = static_cast<int>(params[shape]);

    // The accumulator is held modulo 2, which leaves every shape unchanged (the random hold
    // depends on it modulo 2) and keeps its precision over any length of run.
    const auto advance = [this, v] {
        phaseAccumulator += v;
        if (phaseAccumulator >= 2.0)
            phaseAccumulator -= 2.0 * std::floor(phaseAccumulator * 0.5);
    };

    switch (waveShape)
    {
        case 0:
            for (int i = 0; i < k; ++i)
            {
                out[i] = static_cast<double>(static_cast<float>(std::sin(juce::MathConstants<double>::twoPi * (w + phaseAccumulator))) * a);
                advance();
            }
            break;
        case 1:
            for (int i = 0; i < k; ++i)
            {
                // The quarter-cycle shift starts the triangle where the sine starts: phase 0 gives
                // g = 0.75 and output 0, phase 0.25 gives g = 0 and the peak a.
                const float x = static_cast<float>(w + phaseAccumulator - 0.25);
                const float g = x - std::floor(x);
                out[i] = static_cast<double>((std::abs(2.0f * g - 1.0f) * 2.0f - 1.0f) * a);
                advance();
            }
            break;
        case 2:
            for (int i = 0; i < k; ++i)
            {
                const float x = static_cast<float>(w + phaseAccumulator);
                const float g = x - std::floor(x);
                out[i] = static_cast<double>(g >= 0.5f ? -a : a);
                advance();
            }
            break;
        case 3:
            for (int i = 0; i < k; ++i)
            {
                // Halving the phase makes the sign flip once per cycle, at each whole number, and
                // a flip draws the next value.
                const float x = static_cast<float>((w + phaseAccumulator) * 0.5);
                const float g = x - std::floor(x);
                const float sign = g >= 0.5f ? -1.0f : 1.0f;
                if (sign != lastRandomSign)
                {
                    lastRandomSign = sign;
                    drawRandom();
                }
                out[i] = static_cast<double>(a * randomValue);
                advance();
            }
            break;
        default:
            // Silence (4) and any value outside the list: the output is 0 and the phase stands.
            juce::FloatVectorOperations::clear(out, k);
            return;
    }

    const float s = juce::jlimit(0.0f, 1.0f, static_cast<float>(params[smoothing]));
    if (s <= 0.0f)
    {
        // While smoothing is off the state goes stale, so the next smoothed segment starts from
        // its own first sample.
        smoothingRestart = true;
        return;
    }

    // Half a period (s = 0.5) of 2 Hz at 44100 Hz is 11025 samples. With the coefficient below, a
    // tenth of a step remains after that many samples; a length of 0 lets the signal through
    // unchanged.
    const int length = static_cast<int>(std::lround(s * sampleRate / f));
    if (length != smoothingLength)
    {
        smoothingLength = length;
        smoothingCoefficient = length > 0 ? std::pow(0.1, 1.0 / length) : 0.0;
    }
    if (smoothingRestart)
    {
        smoothingRestart = false;
        smoothingState = out[0];
    }
    for (int i = 0; i < k; ++i)
    {
        smoothingState = (smoothingState - out[i]) * smoothingCoefficient + out[i];
        out[i] = smoothingState;
    }
}

} // namespace dvfx
