// The level meter: the peak's hold and linear fall over simulated timer ticks, new peaks, level
// limits, the axis for each orientation and range order, the bars and zone colours in pictures,
// the scale and caption, and a meter fed from a data-tree property.

#include "dvfx/gui/Meter.h"
#include "dvfx/platform/Clock.h"
#include "gui/support/EditorHarness.h"

#include <cmath>
#include <limits>

namespace
{
using namespace fwtest::gui;

double simulatedNow = 0.0;
double simulatedClock() noexcept
{
    return simulatedNow;
}

// Runs the meter's clock on simulated time for the test.
class MeterClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        simulatedNow = 100.0;
        previous = dvfx::platform::setSecondsClock(&simulatedClock);
    }
    void TearDown() override { dvfx::platform::setSecondsClock(previous); }

    // Advances the clock in editor-timer ticks of 1/60 s up to `seconds` after `from`, stepping
    // the decay on each tick.
    void tickUntil(dvfx::Meter& meter, double from, double seconds)
    {
        while (simulatedNow < from + seconds - 1e-9)
        {
            simulatedNow = std::min(simulatedNow + 1.0 / 60.0, from + seconds);
            meter.updateDecay();
        }
    }

    dvfx::platform::SecondsClock previous = nullptr;
};

using MeterPeak = MeterClock;

TEST_F(MeterPeak, HoldsForHalfASecondThenFallsAt120PerSecondToTheRestLevel)
{
    dvfx::Meter meter;
    meter.setSize(20, 100);
    meter.resized();
    meter.updateDecay(); // the editor timer's first tick takes the initial peak down to the rest level
    const double start = simulatedNow;
    meter.setLevel(-6.0f);
    EXPECT_EQ(meter.level[0], -6.0f);
    EXPECT_EQ(meter.peak[0], -6.0f);

    // (seconds after the peak, peak): held for 0.5 s, then -6 - 120 * (t - 0.5), at -60 from 0.95 s.
    const std::pair<double, float> timeline[] = {
        { 0.25, -6.0f }, { 0.5, -6.0f }, { 0.6, -18.0f }, { 0.75, -36.0f }, { 0.9, -54.0f }, { 0.95, -60.0f },
        { 2.0, -60.0f },
    };
    for (const auto& [seconds, expected] : timeline)
    {
        tickUntil(meter, start, seconds);
        EXPECT_NEAR(meter.peak[0], expected, 1e-3) << seconds << " s";
    }
}

TEST_F(MeterPeak, OnlyALevelBeyondTheFallingPeakTakesANewOne)
{
    dvfx::Meter meter;
    meter.setSize(20, 100);
    meter.resized();
    meter.updateDecay();
    const double start = simulatedNow;
    meter.setLevel(-6.0f);
    tickUntil(meter, start, 0.6); // falling, at -18
    meter.setLevel(-30.0f);
    EXPECT_EQ(meter.level[0], -30.0f) << "the bar follows";
    EXPECT_NEAR(meter.peak[0], -18.0f, 1e-3) << "the peak does not";
    tickUntil(meter, start, 0.7);
    EXPECT_NEAR(meter.peak[0], -30.0f, 1e-3) << "it keeps falling from where it was taken";

    meter.setLevel(-10.0f);
    EXPECT_EQ(meter.peak[0], -10.0f);
    const double taken = simulatedNow;
    tickUntil(meter, taken, 0.5);
    EXPECT_EQ(meter.peak[0], -10.0f) << "held again from the new peak";
    tickUntil(meter, taken, 0.6);
    EXPECT_NEAR(meter.peak[0], -22.0f, 1e-3);
}

TEST_F(MeterPeak, FreshMeterShowsItsPeakAtZeroUntilTheFirstDecayStep)
{
    dvfx::Meter meter;
    meter.setLevel(-6.0f);
    EXPECT_EQ(meter.peak[0], 0.0f) << "0 lies further from the rest level than -6";
    meter.updateDecay();
    EXPECT_EQ(meter.peak[0], -60.0f);
}

TEST_F(MeterPeak, PeaksBelowARestLevelAboveThemRiseBack)
{
    // A meter resting at its top value 0 with levels below it: the peak climbs back up to 0.
    dvfx::Meter meter;
    meter.setSize(20, 100);
    meter.setRange(-60.0f, 0.0f, 60.0f, 0.0f); // rest at 0, levels below it
    const double start = simulatedNow;
    meter.setLevel(-24.0f);
    EXPECT_EQ(meter.peak[0], -24.0f);
    tickUntil(meter, start, 0.5 + 0.2);
    EXPECT_NEAR(meter.peak[0], -12.0f, 1e-3) << "rises at 60 per second";
    tickUntil(meter, start, 2.0);
    EXPECT_EQ(meter.peak[0], 0.0f) << "never passes the rest level";
}

