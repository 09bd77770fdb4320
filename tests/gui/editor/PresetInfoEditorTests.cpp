// The preset description editor: typed text becomes "presetdesc" through the undo manager, and
// what changes "presetdesc" elsewhere (a preset load, undo) is shown at once.

#include "gui/editor/PresetTestSupport.h"
#include "product/editor/PresetInfoEditor.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// Puts the description editor into the plugin editor with a known text and an empty undo history.
class PresetInfo : public PresetFolderFixture
{
protected:
    void SetUp() override
    {
        PresetFolderFixture::SetUp();
        params().setProperty(ids::presetdesc, "Warm bass.", nullptr);
        undoManager().clearUndoHistory();
        // Created after the description is set, so its first text shows that it reads the existing
        // value.
        info = std::make_unique<dvfx::PresetInfoEditor>(params(), &undoManager());
        addToEditor(*info, { 50, 50, 300, 180 });
    }

    void TearDown() override
    {
        // The editor was given the parameters and the undo manager, so it goes before the base
        // fixture takes those down.
        info.reset();
        PresetFolderFixture::TearDown();
    }

    // Reads the stored value, not the shown text, so the tests can compare the two.
    juce::String description() const { return params().getProperty(ids::presetdesc).toString(); }

    std::unique_ptr<dvfx::PresetInfoEditor> info;
};

TEST_F(PresetInfo, TypingWritesTheDescriptionWithUndo)
{
    auto& text = info->getTextEditor();
    EXPECT_EQ(text.getName(), "preset info editor");
    EXPECT_EQ(text.getText(), "Warm bass.");
    EXPECT_EQ(info->getBounds().getWidth(), 300);
    EXPECT_EQ(text.getBounds(), info->getLocalBounds());

    editor().holdingUndo = true; // the undo steps are made by hand here
    input::focus(text);
    // Ctrl+End puts the caret behind the existing text, so that typing appends to it.
    input::pressKey(juce::KeyPress(juce::KeyPress::endKey, juce::ModifierKeys::ctrlModifier, 0));
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    input::typeText("Loud");
    // Typed text reaches the parameters through the message loop, so the value is polled for.
    EXPECT_TRUE(pumpUntil([&] { return description() == "Warm bass.\nLoud"; })) << description();
    EXPECT_TRUE(text.isMultiLine());

    // Splits the typing into two undo steps: the first undo removes "er", the second "Loud"
    // together with the line break.
    undoManager().beginNewTransaction();
    input::typeText("er");
    EXPECT_TRUE(pumpUntil([&] { return description() == "Warm bass.\nLouder"; })) << description();

    undoManager().undo();
    EXPECT_EQ(description(), "Warm bass.\nLoud");
    EXPECT_EQ(text.getText(), "Warm bass.\nLoud") << "the editor follows the undo";
    undoManager().undo();
    EXPECT_EQ(description(), "Warm bass.");
    EXPECT_EQ(text.getText(), "Warm bass.");
    // Gives a delayed change callback time to run. If showing the undone text wrote it back, a new
    // undo step would appear.
    pump(50);
    EXPECT_EQ(description(), "Warm bass.") << "showing the undone text writes nothing back";
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(PresetInfo, APresetLoadReplacesTheShownDescription)
{
    const auto file = writePreset("Loaded.fwrppreset", "From the file.");
    juce::ValueTree load(ids::loadprogram);
    // The path is set before the request is appended, so whoever listens to the tree sees it
    // complete.
    load.setProperty(ids::filepath, file.getFullPathName(), nullptr);
    processor().getGuiEvents().appendChild(load, nullptr);

    EXPECT_TRUE(pumpUntil([&] { return info->getTextEditor().getText() == "From the file."; }))
        << info->getTextEditor().getText();
    EXPECT_EQ(params().getProperty(ids::progname).toString(), "Loaded");
    // Waits again to show that displaying the loaded text does not alter the stored one.
    pump(50);
    EXPECT_EQ(description(), "From the file.");
}

TEST_F(PresetInfo, ColoursOfTheTextAndTheBackground)
{
    // The order is background, text, highlight. The text colour also serves for highlighted text
    // and the caret.
    info->setColours(juce::Colours::darkblue, juce::Colours::yellow, juce::Colours::red);
    const auto& text = info->getTextEditor();
    EXPECT_EQ(text.findColour(juce::TextEditor::backgroundColourId), juce::Colours::darkblue);
    EXPECT_EQ(text.findColour(juce::TextEditor::textColourId), juce::Colours::yellow);
    EXPECT_EQ(text.findColour(juce::TextEditor::highlightedTextColourId), juce::Colours::yellow);
    EXPECT_EQ(text.findColour(juce::CaretComponent::caretColourId), juce::Colours::yellow);
    EXPECT_EQ(text.findColour(juce::TextEditor::highlightColourId), juce::Colours::red);

    const auto image = render(*info);
    EXPECT_EQ(text.findColour(juce::TextEditor::focusedOutlineColourId), editor().getColor("selectionmain"));
    // In a component 180 high, y = 170 lies well below the single line of text, so only background
    // is there.
    EXPECT_TRUE(closeColours(colourAt(image, 150, 170), juce::Colours::darkblue)) << colourAt(image, 150, 170).toString();
    // The text already present is drawn in the new colour.
    EXPECT_FALSE(boundsWhere(image, [](juce::Colour c) { return closeColours(c, juce::Colours::yellow, 40); }).isEmpty());
}

} // namespace
