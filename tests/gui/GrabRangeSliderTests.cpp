// The two-value range slider in a real window: its geometry, dragging each handle and the bar up
// to the limits, paging on the free rail, the wheel, the vertical orientation, and the bound form
// that writes "min" and "max" of a node as one undo step per gesture.

#include "dvfx/core/ParameterRange.h"
#include "dvfx/gui/GrabRangeSlider.h"
#include "gui/support/EditorHarness.h"

namespace
{
using namespace fwtest::gui;

// 200 x 10 with the minimum width 0.1: 172 px carry 0.9 of value (0.00523 per pixel); the bar and
// handles start at a = min * 191.1 and the maximum handle at b = (max - 0.1) * 191.1 + 20.
class GrabRangeSliderTest : public ToolkitFixture
{
protected:
    void SetUp() override
    {
        ToolkitFixture::SetUp();
        addToEditor(slider, { 20, 20, 200, 10 });
    }

    void setRange(double min, double max)
    {
        slider.setMinAndMaxValues(min, max, juce::dontSendNotification);
        render(slider); // the hit areas come from painting
    }
    // Left edge of the minimum handle; a(0.2) is 38.2. The 172 px are what 200 px leave after two
    // handles of 8 px and the 12 px of bar that remain at the minimum width.
    static float a(double min) { return (float) (min * 172.0 / 0.9); }
    // Left edge of the maximum handle; b(0.5) is 0.4 * 191.1 + 20 = 96.4. The 20 px are the
    // minimum handle and the shortest bar.
    static float b(double max) { return (float) ((max - 0.1) * 172.0 / 0.9 + 20.0); }
    // Polls for up to a second and asks for both ends together, so a check also fails when the end
    // that should rest has moved.
    bool rangeBecomes(juce::Slider& s, double min, double max)
    {
        return pumpUntil([&] { return std::abs(s.getMinValue() - min) < 1e-4 && std::abs(s.getMaxValue() - max) < 1e-4; },
                         1000);
    }

