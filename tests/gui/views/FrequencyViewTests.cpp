// The frequency view: axes and frequency points from the display ranges, the animated filter
// range and its menu, the spectra taken from the tree under the view's own lock (and the audio
// thread never waiting for a paint), where spectra, tilt and the input/output pair are drawn, a
// sine through the plug-in peaking at its frequency, rubber-band selection and auto-scroll.

#include "gui/views/support/FrequencyViewFixture.h"

#include "dvfx/dsp/FrequencyAnalyzerProc.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/processor/FrequencyAnalyzerController.h"
#include "product/views/FrequencyView.h"
#include "product/views/FrequencyViewFilter.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// Drives the frequency view through the analyzer tree and checks it in two ways: by reading its
// axes, points and buffers, and by looking for coloured pixels in rendered images. Spectra go in
// as blocks of floats under the vd property of a child tree, and the height of the fill in a pixel
// column gives the drawn level back. Two tests add a second thread to check how spectrumLock is
// shared. The sine test runs the whole path, from processed blocks over periodicUpdate, which
// publishes the spectrum, to the painted peak, so the order of those calls matters there.
const juce::Colour probeColour { 0xffff00ff };

// Packs the levels as bare floats without a header, so the number of points follows from the size
// alone: 400 values make 1600 bytes. MemoryBlock copies the data, so a temporary vector may be
// passed.
juce::MemoryBlock levels(const std::vector<float>& values)
{
    return juce::MemoryBlock(values.data(), values.size() * sizeof(float));
}

// Adds to the base fixture what is needed to read a level back from a picture: showOutputOnly
// leaves one fill in the probe colour, and topOfFill finds its upper edge.
class FrequencyViewTest : public WithFrequencyView
{
protected:
    // A ValueTree is a handle on shared data, so setting a property on the returned copy changes
    // the analyzer's own child and notifies its listeners.
    juce::ValueTree spectrum(const juce::Identifier& child) const { return analyzer().getChildWithName(child); }

    // Only the output spectrum, drawn opaque in the probe colour; band curves out of the way.
    void showOutputOnly()
    {
        analyzer().setProperty(ids::analyzerpreenabled, false, nullptr);
        analyzer().setProperty(ids::analyzerpostenabled, true, nullptr);
        setColour(ids::signalout, probeColour);
        // Anything blended over the fill could shift its colour beyond the tolerance of topOfFill,
        // so the curves are made fully transparent.
        setColour(ids::channelcenter, juce::Colours::transparentBlack);
        for (const auto& id : { ids::filterinput, ids::filtershaperin, ids::filtershaperout, ids::filterdirect,
                                ids::filteroutput, ids::filterdynamicsin, ids::filterdynamicsbin })
            setColour(id, juce::Colours::transparentBlack);
    }

    // The first row from the top in column x whose colour is the probe colour (-1: none).
    static int topOfFill(const juce::Image& image, int x, juce::Colour colour = probeColour)
    {
        // The first hit from above is the upper edge of the fill. Edge pixels blended too far from
        // the colour are passed over, so the result can lie a row below the exact level; the
        // callers' tolerances allow for that.
        for (int y = 0; y < image.getHeight(); ++y)
            if (closeColours(colourAt(image, x, y), colour, 40))
                return y;
        return -1;
    }
};

//==================================================================================================
// Axes and points

