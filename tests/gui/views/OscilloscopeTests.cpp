// The oscilloscope section with the processor behind it: a sine played through the plug-in is drawn
// with its period in pixels set by the duration (width / (frequency x duration)); the toggles
// write their switches as one undo step each and hide their traces; the value scale moves the
// bands beyond +-1; nothing arrives while another wide view is chosen; pictures in both schemes.

#include "gui/support/BoundWidgetFixture.h"
#include "gui/views/support/ViewFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/views/OscilloscopeSection.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

class OscilloscopeTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        processor().getParams().setProperty(ids::widescopetab, 1, nullptr);
        build();
    }

    void TearDown() override
    {
        section.reset();
        ViewFixture::TearDown();
    }

    // At the main window's container size.
    void build()
    {
        section.reset();
        section = std::make_unique<OscilloscopeSection>(&editor());
        addToEditor(*section, { 20, 20, 322, 131 });
    }

    juce::ValueTree display() const { return tree(ids::signaldisplay); }
    OscilloscopeView& view() const { return section->getView(); }

    // Plays the sine and lets the processor's timer pass run until the view has copied a window
    // newer than the one it had (false when none came).
    bool playUntilNewWindow(double frequency = 400.0, float amplitude = 0.5f)
    {
        const double before = view().getTimestamp();
        for (int round = 0; round < 40; ++round)
        {
            processSine(4, frequency, amplitude);
            pump(40);
            if (view().getTimestamp() > before)
                return true;
        }
        return false;
    }

    // Plays until every window published holds the switches as they are now.
    void settle()
    {
        for (int k = 0; k < 3; ++k)
            playUntilNewWindow();
    }

    // The display's background and a trace colour laid over it, as painted.
    juce::Colour over(const char* colourId) const
    {
        return editor().getColor("dispbackground").overlaidWith(editor().getColor(colourId));
    }

    int pixelsLike(const juce::Image& image, juce::Colour colour, int tolerance = 6) const
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += closeColours(image.getPixelAt(x, y), colour, tolerance) ? 1 : 0;
        return count;
    }

    std::unique_ptr<OscilloscopeSection> section;
};

// Per column of the picture, how far the single trace reaches above (positive) or below the
// zero row, in pixels: each pixel counts by how much of the trace colour it holds.
std::vector<float> signedExtent(const juce::Image& image, float zeroRow, juce::Colour background, juce::Colour trace)
{
    const auto distance = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getFloatRed() - b.getFloatRed()) + std::abs(a.getFloatGreen() - b.getFloatGreen())
               + std::abs(a.getFloatBlue() - b.getFloatBlue());
    };
    const float full = distance(trace, background);
    std::vector<float> extent((size_t) image.getWidth(), 0.0f);
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
        {
            if (std::abs((float) y + 0.5f - zeroRow) < 1.0f)
                continue; // the zero line
            const float coverage = juce::jlimit(0.0f, 1.0f, distance(image.getPixelAt(x, y), background) / full);
            extent[(size_t) x] += (float) y + 0.5f < zeroRow ? coverage : -coverage;
        }
    return extent;
}

// The columns (interpolated) where the extent rises through 0.
std::vector<float> risingCrossings(const std::vector<float>& extent)
{
    std::vector<float> crossings;
    for (size_t x = 3; x + 3 < extent.size(); ++x)
        if (extent[x - 1] < 0.0f && extent[x] >= 0.0f)
            crossings.push_back((float) (x - 1) + extent[x - 1] / (extent[x - 1] - extent[x]));
    return crossings;
}

TEST_F(OscilloscopeTest, ASineIsDrawnWithThePeriodTheDurationGivesInPixels)
{
    display().setProperty(ids::preenabled, true, nullptr);
    display().setProperty(ids::postenabled, false, nullptr);

    // Another wide view chosen: the timer pass reads nothing out, the view gets nothing.
    processor().getParams().setProperty(ids::widescopetab, 0, nullptr);
    EXPECT_FALSE(playUntilNewWindow());
    EXPECT_TRUE(view().getTrace(OscilloscopeView::input).empty());
    processor().getParams().setProperty(ids::widescopetab, 1, nullptr);

    const std::pair<double, double> cases[] { { 0.01, 400.0 }, { 0.025, 400.0 }, { 0.004, 1500.0 }, { 0.01, 1000.0 } };
    for (const auto& [duration, frequency] : cases)
    {
        SCOPED_TRACE("duration " + juce::String(duration) + ", " + juce::String(frequency) + " Hz");
        display().setProperty(ids::duration, duration, nullptr);
        for (int k = 0; k < 3; ++k)
            playUntilNewWindow(frequency);
        ASSERT_TRUE(playUntilNewWindow(frequency));
        ASSERT_TRUE(view().isShown(OscilloscopeView::input));
        ASSERT_FALSE(view().isShown(OscilloscopeView::output));

        const auto image = render(view(), 1.0f);
        const float zeroRow = view().signalAxis.valueToPixel(0.0);
        const auto extent = signedExtent(image, zeroRow, editor().getColor("dispbackground"), over("signalin"));
        const auto crossings = risingCrossings(extent);
        const double expectedPeriod = view().getWidth() / (frequency * duration);
        ASSERT_GE(crossings.size(), 2u);
        const double measured = (crossings.back() - crossings.front()) / (double) (crossings.size() - 1);
        EXPECT_NEAR(measured, expectedPeriod, 0.02 * expectedPeriod + 0.5);
        EXPECT_GE((double) crossings.size(), std::floor(view().getWidth() / expectedPeriod) - 1.0) << "every period shows";

        // The capture takes the sum of both channels (0.5 each): full scale 1.0 of 1.1.
        const float highest = *std::max_element(extent.begin(), extent.end());
        EXPECT_NEAR(highest, 1.0f / 1.1f * (float) view().getHeight() / 2.0f, 2.0f);
        keepImage(image, "oscilloscope-sine-" + juce::String(duration * 1000.0) + "ms-" + juce::String((int) frequency) + "hz");
    }
}

