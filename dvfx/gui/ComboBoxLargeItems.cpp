/*
 * Opens the combo box's menu from a copy prepared anew each time. showPopup ticks the selection,
 * completes the options and returns at once; the menu's callback later ends the open state and
 * passes the choice to setSelectedId.
 */
#include "dvfx/gui/ComboBoxLargeItems.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace dvfx
{

ComboBoxLargeItems::ComboBoxLargeItems(const juce::String& name) : juce::ComboBox(name)
{
}

ComboBoxLargeItems::~ComboBoxLargeItems() = default;

void ComboBoxLargeItems::setPopupOptions(const juce::PopupMenu::Options& options)
{
    popupOptions = options;
}

void ComboBoxLargeItems::showPopup()
{
    // A copy, so the look-and-feel and ticks set below leave the box's own menu unchanged.
    auto menu = *getRootMenu();
    // JUCE shows no menu without items and then never reports an end: the box would stay
    // "open" and ignore every later click.
    if (menu.getNumItems() == 0)
    {
        hidePopup();
        return;
    }
    menu.setLookAndFeel(&getLookAndFeel());

    bool hasItems = false;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        hasItems = hasItems || ! it.getItem().isSeparator;
    if (hasItems)
    {
        const int selectedId = getSelectedId();
        // Without the id test, a box with nothing selected (id 0) would tick items whose id is 0.
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
            if (auto& item = it.getItem(); item.itemID != 0)
                item.isTicked = item.itemID == selectedId;
    }

    juce::Component* parent = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (parent == nullptr)
        parent = getTopLevelComponent();

    auto options = popupOptions ? *popupOptions : juce::PopupMenu::Options().withStandardItemHeight(getHeight() + 2);
    // Applied after the owner's options, so these settings override theirs.
    options = options.withTargetComponent(this)
                  .withTargetScreenArea(getScreenBounds())
                  .withItemThatMustBeVisible(getSelectedId())
                  .withMinimumWidth(getWidth())
                  .withParentComponent(parent);

    menu.showMenuAsync(options, [box = juce::Component::SafePointer<ComboBoxLargeItems>(this)](int result) {
        if (box == nullptr)
            return;
        // Needed for result 0 too, when the menu was dismissed without a choice.
        box->hidePopup();
        if (result != 0)
            box->setSelectedId(result, juce::sendNotificationAsync);
    });
}

} // namespace dvfx
