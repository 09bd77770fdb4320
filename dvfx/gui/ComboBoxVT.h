#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/core/ParameterRange.h"
#include "dvfx/gui/ComboBoxLargeItems.h"
#include "dvfx/gui/PluginComponent.h"

#include <map>

namespace dvfx
{

// A combo box bound to one integer property: item ids are the values + 1000 (so the value 0 has
// a valid id), the items come from a range (a list of choices, or the steps of an integer range)
// or from the owner, a selection by the user writes the value through the undo manager, and a
// change of the property selects its item without writing back. A value may carry a display
// text that the box shows instead of the item's text while it is selected. Only values with an
// entry (added with addItemForValue or by the binding) are written.
class ComboBoxVT : public ComboBoxLargeItems, public PluginComponent, public juce::ComboBox::Listener
{
public:
    explicit ComboBoxVT(const juce::String& name);
    ~ComboBoxVT() override;

    // Binds the box; with a strings range or another integer range its items are rebuilt from the
    // range, with any other range (or none) they are left to the owner. Selects the tree's value.
    void attachWithParamRange(juce::ValueTree tree, juce::Identifier property, const ParameterRange* range,
                              juce::UndoManager* undoManager);

    // Enters `displayText` for `value` unless the value has an entry already, then adds an item
    // (id value + 1000) unless `text` is empty or the id would be 0.
    void addItemForValue(const juce::String& text, int value, const juce::String& displayText);

    void comboBoxChanged(juce::ComboBox*) override;

    // The value last chosen by the user or read from the tree (-1 until then).
    int lastValue = -1;

    static constexpr int idOffset = 1000;

private:
    void selectFromTree();
    void showDisplayText(int value);

    // The bound tree with the undo manager the writes go through; it calls selectFromTree on
    // every change of the property.
    DataTree data;
    juce::Identifier property;
    std::map<int, juce::String> displayTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComboBoxVT)
};

} // namespace dvfx
