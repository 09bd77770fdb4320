// The component mix-in: finding the editor, the data tree and the undo manager; colour lookup
// from any component; palette colours set on plain JUCE children; properties bound as values.

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/PluginComponent.h"
#include "gui/support/EditorHarness.h"
#include "product/definitions/Identifiers.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// Checks how a component that inherits the mix-in reaches the editor, the processor's data tree
// and the undo manager. The tests query a Section while it has no parent, then place it under the
// fixture's editor with addToEditor or name the editor through setPluginEditor, and query it
// again. Before that link exists a lookup gives a null pointer, an invalid tree or the colour 0.
// Colours are compared as whole ARGB numbers, so the expected values depend on the palette the
// fixture's editor uses.
struct Section : juce::Component, dvfx::PluginComponent
{
};

using PluginComponentTest = ToolkitFixture;

TEST_F(PluginComponentTest, FindsTheEditorOnceItIsInside)
{
    Section section;
    EXPECT_EQ(section.getPluginEditor(), nullptr);
    EXPECT_FALSE(section.getTreeChild(ids::params).isValid());
    EXPECT_EQ(section.getColor("textmain").getARGB(), 0u);

    // The holder puts one plain component between the section and the editor, so the editor has to
    // be found further up than the direct parent.
    juce::Component holder;
    holder.addAndMakeVisible(section);
    addToEditor(holder, { 0, 0, 100, 100 });
    ASSERT_EQ(section.getPluginEditor(), &editor()) << "a miss is not remembered";
    EXPECT_EQ(&section.getProcessor(), &processor());
    EXPECT_EQ(section.getUndoManager(), &processor().getUndoManager());
    EXPECT_EQ(section.getTreeChild(ids::params), processor().getParams());
    EXPECT_EQ(section.getTreeGrandchild(ids::analyzer, ids::freqrange),
              processor().getPluginData().getChildWithName(ids::analyzer).getChildWithName(ids::freqrange));
    // Two invalid trees compare equal, so the comparison above could pass with nothing found. This
    // check rules that out.
    EXPECT_TRUE(section.getTreeGrandchild(ids::analyzer, ids::freqrange).isValid());
    // A wrong name is tried at each level: first a missing grandchild under a real child, then a
    // missing child.
    EXPECT_FALSE(section.getTreeGrandchild(ids::analyzer, ids::knobs).isValid());
    EXPECT_FALSE(section.getTreeGrandchild(ids::knobs, ids::freqrange).isValid());
    EXPECT_EQ(section.getColor("textmain").getARGB(), 0xFF141414u);
    // The first name is unknown, so the second name decides the colour.
    EXPECT_EQ(section.getColor("nosuchcolour", "selectionmain").getARGB(), 0xFFFFA52Au);
}

TEST_F(PluginComponentTest, AnEditorNamedBeforehandServesAComponentWithoutParent)
{
    // A view built with its editor colours its children in its constructor, before it has a parent.
    Section section;
    juce::Label caption;
    // addChildComponent leaves the caption invisible, so the colouring below must not depend on
    // visibility.
    section.addChildComponent(caption);
    section.setPluginEditor(&editor());
    EXPECT_EQ(section.getUndoManager(), &processor().getUndoManager());
    EXPECT_EQ(section.getTreeChild(ids::params), processor().getParams());
    section.applyColorsToChildren(section);
    EXPECT_EQ(caption.findColour(juce::Label::textColourId).getARGB(), 0xFF141414u);
}

TEST_F(PluginComponentTest, ColourLookupStopsAtTheFirstMixIn)
{
    juce::Component plain, inner;
    Section outside;
    juce::Component insideOutside;
    outside.addAndMakeVisible(insideOutside);

    EXPECT_EQ(dvfx::findColorFor(&editor(), "textmain").getARGB(), 0xFF141414u) << "the editor itself";
    EXPECT_EQ(dvfx::findColorFor(nullptr, "textmain").getARGB(), 0u);
    EXPECT_EQ(dvfx::findColorFor(&plain, "textmain").getARGB(), 0u) << "in no editor";
    EXPECT_EQ(dvfx::findColorFor(&insideOutside, "textmain").getARGB(), 0u) << "its mix-in is in no editor";

    // plain > section > inner, inside the editor.
    Section section;
    plain.addAndMakeVisible(section);
    section.addAndMakeVisible(inner);
    addToEditor(plain, { 0, 0, 100, 100 });
    // The search goes upwards: inner finds section first, while plain has only the editor above
    // it, since section is its child.
    EXPECT_EQ(dvfx::findColorFor(&inner, "backgroundtop").getARGB(), 0xFFDCDCDCu);
    EXPECT_EQ(dvfx::findColorFor(&plain, "backgroundtop").getARGB(), 0xFFDCDCDCu) << "found through the editor";
    // The fallback colour is opaque black. It differs from a failed lookup, which gives 0, only in
    // its alpha, so the full ARGB value has to be compared.
    EXPECT_EQ(dvfx::findColorFor(&inner, "nosuchcolour", "handle").getARGB(), 0xFF000000u);
}

