#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace fwhost
{

// Loads one VST3 plug-in and drives it as a host would: bus set-up, preparation, parameter
// changes by name, state loading and block-wise rendering. Works without a display.
class PluginHost
{
public:
    struct Options
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        int inputChannels = 2;
        int outputChannels = 2;
        bool enableSidechain = false;
        bool nonRealtime = false;
        // False: load() leaves the plug-in unprepared, so that a state and parameter settings can
        // be applied before prepare() (no switch to fade through when audio starts).
        bool prepareOnLoad = true;
    };

    PluginHost();
    ~PluginHost();

    // Loads the bundle, sets up its buses and (unless asked not to) prepares it. Returns an error
    // text, empty on success.
    juce::String load(const juce::File& bundle, const Options& options);

    // Prepares the plug-in for the options' rate and block size.
    void prepare();

    // The plug-in's latency as it reports it once prepared (the host learns it through its
    // message loop, which this runs for a moment).
    int getReportedLatency();

    juce::AudioPluginInstance* getInstance() const noexcept { return instance.get(); }
    const Options& getOptions() const noexcept { return options; }

    // Finds a parameter by its exact name (then case-insensitively); -1 when there is none.
    int findParameter(const juce::String& name) const;

    // Sets a parameter from "name=value": the value is text as the parameter reads it, or a
    // normalised value when written as "@0.25". Returns an error text, empty on success.
    juce::String setParameterFromAssignment(const juce::String& assignment);

    // Restores a state file: either what a host stores for the plug-in (getStateInformation of the
    // host's instance) or the plug-in's own state chunk (a preset file), XML or binary. Returns an
    // error text, empty on success: a file that is not one of these, a chunk of another product or
    // of a newer version than the plug-in, or one the plug-in does not take.
    juce::String loadStateFile(const juce::File& file);

    // The plug-in's own state chunk: the component state inside what the host stores.
    juce::MemoryBlock getPluginChunk() const;

    // Restores the plug-in's own state chunk (the host's stored state with its component state
    // replaced by `chunk`). Returns an error text, empty on success.
    juce::String setPluginChunk(const juce::MemoryBlock& chunk);

    // Lines of "index<TAB>name<TAB>value text" for every parameter. The parameters the VST3 wrapper
    // adds to carry MIDI controllers ("MIDI CC <channel>|<number>") are left out unless asked for.
    juce::StringArray describeParameters(bool includeMidiControllerParameters = false) const;

    // Processes `audio` in place in blocks of the prepared size (the last one shorter); MIDI events
    // of `midi` are delivered in the block they fall into, re-timed to it.
    void process(juce::AudioBuffer<float>& audio, const juce::MidiBuffer& midi = {});

    // Processes one block as given (any length up to what the host asked for).
    void processBlock(juce::AudioBuffer<float>& block, juce::MidiBuffer& midi);

    // Runs the calling thread's message loop for about `milliseconds` (timers of the plug-in run
    // on its own message thread; this lets asynchronous host-side work finish).
    static void pumpMessages(int milliseconds);

private:
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    Options options;
    juce::AudioBuffer<float> scratch;
};

// Reads a WAV (or other basic format) file. Returns an error text, empty on success.
juce::String readAudioFile(const juce::File& file, juce::AudioBuffer<float>& out, double& sampleRate);

// Writes a 32-bit float WAV file. Returns an error text, empty on success.
juce::String writeWavFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

struct SignalStats
{
    float peak = 0.0f;
    double rms = 0.0;
    int nonFinite = 0;
    int denormals = 0;
};

SignalStats measure(const juce::AudioBuffer<float>& audio);

} // namespace fwhost