TEST_F(FrequencyViewTest, AxesAndFrequencyPointsFollowTheDisplayRanges)
{
    EXPECT_DOUBLE_EQ(view->frequencyAxis.minimum, 50.0) << "the processor's default range";
    EXPECT_DOUBLE_EQ(view->frequencyAxis.maximum, 15000.0);
    EXPECT_DOUBLE_EQ(view->spectrumAxis.minimum, -80.0);
    EXPECT_DOUBLE_EQ(view->spectrumAxis.maximum, 0.0);
    EXPECT_DOUBLE_EQ(view->gainAxis.maximum, 20.0);
    EXPECT_EQ(view->rangeButton.getButtonText(), "20dB");
    // The axis grows upwards while pixel rows grow downwards, so its start, 246.5, is the larger
    // number and its end, 4.5, the smaller.
    EXPECT_FLOAT_EQ(view->gainAxis.pixelStart, 250.0f - 3.5f);
    EXPECT_FLOAT_EQ(view->gainAxis.pixelEnd, 4.5f);
    EXPECT_FLOAT_EQ(view->frequencyAxis.pixelEnd, 500.0f);
    EXPECT_EQ(view->rangeButton.getBounds(), juce::Rectangle<int>(466, 2, 32, 16));

    struct Case
    {
        double min, max, expectedMax;
    };
    // The last two cases have a maximum that is not above the minimum; the axis then ends 0.01
    // above the minimum, so 2000 and 500 give 2000 to 2000.01.
    const Case cases[] { { 20.0, 20000.0, 20000.0 }, { 100.0, 400.0, 400.0 }, { 1000.0, 1000.0, 1000.01 },
                         { 2000.0, 500.0, 2000.01 } };
    auto range = analyzer().getChildWithName(ids::freqrange);
    for (const auto& c : cases)
    {
        // The two writes reach the view one after the other, so it passes through mixed ranges:
        // between the second and third case it sees a minimum of 1000 with the old maximum of 400.
        range.setProperty(ids::min, c.min, nullptr);
        range.setProperty(ids::max, c.max, nullptr);
        EXPECT_DOUBLE_EQ(view->frequencyAxis.minimum, c.min);
        EXPECT_NEAR(view->frequencyAxis.maximum, c.expectedMax, 1e-9) << "max above min";

        // About one point per 1.03 px, from min to one step short of max.
        const auto& points = view->frequencyPoints;
        // 500 * 0.97087383 + 0.5 is 485.9, cut to 485 points. The count is asserted because the
        // indices below depend on it.
        ASSERT_EQ((int) points.size(), (int) (500.0f * 0.97087383f + 0.5f));
        // The points are spaced by a constant ratio. For 100 to 400 Hz, point 161 of 485 is 100 *
        // 4^(161/485), about 158.4 Hz, and the last, 484, is about 398.9 Hz. Dividing by n and not
        // n - 1 is what keeps the last point below the maximum.
        const double n = (double) points.size();
        for (const size_t i : { (size_t) 0, points.size() / 3, points.size() - 1 })
            EXPECT_NEAR(points[i], c.min * std::pow(c.expectedMax / c.min, (double) i / n), c.min * 1e-4) << i;
    }

    // The level axis keeps the same rule as the frequency axis: -70 is below -60, so the maximum
    // becomes -60 + 0.01 = -59.99.
    auto gain = analyzer().getChildWithName(ids::gainrange);
    gain.setProperty(ids::min, -60.0, nullptr);
    gain.setProperty(ids::max, -70.0, nullptr);
    EXPECT_DOUBLE_EQ(view->spectrumAxis.minimum, -60.0);
    EXPECT_NEAR(view->spectrumAxis.maximum, -59.99, 1e-9);

    // Damaged ranges from a state keep the axes usable (a positive, finite frequency minimum).
    range.setProperty(ids::min, std::numeric_limits<double>::quiet_NaN(), nullptr);
    range.setProperty(ids::max, -5.0, nullptr);
    EXPECT_GT(view->frequencyAxis.minimum, 0.0);
    // A logarithmic axis has no usable scale for a minimum that is NaN, zero or negative, and a
    // bad scale would carry on into the frequency points.
    EXPECT_TRUE(std::isfinite(view->frequencyAxis.scale));
    for (const auto p : view->frequencyPoints)
        ASSERT_TRUE(std::isfinite(p) && p > 0.0f);
}

