/*
 * Five mode panels are built and bound to their tree nodes once, and a row of tab buttons decides
 * which of them is a child of the holder below the row. A tab click goes through the radio group
 * into "visibleenvlfotab"; the callback on that property calls showPanel, which swaps the holder's
 * child and repaints. Hidden panels stay bound, so both level meters are stepped whichever panel
 * is in view.
 */
#include "product/views/EnvLFOSection.h"

#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/ColourIds.h"

namespace ids = dvfx::ids;

namespace
{
// Must stay above tabInfo, whose initialisers concatenate it: objects at namespace scope in one
// file are constructed in the order of their definition.
const juce::String thinSpace = juce::String::charToString((juce::juce_wchar) 0x2009);

// One row per tab in screen order. The property value is separate from the row number: "DYN b" is
// row 2 but stores 4, and "LFO a" is row 3 but stores 2.
struct TabInfo
{
    const char* firstText;
    juce::String text;
    int value;
    juce::Rectangle<int> bounds;
};

// Tab 5 (LFO B) is placed at the right edge by resized().
const TabInfo tabInfo[EnvLFOSection::numTabs] {
    { "KNOBS", "KNOBS", 0, { 0, 0, 51, 22 } },
    { "DYN a", "DYN" + thinSpace + "A", 1, { 51, 0, 44, 22 } },
    { "DYN b", "DYN" + thinSpace + "B", 4, { 95, 0, 44, 22 } },
    { "LFO a", "LFO" + thinSpace + "A", 2, { 139, 0, 44, 22 } },
    { "LFO b", "LFO" + thinSpace + "B", 3, { 183, 0, 44, 22 } },
};
} // namespace

EnvLFOSection::EnvLFOSection(dvfx::PluginEditor& editor)
    : lfoA(editor), lfoB(editor), dynamicsA(editor), dynamicsB(editor), knobView(editor)
{
    setPluginEditor(&editor);

    for (int t = 0; t < numTabs; ++t)
    {
        auto& tab = tabs[(size_t) t];
        tab = std::make_unique<dvfx::dvStompleTabButton>("new button");
        tab->setButtonText(tabInfo[t].firstText);
        tab->setRadioGroupId(1);
        tab->setConnectedEdges(juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        tab->setColour(juce::TextButton::buttonColourId, juce::Colour(0xFFFFFFFF));
        tab->setTextOrientation(0);
        tab->setBounds(tabInfo[t].bounds);
        addAndMakeVisible(*tab);
    }
    tabs[knobsTab]->insetLeft = false;

    addAndMakeVisible(holder);

    const auto lfoList = editor.getTreeChild(ids::lfolist);
    lfoA.attachToData(0, lfoList.getChild(0));
    lfoB.attachToData(1, lfoList.getChild(1));
    dynamicsA.attachToData(0, editor.getTreeChild(ids::dynamics));
    dynamicsB.attachToData(1, editor.getTreeChild(ids::dynamics2));
    knobView.attachToData(editor.getTreeChild(ids::knobs));

    for (int t = 0; t < numTabs; ++t)
    {
        tabs[(size_t) t]->setButtonText(tabInfo[t].text);
        tabGroup.addButton(tabs[(size_t) t].get(), tabInfo[t].value);
        tabs[(size_t) t]->setClickingTogglesState(true);
    }

    // Runs resized(), which dereferences the LFO B tab, so the buttons have to exist by now.
    setSize(227, 125);

    paramsTree.setTree(editor.getTreeChild(ids::params), nullptr);
    paramsTree.addPropertyCallback(ids::visibleenvlfotab, [this](const juce::var& value) { showPanel(value); });
    tabGroup.attachToProperty(paramsTree.getValueTree(), ids::visibleenvlfotab, getUndoManager());
}

EnvLFOSection::~EnvLFOSection()
{
    // The holder does not own the panel in it, which is a member of this section, so it is only
    // detached here.
    holder.removeAllChildren();
}

void EnvLFOSection::resized()
{
    tabs[lfoBTab]->setBounds(getWidth() - 44, 0, 44, 22);
    holder.setBounds(0, 22, getWidth(), getHeight() - 22);
}

void EnvLFOSection::paint(juce::Graphics& g)
{
    g.setColour(getColor(ids::backgroundtop.toString()));
    for (const auto& tab : tabs)
    {
        if (! tab->getToggleState())
            continue;
        const auto b = tab->getBounds();
        // For a tab 22 high, the strip starts at y 20 and is 4 high, so it runs 2 pixels past the
        // tab's lower edge.
        const int e = juce::jmin(b.getHeight(), 2);
        g.fillRect(b.getX(), b.getBottom() - e, b.getWidth(), e + 2);
    }
}

void EnvLFOSection::showPanel(const juce::var& value)
{
    holder.removeAllChildren();
    juce::Component* panel = nullptr;
    // An unset property maps to -1 and, like an unknown number, leaves the holder empty.
    switch (value.isVoid() ? -1 : (int) value)
    {
        case 0: panel = &knobView; break;
        case 1: panel = &dynamicsA; break;
        case 2: panel = &lfoA; break;
        case 3: panel = &lfoB; break;
        case 4: panel = &dynamicsB; break;
        default: break;
    }
    if (panel != nullptr)
    {
        panel->setTopLeftPosition(0, 0);
        holder.addAndMakeVisible(panel);
    }
    repaint();
}

juce::Component* EnvLFOSection::getShownPanel() const
{
    return holder.getNumChildComponents() > 0 ? holder.getChildComponent(0) : nullptr;
}

void EnvLFOSection::stepLevelMeters()
{
    dynamicsA.stepLevelMeter();
    dynamicsB.stepLevelMeter();
}
