// The knob bound to a data-tree property, driven by real mouse and key input: what each gesture
// writes (value, one undo step, the host parameter), what it must not write (hover, repaints,
// tree changes from elsewhere), typed entry through the popup value editor, and its picture.

#include "dvfx/gui/BorderlessPopup.h"
#include "dvfx/gui/PopupValueEditor.h"
#include "dvfx/gui/dvKnob2.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

#include <cmath>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

// One wheel step of the X server reaches JUCE as 50/256 wheel units.
constexpr double wheelStep = 50.0 / 256.0;

// Holds one knob and remembers what it is bound to. The helpers read the tree, the label and the
// host parameter for that same binding, so a test that binds through bind() can use them
// unchanged.
class KnobTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        gainTree = processor().getParams();
        // The first filter band supplies a frequency property, used where a test needs a range
        // other than the gain.
        filterTree = processor().getPluginData().getChildWithName(ids::filters).getChild(0);
        knob = std::make_unique<dvfx::dvKnob2>("Drive");
        addToEditor(*knob, { 100, 100, 60, 60 });
        bind(gainTree, ids::inputgain, pr::gain);
    }

    void TearDown() override
    {
        // The knob is removed before the base fixture takes down the editor it sits in.
        knob.reset();
        BoundWidgetFixture::TearDown();
    }

    // Records tree, property and range before attaching. The knob receives the address of the
    // range, so the range must stay alive as long as the binding is used.
    void bind(juce::ValueTree tree, const juce::Identifier& id, const dvfx::ParameterRange& r)
    {
        boundTree = tree;
        property = id;
        range = &r;
        knob->attachWithParamRange(tree, id, &r, &undoManager());
    }

    // Puts the property at a normalised position as another writer would (no undo step).
    void setPosition(double position)
    {
        // The conversion goes through float, so the knob's position is compared with a small
        // tolerance instead of exactly.
        boundTree.setProperty(property, (double) range->convertFrom0to1((float) position), nullptr);
        ASSERT_NEAR(knob->getValue(), position, 1e-4);
    }

    double treeValue() const { return (double) boundTree.getProperty(property); }
    double treePosition() const { return range->convertTo0to1((float) treeValue()); }

    // The tree holds `expected`, the knob shows it and the bound host parameter reports it.
    void expectShown(double expected, double tolerance, const juce::String& what)
    {
        // Checks four things against each other: the tree's value, the knob's position, the
        // label's text and the host parameter. The tree is the reference for the last three.
        EXPECT_NEAR(treeValue(), expected, tolerance) << what;
        EXPECT_NEAR(knob->getValue(), treePosition(), 1e-4) << what;
        EXPECT_EQ(knob->getValueLabel().getText(), range->getTextForValue((float) treeValue())) << what;
        auto* hostParam = findHostParam(processor(), boundTree, property);
        ASSERT_NE(hostParam, nullptr) << what;
        EXPECT_FLOAT_EQ(hostParam->getPlainValue(), (float) treeValue()) << what;
    }

    juce::Point<float> centre() const { return input::centreOf(*knob); }

    // Double-clicks the knob, types into its value editor and presses Return.
    void typeIntoKnob(const juce::String& text)
    {
        // Waits for the popup before typing, since earlier keys would go elsewhere, and waits for
        // it to close afterwards, so that the caller sees the finished result.
        input::doubleClick(*knob, centre());
        ASSERT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(editor()) != nullptr; }))
            << "no value editor opened";
        input::typeText(text);
        input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(editor()) == nullptr; }));
    }

    std::unique_ptr<dvfx::dvKnob2> knob;
    juce::ValueTree gainTree, filterTree, boundTree;
    juce::Identifier property;
    const dvfx::ParameterRange* range = nullptr;
};

// Positions are normalised from 0 to 1. The gesture receives the knob and its centre, and holds
// and releases its own modifier keys.
struct GestureCase
{
    const char* what;
    double startPosition;
    std::function<void(dvfx::dvKnob2&, juce::Point<float>)> gesture;
    double expectedPosition;
};

