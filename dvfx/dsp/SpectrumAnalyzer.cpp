/*
 * Runs a spectrum engine on incoming audio and turns finished spectra into curves in a value tree.
 * The audio thread enters through process, the message thread through publish, and they meet only
 * in atomic settings and inside the engines. Engines start without memory and ignore samples until
 * prepareMemory or setShown supplies it.
 */
#include "dvfx/dsp/SpectrumAnalyzer.h"

#include "product/definitions/Identifiers.h"

#include <cmath>

namespace dvfx
{

SpectrumAnalyzer::SpectrumAnalyzer()
{
    for (auto& e : engines)
        e = std::make_unique<SpectrumAnalyzerChannel> (SpectrumAnalyzerChannel::WithoutMemory {});
    curve.resize (2049);
}

void SpectrumAnalyzer::prepareMemory()
{
    if (memoryOnDemand || engines[0]->hasMemory())
        return;

    // Only this front end drives its engines, from process on the audio thread, never two at
    // once: they can share one set of FFT objects.
    auto ffts = std::make_shared<SpectrumAnalyzerFFTCache>();
    for (auto& e : engines)
        e->provideMemory (ffts, getFFTSize());
}

void SpectrumAnalyzer::setMemoryOnDemand (bool onDemand)
{
    memoryOnDemand = onDemand;
    if (onDemand)
        for (auto& e : engines)
            e->releaseMemory();
}

void SpectrumAnalyzer::setShown (bool shown)
{
    if (! memoryOnDemand)
        return;

    auto& first = *engines[0];
    if (! shown)
    {
        for (auto& e : engines)
            if (e->hasMemory())
                e->releaseMemory();
        return;
    }

    // Memory for exactly the chosen size: it serves no other, so a new size needs new memory.
    const int size = SpectrumAnalyzerChannel::nearestSize (getFFTSize());
    // Capacity is 0 without memory, so one comparison covers both a missing and a wrong size.
    // Comparing the rounded size matters: an unrounded one might never match, and every call would
    // then replace the memory and lose the held spectrum.
    if (first.getMemoryCapacity() != size)
        first.provideMemory (std::make_shared<SpectrumAnalyzerFFTCache> (size, size), size);
}

void SpectrumAnalyzer::process (const float* samples, int numSamples, double sampleRate, double blockTime)
{
    if (! isEnabled())
        return;

    auto& engine = *engines[0];
    // Unchanged settings return early; a new rate or size restarts the held spectrum. At 48 kHz
    // and 20 updates per second, an analysis runs every 2400 samples.
    engine.setRate (sampleRate, updateRate);
    engine.setFFTSize (getFFTSize());
    const float decay = getDecayRate();
    engine.decay = std::isfinite (decay) ? decay : 0.0f;
    engine.update (samples, numSamples, blockTime);
}

int SpectrumAnalyzer::publish (float minHz, float maxHz, juce::ValueTree first, juce::ValueTree second, const juce::Identifier& property)
{
    int written = 0;
    juce::ValueTree* children[numEngines] = { &first, &second };
    for (int i = 0; i < numEngines; ++i)
    {
        auto& child = *children[i];
        auto& engine = *engines[(size_t) i];
        // Validity is tested first so that an invalid child does not use up the engine's new
        // spectrum.
        if (! child.isValid() || ! engine.takeNewSpectrum())
            continue;

        curve.resize (curvePoints);
        double time = 0.0;
        engine.readCurve ((double) minHz, (double) maxHz, curve.data, curvePoints, &time);
        // The MemoryBlock copies the 400 floats, so the next engine can reuse the curve buffer.
        // The time follows the curve, so a listener woken by a changed timestamp finds the
        // matching levels.
        child.setProperty (property, juce::var (juce::MemoryBlock (curve.data, sizeof (float) * (size_t) curvePoints)), nullptr);
        child.setProperty (ids::timestamp, time, nullptr);
        ++written;
    }
    return written;
}

} // namespace dvfx