TEST_F(OscilloscopeTest, InputAndOutputShareTheirCommonBandAndTheOuterOneShowsItsOwnColour)
{
    display().setProperty(ids::preenabled, true, nullptr);
    display().setProperty(ids::duration, 0.01, nullptr);
    const float h = (float) view().getHeight();
    // Both channels at 0.25: the captures hold their sum, 0.5 of the 1.1 full scale.
    const float inputRows = 0.5f / 1.1f * h / 2.0f;

    struct Case
    {
        double outputGainDb;
        const char* outer;      // the colour beyond the shared band
        float sharedRows, outerRows;
    };
    const Case cases[] {
        { 6.0206, "signalout", inputRows, inputRows },
        { -6.0206, "signalin", 0.5f * inputRows, 0.5f * inputRows },
        { 0.0, "signalin", inputRows, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.outputGainDb);
        processor().getParams().setProperty(ids::outputgain, c.outputGainDb, nullptr);
        for (int k = 0; k < 4; ++k)
            playUntilNewWindow(400.0, 0.25f);
        const auto image = render(view(), 1.0f);

        // The rows of each colour in the column where they reach furthest, above the zero row.
        const int zeroRow = (int) view().signalAxis.valueToPixel(0.0);
        const auto tallest = [&](juce::Colour colour) {
            int most = 0;
            for (int x = 0; x < image.getWidth(); ++x)
            {
                int rows = 0;
                for (int y = 0; y < zeroRow; ++y)
                    rows += closeColours(image.getPixelAt(x, y), colour, 6) ? 1 : 0;
                most = std::max(most, rows);
            }
            return (float) most;
        };
        EXPECT_NEAR(tallest(over("signalinout")), c.sharedRows, 2.0f);
        EXPECT_NEAR(tallest(over(c.outer)), c.outerRows, 2.0f);
        keepImage(image, "oscilloscope-dual-" + juce::String(c.outputGainDb, 1) + "db");
    }
}

TEST_F(OscilloscopeTest, EachToggleWritesItsSwitchOnceAndHidesItsTrace)
{
    display().setProperty(ids::preenabled, true, nullptr);
    settle();
    auto image = render(view(), 1.0f);
    EXPECT_GT(pixelsLike(image, over("signalinout")), 100) << "input and output shown together";

    struct Step
    {
        dvfx::TextButtonVT* toggle;
        juce::Identifier property;
        bool in, out, inOut;
    };
    const Step steps[] {
        { &section->getOutputToggle(), ids::postenabled, true, false, false },
        { &section->getInputToggle(), ids::preenabled, false, false, false },
        { &section->getOutputToggle(), ids::postenabled, false, true, false },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.property.toString());
        const juce::var before = display()[step.property];
        PropertyWatch watch(display(), step.property);
        startGesture();
        input::click(*step.toggle, input::centreOf(*step.toggle));
        finishGesture();
        EXPECT_EQ(watch.changes, 1);
        EXPECT_NE((bool) display()[step.property], (bool) before);
        EXPECT_EQ(step.toggle->getToggleState(), (bool) display()[step.property]);

        settle();
        image = render(view(), 1.0f);
        EXPECT_EQ(pixelsLike(image, over("signalin")) > 20, step.in);
        EXPECT_EQ(pixelsLike(image, over("signalout")) > 20, step.out);
        EXPECT_EQ(pixelsLike(image, over("signalinout")) > 20, step.inOut);

        // One undo step takes the switch back, and the toggle with it.
        expectOneUndoStep(display(), step.property, before);
        EXPECT_EQ(step.toggle->getToggleState(), (bool) before);
        input::click(*step.toggle, input::centreOf(*step.toggle));
    }

    // All off: the window still arrives (the controller writes 0) and the graph is empty.
    section->getOutputToggle().triggerClick();
    pump(200);
    EXPECT_FALSE((bool) display()[ids::postenabled]);
    image = render(view(), 1.0f);
    EXPECT_EQ(pixelsLike(image, over("signalin")) + pixelsLike(image, over("signalout")), 0);

    // The follower's trace: a line from the bottom.
    input::click(section->getDynamicsAToggle(), input::centreOf(section->getDynamicsAToggle()));
    EXPECT_TRUE((bool) display()[ids::envenabled]);
    ASSERT_TRUE(playUntilNewWindow());
    EXPECT_TRUE(view().isShown(OscilloscopeView::dynamicsA));
    EXPECT_FALSE(view().getTrace(OscilloscopeView::dynamicsA).empty());
}

