#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <vector>

namespace fwdemo
{

// The demo: the demo signal rendered through the plug-in dry and through each shaper engine at a
// setting where it is clearly heard, at "high" quality, and through one engine at every quality.

// One render: a file name, a title and the parameter settings ("Name=value text").
struct DemoRender
{
    juce::String name, title;
    juce::StringArray settings;
};

// The renders in the order of the table and the overview.
std::vector<DemoRender> demoRenders();

struct DemoOptions
{
    juce::File plugin;   // the VST3 bundle
    juce::File folder;   // where the files go
    double sampleRate = 48000.0;
    double seconds = 4.0; // length of the demo signal (the test tones keep their own length)
    int blockSize = 512;
};

// The figures of one render: peak and RMS of the rendered demo (dB re 1.0, over both channels),
// THD+N of a 441 Hz tone and the signal-to-alias ratio of a 9876 Hz tone, both at -6 dBFS through
// the same setting and measured up to 20 kHz.
struct DemoFigures
{
    juce::String name;
    double peakDb = 0.0, rmsDb = 0.0, thdPlusNoiseDb = 0.0, signalToAliasDb = 0.0;
};

constexpr int thdTestFrequency = 441;
constexpr int aliasTestFrequency = 9876;
constexpr double testToneAmplitude = 0.5;
constexpr double measuredBandTopHz = 20000.0;

// Renders every demo render through a fresh instance of the plug-in, offline (every parameter
// change is applied before the next block), each after half a second of silence in which the
// settings take effect, the demo output shifted back by the plug-in's latency. Writes
// <folder>/NN-<name>.wav (32-bit float) and NN-<name>.png (its spectrogram) per render, the
// overview "demo-overview.png" and the table "demo-table.txt", and prints the table to `log`.
// Returns an error text, empty on success; `figures` receives one entry per render.
juce::String runDemoSuite(const DemoOptions& options, std::ostream& log, std::vector<DemoFigures>& figures);

// The table as printed: a header and one line per render (name, peak, RMS, THD+N, alias ratio).
juce::String formatTable(const std::vector<DemoFigures>& figures);

} // namespace fwdemo
