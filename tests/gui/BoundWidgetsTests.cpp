// Every kind of bound widget driven as a user drives it: one gesture writes the property through
// the undo manager as one undo step and reaches the bound host parameter; a tree change (undo,
// another writer) moves the widget without writing back; hovering or pressing without a click
// writes nothing.

#include "dvfx/gui/ComboBoxVT.h"
#include "dvfx/gui/DragLabelVT.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/Icons.h"
#include "dvfx/gui/RadioButtonsEnumHelperVT.h"
#include "dvfx/gui/TextButtonVT.h"
#include "dvfx/gui/dvKnob2.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

// Puts six kinds of bound widget through the same two tests, then checks a text button that gets
// its tree late. A wrapper owns the real widget and says which component to place, what gesture a
// user makes and how a value is recognised on it. A table pairs each wrapper with its tree,
// property, bounds and values, and the tests loop over that table. In a round the start value is
// stored first, then the widget is built, placed, driven and compared with the tree, and finally
// taken out of the editor.
int modalCount()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

// One widget kind: how to build and bind it, the user's gesture, and whether it shows a value.
struct BoundWidget
{
    virtual ~BoundWidget() = default;
    // The component placed in the editor; for the radio buttons it is the holder around them, not
    // one of the buttons.
    virtual juce::Component& component() = 0;
    virtual void gesture() = 0;
    // Judges the widget's own state against a raw property value, so a caller can pass an expected
    // value instead of what the tree holds.
    virtual bool shows(const juce::var& value) = 0;
};

struct IconButtonKind : BoundWidget
{
    IconButtonKind(juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager& um)
    {
        button.setImages(dvfx::makePowerIcon(juce::Colours::black).get());
        button.attachToProperty(tree, id, &um);
    }
    juce::Component& component() override { return button; }
    void gesture() override { input::click(button, input::centreOf(button)); }
    bool shows(const juce::var& value) override { return button.getToggleState() == (bool) value; }
    dvfx::IconButtonVT button { "solo" };
};

struct TextButtonKind : BoundWidget
{
    TextButtonKind(juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager& um)
    {
        button.setClickingTogglesState(true);
        button.undoManager = &um;
        button.tree = tree;
        button.property = id;
        // Assigning the tree and property does not read the current value, so it is shown by hand,
        // without a notification that listeners could take for a user's change.
        button.setToggleState((bool) tree[id], juce::dontSendNotification);
    }
    juce::Component& component() override { return button; }
    void gesture() override { input::click(button, input::centreOf(button)); }
    bool shows(const juce::var& value) override { return button.getToggleState() == (bool) value; }
    dvfx::TextButtonVT button { "shaped" };
};

struct RadioKind : BoundWidget
{
    RadioKind(juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager& um)
    {
        // Three slots of 40 px fill the 120 px; the buttons are 38 wide, which leaves a gap of 2
        // px after each.
        holder.setSize(120, 20);
        for (int i = 0; i < 3; ++i)
        {
            holder.addAndMakeVisible(buttons[i]);
            buttons[i].setBounds(i * 40, 0, 38, 20);
            group.addButton(&buttons[i], i);
        }
        group.attachToProperty(tree, id, &um);
    }
    juce::Component& component() override { return holder; }
    void gesture() override { input::click(buttons[2], input::centreOf(buttons[2])); }
    bool shows(const juce::var& value) override
    {
        // Demands a full match: for value 2 the states must be off, off, on, so a second lit
        // button fails as surely as a missing one.
        for (int i = 0; i < 3; ++i)
            if (buttons[i].getToggleState() != (i == (int) value))
                return false;
        return true;
    }
    juce::Component holder;
    juce::TextButton buttons[3] { juce::TextButton("higher"), juce::TextButton("high"), juce::TextButton("naive") };
    dvfx::RadioButtonsEnumHelperVT group;
};

struct ComboKind : BoundWidget
{
    ComboKind(juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager& um)
    {
        box.attachWithParamRange(tree, id, &pr::shaperType, &um);
    }
    juce::Component& component() override { return box; }
    // Opens the menu and picks "saturation" with the keys, as a user may.
    void gesture() override
    {
        input::click(box, input::centreOf(box));
        // The keys are meant for the menu, so they are sent after it has become modal, or after
        // the wait has run out.
        pumpUntil([] { return modalCount() > 0; });
        for (int i = 0; i < 3; ++i)
            input::pressKey(juce::KeyPress(juce::KeyPress::downKey));
        input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
        pumpUntil([] { return modalCount() == 0; });
        // Lets messages still queued after the menu has closed run before the caller looks at the
        // tree.
        pump(30);
    }
    // Item ids are the value plus 1000, so value 0 has id 1000 and stays clear of id 0, which JUCE
    // keeps for "nothing selected".
    bool shows(const juce::var& value) override { return box.getSelectedId() == (int) value + 1000; }
    dvfx::ComboBoxVT box { "type" };
};