TEST_F(OscilloscopeTest, TheValueScaleSetsTheSpanAndTheBandsBeyondFullScale)
{
    struct Case
    {
        double scale;
        double signalTop, dynamicsTop;
    };
    const Case cases[] { { 1.0, 1.1, 1.0 }, { 16.0, 0.06875, 1.0 / 16.0 }, { 0.25, 4.4, 4.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scale);
        display().setProperty(ids::yscale, c.scale, nullptr);
        EXPECT_NEAR(view().signalAxis.maximum, c.signalTop, 1e-6);
        EXPECT_NEAR(view().signalAxis.minimum, -c.signalTop, 1e-6);
        EXPECT_NEAR(view().dynamicsAxis.maximum, c.dynamicsTop, 1e-6);
        EXPECT_EQ(view().dynamicsAxis.minimum, 0.0);

        // Above +1 and below -1 the background is "badsignalarea".
        const auto image = render(view(), 1.0f);
        const float h = (float) view().getHeight();
        const float fullScaleRow = h * (float) ((c.signalTop - 1.0) / (2.0 * c.signalTop));
        const auto bad = over("badsignalarea"), plain = editor().getColor("dispbackground");
        const int x = view().getWidth() / 2;
        if (fullScaleRow > 2.0f)
        {
            EXPECT_TRUE(closeColours(colourAt(image, x, (int) (fullScaleRow * 0.5f)), bad, 3));
            EXPECT_TRUE(closeColours(colourAt(image, x, (int) (h - fullScaleRow * 0.5f)), bad, 3));
            EXPECT_TRUE(closeColours(colourAt(image, x, (int) fullScaleRow + 2), plain, 3));
        }
        else
        {
            EXPECT_TRUE(closeColours(colourAt(image, x, 1), plain, 3)) << "full scale lies outside the view";
        }
    }

    // The slider writes the scale through the undo manager.
    auto& slider = section->getValueScaleSlider();
    display().setProperty(ids::yscale, 1.0, nullptr);
    startGesture();
    input::wheel(slider, input::centreOf(slider), 1);
    finishGesture();
    EXPECT_GT((double) display()[ids::yscale], 1.0);
    EXPECT_GT(view().signalAxis.maximum, 0.0);
    EXPECT_LT(view().signalAxis.maximum, 1.1);
    expectOneUndoStep(display(), ids::yscale, 1.0);
}

TEST_F(OscilloscopeTest, TheDurationSliderGrowsToTheLeftAndRepaintsTheSpanAtOnce)
{
    auto& slider = section->getDurationSlider();
    display().setProperty(ids::duration, 0.1, nullptr);
    const double before = 0.1;
    startGesture();
    input::click(slider, { (float) slider.getWidth() * 0.2f, 8.0f });
    finishGesture();
    EXPECT_GT((double) display()[ids::duration], before) << "a click near the left end is a long span";
    expectOneUndoStep(display(), ids::duration, before);

    display().setProperty(ids::duration, 0.5, nullptr);
    render(view(), 1.0f);
    EXPECT_NEAR(view().timeAxis.minimum, -0.5, 1e-12);
    EXPECT_EQ(view().timeAxis.maximum, 0.0);
}

TEST_F(OscilloscopeTest, DrawsTheSectionInBothSchemes)
{
    for (const char* scheme : { "bright", "dark" })
    {
        SCOPED_TRACE(scheme);
        if (juce::String(scheme) == "dark")
        {
            useScheme("dark");
            build();
        }
        display().setProperty(ids::preenabled, true, nullptr);
        display().setProperty(ids::envenabled, true, nullptr);
        settle();
        for (const float scale : { 1.0f, 1.25f, 2.0f })
            keepImage(pictureInEditor(*section, scale),
                      juce::String("oscilloscope-") + scheme + "-" + juce::String((int) (scale * 100)));

        const auto image = pictureInEditor(*section, 1.0f);
        EXPECT_TRUE(closeColours(colourAt(image, 2, 2), editor().getColor("backgroundtop"), 4)) << "the section's panel";
        const auto viewArea = view().getBounds();
        EXPECT_TRUE(closeColours(colourAt(image, viewArea.getX() + 3, viewArea.getY() + 40),
                                 editor().getColor("dispbackground"), 30));
        // The lit toggles show the "on" colour.
        const auto in = section->getInputToggle().getBounds();
        EXPECT_TRUE(closeColours(colourAt(image, in.getX() + 2, in.getCentreY()), editor().getColor("selectionmain"), 40));
    }
}

} // namespace
