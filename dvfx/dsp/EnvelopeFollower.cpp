/*
 * Turns the level of a mono detector signal into a control signal that replaces channel 0.
 * Parameters arrive as atomics and processBlock snapshots them into one BlockSettings, so all
 * pieces of a block share the same values. Each piece then runs in place through side mix,
 * look-ahead delay, peak metering, detector, smoother and dB curve. Detector, smoother and gate
 * state carries over between pieces and blocks, so pieces must run in time order. prepareToPlay
 * must come first, because it sizes the buffers and windows that the audio path relies on.
 */
#include "dvfx/dsp/EnvelopeFollower.h"

#include "product/definitions/Ranges.h"

#include <cmath>

namespace dvfx
{

EnvFollowerProc::EnvFollowerProc(AudioProcessorGraphTS* g) : NodeProc(g, 2, 1), workA(1, 512), workB(1, 512)
{
    idleCheckedEveryBlock = true;
    // Values follow the Param order, reserved slots included; a new parameter needs its entry at
    // the matching position.
    const double defaults[numParams] = { 0.0, 20.0, 0.0, 10.0, -40.0, 1.0, -0.2, 10.0, 0.0, 0.0, 60.0, 0.0 };
    for (size_t i = 0; i < numParams; ++i)
        params[i].store(defaults[i]);
}

EnvFollowerProc::~EnvFollowerProc() = default;

int EnvFollowerProc::lookaheadLatency(double rate) noexcept
{
    return static_cast<int>(std::ceil(0.05 * rate));
}

// The read-out slot and everything past it are refused, so callers cannot overwrite the meter
// value.
void EnvFollowerProc::setParameter(int index, double value)
{
    if (index < 0 || index >= peakReadout)
        return;
    params[static_cast<size_t>(index)].store(value, std::memory_order_relaxed);
}

double EnvFollowerProc::getParameterValue(int index) const noexcept
{
    if (index < 0 || index >= numParams)
        return 0.0;
    return paramD(index);
}

// The stored peak is not cleared here. Setting the flag makes the next processed span overwrite
// it, so repeated reads without audio in between return the same value.
double EnvFollowerProc::readPeak() noexcept
{
    const double peak = paramD(peakReadout);
    peakRearm.store(true, std::memory_order_release);
    return peak;
}

// Latency depends only on whether look-ahead is on, so changing its time from 5 to 20 ms does not
// make the graph realign. At 22050 Hz it is 1102.5 rounded up to 1103 samples.
void EnvFollowerProc::updateLatency()
{
    const int latency = paramD(lookaheadMs) != 0.0 ? lookaheadLatency(sampleRate) : 0;
    if (latency != getLatencySamples())
    {
        setLatencySamples(latency);
        if (graph != nullptr)
            graph->requestLatencyChange();
    }
}

void EnvFollowerProc::prepareToPlay(double rate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    // At least 1, since processBlock steps by the work buffer length and a step of 0 would never
    // finish.
    const int block = juce::jmax(1, maximumExpectedSamplesPerBlock);

    // Room for the largest window and look-ahead, so that parameter changes never allocate while
    // audio runs.
    maxWindow = juce::jmax(1, static_cast<int>(std::lround(pr::envWindowTime.getMaximum() * sampleRate * 0.001)));
    slidingMaximum.reserve(maxWindow);
    runningRms.reserve(maxWindow);
    lookahead.reserve(lookaheadLatency(sampleRate));

    slidingMaximum.reset();
    mainSmoother.reset();
    runningRms.reset();
    workA.setSize(1, block, false, false, true);
    workB.setSize(1, block, false, false, true);
    transientSmoother.reset();
    gateOpen = false;
    peakRearm.store(true, std::memory_order_release);
    params[peakReadout].store(0.0, std::memory_order_relaxed);
    updateLatency();
}

void EnvFollowerProc::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (getNumConnectedOutputs() <= 0 && ! meteringRequested.load(std::memory_order_relaxed))
        return;

    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 1)
        return;

    // The parameters hold for the whole block.
    const double r = sampleRate;
    // Must precede the read of getLatencySamples, or this block would use the delay of the
    // previous look-ahead setting.
    updateLatency();
    BlockSettings settings;
    settings.latency = getLatencySamples();
    settings.detectorMode = static_cast<int>(std::lround(paramD(mode)));
    // At least one sample (rms needs a ring) and at most the window prepared for.
    settings.window = juce::jlimit(1, maxWindow, static_cast<int>(std::lround(paramD(windowMs) * r * 0.001)));
    settings.lookaheadTime = paramD(lookaheadMs);
    settings.attack = static_cast<int>(paramD(attackMs) * r * 0.001);
    settings.release = static_cast<int>(paramD(releaseMs) * r * 0.001);
    const double rangeValue = paramD(rangeDb);
    // The ceiling is an absolute level: threshold -40 with range 20 caps at -20 dB, while exactly
    // 60 puts it out of reach.
    settings.ceiling = paramD(thresholdDb) + (rangeValue == 60.0 ? 1.0e10 : rangeValue);
    settings.threshold = param(thresholdDb);
    settings.knee = param(kneeDb);
    settings.amount = param(amount);

    // The work buffers were sized for the prepared block; a longer block is taken in pieces.
    const bool mixSide = isInputPinActive(1) && buffer.getNumChannels() > 1;
    const int chunk = workA.getNumSamples();
    for (int start = 0; start < n; start += chunk)
        processSpan(buffer.getWritePointer(0) + start, mixSide ? buffer.getReadPointer(1) + start : nullptr,
                    juce::jmin(chunk, n - start), settings);
}

