// The macro knob panel: each knob writes its value with one undo step, carries its host parameter
// and reaches the knob node; names edited by double-click (not by a single click) are written with
// one undo step, reach the rule menus and survive a state round trip; layout and pictures.

#include "dvfx/dsp/MacroKnob.h"
#include "gui/views/ViewTestSupport.h"
#include "product/definitions/Identifiers.h"
#include "product/views/KnobView.h"
#include "product/views/ModulationView.h"
#include "product/views/ModulationRuleView.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// Simulated mouse and keyboard input drives a KnobView, and the tests then compare the knobs tree,
// the host parameter, the graph node and the drawn view. SetUp takes the tree from the plugin data
// and makeView binds a view to it. A juce::ValueTree is a handle to shared data, so what the view
// writes can be read through `knobs`, and what a test writes there reaches the view.
class KnobViewTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        knobs = processor().getPluginData().getChildWithName(ids::knobs);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an
        // invalid tree.
        ASSERT_TRUE(knobs.isValid());
        makeView();
    }

    void TearDown() override
    {
        // The view was built on editor() and added to it, so it goes while the base fixture still
        // stands.
        view.reset();
        BoundWidgetFixture::TearDown();
    }

    void makeView()
    {
        // The assignment builds the new view before it destroys the old one; a caller that
        // replaces a view resets it first.
        view = std::make_unique<KnobView>(editor());
        view->attachToData(knobs);
        addToEditor(*view, { 20, 20, 227, 108 });
    }

    // Null while the label is not being edited, which is how the tests tell whether an edit is
    // open.
    juce::TextEditor* nameEditor(int i) { return view->getNameLabel(i).getCurrentTextEditor(); }

    juce::ValueTree knobs;
    std::unique_ptr<KnobView> view;
};

TEST_F(KnobViewTest, EachKnobWritesItsValueOnceWithUndoAndReachesTheKnobNode)
{
    // The third index does not follow the first two, so it cannot be computed from i.
    const int indices[] { 65, 66, 87 };
    for (int i = 0; i < KnobView::numKnobs; ++i)
    {
        SCOPED_TRACE(i);
        auto& knob = view->getKnob(i);
        EXPECT_EQ(parameterTag(knob), indices[i]);
        auto* parameter = findHostParam(processor(), knobs, ids::knobValues[i]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getIndex(), indices[i]);

        const double before = knobs[ids::knobValues[i]];
        startGesture();
        // Right and up raises the value; the check below needs a start value under 1.0 to leave
        // room.
        input::drag(knob, input::centreOf(knob), input::centreOf(knob) + juce::Point<float>(20, -20), 6);
        finishGesture();
        const double after = knobs[ids::knobValues[i]];
        EXPECT_GT(after, before);
        EXPECT_LE(after, 1.0);
        EXPECT_FLOAT_EQ(parameter->getPlainValue(), (float) after);

        auto* node = liveNode<dvfx::KnobProc>(processor(), FenwarpAudioProcessor::knobsId);
        ASSERT_NE(node, nullptr);
        runNode(*node, 3, 512);
        // Compares the ramp's target, which does not depend on how far the ramp has got.
        EXPECT_DOUBLE_EQ(node->getSlot(i).target, after) << "the knob node ramps to the new value";

        // Comes last because it takes the edit back, leaving the old value in the tree.
        expectOneUndoStep(knobs, ids::knobValues[i], before);
    }
}

TEST_F(KnobViewTest, ANameEditsOnADoubleClickWithOneUndoStepAndReachesTheRuleMenus)
{
    ModulationView rulesView(editor());
    // Starts at x = 260, clear of the knob panel, which spans 20 to 247.
    addToEditor(rulesView, { 260, 20, 320, 115 });
    // A thin space, which joins "knob" and the name in the menu text.
    const auto ts = juce::String::charToString((juce::juce_wchar) 0x2009);

    auto& label = view->getNameLabel(1);
    EXPECT_EQ(label.getText(), "b");
    input::click(label, input::centreOf(label));
    pump(50);
    EXPECT_EQ(nameEditor(1), nullptr) << "a single click does not edit";

    // One gesture spans the double-click, the typing and the return key, so the whole edit counts
    // as one undo step.
    startGesture();
    input::doubleClick(label, input::centreOf(label));
    ASSERT_TRUE(pumpUntil([this] { return nameEditor(1) != nullptr; }));
    auto* textEditor = nameEditor(1);
    EXPECT_EQ(textEditor->getBounds(), juce::Rectangle<int>(0, 32 - 16, 74, 16)) << "the label's full width, bottom 16 px";
    // Typing then replaces the old "b" instead of adding to it.
    textEditor->selectAll();
    input::typeText("drive");
    // Return commits the text and closes the editor, so `textEditor` must not be used after this.
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    finishGesture();
    EXPECT_EQ(knobs[ids::knob2name].toString(), "drive");
    EXPECT_EQ(label.getText(), "drive");
    juce::StringArray sourceItems;
    for (juce::PopupMenu::MenuItemIterator it(*rulesView.getRow(0)->getSourceMenu().getRootMenu()); it.next();)
        sourceItems.add(it.getItem().text);
    EXPECT_TRUE(sourceItems.contains("knob" + ts + "drive"));

    expectOneUndoStep(knobs, ids::knob2name, "b");
    EXPECT_TRUE(pumpUntil([&label] { return label.getText() == "b"; })) << "a name changed elsewhere shows in the label";
}

