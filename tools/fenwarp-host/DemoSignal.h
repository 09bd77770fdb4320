#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace fwhost
{

// The demo signal, `seconds` long: an exponentially swept sine from 55 Hz to 7040 Hz at -6 dBFS on
// every channel, with a plucked bass note (E2, peak 0.3) underneath, added on the left and
// subtracted on the right, struck every 0.5 s. Each pluck rises over 3 ms and has faded out before
// the next one is struck, and the whole signal fades in and out over 10 ms: nothing in it clicks.
juce::AudioBuffer<float> makeDemoSignal(double sampleRate, double seconds, int channels);

// A sine of `frequency` Hz and peak `amplitude` on every channel, `seconds` long, starting at phase
// 0 and rising over its first 10 ms (a raised cosine), so that it starts without a click.
juce::AudioBuffer<float> makeTone(double sampleRate, double seconds, double frequency, double amplitude, int channels);

} // namespace fwhost
