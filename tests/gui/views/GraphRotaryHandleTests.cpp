// The rotary ring of the band handles: dragging turns its value (150 px to the right or upwards
// span the range, Ctrl a twentieth of that), what it reports to its listener, the wheel, and the
// drawn arc, dot and clamping.

#include "gui/views/support/FrequencyViewFixture.h"

#include "dvfx/gui/GraphDragHandle.h"
#include "product/views/GraphRotaryHandle.h"

#include <cmath>

namespace
{
using namespace fwtest::gui;

struct RingRecorder : dvfx::GraphHandleListener
{
    void graphHandlePressed(juce::Component*, int, int) override { calls.add("pressed"); }
    void graphHandleMoved(juce::Component*, juce::Point<double> v) override { moves.push_back(v); }
    void graphHandleReleased(juce::Component*, const juce::MouseEvent&) override { calls.add("released"); }
    void graphHandleDoubleClicked(juce::Component*, const juce::MouseEvent&) override { calls.add("double"); }
    void graphHandleMouseWheelMove(juce::Component*, const juce::MouseEvent&, const juce::MouseWheelDetails&) override
    {
        calls.add("wheel");
    }

    juce::StringArray calls;
    std::vector<juce::Point<double>> moves;
};

class RingTest : public FrequencyViewFixture
{
protected:
    void SetUp() override
    {
        FrequencyViewFixture::SetUp();
        addToEditor(area, { 0, 0, 700, 420 });
        ring.listener = &recorder;
        ring.colour = juce::Colour(0xff0000ff);
        place({ 350.0f, 210.0f });
        area.addAndMakeVisible(ring);
    }

    void place(juce::Point<float> centre)
    {
        ring.centre = centre;
        ring.setBounds((int) (centre.x - 17.5f), (int) (centre.y - 17.5f), 36, 36);
    }

    // Press on the ring's dot side and drag by `offset` in the area's coordinates.
    void dragBy(juce::Point<float> offset, int steps = 10)
    {
        const juce::Point<float> from { 350.0f, 198.0f };
        input::drag(area, from, from + offset, steps);
    }

    juce::Component area;
    GraphRotaryHandle ring;
    RingRecorder recorder;
};

struct DragCase
{
    float startValue;
    juce::Point<float> offset;
    bool fine;
    float expected;
};

TEST_F(RingTest, DraggingRightOrUpTurnsTheValueAndReportsIt)
{
    const DragCase cases[] {
        { 0.0f, { 150.0f, 0.0f }, false, 1.0f },          // the whole range to the right
        { 0.0f, { 0.0f, -150.0f }, false, 1.0f },         // or upwards
        { 0.2f, { 50.0f, -50.0f }, false, 0.2f + 100.0f / 150.0f },
        { 0.5f, { 50.0f, 50.0f }, false, 0.5f },          // right and down cancel
        { 0.5f, { -120.0f, 0.0f }, false, 0.5f - 0.8f },  // beyond the range: the owner clamps
        { 0.0f, { 150.0f, 0.0f }, true, 0.05f },          // Ctrl: a twentieth
    };
    for (const auto& c : cases)
    {
        ring.value = c.startValue;
        recorder.calls.clear();
        recorder.moves.clear();
        if (c.fine)
            input::holdKeys(juce::ModifierKeys::ctrlModifier);
        dragBy(c.offset);
        input::releaseKeys();

        EXPECT_NEAR(ring.value, c.expected, 1e-4f) << c.offset.x << ", " << c.offset.y;
        ASSERT_FALSE(recorder.moves.empty());
        EXPECT_EQ(recorder.moves.back().x, recorder.moves.back().y) << "both coordinates carry the value";
        EXPECT_NEAR(recorder.moves.back().x, c.expected, 1e-4);
        EXPECT_EQ(recorder.calls.joinIntoString(" "), "pressed released");
        EXPECT_FALSE(ring.dragging);
    }
}

TEST_F(RingTest, DoubleClickReportsTwoPressesAndNoDoubleClick)
{
    input::doubleClick(area, { 350.0f, 198.0f });
    EXPECT_EQ(recorder.calls.joinIntoString(" "), "pressed released pressed released");
}

TEST_F(RingTest, WheelGoesToTheListenerUnlessTheRingIsDisabled)
{
    input::wheel(area, { 350.0f, 198.0f }, 2);
    EXPECT_EQ(recorder.calls.joinIntoString(" "), "wheel wheel");

    recorder.calls.clear();
    area.setEnabled(false);
    input::wheel(area, { 350.0f, 198.0f }, 1);
    EXPECT_TRUE(recorder.calls.isEmpty()) << "a disabled ring (or parent) ignores the wheel";
}

// The dot lies on the ring at the value's angle, from -108 degrees (0) to +108 degrees (1), and
// is 6 px wide at rest, 7 px while held. Values outside 0..1 draw as their limit.
TEST_F(RingTest, DotSitsAtTheClampedValuesAngle)
{
    const auto isRingColour = [](juce::Colour c) { return c.getBlue() > 180 && c.getRed() < 90 && c.getGreen() < 90; };
    const auto dotAt = [](float v) {
        const float a = juce::degreesToRadians(-108.0f + 216.0f * juce::jlimit(0.0f, 1.0f, v));
        return juce::Point<float>(18.0f, 18.0f) + juce::Point<float>(std::sin(a), -std::cos(a)) * 11.5f;
    };
    place({ 18.0f, 18.0f });
    ring.setTopLeftPosition(0, 0);
    for (const float v : { -0.5f, 0.0f, 0.3f, 1.0f, 1.7f })
    {
        ring.value = v;
        const auto image = render(ring, 4.0f);
        const auto p = dotAt(v) * 4.0f;
        EXPECT_TRUE(isRingColour(colourAt(image, (int) p.x, (int) p.y))) << "value " << v;
        const auto other = dotAt(1.0f - juce::jlimit(0.0f, 1.0f, v)) * 4.0f;
        if (std::abs(juce::jlimit(0.0f, 1.0f, v) - 0.5f) > 0.2f)
        {
            EXPECT_FALSE(isRingColour(colourAt(image, (int) other.x, (int) other.y))) << "value " << v;
        }
    }

    // Radially outwards from the dot centre by 3.25 px: inside the 7 px dot, outside the 6 px one.
    ring.value = 0.5f; // the dot straight up, at (18, 6.5)
    const auto probe = juce::Point<float>(18.0f, 6.5f - 3.25f) * 4.0f;
    EXPECT_FALSE(isRingColour(colourAt(render(ring, 4.0f), (int) probe.x, (int) probe.y)));
    ring.dragging = true;
    EXPECT_TRUE(isRingColour(colourAt(render(ring, 4.0f), (int) probe.x, (int) probe.y)));

    // At 1 the whole arc is orange; at 0 none of it.
    const auto isOrange = [](juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 120 && c.getGreen() < 200 && c.getBlue() < 60; };
    ring.dragging = false;
    for (const float v : { 0.0f, 1.0f })
    {
        ring.value = v;
        const auto image = render(ring, 4.0f);
        const auto atTop = juce::Point<float>(18.0f, 6.5f) * 4.0f; // the arc's middle
        EXPECT_EQ(isOrange(colourAt(image, (int) atTop.x, (int) atTop.y)), v == 1.0f) << "value " << v;
    }
}

} // namespace
