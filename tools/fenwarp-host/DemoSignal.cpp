/*
 * Computes test signals sample by sample from closed formulas, so equal arguments give equal
 * buffers. Both generators take their length from lengthInSamples and shape their edges with rise.
 */
#include "fenwarp-host/DemoSignal.h"

#include <cmath>

namespace fwhost
{
namespace
{

constexpr double twoPi = juce::MathConstants<double>::twoPi;

// 0 at t = 0, rising along a raised cosine to 1 at t = length, 1 after.
double rise(double t, double length)
{
    if (t <= 0.0)
        return 0.0;
    // Without this limit the cosine would swing back down past the end of the ramp.
    if (t >= length)
        return 1.0;
    return 0.5 - 0.5 * std::cos(juce::MathConstants<double>::pi * t / length);
}

int lengthInSamples(double sampleRate, double seconds)
{
    // At least one sample, so a tiny duration never gives an empty buffer.
    return juce::jmax(1, (int) std::lround(sampleRate * seconds));
}

} // namespace

juce::AudioBuffer<float> makeDemoSignal(double sampleRate, double seconds, int channels)
{
    const int n = lengthInSamples(sampleRate, seconds);
    juce::AudioBuffer<float> out(juce::jmax(1, channels), n);

    const double f0 = 55.0, f1 = 7040.0;
    // The sweep spans seven octaves (a ratio of 128); over 4 s it passes 622 Hz at the halfway
    // point. The duration must be above zero.
    const double k = std::log(f1 / f0) / seconds;
    const double pluckFreq = 82.40689; // E2
    const double pluckPeriod = 0.5, pluckAttack = 0.003, pluckFade = 0.05, edgeFade = 0.01;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        // This is the integral of the rising frequency; multiplying the current frequency by t
        // would sweep too fast.
        const double sweepPhase = twoPi * f0 * (std::exp(k * t) - 1.0) / k;
        const double sweep = 0.5 * std::sin(sweepPhase);

        // The pluck's envelope is 0 where one pluck ends and the next starts.
        const double tn = std::fmod(t, pluckPeriod);
        // The decay alone still leaves about 5 % after 0.5 s, so the last 50 ms are faded to zero.
        const double envelope = rise(tn, pluckAttack) * std::exp(-6.0 * tn) * rise(pluckPeriod - tn, pluckFade);
        const double pluck = 0.3 * envelope * std::sin(twoPi * pluckFreq * tn);

        // The sum stays within 0.5 + 0.3 = 0.8 of full scale.
        const double edges = rise(t, edgeFade) * rise(seconds - t, edgeFade);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.setSample(ch, i, (float) (edges * (sweep + (ch == 0 ? pluck : -pluck))));
    }
    return out;
}

juce::AudioBuffer<float> makeTone(double sampleRate, double seconds, double frequency, double amplitude, int channels)
{
    const int n = lengthInSamples(sampleRate, seconds);
    juce::AudioBuffer<float> out(juce::jmax(1, channels), n);
    for (int i = 0; i < n; ++i)
    {
        // Whole cycles are taken off first, so the phase stays exact in long tones.
        const double cycles = std::fmod(frequency * i / sampleRate, 1.0);
        // Only the start is ramped; the tone is cut off at full level.
        const double v = amplitude * rise(i / sampleRate, 0.01) * std::sin(twoPi * cycles);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.setSample(ch, i, (float) v);
    }
    return out;
}

} // namespace fwhost