TEST_F(KnobTest, EachGestureWritesOnceAsOneUndoStepAndReachesTheHost)
{
    const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    const auto alt = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    // The reset value of the gain is 0 dB, converted here to a position because the table compares
    // positions.
    const double defaultPosition = pr::gain.convertTo0to1(0.0f);
    // A drag counts 0.004 per pixel, with right and up both adding: 100 + 100 pixels give 0.8, and
    // 25 left plus 25 down take away 0.2. Ctrl cuts a drag to a tenth, so 200 pixels give 0.08. A
    // wheel step adds 0.15 * 50 / 256, about 0.0293, and Ctrl cuts the wheel to a twentieth.
    const GestureCase cases[] = {
        { "100 px right and 100 px up: 0.8", 0.1,
          [](auto& k, auto c) { input::drag(k, c, c + juce::Point<float>(100, -100), 10); }, 0.9 },
        { "left and down lower it", 0.5,
          [](auto& k, auto c) { input::drag(k, c, c + juce::Point<float>(-25, 25), 5); }, 0.3 },
        { "the same with Ctrl: 0.08", 0.1,
          [ctrl](auto& k, auto c) {
              input::holdKeys(ctrl);
              input::drag(k, c, c + juce::Point<float>(100, -100), 10);
              input::releaseKeys();
          },
          0.18 },
        { "two wheel steps up", 0.1, [](auto& k, auto c) { input::wheel(k, c, 2); }, 0.1 + 2 * 0.15 * wheelStep },
        { "three wheel steps down with Ctrl", 0.5,
          [ctrl](auto& k, auto c) {
              input::holdKeys(ctrl);
              input::wheel(k, c, -3);
              input::releaseKeys();
          },
          0.5 - 3 * 0.15 * wheelStep * 0.05 },
        { "Alt-click resets", 0.1,
          [alt](auto& k, auto c) {
              input::holdKeys(alt);
              input::click(k, c);
              input::releaseKeys();
          },
          defaultPosition },
        { "right-click with Ctrl resets", 0.8,
          [ctrl](auto& k, auto c) {
              input::holdKeys(ctrl);
              input::click(k, c, input::Button::right);
              input::releaseKeys();
          },
          defaultPosition },
    };
    for (const auto& c : cases)
    {
        // The start is written without an undo step and before the watch exists, so the watch and
        // the undo history see only the gesture.
        setPosition(c.startPosition);
        const auto before = boundTree.getProperty(property);
        PropertyWatch watch(boundTree, property);
        startGesture();
        c.gesture(*knob, centre());
        finishGesture();
        EXPECT_NEAR(treePosition(), c.expectedPosition, 1e-4) << c.what;
        // The expected value is the tree's own, so the tolerance can be 0. The call checks that
        // the knob, the label and the host agree with the tree.
        expectShown(treeValue(), 0.0, c.what);
        // A drag may write at several mouse moves, so the count has no upper limit here. What must
        // be single is the undo step.
        EXPECT_GE(watch.changes, 1) << c.what;
        // Undoes the step as part of the check, which is why the knob is expected back at its
        // start afterwards.
        expectOneUndoStep(boundTree, property, before);
        EXPECT_NEAR(knob->getValue(), c.startPosition, 1e-4) << c.what << ": the undo moves the knob back";
    }
}

// Start and expected values are plain ones in dB or Hz, not normalised positions.
struct TypedCase
{
    const char* what;
    bool frequency; // the filter band's frequency instead of the input gain
    double start;
    const char* text;
    double expected;
};

