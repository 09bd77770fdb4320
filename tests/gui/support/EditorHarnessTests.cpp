// The harness itself: real input reaches components as a user's would (clicks, double clicks,
// drags, right clicks, the wheel, held keys, typing), and pictures read back what was drawn.

#include "gui/support/EditorHarness.h"

namespace
{
using namespace fwtest::gui;

// Notes every mouse event it gets, with the keys held.
struct Probe : juce::Component
{
    void mouseDown(const juce::MouseEvent& e) override { note("down", e); }
    void mouseUp(const juce::MouseEvent& e) override { note("up", e); }
    void mouseDrag(const juce::MouseEvent& e) override
    {
        // Successive drag events fold into one entry, because the number delivered depends on the
        // steps of the move. A drag of eight steps still reads "down drag up".
        if (events.isEmpty() || events[events.size() - 1] != "drag")
            note("drag", e);
        // Updated even when the entry is folded, so it ends at the last point of the drag.
        lastDrag = e.getPosition();
    }
    void mouseDoubleClick(const juce::MouseEvent& e) override { note("double", e); }
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override
    {
        // Wheel events are not folded: two steps up give two entries. A deltaY of 0 would count as
        // down.
        note(w.deltaY > 0 ? "wheelup" : "wheeldown", e);
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xFF336699)); }

    void note(const juce::String& what, const juce::MouseEvent& e)
    {
        juce::String text = what;
        // The suffixes come in a fixed order (right, shift, ctrl, alt) whatever order the keys
        // were given in, so expected texts must follow it.
        if (e.mods.isRightButtonDown())
            text << "+right";
        if (e.mods.isShiftDown())
            text << "+shift";
        if (e.mods.isCtrlDown())
            text << "+ctrl";
        if (e.mods.isAltDown())
            text << "+alt";
        events.add(text);
        // Grows in step with events, so positions[i] belongs to events[i] until a test clears
        // events alone.
        positions.add(e.getPosition());
    }

    juce::StringArray events;
    juce::Array<juce::Point<int>> positions;
    juce::Point<int> lastDrag;
};

using Harness = ToolkitFixture;

TEST_F(Harness, MouseInputArrivesWhereAndAsAUserWouldSendIt)
{
    Probe probe;
    addToEditor(probe, { 100, 50, 200, 100 });

    input::click(probe, { 20, 30 });
    EXPECT_EQ(probe.events.joinIntoString(" "), "down up");
    EXPECT_EQ(probe.positions[0], juce::Point<int>(20, 30));

    input::click(probe, { 20, 30 });
    EXPECT_EQ(probe.events.joinIntoString(" "), "down up down up") << "two clicks are not a double click";

    probe.events.clear();
    input::doubleClick(probe, { 50, 50 });
    EXPECT_EQ(probe.events.joinIntoString(" "), "down up down up double") << "JUCE reports the double click after the second release";

    probe.events.clear();
    input::drag(probe, { 10, 10 }, { 150, 80 });
    EXPECT_EQ(probe.events.joinIntoString(" "), "down drag up");
    EXPECT_EQ(probe.lastDrag, juce::Point<int>(150, 80));

    probe.events.clear();
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    input::click(probe, { 60, 60 }, input::Button::right);
    // Replaces the held set without a release in between: the next click must show shift and alt
    // but no ctrl.
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier));
    input::click(probe, { 70, 60 });
    input::releaseKeys();
    input::wheel(probe, { 80, 60 }, 2);
    input::wheel(probe, { 80, 60 }, -1);
    EXPECT_EQ(probe.events.joinIntoString(" "),
              "down+right+ctrl up+right+ctrl down+shift+alt up+shift+alt wheelup wheelup wheeldown");
}

TEST_F(Harness, InputFollowsTheEditorsScale)
{
    // The probe inside a content shown at 200 %: positions are the probe's own.
    Probe probe;
    juce::Component content;
    content.setBounds(0, 0, 150, 100);
    content.addAndMakeVisible(probe);
    probe.setBounds(50, 20, 60, 40);
    addToEditor(content, { 0, 0, 150, 100 });
    // The probe's point (10, 5) now lies at ((50 + 10) * 2, (20 + 5) * 2) = (120, 50) in the
    // editor, so a click that ignored the transform would miss it.
    content.setTransform(juce::AffineTransform::scale(2.0f));

    input::click(probe, { 10, 5 });
    // One click gives two positions, down and up; the test stops here if none arrived, before
    // reading the first.
    ASSERT_EQ(probe.positions.size(), 2);
    EXPECT_EQ(probe.positions[0], juce::Point<int>(10, 5));

    // And the picture puts the probe at twice its place.
    const auto image = render(editor());
    EXPECT_TRUE(closeColours(colourAt(image, 2 * 50 + 5, 2 * 20 + 5), juce::Colour(0xFF336699)));
    // The exact bounds also require that nothing else in the editor is drawn in a colour this
    // close to the probe's.
    EXPECT_EQ(boundsWhere(image, [](juce::Colour c) { return closeColours(c, juce::Colour(0xFF336699)); }),
              juce::Rectangle<int>(100, 40, 120, 80));
}

TEST_F(Harness, KeysAndTextReachTheFocusedComponent)
{
    juce::TextEditor field;
    addToEditor(field, { 10, 10, 200, 24 });
    input::focus(field);
    // The capital B covers a character that needs Shift.
    input::typeText("12.5 dB");
    EXPECT_EQ(field.getText(), "12.5 dB");

    input::pressKey(juce::KeyPress(juce::KeyPress::backspaceKey));
    input::pressKey(juce::KeyPress(juce::KeyPress::leftKey));
    // Backspace left "12.5 d" and the left key put the caret before the d, so the X goes in there:
    // "12.5 Xd".
    input::pressKey(juce::KeyPress('x', juce::ModifierKeys::shiftModifier, 'X'));
    EXPECT_EQ(field.getText(), "12.5 Xd");

    bool returned = false;
    field.onReturnKey = [&returned] { returned = true; };
    // pressKey returns after JUCE has handled the key, so the flag can be checked without pumping.
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(returned);
}

} // namespace
