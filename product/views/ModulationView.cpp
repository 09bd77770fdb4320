/*
 * Keeps a column of rule rows in step with the rule list by rebuilding all of them whenever a
 * child is added or removed. Rows are owned by the array and only parented to the content
 * component, which the viewport scrolls without owning.
 */
#include "product/views/ModulationView.h"

#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/Identifiers.h"
#include "product/views/ModulationRuleView.h"

namespace ids = dvfx::ids;

namespace
{
constexpr int rowGap = 2;
constexpr int scrollBarThickness = 10;
} // namespace

ModulationView::ModulationView(dvfx::PluginEditor& editor)
{
    setPluginEditor(&editor);

    viewport.setScrollBarsShown(true, false, false, false);
    viewport.setScrollBarThickness(scrollBarThickness);
    viewport.setViewedComponent(&content, false);
    addAndMakeVisible(viewport);

    // The size has to be set before the first rebuild, which derives the row width from it: 320 -
    // 10 = 310.
    setSize(320, 115);

    ruleList.setTree(editor.getTreeChild(ids::cablelist), nullptr);
    rebuildRuleViews();
    ruleList.onChildAdded = [this](juce::ValueTree&, juce::ValueTree&) { rebuildRuleViews(); };
    ruleList.onChildRemoved = [this](juce::ValueTree&, juce::ValueTree&, int) { rebuildRuleViews(); };
}

ModulationView::~ModulationView()
{
    // With the callbacks cleared, no list change can start a rebuild during destruction.
    ruleList.onChildAdded = nullptr;
    ruleList.onChildRemoved = nullptr;
    content.removeAllChildren();
}

void ModulationView::resized()
{
    viewport.setBounds(getLocalBounds());
}

void ModulationView::rebuildRuleViews()
{
    // Rows leave their parent before the array deletes them.
    content.removeAllChildren();
    rows.clear();

    const int width = getWidth() - scrollBarThickness;
    int y = rowGap;
    const auto list = ruleList.getValueTree();
    const int numRules = list.getNumChildren();
    // 15 rules give 16 rows, 16 give 16, and 18 give 18 with the last two faded.
    const int numRows = numRules < realisedRules ? numRules + 1 : numRules;

    for (int i = 0; i < numRows; ++i)
    {
        auto* row = rows.add(new ModulationRuleView(*getPluginEditor()));
        // For the extra row the index is one past the last child, where getChild returns an
        // invalid tree, and that makes it the new-rule row.
        row->attachToVT(list.getChild(i));
        row->setBounds(0, y, width, ModulationRuleView::rowHeight);
        if (i >= realisedRules)
            row->setAlpha(unrealisedRowAlpha);
        content.addAndMakeVisible(row);
        y += ModulationRuleView::rowHeight + rowGap;
    }
    // Three rules give four rows and a height of 2 + 4 * 24 = 98. Moving the content to 0, 0 also
    // returns the view to the top, so a row's removeRule and createRule scroll afterwards.
    content.setBounds(0, 0, width, y);
}