TEST_F(FrequencyViewTest, FilterRangeAnimatesOver250MsWhileShownAndJumpsWhileHidden)
{
    analyzer().setProperty(ids::filterviewrange, 40.0, nullptr);
    EXPECT_EQ(view->rangeButton.getButtonText(), "40dB") << "the text changes at once";
    EXPECT_DOUBLE_EQ(view->gainAxis.maximum, 20.0) << "the axis follows in the periodic step";

    std::vector<double> seen;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Until the target is reached (or long after the animation's 250 ms, on a loaded machine).
    while (seen.empty() || (seen.back() != 40.0 && juce::Time::getMillisecondCounterHiRes() - start < 3000.0))
    {
        // The steps are made by hand with about 15 ms between them, which leaves room for some
        // sixteen of them in 250 ms.
        view->timerUpdate();
        seen.push_back(view->gainAxis.maximum);
        EXPECT_DOUBLE_EQ(view->gainAxis.minimum, -view->gainAxis.maximum);
        pump(15);
    }
    EXPECT_DOUBLE_EQ(seen.back(), 40.0);
    // Together with the last value being 40, a sorted sequence rules out both a step back and an
    // overshoot.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The margins of 0.5 keep the resting values 20 and 40, and steps very close to them, out of
    // the count.
    const auto between = std::count_if(seen.begin(), seen.end(), [](double v) { return v > 20.5 && v < 39.5; });
    EXPECT_GE(between, 3) << "in steps of the timer, not at once";
    // The tolerance of zero demands equality: after the range change the overlay's curve still has
    // one value for each frequency point.
    EXPECT_NEAR((double) view->overlays[0]->response.size(), (double) view->frequencyPoints.size(), 0.0);

    view->setVisible(false);
    analyzer().setProperty(ids::filterviewrange, 10.0, nullptr);
    EXPECT_DOUBLE_EQ(view->gainAxis.maximum, 10.0) << "hidden: at once";
    EXPECT_EQ(view->rangeButton.getButtonText(), "10dB");
    // A fraction stays in the text, while whole ranges are shown without a decimal place.
    analyzer().setProperty(ids::filterviewrange, 4.5, nullptr);
    EXPECT_EQ(view->rangeButton.getButtonText(), "4.5dB");

    // A damaged value does not start an animation that never ends.
    analyzer().setProperty(ids::filterviewrange, -3.0, nullptr);
    // Only the order of the two ends is required here, not a particular replacement for -3.
    EXPECT_LT(view->gainAxis.minimum, view->gainAxis.maximum);
    // The infinite value arrives while the view is hidden. Showing it and running one step then
    // makes sure that no animation carries the value onto the axis.
    analyzer().setProperty(ids::filterviewrange, std::numeric_limits<double>::infinity(), nullptr);
    view->setVisible(true);
    view->timerUpdate();
    EXPECT_TRUE(std::isfinite(view->gainAxis.maximum));
}

TEST_F(FrequencyViewTest, RangeMenuWritesTheChosenRangeWithOneUndoStep)
{
    // The gesture covers both opening the menu and choosing from it, so the write ends up in one
    // undo step.
    startGesture();
    input::click(view->rangeButton, input::centreOf(view->rangeButton));
    const auto thin = juce::String::fromUTF8("\xe2\x80\x89");
    // The [x] marks the current range. The menu's texts have a thin space before the unit, whereas
    // the button itself reads "20dB" without one.
    EXPECT_EQ(menuTexts().joinIntoString("|"), "Filter View Range|10" + thin + "dB|[x]20" + thin + "dB|40" + thin + "dB");
    ASSERT_TRUE(chooseMenuItem("40" + thin + "dB"));
    EXPECT_DOUBLE_EQ((double) analyzer().getProperty(ids::filterviewrange), 40.0);
    finishGesture();
    expectOneUndoStep(analyzer(), ids::filterviewrange, 20.0);
}

//==================================================================================================
// Spectrum intake

TEST_F(FrequencyViewTest, SpectraAreCopiedFromTheirChildren)
{
    // A ramp from -60 to -20.1 makes each value different, so a copy that is shifted or cut short
    // shows at index 399.
    std::vector<float> values(400);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = -60.0f + 0.1f * (float) i;
    auto pre = spectrum(ids::anlzdatapre);
    pre.setProperty(ids::vd, levels(values), nullptr);
    // Asserted, because the next line reads index 399 of the buffer.
    ASSERT_EQ(view->spectrumPre.size, 400);
    EXPECT_FLOAT_EQ(view->spectrumPre[399], values[399]);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(view->spectrumPre.data) % 64, 0u) << "64-byte aligned";

    pre.setProperty(ids::vd, "not a block", nullptr);
    EXPECT_EQ(view->spectrumPre.size, 400) << "a value that is no memory block leaves the copy";
    pre.setProperty(ids::vd, levels({ -1.0f, -2.0f }), nullptr);
    // The size follows the new block, 8 bytes for two floats; nothing of the 400 earlier values
    // still counts.
    EXPECT_EQ(view->spectrumPre.size, 2);

    // Each child into its own buffer; the second-channel twins are not drawn.
    spectrum(ids::anlzdatadynb).setProperty(ids::vd, levels({ -7.0f }), nullptr);
    // The blocks have different lengths, so a mix-up would show: had these three values gone into
    // the drawn output buffer, its size would be 3 and not 0.
    spectrum(ids::anlzdatapost1).setProperty(ids::vd, levels({ -9.0f, -9.0f, -9.0f }), nullptr);
    EXPECT_EQ(view->spectrumDynB.size, 1);
    EXPECT_FLOAT_EQ(view->spectrumDynB[0], -7.0f);
    EXPECT_EQ(view->spectrumPost.size, 0);
}