TEST_F(KnobTest, TypedValuesAreReadByTheRangeAndLimitedToIt)
{
    // Text is first read as a number and the result is then limited to the range. "loud" reads as
    // 0, which is a valid gain but becomes 10 for the frequency. "1e999" is too large to read and
    // counts as 0, while in "1e38k" the number still fits a float and only the factor 1000 makes
    // it infinite, so it ends at the maximum of 25000.
    const TypedCase cases[] = {
        { "a number", false, -30.0, "-12.5", -12.5 },
        { "a decimal comma", false, -30.0, "-12,5", -12.5 },
        { "text without a number reads as 0", false, -30.0, "loud", 0.0 },
        { "above the range: its maximum", false, -30.0, "99", 20.0 },
        { "far below the range: its minimum", false, -30.0, "-1e9", -60.0 },
        { "an overflowing number reads as 0", false, -30.0, "1e999", 0.0 },
        { "kilohertz with k", true, 100.0, "1.5k", 1500.0 },
        { "kilohertz with the unit", true, 100.0, "1.5 kHz", 1500.0 },
        { "a note name", true, 100.0, "a4", 440.0 },
        { "below the range", true, 100.0, "3", 10.0 },
        { "kilohertz overflowing to infinity: the maximum", true, 100.0, "1e38k", 25000.0 },
        { "neither number nor note: 0, limited", true, 100.0, "loud", 10.0 },
    };
    for (const auto& c : cases)
    {
        if (c.frequency)
            bind(filterTree, ids::freq, pr::filterFreq);
        else
            bind(gainTree, ids::inputgain, pr::gain);
        // Each case starts from a value written without undo, so that undoing the typed entry has
        // to restore exactly this one.
        boundTree.setProperty(property, c.start, nullptr);
        const auto before = boundTree.getProperty(property);
        startGesture();
        typeIntoKnob(c.text);
        finishGesture();
        // The tolerance grows with the value: 0.015 for 1500 Hz, and none at all where 0 is
        // expected.
        expectShown(c.expected, std::abs(c.expected) * 1e-5, c.what);
        expectOneUndoStep(boundTree, property, before);
    }
}

TEST_F(KnobTest, TextThatTheRangeReadsAsNotANumberIsDropped)
{
    dvfx::ParameterRange odd({ 0.0f, 10.0f }, "x");
    // Gives the range a reader that returns NaN for "?". Limiting does not turn NaN into a usable
    // number, so the knob has to drop it before it reaches the tree.
    odd.textToValue = [](const juce::String& text) {
        return text == "?" ? std::numeric_limits<float>::quiet_NaN() : text.getFloatValue();
    };
    // A tree outside the processor, so only the tree, the history and the label are checked here.
    juce::ValueTree tree("oddtree");
    tree.setProperty("v", 4.0, nullptr);
    knob->attachWithParamRange(tree, "v", &odd, &undoManager());
    startGesture();
    input::doubleClick(*knob, centre());
    ASSERT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(editor()) != nullptr; }));
    input::typeText("?");
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    finishGesture();
    EXPECT_EQ((double) tree["v"], 4.0);
    // Dropping the text must not leave an empty undo step behind.
    EXPECT_FALSE(undoManager().canUndo());
    EXPECT_EQ(knob->getValueLabel().getText(), "4");
}