TEST_F(MeterPeak, StereoChannelsFallIndependently)
{
    struct StereoMeter : dvfx::Meter
    {
        using dvfx::Meter::setChannelLevel;
    } meter;
    meter.stereo = true;
    meter.setSize(20, 100);
    meter.resized();
    meter.updateDecay();
    const double start = simulatedNow;
    meter.setChannelLevel(0, -6.0f);
    simulatedNow += 0.25;
    meter.setChannelLevel(1, -12.0f);
    tickUntil(meter, start, 0.6);
    EXPECT_NEAR(meter.peak[0], -18.0f, 1e-3);
    EXPECT_EQ(meter.peak[1], -12.0f) << "still held";
    meter.stereo = false;
    tickUntil(meter, start, 0.9);
    EXPECT_EQ(meter.peak[1], -12.0f) << "a mono meter leaves channel 2 alone";
}

TEST(MeterLevel, LevelsStayInsideTheAxisRange)
{
    dvfx::Meter meter;
    meter.setSize(20, 100);
    meter.resized();
    const std::pair<float, float> cases[] = {
        { 6.0f, 0.0f }, { -100.0f, -60.0f }, { std::numeric_limits<float>::quiet_NaN(), -60.0f },
        { std::numeric_limits<float>::infinity(), 0.0f }, { -12.5f, -12.5f },
    };
    for (const auto& [value, expected] : cases)
    {
        meter.setLevel(value);
        EXPECT_EQ(meter.level[0], expected) << value;
    }
}

struct AxisCase
{
    const char* what;
    bool horizontal;
    float rangeStart, rangeEnd;
    double minimum, maximum;
    float pixelStart, pixelEnd; // pixels of minimum and maximum on a 20 x 100 (or 100 x 20) meter
};

const AxisCase meterAxisCases[] = {
    { "upward: 0 at the top", false, 0, -60, -60, 0, 100, 0 },
    { "downward from 0 at the top", false, 0, 60, 0, 60, 0, 100 },
    { "equal ends: 0.01 wide", false, -6, -6, -6, -5.99, 0, 100 },
    { "horizontal: 0 at the right", true, 0, -60, -60, 0, 0, 100 },
    { "horizontal, growing leftwards from 0", true, 0, 60, 0, 60, 100, 0 },
};

TEST(MeterLevel, AxisPutsTheFirstRangeValueAtTheTopOrRight)
{
    for (const auto& c : meterAxisCases)
    {
        SCOPED_TRACE(c.what);
        dvfx::Meter meter;
        meter.horizontal = c.horizontal;
        meter.setSize(c.horizontal ? 100 : 20, c.horizontal ? 20 : 100);
        meter.setRange(c.rangeStart, c.rangeEnd, 120.0f, c.rangeEnd);
        EXPECT_NEAR(meter.meterAxis.minimum, c.minimum, 1e-6);
        EXPECT_NEAR(meter.meterAxis.maximum, c.maximum, 1e-6);
        EXPECT_EQ(meter.meterAxis.pixelStart, c.pixelStart);
        EXPECT_EQ(meter.meterAxis.pixelEnd, c.pixelEnd);
        EXPECT_EQ(meter.level[0], c.rangeEnd) << "setRange puts the level at the rest level";
    }

    dvfx::Meter flat;
    flat.setSize(20, 0);
    flat.rangeEnd = -30.0f;
    flat.resized();
    EXPECT_EQ(flat.meterAxis.minimum, -60.0) << "no layout while the height is 0";
}

//==================================================================================================
class MeterPicture : public ToolkitFixture
{
protected:
    static bool near(juce::Colour a, juce::Colour b) { return closeColours(a, b, 4); }
};

TEST_F(MeterPicture, BarGrowsFromTheRestLevelWithAFullColourPeakLine)
{
    dvfx::Meter meter;
    addToEditor(meter, { 10, 10, 20, 120 }); // 2 px per unit over 0..-60
    meter.resized();
    meter.updateDecay();
    meter.setLevel(-25.25f); // pixel 50.5, the middle of row 50; the peak too
    const auto image = render(meter);
    keepImage(image, "meter-mono");
    const auto bar = juce::Colour(0xffff6666); // red at alpha 153 over the white background
    EXPECT_TRUE(near(colourAt(image, 10, 75), bar));
    EXPECT_TRUE(near(colourAt(image, 10, 119), bar));
    EXPECT_TRUE(near(colourAt(image, 10, 25), juce::Colours::white));
    EXPECT_TRUE(near(colourAt(image, 10, 50), juce::Colours::red)) << "1.7 px peak line at the level";
}