TEST_F(FrequencyViewTest, SpectrumCopyWaitsForTheViewsOwnLock)
{
    std::atomic<bool> locked { false }, released { false };
    // Holds the lock for 150 ms and sets released while still holding it, so whoever gets the lock
    // afterwards must see true.
    std::thread holder([&] {
        const juce::ScopedLock lock(view->spectrumLock);
        locked = true;
        juce::Thread::sleep(150);
        released = true;
    });
    // Without this wait the main thread could reach the lock first, and the test would prove
    // nothing.
    while (! locked)
        juce::Thread::yield();
    // The view's listener runs on this thread inside setProperty, so the copy is complete when the
    // call returns.
    spectrum(ids::anlzdatapost).setProperty(ids::vd, levels(std::vector<float>(400, -30.0f)), nullptr);
    // An EXPECT, not an ASSERT: returning before the join would destroy a joinable std::thread,
    // which terminates the process.
    EXPECT_TRUE(released.load()) << "the copy was made while another holder had the view's lock";
    holder.join();
    EXPECT_EQ(view->spectrumPost.size, 400);
}

// The audio thread never takes the view's lock: blocks keep being processed (the analyzers fed)
// while paint holds it.
TEST_F(FrequencyViewTest, AudioRunsWhilePaintHoldsTheSpectrumLock)
{
    processor().periodicUpdate(); // the output analyzer is shown and takes blocks
    std::atomic<int> blocks { 0 };
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        while (! stop)
        {
            // The buffer is filled anew for each block, because processBlock writes its output
            // over the input.
            for (int i = 0; i < 512; ++i)
                buffer.setSample(0, i, 0.3f * std::sin(0.05f * (float) i)), buffer.setSample(1, i, buffer.getSample(0, i));
            processor().processBlock(buffer, midi);
            ++blocks;
        }
    });

    int during = 0;
    {
        const juce::ScopedLock lock(view->spectrumLock);
        // Read after the lock is taken, so that only blocks finished while it is held are counted.
        const int before = blocks;
        const auto start = juce::Time::getMillisecondCounter();
        // The time limit ends the loop if the audio thread stands still; the count below then
        // fails instead of the test hanging.
        while (blocks - before < 20 && juce::Time::getMillisecondCounter() - start < 10000)
            render(*view, 1.25f); // painting takes the (re-entrant) lock again on this thread
        during = blocks - before;
    }
    // The lock has been released by the end of the scope above. Joining while holding it would
    // deadlock if the audio thread were waiting for it.
    stop = true;
    audio.join();
    EXPECT_GE(during, 20);
}