TEST_F(KnobTest, WritesOnlyOnAUserGesture)
{
    setPosition(0.3);
    // Created after the start position is set, so a count of 0 below means that nothing the test
    // does to the knob wrote to the property.
    PropertyWatch watch(boundTree, property);
    startGesture();

    // Hovering, moving over it, painting, resizing, disabling, binding again.
    input::moveTo(*knob, centre());
    input::moveTo(*knob, centre() + juce::Point<float>(10, -10));
    input::moveTo(editor(), { 20, 20 });
    knob->repaint();
    render(*knob);
    knob->setBounds(90, 90, 80, 80);
    knob->setEnabled(false);
    knob->setEnabled(true);
    // Binding the same property again must show its value without writing it back.
    bind(gainTree, ids::inputgain, pr::gain);
    // Gives deferred work, such as a late notification, time to run before the count is checked.
    pump(100);
    EXPECT_EQ(watch.changes, 0);
    EXPECT_FALSE(undoManager().canUndo());

    // Another writer (automation, a preset): the knob follows without writing back.
    gainTree.setProperty(ids::inputgain, -6.0, nullptr);
    pump(100);
    // The one change is the outside write itself. A write back from the knob, with the value
    // rounded on its way through the position, would appear as a second.
    EXPECT_EQ(watch.changes, 1);
    EXPECT_NEAR(knob->getValue(), pr::gain.convertTo0to1(-6.0f), 1e-6);
    EXPECT_EQ(knob->getValueLabel().getText(), pr::gain.getTextForValue(-6.0f));
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(KnobTest, ADisabledKnobOnlyResets)
{
    setPosition(0.3);
    const auto before = boundTree.getProperty(property);
    knob->setEnabled(false);
    PropertyWatch watch(boundTree, property);
    input::drag(*knob, centre(), centre() + juce::Point<float>(40, -40));
    input::wheel(*knob, centre(), 3);
    input::doubleClick(*knob, centre());
    // A value editor that opened after a delay would be visible by now.
    pump(100);
    EXPECT_EQ(findChild<dvfx::BorderlessPopup>(editor()), nullptr);
    EXPECT_EQ(watch.changes, 0);
    EXPECT_EQ(boundTree.getProperty(property), before);

    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::altModifier));
    input::click(*knob, centre());
    input::releaseKeys();
    // Alt-click restores the gain's reset value of 0 dB, even though the drag, the wheel and the
    // double-click were ignored.
    EXPECT_EQ((double) boundTree.getProperty(property), 0.0) << "Alt-click resets a disabled knob";
}

TEST_F(KnobTest, PushedPastTheEndTheDragComesBackByTheOvershoot)
{
    setPosition(0.9);
    const auto c = centre();
    // The drag adds up the full distance and limits only the value shown: 100 pixels lead to 0.9 +
    // 0.4 = 1.3, held at 1. If the excess were thrown away, moving back 100 pixels would end at
    // 0.6 instead of 0.9.
    input::press(*knob, c);
    input::dragTo(*knob, c + juce::Point<float>(100, 0)); // 0.9 + 0.4: held at 1
    // Lets the move be handled before the value is read.
    pump(30);
    EXPECT_DOUBLE_EQ(knob->getValue(), 1.0);
    input::dragTo(*knob, c + juce::Point<float>(50, 0)); // 1.1: still held
    pump(30);
    EXPECT_DOUBLE_EQ(knob->getValue(), 1.0);
    input::dragTo(*knob, c + juce::Point<float>(0, 0)); // back to 0.9
    pump(30);
    EXPECT_NEAR(knob->getValue(), 0.9, 1e-5);
    input::release();
    EXPECT_NEAR(treePosition(), 0.9, 1e-4);
}

TEST_F(KnobTest, ShiftSnapsToTheNearestTickSubTicksIncluded)
{
    // The sub tick at -3 dB; no other tick lies within 0.01 of it.
    const float subTick = pr::gain.convertTo0to1(-3.0f);
    // Five pixels add 5 * 0.004 = 0.02, so a start 0.016 below the tick ends 0.004 above it. With
    // Shift that is near enough to be pulled to -3 dB.
    setPosition(subTick - 0.016);
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
    input::drag(*knob, centre(), centre() + juce::Point<float>(5, 0), 5); // lands 0.004 past it
    input::releaseKeys();
    pump(30);
    EXPECT_NEAR(treeValue(), -3.0, 1e-4);

    // Without Shift the same drag stays where it lands.
    setPosition(subTick - 0.016);
    input::drag(*knob, centre(), centre() + juce::Point<float>(5, 0), 5);
    pump(30);
    EXPECT_NEAR(treePosition(), subTick + 0.004, 1e-4);
}

