// The shaper curve view: where it samples the input axis, how it places outputs that are no number
// or lie beyond the view, the bold stretch over the input range in "shaperminmax", the tinted area
// beyond full scale, the tick grid, and pictures in both schemes.

#include "product/shaperviews/ShaperView.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "dvfx/gui/ColorPalette.h"

#include <cmath>
#include <limits>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

class ShaperViewTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        view = std::make_unique<ShaperView>(&editor());
        addToEditor(*view, { 20, 20, 148, 148 });
        minMax = processor().getParams().getChildWithName(ids::shaperminmax);
        ASSERT_TRUE(minMax.isValid());
    }
    void TearDown() override
    {
        view.reset();
        BoundWidgetFixture::TearDown();
    }

    juce::Colour colour(const juce::Identifier& id) { return view->getColor(id.toString()); }
    // The pixel column and row of a value on the view's axes.
    float columnOf(double x) const { return view->inputAxis.valueToPixel(x); }
    float rowOf(double y) const { return view->outputAxis.valueToPixel(y); }
    // The region drawn in the bold signal colour.
    juce::Rectangle<int> boldArea(const juce::Image& picture)
    {
        const auto signal = colour(ids::dispsignal);
        return boundsWhere(picture, [signal](juce::Colour c) { return closeColours(c, signal, 24); });
    }
    // Sets the range as the processor's timer pass does and draws the view at once (before the next
    // pass writes the range again).
    juce::Image renderWithRange(const juce::var& low, const juce::var& high, float scale = 1.0f)
    {
        if (low.isVoid())
            minMax.removeProperty(ids::min, nullptr);
        else
            minMax.setProperty(ids::min, low, nullptr);
        if (high.isVoid())
            minMax.removeProperty(ids::max, nullptr);
        else
            minMax.setProperty(ids::max, high, nullptr);
        return render(*view, scale);
    }

    std::unique_ptr<ShaperView> view;
    juce::ValueTree minMax;
};

TEST_F(ShaperViewTest, SamplesTheInputAxisAboutOneAndThreeQuarterTimesPerPixel)
{
    struct Case
    {
        int width;
        size_t samples;
    };
    for (const auto& c : { Case { 1, 2 }, Case { 148, 256 }, Case { 202, 349 } })
    {
        view->setSize(c.width, 148);
        const auto points = view->makeCurvePoints();
        ASSERT_EQ(points.size(), c.samples) << "width " << c.width;
        float x = 0.0f;
        for (const auto& p : points)
        {
            EXPECT_EQ(p.x, x);
            // No provider: the identity, each output on the row of its input.
            EXPECT_NEAR(p.y, rowOf(view->inputAxis.pixelToValue(p.x)), 1e-3f);
            x += ShaperView::sampleSpacing;
        }
        EXPECT_LT(points.back().x, (float) c.width);
    }
    view->setSize(0, 148);
    EXPECT_TRUE(view->makeCurvePoints().empty());
}

TEST_F(ShaperViewTest, OutputsThatAreNoNumberSitInTheMiddleAndOthersStayWithinTenPixels)
{
    view->setSize(148, 147);
    const float inf = std::numeric_limits<float>::infinity();
    const float outputs[] { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -5.0f, 0.5f, -1.0f };
    std::vector<float> seen;
    view->curveProvider = [&](std::vector<float>& values) {
        seen = values;
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = outputs[i % std::size(outputs)];
    };
    const auto points = view->makeCurvePoints();
    ASSERT_EQ(seen.size(), points.size()) << "one call with every input";
    EXPECT_FLOAT_EQ(seen.front(), -1.1f);
    const float expected[] { 73.0f, 73.0f, 73.0f, -10.0f, 157.0f, rowOf(0.5), rowOf(-1.0) };
    for (size_t i = 0; i < points.size(); ++i)
        ASSERT_NEAR(points[i].y, expected[i % std::size(expected)], 1e-3f) << "point " << i;
}

TEST_F(ShaperViewTest, TheCurveIsBoldOverTheProcessedInputRangeOnly)
{
    // A flat curve at 0.6, away from the grid lines.
    view->curveProvider = [](std::vector<float>& values) { std::fill(values.begin(), values.end(), 0.6f); };
    const auto picture = renderWithRange(-0.5, 0.5);
    keepImage(picture, "shaperview-bold");
    const auto bold = boldArea(picture);
    ASSERT_FALSE(bold.isEmpty());
    // From the sample before min to the sample before max, square ends of 0.95 px.
    EXPECT_NEAR(bold.getX(), columnOf(-0.5), 3.0);
    EXPECT_NEAR(bold.getRight(), columnOf(0.5), 3.0);
    EXPECT_NEAR(bold.getCentreY(), rowOf(0.6), 1.5);
    EXPECT_LE(bold.getHeight(), 4);

    // Thin elsewhere: the curve's row beyond the range is drawn, but not in the signal colour.
    const auto background = colour(ids::dispbackground);
    for (const double x : { -0.9, 0.9 })
    {
        const auto c = colourAt(picture, juce::roundToInt(columnOf(x)), juce::roundToInt(rowOf(0.6) - 0.5f));
        EXPECT_FALSE(closeColours(c, background, 3)) << "a thin curve at x = " << x;
    }

    struct Case
    {
        juce::var low, high;
        const char* what;
    };
    for (const auto& c : { Case { 0.3, 0.3, "min = max" }, Case { 0.5, -0.5, "min above max" },
                           Case { {}, {}, "no range" }, Case { 0.0, 0.0, "silence" } })
        EXPECT_TRUE(boldArea(renderWithRange(c.low, c.high)).isEmpty()) << c.what;
}

