/*
 * Feeds a node's audio to a period detector: prepareToPlay sets up the detector and the mono
 * buffer, and processBlock converts each block to mono float and pushes it on.
 */
#include "dvfx/dsp/WavelengthDetectProc.h"

#include "dvfx/dsp/AnalysisIntake.h"

namespace dvfx
{

WavelengthDetectProc::WavelengthDetectProc (AudioProcessorGraphTS* g) : NodeProc (g, 2, 1), intake (1, 1024)
{
    idleWhileUnconnected = true;
}

void WavelengthDetectProc::prepareToPlay (double sampleRate, int maxBlockSize)
{
    if (sampleRate != detector.getSampleRate() || detector.getAnalysesPerSecond() != analysesPerSecond)
        detector.setRate (sampleRate, analysesPerSecond);
    detector.allocateBuffers();

    // Grows only, so a smaller block size keeps the larger buffer.
    if (maxBlockSize > intake.getNumSamples())
        intake.setSize (1, maxBlockSize, false, false, true);
}

void WavelengthDetectProc::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (getActiveInputPins() == 0 || ! isEnabled())
        return;

    const auto mode = isInputPinActive (1) ? MonoMode::sumOfPair : MonoMode::firstChannel;
    for (int start = 0; start < buffer.getNumSamples();)
    {
        // May convert fewer samples than asked, so long blocks go through in pieces; a result of 0
        // would otherwise loop forever.
        const int n = toMonoFloat (buffer, 0, start, buffer.getNumSamples() - start, mode, intake);
        if (n <= 0)
            break;
        detector.pushSamples (intake.getReadPointer (0), n);
        start += n;
    }
}

} // namespace dvfx
