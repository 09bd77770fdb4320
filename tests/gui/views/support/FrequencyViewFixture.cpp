/*
 * Drives the popup menu that a view opens inside the test editor and gives tests direct access to
 * the bands, the palette and a ready-made view. Menu calls go through waitForMenu, which pumps
 * messages until a visible component named "menu" turns up, then read its items by their
 * accessibility handlers. The view is built after the editor and destroyed before it, and open
 * menus are dismissed first of all in the base part of the teardown.
 */
#include "gui/views/support/FrequencyViewFixture.h"

#include "dvfx/gui/ColorPalette.h"
#include "product/definitions/Identifiers.h"
#include "product/views/FrequencyView.h"
#include "product/views/FrequencyViewFilter.h"

#include <algorithm>

namespace fwtest::gui
{

namespace
{
// Keeps only children with an accessibility handler, so callers may use the handler without a null
// check. Hidden and zero-height children are left out.
std::vector<juce::Component*> menuItemsOf(juce::Component& menu)
{
    std::vector<juce::Component*> items;
    for (auto* c : menu.getChildren())
        if (c->isVisible() && c->getHeight() > 0 && c->getAccessibilityHandler() != nullptr)
            items.push_back(c);
    // Child order need not match the screen order, so the items are sorted by their top edge.
    std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->getY() < b->getY(); });
    return items;
}

juce::Component* openMenuIn(juce::Component& editor)
{
    return findChild<juce::Component>(editor, [](juce::Component& c) { return c.getName() == "menu" && c.isVisible(); });
}
} // namespace

void FrequencyViewFixture::TearDown()
{
    // Dismissal finishes through the message loop, so messages are pumped while the editor still
    // exists.
    juce::PopupMenu::dismissAllActiveMenus();
    pump(20);
    ViewFixture::TearDown();
}

juce::ValueTree FrequencyViewFixture::band(int i) const
{
    return tree(dvfx::ids::filters).getChild(i);
}

juce::ValueTree FrequencyViewFixture::analyzer() const
{
    return tree(dvfx::ids::analyzer);
}

void FrequencyViewFixture::setBand(int i, std::initializer_list<std::pair<juce::Identifier, juce::var>> values)
{
    // A ValueTree is a handle to a shared node, so writing through this local changes the
    // processor's own tree.
    auto b = band(i);
    for (const auto& [id, v] : values)
        b.setProperty(id, v, nullptr);
}

void FrequencyViewFixture::setColour(const juce::Identifier& id, juce::Colour colour)
{
    editor().getPalette()->setColor(id, colour);
}

void FrequencyViewFixture::useProductScheme(const juce::String& name)
{
    useScheme(name);
    fenwarpGUI::addDefaultColors(*editor().getPalette());
}

juce::Component* FrequencyViewFixture::waitForMenu()
{
    juce::Component* menu = nullptr;
    // The predicate stores what it finds, so menu holds the last lookup and stays null after a
    // timeout.
    pumpUntil([&] { return (menu = openMenuIn(editor())) != nullptr; }, 1000);
    return menu;
}

juce::StringArray FrequencyViewFixture::menuTexts()
{
    juce::StringArray texts;
    if (auto* menu = waitForMenu())
        for (auto* item : menuItemsOf(*menu))
        {
            auto* handler = item->getAccessibilityHandler();
            const bool ticked = handler->getCurrentState().isChecked();
            texts.add((ticked ? "[x]" : "") + handler->getTitle());
        }
    return texts;
}

// The title must match exactly and without the tick mark: an item listed by menuTexts as "[x]Bell"
// is chosen with "Bell".
bool FrequencyViewFixture::chooseMenuItem(const juce::String& text)
{
    auto* menu = waitForMenu();
    if (menu == nullptr)
        return false;
    for (auto* item : menuItemsOf(*menu))
        if (item->getAccessibilityHandler()->getTitle() == text)
        {
            // A release in the first 250 ms of a menu counts as the end of the click that opened it.
            pump(300);
            input::click(*item, input::centreOf(*item));
            // Waits for the menu to go, then pumps a little longer so that work queued by the
            // choice can run before the test goes on.
            pumpUntil([this] { return openMenuIn(editor()) == nullptr; }, 1000);
            pump(20);
            return true;
        }
    return false;
}

void WithFrequencyView::SetUp()
{
    FrequencyViewFixture::SetUp();
    view = std::make_unique<FrequencyView>(&editor());
    addToEditor(*view, { 10, 10, 500, 250 });
}

void WithFrequencyView::TearDown()
{
    // The view was given a pointer to the editor, so it has to go before the base class tears
    // down.
    view.reset();
    FrequencyViewFixture::TearDown();
}

FrequencyViewFilter& WithFrequencyView::overlay(int i) const
{
    return *view->overlays[(size_t) i];
}

} // namespace fwtest::gui
