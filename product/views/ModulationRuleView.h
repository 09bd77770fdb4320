#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/ComboBoxVT.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/PluginComponent.h"
#include "dvfx/gui/dvSlider2VT.h"

namespace dvfx
{
class PluginEditor;
}

// One row of the modulation rule list (310 x 22 at construction): the rule's enable switch, its
// source menu, an arrow, its target menu and its amplitude slider, bound to one "cable" child of
// "cablelist". A row bound to an invalid tree is the new-rule row: choosing a source or a target
// there appends a new rule. The menus name every source and target a rule can connect
// (ModulationRuleMenus.cpp) and are filled again whenever a knob is renamed, the shaper type
// changes or a filter band changes its type. Every write goes through the processor's undo
// manager. Adding and removing rules happen a message later, never inside the callback of a
// widget of this row: the list replaces all rows when the rule list changes, this one too.
// Message thread only.
class ModulationRuleView : public juce::Component, public dvfx::PluginComponent
{
public:
    explicit ModulationRuleView(dvfx::PluginEditor& editor);
    ~ModulationRuleView() override;

    void resized() override;

    // Binds the row to a "cable" node, or makes it the new-rule row for an invalid tree.
    void attachToVT(const juce::ValueTree& rule);
    // Fills both menus from the current state (knob names, shaper type, band types) and binds the
    // row's widgets (ModulationRuleMenus.cpp).
    void configureComboBoxes();

    // Removes the bound rule (the menus' "remove rule"), restoring the list's relative scroll
    // position. Deferred: the row is gone by then. Nothing for the new-rule row, nor when the rule
    // has left the list meanwhile.
    void removeRule();
    // The new-rule row's menu handler: appends a rule from the chosen source and/or target
    // (enabled, amplitude 50 %) and scrolls the list to its end. Deferred like removeRule.
    void createRule();

    bool isBound() const noexcept { return ruleTree.isValid(); }
    juce::ValueTree getRule() const { return ruleTree.getValueTree(); }

    dvfx::ComboBoxVT& getSourceMenu() noexcept { return sourceMenu; }
    dvfx::ComboBoxVT& getTargetMenu() noexcept { return targetMenu; }
    dvfx::dvSlider2VT& getAmplitudeSlider() noexcept { return amplitudeSlider; }
    dvfx::IconButtonVT& getEnableButton() noexcept { return enableButton; }

    // The id of the menu item "remove rule" in both menus (no endpoint has it).
    static constexpr int removeRuleItemId = -1;
    // Size of a row and the gap between rows in the list.
    static constexpr int rowHeight = 22;

private:
    dvfx::DataTree ruleTree;
    dvfx::DataTree paramsTree;
    dvfx::DataTree knobsTree;
    dvfx::DataTree filtersTree;

    juce::Label arrowLabel { "new label" };
    dvfx::ComboBoxVT sourceMenu { "new combo box" };
    dvfx::ComboBoxVT targetMenu { "new combo box" };
    dvfx::dvSlider2VT amplitudeSlider { "rule amplitude" };
    dvfx::IconButtonVT enableButton { "Settings Button" };

    // Whether the slider and the switch are bound to the rule (once per rule; the menus are
    // bound again after every refill).
    bool widgetsBound = false;

    void fillSourceMenu(bool bound);
    void fillTargetMenu(bool bound);
    void addRemoveItem(dvfx::ComboBoxVT& menu);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModulationRuleView)
};

// Adds the item `text` (id value + the box's id offset) to `menu`, which may be a submenu being
// built for the box, and enters `displayText` for the value in the box unless it has one already.
void addItemToMenuForValue(juce::PopupMenu& menu, dvfx::ComboBoxVT& combo, const juce::String& text, int value,
                           const juce::String& displayText);