TEST_F(MeterPicture, StereoZonesColourEachBarByItsOwnLevelAndPeak)
{
    struct StereoMeter : dvfx::Meter
    {
        using dvfx::Meter::setChannelLevel;
    } meter;
    addToEditor(meter, { 10, 10, 20, 120 }); // 2 px per unit over 0..-60
    meter.stereo = meter.zones = true;
    meter.lowZoneEnd = -30.0f;
    meter.highZoneStart = -6.0f;
    meter.lowColour = juce::Colour(0xff00c000);
    meter.midColour = juce::Colour(0xffe0e000);
    meter.highColour = juce::Colour(0xffe00000);
    meter.resized();
    meter.updateDecay();
    meter.setChannelLevel(0, -40.25f); // low zone only, pixel 80.5
    meter.setChannelLevel(1, -2.75f);  // up into the high zone, pixel 5.5
    const auto image = render(meter);
    keepImage(image, "meter-stereo-zones");

    const auto zone = [](juce::Colour c) { return juce::Colours::white.overlaidWith(c.withAlpha((juce::uint8) 166)); };
    // Left bar: green up to its level, white above; its peak line green.
    EXPECT_TRUE(near(colourAt(image, 4, 110), zone(meter.lowColour)));
    EXPECT_TRUE(near(colourAt(image, 4, 70), juce::Colours::white));
    EXPECT_TRUE(near(colourAt(image, 4, 80), meter.lowColour));
    EXPECT_TRUE(near(colourAt(image, 15, 80), zone(meter.lowColour))) << "the right bar's peak lies elsewhere";
    // Right bar: green below -30 (pixel 60), yellow up to -6 (pixel 12), red above; peak line red.
    EXPECT_TRUE(near(colourAt(image, 15, 100), zone(meter.lowColour)));
    EXPECT_TRUE(near(colourAt(image, 15, 40), zone(meter.midColour)));
    EXPECT_TRUE(near(colourAt(image, 15, 9), zone(meter.highColour)));
    EXPECT_TRUE(near(colourAt(image, 15, 5), meter.highColour));
    EXPECT_TRUE(near(colourAt(image, 15, 2), juce::Colours::white));
}

TEST_F(MeterPicture, ScaleMarksAtTheRightEdgeAndCaptionAtTheTop)
{
    dvfx::Meter meter;
    addToEditor(meter, { 10, 10, 30, 120 });
    meter.addMark(-6.0f, "6", 3.0f);
    meter.addMark(-30.0f, "30", 3.0f);
    meter.addMark(-60.0f, "60", 3.0f); // on the bottom edge: dropped
    meter.setText("dB");
    meter.resized();
    render(meter);
    ASSERT_EQ(meter.labels.size(), 3u);
    EXPECT_EQ(meter.labels[0].text, "6");
    EXPECT_EQ(meter.labels[0].area, juce::Rectangle<float>(30 - 15 - 0.5f, 12 + 0.5f, 15, 10));
    EXPECT_EQ(meter.labels[0].justification, juce::Justification::right);
    EXPECT_EQ(meter.labels[2].text, "dB");
    EXPECT_EQ(meter.labels[2].area, juce::Rectangle<float>(0, 0, 30, 9));
    EXPECT_EQ(meter.labels[2].justification, juce::Justification::centred);

    meter.horizontal = true;
    meter.setSize(120, 30);
    meter.resized();
    meter.dropCachedBackground();
    render(meter);
    ASSERT_EQ(meter.labels.size(), 3u);
    EXPECT_EQ(meter.labels[0].area.getY(), 30.0f - 10.0f) << "labels at the bottom edge";
    EXPECT_EQ(meter.labels[2].area, juce::Rectangle<float>(100, 0, 20, 9));
    EXPECT_EQ(meter.labels[2].justification, juce::Justification::right);
}

TEST_F(MeterPicture, MeterFollowsItsDataTreeProperty)
{
    juce::ValueTree params("params");
    params.setProperty("inputmeter", -60.0, nullptr);
    auto meter = std::make_unique<dvfx::MeterVT>();
    meter->stereo = true;
    addToEditor(*meter, { 10, 10, 20, 100 });
    meter->attachToProperty(params, "inputmeter");
    EXPECT_FALSE(meter->stereo);

    params.setProperty("inputmeter", -12.0, nullptr);
    EXPECT_TRUE(pumpUntil([&meter] { return meter->level[0] == -12.0f; }));
    params.setProperty("inputmeter", "-24.5", nullptr);
    EXPECT_TRUE(pumpUntil([&meter] { return meter->level[0] == -24.5f; })) << "a text value is read as a number";

    meter.reset();
    params.setProperty("inputmeter", -3.0, nullptr); // the tree outlives the meter
    pump(20);
}

} // namespace
