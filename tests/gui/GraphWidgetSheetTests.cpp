// A sheet of the graph widgets as a view would set them up (frequency displays with ticks and grid
// lines and a spectrum band, meters, a meter slider, range sliders), drawn in the built-in colours
// and in the dark scheme at 100, 125 and 200 %. The pictures are kept for looking at
// (FENWARP_TEST_IMAGES); the checks measure that each widget drew in its own area in the
// scheme's colours.

#include "dvfx/gui/CurvePaths.h"
#include "dvfx/gui/FreqDisplay.h"
#include "dvfx/gui/GrabRangeSlider.h"
#include "dvfx/gui/MeterSliderVT.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/ColourIds.h"

#include <cmath>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// A frequency display with a made-up spectrum band drawn over its grid.
struct SpectrumDisplay : dvfx::FreqDisplay
{
    // The grid is drawn first and the band over it, from one pair of levels per pixel column. A
    // width of 0 gives no columns and so no division by it.
    void paint(juce::Graphics& g) override
    {
        paintGraph(g);
        std::vector<std::pair<float, float>> columns;
        for (int i = 0; i < getWidth(); ++i)
        {
            const float x = (float) i / (float) getWidth();
            // Falls from -10 at the left by 40 over the width, with a sine of +-8 on top. The pair
            // is 4 above and 4 below, so the first column holds -6 and -14.
            const float level = -10.0f - 40.0f * x + 8.0f * std::sin(x * 25.0f);
            columns.push_back({ level + 4.0f, level - 4.0f });
        }
        juce::Path outline, fill, centre;
        // Fills the three paths passed in, which is why they are declared empty just before.
        dvfx::buildMinMaxBandPaths(columns, outline, fill, centre, *this, 2.5f);
        const auto signal = dvfx::findColorFor(this, ids::fftpost.toString());
        // From faint to solid: the fill at 0.2, the outline area at 0.5, then the strokes in the
        // full colour. The strokes come last so that pixels of the pure signal colour remain for
        // the check.
        g.setColour(signal.withMultipliedAlpha(0.2f));
        g.fillPath(fill);
        g.setColour(signal.withMultipliedAlpha(0.5f));
        g.fillPath(outline);
        g.setColour(signal);
        g.strokePath(outline, juce::PathStrokeType(1.0f));
        g.strokePath(centre, juce::PathStrokeType(0.75f));
    }
};

struct Sheet : juce::Component
{
    // Looks the colour up at each paint, whereas the widgets on the sheet are given theirs once in
    // build().
    void paint(juce::Graphics& g) override { g.fillAll(dvfx::findColorFor(this, ids::backgroundmiddle.toString())); }
};

class GraphWidgetSheet : public BoundWidgetFixture
{
protected:
    juce::Colour colour(const juce::Identifier& id) { return editor().getColor(id.toString()); }

    // Run once per test and before drawAndCheck(). Colours are copied into the widgets here, so a
    // scheme has to be chosen beforehand.
    void build()
    {
        addToEditor(sheet, { 0, 0, 560, 300 });
        const auto background = colour(ids::dispbackground);
        const auto text = colour(ids::textmain);

        ticks.setColors(background, text);
        ticks.setEdgeLines(true, true, true);
        sheet.addAndMakeVisible(ticks);
        ticks.setBounds(10, 10, 300, 120);

        // Apart from its place and its edge lines, this flag is what sets the second display apart
        // from the first.
        lines.gridLines = true;
        lines.setColors(background, text);
        sheet.addAndMakeVisible(lines);
        lines.setBounds(10, 140, 300, 120);

        for (auto* m : { &meter, &zoned })
        {
            m->setColors(background, text);
            m->barColour = colour(ids::dispsignal);
            // The first entry names std::pair and the others take their type from it. The labels
            // leave out the minus sign of the values.
            for (const auto& [value, label] : { std::pair { -6.0f, "6" }, { -20.0f, "20" }, { -40.0f, "40" } })
                m->addMark(value, label, 3.0f);
            m->setText("dB");
            sheet.addAndMakeVisible(*m);
        }
        meter.setBounds(320, 10, 30, 120);
        zoned.horizontal = true;
        zoned.zones = true;
        // The later level of -14 lies between these two limits, so the bar reaches into the middle
        // zone, whose colour the check looks for.
        zoned.lowZoneEnd = -18.0f;
        zoned.highZoneStart = -6.0f;
        zoned.lowColour = juce::Colour(0xff20a040);
        zoned.midColour = juce::Colour(0xffd0b000);
        zoned.highColour = juce::Colour(0xffd02020);
        zoned.setBounds(360, 10, 190, 24);
        for (auto* m : { &meter, &zoned })
        {
            m->resized();
            m->updateDecay();
            // The higher level comes first, so that the peak can stand at -3 while the current
            // level is -14.
            m->setLevel(-3.0f);
            m->setLevel(-14.0f);
        }

        // The property exists before the slider is attached to it. The null argument means that
        // the change is not recorded for undo.
        node.setProperty("threshold", -24.0, nullptr);
        // The slider and its inner meter have separate flags, which have to agree for the
        // threshold to lie along the meter.
        thresholdSlider.horizontal = thresholdSlider.meter->horizontal = true;
        thresholdSlider.meter->setColors(background, text);
        thresholdSlider.meter->barColour = colour(ids::dispsignal);
        sheet.addAndMakeVisible(thresholdSlider);
        thresholdSlider.setBounds(360, 50, 190, 20);
        thresholdSlider.meter->setRange(0.0f, -60.0f, 120.0f, -60.0f);
        thresholdSlider.attachToProperty(node, "threshold", nullptr);
        thresholdSlider.rangeExtent = 20.0f;
        thresholdSlider.kneeWidth = 8.0f;
        thresholdSlider.meter->updateDecay();
        thresholdSlider.meter->setLevel(-30.0f);

        for (auto* r : { &across, &upright })
        {
            r->railColour = colour(ids::scrollbarrail);
            r->handleColour = colour(ids::scrollbarhandle);
            r->grabbedColour = colour(ids::scrollbarhandleselected);
            sheet.addAndMakeVisible(*r);
        }
        across.setBounds(360, 90, 190, 10);
        across.setMinAndMaxValues(0.2, 0.6, juce::dontSendNotification);
        upright.horizontal = false;
        // JUCE takes a pair of values just for a slider style that has two thumbs, so the style is
        // set before setMinAndMaxValues. The flag above has to match it.
        upright.setSliderStyle(juce::Slider::TwoValueVertical);
        upright.setBounds(530, 110, 10, 150);
        upright.setMinAndMaxValues(0.4, 0.9, juce::dontSendNotification);
        // Set directly instead of by a mouse press, so that the picture shows the bar in its
        // grabbed colour.
        upright.grabbedPart = dvfx::GrabRangeSlider::bar;
    }

