#include "dvfx/gui/RadioButtonsEnumHelperVT.h"

#include "dvfx/gui/PluginEditor.h"

namespace dvfx
{

RadioButtonsEnumHelperVT::RadioButtonsEnumHelperVT() = default;

RadioButtonsEnumHelperVT::~RadioButtonsEnumHelperVT()
{
    tree.removeListener(this);
    for (auto* button : buttons)
        button->removeListener(this);
}

void RadioButtonsEnumHelperVT::addButton(juce::Button* button, int value)
{
    if (! buttons.contains(button))
        button->addListener(this);
    buttons.add(button);
    values.add(value);
    buttonColour = button->findColour(juce::TextButton::buttonColourId);
}

void RadioButtonsEnumHelperVT::attachToProperty(const juce::ValueTree& newTree, const juce::Identifier& newProperty,
                                                juce::UndoManager* newUndoManager)
{
    undoManager = newUndoManager;
    attachToProperty(newTree, newProperty);
}

void RadioButtonsEnumHelperVT::attachToProperty(const juce::ValueTree& newTree, const juce::Identifier& newProperty)
{
    tree.removeListener(this);
    tree = newTree;
    property = newProperty;
    tree.addListener(this);
    updateButtons();
}

void RadioButtonsEnumHelperVT::updateButtons()
{
    const int value = tree.isValid() ? (int) tree.getProperty(property) : 0;
    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* button = buttons.getUnchecked(i);
        button->setVisible(true);
        button->setEnabled(true);
        button->setToggleState(value == values[i], juce::dontSendNotification);
        button->setColour(juce::TextButton::buttonColourId, buttonColour);
    }
}

void RadioButtonsEnumHelperVT::buttonClicked(juce::Button* button)
{
    const int index = buttons.indexOf(button);
    if (index < 0)
        return;
    const int value = values[index];
    if (tree.isValid())
        tree.setProperty(property, value, undoManager);
    // Outside an editor the tree's listeners hear the click even when the value stays the same.
    if (button->findParentComponentOfClass<PluginEditor>() == nullptr)
        tree.sendPropertyChangeMessage(property);
    // A click on the button that is already on (which a toggling button would turn off) leaves
    // the value as it was: the group shows it again.
    updateButtons();
}

void RadioButtonsEnumHelperVT::valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& changedProperty)
{
    if (changed == tree && changedProperty == property)
        updateButtons();
}

} // namespace dvfx
