#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace fwdemo
{

// Spectrogram pictures of rendered audio, and the overview that puts them side by side.

struct SpectrogramStyle
{
    int width = 480;          // pixels across the whole signal
    int height = 270;         // pixels from 0 Hz to half the rate
    int fftOrder = 11;        // 2048-point frames (23 Hz bins at 48 kHz)
    double floorDb = -120.0;  // the level drawn black; 0 dB is a full-scale sine
};

// The spectrogram of `audio` (the mean power of its channels): time runs left to right over the
// whole signal, frequency bottom to top on a linear scale from 0 to half the rate, so that an
// alias (a harmonic mirrored at half the rate) shows as a line running against the harmonics.
// Each frame is a Blackman-Harris window centred on its column (zeros beyond the ends); each pixel
// shows the loudest bin that falls into it, coloured by levelColour.
juce::Image renderSpectrogram(const juce::AudioBuffer<float>& audio, const SpectrogramStyle& style = {});

// The colour of a level (dB, 0 dB a full-scale sine on a bin): black at the floor and below, then
// indigo, purple, crimson and orange up to pale yellow at 0 dB and above.
juce::Colour levelColour(double db, double floorDb);

// One labelled picture: a title and a line of figures above the spectrogram, a frequency axis in
// kHz on its left and a time axis in seconds below it.
struct SpectrogramTile
{
    juce::String title, figures;
    juce::Image spectrogram;
};

juce::Image drawTile(const SpectrogramTile& tile, double sampleRate, double seconds);

// The labelled tiles in rows of `columns`, under a heading and above a bar of the colour scale.
juce::Image drawOverview(const std::vector<juce::Image>& tiles, int columns, const juce::String& heading, double floorDb);

// Writes an image as a PNG file (replacing it). Returns an error text, empty on success.
juce::String writePng(const juce::Image& image, const juce::File& file);

} // namespace fwdemo
