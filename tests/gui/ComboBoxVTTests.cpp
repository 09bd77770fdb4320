// The combo boxes: items from a range, display texts, items added by the owner, and the menu:
// inside the editor, ticking the selected item, item height from the box, an empty box.

#include "dvfx/gui/ComboBoxVT.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

// Exercises a combo box bound to "mode" in a small tree, both through its item list and through
// the menu it opens. The fixture places one box in the editor and stores 1; a test attaches a
// range or adds its own items, then opens the menu with a real click. The menu is found among the
// editor's children, and its rows are read through their accessibility handlers. Opening and
// closing run through the message loop, so the helpers wait for the result instead of assuming it.
class ComboBoxTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        tree.setProperty("mode", 1, nullptr);
        addToEditor(box, { 100, 100, 120, 20 });
    }

    void TearDown() override
    {
        // A failed test may leave its menu open; it is a child of the editor, so it is closed and
        // given time to go before the base fixture tears down.
        juce::PopupMenu::dismissAllActiveMenus();
        pump(50);
        BoundWidgetFixture::TearDown();
    }

    // Clicks the box and returns the open menu's menu (a child of the editor), or null.
    juce::Component* openMenu()
    {
        input::click(box, input::centreOf(box));
        // Waits up to a second; if no menu appears the helper returns null, and the caller has to
        // check for that.
        pumpUntil([this] { return menuWindow() != nullptr; }, 1000);
        return menuWindow();
    }

    // Skips hidden children, so a menu that has been hidden is not taken for an open one.
    juce::Component* menuWindow()
    {
        for (auto* child : editor().getChildren())
            if (child->getName() == "menu" && child->isVisible())
                return child;
        return nullptr;
    }

    void closeMenu()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // Waits for the box's own flag as well as the window, because a JUCE combo box does not
        // open a menu while it still counts one as active.
        pumpUntil([this] { return menuWindow() == nullptr && ! box.isPopupActive(); });
    }

    // The texts of the menu's items, a ticked one marked with "*".
    juce::StringArray itemsShown(juce::Component& menu)
    {
        juce::StringArray texts;
        for (auto* item : menu.getChildren())
            if (auto* handler = item->getAccessibilityHandler())
                texts.add(handler->getTitle() + (handler->getCurrentState().isChecked() ? "*" : ""));
        return texts;
    }

    juce::ValueTree tree { "combotest" };
    dvfx::ComboBoxVT box { "mode" };
    const dvfx::ParameterRangeStrings three { { "tape", "classic", "dist" } };
};

TEST_F(ComboBoxTest, AStringsRangeGivesOneItemPerTextFromId1000)
{
    box.attachWithParamRange(tree, "mode", &three, &undoManager());
    ASSERT_EQ(box.getNumItems(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(box.getItemId(i), 1000 + i);
        EXPECT_EQ(box.getItemText(i), three.getItems()[(size_t) i]);
    }
    // The stored value 1 selects id 1000 + 1.
    EXPECT_EQ(box.getSelectedId(), 1001);
    EXPECT_EQ(box.lastValue, 1);

    // An integer range gives its steps.
    dvfx::ComboBoxVT poles("poles");
    poles.attachWithParamRange(tree, "poles", &pr::filterPoles, &undoManager());
    // This range starts at 1, so its 16 steps give ids from 1001, and the item at index 15 is the
    // value 16.
    ASSERT_EQ(poles.getNumItems(), 16);
    EXPECT_EQ(poles.getItemId(0), 1001);
    EXPECT_EQ(poles.getItemText(15), "16");
}

TEST_F(ComboBoxTest, TheMenuOpensInTheEditorTickingTheSelectedItemWithItemsAsTallAsTheBox)
{
    box.attachWithParamRange(tree, "mode", &three, &undoManager());
    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr) << "the menu is a child of the editor";
    EXPECT_EQ(itemsShown(*menu).joinIntoString("|"), "tape|classic*|dist");
    EXPECT_GE(menu->getWidth(), box.getWidth());
    for (auto* item : menu->getChildren())
    {
        if (item->getAccessibilityHandler() != nullptr)
        {
            EXPECT_EQ(item->getHeight(), 22) << "a box 20 px high";
        }
    }
    keepImage(pictureInEditor(editor(), 1.0f), "combo-menu-open");
    closeMenu();

    // Options set by the owner take precedence over the height derived from the box, so the rows
    // become 30 px instead of 22.
    box.setPopupOptions(juce::PopupMenu::Options().withStandardItemHeight(30));
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    for (auto* item : menu->getChildren())
    {
        if (item->getAccessibilityHandler() != nullptr)
        {
            EXPECT_EQ(item->getHeight(), 30) << "the owner's options";
        }
    }
    closeMenu();
}

TEST_F(ComboBoxTest, AValueWithoutAnItemShowsNothingAndTicksNothing)
{
    // Value 7 would need id 1007, which none of the three items has, so the box reports id 0,
    // JUCE's "nothing selected".
    tree.setProperty("mode", 7, nullptr);
    box.attachWithParamRange(tree, "mode", &three, &undoManager());
    EXPECT_EQ(box.getText(), "");
    EXPECT_EQ(box.getSelectedId(), 0);
    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemsShown(*menu).joinIntoString("|"), "tape|classic|dist");
    closeMenu();
    EXPECT_EQ((int) tree["mode"], 7) << "closing the menu without a choice writes nothing";
}

