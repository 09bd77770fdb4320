#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

// The editor of the preset description ("presetdesc" of "params"), shown in a call-out box by the
// preset bar: a multi-line text editor (word wrap, Return starts a new line, scroll bars, context
// menu) filling the component, 300 x 180. Every change of its text writes "presetdesc" through the
// undo manager, one undoable change per edit; a change of "presetdesc" made elsewhere (a preset
// load, an undo) replaces its text. Message thread only.
class PresetInfoEditor : public juce::Component, public juce::TextEditor::Listener, private juce::ValueTree::Listener
{
public:
    PresetInfoEditor(const juce::ValueTree& params, juce::UndoManager* undoManager);
    ~PresetInfoEditor() override;

    // Background, text (also of the text present, highlighted text and caret) and highlight.
    void setColours(juce::Colour background, juce::Colour text, juce::Colour highlight);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void textEditorTextChanged(juce::TextEditor&) override;

    juce::TextEditor& getTextEditor() noexcept { return textEditor; }

private:
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::ValueTree params;
    juce::UndoManager* undoManager;
    juce::TextEditor textEditor { "preset info editor" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetInfoEditor)
};

} // namespace dvfx