//==================================================================================================
// Drawing

TEST_F(FrequencyViewTest, FlatSpectrumIsDrawnAtItsLevelAndTiltedAbout1kHz)
{
    // With one fill left in the picture, its top row in a column can be compared directly with the
    // level expected there.
    showOutputOnly();
    spectrum(ids::anlzdatapost).setProperty(ids::vd, levels(std::vector<float>(400, -20.0f)), nullptr);

    struct Case
    {
        int tilt;
        float dbPerOctave;
    };
    for (const Case c : { Case { 0, 0.0f }, Case { 1, 3.0103f }, Case { 2, 4.51545f }, Case { 3, 6.0206f } })
    {
        analyzer().setProperty(ids::analyzertilt, c.tilt, nullptr);
        const auto image = render(*view);
        for (const float f : { 250.0f, 1000.0f, 2000.0f, 4000.0f })
        {
            const int x = (int) view->frequencyAxis.valueToPixel(f);
            // The tilt turns about 1000 Hz, where log2 is 0 and the level stays -20. With 3.0103
            // dB per octave, 4000 Hz is two octaves up and gives -13.98, and 250 Hz is two down
            // and gives -26.02.
            const float level = -20.0f + c.dbPerOctave * std::log2(f / 1000.0f);
            const float expected = view->spectrumAxis.valueToPixel(level);
            EXPECT_NEAR((float) topOfFill(image, x), expected, 1.0f) << "tilt " << c.tilt << " at " << f << " Hz";
        }
    }
}

TEST_F(FrequencyViewTest, ABrokenValueDrawsASpikeAndLeavesTheRestOfTheSpectrum)
{
    showOutputOnly();
    std::vector<float> values(400, -20.0f);
    // 400 values over 500 px are 1.25 px apart, so these two lie at x = 250 and x = 375.
    values[200] = std::numeric_limits<float>::quiet_NaN();
    values[300] = std::numeric_limits<float>::infinity();
    spectrum(ids::anlzdatapost).setProperty(ids::vd, levels(values), nullptr);
    // Rendered at twice the size, so expected rows and columns are doubled as well.
    const auto image = render(*view, 2.0f);
    const float expected = 2.0f * view->spectrumAxis.valueToPixel(-20.0f);
    // The columns keep at least 25 px away from both broken values; 350 is the closest, next to
    // 375.
    for (const int x : { 100, 200, 350, 450 })
        EXPECT_NEAR((float) topOfFill(image, 2 * x + 1), expected, 2.0f) << x;
    // At x = 250 (point 200 of 400) the fill reaches far above the level.
    int highest = image.getHeight();
    // In the doubled image x = 250 is column 500. A few columns on both sides are searched as
    // well, and the smallest row is the highest point.
    for (int x = 495; x <= 505; ++x)
        if (const int top = topOfFill(image, x); top >= 0)
            highest = juce::jmin(highest, top);
    EXPECT_LT(highest, (int) expected / 2);
    // The last value spreads flat to the right edge; 400 values span the width.
    EXPECT_NEAR((float) topOfFill(image, 999), expected, 2.0f);
}