    dvfx::GrabRangeSlider slider { "range" };
};

TEST_F(GrabRangeSliderTest, GeometryOfAFullRange)
{
    setRange(0.0, 1.0);
    EXPECT_EQ(slider.thickness, 10.0f);
    EXPECT_EQ(slider.usableLength, 172.0f);
    EXPECT_NEAR(slider.valuePerPixel, 0.0052326, 1e-6);
    EXPECT_EQ(slider.maxHandleArea, juce::Rectangle<float>(192, 0, 8, 10)) << "ends exactly at the far end";
    EXPECT_EQ(slider.minHandleArea, juce::Rectangle<float>(0, 0, 8, 10));
    EXPECT_EQ(slider.barArea, juce::Rectangle<float>(8, 0, 184, 10));
    // With the minimum at 0 there is no free rail before the handle.
    EXPECT_TRUE(slider.beforeArea.isEmpty());

    setRange(0.3, 0.4); // the minimum width: 1.2 t of bar between the handles
    EXPECT_NEAR(slider.barArea.getWidth(), 12.0f, 1e-3);
}

TEST_F(GrabRangeSliderTest, HandlesStopAtTheMinimumWidthAndAtTheEnds)
{
    setRange(0.2, 0.5);
    // Handles are 8 px long, so a + 4 grabs the middle. The 100 px ask for 0.52 more, which would
    // carry the minimum to 0.72, past the maximum.
    input::drag(slider, { a(0.2) + 4, 5 }, { a(0.2) + 104, 5 });
    EXPECT_TRUE(rangeBecomes(slider, 0.4, 0.5)) << slider.getMinValue() << " stops 0.1 below the maximum";

    // Each drag starts from the range the previous one left, so the slider is painted again to
    // bring the hit areas to the handles' new places.
    render(slider);
    input::drag(slider, { b(0.5) + 4, 5 }, { b(0.5) + 154, 5 });
    EXPECT_TRUE(rangeBecomes(slider, 0.4, 1.0)) << slider.getMaxValue() << " stops at 1";

    render(slider);
    // 200 px back ask for 1.05 less, which would take the maximum below the minimum.
    input::drag(slider, { b(1.0) + 4, 5 }, { b(1.0) - 196, 5 });
    EXPECT_TRUE(rangeBecomes(slider, 0.4, 0.5)) << slider.getMaxValue() << " stops 0.1 above the minimum";

    render(slider);
    input::drag(slider, { a(0.4) + 4, 5 }, { a(0.4) - 150, 5 });
    EXPECT_TRUE(rangeBecomes(slider, 0.0, 0.5)) << slider.getMinValue();

    // With Ctrl a pixel moves a tenth as far: 20 px of the minimum handle are about 0.0105.
    render(slider);
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    input::drag(slider, { a(0.0) + 4, 5 }, { a(0.0) + 24, 5 }, 4);
    input::releaseKeys();
    EXPECT_TRUE(rangeBecomes(slider, 20 * 0.9 / 172.0 * 0.1, 0.5)) << slider.getMinValue();
}

TEST_F(GrabRangeSliderTest, BarKeepsItsWidthAgainstEitherEnd)
{
    setRange(0.2, 0.5);
    // The bar reaches from 46.2 to 96.4, so x = 70 grabs it. 85 px to the left are worth 0.44, but
    // the minimum has only 0.2 to go, and the maximum must stop with it.
    input::drag(slider, { 70, 5 }, { -15, 5 });
    EXPECT_TRUE(rangeBecomes(slider, 0.0, 0.3));
    render(slider);
    // The bar now covers 8 to 58.2. 300 px are worth 1.57, cut to the 0.7 that the maximum has
    // left.
    input::drag(slider, { 30, 5 }, { 330, 5 });
    EXPECT_TRUE(rangeBecomes(slider, 0.7, 1.0));
    render(slider);
    // No end is in the way here: both values fall by 0.105, to about 0.595 and 0.895.
    input::drag(slider, { 170, 5 }, { 150, 5 }, 4); // 20 px back
    EXPECT_TRUE(rangeBecomes(slider, 0.7 - 20 * 0.9 / 172.0, 1.0 - 20 * 0.9 / 172.0));
}

TEST_F(GrabRangeSliderTest, ClicksOnTheFreeRailPageByFourFifthsOfTheWidth)
{
    // Handles and bar cover about 95.6 to 142.7, so x = 30 and x = 180 hit the free rail on either
    // side. A page is 0.8 * 0.2 = 0.16.
    setRange(0.5, 0.7);
    input::click(slider, { 30, 5 });
    EXPECT_TRUE(rangeBecomes(slider, 0.34, 0.54));
    setRange(0.5, 0.7);
    input::click(slider, { 180, 5 });
    EXPECT_TRUE(rangeBecomes(slider, 0.66, 0.86));
    render(slider);
    // A full page would end at 0.86 + 0.16 = 1.02, so the range moves by 0.14 only.
    input::click(slider, { 195, 5 });
    EXPECT_TRUE(rangeBecomes(slider, 0.8, 1.0)) << "limited by the end, keeping the width";
    render(slider);
    input::drag(slider, { 5, 5 }, { 60, 5 });
    // A fixed wait, because rangeBecomes() would return as soon as the page has landed and miss a
    // movement caused by the rest of the drag.
    pump(50);
    EXPECT_NEAR(slider.getMinValue(), 0.64, 1e-4) << "a page, then dragging the rail does nothing";
}

TEST_F(GrabRangeSliderTest, VerticalSliderHasItsMinimumAtTheBottomAndTheWheelRaisesBoth)
{
    dvfx::GrabRangeSlider vertical("gain");
    // The slider's own flag and the JUCE style are set together, before the component gets its
    // bounds and is painted.
    vertical.horizontal = false;
    vertical.setSliderStyle(juce::Slider::TwoValueVertical);
    addToEditor(vertical, { 300, 20, 10, 200 });
    vertical.setMinAndMaxValues(0.25, 0.75, juce::dontSendNotification);
    render(vertical);
    // Pixels count from the top but values from the bottom, so the handle's top edge is 200 - 8 -
    // 47.8 = 144.2.
    const float ya = 200.0f - 8.0f - a(0.25);
    EXPECT_NEAR(vertical.minHandleArea.getY(), ya, 1e-3);

    input::drag(vertical, { 5, ya + 4 }, { 5, ya - 16 }, 4); // 20 px up
    EXPECT_TRUE(rangeBecomes(vertical, 0.25 + 20 * 0.9 / 172.0, 0.75));

    // The distance of one wheel step is left open; the test asks only for the direction and an
    // unchanged width.
    const double min = vertical.getMinValue(), max = vertical.getMaxValue();
    input::wheel(vertical, { 5, 100 }, 1);
    EXPECT_GT(vertical.getMinValue(), min);
    EXPECT_NEAR(vertical.getMaxValue() - vertical.getMinValue(), max - min, 1e-9);
    // Far more than the free 0.25 above the maximum. The width of about 0.395 must survive the
    // stop, which leaves the minimum near 0.605.
    input::wheel(vertical, { 5, 100 }, 20);
    EXPECT_EQ(vertical.getMaxValue(), 1.0) << "scrolling stops at the end";
    EXPECT_NEAR(vertical.getMinValue(), 1.0 - (max - min), 1e-9);
}

//==================================================================================================
class GrabRangeSliderVTTest : public ToolkitFixture
{
protected:
    // The properties are set before attachToNode(), which does not bind to a node that lacks
    // "max". Painting then supplies the areas from which the gesture test takes its grab points.
    void SetUp() override
    {
        ToolkitFixture::SetUp();
        node.setProperty("min", 100.0, nullptr);
        node.setProperty("max", 2000.0, nullptr);
        node.setProperty("minwidth", 0.2, nullptr);
        addToEditor(slider, { 20, 20, 200, 10 });
        slider.attachToNode(node, &range, &undoManager());
        render(slider);
    }

