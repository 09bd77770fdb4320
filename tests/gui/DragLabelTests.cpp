// The drag label: its text with the range's unit, drag sensitivity and the fine mode, typed
// entry through the popup value editor, the Hz / kHz switch, hover, reset and an invalid tree.

#include "dvfx/gui/BorderlessPopup.h"
#include "dvfx/gui/DragLabelVT.h"
#include "dvfx/gui/PopupValueEditor.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

// The label puts U+2009 between number and unit, so an expected text written with an ordinary
// space would not match.
const juce::String thinSpace = juce::String::charToString(0x2009);

class DragLabelTest : public BoundWidgetFixture
{
protected:
    // The label starts bound to the threshold; tests about frequencies rebind it with
    // bindFrequency(). The band is the first child of the filters node.
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        dynamics = processor().getPluginData().getChildWithName(ids::dynamics);
        band = processor().getPluginData().getChildWithName(ids::filters).getChild(0);
        addToEditor(label, { 100, 100, 90, 20 });
        bindThreshold();
    }

    // Binds the label and also records tree, property and range, so that value() and the undo
    // checks look at whatever the label is bound to at the moment. Calling a binder on a label
    // that is already bound replaces the binding, which the typed-entry test relies on in each
    // case.
    void bindThreshold()
    {
        tree = dynamics;
        property = ids::threshold;
        range = &pr::envThreshold;
        label.attachWithParamRange(tree, property, range, "Thresh", &undoManager());
    }

    void bindFrequency()
    {
        tree = band;
        property = ids::freq;
        range = &pr::filterFreq;
        label.attachWithParamRange(tree, property, range, "Freq", &undoManager());
    }

    // Reads the tree rather than the label, so an expectation on it shows that the edit reached
    // the stored state.
    double value() const { return (double) tree[property]; }
    juce::Point<float> centre() const { return input::centreOf(label); }
    dvfx::BorderlessPopup* popup() { return findChild<dvfx::BorderlessPopup>(editor()); }

    // Enters text the way a user does: double-click, type, Return. Messages are pumped until the
    // popup is there and again until it is gone. A failed ASSERT leaves only this helper, and the
    // calling test carries on with its next line.
    void typeIn(const juce::String& text)
    {
        input::doubleClick(label, centre());
        ASSERT_TRUE(pumpUntil([this] { return popup() != nullptr; })) << "no value editor opened";
        input::typeText(text);
        input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(pumpUntil([this] { return popup() == nullptr; }));
    }

    dvfx::DragLabelVT label { "threshold" };
    // Copies of a ValueTree refer to the same node, so writes through tree reach the plug-in's
    // data.
    juce::ValueTree dynamics, band, tree;
    juce::Identifier property;
    // Points at one of the shared range objects and owns nothing; null until the first binding.
    const dvfx::ParameterRange* range = nullptr;
};

TEST_F(DragLabelTest, ShowsTheRangesTextWithItsUnit)
{
    tree.setProperty(property, -20.0, nullptr);
    EXPECT_EQ(label.getValueLabel().getText(), "-20" + thinSpace + "dB");

    juce::ValueTree other("t");
    other.setProperty("level", -80.0, nullptr);
    dvfx::DragLabelVT level("level");
    level.attachWithParamRange(other, "level", &pr::levelDb, "Level", &undoManager());
    EXPECT_EQ(level.getValueLabel().getText(), "off") << "no unit after \"off\"";
    other.setProperty("tone", 7.5, nullptr);
    // Attaching again moves the same label from "level" to "tone". The text must follow the new
    // range at once, without a further property change.
    level.attachWithParamRange(other, "tone", &pr::toneControl, "Tone", &undoManager());
    EXPECT_EQ(level.getValueLabel().getText(), "7.5") << "a range without unit: the bare text";
}

TEST_F(DragLabelTest, AFrequencySwitchesToKilohertzAt999Point9)
{
    bindFrequency();
    // 999.8 lies just below the switch and rounds to whole hertz, hence "1000". From 999.9 on the
    // text is in kilohertz with three significant digits, as in "1.00" and "12.5".
    tree.setProperty(property, 999.8, nullptr);
    EXPECT_EQ(label.getValueLabel().getText(), "1000" + thinSpace + "Hz");
    tree.setProperty(property, 999.9, nullptr);
    EXPECT_EQ(label.getValueLabel().getText(), "1.00" + thinSpace + "kHz");
    tree.setProperty(property, 12500.0, nullptr);
    EXPECT_EQ(label.getValueLabel().getText(), "12.5" + thinSpace + "kHz");
    tree.setProperty(property, 440.0, nullptr);
    EXPECT_EQ(label.getValueLabel().getText(), "440" + thinSpace + "Hz");

    // The value editor's title keeps the unit of 0, "Hz".
    tree.setProperty(property, 2000.0, nullptr);
    input::doubleClick(label, centre());
    ASSERT_TRUE(pumpUntil([this] { return popup() != nullptr; }));
    auto* valueEditor = findChild<dvfx::PopupValueEditor>(editor());
    ASSERT_NE(valueEditor, nullptr);
    EXPECT_EQ(valueEditor->getTitleLabel().getText(), "Freq Hz");
    EXPECT_EQ(valueEditor->getValueLabel().getCurrentTextEditor()->getText(), "2000") << "\"2.00\" would read as 2 Hz";
    input::pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpUntil([this] { return popup() == nullptr; }));
}