TEST_F(FrequencyViewTest, InputAndOutputTogetherShowWhereTheyDiffer)
{
    // Three pure colours lie so far apart that the tolerance of 30 used below cannot confuse them.
    const juce::Colour in { 0xff00ff00 }, out { 0xffff0000 }, both { 0xff0000ff };
    setColour(ids::signalin, in);
    setColour(ids::signalout, out);
    setColour(ids::signalinout, both);
    setColour(ids::channelcenter, juce::Colours::transparentBlack);
    analyzer().setProperty(ids::analyzerpreenabled, true, nullptr);
    analyzer().setProperty(ids::analyzerpostenabled, true, nullptr);

    // True if at least one pixel of the picture comes close to the colour, wherever it lies.
    const auto has = [](const juce::Image& image, juce::Colour c) {
        return ! boundsWhere(image, [c](juce::Colour p) { return closeColours(p, c, 30); }).isEmpty();
    };

    // Within 0.25 px everywhere: only the common area.
    std::vector<float> a(400, -30.0f), b(400, -30.02f);
    // 80 dB over a little less than 250 px is about 3 px per dB, so the gap of 0.02 dB is only
    // about 0.06 px.
    spectrum(ids::anlzdatapre).setProperty(ids::vd, levels(a), nullptr);
    spectrum(ids::anlzdatapost).setProperty(ids::vd, levels(b), nullptr);
    auto image = render(*view);
    EXPECT_TRUE(has(image, both));
    EXPECT_FALSE(has(image, in));
    EXPECT_FALSE(has(image, out));

    // Input louder on the left half, output louder on the right half.
    for (int i = 0; i < 400; ++i)
    {
        a[(size_t) i] = i < 200 ? -20.0f : -40.0f;
        b[(size_t) i] = i < 200 ? -40.0f : -20.0f;
    }
    spectrum(ids::anlzdatapre).setProperty(ids::vd, levels(a), nullptr);
    spectrum(ids::anlzdatapost).setProperty(ids::vd, levels(b), nullptr);
    image = render(*view);
    // -30 lies between the two levels of -20 and -40, so only the louder spectrum covers this row;
    // -55 lies under both.
    const int mid = (int) view->spectrumAxis.valueToPixel(-30.0f);
    const int low = (int) view->spectrumAxis.valueToPixel(-55.0f);
    EXPECT_TRUE(closeColours(colourAt(image, 100, mid), in, 30)) << "input louder: the input colour";
    EXPECT_TRUE(closeColours(colourAt(image, 400, mid), out, 30)) << "output louder: the output colour";
    EXPECT_TRUE(closeColours(colourAt(image, 100, low), both, 30)) << "below both: the common area";
    EXPECT_TRUE(closeColours(colourAt(image, 400, low), both, 30));
    // The regions meet at the crossing: between the points 199 and 200 no third colour.
    const int crossingX = (int) (199.5f * 500.0f / 400.0f);
    // Halfway between the two points is 199.5 * 1.25 = 249.4, so column 249 is tested. The low row
    // is used because both spectra cover it even where they cross.
    EXPECT_TRUE(closeColours(colourAt(image, crossingX, low), both, 30));
}

