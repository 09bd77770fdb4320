// The meter slider in a real window: the value's scale, dragging the value line (also fine), the
// choice of the marker under the press, the range and knee callbacks, one undo step per drag, the
// wheel, the disabled slider and the drawn markers.

#include "dvfx/gui/MeterSliderVT.h"
#include "gui/support/EditorHarness.h"
#include "product/definitions/ColourIds.h"

namespace
{
using namespace fwtest::gui;
using input::Button;

// A horizontal meter slider of 200 x 20 over a -60..0 meter: the meter child spans x = 1..199, so
// a level v lies at x = 1 + (v + 60) * 3.3.
class MeterSliderTest : public ToolkitFixture
{
protected:
    void SetUp() override
    {
        ToolkitFixture::SetUp();
        node.setProperty("threshold", -40.0, nullptr);
        slider.horizontal = true;
        slider.meter->horizontal = true;
        addToEditor(slider, { 20, 20, 200, 20 });
        slider.meter->setRange(0.0f, -60.0f, 120.0f, -60.0f);
        slider.attachToProperty(node, "threshold", &undoManager());
        slider.onRangeExtentDrag = [this](double extent) { extents.push_back(extent); };
        slider.onKneeWidthDrag = [this](double width) { widths.push_back(width); };
        paintMarkers();
    }

    static float xOf(double level) { return 1.0f + (float) ((level + 60.0) * 198.0 / 60.0); }
    double threshold() const { return node["threshold"]; }
    void paintMarkers() { render(slider); }
    bool thresholdBecomes(double expected)
    {
        return pumpUntil([this, expected] { return std::abs(threshold() - expected) < 1e-3; }, 1000);
    }

    juce::ValueTree node { "envfollower" };
    dvfx::MeterSliderVT slider;
    std::vector<double> extents, widths;
    int wheelEvents = 0;
};

TEST_F(MeterSliderTest, ValueIsTheLevelOnTheMetersScale)
{
    struct Changes : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override { ++count; }
        int count = 0;
    } changes;
    node.addListener(&changes);
    node.setProperty("threshold", -20.0, nullptr);
    EXPECT_TRUE(pumpUntil([this] { return std::abs(slider.getValue() - 2.0 / 3.0) < 1e-6; }))
        << "tree changes arrive asynchronously";
    paintMarkers();
    EXPECT_NEAR(slider.markerPositions[0], xOf(-20.0), 1e-3);
    pump(50);
    EXPECT_EQ(changes.count, 1) << "following the tree writes nothing back";
    node.removeListener(&changes);
}

TEST_F(MeterSliderTest, DraggingTheValueLineSweepsTheScaleOverTheSliderWidthAsOneUndoStep)
{
    undoManager().beginNewTransaction();
    // 100 px are half the width: 30 dB.
    input::drag(slider, { xOf(-40.0), 10 }, { xOf(-40.0) + 100, 10 });
    EXPECT_TRUE(thresholdBecomes(-10.0)) << threshold();
    EXPECT_TRUE(widths.empty() && extents.empty());
    pump(700); // the editor's timer closes the gesture's transaction

    // With Ctrl, a tenth: 3 dB.
    paintMarkers();
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    input::drag(slider, { xOf(-10.0), 10 }, { xOf(-10.0) - 100, 10 });
    input::releaseKeys();
    EXPECT_TRUE(thresholdBecomes(-13.0)) << threshold();

    // One undo step per gesture.
    pump(700);
    undoManager().undo();
    EXPECT_NEAR(threshold(), -10.0, 1e-3);
    undoManager().undo();
    EXPECT_NEAR(threshold(), -40.0, 1e-3);
}

TEST_F(MeterSliderTest, PressChoosesTheValueLineFirstThenRangeThenKneeEdges)
{
    slider.rangeExtent = 30.0f;
    slider.kneeWidth = 2.0f; // edges 3.3 px either side of the value line
    paintMarkers();

    // 3 px right of the value line the upper knee edge is nearer, but the value line is within 5 px.
    input::drag(slider, { xOf(-40.0) + 3, 10 }, { xOf(-40.0) + 23, 10 }, 4);
    EXPECT_TRUE(thresholdBecomes(-34.0)) << threshold();
    EXPECT_TRUE(widths.empty());

    // 10 px away from every marker: the value line, moved by the drag, not jumped to the press.
    paintMarkers();
    input::drag(slider, { xOf(-34.0) - 20, 10 }, { xOf(-34.0) - 40, 10 }, 4);
    EXPECT_TRUE(thresholdBecomes(-40.0)) << threshold();
}

