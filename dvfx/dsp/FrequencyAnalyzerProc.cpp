/*
 * Turns a node's input into mono float data for its spectrum analyzer and moves the results into a
 * value tree. On the audio side, processBlock converts each block through the intake buffer and
 * hands it to the analyzer with its time. The two free functions control the taps: an update sets
 * the enable flags and then publishes, and a release switches them off, after which processBlock
 * returns early.
 */
#include "dvfx/dsp/FrequencyAnalyzerProc.h"

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/dsp/AnalysisIntake.h"
#include "product/definitions/Identifiers.h"

#include <cmath>

namespace dvfx
{

FrequencyAnalyzerProc::FrequencyAnalyzerProc (AudioProcessorGraphTS* g) : NodeProc (g, 2, 1), intake (1, 1024)
{
    idleWhileUnconnected = true;
    analyzer.setFFTSize (8192);
}

void FrequencyAnalyzerProc::prepareToPlay (double newSampleRate, int maxBlockSize)
{
    // The intake buffer only grows, so a smaller block size keeps the existing one.
    if (maxBlockSize > intake.getNumSamples())
        intake.setSize (1, maxBlockSize, false, false, true);
    // An unusable rate leaves the previous one in place, so the division by sampleRate in
    // processBlock stays valid.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    analyzer.prepareMemory();
}

void FrequencyAnalyzerProc::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (getActiveInputPins() == 0 || ! analyzer.isEnabled())
        return;

    const auto mode = isInputPinActive (1) ? MonoMode::sumOfPair : MonoMode::firstChannel;
    const double blockTime = graph != nullptr ? graph->getBlockTime() : 0.0;

    // A block longer than the prepared size is taken in pieces rather than growing the intake
    // buffer on the audio thread.
    for (int start = 0; start < buffer.getNumSamples();)
    {
        const int n = toMonoFloat (buffer, 0, start, buffer.getNumSamples() - start, mode, intake);
        // Stops the loop if nothing was taken, as start would otherwise never advance.
        if (n <= 0)
            break;
        // Each piece gets its own time: one starting at sample 1024 at 48000 Hz is stamped about
        // 21.3 ms after the block.
        analyzer.process (intake.getReadPointer (0), n, sampleRate, blockTime + (double) start / sampleRate);
        start += n;
    }
}

int updateFrequencyAnalyzers (juce::ValueTree analyzerTree, const std::array<FrequencyAnalyzerProc*, numAnalyzerTaps>& taps,
                              const std::array<bool, numAnalyzerTaps>& enabled)
{
    // If the child or a property is missing, the values read as 0.
    const auto range = analyzerTree.getChildWithName (ids::freqrange);
    const auto minHz = (float) (double) range.getProperty (ids::min);
    const auto maxHz = (float) (double) range.getProperty (ids::max);

    for (int i = 0; i < numAnalyzerTaps; ++i)
        if (auto* tap = taps[(size_t) i])
        {
            tap->getAnalyzer().setEnabled (enabled[(size_t) i]);
            tap->getAnalyzer().setShown (enabled[(size_t) i]);
        }

    const std::array<std::pair<juce::Identifier, juce::Identifier>, numAnalyzerTaps> children { {
        { ids::anlzdatapre, ids::anlzdatapre1 },
        { ids::anlzdatapost, ids::anlzdatapost1 },
        { ids::anlzdatadyna, ids::anlzdatadyna1 },
        { ids::anlzdatadynb, ids::anlzdatadynb1 },
    } };

    int written = 0;
    // A missing child is passed to publish as an invalid tree.
    for (int i = 0; i < numAnalyzerTaps; ++i)
        if (auto* tap = taps[(size_t) i])
            written += tap->getAnalyzer().publish (minHz, maxHz, analyzerTree.getChildWithName (children[(size_t) i].first),
                                                   analyzerTree.getChildWithName (children[(size_t) i].second), ids::vd);
    return written;
}

void releaseFrequencyAnalyzers (const std::array<FrequencyAnalyzerProc*, numAnalyzerTaps>& taps)
{
    for (auto* tap : taps)
        if (tap != nullptr)
        {
            tap->getAnalyzer().setEnabled (false);
            tap->getAnalyzer().setShown (false);
        }
}

} // namespace dvfx