    double plain(double normalised) const { return range.convertFrom0to1((float) normalised); }

    // Range and node are declared before the slider and so outlive it; the slider is handed the
    // range's address.
    dvfx::ParameterRangeLog range { { 20.0f, 20000.0f }, "Hz" };
    juce::ValueTree node { "freqrange" };
    dvfx::GrabRangeSliderVT slider { "frequency range" };
};

TEST_F(GrabRangeSliderVTTest, ShowsTheNodeThroughTheRange)
{
    EXPECT_NEAR(slider.getMinValue(), range.convertTo0to1(100.0f), 1e-6);
    EXPECT_NEAR(slider.getMaxValue(), range.convertTo0to1(2000.0f), 1e-6);
    EXPECT_EQ(slider.minWidth, 0.2f);

    // A node change moves the slider, except by less than 0.0001 of the normalised range.
    const double min = slider.getMinValue();
    // 0.00005 is half the threshold. The exact comparison that follows shows that the slider was
    // not moved at all.
    node.setProperty("min", plain(min + 0.00005), nullptr);
    EXPECT_EQ(slider.getMinValue(), min);
    node.setProperty("min", 200.0, nullptr);
    EXPECT_NEAR(slider.getMinValue(), range.convertTo0to1(200.0f), 1e-6);

    // A node without "max" leaves a slider unbound.
    dvfx::GrabRangeSliderVT unbound("other");
    juce::ValueTree partial("freqrange");
    partial.setProperty("min", 100.0, nullptr);
    unbound.attachToNode(partial, &range, nullptr);
    EXPECT_EQ(unbound.getMinValue(), 0.25);
    EXPECT_EQ(unbound.minWidth, 0.1f);
    unbound.setMinAndMaxValues(0.1, 0.9);
    EXPECT_EQ((double) partial["min"], 100.0);
}

TEST_F(GrabRangeSliderVTTest, EachGestureWritesBothValuesAsOneUndoStep)
{
    // Keeps the bar drag from joining a transaction that is already open.
    undoManager().beginNewTransaction();
    const double min0 = slider.getMinValue(), max0 = slider.getMaxValue();
    const float barMiddle = (slider.barArea.getX() + slider.barArea.getRight()) * 0.5f;
    input::drag(slider, { barMiddle, 5 }, { barMiddle + 30, 5 });
    // Waits until the node has caught up with the slider before both properties are compared.
    ASSERT_TRUE(pumpUntil([&] { return std::abs((double) node["max"] - plain(slider.getMaxValue())) < 1e-3; }));
    EXPECT_GT((double) node["min"], 100.0);
    EXPECT_GT((double) node["max"], 2000.0) << "both ends moved, the second write not undone by the first";
    EXPECT_NEAR((double) node["min"], plain(slider.getMinValue()), 1e-3);
    // The bar shifts both ends by the same normalised amount, so the width is compared in that
    // scale and not in hertz.
    EXPECT_NEAR(slider.getMaxValue() - slider.getMinValue(), max0 - min0, 1e-6);

    // The pause separates the two gestures in time; the first undo below must take back the second
    // gesture alone.
    pump(700);
    render(slider);
    input::drag(slider, { slider.minHandleArea.getCentreX(), 5 }, { slider.minHandleArea.getCentreX() - 20, 5 }, 4);
    ASSERT_TRUE(pumpUntil([&] { return std::abs((double) node["min"] - plain(slider.getMinValue())) < 1e-3; }));
    // The handle drag leaves the maximum alone, so this is still the value the bar drag wrote, and
    // the first undo must not touch it.
    const double afterBarMax = node["max"];
    pump(700);

    undoManager().undo();
    EXPECT_EQ((double) node["max"], afterBarMax);
    // After the bar drag both ends had moved equally far, so the minimum is expected at its start
    // plus the maximum's shift.
    EXPECT_NEAR(slider.getMinValue(), min0 + (slider.getMaxValue() - max0), 1e-5) << "the handle drag went back";
    undoManager().undo();
    // One undo has to restore both properties, since the bar drag wrote them as a single step; the
    // slider then follows the node back.
    EXPECT_EQ((double) node["min"], 100.0);
    EXPECT_EQ((double) node["max"], 2000.0);
    EXPECT_NEAR(slider.getMinValue(), min0, 1e-6);
    EXPECT_NEAR(slider.getMaxValue(), max0, 1e-6);
}

} // namespace
