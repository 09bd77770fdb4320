// The graph display base: where each placement code puts its mark and label, the snapping of marks
// to physical pixels, the cached grid image (rendered once per size and scale, on whole physical
// pixels), edge lines, the rounded clip and the wheel hand-over.

#include "dvfx/gui/GraphDisplay.h"
#include "gui/support/EditorHarness.h"

namespace
{
using namespace fwtest::gui;
using Rect = juce::Rectangle<float>;

// A display whose grid is one mark per entry of `values` (placement 2, text "m") and which counts
// its grid paints.
struct CountingDisplay : dvfx::GraphDisplay
{
    CountingDisplay()
    {
        axis.pixelEnd = 100.0f;
        axis.maximum = 100.0;
        axis.updateScale();
        xAxis = &axis;
    }
    void paint(juce::Graphics& g) override { paintGraph(g); }
    void paintGrid(juce::Graphics& g) override
    {
        ++gridPaints;
        for (const float v : values)
            addAxisMark(g, &axis, v, "m", 0.0f, 4, labelColour);
    }
    dvfx::DisplayAxisLinear axis;
    std::vector<float> values { 50.0f };
    int gridPaints = 0;
};

// Queues one mark on a fresh display and graphics context of the given physical scale.
struct MarkBench
{
    explicit MarkBench(dvfx::GraphDisplay& d, float physicalScale = 1.0f) : display(d), image(juce::Image::ARGB, 8, 8, true), g(image)
    {
        g.addTransform(juce::AffineTransform::scale(physicalScale));
        display.labels.clear();
        display.marks.clear();
    }
    dvfx::GraphDisplay& display;
    juce::Image image;
    juce::Graphics g;
};

struct PlacementCase
{
    int code;
    bool horizontalAxis;
    Rect mark;
    bool faded; // the grid-line colour, C faded 60 % into the display background
    Rect box;   // empty: no label
    int justification;
};

// A 300 x 200 display; the value 50 lies at x = 150 on the horizontal axis (0..100 over 0..300)
// and at y = 100 on the vertical one (0..100 over 200..0); length 5, label size 15.
const PlacementCase placementCases[] = {
    { 0, false, { 0, 100, 5, 0.375f }, false, { 0, 100.5f, 15, 10 }, juce::Justification::right },
    { 1, false, { 295, 100, 5, 0.375f }, false, { 285, 100.5f, 15, 10 }, juce::Justification::left },
    { 2, true, { 150, 0, 0.375f, 5 }, false, { 151, 5, 32, 10 }, juce::Justification::left },
    { 3, true, { 150, 195, 0.375f, 5 }, false, { 152, 186, 32, 10 }, juce::Justification::left },
    { 4, true, { 150, 0, 0.75f, 195 }, true, { 152, 190, 32, 10 }, juce::Justification::left },
    { 5, true, { 150, 0, 0.4f, 195 }, true, { 152, 190, 32, 10 }, juce::Justification::left },
    { 6, true, { 150, 0, 0.75f, 195 }, true, { 152, 190, 32, 10 }, juce::Justification::left },
    { 7, true, { 150, 0, 0.4f, 195 }, true, { 152, 190, 32, 10 }, juce::Justification::left },
    { 8, false, { 0, 99, 295, 0.75f }, true, { 283, 100.5f, 15, 10 }, juce::Justification::right },
    { 9, false, { 0, 99.9f, 295, 0.4f }, true, {}, 0 },
    { 10, false, { 17, 99, 278, 0.75f }, true, { 283, 100.5f, 15, 10 }, juce::Justification::right },
    { 11, true, { 150, 195, 0.375f, 5 }, false, { 152, 190, 32, 10 }, juce::Justification::left },
    { 12, false, { 17, 100, 278, 0.75f }, true, { 283, 100.5f, 15, 10 }, juce::Justification::right },
    { 13, false, { 295, 100, 5, 0.375f }, false, { 284.5f, 100.5f, 15, 10 }, juce::Justification::right },
};

void expectRect(const Rect& actual, const Rect& expected)
{
    EXPECT_NEAR(actual.getX(), expected.getX(), 1e-4);
    EXPECT_NEAR(actual.getY(), expected.getY(), 1e-4);
    EXPECT_NEAR(actual.getWidth(), expected.getWidth(), 1e-4);
    EXPECT_NEAR(actual.getHeight(), expected.getHeight(), 1e-4);
}

class GraphDisplayTest : public ToolkitFixture
{
protected:
    void SetUp() override
    {
        ToolkitFixture::SetUp();
        addToEditor(display, { 0, 0, 300, 200 });
        across.pixelEnd = 300.0f;
        across.maximum = 100.0;
        across.updateScale();
        upward.pixelStart = 200.0f;
        upward.pixelEnd = 0.0f;
        upward.maximum = 100.0;
        upward.updateScale();
    }