TEST_F(MeterSliderTest, MarkerDragsReportTheExtentAndTheKneeWidthWithoutWriting)
{
    slider.rangeExtent = 30.0f;
    slider.kneeWidth = 12.0f;
    paintMarkers();

    // The range line at -10: 20 px further gives 36 dB; back past the value line gives 0, never less.
    input::drag(slider, { xOf(-10.0), 10 }, { xOf(-10.0) + 20, 10 }, 2);
    ASSERT_FALSE(extents.empty());
    EXPECT_NEAR(extents.back(), 36.0, 1e-4);
    input::drag(slider, { xOf(-10.0), 10 }, { xOf(-50.0), 10 }, 2);
    EXPECT_EQ(extents.back(), 0.0);

    // A knee edge reports twice its distance from the value, on either side.
    for (const double edge : { -34.0, -46.0 })
    {
        widths.clear();
        const float outwards = edge > -40.0 ? 10.0f : -10.0f;
        input::drag(slider, { xOf(edge), 10 }, { xOf(edge) + outwards, 10 }, 2);
        ASSERT_FALSE(widths.empty()) << edge;
        EXPECT_NEAR(widths.back(), 2.0 * (6.0 + 3.0), 1e-4) << edge;
    }
    pump(50);
    EXPECT_EQ(threshold(), -40.0) << "marker drags write nothing";
}

TEST_F(MeterSliderTest, WheelMovesAlongTheSlidersOwnDirectionOnly)
{
    const auto wheel = [this](float dx, float dy, bool ctrl) {
        const auto now = juce::Time::getCurrentTime() + juce::RelativeTime::milliseconds(++wheelEvents);
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), { 100, 10 },
                                 ctrl ? juce::ModifierKeys::ctrlModifier : 0, 0, 0, 0, 0, 0, &slider, &slider, now,
                                 { 100, 10 }, now, 0, false);
        slider.mouseWheelMove(e, { dx, dy, false, false, false });
    };
    const double before = slider.getValue();
    wheel(0.0f, 0.5f, false);
    EXPECT_EQ(slider.getValue(), before) << "a vertical wheel on a horizontal slider";
    wheel(-0.2f, 0.0f, false); // -deltaX counts: +0.03
    EXPECT_NEAR(slider.getValue(), before + 0.03, 1e-9);
    EXPECT_NEAR(threshold(), -40.0 + 0.03 * 60.0, 1e-6) << "written at once";
    wheel(-0.2f, 0.0f, true);
    EXPECT_NEAR(slider.getValue(), before + 0.03 + 0.0015, 1e-9);
}

TEST_F(MeterSliderTest, DisabledSliderShowsTheMeterButNoMarkersAndIgnoresDrags)
{
    slider.rangeExtent = 20.0f;
    const auto handle = findColorFor(&slider, dvfx::ids::handle.toString());
    const auto handleColumns = [this, handle] {
        const auto image = render(slider);
        return boundsWhere(image, [handle](juce::Colour c) { return closeColours(c, handle, 30); });
    };
    EXPECT_FALSE(handleColumns().isEmpty());
    keepImage(render(slider, 2.0f), "meterslider-enabled-200");

    slider.setEnabled(false);
    EXPECT_TRUE(handleColumns().isEmpty());
    input::drag(slider, { 10, 10 }, { 150, 10 });
    pump(50);
    EXPECT_EQ(threshold(), -40.0);
    EXPECT_EQ(slider.grabbedMarker, dvfx::MeterSliderVT::noMarker) << "released";
    input::press(slider, { xOf(-20.0), 10 });
    EXPECT_EQ(slider.grabbedMarker, dvfx::MeterSliderVT::rangeLine) << "a press still picks a marker";
    input::release();
}

} // namespace
