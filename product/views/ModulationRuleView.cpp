/*
 * Lays out and binds one row of the rule list, and adds or removes the rule behind it. attachToVT
 * points the row at a rule node and at the knob, parameter and filter trees, whose callbacks lead
 * back to configureComboBoxes. removeRule and createRule copy what they need into a lambda that
 * runs on a later message, because changing the rule list destroys the row that asked for it. Both
 * lambdas check that the editor and the viewport still exist before they touch the tree, and
 * scroll only after the change.
 */
#include "product/views/ModulationRuleView.h"

#include "dvfx/gui/Icons.h"
#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

#include <cmath>

namespace ids = dvfx::ids;

namespace
{
// The list's viewport around a row, or null for a row used outside the list.
juce::Viewport* enclosingViewport(juce::Component& row)
{
    return row.findParentComponentOfClass<juce::Viewport>();
}

// Scrolls to `ratio` of the scrollable height (0 top, 1 bottom).
void scrollToRatio(juce::Viewport& viewport, double ratio)
{
    const auto* content = viewport.getViewedComponent();
    if (content == nullptr)
        return;
    // Negative when the content is shorter than the view; jmax then keeps the position at the top.
    // With content 242 high, a view of 115 and ratio 1.0, the room is 127 and the view lands at
    // 127.
    const double room = (double) content->getHeight() - (double) viewport.getViewHeight();
    viewport.setViewPosition(0, juce::jmax(0, juce::roundToInt(ratio * room)));
}
} // namespace

ModulationRuleView::ModulationRuleView(dvfx::PluginEditor& editor)
{
    setPluginEditor(&editor);

    arrowLabel.setText(juce::String::charToString((juce::juce_wchar) 0x2B62), juce::dontSendNotification);
    arrowLabel.setJustificationType(juce::Justification::centred);
    arrowLabel.setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), "Regular", 9.0f));
    arrowLabel.setEditable(false, false);

    for (auto* menu : { &sourceMenu, &targetMenu })
    {
        menu->setEditableText(false);
        menu->setJustificationType(juce::Justification::centred);
        menu->setTextWhenNothingSelected({});
        menu->setTextWhenNoChoicesAvailable("(no choices)");
    }

    amplitudeSlider.vertical = false;
    amplitudeSlider.setShowLabel(false);

    enableButton.setButtonText("E");
    enableButton.setClickingTogglesState(true);
    const auto icon = dvfx::makePowerIcon(getColor(ids::buttoncontent.toString()));
    enableButton.setImages(icon.get());

    addAndMakeVisible(arrowLabel);
    addAndMakeVisible(sourceMenu);
    addAndMakeVisible(targetMenu);
    addAndMakeVisible(amplitudeSlider);
    addAndMakeVisible(enableButton);

    // The size change calls resized(), which is fine here because the widgets are members and
    // already exist.
    setSize(310, rowHeight);
    applyColorsToChildren(*this);
    // These two colours follow applyColorsToChildren so that they have the last word over the
    // general colouring.
    arrowLabel.setColour(juce::Label::textColourId, getColor(ids::buttoncontent.toString()));
    enableButton.setColour(juce::TextButton::buttonColourId, getColor(ids::backgroundtopmost.toString()));
}

ModulationRuleView::~ModulationRuleView() = default;

void ModulationRuleView::resized()
{
    enableButton.setBounds(3, 4, 14, 14);
    sourceMenu.setBounds(20, 3, 105, 16);
    // The arrow's box spans 119 to 143 and overlaps each menu by 6 px (the source menu ends at
    // 125, the target menu starts at 137), so the centred glyph has room.
    arrowLabel.setBounds(119, 3, 24, 16);
    targetMenu.setBounds(137, 3, 111, 16);
    amplitudeSlider.setBounds(getWidth() - 60, 3, 60, 16);
}

