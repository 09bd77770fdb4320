#pragma once

#include <vector>

namespace fwdemo
{

// Distortion figures of a device's response to a steady sine, measured on the response alone.
//
// Each figure is taken over the last stretch of the response that holds a whole number of periods
// of both the tone and the sample rate (rate / gcd(rate, frequency) samples, repeated to about
// 1/12 s): over such a window every harmonic and every alias of one falls on an exact
// DFT bin, so the harmonics are fitted and subtracted in the time domain without a window
// function, and the powers above the top of the band are found exactly. DC counts as neither
// signal nor distortion. Sample rate and frequency are whole hertz, the frequency below half the
// rate; the top of the band is clamped to half the rate. A remainder below 1e-20 of the signal
// counts as 1e-20 (a figure within 200 dB); a response too short for the window, or without any
// of the tone in it, gives NaN.

// The window length in samples for a tone: the largest multiple of the common period that is at
// most 1/12 s (at least one period); 0 for a frequency outside 0 < f < rate / 2.
int coherentWindowLength(int sampleRate, int frequency);

// THD+N in dB: everything but the fundamental up to `bandTopHz`, against all of the response up
// to `bandTopHz` (the ratio to the total signal, so never above 0 dB).
double thdPlusNoiseDb(const std::vector<double>& response, int sampleRate, int frequency, double bandTopHz);

// Signal-to-alias ratio in dB: the tone's harmonics up to `bandTopHz` against everything else up
// to `bandTopHz` (a device that only distorts, without aliasing, gives the noise floor).
double signalToAliasDb(const std::vector<double>& response, int sampleRate, int frequency, double bandTopHz);

} // namespace fwdemo
