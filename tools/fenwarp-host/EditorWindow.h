#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace fwhost
{

// The plug-in's editor in a top-level window of the host process, as a host shows it: created
// with the instance's createEditorIfNeeded, put on the desktop, and closed again (the instance
// told first) by the destructor. Message thread only; needs a display.
class EditorWindow
{
public:
    explicit EditorWindow(juce::AudioPluginInstance& instance);
    ~EditorWindow();

    // The host-side editor (it embeds the plug-in's own window); null when the plug-in has none.
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    bool isShowing() const;

    // The window's pixels as the X server shows them: the plug-in draws into a window of its own
    // (its JUCE copy), which a component snapshot of the host side would not contain. Invalid
    // when the window is not on screen.
    juce::Image capture() const;

private:
    juce::AudioPluginInstance& instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// True when the process can open windows (an X display is reachable).
bool hasDisplay();

// Writes an image as PNG. Returns an error text, empty on success.
juce::String writePng(const juce::Image& image, const juce::File& file);

} // namespace fwhost
