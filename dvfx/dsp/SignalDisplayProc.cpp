#include "dvfx/dsp/SignalDisplayProc.h"

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/dsp/AnalysisIntake.h"

#include <cmath>

namespace dvfx
{

SignalDisplayProc::SignalDisplayProc (AudioProcessorGraphTS* g) : NodeProc (g, 8, 1), intake (1, 1024)
{
    for (int k = 0; k < numCaptures; ++k)
    {
        auto capture = std::make_unique<SignalCapture> (44100.0, 1e-6);
        capture->configure (historySeconds, initialFinestWindow, 44100.0, pointsPerWindow);
        captures.push_back (std::move (capture));
    }
}

SignalDisplayProc::~SignalDisplayProc()
{
    deleteCaptures();
}

void SignalDisplayProc::deleteCaptures()
{
    captures.clear();
}

void SignalDisplayProc::prepareToPlay (double sampleRate, int maxBlockSize)
{
    for (auto& capture : captures)
    {
        if (capture->getSampleRate() == sampleRate)
            continue;

        // At any other rate the finest level keeps every sample. configure stores the rate
        // under the capture's lock, which a reader may hold.
        const float window = sampleRate > 0.0 ? (float) (350.0 / sampleRate) : capture->getDisplaySpan();
        capture->configure (capture->getHistory(), window, sampleRate, capture->getDisplayPoints());
    }

    if (maxBlockSize > intake.getNumSamples())
        intake.setSize (1, maxBlockSize, false, false, true);
}

void SignalDisplayProc::pushInto (SignalCapture& capture, const float* samples, int n, double startTime)
{
    auto* finest = capture.getFinestLevel();
    if (finest == nullptr)
        return;

    const double period = capture.getSamplePeriod();
    const double end = startTime + n * period;

    // The anchor advances in whole sync periods to the newest such time not after the end.
    double sync = capture.syncPeriod.load (std::memory_order_relaxed);
    if (! (sync >= 1e-6))
        sync = 1e-6;
    const double anchor = capture.syncAnchor.load (std::memory_order_relaxed);
    double steps = std::floor ((end - anchor) / sync);
    if (! std::isfinite (steps))
        steps = 0.0;

    if (finest->push (samples, n, startTime, period))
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
        if (! isInputPinActive (2 * k) || 2 * k >= buffer.getNumChannels())
            continue;

        auto& capture = *captures[(size_t) k];
        const auto mode = isInputPinActive (2 * k + 1) ? MonoMode::sumOfPair : MonoMode::firstChannel;
        for (int start = 0; start < numSamples;)
        {
            const int n = toMonoFloat (buffer, 2 * k, start, numSamples - start, mode, intake);
            if (n <= 0)
                break;
            pushInto (capture, intake.getReadPointer (0), n, blockTime + start * capture.getSamplePeriod());
            start += n;
        }
    }
}

} // namespace dvfx
