#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace fwhost
{

class PluginHost;

// The demo signal run through the plug-in in blocks at about the real-time pace on a thread of its
// own, as a host's audio thread does while the editor is open; counts the blocks and the
// non-finite output samples. Stops (and joins the thread) when deleted.
class BackgroundAudio
{
public:
    explicit BackgroundAudio(PluginHost& host);
    ~BackgroundAudio();

    int getBlocks() const noexcept { return blocks.load(); }
    int getNonFiniteSamples() const noexcept { return nonFinite.load(); }

private:
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    std::thread thread;
};

struct EditorRunResult
{
    juce::String error; // empty when the run went well
    juce::Rectangle<int> editorSize;
    int blocks = 0;
};

// Opens the plug-in's editor in a real window while audio runs, keeps it open for `seconds`
// (the editor's timers, meters and displays running), and closes it again. Fails when there is no
// display or editor, the window does not appear, the audio stops moving while the window is open,
// or the output holds non-finite samples.
EditorRunResult runEditorWindow(PluginHost& host, double seconds);

} // namespace fwhost