TEST_F(KnobViewTest, NamesSurviveAStateRoundTrip)
{
    auto& label = view->getNameLabel(2);
    input::doubleClick(label, input::centreOf(label));
    ASSERT_TRUE(pumpUntil([this] { return nameEditor(2) != nullptr; }));
    nameEditor(2)->selectAll();
    input::typeText("wobble");
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    pump(50);
    ASSERT_EQ(knobs[ids::knob3name].toString(), "wobble");

    // Saved while the name is "wobble"; the change to "c" below is not in it.
    juce::MemoryBlock state;
    processor().getStateInformation(state);

    // Into another instance, and back into this one after a change.
    auto other = makePreparedProcessor();
    other->setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ(other->getPluginData().getChildWithName(ids::knobs)[ids::knob3name].toString(), "wobble");

    // Moves the name away from the saved one. Waiting for "c" to show proves that a later "wobble"
    // in the label comes from the load.
    knobs.setProperty(ids::knob3name, "c", nullptr);
    ASSERT_TRUE(pumpUntil([&label] { return label.getText() == "c"; }));
    processor().setStateInformation(state.getData(), (int) state.getSize());
    // Fetched again so that the check reads the tree now in the plugin data, however the load
    // treated the old one.
    knobs = processor().getPluginData().getChildWithName(ids::knobs);
    EXPECT_EQ(knobs[ids::knob3name].toString(), "wobble");
    EXPECT_TRUE(pumpUntil([&label] { return label.getText() == "wobble"; })) << "the panel shows the loaded name";
}

TEST_F(KnobViewTest, LayoutAndPictures)
{
    // The knobs are 74 px apart, the width of a label, so the labels at 2, 76 and 150 touch
    // without overlapping.
    const int knobX[] { 14, 88, 162 };
    for (int i = 0; i < KnobView::numKnobs; ++i)
    {
        EXPECT_EQ(view->getKnob(i).getBounds(), juce::Rectangle<int>(knobX[i], 40, 50, 50));
        EXPECT_EQ(view->getNameLabel(i).getBounds(), juce::Rectangle<int>(knobX[i] - 12, 6, 74, 32));
        EXPECT_EQ(view->getNameLabel(i).getName(), juce::String("label ") + "abc"[i]);
        EXPECT_EQ(view->getKnob(i).getName(), juce::String("knob ") + "abc"[i]);
    }
    // 20 px more width moves the content by half of that: 14 + 10 = 24.
    view->setSize(247, 108);
    EXPECT_EQ(view->getKnob(0).getX(), 24) << "centred in a wider panel";

    knobs.setProperty(ids::knob1val, 0.25, nullptr);
    knobs.setProperty(ids::knob2name, "a much longer name", nullptr);
    view->setSize(227, 108);
    for (const char* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark")
        {
            useScheme("dark");
            // Colours are checked on a view built under the new scheme, and the old one goes first
            // so that two never share the editor.
            view.reset();
            makeView();
        }
        pump(50);
        for (float scale : { 1.0f, 1.25f, 2.0f })
            keepImage(pictureInEditor(*view, scale), juce::String("knob-panel-") + scheme + "-" + juce::String((int) (scale * 100)));
        // At scale 1 the label's bounds can be used directly as image pixels.
        const auto image = pictureInEditor(*view, 1.0f);
        const auto text = editor().getColor("textmain");
        const auto labelArea = image.getClippedImage(view->getNameLabel(0).getBounds());
        EXPECT_FALSE(boundsWhere(labelArea, [text](juce::Colour c) { return closeColours(c, text, 60); }).isEmpty())
            << scheme << ": the name is drawn in the text colour";
    }
}

} // namespace
