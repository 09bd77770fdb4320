// The popup value editor: its size from the title, typing and Return handing the text to the
// widget's label, Escape and focus loss, and a widget that goes away while the editor is open.

#include "dvfx/gui/PopupValueEditor.h"
#include "gui/support/EditorHarness.h"

namespace
{
using namespace fwtest::gui;

// The label a widget reads typed values from, counting the texts it is handed.
struct TargetLabel : juce::Label, juce::Label::Listener
{
    // The label listens to itself. Its first text is set without a notification and before the
    // listener is added, so the list starts empty.
    TargetLabel()
    {
        setText("-3.5 dB", juce::dontSendNotification);
        addListener(this);
    }
    // Records this label's own text and not that of the label passed in. Where the object serves
    // as a plain listener for the popup's label, the number of entries matters, not their content.
    void labelTextChanged(juce::Label*) override { received.add(getText()); }
    juce::StringArray received;
};

class PopupValueEditorTest : public ToolkitFixture
{
protected:
    // Opens the editor over a 60 x 60 area at (100, 100) and pumps for 30 ms, so that the popup is
    // up and has the keyboard focus before the test types.
    dvfx::PopupValueEditor& launch(juce::Label* target, const juce::String& title = "Drive dB", juce::String text = "-3.5")
    {
        auto* popupEditor = dvfx::PopupValueEditor::launch(title, text, { 100, 100, 60, 60 }, &editor(), nullptr, target);
        EXPECT_NE(popupEditor, nullptr);
        pump(30);
        return *popupEditor;
    }

    // Searches for the popup on each call instead of keeping a pointer, so that closed() stays
    // valid after the popup has been deleted.
    dvfx::BorderlessPopup* openPopup() { return findChild<dvfx::BorderlessPopup>(editor()); }
    bool closed() { return openPopup() == nullptr; }
};

TEST_F(PopupValueEditorTest, OpensOverTheTargetWithTheTextSelectedForTyping)
{
    TargetLabel target;
    auto& valueEditor = launch(&target);
    auto* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    // The target area runs from 100 to 160 in both directions, so its centre is (130, 130).
    EXPECT_EQ(popup->getBounds().getCentre(), juce::Point<int>(130, 130));
    EXPECT_EQ(popup->getHeight(), 40);
    EXPECT_EQ(valueEditor.getTitleLabel().getText(), "Drive dB");
    auto* textEditor = valueEditor.getValueLabel().getCurrentTextEditor();
    ASSERT_NE(textEditor, nullptr) << "typing starts at once";
    EXPECT_TRUE(textEditor->hasKeyboardFocus(false));
    // Since the whole text is selected, the first key typed replaces it and does not add to it.
    EXPECT_EQ(textEditor->getHighlightedText(), "-3.5");

    input::typeText("-12,5");
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([this] { return closed(); }));
    // The comma arrives as typed. The popup hands over text and leaves reading it as a number to
    // the widget.
    EXPECT_EQ(target.getText(), "-12,5");
    EXPECT_EQ(target.received.joinIntoString("|"), "-3.5|-12,5")
        << "the text it opened with first, then the edited one";
}

TEST_F(PopupValueEditorTest, ReturnWithoutAChangeStillHandsTheTextOver)
{
    TargetLabel target;
    launch(&target);
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([this] { return closed(); }));
    // The target held "-3.5 dB" and the popup opened with "-3.5", so even an unedited text is a
    // change for the label and gets reported.
    EXPECT_EQ(target.received.joinIntoString("|"), "-3.5");
}

TEST_F(PopupValueEditorTest, EscapeDiscardsTheText)
{
    TargetLabel target;
    launch(&target);
    input::typeText("7");
    input::pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(pumpUntil([this] { return closed(); }));
    EXPECT_EQ(target.getText(), "-3.5 dB");
    // Not even the opening text, which Return would hand over first, reaches the label after
    // Escape.
    EXPECT_TRUE(target.received.isEmpty());
}