TEST_F(DragLabelTest, DraggingRightAndUpRaisesItByTheNormalisedStep)
{
    struct DragCase
    {
        const char* what;
        bool fine;
        // Screen y grows downwards, so a negative y is an upward drag.
        juce::Point<float> by;
        double expected; // of -60 .. 10 dB, from -60
    };
    // Rightward and upward pixels add up, each worth 0.004 of the normalised range, or 0.0004 with
    // Ctrl. 200 px give 0.8 * 70 = 56 dB, so -60 becomes -4; with Ctrl they give 5.6 dB and end at
    // -54.4. For 40 px right and 40 px down the sum is 0.
    const DragCase cases[] = {
        { "100 px right and 100 px up: 0.8", false, { 100, -100 }, -60.0 + 0.8 * 70.0 },
        { "the same with Ctrl: 0.08", true, { 100, -100 }, -60.0 + 0.08 * 70.0 },
        { "right and down cancel", false, { 40, 40 }, -60.0 },
        { "left from the minimum stays there", false, { -60, 0 }, -60.0 },
    };
    for (const auto& c : cases)
    {
        // Written without the undo manager, so going back to -60 leaves no step of its own and the
        // drag is the one thing to undo.
        tree.setProperty(property, -60.0, nullptr);
        const auto before = tree[property];
        startGesture();
        if (c.fine)
            input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
        input::drag(label, centre(), centre() + c.by, 10);
        input::releaseKeys();
        finishGesture();
        EXPECT_NEAR(value(), c.expected, 1e-3) << c.what;
        // The label's own value is the normalised position from 0 to 1, while the tree holds
        // decibels.
        EXPECT_NEAR(label.getValue(), range->convertTo0to1((float) value()), 1e-5) << c.what;
        // The cases that end at -60 change nothing, so there is no undo step to look for.
        if (c.expected != -60.0)
            expectOneUndoStep(tree, property, before);
    }

    // The host parameter follows.
    auto* hostParam = findHostParam(processor(), tree, property);
    ASSERT_NE(hostParam, nullptr);
    // The last case ended at -60, so that is the value compared here.
    EXPECT_FLOAT_EQ(hostParam->getPlainValue(), (float) value());
}

struct TypedCase
{
    const char* what;
    bool frequency;
    const char* text;
    double expected;
};

TEST_F(DragLabelTest, TypedValuesAreReadByTheRangeAndLimitedToIt)
{
    // Limiting comes after reading: "99" becomes 10, the threshold's maximum. Text without a
    // number counts as 0, which the threshold's -60 to 10 contains, while the frequency range
    // raises it to its minimum of 10.
    const TypedCase cases[] = {
        { "a number", false, "-12.5", -12.5 },
        { "a decimal comma", false, "-12,5", -12.5 },
        { "with its unit", false, "-7 dB", -7.0 },
        { "text without a number reads as 0", false, "loud", 0.0 },
        { "above the range: its maximum", false, "99", 10.0 },
        { "kilohertz with k", true, "1.5k", 1500.0 },
        { "kilohertz with the unit", true, "1.5 kHz", 1500.0 },
        { "hertz", true, "440 Hz", 440.0 },
        { "a note name", true, "a3", 220.0 },
        { "no number, no note: 0, limited", true, "loud", 10.0 },
    };
    for (const auto& c : cases)
    {
        if (c.frequency)
            bindFrequency();
        else
            bindThreshold();
        // Neither starting value, 100 or -30, is among the expected results of its binding, so
        // each entry changes the property and must leave an undo step.
        tree.setProperty(property, c.frequency ? 100.0 : -30.0, nullptr);
        const auto before = tree[property];
        startGesture();
        typeIn(c.text);
        finishGesture();
        // The tolerance scales with the value: 0.015 for 1500 Hz, and 0 for an expected 0, which
        // must therefore be met exactly.
        EXPECT_NEAR(value(), c.expected, std::abs(c.expected) * 1e-5) << c.what;
        EXPECT_EQ(label.getValueLabel().getText(), label.formatValueText((float) value())) << c.what;
        expectOneUndoStep(tree, property, before);
    }
}