TEST_F(KnobTest, TheWheelIsTakenOnceAndNeverPassedOn)
{
    // A parent that notes every wheel event reaching it.
    struct WheelProbe : juce::Component
    {
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    } parent;
    addToEditor(parent, { 200, 200, 100, 100 });
    // Moves the knob from the editor into the probe, so that an event the knob passes on would
    // reach the probe's counter.
    parent.addAndMakeVisible(*knob);
    knob->setBounds(20, 20, 60, 60);
    setPosition(0.4);

    input::wheel(*knob, centre(), 1);
    knob->setEnabled(false);
    input::wheel(*knob, centre(), 1);
    knob->setEnabled(true);
    EXPECT_EQ(parent.wheels, 0) << "handled or ignored, the wheel stays with the knob";
    // Only the first of the two wheel steps counts, because the second came while the knob was
    // disabled.
    EXPECT_NEAR(knob->getValue(), 0.4 + 0.15 * wheelStep, 1e-6);

    // With a button held the wheel does nothing.
    setPosition(0.4);
    input::press(*knob, centre());
    // The press and release happen at the same place, so the wheel is the only thing that could
    // move the value here.
    input::wheel(*knob, centre(), 2);
    input::release();
    EXPECT_NEAR(knob->getValue(), 0.4, 1e-6);

    // Two deliveries of one event (same time stamp) move it once; a sideways turn not at all.
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto time = juce::Time::getCurrentTime();
    // The event is built by hand to control its time stamp, which real input would not allow. The
    // knob's own handler is then called directly.
    const juce::MouseEvent event(mouse, centre(), {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, knob.get(), knob.get(), time,
                                 centre(), time, 0, false);
    juce::MouseWheelDetails up { 0.0f, 0.5f, false, false, false };
    knob->mouseWheelMove(event, up);
    knob->mouseWheelMove(event, up);
    // A wheel movement of 0.5 adds 0.15 * 0.5 = 0.075. Taking the event twice would give 0.15.
    EXPECT_NEAR(knob->getValue(), 0.4 + 0.075, 1e-6);
    // A new event object with the old time shows that a repeat is recognised by its time stamp,
    // not by its object.
    const juce::MouseEvent later = event.withNewPosition(centre()); // same time stamp again
    knob->mouseWheelMove(later, up);
    EXPECT_NEAR(knob->getValue(), 0.4 + 0.075, 1e-6);
    // The horizontal part is larger than the vertical one, so the turn counts as sideways. If it
    // were taken, the 0.2 would add 0.03. The later time stamp keeps it from being ignored merely
    // as a repeat.
    juce::MouseWheelDetails sideways { 0.5f, 0.2f, false, false, false };
    const auto laterTime = time + juce::RelativeTime::milliseconds(5);
    knob->mouseWheelMove(juce::MouseEvent(mouse, centre(), {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, knob.get(), knob.get(),
                                          laterTime, centre(), laterTime, 0, false),
                         sideways);
    EXPECT_NEAR(knob->getValue(), 0.4 + 0.075, 1e-6);
    knob.reset(); // before the parent goes
}

TEST_F(KnobTest, TheValueEditorStartsWithTheRangesTextAndClosesWithoutWriting)
{
    struct EditorTextCase
    {
        const dvfx::ParameterRange* range;
        double value;
        const char* expected;
    };
    const EditorTextCase cases[] = {
        { &pr::levelDb, -80.0, "off" },        // a value label
        { &pr::gain, -12.5, "-12.5" },         // the range's own text
        { &pr::gain, -12.3456, "-12.3456" },   // a text that would shorten it: 6 digits
        { &pr::gain, 0.0001, "0.0001" },      // not "0": the digits carry the value
    };
    // The text is made from a range and a value alone, so these cases need no open popup.
    for (const auto& c : cases)
        EXPECT_EQ(dvfx::valuewidget::editorTextForValue(*c.range, c.value), c.expected);

    // This value has more digits than the range's own text keeps, so the popup must open with the
    // longer text or Return would change the value.
    boundTree.setProperty(property, -12.3456, nullptr);
    PropertyWatch watch(boundTree, property);
    input::doubleClick(*knob, centre());
    ASSERT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(editor()) != nullptr; }));
    auto* valueEditor = findChild<dvfx::PopupValueEditor>(editor());
    ASSERT_NE(valueEditor, nullptr);
    // The title joins the knob's caption and the range's unit.
    EXPECT_EQ(valueEditor->getTitleLabel().getText(), "Drive: dB");
    EXPECT_EQ(valueEditor->getValueLabel().getCurrentTextEditor()->getText(), "-12.3456");
    EXPECT_FALSE(knob->isHovered()) << "opening the editor ends the hover";

    input::pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(editor()) == nullptr; }));
    input::doubleClick(*knob, centre());
    ASSERT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(editor()) != nullptr; }));
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(editor()) == nullptr; }));
    // The tree holds a double and a float cannot represent -12.3456 exactly. Reading the unchanged
    // text and storing it again could therefore write a slightly different number, which the watch
    // would notice.
    EXPECT_EQ(watch.changes, 0) << "neither Escape nor Return of the unchanged text writes";
}