void EnvFollowerProc::processSpan(double* x, const double* side, int n, const BlockSettings& settings)
{
    if (side != nullptr)
        for (int i = 0; i < n; ++i)
            x[i] = (x[i] + side[i]) * 0.5;

    // At 44100 Hz the latency is 2205 samples; a 20 ms look-ahead gives a lead of 882, so the
    // detector is delayed by 1323.
    if (settings.lookaheadTime != 0.0)
    {
        // The detector leads the delayed graph by the look-ahead; beyond the fixed latency it
        // cannot lead further (a negative delay).
        const int lead = juce::jlimit(0, settings.latency, static_cast<int>(settings.lookaheadTime * sampleRate * 0.001));
        lookahead.setDelay(settings.latency - lead);
        lookahead.process(x, n);
    }

    const auto range = juce::FloatVectorOperations::findMinAndMax(x, n);
    const double peak = juce::jmax(std::abs(range.getStart()), std::abs(range.getEnd()));
    // The exchange consumes the flag, so one span replaces the peak and later ones can only raise
    // it.
    if (peakRearm.exchange(false, std::memory_order_acq_rel))
        params[peakReadout].store(peak, std::memory_order_relaxed);
    else if (peak > paramD(peakReadout))
        params[peakReadout].store(peak, std::memory_order_relaxed);

    // Pass-through skips smoothing and the dB curve, so the output keeps its sign.
    if (settings.detectorMode == 3)
    {
        juce::FloatVectorOperations::multiply(x, static_cast<double>(settings.amount), n);
        return;
    }

    const int window = settings.window;
    if (settings.detectorMode == 0)
    {
        // The sliding maximum compares signed values, so a sample of -0.8 has to enter as 0.8.
        for (int i = 0; i < n; ++i)
            x[i] = std::abs(x[i]);
        slidingMaximum.setWindow(window);
        slidingMaximum.process(x, n);
    }
    else if (settings.detectorMode == 1)
    {
        runningRms.setWindow(window);
        runningRms.process(x, n);
    }
    else if (settings.detectorMode == 2)
    {
        double* a = workA.getWritePointer(0);
        double* b = workB.getWritePointer(0);

        juce::FloatVectorOperations::copy(a, x, n);
        for (int i = 0; i < n; ++i)
            x[i] = std::abs(x[i]);
        slidingMaximum.setWindow(window);
        slidingMaximum.process(x, n);

        runningRms.setWindow(window);
        runningRms.process(a, n);
        juce::FloatVectorOperations::copy(b, a, n);
        // Release 0 counts as one sample, so b rises slowly over the window but drops almost at
        // once. The rms in a therefore exceeds b only while the level climbs.
        transientSmoother.setTimes(window, 0);
        transientSmoother.process(b, n);

        for (int i = 0; i < n; ++i)
        {
            const float d = static_cast<float>(fastGainToDb(a[i]) - fastGainToDb(b[i]));
            // Hysteresis: the gate opens above 2.5 dB and closes below 0.5, so a difference of 1.5
            // keeps the current state. In silence both levels are -1000 dB, the difference is 0
            // and the gate closes.
            if (gateOpen && d < 0.5f)
                gateOpen = false;
            else if (! gateOpen && d > 2.5f)
                gateOpen = true;
            if (! gateOpen)
                x[i] = 0.0;
        }
    }

    if (settings.attack > 0 || settings.release > 0)
    {
        mainSmoother.setTimes(settings.attack, settings.release);
        mainSmoother.process(x, n);
    }

    const float threshold = settings.threshold;
    const float knee = settings.knee;
    const float h = knee * 0.5f;
    const float s = settings.amount * 0.025f;
    // With knee 10 and amount 1, h is 5, s 0.025 and q 0.00125. At 5 dB above the threshold both
    // branches give 0.125, so the curve has no step. With knee 0, q is not finite, but h is 0 too
    // and the quadratic branch is never reached.
    const float q = (0.5f / knee) * s;

    for (int i = 0; i < n; ++i)
    {
        const double level = juce::jmin(fastGainToDb(x[i]), settings.ceiling);
        const float above = static_cast<float>(level) - threshold;
        float out = 0.0f;
        if (above >= h)
            out = above * s;
        else if (above >= -h)
            out = (above + h) * (above + h) * q;
        x[i] = static_cast<double>(out);
    }
}

} // namespace dvfx
