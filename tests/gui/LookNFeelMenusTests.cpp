// The look and feel of popup menus and combo boxes: items in every state, separators, section
// headers, the two kinds of menu background and the combo box drawn in both colour schemes; the
// menu item sizes as numbers; and in the scaled editor, a combo box whose menu opens after the
// click, at the editor's scale below the box, and a chosen item that selects once, and a menu shown
// inside the editor next to the button that opened it.

#include "dvfx/gui/Fonts.h"
#include "gui/LookNFeelTesting.h"
#include "product/definitions/Identifiers.h"

namespace
{
using namespace fwtest::gui;

using MenuLook = SchemeFixture;

// The item area used below: 200 x 22. Its inner area r is (1, 1, 198, 20); the icon strip takes
// 25 px of r (20 x 5 / 4), less 3 px on each side: (4, 4, 19, 14); the text starts at 26.
constexpr int itemWidth = 200, itemHeight = 22;

juce::Image clip(const juce::Image& image, juce::Rectangle<float> units)
{
    return image.getClippedImage((units * zoom).toNearestInt());
}

TEST_P(MenuLook, ItemsFillTickAndColourTheirTextByState)
{
    enum class Left
    {
        nothing,
        tick,
        icon
    };
    struct Case
    {
        const char* name;
        bool active, highlighted, ticked, withIcon, ownColour;
        bool filled;
        int textAlpha;
        Left left;
    };
    const Case cases[] = {
        { "plain", true, false, false, false, false, false, 255, Left::nothing },
        { "highlighted", true, true, false, false, false, true, 255, Left::nothing },
        { "highlighted but inactive", false, true, false, false, false, false, 128, Left::nothing },
        { "inactive", false, false, false, false, false, false, 128, Left::nothing },
        { "own text colour", true, false, false, false, true, false, 255, Left::nothing },
        { "ticked", true, false, true, false, false, false, 255, Left::tick },
        { "ticked with an icon", true, false, true, true, false, false, 255, Left::icon },
    };

    auto& lf = lookAndFeel();
    const auto text = palette("popuptext"), highlight = palette("selectionlist"), own = juce::Colour(0xffd02020);
    const auto iconColour = juce::Colour(0xff2080ff);
    juce::DrawablePath icon;
    {
        juce::Path square;
        square.addRectangle(0.0f, 0.0f, 10.0f, 10.0f);
        icon.setPath(square);
        icon.setFill(iconColour);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto image = drawScaled(itemWidth, itemHeight, zoom, [&](juce::Graphics& g) {
            lf.drawPopupMenuItem(g, { 0, 0, itemWidth, itemHeight }, false, c.active, c.highlighted, c.ticked, false,
                                 "Load preset", {}, c.withIcon ? &icon : nullptr, c.ownColour ? &own : nullptr);
        });

        // The fill: r as a rounded rectangle of corner 3, only for an active highlighted item.
        if (c.filled)
        {
            EXPECT_TRUE(sameColour(pixelAt(image, 150.0f, 2.0f), highlight));
            EXPECT_TRUE(sameColour(pixelAt(image, 198.8f, 11.0f), highlight));
            EXPECT_LT(pixelAt(image, 1.1f, 1.1f).getAlpha(), 40) << "rounded corner";
        }
        else
        {
            EXPECT_EQ(pixelAt(image, 150.0f, 2.0f).getAlpha(), 0);
        }
        EXPECT_EQ(pixelAt(image, 0.5f, 11.0f).getAlpha(), 0) << "1 px around the item stays clear";
        EXPECT_EQ(pixelAt(image, 199.5f, 11.0f).getAlpha(), 0);

        // The text, from x = 26 on.
        const auto textArea = clip(image, { 26.0f, 1.0f, 170.0f, 20.0f });
        const auto expectedText = c.filled ? text : (c.ownColour ? own : text);
        if (c.filled)
        {
            EXPECT_TRUE(sameColour(mostDifferentFrom(textArea, highlight), expectedText, 8));
        }
        else
        {
            const auto ink = strongestPixel(textArea);
            EXPECT_NEAR(ink.getAlpha(), c.textAlpha, 2);
            EXPECT_TRUE(sameColour(ink.withAlpha((juce::uint8) 255), expectedText, 6));
        }
        EXPECT_EQ(inkBounds(clip(image, { 23.0f, 1.0f, 3.0f, 20.0f })).getWidth() > 0, c.filled) << "a gap before the text";

        // The icon strip: the tick in the text colour, or the icon alone.
        const auto strip = clip(image, { 1.0f, 1.0f, 25.0f, 20.0f });
        if (c.left == Left::nothing)
        {
            EXPECT_EQ(inkBounds(clip(image, { 3.0f, 3.0f, 21.0f, 16.0f })).getWidth() > 0, c.filled);
        }
        else if (c.left == Left::tick)
        {
            const auto tick = inkBounds(strip);
            EXPECT_TRUE(juce::Rectangle<int>(3 * 4, 3 * 4, 19 * 4, 14 * 4).contains(tick)) << tick.toString();
            EXPECT_GT(tick.getHeight(), 10 * 4) << "scaled to fit the icon area";
            EXPECT_TRUE(sameColour(strongestPixel(strip), text, 6));
        }
        else
        {
            // 10 x 10, centred in (4, 4, 19, 14), never enlarged.
            const auto drawn = inkBounds(strip);
            EXPECT_EQ(drawn, juce::Rectangle<int>((int) ((8.5f - 1.0f) * zoom), (int) ((6.0f - 1.0f) * zoom), 40, 40));
            EXPECT_TRUE(boundsWhere(strip, [&](juce::Colour p) { return p.getAlpha() > 0 && ! closeColours(p, iconColour, 4); })
                            .isEmpty())
                << "no tick under the icon";
        }
    }
}

TEST_P(MenuLook, SubMenuArrowAndShortcutSitAtTheRight)
{
    auto& lf = lookAndFeel();
    const auto arrowHeight = 0.6f * lf.getPopupMenuFont().getAscent();
    const auto arrow = drawScaled(itemWidth, itemHeight, zoom, [&](juce::Graphics& g) {
        lf.drawPopupMenuItem(g, { 0, 0, itemWidth, itemHeight }, false, true, false, false, true, "Tube", {}, nullptr, nullptr);
    });
    // A triangle in the strip of int (arrow height) at the right of r, pointing right, centred on 11.
    const float left = 199.0f - (float) (int) arrowHeight;
    const auto tip = inkBounds(clip(arrow, { 150.0f, 0.0f, 50.0f, 22.0f })).toFloat() / zoom;
    EXPECT_NEAR(150.0f + tip.getX(), left, 0.3f);
    EXPECT_NEAR(150.0f + tip.getRight(), left + 0.6f * arrowHeight, 0.3f);
    EXPECT_NEAR(tip.getCentreY(), 11.0f, 0.3f);
    EXPECT_NEAR(tip.getHeight(), arrowHeight, 0.5f);

    const auto shortcut = drawScaled(itemWidth, itemHeight, zoom, [&](juce::Graphics& g) {
        lf.drawPopupMenuItem(g, { 0, 0, itemWidth, itemHeight }, false, true, false, false, false, "Save", "Ctrl+S", nullptr,
                             nullptr);
    });
    const auto keys = inkBounds(clip(shortcut, { 120.0f, 0.0f, 80.0f, 22.0f })).toFloat() / zoom;
    EXPECT_LE(120.0f + keys.getRight(), 196.0f) << "3 px left of r's right edge";
    EXPECT_GT(120.0f + keys.getRight(), 193.0f);
    const auto save = inkBounds(clip(shortcut, { 26.0f, 0.0f, 60.0f, 22.0f })).toFloat() / zoom;
    EXPECT_LT(keys.getHeight(), save.getHeight()) << "the shortcut is smaller (0.75 of the height)";
}

TEST_P(MenuLook, ItemFontShrinksOnlyInLowItems)
{
    auto& lf = lookAndFeel();
    const auto capHeight = [&](int height) {
        const auto image = drawScaled(itemWidth, height, zoom, [&](juce::Graphics& g) {
            lf.drawPopupMenuItem(g, { 0, 0, itemWidth, height }, false, true, false, false, false, "HHH", {}, nullptr, nullptr);
        });
        return (float) inkBounds(image).getHeight() / zoom;
    };
    // 15 px until the item is lower than 15 x 1.3; then the height / 1.3.
    const float tall = capHeight(30), normal = capHeight(22), low = capHeight(15);
    EXPECT_NEAR(tall, normal, 0.3f);
    EXPECT_NEAR(normal / low, 15.0f / (15.0f / 1.3f), 0.08f);
}

TEST_P(MenuLook, SeparatorIsOneThinLineInTheTextColour)
{
    for (int height : { 10, 22 })
    {
        const auto image = drawScaled(itemWidth, height, zoom, [&](juce::Graphics& g) {
            lookAndFeel().drawPopupMenuItem(g, { 0, 0, itemWidth, height }, true, true, true, true, true, "ignored", "Ctrl+X",
                                            nullptr, nullptr);
        });
        // 0.57 px thick at y = height / 2, from x = 10 to width - 10, alpha 76.
        const float y = (float) (height / 2);
        const auto line = pixelAt(image, 100.0f, y - 0.2f);
        EXPECT_NEAR(line.getAlpha(), 76, 2) << height;
        EXPECT_TRUE(sameColour(line.withAlpha((juce::uint8) 255), palette("popuptext"), 4));
        const auto ink = inkBounds(image).toFloat() / zoom;
        EXPECT_NEAR(ink.getX(), 10.0f, 0.3f);
        EXPECT_NEAR(ink.getRight(), 190.0f, 0.3f);
        EXPECT_NEAR(ink.getCentreY(), y, 0.3f);
        EXPECT_LE(ink.getHeight(), 1.0f) << "nothing but the line";
    }
}

TEST_P(MenuLook, SectionHeaderIsUpperCaseBottomLeftFromTwelvePixels)
{
    auto& lf = lookAndFeel();
    const auto header = [&](const juce::String& name) {
        return drawScaled(itemWidth, 25, zoom, [&](juce::Graphics& g) { lf.drawPopupMenuSectionHeader(g, { 0, 0, itemWidth, 25 }, name); });
    };
    const auto lower = header("effects"), upper = header("EFFECTS");
    EXPECT_TRUE(samePicture(lower, upper));
    const auto ink = inkBounds(lower).toFloat() / zoom;
    EXPECT_GE(ink.getX(), 12.0f);
    EXPECT_LT(ink.getX(), 14.0f);
    // Bottom-aligned in the upper 0.8 of the area (20 px): the baseline sits a descent above 20.
    EXPECT_LE(ink.getBottom(), 20.0f);
    EXPECT_GT(ink.getBottom(), 15.0f);
    EXPECT_GT(ink.getY(), 5.0f);
    EXPECT_TRUE(sameColour(strongestPixel(lower), palette("popuptext"), 6));
}

TEST_P(MenuLook, MenuInsideTheEditorIsRoundedAndOutlinedAMenuWindowFilledToItsEdges)
{
    auto& lf = lookAndFeel();
    const int w = 100, h = 60;
    const auto background = palette("popupbackground").withAlpha((juce::uint8) 252);
    const auto inside = drawScaled(w, h, zoom, [&](juce::Graphics& g) {
        lf.drawPopupMenuBackgroundWithOptions(g, w, h, juce::PopupMenu::Options().withParentComponent(&editor()));
    });
    const auto ownWindow = drawScaled(w, h, zoom, [&](juce::Graphics& g) {
        lf.drawPopupMenuBackgroundWithOptions(g, w, h, juce::PopupMenu::Options());
    });

    EXPECT_TRUE(sameColour(pixelAt(inside, 50.0f, 30.0f), background));
    EXPECT_EQ(pixelAt(inside, 0.1f, 0.1f).getAlpha(), 0) << "corner size 4";
    EXPECT_EQ(pixelAt(inside, 99.9f, 59.9f).getAlpha(), 0);
    // The outline: 0.42 px of black at alpha 153 along the edge, over the fill.
    const auto rim = background.overlaidWith(juce::Colours::black.withAlpha((juce::uint8) 153));
    EXPECT_TRUE(sameColour(pixelAt(inside, 50.0f, 0.1f), rim, 6));
    EXPECT_TRUE(sameColour(pixelAt(inside, 0.1f, 30.0f), rim, 6));
    EXPECT_TRUE(sameColour(pixelAt(inside, 50.0f, 59.9f), rim, 6));
    EXPECT_TRUE(sameColour(pixelAt(inside, 50.0f, 0.6f), background));

    for (auto [x, y] : { std::pair { 0.1f, 0.1f }, { 99.9f, 59.9f }, { 50.0f, 0.1f }, { 50.0f, 30.0f } })
        EXPECT_TRUE(sameColour(pixelAt(ownWindow, x, y), background)) << x << ", " << y;
}

TEST_P(MenuLook, ComboBoxIsARoundedBoxWithArrowsAtTheRight)
{
    for (bool enabled : { true, false })
    {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        juce::ComboBox box;
        addToEditor(box, { 20, 20, 120, 24 });
        box.setColour(juce::ComboBox::backgroundColourId, palette("backgroundtopmost"));
        box.setColour(juce::ComboBox::arrowColourId, palette("buttoncontent"));
        box.setEnabled(enabled);
        const auto image = render(box, zoom);

        const auto fill = palette("backgroundtopmost");
        EXPECT_TRUE(sameColour(pixelAt(image, 3.0f, 12.0f), fill));
        EXPECT_TRUE(sameColour(pixelAt(image, 119.5f, 12.0f), fill));
        EXPECT_EQ(pixelAt(image, 0.1f, 0.1f).getAlpha(), 0) << "corner size 4";
        EXPECT_EQ(pixelAt(image, 119.9f, 23.9f).getAlpha(), 0);

        // The arrow button is right of the text box: (100, 0, 20, 24); the arrows fill
        // (105, 4.8, 10, 14.4) of it, at 30 % of their alpha when disabled.
        const auto arrowsArea = clip(image, { 100.0f, 2.0f, 18.0f, 20.0f }); // clear of the rounded corners
        const auto arrows = inkOn(arrowsArea, fill).toFloat() / zoom + juce::Point<float>(100.0f, 2.0f);
        EXPECT_NEAR(arrows.getX(), 105.0f, 0.5f);
        EXPECT_NEAR(arrows.getRight(), 115.0f, 0.5f);
        EXPECT_NEAR(arrows.getY(), 4.8f, 0.5f);
        EXPECT_NEAR(arrows.getBottom(), 19.2f, 0.5f);
        const auto arrow = palette("buttoncontent");
        EXPECT_TRUE(sameColour(mostDifferentFrom(arrowsArea, fill), fill.overlaidWith(arrow.withMultipliedAlpha(enabled ? 1.0f : 0.3f)), 6));
        editor().removeChildComponent(&box);
    }
}

//==================================================================================================
// Sizes

using MenuSize = ToolkitFixture;

TEST_F(MenuSize, IdealItemSizesFollowTheStandardHeight)
{
    auto& lf = *dvfx::PluginEditor::getSharedLookAndFeel();
    auto& regular = *lf.getRegularTypeface();
    const auto width = [&](const juce::String& text, float height) { return (int) std::ceil(regular.getStringWidth(text) * height); };
    // The header font: 13 px with the extra kerning 0.03 per character.
    const int headerWidth = (int) std::ceil((regular.getStringWidth("EFFECTS") + 0.03f * 7.0f) * 13.0f);

    struct Case
    {
        const char* name;
        juce::String text;
        bool separator;
        int standardHeight, width, height;
    };
    const Case cases[] = {
        { "separator, no standard height", {}, true, 0, 50, 10 },
        { "separator, standard 24", {}, true, 24, 50, 12 },
        { "separator, header measure", {}, true, -1, 50, 10 },
        { "item, standard 22", "Load", false, 22, width("Load", 15.0f) + 44, 22 },
        { "item, standard 30 keeps 15 px", "Load", false, 30, width("Load", 15.0f) + 60, 30 },
        { "item, standard 15 shrinks the font", "Load", false, 15, width("Load", 15.0f / 1.3f) + 30, 15 },
        { "item, no standard height", "Load", false, 0, width("Load", 15.0f) + 40, 20 },
        // h = round(13 x 1.3) = 17; (17 + text + 8) less a fifth.
        { "section header", "effects", false, -1, (17 + headerWidth + 8) - (17 + headerWidth + 8) / 5, 17 },
    };
    for (const auto& c : cases)
    {
        int w = -1, h = -1;
        lf.getIdealPopupMenuItemSize(c.text, c.separator, c.standardHeight, w, h);
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
    }
}

TEST_F(MenuSize, ComboTextBoxLeavesRoomForTheArrowsAndTakesTheBoxColours)
{
    juce::ComboBox box;
    box.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xff112233));
    box.sendLookAndFeelChange();
    addToEditor(box, { 20, 20, 120, 24 });
    auto* label = findChild<juce::Label>(box);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(1, 0, 120 - 24 + 3, 24));
    EXPECT_EQ(label->getBorderSize(), juce::BorderSize<int>(2, 2, 2, 0));
    EXPECT_FLOAT_EQ(label->getFont().getHeight(), 15.0f);
    EXPECT_EQ(label->findColour(juce::TextEditor::focusedOutlineColourId).getARGB(), 0xff112233u) << "copied from the box";

    box.setSize(60, 14);
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(1, 0, 60 - 14 + 3, 14));
    EXPECT_FLOAT_EQ(label->getFont().getHeight(), 0.9f * 14.0f);
    EXPECT_FLOAT_EQ(dvfx::PluginEditor::getSharedLookAndFeel()->getPopupMenuFont().getHeight(), 15.0f);
}