TEST_F(KnobTest, AValueEditorOutlivesItsKnob)
{
    setPosition(0.3);
    const auto before = boundTree.getProperty(property);
    input::doubleClick(*knob, centre());
    ASSERT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(editor()) != nullptr; }));
    // The knob goes while its popup is still open. The text typed afterwards has no receiver, so
    // the property must keep its value and the popup must still close.
    knob.reset();
    input::typeText("5");
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(editor()) == nullptr; }));
    EXPECT_EQ(boundTree.getProperty(property), before);
}

TEST_F(KnobTest, BindingSetsCaptionUnitArcOriginTicksAndReset)
{
    EXPECT_EQ(knob->getCaptionText(), "Drive:");
    EXPECT_EQ(knob->getUnitText(), "dB");
    EXPECT_FLOAT_EQ(knob->arcOrigin, pr::gain.convertTo0to1(0.0f)) << "a range across 0 draws from 0";
    EXPECT_DOUBLE_EQ(knob->getResetValue(), 0.0);

    // Declared before the second knob, so that it is destroyed after the knob that was given its
    // address.
    dvfx::ParameterRangeLog wide({ 20.0f, 20000.0f }, "Hz");
    // The default lies above the maximum of 20000, so the reset value is expected to be limited.
    wide.setDefaultValue(50000.0f);
    dvfx::dvKnob2 other("Freq");
    addToEditor(other, { 300, 100, 60, 60 });
    juce::ValueTree tree("t");
    other.attachWithParamRange(tree, "f", &wide, &undoManager());
    // A range from 20 to 20000 does not contain 0, so the arc starts at position 0, the minimum.
    EXPECT_FLOAT_EQ(other.arcOrigin, 0.0f) << "from the minimum";
    EXPECT_DOUBLE_EQ(other.getResetValue(), 20000.0) << "the default, limited to the range";
    other.setArcOriginValue(1000.0f);
    EXPECT_FLOAT_EQ(other.arcOrigin, wide.convertTo0to1(1000.0f));
    // 10 lies below the minimum of 20, so the call is expected to leave the origin at 1000 Hz.
    other.setArcOriginValue(10.0f);
    EXPECT_FLOAT_EQ(other.arcOrigin, wide.convertTo0to1(1000.0f)) << "outside the range: unchanged";

    // A frequency shows its unit by value; the title of the value editor keeps "Hz".
    bind(filterTree, ids::freq, pr::filterFreq);
    filterTree.setProperty(ids::freq, 1500.0, nullptr);
    EXPECT_EQ(knob->getUnitText(), "kHz");
    EXPECT_EQ(knob->getValueLabel().getText(), "1.5");
    // Just below 1000 the unit stays Hz, even though 999.8 would round to 1000.
    filterTree.setProperty(ids::freq, 999.8, nullptr);
    EXPECT_EQ(knob->getUnitText(), "Hz");
}