TEST_F(PopupValueEditorTest, StaysOpenUntilItsWindowLosesTheFocus)
{
    TargetLabel target;
    launch(&target);
    pump(700);
    ASSERT_FALSE(closed()) << "an open editor is not closed by a foreground check";

    input::typeText("4");
    // Opening another window takes the focus away from the popup. It lives to the end of the test,
    // so the focus does not come back during the wait.
    ForeignWindow otherApplication;
    EXPECT_TRUE(pumpUntil([this] { return closed(); }, 1000));
}

TEST_F(PopupValueEditorTest, AClickOutsideClosesIt)
{
    TargetLabel target;
    launch(&target);
    input::click(editor(), { 500, 350 });
    EXPECT_TRUE(pumpUntil([this] { return closed(); }));
}

TEST_F(PopupValueEditorTest, IsAsWideAsItsTitleNeeds)
{
    TargetLabel target;
    const juce::String longTitle = "Saturation Drive Positive dB";
    auto& wide = launch(&target, longTitle);
    const auto titleWidth = (int) std::ceil(wide.getTitleLabel().getFont().getStringWidthFloat(longTitle));
    // The popup is the title width plus 16, but at least 80. A title of up to 64 pixels would give
    // 80 either way, so the check after this one needs a wider title to mean anything.
    ASSERT_GT(titleWidth, 64);
    EXPECT_EQ(wide.getWidth(), titleWidth + 16);
    input::pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpUntil([this] { return closed(); }));

    // "Q" needs far less than 64 pixels, so the minimum width of 80 applies.
    auto& narrow = launch(&target, "Q");
    EXPECT_EQ(narrow.getWidth(), 80);
    input::pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpUntil([this] { return closed(); }));
}

TEST_F(PopupValueEditorTest, AWidgetDeletedWhileItIsOpenIsLeftAlone)
{
    auto target = std::make_unique<TargetLabel>();
    launch(target.get());
    // The label goes while the popup still refers to it. The Return below must close the popup
    // without reaching the deleted label.
    target.reset();
    input::typeText("1");
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([this] { return closed(); }));

    // A listener that is a component is treated the same way.
    auto listenerLabel = std::make_unique<TargetLabel>();
    // Here the label is passed as the listener, with no target label, which takes the other path
    // for handing over the text.
    dvfx::PopupValueEditor::launch("x", "2", { 10, 10, 20, 20 }, &editor(), listenerLabel.get(), nullptr);
    pump(30);
    listenerLabel.reset();
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([this] { return closed(); }));
}

TEST_F(PopupValueEditorTest, WithoutATargetLabelTheListenerHearsTheCommit)
{
    TargetLabel listener;
    dvfx::PopupValueEditor::launch("x", "2", { 10, 10, 20, 20 }, &editor(), &listener, nullptr);
    pump(30);
    input::typeText("5");
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([this] { return closed(); }));
    EXPECT_EQ(listener.received.size(), 2) << "the opening text, then the edited one";
    // The listener is notified but its own text stays as it was, unlike that of a target label,
    // which takes the typed text.
    EXPECT_EQ(listener.getText(), "-3.5 dB") << "only told, not changed";
}

TEST_F(PopupValueEditorTest, UsesThePaletteColours)
{
    TargetLabel target;
    auto& valueEditor = launch(&target);
    // The expected colours are read from the editor's palette, so this test does not depend on
    // fixed colour numbers.
    const auto background = editor().getColor("popupbackground");
    const auto text = editor().getColor("popuptext");
    EXPECT_EQ(valueEditor.getValueLabel().findColour(juce::Label::textColourId), text);
    EXPECT_EQ(valueEditor.getValueLabel().findColour(juce::TextEditor::highlightColourId), editor().getColor("selectionmain"));
    const auto image = render(valueEditor);
    EXPECT_TRUE(closeColours(colourAt(image, valueEditor.getWidth() / 2, 2), background, 40))
        << "just inside the outline";
    keepImage(render(*openPopup(), 2.0f), "popup-value-editor");
    input::pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpUntil([this] { return closed(); }));
}

} // namespace
