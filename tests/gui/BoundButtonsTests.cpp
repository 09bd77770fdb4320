// The bound buttons beyond what every bound widget does: the icon button's icon area, and the
// radio group's rules (which button lights, hidden buttons, colours, clicks outside an editor).

#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/Icons.h"
#include "dvfx/gui/RadioButtonsEnumHelperVT.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/Identifiers.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

using BoundButtonsTest = BoundWidgetFixture;

// Checks how an icon button places and paints its image, then how a radio group maps one tree
// property onto several buttons. The icon tests build their own button. The radio tests share a
// fixture that stores 1 under "mode", registers three buttons with ids 0 to 2 and then attaches
// the group, so they start with the middle button lit. State is tested in both directions: a test
// writes the tree and reads the toggle states, or clicks a button and counts the tree's
// notifications.
TEST_F(BoundButtonsTest, TheIconFillsTheButtonLessThreePixelsAndTheMargin)
{
    dvfx::IconButtonVT button("delta");
    button.setSize(30, 24);
    // Both sides lose 3 px, so 30 x 24 leaves 24 x 18; the margin of 1.5 then takes another 1.5
    // from each side and leaves 21 x 15.
    EXPECT_EQ(button.getImageBounds(), juce::Rectangle<float>(3.0f, 3.0f, 24.0f, 18.0f));
    button.setIconMargin(1.5f);
    EXPECT_EQ(button.getImageBounds(), juce::Rectangle<float>(4.5f, 4.5f, 21.0f, 15.0f));
    button.setIconOffset(1.0f, -0.5f);
    // The offset moves the area without resizing it: x is 4.5 + 1 = 5.5 and y is 4.5 - 0.5 = 4.
    EXPECT_EQ(button.getImageBounds(), juce::Rectangle<float>(5.5f, 4.0f, 21.0f, 15.0f));
    button.setSize(6, 6);
    // With 4.5 px taken from both sides, a width of 6 would come out as -3, so the result is
    // clamped.
    EXPECT_EQ(button.getImageBounds().getWidth(), 0.0f) << "never below 0";
}

TEST_F(BoundButtonsTest, AnIconButtonShowsItsPropertyAtOnceAndDrawsTheOnColour)
{
    auto params = processor().getParams();
    // Set before the button is attached, so the later check proves that attaching reads the tree
    // instead of waiting for a change.
    params.setProperty(ids::deltamode, true, nullptr);
    dvfx::IconButtonVT button("delta");
    addToEditor(button, { 100, 100, 32, 24 });
    button.setImages(dvfx::makeDeltaIcon(editor().getColor("buttoncontent")).get());
    button.applyColorsToChildren(editor());
    button.attachToProperty(params, ids::deltamode, &undoManager());
    EXPECT_TRUE(button.getToggleState()) << "shown at once";

    // The look and feel draws the background (its shading is its own): the "on" colour while on.
    const auto distance = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue());
    };
    for (const char* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark")
        {
            useScheme("dark");
            button.applyColorsToChildren(editor());
        }
        // Read after the scheme switch, so the samples are compared with the colour of the scheme
        // they were drawn in.
        const auto on = editor().getColor("selectionmain");
        juce::Colour sample[2];
        for (bool state : { true, false })
        {
            params.setProperty(ids::deltamode, state, nullptr);
            const auto image = pictureInEditor(button, 2.0f);
            keepImage(image, juce::String("iconbutton-") + scheme + (state ? "-on" : "-off") + "-200");
            sample[state ? 1 : 0] = image.getPixelAt(8, image.getHeight() / 2); // between edge and icon
        }
        // Shading rules out an exact match, so the "on" sample only has to lie nearer to the "on"
        // colour than the "off" sample does.
        EXPECT_LT(distance(sample[1], on), distance(sample[0], on)) << scheme;
    }
}

class RadioGroupTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        tree.setProperty("mode", 1, nullptr);
        for (int i = 0; i < 3; ++i)
        {
            addToEditor(buttons[i], { 100 + 50 * i, 100, 46, 20 });
            // The colours differ in their last byte (10, 11, 12), which lets a test tell whose
            // colour the group has spread to the others.
            buttons[i].setColour(juce::TextButton::buttonColourId, juce::Colour(0xFF101010u + (juce::uint32) i));
            group.addButton(&buttons[i], i);
        }
        group.attachToProperty(tree, "mode", &undoManager());
    }

    // Gives one digit per button in id order, so "010" means that just the button with id 1 is
    // lit.
    juce::String lit() const
    {
        juce::String s;
        for (const auto& b : buttons)
            s << (b.getToggleState() ? "1" : "0");
        return s;
    }

    juce::ValueTree tree { "radiotest" };
    juce::TextButton buttons[3];
    // Declared after the buttons and the tree, so it is destroyed before the objects it was given.
    dvfx::RadioButtonsEnumHelperVT group;
};

TEST_F(RadioGroupTest, LightsTheButtonOfTheValueOnly)
{
    EXPECT_EQ(lit(), "010");
    tree.setProperty("mode", 5, nullptr);
    EXPECT_EQ(lit(), "000") << "a value no button stands for";
    tree.removeProperty("mode", nullptr);
    EXPECT_EQ(lit(), "100") << "a missing property counts as 0";
    for (const auto& b : buttons)
        EXPECT_EQ(b.findColour(juce::TextButton::buttonColourId), juce::Colour(0xFF101012u)) << "the last button's colour";
}

TEST_F(RadioGroupTest, AnUpdateShowsAndEnablesButtonsTheOwnerHidOrDisabled)
{
    buttons[0].setVisible(false);
    buttons[2].setEnabled(false);
    group.updateButtons();
    EXPECT_TRUE(buttons[0].isVisible());
    EXPECT_TRUE(buttons[2].isEnabled());
}

TEST_F(RadioGroupTest, ClickingTheLitToggleButtonKeepsItLit)
{
    // With toggling on, the click by itself would switch the lit button off; the group has to
    // light it again although the value did not change.
    for (auto& b : buttons)
        b.setClickingTogglesState(true);
    PropertyWatch watch(tree, "mode");
    input::click(buttons[1], input::centreOf(buttons[1]));
    EXPECT_EQ(watch.changes, 0);
    EXPECT_EQ(lit(), "010") << "the value is still 1";
}

TEST_F(RadioGroupTest, OutsideAnEditorAClickIsHeardEvenWithoutAChange)
{
    juce::Component outside;
    outside.setSize(200, 40);
    juce::TextButton loose("loose");
    outside.addAndMakeVisible(loose);
    loose.setBounds(10, 10, 60, 20);
    TopLevelWindow top(outside);
    dvfx::RadioButtonsEnumHelperVT looseGroup;
    // The id equals the stored "mode" of 1, so clicking this button cannot alter the value, and a
    // counted change must be a message sent without one.
    looseGroup.addButton(&loose, 1);
    looseGroup.attachToProperty(tree, "mode", &undoManager());

    PropertyWatch watch(tree, "mode");
    input::click(loose, input::centreOf(loose));
    EXPECT_EQ(watch.changes, 1) << "a change message for the unchanged value";
    EXPECT_EQ((int) tree["mode"], 1);

    // Inside the editor the same click says nothing.
    input::click(buttons[1], input::centreOf(buttons[1]));
    EXPECT_EQ(watch.changes, 1);
}

} // namespace
