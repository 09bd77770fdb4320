#pragma once

#include "dvfx/gui/PluginComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

// A text button mirroring one boolean property. The owner assigns `tree`, `property` and
// `undoManager` directly and sets the first toggle state itself (assigning a tree reads nothing);
// the button listens to whatever tree is assigned. A click writes the toggle state through the
// undo manager (JUCE's clicking-toggles-state, when the owner switched it on, flips it first); a
// change of the property sets the toggle state without writing back. Hovering writes nothing.
class TextButtonVT : public juce::TextButton, public PluginComponent, public juce::Button::Listener
{
public:
    explicit TextButtonVT(const juce::String& name);
    ~TextButtonVT() override;

    void buttonClicked(juce::Button*) override;
    void valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& changedProperty) override;

    juce::UndoManager* undoManager = nullptr;
    juce::ValueTree tree;
    juce::Identifier property;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TextButtonVT)
};

} // namespace dvfx