TEST_F(ShaperViewTest, ARangeChangeRepaintsTheView)
{
    struct CountingView : ShaperView
    {
        using ShaperView::ShaperView;
        void paint(juce::Graphics& g) override
        {
            ++paints;
            ShaperView::paint(g);
        }
        int paints = 0;
    } counting(&editor());
    addToEditor(counting, { 200, 20, 148, 148 });
    pump(100);
    for (const auto& property : { ids::max, ids::min })
    {
        const int before = counting.paints;
        minMax.setProperty(property, property == ids::max ? 0.25 : -0.25, nullptr);
        EXPECT_TRUE(pumpUntil([&] { return counting.paints > before; }, 1000)) << property.toString();
    }
}

TEST_F(ShaperViewTest, BeyondFullScaleIsTintedAndTheGridIsLabelledAtHalfAndOne)
{
    // A tint strong enough to measure (the product's own is faint).
    editor().getPalette()->setColor(ids::badsignalarea, juce::Colour(0x40ff0000));
    view->dropCachedBackground();
    const auto picture = renderWithRange(0.0, 0.0);
    keepImage(picture, "shaperview-tint");
    const auto background = colour(ids::dispbackground);
    const auto tinted = background.overlaidWith(colour(ids::badsignalarea));
    EXPECT_TRUE(closeColours(colourAt(picture, 3, 3), tinted, 3)) << "corner beyond full scale";
    EXPECT_TRUE(closeColours(colourAt(picture, 145, 40), tinted, 3)) << "right of +1";
    EXPECT_TRUE(closeColours(colourAt(picture, 40, 100), background, 3)) << "inside full scale";
    // The full-scale square ends at the pixels of -1 and +1.
    const int left = (int) std::floor(columnOf(-1.0)), right = (int) std::ceil(columnOf(1.0));
    for (const int y : { 30, 55 }) // rows without ticks
    {
        EXPECT_TRUE(closeColours(colourAt(picture, left - 1, y), tinted, 3));
        EXPECT_TRUE(closeColours(colourAt(picture, left + 1, y), background, 3));
        EXPECT_TRUE(closeColours(colourAt(picture, right + 1, y), tinted, 3));
        EXPECT_TRUE(closeColours(colourAt(picture, right - 2, y), background, 3));
    }

    juce::StringArray texts;
    for (const auto& label : view->labels)
        texts.add(label.text);
    texts.sort(false);
    EXPECT_EQ(texts.joinIntoString(" "), "0.5 0.5 0.5 0.5 1 1") << "1.5 lies beyond the axes; no label at -1";

    // Ticks: 1 has a long tick on each axis at +1 only; 0.5 a medium one at both signs.
    const auto tickAt = [&](float x, float length) {
        return std::any_of(view->marks.begin(), view->marks.end(), [&](const auto& m) {
            return m.area.getX() == std::floor(x) && m.area.getHeight() == length;
        });
    };
    EXPECT_TRUE(tickAt(columnOf(1.0), 10.0f));
    EXPECT_FALSE(tickAt(columnOf(-1.0), 10.0f));
    EXPECT_FALSE(tickAt(columnOf(-1.0), 2.0f)) << "nor a short one";
    EXPECT_TRUE(tickAt(columnOf(0.5), 8.0f));
    EXPECT_TRUE(tickAt(columnOf(-0.5), 8.0f));
    EXPECT_TRUE(tickAt(columnOf(-0.3), 2.0f));
}

TEST_F(ShaperViewTest, PicturesInBothSchemes)
{
    view->setSize(202, 202);
    view->curveProvider = [](std::vector<float>& values) {
        for (auto& v : values)
            v = std::tanh(2.0f * v) * 0.9f;
    };
    for (const juce::String scheme : { "bright", "dark" })
    {
        if (scheme == "dark")
            useScheme("dark");
        view->dropCachedBackground();
        for (const float scale : { 1.0f, 1.25f, 2.0f })
        {
            const auto picture = renderWithRange(-0.7, 0.4, scale);
            keepImage(picture, "shaperview-" + scheme + "-" + juce::String(juce::roundToInt(scale * 100)));
            EXPECT_FALSE(boldArea(picture).isEmpty()) << scheme << " " << scale;
            EXPECT_TRUE(closeColours(colourAt(picture, juce::roundToInt(60 * scale), juce::roundToInt(40 * scale)),
                                     colour(ids::dispbackground), 3))
                << scheme;
        }
    }
}

} // namespace