TEST_F(FrequencyViewTest, SineThroughThePlugInPeaksAtItsFrequency)
{
    showOutputOnly();

    // While the wide area shows another display the spectrum is not read out.
    auto post = spectrum(ids::anlzdatapost);
    // A first read-out takes three steps: one pass shows the analyzer, the blocks then fill it,
    // and a second pass publishes the spectrum.
    processor().periodicUpdate();
    processSine(40, 440.0, 0.5f);
    processor().periodicUpdate();
    const auto published = post[ids::timestamp];
    // If nothing had been published, two void timestamps would compare equal below and the test
    // would pass for the wrong reason.
    ASSERT_FALSE(published.isVoid());
    processor().getParams().setProperty(ids::widescopetab, 1, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        // Fresh audio goes in before each pass, so the unchanged timestamp cannot be put down to a
        // lack of new blocks.
        processSine(40, 440.0, 0.5f);
        processor().periodicUpdate();
    }
    EXPECT_EQ(post[ids::timestamp], published) << "no read-out for a hidden spectrum";
    processor().getParams().setProperty(ids::widescopetab, 0, nullptr);

    processor().periodicUpdate(); // the read-out pass shows the analyzer, which then takes blocks
    for (const double sine : { 440.0, 3000.0 })
    {
        // Nothing is reset between the two sines, so the peak at 3000 Hz must also stand higher
        // than what is left of 440 Hz.
        processSine(120, sine, 0.5f);
        processor().periodicUpdate();
        ASSERT_EQ(view->spectrumPost.size, 400) << "the timer pass published the output spectrum";

        const auto image = render(*view);
        // Starting at the image height lets the first filled column win; with equal tops the
        // leftmost column is kept.
        int peakX = -1, peakTop = image.getHeight();
        for (int x = 0; x < image.getWidth(); ++x)
            if (const int top = topOfFill(image, x); top >= 0 && top < peakTop)
            {
                peakTop = top;
                peakX = x;
            }
        ASSERT_GE(peakX, 0);
        // Half a pixel is added to take the frequency at the middle of the column, not at its left
        // edge.
        const double atPeak = view->frequencyAxis.pixelToValue((float) peakX + 0.5f);
        // The distance is measured in octaves, which makes it equally strict at both frequencies:
        // 0.05 is about 3.5 percent, or roughly 425 to 455 Hz around 440.
        EXPECT_LT(std::abs(std::log2(atPeak / sine)), 0.05) << "peak drawn at " << atPeak << " Hz";
    }
}

TEST_F(FrequencyViewTest, LevelGridOnlyWhileASpectrumIsShown)
{
    // Renders first, because the labels are read as the latest paint left them. The limits on x
    // and y pick out labels near the left edge and above row 200.
    const auto leftLabels = [this] {
        render(*view);
        return std::count_if(view->labels.begin(), view->labels.end(),
                             [](const auto& l) { return l.area.getX() < 30.0f && l.area.getY() < 200.0f; });
    };
    EXPECT_GT(leftLabels(), 0) << "the output spectrum is on by default";
    analyzer().setProperty(ids::analyzerpostenabled, false, nullptr);
    EXPECT_EQ(leftLabels(), 0) << "no spectrum, no level grid (the cached grid was dropped)";
}

//==================================================================================================
// Selection and scrolling