// The dial at 2x: points on the centre line of the track, the arc and the handle.
TEST_F(KnobTest, DrawsTrackArcHandleUnitAndLabelInThePalettesColours)
{
    // The picture is drawn at twice the size, so points given in component pixels are multiplied
    // by this before a pixel is read.
    constexpr float scale = 2.0f;
    const auto colourOf = [this](const char* id) { return editor().getColor(id); };
    // 60 x 60: d = 54, r = 23.5, centre (30, 27); the arc runs from 0 dB (straight up) to p.
    const auto onDial = [](float position, float radius) {
        // The dial covers 240 degrees: position 0 lies 120 degrees left of the top, 0.5 straight
        // up and 1 at 120 degrees right. Position 0.75 is 60 degrees, which gives x = 30 + 23.5 *
        // 0.866 = 50.35 and y = 27 - 23.5 * 0.5 = 15.25, about (100, 30) in the picture. The
        // cosine is subtracted because y grows downwards.
        const float angle = position * 4.1887903f - 2.0943952f;
        return juce::Point<float>(30.0f + radius * std::sin(angle), 27.0f - radius * std::cos(angle)) * scale;
    };
    const auto at = [](const juce::Image& image, juce::Point<float> p) { return colourAt(image, (int) p.x, (int) p.y); };

    // Small knobs: 31 x 31 keeps its label; 30 x 30 hides it and (d = 24) draws no unit.
    knob->setBounds(100, 100, 31, 31);
    render(*knob);
    EXPECT_TRUE(knob->getValueLabel().isVisible());
    knob->setBounds(100, 100, 30, 30);
    const auto small = render(*knob, scale);
    keepImage(pictureInEditor(*knob, 4.0f), "knob-small-400");
    EXPECT_FALSE(knob->getValueLabel().isVisible());
    const auto textColour = colourOf("textmain");
    // d = 24: the dial's centre (15, 12) with radius 8.5; nothing is drawn well inside the ring.
    EXPECT_TRUE(boundsWhere(small.getClippedImage(juce::Rectangle<int>(9, 8, 12, 10) * (int) scale),
                            [textColour](juce::Colour c) { return closeColours(c, textColour, 40); })
                    .isEmpty());
    knob->setBounds(100, 100, 60, 60);

    // The editor starts in the bright scheme and is switched only for the second pass. colourOf
    // asks the editor each time, so the expected colours change with the scheme.
    for (const char* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark")
            useScheme("dark");
        setPosition(0.75);
        // The first pass ends with the knob disabled, so it has to be enabled again before the
        // second.
        knob->setEnabled(true);
        auto image = render(*knob, scale);
        for (float pictureScale : { 1.0f, 1.25f, 2.0f })
            keepImage(pictureInEditor(*knob, pictureScale), juce::String("knob-") + scheme + "-" + juce::String((int) (pictureScale * 100)));
        // With the value at 0.75 and the origin at 0.5, the arc covers 0.5 to 0.75 and 0.625 is
        // its middle. The points 0.25 and 0.4 lie below the origin, where only the track is drawn.
        EXPECT_TRUE(closeColours(at(image, onDial(0.625f, 23.5f)), colourOf("selectionmain"), 24)) << scheme << ": arc";
        EXPECT_TRUE(closeColours(at(image, onDial(0.25f, 23.5f)), colourOf("backgroundbottom"), 24)) << scheme << ": track";
        EXPECT_TRUE(closeColours(at(image, onDial(0.75f, 23.5f)), colourOf("handle"), 24)) << scheme << ": handle";
        EXPECT_FALSE(closeColours(at(image, onDial(0.4f, 23.5f)), colourOf("selectionmain"), 24))
            << scheme << ": no arc below the origin";
        const auto text = colourOf("textmain");
        // This square lies inside the ring, so pixels in the text colour there can only come from
        // the unit.
        const auto unit = boundsWhere(image.getClippedImage(juce::Rectangle<int>(16, 12, 28, 28) * (int) scale),
                                      [text](juce::Colour c) { return closeColours(c, text, 40); });
        EXPECT_FALSE(unit.isEmpty()) << scheme << ": the unit inside the dial";
        EXPECT_TRUE(knob->getValueLabel().isVisible());
        EXPECT_EQ(knob->getValueLabel().getBounds(), juce::Rectangle<int>(11, 46, 38, 14));

        knob->setEnabled(false);
        image = render(*knob, scale);
        keepImage(pictureInEditor(*knob, scale), juce::String("knob-disabled-") + scheme + "-200");
        // When the knob is disabled the arc stays but changes colour, and the handle disappears.
        EXPECT_TRUE(closeColours(at(image, onDial(0.625f, 23.5f)), colourOf("selectiondisabled"), 24)) << scheme;
        EXPECT_FALSE(closeColours(at(image, onDial(0.75f, 23.5f)), colourOf("handle"), 24)) << scheme << ": no handle";
        // An alpha of 128 draws the label's text at about half strength.
        EXPECT_EQ(knob->getValueLabel().findColour(juce::Label::textColourId).getAlpha(), 128);
    }

}