TEST_F(ComboBoxTest, DisplayTextsAndItemsAddedByTheOwner)
{
    box.attachWithParamRange(tree, "mode", nullptr, &undoManager());
    EXPECT_EQ(box.getNumItems(), 0) << "no range: the items are the owner's";
    box.addItemForValue("Tape", 0, {});
    box.addItemForValue("Classic", 1, "Classic (linked)");
    box.addItemForValue("", 5, "five");        // an entry without an item
    box.addItemForValue("Never", -1000, {});   // id 0: no item
    box.addItemForValue("Again", 1, "ignored"); // a second item for 1; its entry stays
    // Tape, Classic and Again count; the entry with an empty text and the one whose id is -1000 +
    // 1000 = 0 add no item.
    EXPECT_EQ(box.getNumItems(), 3);

    // The tree already holds 1, so it goes through 0 first; otherwise setting 1 would send no
    // message and the box would not look up its new entries.
    tree.setProperty("mode", 0, nullptr);
    tree.setProperty("mode", 1, nullptr);
    EXPECT_EQ(box.getText(), "Classic (linked)") << "the display text instead of the item's";
    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemsShown(*menu).joinIntoString("|"), "Tape|Classic|Again") << "no item counts as selected";
    closeMenu();

    // This value has a display text but no menu item, and the box must show that text all the
    // same.
    tree.setProperty("mode", 5, nullptr);
    EXPECT_EQ(box.getText(), "five");
    EXPECT_EQ(box.lastValue, 5);

    // An item the owner adds after binding is selectable and writes its value.
    box.addItemForValue("Hyper", 3, {});
    startGesture();
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    juce::Component* hyper = nullptr;
    for (auto* item : menu->getChildren())
        if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == "Hyper")
            hyper = item;
    ASSERT_NE(hyper, nullptr);
    // A menu takes no click in its first moments (against a release of the opening click).
    pump(300);
    // The pointer first moves onto the row 5 px left of its centre, so the row has seen a movement
    // before the click arrives.
    input::moveTo(*hyper, input::centreOf(*hyper) - juce::Point<float>(5, 0));
    input::click(*hyper, input::centreOf(*hyper));
    finishGesture();
    EXPECT_EQ((int) tree["mode"], 3);
    EXPECT_EQ(box.lastValue, 3);
    // The choice must undo in one step to 5, the value stored just before the menu was opened.
    expectOneUndoStep(tree, "mode", 5);
}

TEST_F(ComboBoxTest, AnEmptyBoxOpensNothingAndStaysUsable)
{
    box.attachWithParamRange(tree, "mode", nullptr, &undoManager());
    input::click(box, input::centreOf(box));
    pump(100);
    EXPECT_EQ(menuWindow(), nullptr) << "no placeholder item";
    EXPECT_FALSE(box.isPopupActive());

    // Proves that the click on the empty box left no active state behind that would block a later
    // menu.
    box.addItemForValue("Tape", 0, {});
    EXPECT_NE(openMenu(), nullptr) << "a later click opens the menu";
    closeMenu();
}

TEST_F(ComboBoxTest, AChoiceAfterTheBoxWentIsDropped)
{
    // Held by a pointer so the box can be destroyed while its menu is still open.
    auto doomed = std::make_unique<dvfx::ComboBoxVT>("doomed");
    addToEditor(*doomed, { 300, 100, 120, 20 });
    doomed->attachWithParamRange(tree, "mode", &three, &undoManager());
    input::click(*doomed, input::centreOf(*doomed));
    ASSERT_TRUE(pumpUntil([this] { return menuWindow() != nullptr; }));
    auto* menu = menuWindow();
    // The menu ignores clicks at first, so without this wait the click below could be dropped for
    // the wrong reason.
    pump(300);
    auto* item = menu->getChildren().getLast();
    // Taken in screen coordinates before the box goes, because the menu and its items may vanish
    // with it.
    const auto itemCentre = item->getScreenBounds().getCentre();
    doomed.reset();
    // The old position is converted to the editor's coordinates and clicked there. The last item
    // stands for 2, so a choice that still got through would change the stored 1.
    input::click(editor(), editor().getLocalPoint(nullptr, itemCentre).toFloat());
    pump(100);
    EXPECT_EQ((int) tree["mode"], 1);
}

TEST_F(ComboBoxTest, DrawsInBothSchemes)
{
    box.attachWithParamRange(tree, "mode", &three, &undoManager());
    box.applyColorsToChildren(editor()); // as the sections colour their children
    for (const char* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark")
        {
            useScheme("dark");
            box.applyColorsToChildren(editor());
        }
        for (float scale : { 1.0f, 1.25f, 2.0f })
            keepImage(pictureInEditor(box, scale), juce::String("combo-") + scheme + "-" + juce::String((int) (scale * 100)));
        const auto image = pictureInEditor(box, 1.0f);
        const auto text = editor().getColor("buttoncontent");
        // One pixel near the text colour is enough; glyph edges blend with the background, so an
        // exact match is not demanded.
        EXPECT_FALSE(boundsWhere(image, [text](juce::Colour c) { return closeColours(c, text, 60); }).isEmpty())
            << scheme << ": the selected item's text";
    }
}

} // namespace