//==================================================================================================
// Menus in the scaled editor

// The menu window on the desktop, or null.
juce::Component* menuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}

class MenuInEditor : public ScaledEditorFixture
{
protected:
    // The items of a menu, top to bottom.
    static std::vector<juce::Component*> itemsOf(juce::Component& menu)
    {
        std::vector<juce::Component*> items;
        for (auto* c : menu.getChildren())
            if (c->isVisible() && c->getHeight() > 0)
                items.push_back(c);
        std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->getY() < b->getY(); });
        return items;
    }

    struct PressProbe : juce::MouseListener
    {
        void mouseDown(const juce::MouseEvent&) override
        {
            ++presses;
            menuDuringPress = menuWindow() != nullptr;
        }
        int presses = 0;
        bool menuDuringPress = true;
    };
};

TEST_P(MenuInEditor, ComboBoxMenuOpensAfterTheClickBelowTheBoxAndSelectsOnce)
{
    juce::ComboBox box;
    box.addItem("One", 1);
    box.addItem("Two", 2);
    box.addItem("Three", 3);
    box.setSelectedId(1, juce::dontSendNotification);
    int changes = 0;
    box.onChange = [&changes] { ++changes; };
    content().addAndMakeVisible(box);
    box.setBounds(40, 40, 120, 20);
    PressProbe probe;
    box.addMouseListener(&probe, true); // the click lands on the box's text label

    input::click(box, input::centreOf(box));
    EXPECT_EQ(probe.presses, 1);
    EXPECT_FALSE(probe.menuDuringPress) << "the menu opens after the click, not inside it";
    ASSERT_TRUE(pumpUntil([] { return menuWindow() != nullptr; }));
    auto& menu = *menuWindow();

    // At the editor's scale, right below the box, as wide as the box at least.
    EXPECT_FLOAT_EQ(menu.getDesktopScaleFactor(), 2.0f);
    const auto boxOnScreen = box.getScreenBounds();
    const auto menuOnScreen = menu.getScreenBounds();
    EXPECT_NEAR(menuOnScreen.getY(), boxOnScreen.getBottom(), 3) << menuOnScreen.toString() << " box " << boxOnScreen.toString();
    EXPECT_NEAR(menuOnScreen.getX(), boxOnScreen.getX(), 3);
    EXPECT_GE(menu.getWidth(), box.getWidth());
    const auto items = itemsOf(menu);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->getHeight(), 20) << "the box's height, in editor pixels";
    EXPECT_EQ(items[0]->getScreenBounds().getHeight(), 40) << "twice that on the screen";

    // The open menu: its background, and the selected item highlighted.
    const auto picture = render(menu);
    keepImage(picture, juce::String("combo-menu-") + GetParam());
    EXPECT_TRUE(sameColour(colourAt(picture, menu.getWidth() - 6, items[1]->getBounds().getCentreY()),
                           palette("popupbackground").withAlpha((juce::uint8) 252)));
    EXPECT_TRUE(sameColour(colourAt(picture, menu.getWidth() - 6, items[0]->getBounds().getCentreY()), palette("selectionlist")));

    // JUCE takes a release in the first 250 ms of a menu for the end of the click that opened it.
    pump(300);
    input::click(*items[2], input::centreOf(*items[2]));
    EXPECT_TRUE(pumpUntil([&] { return changes > 0; }));
    pump(200);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box.getSelectedId(), 3);
    EXPECT_TRUE(pumpUntil([] { return menuWindow() == nullptr; }));
}