struct DragLabelKind : BoundWidget
{
    DragLabelKind(juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager& um) : range(&pr::envThreshold)
    {
        label.attachWithParamRange(tree, id, range, "Threshold", &um);
    }
    juce::Component& component() override { return label; }
    void gesture() override
    {
        const auto c = input::centreOf(label);
        // Moves 50 px to the right in 5 steps, so the label sees a series of drag events rather
        // than one jump.
        input::drag(label, c, c + juce::Point<float>(50, 0), 5);
    }
    bool shows(const juce::var& value) override
    {
        // The label holds a position from 0 to 1, so the plain value is converted first; the
        // tolerance absorbs float rounding. The text must agree as well, which catches a label
        // that moved without redrawing its number.
        return std::abs(label.getValue() - range->convertTo0to1((float) value)) < 1e-4
               && label.getValueText() == label.formatValueText((float) value);
    }
    const dvfx::ParameterRange* range;
    dvfx::DragLabelVT label { "threshold" };
};

struct KnobKind : BoundWidget
{
    KnobKind(juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager& um)
    {
        knob.attachWithParamRange(tree, id, &pr::percent, &um);
    }
    juce::Component& component() override { return knob; }
    void gesture() override
    {
        const auto c = input::centreOf(knob);
        // Screen y grows downwards, so -25 drags the knob up and raises its value.
        input::drag(knob, c, c + juce::Point<float>(0, -25), 5);
    }
    bool shows(const juce::var& value) override
    {
        return std::abs(knob.getValue() - pr::percent.convertTo0to1((float) value)) < 1e-4;
    }
    dvfx::dvKnob2 knob { "Mix" };
};

struct KindCase
{
    const char* name;
    // Hides the concrete kind behind one signature, so a single table can hold them all; the
    // virtual destructor of the base lets the returned pointer delete any of them.
    std::function<std::unique_ptr<BoundWidget>(juce::ValueTree, const juce::Identifier&, juce::UndoManager&)> make;
    juce::Identifier treeType; // a child of the root, or "params"
    juce::Identifier property;
    juce::Rectangle<int> bounds;
    // The value from elsewhere must differ from the start value: the undo has put the start value
    // back by then, and a tree sends no message when a property is set to what it already holds.
    juce::var start, afterGesture, fromElsewhere;
    bool continuous; // a drag is its gesture; values compared within a small tolerance
};

// Builds the table's factory for one kind. The lambda captures nothing, and its explicit return
// type turns the pointer to the kind into one to the base.
template <typename Kind>
auto maker()
{
    return [](juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager& um) -> std::unique_ptr<BoundWidget> {
        return std::make_unique<Kind>(tree, id, um);
    };
}

// Expected drag results follow from the range: 0.2 of 70 dB is 14, so -30 becomes -16, and 0.1 of
// 100 % takes 50 to 60. Discrete kinds name the value that their one click or menu choice selects.
const KindCase kinds[] = {
    { "icon button", maker<IconButtonKind>(), ids::params, ids::solodirect, { 100, 100, 30, 30 }, false, true, true, false },
    { "text button", maker<TextButtonKind>(), ids::params, ids::soloshaped, { 100, 100, 60, 24 }, false, true, true, false },
    { "radio buttons", maker<RadioKind>(), ids::params, ids::renderquality, { 100, 100, 120, 20 }, 0, 2, 1, false },
    { "combo box", maker<ComboKind>(), ids::params, ids::shapertype, { 100, 100, 100, 20 }, 0, 2, 4, false },
    { "drag label: 50 px right, 0.2 of 70 dB", maker<DragLabelKind>(), ids::dynamics, ids::threshold, { 100, 100, 80, 20 },
      -30.0, -16.0, -6.0, true },
    { "knob: 25 px up, 0.1 of 100 %", maker<KnobKind>(), ids::params, ids::drywetmix, { 100, 100, 50, 50 }, 50.0, 60.0,
      20.0, true },
};

class BoundWidgetsTest : public BoundWidgetFixture
{
protected:
    // Fetches the parameter tree directly and looks up other types by name among the children of
    // the plugin data. An unknown name gives an invalid tree, so callers check before use.
    juce::ValueTree treeFor(const KindCase& c)
    {
        return c.treeType == ids::params ? processor().getParams() : processor().getPluginData().getChildWithName(c.treeType);
    }
};

