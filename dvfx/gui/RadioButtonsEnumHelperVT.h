#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

// Ties a group of existing buttons (not owned; they must outlive the group) to one integer
// property, each button standing for one value: the button of the property's value is toggled on
// and the others off; a click on a button writes its value through the undo manager. The group
// gives every button the button colour of the button added last. Message thread only.
class RadioButtonsEnumHelperVT : public juce::ValueTree::Listener, public juce::Button::Listener
{
public:
    RadioButtonsEnumHelperVT();
    ~RadioButtonsEnumHelperVT() override;

    void addButton(juce::Button* button, int value);
    void attachToProperty(const juce::ValueTree& tree, const juce::Identifier& property, juce::UndoManager* undoManager);
    // The same, keeping the undo manager already set.
    void attachToProperty(const juce::ValueTree& tree, const juce::Identifier& property);

    // Shows and enables every button and toggles on the one(s) standing for the property's value
    // (0 when the property or the tree is missing), without notification.
    void updateButtons();

    void buttonClicked(juce::Button* button) override;
    void valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& changedProperty) override;

    juce::UndoManager* undoManager = nullptr;
    juce::Colour buttonColour { 0xffffffff };

private:
    juce::ValueTree tree;
    juce::Identifier property;
    juce::Array<juce::Button*> buttons;
    juce::Array<int> values;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RadioButtonsEnumHelperVT)
};

} // namespace dvfx