TEST_F(DragLabelTest, BoldWhileThePointerIsOverAnEnabledLabel)
{
    const auto isBold = [this] { return label.getValueLabel().getFont().isBold(); };
    EXPECT_FALSE(isBold());
    input::moveTo(label, centre());
    EXPECT_TRUE(isBold());
    // (5, 5) lies outside the label, whose area starts at (100, 100).
    input::moveTo(editor(), { 5, 5 });
    EXPECT_FALSE(isBold());

    input::doubleClick(label, centre());
    ASSERT_TRUE(pumpUntil([this] { return popup() != nullptr; }));
    EXPECT_FALSE(isBold()) << "opening the value editor ends the bold text";
    input::pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpUntil([this] { return popup() == nullptr; }));

    label.setEnabled(false);
    // Moving off and back on makes the pointer enter the label anew after it was disabled, so the
    // check does not rest on the hover state from before.
    input::moveTo(editor(), { 5, 5 });
    input::moveTo(label, centre());
    EXPECT_FALSE(isBold()) << "a disabled label stays regular";
}

TEST_F(DragLabelTest, ADisabledLabelResetsButOpensNothing)
{
    tree.setProperty(property, -30.0, nullptr);
    label.setEnabled(false);
    PropertyWatch watch(tree, property);
    input::drag(label, centre(), centre() + juce::Point<float>(40, 0));
    input::doubleClick(label, centre());
    // A popup may open only some time after the double-click, so the test waits before it
    // concludes that none came.
    pump(100);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(watch.changes, 0);

    startGesture();
    // Resetting stays possible while disabled. Alt-click takes the range's default as long as the
    // owner has set no reset value; the later reset by Ctrl and right click takes the -6 set by
    // then.
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::altModifier));
    input::click(label, centre());
    input::releaseKeys();
    finishGesture();
    EXPECT_DOUBLE_EQ(value(), (double) pr::envThreshold.getDefaultValue());
    expectOneUndoStep(tree, property, -30.0);

    label.setResetValue(-6.0);
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    input::click(label, centre(), input::Button::right);
    input::releaseKeys();
    EXPECT_DOUBLE_EQ(value(), -6.0) << "the reset value set by the owner";
}

TEST_F(DragLabelTest, AnInvalidTreeShowsADashUntilBoundToAValidOne)
{
    dvfx::DragLabelVT unbound("x");
    addToEditor(unbound, { 300, 100, 90, 20 });
    EXPECT_EQ(unbound.getValueLabel().getText(), "1234") << "before any binding";
    unbound.attachWithParamRange(juce::ValueTree(), ids::threshold, &pr::envThreshold, "Thresh", &undoManager());
    EXPECT_EQ(unbound.getValueLabel().getText(), " - ");
    input::drag(unbound, input::centreOf(unbound), input::centreOf(unbound) + juce::Point<float>(30, 0));
    pump(50);
    // This needs an undo history that was empty before the drag, so nothing earlier in the test
    // may write through the undo manager.
    EXPECT_FALSE(undoManager().canUndo()) << "nothing to write to";

    // Set before attaching, because the label has to pick up a value that is already there.
    dynamics.setProperty(ids::threshold, -18.0, nullptr);
    unbound.attachWithParamRange(dynamics, ids::threshold, &pr::envThreshold, "Thresh", &undoManager());
    EXPECT_EQ(unbound.getValueLabel().getText(), "-18" + thinSpace + "dB");
}

TEST_F(DragLabelTest, DrawsInBothSchemes)
{
    tree.setProperty(property, -12.5, nullptr);
    // The bright scheme comes first because the loop switches only to the dark one and never back.
    for (const char* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark")
            useScheme("dark");
        // Fetched again in each pass, after the scheme was switched, since the colour differs
        // between schemes.
        label.setTextColor(editor().getColor("textmain"));
        for (float scale : { 1.0f, 1.25f, 2.0f })
            keepImage(pictureInEditor(label, scale), juce::String("draglabel-") + scheme + "-" + juce::String((int) (scale * 100)));
        const auto text = editor().getColor("textmain");
        // The wide tolerance of 60 also lets in pixels at the glyph edges that are partly blended
        // with the background.
        const auto drawn = boundsWhere(pictureInEditor(label, 1.0f), [text](juce::Colour c) { return closeColours(c, text, 60); });
        EXPECT_GT(drawn.getWidth(), 20) << scheme;
        EXPECT_LT(drawn.getX(), 4) << scheme << ": the value fills the label from its left";
    }
}

} // namespace
