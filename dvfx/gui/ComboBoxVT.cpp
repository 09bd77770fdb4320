/*
 * Keeps a combo box and one integer property in step. A user's choice reaches the tree through
 * comboBoxChanged; a property change returns through selectFromTree, which selects without
 * notifying and so starts no second write. Both directions use displayTexts for the text shown.
 */
#include "dvfx/gui/ComboBoxVT.h"

namespace dvfx
{

ComboBoxVT::ComboBoxVT(const juce::String& name) : ComboBoxLargeItems(name)
{
    addListener(this);
}

ComboBoxVT::~ComboBoxVT()
{
    removeListener(this);
}

void ComboBoxVT::attachWithParamRange(juce::ValueTree newTree, juce::Identifier newProperty, const ParameterRange* range,
                                      juce::UndoManager* newUndoManager)
{
    data.setPropertyCallback(property, {});
    data.setTree(newTree, newUndoManager);
    property = newProperty;

    if (auto* strings = dynamic_cast<const ParameterRangeStrings*>(range))
    {
        clear(juce::dontSendNotification);
        int value = 0;
        for (const auto& text : strings->getItems())
            addItemForValue(text, value++, {});
    }
    else if (auto* integers = dynamic_cast<const ParameterRangeInt*>(range))
    {
        clear(juce::dontSendNotification);
        const int first = (int) integers->getMinimum();
        // The step count is a number of values: minimum 1 with 4 steps gives 1, 2, 3 and 4.
        for (int value = first; (float) value < integers->getMinimum() + (float) integers->getNumSteps(); ++value)
            addItemForValue(integers->getTextForValue((float) value), value, {});
    }
    data.addPropertyCallback(property, [this](const juce::var&) { selectFromTree(); });
}

void ComboBoxVT::addItemForValue(const juce::String& text, int value, const juce::String& displayText)
{
    // Clearing the items leaves these entries, so a display text entered before binding is kept.
    displayTexts.emplace(value, displayText);
    if (text.isNotEmpty() && value + idOffset != 0)
        addItem(text, value + idOffset);
}

void ComboBoxVT::showDisplayText(int value)
{
    const auto entry = displayTexts.find(value);
    if (entry != displayTexts.end() && entry->second.isNotEmpty())
        setText(entry->second, juce::dontSendNotification);
}

void ComboBoxVT::selectFromTree()
{
    const int value = (int) data.getProperty(property);
    setSelectedId(value + idOffset, juce::dontSendNotification);
    lastValue = value;
    // Has to follow setSelectedId, which puts the item's own text in the box.
    showDisplayText(value);
}

void ComboBoxVT::comboBoxChanged(juce::ComboBox*)
{
    const int value = getSelectedId() - idOffset;
    lastValue = value;
    // With nothing selected the id is 0 and the value -1000; without an entry for it, the tree
    // stays unchanged.
    if (displayTexts.count(value) == 0)
        return;
    if (data.isValid())
        data[property] = value;
    showDisplayText(value);
}

} // namespace dvfx
