#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

class PluginEditor;
class PluginProcessor;

// The child of type `type2` of the child of type `type1` of `tree`; invalid when either is missing.
juce::ValueTree getChildOfChild(const juce::ValueTree& tree, const juce::Identifier& type1, const juce::Identifier& type2);

// The palette colour of `id` (else of `fallbackId`) for a component inside an editor. The search
// goes up from `component` itself: the first component with the PluginComponent mix-in decides
// (its editor, or none), else the first PluginEditor. Transparent black outside any editor.
juce::Colour findColorFor(const juce::Component* component, const juce::String& id, const juce::String& fallbackId = {});

// Mix-in for every section, tab, view and bound widget of an editor: combined with a
// juce::Component in the same object, it finds the editor above the component (once found, kept
// for the component's life) and gives access to the processor's data tree, its undo manager and
// the palette. The value-tree listener operations are empty here; a class overrides those it needs
// and attaches itself to whichever tree it chooses. Message thread only.
//
// Everything but getPluginEditor() needs the component to sit inside an editor already: use it
// after the component has been added to the editor's hierarchy, or name the editor first, either
// through the constructor or with setPluginEditor (views built with their editor do so before they
// have a parent).
class PluginComponent : public juce::ValueTree::Listener
{
public:
    PluginComponent() = default;
    // For a component built with its editor at hand: the editor is known before the component is
    // added to the editor's hierarchy (so that a constructor can read the tree and the palette).
    explicit PluginComponent(PluginEditor* editor) : owningEditor(editor) {}
    ~PluginComponent() override = default;

    // The editor above the component, or null while there is none (then the next call looks again).
    PluginEditor* getPluginEditor();
    // Names the editor the component belongs to, before it is added to the editor's hierarchy.
    void setPluginEditor(PluginEditor* editor) noexcept { owningEditor = editor; }
    PluginProcessor& getProcessor();
    juce::UndoManager* getUndoManager();
    juce::ValueTree getTreeChild(const juce::Identifier& type);
    juce::ValueTree getTreeGrandchild(const juce::Identifier& type1, const juce::Identifier& type2);
    // The palette colour; transparent black without an editor or palette.
    juce::Colour getColor(const juce::String& id, const juce::String& fallbackId = {});

    // Sets the palette's colours on the direct children of `parent` (not deeper), overwriting
    // earlier settings: labels get "textmain" text with "selectionmain" highlights, buttons the
    // "backgroundtopmost" colour, "selectionmain" when on and "buttoncontent" text, combo boxes a
    // "backgroundtopmost" background, "buttoncontent" text and arrow and a "popupbackground" menu.
    void applyColorsToChildren(juce::Component& parent);

private:
    PluginEditor* owningEditor = nullptr;

    JUCE_DECLARE_NON_COPYABLE(PluginComponent)
};

} // namespace dvfx
