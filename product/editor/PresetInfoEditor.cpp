/*
 * Keeps a text editor and the preset description in the parameter tree in step, in both
 * directions. Typing writes the whole text to the tree, and a change in the tree comes back
 * through the listener, which compares the texts first so that typing does not reset the editor.
 */
#include "product/editor/PresetInfoEditor.h"

#include "dvfx/gui/PluginComponent.h"
#include "product/definitions/Identifiers.h"

namespace dvfx
{

PresetInfoEditor::PresetInfoEditor(const juce::ValueTree& paramsTree, juce::UndoManager* undo)
    : params(paramsTree), undoManager(undo)
{
    textEditor.setMultiLine(true, true);
    textEditor.setReturnKeyStartsNewLine(true);
    textEditor.setReadOnly(false);
    textEditor.setScrollbarsShown(true);
    textEditor.setCaretVisible(true);
    textEditor.setPopupMenuEnabled(true);
    // The text is filled in without a change message, so that opening the editor does not write to
    // the tree.
    textEditor.setText(params.getProperty(ids::presetdesc).toString(), false);
    textEditor.addListener(this);
    addAndMakeVisible(textEditor);
    params.addListener(this);
    setSize(300, 180);
}

PresetInfoEditor::~PresetInfoEditor()
{
    params.removeListener(this);
    textEditor.removeListener(this);
}

void PresetInfoEditor::setColours(juce::Colour background, juce::Colour text, juce::Colour highlight)
{
    textEditor.setColour(juce::TextEditor::backgroundColourId, background);
    textEditor.setColour(juce::TextEditor::textColourId, text);
    textEditor.setColour(juce::TextEditor::highlightedTextColourId, text);
    textEditor.setColour(juce::CaretComponent::caretColourId, text);
    textEditor.setColour(juce::TextEditor::highlightColourId, highlight);
    // The text colour set above applies only to text inserted later; this recolours what is
    // already there.
    textEditor.applyColourToAllText(text);
}

void PresetInfoEditor::paint(juce::Graphics& g)
{
    // The outline colour is looked up at each paint and so follows the current colour scheme.
    textEditor.setColour(juce::TextEditor::focusedOutlineColourId, findColorFor(this, "selectionmain"));
    g.fillAll(findColorFor(this, "popupbackground"));
}

void PresetInfoEditor::resized()
{
    textEditor.setBounds(getLocalBounds());
}

void PresetInfoEditor::textEditorTextChanged(juce::TextEditor&)
{
    params.setProperty(ids::presetdesc, textEditor.getText(), undoManager);
}

void PresetInfoEditor::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // A description loaded with a preset (or restored by undo) replaces what is shown; the
    // editor's own writes arrive here with the text it already holds.
    if (tree == params && property == ids::presetdesc)
        if (const auto text = tree.getProperty(property).toString(); text != textEditor.getText())
            textEditor.setText(text, false);
}

} // namespace dvfx