TEST_F(BoundWidgetsTest, AGestureWritesOnceAsOneUndoStepAndTreeChangesAreOnlyShown)
{
    for (const auto& c : kinds)
    {
        SCOPED_TRACE(c.name);
        auto tree = treeFor(c);
        ASSERT_TRUE(tree.isValid());
        auto* hostParam = findHostParam(processor(), tree, c.property);
        ASSERT_NE(hostParam, nullptr);
        // Written without the undo manager, so the start value adds no step of its own to the undo
        // history.
        tree.setProperty(c.property, c.start, nullptr);
        auto widget = c.make(tree, c.property, undoManager());
        addToEditor(widget->component(), c.bounds);
        EXPECT_TRUE(widget->shows(c.start)) << "binding shows the tree's value";

        // Counting starts after the widget is bound and placed, so the counted changes belong to
        // the gesture.
        PropertyWatch watch(tree, c.property);
        startGesture();
        widget->gesture();
        finishGesture();
        if (c.continuous)
        {
            EXPECT_NEAR((double) tree[c.property], (double) c.afterGesture, 1e-4);
        }
        else
        {
            EXPECT_EQ(tree[c.property], c.afterGesture);
        }
        EXPECT_TRUE(widget->shows(tree[c.property]));
        // The tree may hold a bool, an int or a double; going through double to float makes them
        // comparable with the parameter, with true becoming 1.
        EXPECT_FLOAT_EQ(hostParam->getPlainValue(), (float) (double) tree[c.property]) << "the host parameter follows";
        if (c.continuous)
        {
            // A drag may write at several of its steps, so the number of changes is open, yet all
            // of them must still form one undo step below.
            EXPECT_GE(watch.changes, 1);
        }
        else
        {
            EXPECT_EQ(watch.changes, 1);
        }
        // Also leaves the start value in the tree, which the next check and the later write from
        // elsewhere depend on.
        expectOneUndoStep(tree, c.property, c.start);
        EXPECT_TRUE(widget->shows(c.start)) << "the undo moves the widget";

        // Another writer (automation, a preset): shown, never written back.
        watch.changes = 0;
        tree.setProperty(c.property, c.fromElsewhere, nullptr);
        // Gives a write back that the widget might post for later the time to arrive before the
        // changes are counted.
        pump(50);
        EXPECT_TRUE(widget->shows(c.fromElsewhere));
        EXPECT_EQ(watch.changes, 1);
        // The write above bypassed the undo manager, so a step found here would have to come from
        // the widget.
        EXPECT_FALSE(undoManager().canUndo());
        // The next kind is placed at the same position, so this one has to leave the editor first.
        editor().removeChildComponent(&widget->component());
    }
}

TEST_F(BoundWidgetsTest, HoveringAndPressingWithoutAClickWriteNothing)
{
    for (const auto& c : kinds)
    {
        SCOPED_TRACE(c.name);
        auto tree = treeFor(c);
        tree.setProperty(c.property, c.start, nullptr);
        auto widget = c.make(tree, c.property, undoManager());
        addToEditor(widget->component(), c.bounds);
        auto& target = widget->component();

        PropertyWatch watch(tree, c.property);
        // Enters near the corner, crosses to the centre and leaves again, so the widget gets its
        // enter, move and exit events with no button down.
        input::moveTo(target, { 5, 5 });
        input::moveTo(target, input::centreOf(target));
        input::moveTo(editor(), { 5, 5 });
        // Pressed, then let go outside: no click (for a knob or a drag label that is a drag).
        if (! c.continuous)
        {
            input::press(target, { 5, 5 });
            // The release point lies far outside the widget's bounds, so the press ends without
            // becoming a click.
            input::dragTo(editor(), { 5, 380 });
            input::release();
        }
        pump(200);
        // The press may have opened the combo box's menu; it is dismissed and waited for, so it
        // can neither take the next kind's input nor stay modal.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil([] { return modalCount() == 0; });
        EXPECT_EQ(watch.changes, 0) << "neither hovering nor a press dragged away writes";
        EXPECT_EQ(tree[c.property], c.start);
        EXPECT_TRUE(widget->shows(c.start));
        editor().removeChildComponent(&target);
    }
}

// A text button whose tree is assigned after its property changed shows the old state until the
// next change, and hovering or pressing it does not write that old state into the tree.
TEST_F(BoundWidgetsTest, AButtonShowingAStaleStateDoesNotWriteItOnHover)
{
    auto params = processor().getParams();
    params.setProperty(ids::soloshaped, false, nullptr);
    dvfx::TextButtonVT button("shaped");
    button.setClickingTogglesState(true);
    addToEditor(button, { 100, 100, 60, 24 });
    button.undoManager = &undoManager();
    // The button has no tree yet and cannot hear this change, so it goes on showing "off" while
    // the tree holds true.
    params.setProperty(ids::soloshaped, true, nullptr); // before the button knows the tree
    button.tree = params;
    button.property = ids::soloshaped;
    EXPECT_FALSE(button.getToggleState()) << "assigning a tree reads nothing";

    PropertyWatch watch(params, ids::soloshaped);
    input::moveTo(button, input::centreOf(button));
    input::moveTo(editor(), { 5, 5 });
    // A press dragged away changes the button's look but is no click, so the stale "off" must not
    // replace the true in the tree.
    input::press(button, input::centreOf(button));
    input::dragTo(editor(), { 5, 380 });
    input::release();
    EXPECT_EQ(watch.changes, 0);
    EXPECT_TRUE((bool) params[ids::soloshaped]);

    // Goes through false because the tree already holds true: setting true again would send no
    // message, and the button would stay stale.
    params.setProperty(ids::soloshaped, false, nullptr);
    params.setProperty(ids::soloshaped, true, nullptr);
    EXPECT_TRUE(button.getToggleState()) << "the next change is shown";
}

} // namespace