    dvfx::GraphDisplay display;
    dvfx::DisplayAxisLinear across, upward;
};

TEST_F(GraphDisplayTest, EachPlacementCodePutsItsMarkAndLabelWhereItBelongs)
{
    const juce::Colour c(0xff000000);
    const juce::Colour faded(0xff999999); // black 60 % of the way to the white display background
    for (const auto& expected : placementCases)
    {
        SCOPED_TRACE("placement " + std::to_string(expected.code));
        MarkBench bench(display);
        display.addAxisMark(bench.g, expected.horizontalAxis ? &across : &upward, 50.0f, "50", 5.0f, expected.code, c);
        ASSERT_EQ(display.marks.size(), 1u);
        expectRect(display.marks[0].area, expected.mark);
        EXPECT_TRUE(closeColours(display.marks[0].colour, expected.faded ? faded : c, 1));
        if (expected.box.isEmpty())
        {
            EXPECT_TRUE(display.labels.empty());
            continue;
        }
        ASSERT_EQ(display.labels.size(), 1u);
        expectRect(display.labels[0].area, expected.box);
        EXPECT_EQ(display.labels[0].justification, expected.justification);
        EXPECT_EQ(display.labels[0].text, "50");
        EXPECT_EQ(display.labels[0].colour, c) << "labels keep the colour given";
    }
}

TEST_F(GraphDisplayTest, MarksOutsideTheRangeNearTheEdgesOrFailingTheirConditionAreDropped)
{
    struct Dropped
    {
        const char* what;
        int code;
        bool horizontalAxis;
        float value;
    };
    const Dropped cases[] = {
        { "above the range", 2, true, 100.5f },
        { "below the range", 0, false, -1.0f },
        { "within 1 px of the left edge", 2, true, 0.3f },        // x = 0.9
        { "within 1 px of the right edge", 2, true, 99.7f },      // x = 299.1
        { "on the bottom edge", 0, false, 0.0f },                 // y = 200
        { "right-edge tick near the axis end", 1, false, 4.0f },  // y = 192 is not below 200 - 8
        { "grid line near the axis end", 10, false, 3.0f },       // y = 194
        { "grid line in the right label column", 4, true, 95.0f }, // x = 285 is not below 300 - 15
        { "grid line in the left label column", 6, true, 5.0f },  // x = 15 is not beyond 15 + 2
        { "labelled line in the left label column", 7, true, 5.6f },
        { "unknown placement", 14, true, 50.0f },
        { "negative placement", -1, true, 50.0f },
    };
    for (const auto& c : cases)
    {
        MarkBench bench(display);
        display.addAxisMark(bench.g, c.horizontalAxis ? &across : &upward, c.value, "x", 5.0f, c.code,
                            juce::Colours::black);
        EXPECT_TRUE(display.marks.empty()) << c.what;
        EXPECT_TRUE(display.labels.empty()) << c.what;
    }

    // An empty text gives the mark alone; the plot area replaces the component's bounds.
    MarkBench bench(display);
    display.addAxisMark(bench.g, &across, 50.0f, {}, 5.0f, 3, juce::Colours::black);
    EXPECT_EQ(display.marks.size(), 1u);
    EXPECT_TRUE(display.labels.empty());
    display.plotArea = { 10, 20, 100, 50 };
    display.addAxisMark(bench.g, &across, 50.0f, {}, 5.0f, 5, juce::Colours::black);
    ASSERT_EQ(display.marks.size(), 1u) << "x = 150 lies beyond the plot area's width";
    display.addAxisMark(bench.g, &across, 20.0f, {}, 5.0f, 5, juce::Colours::black);
    ASSERT_EQ(display.marks.size(), 2u);
    expectRect(display.marks[1].area, { 60, 20, 0.4f, 45 });
}

TEST_F(GraphDisplayTest, MarksSnapToWholePhysicalPixelsAtScalesOneAndTwoOnly)
{
    dvfx::DisplayAxisLinear axis; // one pixel per unit
    axis.maximum = 1000.0;
    axis.pixelEnd = 1000.0f;
    axis.updateScale();
    display.setSize(1000, 200);
    for (const auto& [scale, expected] : { std::pair { 1.0f, 100.0f }, { 2.0f, 100.5f }, { 1.5f, 100.7f } })
    {
        MarkBench bench(display, scale);
        display.addAxisMark(bench.g, &axis, 100.7f, {}, 3.0f, 2, juce::Colours::black);
        ASSERT_EQ(display.marks.size(), 1u);
        EXPECT_NEAR(display.marks[0].area.getX(), expected, 1e-4) << "scale " << scale;
    }
}

TEST_F(GraphDisplayTest, GridIsRenderedOncePerSizeAndScaleOnWholePhysicalPixels)
{
    CountingDisplay grid;
    addToEditor(grid, { 3, 3, 100, 50 });

    render(grid);
    render(grid);
    EXPECT_EQ(grid.gridPaints, 1);
    ASSERT_NE(grid.cachedBackground, nullptr);
    EXPECT_EQ(grid.cachedBackground->getWidth(), 100);

    // At 125 % the display starts at 3.75 physical pixels of the editor: the image covers its
    // physical pixels 3 to 129 across and 3 to 67 down.
    render(editor(), 1.25f);
    EXPECT_EQ(grid.gridPaints, 2);
    EXPECT_EQ(grid.cachedBackground->getWidth(), 129 - 3);
    EXPECT_EQ(grid.cachedBackground->getHeight(), 67 - 3);

    // An axis change shows only once the owner drops the image.
    render(grid);
    const int paintsAtOne = grid.gridPaints;
    const auto markColumn = [&grid] {
        const auto image = render(grid);
        return boundsWhere(image, [](juce::Colour c) { return c.getBrightness() < 0.9f; }).getX();
    };
    EXPECT_EQ(markColumn(), 50);
    grid.values = { 20.0f };
    EXPECT_EQ(markColumn(), 50) << "the old grid stays on screen";
    grid.dropCachedBackground();
    EXPECT_EQ(markColumn(), 20);
    EXPECT_EQ(grid.gridPaints, paintsAtOne + 1);

    grid.setSize(120, 50);
    render(grid);
    EXPECT_EQ(grid.gridPaints, paintsAtOne + 2) << "a new size renders again";

    // Over an opaque background the image needs no alpha; over a transparent one what lies behind
    // the display shows through it.
    EXPECT_EQ(grid.cachedBackground->getFormat(), juce::Image::RGB);
    grid.setOpaque(false);
    grid.setColors(juce::Colours::transparentBlack, juce::Colours::black);
    const auto seeThrough = render(editor()).getClippedImage(grid.getBounds());
    EXPECT_EQ(grid.cachedBackground->getFormat(), juce::Image::ARGB);
    EXPECT_TRUE(closeColours(colourAt(seeThrough, 80, 25), juce::Colours::white, 2)) << "the display behind it";

    grid.cacheBackground = false;
    render(grid);
    render(grid);
    EXPECT_EQ(grid.gridPaints, paintsAtOne + 5) << "without the cache every paint draws the grid";
}

TEST_F(GraphDisplayTest, EdgeLinesLieHalfAPixelInsideTheFlaggedEdges)
{
    CountingDisplay grid;
    grid.values.clear();
    addToEditor(grid, { 10, 10, 100, 50 });
    grid.topEdgeLine = true;
    grid.setEdgeLines(true, true, true);
    EXPECT_FALSE(grid.topEdgeLine) << "never at the top";
    const auto image = render(grid);
    const auto white = juce::Colours::white;
    // "dispruler" at a tenth of full alpha over half of the edge pixels: visibly tinted, still light.
    for (const auto& [x, y] : { std::pair { 0, 25 }, { 99, 25 }, { 50, 49 } })
    {
        const auto c = colourAt(image, x, y);
        EXPECT_FALSE(closeColours(c, white, 2)) << x << ", " << y;
        EXPECT_GT(c.getBrightness(), 0.9f);
    }
    EXPECT_TRUE(closeColours(colourAt(image, 50, 0), white, 0));
    EXPECT_TRUE(closeColours(colourAt(image, 1, 25), white, 0));
}

TEST_F(GraphDisplayTest, RoundedClipRoundsOnlyTheFlaggedCorners)
{
    struct Clipped : dvfx::GraphDisplay
    {
        void paint(juce::Graphics& g) override
        {
            g.fillAll(juce::Colours::white);
            applyRoundedClip(g);
            g.fillAll(juce::Colours::red);
        }
    } clipped;
    addToEditor(clipped, { 0, 0, 40, 30 });
    const auto isRed = [](juce::Colour c) { return closeColours(c, juce::Colours::red, 8); };

    EXPECT_TRUE(isRed(colourAt(render(clipped), 0, 0))) << "no clip without the flag";
    clipped.clipToRoundedCorners = true;
    clipped.roundTopLeft = clipped.roundBottomRight = true;
    const auto image = render(clipped);
    EXPECT_FALSE(isRed(colourAt(image, 0, 0)));
    EXPECT_FALSE(isRed(colourAt(image, 39, 29)));
    EXPECT_TRUE(isRed(colourAt(image, 39, 0)));
    EXPECT_TRUE(isRed(colourAt(image, 0, 29)));
    EXPECT_TRUE(isRed(colourAt(image, 3, 3)));
}

TEST_F(GraphDisplayTest, WheelGoesToTheTargetOfItsMainDirection)
{
    struct WheelProbe : juce::Component
    {
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    };
    auto horizontalTarget = std::make_unique<WheelProbe>();
    display.horizontalWheelTarget = horizontalTarget.get();

    const auto send = [this](float dx, float dy) {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), { 10, 10 }, {}, 0, 0, 0, 0, 0,
                                 &display, &display, now, { 10, 10 }, now, 0, false);
        juce::MouseWheelDetails wheel { dx, dy, false, false, false };
        display.mouseWheelMove(e, wheel);
    };
    send(0.0f, 0.5f);
    EXPECT_EQ(horizontalTarget->wheels, 0) << "no vertical target";
    send(0.5f, 0.2f);
    EXPECT_EQ(horizontalTarget->wheels, 1);
    send(0.3f, 0.3f);
    EXPECT_EQ(horizontalTarget->wheels, 1) << "equal parts count as vertical";

    horizontalTarget.reset();
    EXPECT_EQ(display.horizontalWheelTarget.get(), nullptr);
    send(0.5f, 0.0f); // a deleted target is skipped
}

} // namespace
