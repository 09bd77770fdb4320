#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/PluginComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{
class PluginEditor;
}
class ModulationRuleView;

// The modulation pane (320 x 115 at construction): a vertically scrolling list with one row per
// "cable" child of "cablelist", in order, and below them, while there are fewer rules than the
// processor realises, one new-rule row. Every rule of the state has a row, so a state with more
// rules than the processor realises still shows (and lets the user remove) each of them; the rows
// past that count are drawn faded, since those rules do nothing. Every change of the rule list
// (the menus, undo and redo, a preset or state load) replaces all rows at once. Rows keep the
// width of the last rebuild. Message thread only.
class ModulationView : public juce::Component, public dvfx::PluginComponent
{
public:
    explicit ModulationView(dvfx::PluginEditor& editor);
    ~ModulationView() override;

    void resized() override;

    // Replaces every row by new ones for the current rules (and the new-rule row).
    void rebuildRuleViews();

    int getNumRows() const noexcept { return rows.size(); }
    ModulationRuleView* getRow(int index) const noexcept { return rows[index]; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getContent() noexcept { return content; }

    // Rules the processor realises (its routing has this many rule gains); rows past it are faded.
    static constexpr int realisedRules = 16;
    // Opacity of the rows of rules the processor does not realise.
    static constexpr float unrealisedRowAlpha = 0.45f;

private:
    dvfx::DataTree ruleList;
    juce::Viewport viewport { "new viewport" };
    juce::Component content;
    juce::OwnedArray<ModulationRuleView> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModulationView)
};