void ModulationRuleView::attachToVT(const juce::ValueTree& rule)
{
    auto* editor = getPluginEditor();
    ruleTree.setTree(rule, getUndoManager());
    // Cleared before configureComboBoxes runs below, so a row moved to another rule binds its
    // slider and switch to the new node.
    widgetsBound = false;

    const auto refill = [this](const juce::var&) { configureComboBoxes(); };
    // The knob, parameter and filter trees are only listened to here, hence no undo manager; only
    // ruleTree gets one.
    knobsTree.setTree(editor->getTreeChild(ids::knobs), nullptr);
    for (const auto& name : ids::knobNames)
        knobsTree.setPropertyCallback(name, refill);

    paramsTree.setTree(editor->getTreeChild(ids::params), nullptr);
    paramsTree.setPropertyCallback(ids::shapertype, refill);

    filtersTree.setTree(editor->getTreeChild(ids::filters), nullptr);
    filtersTree.onAnyPropertyChange = [this](juce::ValueTree& changed, juce::Identifier property) {
        // The callback hears every property of every band, so this filter keeps other filter edits
        // from refilling the menus.
        if (property == ids::type && changed.hasType(ids::filter))
            configureComboBoxes();
    };

    configureComboBoxes();
}

void ModulationRuleView::removeRule()
{
    if (! isBound())
        return;

    // Everything is taken from the row now: when the removal runs, the list has replaced it.
    auto rule = ruleTree.getValueTree();
    // SafePointers turn null when their component is deleted, which is how the deferred lambda
    // notices a closed editor or list.
    juce::Component::SafePointer<juce::Viewport> viewport(enclosingViewport(*this));
    juce::Component::SafePointer<dvfx::PluginEditor> editor(getPluginEditor());

    double ratio = 0.0;
    if (viewport != nullptr && viewport->getViewedComponent() != nullptr)
    {
        // The position is kept as a share of the scrollable height, as that height shrinks with
        // the removal. With ten rules the content is 266 high; in a view of 115, position 75 gives
        // 75 / 151 = 0.497, and with nine rules 0.497 * 127 puts the view at 63. Without room to
        // scroll the ratio stays 0, which also avoids dividing by zero.
        const double room = (double) viewport->getViewedComponent()->getHeight() - (double) viewport->getViewHeight();
        if (room > 0.0)
            ratio = (double) viewport->getViewPositionY() / room;
    }
    // Remembered separately, because a null viewport in the lambda could mean either a row used
    // outside a list or a list deleted since.
    const bool hasViewport = viewport != nullptr;

    // The lambda must not capture `this`. The captured ValueTree shares the rule's node and keeps
    // it alive without the row.
    juce::MessageManager::callAsync([rule, viewport, editor, ratio, hasViewport]() mutable {
        if (editor == nullptr || (hasViewport && viewport == nullptr))
            return; // the editor or the list has gone
        auto list = rule.getParent();
        if (! list.isValid() || ! list.hasType(ids::cablelist))
            return; // removed meanwhile (undo, a preset load, another removal)
        list.removeChild(rule, &editor->getUndoManager());
        if (viewport != nullptr)
            scrollToRatio(*viewport, ratio);
    });
}

void ModulationRuleView::createRule()
{
    // The boxes' last choices (a box showing a display text has no selected id).
    const int source = sourceMenu.lastValue;
    const int target = targetMenu.lastValue;
    // A negative value means nothing was chosen in that box; one valid choice is enough to make a
    // rule.
    if (source < 0 && target < 0)
        return;

    juce::Component::SafePointer<juce::Viewport> viewport(enclosingViewport(*this));
    juce::Component::SafePointer<dvfx::PluginEditor> editor(getPluginEditor());
    const bool hasViewport = viewport != nullptr;

    juce::MessageManager::callAsync([source, target, viewport, editor, hasViewport] {
        if (editor == nullptr || (hasViewport && viewport == nullptr))
            return; // the editor or the list has gone
        // Looked up when the message runs rather than captured, so the rule goes into the list
        // that is current by then.
        auto list = editor->getTreeChild(ids::cablelist);
        if (! list.isValid())
            return;
        juce::ValueTree rule(ids::cable);
        // The node is still outside the tree, so its properties need no undo entries; only the
        // append below is recorded, and undoing it takes out the whole rule.
        rule.setProperty(ids::enabled, true, nullptr);
        // An end without a choice becomes 0: source 3 with target -1 is stored as source 3, target
        // 0.
        rule.setProperty(ids::source, juce::jmax(0, source), nullptr);
        rule.setProperty(ids::target, juce::jmax(0, target), nullptr);
        rule.setProperty(ids::amp, 50.0, nullptr);
        list.appendChild(rule, &editor->getUndoManager());
        if (viewport != nullptr)
            scrollToRatio(*viewport, 1.0);
    });
}