TEST_F(PluginComponentTest, PaletteColoursGoToDirectLabelsButtonsAndComboBoxes)
{
    Section section;
    juce::Label label;
    juce::TextButton textButton;
    juce::ToggleButton toggle;
    juce::ComboBox combo;
    juce::Component group;
    juce::Label grandchild;
    for (auto* c : std::initializer_list<juce::Component*> { &label, &textButton, &toggle, &combo, &group })
        section.addAndMakeVisible(c);
    group.addAndMakeVisible(grandchild);
    addToEditor(section, { 0, 0, 300, 300 });

    // Earlier settings are overwritten.
    label.setColour(juce::Label::textColourId, juce::Colours::red);
    section.applyColorsToChildren(section);

    // findColour falls back to the look and feel when a component has no colour of its own. To
    // prove that nothing was set, the checks at the end use isColourSpecified instead.
    const auto argb = [](juce::Component& c, int id) { return c.findColour(id).getARGB(); };
    EXPECT_EQ(argb(label, juce::Label::textColourId), 0xFF141414u);
    // JUCE copies a label's explicitly set colours to the text editor it opens for typing, which
    // is why text editor and caret ids are set on a label.
    EXPECT_EQ(argb(label, juce::TextEditor::highlightColourId), 0xFFFFA52Au);
    EXPECT_EQ(argb(label, juce::TextEditor::focusedOutlineColourId), 0xFFFFA52Au);
    EXPECT_EQ(argb(label, juce::CaretComponent::caretColourId), 0xFF141414u);
    // A ToggleButton is not a TextButton, yet it is expected to carry the same TextButton colour
    // ids.
    for (auto* button : std::initializer_list<juce::Component*> { &textButton, &toggle })
    {
        EXPECT_EQ(argb(*button, juce::TextButton::buttonColourId), 0xFFFFFFFFu);
        EXPECT_EQ(argb(*button, juce::TextButton::buttonOnColourId), 0xFFFFA52Au);
        EXPECT_EQ(argb(*button, juce::TextButton::textColourOffId), 0xFF141414u);
        EXPECT_EQ(argb(*button, juce::TextButton::textColourOnId), 0xFF141414u);
    }
    EXPECT_EQ(argb(combo, juce::ComboBox::backgroundColourId), 0xFFFFFFFFu);
    EXPECT_EQ(argb(combo, juce::ComboBox::textColourId), 0xFF141414u);
    EXPECT_EQ(argb(combo, juce::ComboBox::arrowColourId), 0xFF141414u);
    EXPECT_EQ(argb(combo, juce::PopupMenu::backgroundColourId), 0xFFFFFFFFu);
    EXPECT_EQ(argb(combo, juce::Label::textColourId), 0xFF141414u);
    EXPECT_FALSE(grandchild.isColourSpecified(juce::Label::textColourId)) << "only direct children";
    EXPECT_FALSE(group.isColourSpecified(juce::Label::textColourId));
}

TEST_F(PluginComponentTest, APropertyBoundAsValueWritesThroughTheUndoManager)
{
    dvfx::DataTree data(processor().getParams(), &undoManager());
    juce::ToggleButton phase("phase");
    // The button's toggle state now refers to the tree property itself. A click writes the
    // property, and a change of the property moves the button.
    phase.getToggleStateValue().referTo(data.getPropertyAsValue(ids::inputphase, true));
    addToEditor(phase, { 10, 10, 80, 24 });
    // Starts a fresh transaction after the binding, so that the undo below takes back the click
    // and nothing before it.
    undoManager().beginNewTransaction();

    const bool before = processor().getParams().getProperty(ids::inputphase);
    input::click(phase, input::centreOf(phase));
    EXPECT_NE((bool) processor().getParams().getProperty(ids::inputphase), before);
    EXPECT_EQ(phase.getToggleState(), ! before);

    ASSERT_TRUE(undoManager().undo());
    EXPECT_EQ((bool) processor().getParams().getProperty(ids::inputphase), before);
    // The undo touches the tree alone. The button can return to its old state only through the
    // shared value.
    EXPECT_EQ(phase.getToggleState(), before) << "the button follows the tree";
}

} // namespace