    // Draws the finished sheet at three scales and measures in the picture, so it can tell where a
    // colour appears but not which drawing call put it there.
    void drawAndCheck(const juce::String& scheme)
    {
        for (const float scale : { 1.0f, 1.25f, 2.0f })
        {
            // Adds the scheme and the scale to the message of a failing check in this round.
            SCOPED_TRACE(scheme + " " + juce::String(scale));
            const auto image = render(sheet, scale);
            keepImage(image, "graph-widgets-" + scheme + "-" + juce::String(juce::roundToInt(scale * 100)));
            // The widget's bounds count from the sheet, so this works for its direct children.
            // Rounding goes outwards: the meter at 1.25 covers y 12.5 to 162.5 and is read from 12
            // to 163.
            const auto area = [&](juce::Component& c) {
                return (c.getBounds().toFloat() * scale).getSmallestIntegerContainer().getIntersection(image.getBounds());
            };
            // The box returned counts from the corner of the crop, which is why the checks use its
            // width or emptiness and not its position.
            const auto inside = [&](juce::Component& c, juce::Colour wanted, int tolerance) {
                return boundsWhere(image.getClippedImage(area(c)),
                                   [wanted, tolerance](juce::Colour x) { return closeColours(x, wanted, tolerance); });
            };
            // Grid labels in the text colour spread over each display; the band in the signal colour.
            EXPECT_GT(inside(ticks, colour(ids::textmain), 90).getWidth(), (int) (250 * scale));
            // The outermost matches must lie more than 250 of the 300 px apart. This bounds their
            // spread and does not ask for a colour without gaps.
            EXPECT_GT(inside(lines, colour(ids::textmain), 90).getWidth(), (int) (250 * scale));
            EXPECT_GT(inside(ticks, colour(ids::fftpost), 30).getWidth(), (int) (250 * scale));
            // The meters' peak lines, the threshold line, the range slider's handles.
            EXPECT_FALSE(inside(meter, colour(ids::dispsignal), 30).isEmpty());
            // The zone colour is laid over the background at alpha 166 of 255, so the expected
            // pixel is the blend of both. The cast selects the overload that takes 0 to 255
            // instead of 0 to 1.
            const auto midZone = colour(ids::dispbackground).overlaidWith(zoned.midColour.withAlpha((juce::uint8) 166));
            EXPECT_FALSE(inside(zoned, midZone, 6).isEmpty());
            EXPECT_FALSE(inside(thresholdSlider, colour(ids::handle), 40).isEmpty());
            EXPECT_FALSE(inside(across, colour(ids::scrollbarhandle), 10).isEmpty());
            EXPECT_FALSE(inside(upright, colour(ids::scrollbarhandleselected), 10).isEmpty());
        }
    }

    // Declared first and so destroyed last, after the widgets that are its children.
    Sheet sheet;
    SpectrumDisplay ticks, lines;
    dvfx::Meter meter, zoned;
    juce::ValueTree node { "envfollower" };
    dvfx::MeterSliderVT thresholdSlider;
    dvfx::GrabRangeSlider across { "frequency range" }, upright { "gain range" };
};

TEST_F(GraphWidgetSheet, BuiltInColours)
{
    build();
    drawAndCheck("bright");
}

TEST_F(GraphWidgetSheet, DarkScheme)
{
    // Before build(), which would otherwise copy the built-in colours into the widgets while the
    // checks ask for the dark ones.
    useScheme("dark");
    build();
    drawAndCheck("dark");
}

} // namespace
