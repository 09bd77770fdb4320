/*
 * Records stereo pairs of a graph node's input into captures, as mono float, on the clock of the
 * graph. processBlock mixes each connected pair down through the shared intake buffer, and
 * pushInto hands the result to the capture and moves its times on. A capture that is not recording
 * still has its times advanced. prepareToPlay fits captures and intake to the sample rate and
 * block size before blocks arrive.
 */
#include "dvfx/dsp/SignalDisplayProc.h"

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/dsp/AnalysisIntake.h"

#include <cmath>

namespace dvfx
{

SignalDisplayProc::SignalDisplayProc (AudioProcessorGraphTS* g) : NodeProc (g, 8, 1), intake (1, 1024)
{
    idleWhileUnconnected = true;
    for (int k = 0; k < numCaptures; ++k)
    {
        // The levels come with the preparation (or, with memory on demand, when the capture is
        // shown).
        auto capture = std::make_unique<SignalCapture> (44100.0, 1e-6);
        capture->setLayout (historySeconds, initialFinestWindow, 44100.0, pointsPerWindow);
        captures.push_back (std::move (capture));
    }
}

SignalDisplayProc::~SignalDisplayProc()
{
    deleteCaptures();
}

// The vector has no lock, so processBlock must not be running. Afterwards the loops here find
// nothing to do and getCapture has no valid index.
void SignalDisplayProc::deleteCaptures()
{
    captures.clear();
}

void SignalDisplayProc::setMemoryOnDemand (bool onDemand)
{
    memoryOnDemand = onDemand;
    for (auto& capture : captures)
    {
        if (onDemand)
            capture->stopRecording();
        else
            capture->startRecording();
    }
}

void SignalDisplayProc::setCapturesShown (const std::array<bool, numCaptures>& shown)
{
    if (! memoryOnDemand)
        return;
    for (int k = 0; k < (int) captures.size(); ++k)
    {
        if (shown[(size_t) k])
            captures[(size_t) k]->startRecording();
        else
            captures[(size_t) k]->stopRecording();
    }
}

void SignalDisplayProc::prepareToPlay (double sampleRate, int maxBlockSize)
{
    for (auto& capture : captures)
    {
        if (capture->getSampleRate() != sampleRate)
        {
            // At any other rate the finest level keeps every sample. The layout is stored under
            // the capture's lock, which a reader may hold; levels that exist are rebuilt for it.
            const float window = sampleRate > 0.0 ? (float) (350.0 / sampleRate) : capture->getDisplaySpan();
            // At 48 kHz the window is 350 / 48000 s, about 7.3 ms: one sample for each of 350
            // points. A rate of zero or less keeps the present span.
            capture->setLayout (capture->getHistory(), window, sampleRate, capture->getDisplayPoints());
        }
        if (! memoryOnDemand)
            capture->startRecording();
    }

    // The intake only grows. A block longer than it is still recorded, since processBlock goes on
    // from however many samples each conversion returned.
    if (maxBlockSize > intake.getNumSamples())
        intake.setSize (1, maxBlockSize, false, false, true);
}

void SignalDisplayProc::pushInto (SignalCapture& capture, const float* samples, int n, double startTime)
{
    const double period = capture.getSamplePeriod();
    const double end = startTime + n * period;

    // The anchor advances in whole sync periods to the newest such time not after the end.
    double sync = capture.syncPeriod.load (std::memory_order_relaxed);
    // Written as a negation so that NaN is caught too; the division below then never sees zero.
    if (! (sync >= 1e-6))
        sync = 1e-6;
    const double anchor = capture.syncAnchor.load (std::memory_order_relaxed);
    // With anchor 1.0, period 0.25 and end 1.6, floor (2.4) gives 2 steps and the anchor becomes
    // 1.5. If the clock has jumped back to 0.9, floor (-0.4) gives -1 and the anchor retreats to
    // 0.75.
    double steps = std::floor ((end - anchor) / sync);
    // An infinite or NaN step count would spoil the anchor for good, as each later anchor is
    // computed from it.
    if (! std::isfinite (steps))
        steps = 0.0;

    if (capture.push (samples, n, startTime))
        capture.newData.store (true, std::memory_order_release);
    capture.latestTime.store (end, std::memory_order_release);
    capture.syncAnchor.store (anchor + steps * sync, std::memory_order_release);
}

void SignalDisplayProc::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (getActiveInputPins() == 0)
        return;

    const double blockTime = graph != nullptr ? graph->getBlockTime() : 0.0;
    const int numSamples = buffer.getNumSamples();

    for (int k = 0; k < (int) captures.size(); ++k)
    {
        // The first pin of a pair decides: with only 2k + 1 connected, the capture gets neither
        // samples nor times.
        if (! isInputPinActive (2 * k) || 2 * k >= buffer.getNumChannels())
            continue;

        auto& capture = *captures[(size_t) k];
        if (! capture.isRecording())
        {
            // Without levels only the times follow the clock.
            pushInto (capture, nullptr, numSamples, blockTime);
            continue;
        }

        const auto mode = isInputPinActive (2 * k + 1) ? MonoMode::sumOfPair : MonoMode::firstChannel;
        for (int start = 0; start < numSamples;)
        {
            const int n = toMonoFloat (buffer, 2 * k, start, numSamples - start, mode, intake);
            if (n <= 0)
                break;
            // Each piece starts where the last one ended, so the final piece leaves the same end
            // time as a single push of the whole block.
            pushInto (capture, intake.getReadPointer (0), n, blockTime + start * capture.getSamplePeriod());
            start += n;
        }
    }
}

} // namespace dvfx