TEST_P(MenuInEditor, MenuInsideTheEditorOpensNextToItsButtonAtTheEditorsScale)
{
    juce::TextButton anchor("Options");
    content().addAndMakeVisible(anchor);
    anchor.setBounds(300, 60, 80, 20);
    juce::PopupMenu menu;
    menu.addItem(1, "Copy");
    menu.addItem(2, "Paste");
    // The callback may come after the test body (a menu left open is dismissed in TearDown).
    auto results = std::make_shared<std::vector<int>>();
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&anchor).withParentComponent(&content()),
                       [results](int result) { results->push_back(result); });

    juce::Component* shown = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (shown = findChild<juce::Component>(content(), [](auto& c) { return c.getName() == "menu" && c.isVisible(); })) != nullptr; }));
    EXPECT_EQ(shown->getParentComponent(), &content());
    EXPECT_FLOAT_EQ(juce::Component::getApproximateScaleFactorForComponent(shown), 2.0f);
    EXPECT_NEAR(shown->getY(), anchor.getBottom(), 3) << shown->getBounds().toString();
    EXPECT_NEAR(shown->getX(), anchor.getX(), 3);

    // Its background with the outline along the edge. (The rounded corners are checked where the
    // background is drawn alone: without a compositing window manager JUCE makes menus opaque, and
    // a picture of an opaque component leaves its corners undefined.)
    const auto picture = render(*shown, 2.0f);
    keepImage(picture, juce::String("menu-in-editor-") + GetParam());
    EXPECT_TRUE(sameColour(colourAt(picture, picture.getWidth() - 12, picture.getHeight() - 20),
                           palette("popupbackground").withAlpha((juce::uint8) 252)));
    EXPECT_TRUE(sameColour(colourAt(picture, picture.getWidth() / 2, 0),
                           palette("popupbackground").withAlpha((juce::uint8) 252).overlaidWith(juce::Colours::black.withAlpha(0.6f * 0.84f)), 12));

    ASSERT_EQ(itemsOf(*shown).size(), 2u);

    // Choosing an item. On a loaded machine JUCE may dismiss the menu before the click comes (it
    // closes menus while it does not count the process as the active one); the menu is then shown
    // again and the click repeated. A dismissal reports 0, so the last result must be the item.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (attempt > 0)
        {
            ASSERT_TRUE(pumpUntil([&] { return ! results->empty(); }));
            menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&anchor).withParentComponent(&content()),
                               [results](int result) { results->push_back(result); });
            ASSERT_TRUE(pumpUntil([&] { return (shown = findChild<juce::Component>(content(), [](auto& c) { return c.getName() == "menu" && c.isVisible(); })) != nullptr; }));
        }
        const auto items = itemsOf(*shown);
        ASSERT_EQ(items.size(), 2u);
        juce::Component::SafePointer<juce::Component> item(items[1]);
        pump(300);
        if (item == nullptr)
            continue;
        input::click(*item, input::centreOf(*item));
        break;
    }
    EXPECT_TRUE(pumpUntil([&] { return ! results->empty() && results->back() != 0; }));
    pump(100);
    ASSERT_FALSE(results->empty());
    EXPECT_EQ(results->back(), 2);
    for (size_t i = 0; i + 1 < results->size(); ++i)
        EXPECT_EQ((*results)[i], 0) << "only dismissals before the choice";
}

INSTANTIATE_TEST_SUITE_P(Schemes, MenuLook, bothSchemes, schemeName);
INSTANTIATE_TEST_SUITE_P(Schemes, MenuInEditor, bothSchemes, schemeName);

} // namespace