using KnobInTheEditor = EditorFixture;

TEST_F(KnobInTheEditor, TheValueEditorOpensOverTheKnobAtTheEditorsScale)
{
    dvfx::dvKnob2 knob("Mix");
    // The knob is put into the product editor's content, which is itself scaled, so positions on
    // the screen include that scale.
    content().addAndMakeVisible(knob);
    knob.setBounds(200, 100, 50, 50);
    knob.attachWithParamRange(params(), ids::drywetmix, &pr::percent, &processor().getUndoManager());
    input::doubleClick(knob, input::centreOf(knob));
    ASSERT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(content()) != nullptr; }));
    auto* popup = findChild<dvfx::BorderlessPopup>(content());
    EXPECT_EQ(popup->getParentComponent(), &content()) << "inside the product editor";

    const auto popupOnScreen = popup->getScreenBounds();
    const auto knobOnScreen = knob.getScreenBounds();
    // Two pixels of tolerance allow for rounding when scaled bounds are converted to screen
    // coordinates.
    EXPECT_NEAR(popupOnScreen.getCentreX(), knobOnScreen.getCentreX(), 2);
    EXPECT_NEAR(popupOnScreen.getCentreY(), knobOnScreen.getCentreY(), 2);
    // The popup is 40 high in the content's own pixels and 40 * 1.25 = 50 on the screen, so it
    // grows with the editor.
    EXPECT_NEAR(popupOnScreen.getHeight(), 40 * 1.25, 1) << "drawn at the editor's 125 %";
    // With true, focus in a child counts as well, since the text editor inside the popup is what
    // receives the keys.
    EXPECT_TRUE(popup->hasKeyboardFocus(true));

    input::typeText("25");
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(content()) == nullptr; }));
    EXPECT_DOUBLE_EQ((double) params()[ids::drywetmix], 25.0);
    auto* hostParam = findHostParam(processor(), params(), ids::drywetmix);
    ASSERT_NE(hostParam, nullptr);
    EXPECT_FLOAT_EQ(hostParam->getPlainValue(), 25.0f);
}

TEST_F(KnobInTheEditor, AnOpenValueEditorGoesWithTheEditor)
{
    auto knob = std::make_unique<dvfx::dvKnob2>("Mix");
    content().addAndMakeVisible(*knob);
    knob->setBounds(200, 100, 50, 50);
    knob->attachWithParamRange(params(), ids::drywetmix, &pr::percent, &processor().getUndoManager());
    input::doubleClick(*knob, input::centreOf(*knob));
    ASSERT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(content()) != nullptr; }));
    // Closes the editor with the popup still open. The popup is a child of the content and has to
    // go with it, before the knob that opened it.
    closeEditor();
    knob.reset();
    // Lets pending messages run, so that a late callback from the popup would reach the deleted
    // objects here and not in a later test.
    pump(100);
    // A modal component left behind would go on blocking input to other windows.
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

} // namespace
