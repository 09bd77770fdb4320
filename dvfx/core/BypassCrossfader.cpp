#include "dvfx/core/BypassCrossfader.h"

namespace dvfx
{

void BypassCrossfader::reset(double newSampleRate, int newBlockSize, bool startBypassed)
{
    forcedBypass.store(false);
    fadeInRequested.store(false);
    // Acknowledged afresh by the first block that runs without the wet path.
    holdState.store(wetMayRun, std::memory_order_release);

    bypassTarget = startBypassed;

    for (auto& line : delaysFloat)
        line.restart();
    for (auto& line : delaysDouble)
        line.restart();
    prepareBuffers(newSampleRate, newBlockSize);

    const double rate = newSampleRate > 1.0 ? newSampleRate : 1.0;
    rampLength = juce::jmax(1.0, std::round((double) fadeSeconds * rate));

    wetGain = wetGainTarget = startBypassed ? 0.0 : 1.0;
    rampRemaining = 0.0;
    gainStep = 0.0;
    wetSamples = 0;
    publishState();
}

void BypassCrossfader::prepareBuffers(double newSampleRate, int newBlockSize)
{
    // Room for every latency the processor reports in practice (the oversampling filters and a
    // look-ahead of 0.05 s), so that a latency change on the audio thread does not allocate.
    const int expectedLatency = (int) std::ceil(juce::jmax(1.0, newSampleRate) * 0.05) + 1024;
    for (auto& line : delaysFloat)
        line.reserve(expectedLatency);
    for (auto& line : delaysDouble)
        line.reserve(expectedLatency);

    dryFloat.setSize(maxChannels, juce::jmax(0, newBlockSize), false, false, true);
    dryDouble.setSize(maxChannels, juce::jmax(0, newBlockSize), false, false, true);
}

void BypassCrossfader::setLatency(int samples)
{
    samples = juce::jmax(0, samples);
    if (samples == latency)
        return;

    latency = samples;
    for (auto& line : delaysFloat)
        if (line.getDelay() != samples)
            line.setDelay(samples);
    for (auto& line : delaysDouble)
        if (line.getDelay() != samples)
            line.setDelay(samples);
}

} // namespace dvfx