TEST_F(FrequencyViewTest, RubberBandSelectsTheBandsInsideWithOneUndoStep)
{
    // Bands at 250, 1000 and 4000 Hz, all at 0 dB.
    for (int i = 0; i < 3; ++i)
        band(i).setProperty(ids::selected, i == 0, nullptr);
    // Gives the drag corners as frequency and gain, so the rectangles keep their meaning if the
    // layout changes.
    const auto px = [this](double f, double g) {
        return juce::Point<float>(view->frequencyAxis.valueToPixel(f), view->gainAxis.valueToPixel(g));
    };

    startGesture();
    // The rectangle spans 600 to 1600 Hz and -8 to 8 dB. It holds the band at 1000 Hz and 0 dB,
    // while 250 and 4000 Hz lie outside.
    input::drag(*view, px(600.0, 8.0), px(1600.0, -8.0));
    EXPECT_FALSE(view->dragging);
    EXPECT_EQ((bool) band(0)[ids::selected], false) << "a press without Shift deselects";
    EXPECT_EQ((bool) band(1)[ids::selected], true) << "inside the rectangle";
    EXPECT_EQ((bool) band(2)[ids::selected], false);
    finishGesture();
    // Deselecting band 0 and selecting band 1 belong to the same step, so this single undo reverts
    // both.
    expectOneUndoStep(band(1), ids::selected, false);
    EXPECT_TRUE((bool) band(0)[ids::selected]) << "the undo brings the old selection back";

    // With Shift the bands selected before stay selected.
    input::holdKeys(juce::ModifierKeys::shiftModifier);
    // After the undo only band 0 is selected. This rectangle holds the 4000 Hz band, so bands 0
    // and 2 end up selected.
    input::drag(*view, px(3000.0, 8.0), px(5000.0, -8.0));
    input::releaseKeys();
    EXPECT_TRUE((bool) band(0)[ids::selected]);
    EXPECT_FALSE((bool) band(1)[ids::selected]);
    EXPECT_TRUE((bool) band(2)[ids::selected]);

    // A drag of 2 px or less is a click: no rubber band, everything deselected.
    input::drag(*view, px(300.0, 10.0), px(300.0, 10.0) + juce::Point<float>(1.0f, 1.0f), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE((bool) band(i)[ids::selected]) << i;
}

TEST_F(FrequencyViewTest, AutoScrollAtTheEdgesKeepsTheWidthAndStaysOutOfTheUndoHistory)
{
    const auto& range = dvfx::pr::frequency;
    auto freq = analyzer().getChildWithName(ids::freqrange);
    // Scrolling shifts both ends by the same amount on the normalised 0 to 1 scale, not in Hz, so
    // the width has to be compared there.
    const auto normalised = [&] {
        return std::pair<float, float>(range.convertTo0to1((float) (double) freq[ids::min]),
                                       range.convertTo0to1((float) (double) freq[ids::max]));
    };

    struct Case
    {
        double min, max;
        int x;
        bool scrolls;
    };
    // The margins are 16 px wide: x = 16 does nothing while 15 scrolls, and so does 485 on the
    // right. The last two ranges begin near the ends of the scale, where the shift may be cut
    // short.
    const Case cases[] { { 100.0, 1000.0, 250, false }, { 100.0, 1000.0, 16, false }, { 100.0, 1000.0, 15, true },
                         { 100.0, 1000.0, 485, true }, { 11.0, 500.0, 3, true }, { 2000.0, 29000.0, 499, true } };
    for (const auto& c : cases)
    {
        freq.setProperty(ids::min, c.min, nullptr);
        freq.setProperty(ids::max, c.max, nullptr);
        const auto [lo, hi] = normalised();
        // Cleared so that canUndo afterwards speaks for the autoScroll call alone.
        undoManager().clearUndoHistory();
        EXPECT_EQ(view->autoScroll(c.x, 100, 16, 10), c.scrolls) << c.x;
        EXPECT_FALSE(undoManager().canUndo());
        const auto [newLo, newHi] = normalised();
        if (! c.scrolls)
        {
            EXPECT_FLOAT_EQ(newLo, lo);
            continue;
        }
        EXPECT_NEAR(newHi - newLo, hi - lo, 1e-4f) << "the span stays";
        const float step = (hi - lo) * 0.05f;
        // One step is a twentieth of the span, held so that neither end leaves 0 to 1. With a span
        // of 0.3 the step is 0.015, and the lower end can go no higher than 0.7.
        const float expectedLo = c.x < 16 ? juce::jmax(0.0f, lo - step) : juce::jmin(1.0f - (hi - lo), lo + step);
        EXPECT_NEAR(newLo, expectedLo, 1e-4f) << c.min << " .. " << c.max << " at " << c.x;
        EXPECT_NEAR(view->frequencyAxis.minimum, (double) freq[ids::min], 1e-4) << "the axis follows";
    }

    // A rubber band dragged into the left margin scrolls the view.
    freq.setProperty(ids::min, 200.0, nullptr);
    freq.setProperty(ids::max, 2000.0, nullptr);
    input::drag(*view, { 200.0f, 100.0f }, { 4.0f, 100.0f });
    // Only the direction is tested: x = 4 is inside the left margin, so the minimum must have
    // dropped, by whatever amount.
    EXPECT_LT((double) freq[ids::min], 200.0);
}

TEST_F(FrequencyViewTest, TheBKeyIsConsumed)
{
    // In JUCE, true from keyPressed ends the handling of the key, while false passes it on to the
    // parent components, as Escape and other keys need here.
    EXPECT_TRUE(view->keyPressed(juce::KeyPress('b')));
    EXPECT_FALSE(view->keyPressed(juce::KeyPress('c')));
    EXPECT_FALSE(view->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
}

} // namespace
