// The band curves: the drawn response of each kind of band against the magnitude of the band's
// own processing node, the modulation extremes a curve steps through, the sum of the bands, the
// position colours and the mirrored curve, and hostile band values from a state.

#include "gui/views/support/FrequencyViewFixture.h"

#include "dvfx/core/SmoothedParams.h"
#include "dvfx/dsp/FilterProc.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/views/FrequencyView.h"
#include "product/views/FrequencyViewFilter.h"

#include <cmath>
#include <limits>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

class BandCurveTest : public WithFrequencyView
{
protected:
    dvfx::FilterProc& node(int i) { return *processor().getFilterProcForTree(band(i)); }

    // The band's curve drawn alone into a transparent picture, `scale` pixels per view pixel.
    juce::Image curvePicture(FrequencyViewFilter& o, float scale = 4.0f)
    {
        juce::Image image(juce::Image::ARGB, juce::roundToInt((float) view->getWidth() * scale),
                          juce::roundToInt((float) view->getHeight() * scale), true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        o.drawResponse(g);
        return image;
    }

    // The alpha-weighted centre row of a column, in view pixels (NaN for an empty column).
    static float centreRow(const juce::Image& image, float viewX, float scale = 4.0f)
    {
        const int x = (int) (viewX * scale);
        double sum = 0.0, weight = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const double a = colourAt(image, x, y).getFloatAlpha();
            sum += a * ((double) y + 0.5);
            weight += a;
        }
        return weight > 0.0 ? (float) (sum / weight / scale) : std::numeric_limits<float>::quiet_NaN();
    }

    // The slot's modulation range as the audio thread would have left it: a block that ended at
    // lo, a display pass's restart, then a block whose offsets went from lo to hi.
    void modulate(int slot, float lo, float hi)
    {
        auto& readout = node(0).getSmoothedParams()[slot].modulationReadout;
        readout.record(lo, lo, lo);
        readout.restart();
        readout.record(lo, lo, hi);
    }

    // One refresh of a modulated curve as the view makes it: recompute, then paint.
    void refresh(FrequencyViewFilter& o)
    {
        o.update(true);
        juce::Image scratch(juce::Image::ARGB, 8, 8, true);
        juce::Graphics g(scratch);
        o.paint(g);
    }
};

//==================================================================================================
struct ResponseCase
{
    const char* name;
    int type;
    double freq, gain, bw, poles, slope, bass, middle, treble;
};

const ResponseCase responseCases[] {
    { "peak", 2, 1000.0, 9.0, 1.5, 2.0, 12.0, 5.0, 5.0, 5.0 },
    { "narrow peak, 4 poles", 2, 3000.0, -12.0, 0.4, 4.0, 12.0, 5.0, 5.0, 5.0 },
    { "low shelf", 5, 300.0, 8.0, 1.0, 2.0, 12.0, 5.0, 5.0, 5.0 },
    { "high shelf", 6, 4000.0, -10.0, 1.0, 2.0, 12.0, 5.0, 5.0, 5.0 },
    { "low pass", 0, 2000.0, 0.0, 1.0, 2.0, 12.0, 5.0, 5.0, 5.0 },
    { "high pass, 4 poles", 1, 400.0, 0.0, 1.0, 4.0, 12.0, 5.0, 5.0, 5.0 },
    { "band pass", 4, 1200.0, 6.0, 2.0, 2.0, 12.0, 5.0, 5.0, 5.0 },
    { "variable slope low pass", 8, 1500.0, 0.0, 1.0, 2.0, 18.0, 5.0, 5.0, 5.0 },
    { "tone stack vintage 1", 9, 1000.0, 6.0, 1.0, 2.0, 12.0, 8.0, 3.0, 6.0 },
    { "tone stack modern", 12, 1000.0, 0.0, 1.0, 2.0, 12.0, 2.0, 7.0, 9.0 },
};

// The curve drawn for a band lies within a pixel of the magnitude of the filter the band's node
// runs on the audio, at frequencies across the range.
TEST_F(BandCurveTest, DrawnResponseEqualsTheNodesMagnitude)
{
    auto range = analyzer().getChildWithName(ids::freqrange);
    range.setProperty(ids::min, 30.0, nullptr);
    range.setProperty(ids::max, 16000.0, nullptr);
    const float probes[] { 60.0f, 150.0f, 400.0f, 900.0f, 1300.0f, 2500.0f, 5000.0f, 11000.0f };

    for (const auto& c : responseCases)
    {
        setBand(0, { { ids::type, c.type }, { ids::freq, c.freq }, { ids::gain, c.gain }, { ids::bw, c.bw },
                     { ids::poles, c.poles }, { ids::slope, c.slope }, { ids::bass, c.bass }, { ids::middle, c.middle },
                     { ids::treble, c.treble }, { ids::enabled, true } });
        processSine(60, 440.0, 0.01f); // the node takes the settings over, fades and designs

        const auto* instance = node(0).getCurrentFilter();
        ASSERT_NE(instance, nullptr) << c.name;
        ASSERT_NE(instance->filter, nullptr);
        // One frequency per query: a list is moved onto the peak of some types at its nearest entry.
        std::vector<float> magnitudes;
        for (const float f : probes)
        {
            std::vector<float> one { f };
            instance->filter->getMagnitudes(one);
            magnitudes.push_back(one[0]);
        }

        const auto picture = curvePicture(overlay(0));
        int checked = 0;
        for (size_t k = 0; k < magnitudes.size(); ++k)
        {
            if (std::abs(magnitudes[k]) > 18.0f)
                continue; // beyond the shown +-20 dB
            const float x = view->frequencyAxis.valueToPixel(probes[k]);
            const float expected = view->gainAxis.valueToPixel(magnitudes[k]);
            EXPECT_NEAR(centreRow(picture, x), expected, 1.0f)
                << c.name << " at " << probes[k] << " Hz (node " << magnitudes[k] << " dB)";
            ++checked;
        }
        EXPECT_GE(checked, 4) << c.name;
    }
}

TEST_F(BandCurveTest, SumOfTheEnabledBandsIsDrawnAndWeightedForStereoModes)
{
    setBand(0, { { ids::type, 2 }, { ids::freq, 500.0 }, { ids::gain, 6.0 }, { ids::enabled, true } });
    setBand(1, { { ids::type, 2 }, { ids::freq, 500.0 }, { ids::gain, 4.0 }, { ids::enabled, true } });
    setBand(2, { { ids::type, 2 }, { ids::freq, 500.0 }, { ids::gain, 9.0 }, { ids::enabled, false } });
    render(*view);
    const auto& sum = view->bandSum;
    ASSERT_EQ(sum.size(), view->frequencyPoints.size());
    size_t at500 = 0;
    while (at500 + 1 < sum.size() && view->frequencyPoints[at500] < 500.0f)
        ++at500;
    const auto& a = overlay(0).getResponse()[at500];
    const auto& b = overlay(1).getResponse()[at500];
    EXPECT_NEAR(sum[at500].first, a.first + b.first, 1e-4f) << "the disabled band adds nothing";
    EXPECT_NEAR(sum[at500].first, 10.0f, 0.2f);

    band(1).setProperty(ids::stereomode, 1, nullptr);
    render(*view);
    EXPECT_NEAR(view->bandSum[at500].first, a.first + 0.5f * b.first, 1e-4f) << "a band on one channel counts half";
}

//==================================================================================================
// Modulation: the semitone range of a Peak band at 1000 Hz spans 24 semitones, 200 px at 100 px
// per octave, far above 12 px: the refreshes show its two extremes in turn, the maximum first.
TEST_F(BandCurveTest, VisibleModulationRangesAreShownExtremeByExtreme)
{
    auto range = analyzer().getChildWithName(ids::freqrange);
    range.setProperty(ids::min, 100.0, nullptr);
    range.setProperty(ids::max, 3200.0, nullptr); // 5 octaves over 500 px
    ASSERT_NEAR(view->frequencyAxis.scale, 100.0, 1e-9);
    setBand(0, { { ids::type, 2 }, { ids::freq, 1000.0 }, { ids::gain, 3.0 }, { ids::enabled, true } });
    auto& o = overlay(0);

    modulate(dvfx::FilterProc::frequencyNote, -12.0f, 12.0f);
    std::vector<double> shown;
    for (int i = 0; i < 4; ++i)
    {
        refresh(o);
        shown.push_back(o.filter->frequency);
    }
    EXPECT_NEAR(shown[0], 2000.0, 1e-6);
    EXPECT_NEAR(shown[1], 500.0, 1e-6);
    EXPECT_NEAR(shown[2], 2000.0, 1e-6);

    // Two visible ranges: the first alternates fastest.
    modulate(dvfx::FilterProc::gainDb, -6.0f, 6.0f);
    o.cornerCounter = 0;
    std::vector<std::pair<double, double>> corners;
    for (int i = 0; i < 4; ++i)
    {
        refresh(o);
        corners.emplace_back(o.filter->frequency, o.filter->gain);
    }
    const std::vector<std::pair<double, double>> expected { { 2000.0, 9.0 }, { 500.0, 9.0 }, { 2000.0, -3.0 }, { 500.0, -3.0 } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(corners[i].first, expected[i].first, 1e-6) << i;
        EXPECT_NEAR(corners[i].second, expected[i].second, 1e-6) << i;
    }

    // Ranges too narrow to see: the offset of larger magnitude, no alternation. At about 6 px per
    // dB a range of 0.5 .. 0.6 dB spans less than a pixel.
    modulate(dvfx::FilterProc::frequencyNote, 0.0f, 0.0f);
    struct Narrow
    {
        float lo, hi;
        double gain; // 3 dB + the chosen offset
    };
    for (const Narrow n : { Narrow { 0.5f, 0.6f, 3.6 }, Narrow { -0.7f, 0.2f, 2.3 }, Narrow { -0.004f, 0.004f, 3.004 } })
    {
        modulate(dvfx::FilterProc::gainDb, n.lo, n.hi);
        refresh(o);
        const double first = o.filter->gain;
        refresh(o);
        EXPECT_NEAR(first, n.gain, 1e-5) << n.lo << " .. " << n.hi;
        EXPECT_EQ(o.filter->gain, first) << "not visible: no alternation";
    }
    // A small range centred on zero counts as visible: both extremes show.
    modulate(dvfx::FilterProc::gainDb, -0.004f, 0.007f);
    refresh(o);
    const double g1 = o.filter->gain;
    refresh(o);
    EXPECT_NEAR(std::abs(o.filter->gain - g1), 0.011, 1e-5);

    // An offset beyond the top frequency draws the band at 25000 Hz.
    modulate(dvfx::FilterProc::gainDb, 0.0f, 0.0f);
    setBand(0, { { ids::freq, 20000.0 } });
    modulate(dvfx::FilterProc::frequencyNote, 0.0f, 24.0f);
    o.cornerCounter = 0;
    refresh(o);
    EXPECT_DOUBLE_EQ(o.filter->frequency, 25000.0);
}

TEST_F(BandCurveTest, ATimestampThatGrewRecomputesTheCurve)
{
    setBand(0, { { ids::type, 2 }, { ids::freq, 1000.0 }, { ids::gain, 6.0 }, { ids::enabled, true } });
    auto& o = overlay(0);
    modulate(dvfx::FilterProc::gainDb, 0.0f, 6.0f); // a modulation the curve has not shown yet
    const double before = o.filter->gain;
    o.update(false);
    EXPECT_EQ(o.filter->gain, before) << "same timestamp: the curve stays";
    band(0).setProperty(ids::timestamp, (double) band(0)[ids::timestamp] + 1.0, nullptr);
    EXPECT_NEAR(o.filter->gain, 12.0, 1e-6) << "a grown timestamp: recomputed with the modulation";
}

//==================================================================================================
TEST_F(BandCurveTest, PositionColoursDisabledAndSelectedLooks)
{
    const std::pair<int, juce::Identifier> colours[] { { 0, ids::filterinput },   { 1, ids::filtershaperin },
                                                       { 2, ids::filtershaperout }, { 3, ids::filterdirect },
                                                       { 4, ids::filteroutput },   { 5, ids::filterdynamicsin },
                                                       { 6, ids::filterinput },    { 7, ids::filterdynamicsbin } };
    for (const auto& [position, id] : colours)
    {
        band(0).setProperty(ids::position, position, nullptr);
        EXPECT_EQ(overlay(0).getPositionColour(), editor().getColor(id.toString())) << position;
    }
    for (const double other : { 8.0, -1.0, nan })
    {
        band(0).setProperty(ids::position, other, nullptr);
        EXPECT_EQ(overlay(0).getPositionColour(), juce::Colour(0xff808080)) << other;
    }

    // A disabled band: the same hue and brightness, half the saturation.
    setColour(ids::filteroutput, juce::Colour(0xffff0000));
    setBand(0, { { ids::type, 2 }, { ids::freq, 1000.0 }, { ids::gain, 10.0 }, { ids::position, 4 },
                 { ids::enabled, false }, { ids::selected, false } });
    const float x = view->frequencyAxis.valueToPixel(1000.0);
    const int y = (int) (view->gainAxis.valueToPixel(10.0) * 4.0f);
    auto picture = curvePicture(overlay(0));
    const auto drawn = colourAt(picture, (int) (x * 4.0f), y);
    EXPECT_NEAR(drawn.getSaturation(), 0.5f, 0.05f);
    EXPECT_NEAR(drawn.getHue(), 0.0f, 0.02f);

    // Selected: the area down to 0 dB shaded at half the colour's alpha.
    setBand(0, { { ids::enabled, true }, { ids::selected, true } });
    picture = curvePicture(overlay(0));
    const int between = (int) (view->gainAxis.valueToPixel(5.0) * 4.0f);
    EXPECT_NEAR(colourAt(picture, (int) (x * 4.0f), between).getFloatAlpha(), 0.5f, 0.02f);
    setBand(0, { { ids::selected, false } });
    picture = curvePicture(overlay(0));
    EXPECT_EQ(colourAt(picture, (int) (x * 4.0f), between).getAlpha(), 0) << "unselected: no shade";
}

// Position 6 filters the input and applies the inverse band at the output: its curve is drawn
// normally in the input colour and mirrored about 0 dB, thinly, in the output colour.
TEST_F(BandCurveTest, InPlusOutMinusDrawsTheMirroredCurveToo)
{
    setColour(ids::filterinput, juce::Colour(0xff00ff00));
    setColour(ids::filteroutput, juce::Colour(0xffff0000));
    setBand(0, { { ids::type, 2 }, { ids::freq, 1000.0 }, { ids::gain, 10.0 }, { ids::position, 6 }, { ids::enabled, true } });
    const auto picture = curvePicture(overlay(0));
    const int x = (int) (view->frequencyAxis.valueToPixel(1000.0) * 4.0f);
    const int up = (int) (view->gainAxis.valueToPixel(10.0) * 4.0f);
    const int down = (int) (view->gainAxis.valueToPixel(-10.0) * 4.0f);
    const auto findNear = [&](int row, juce::Colour c) {
        for (int y = row - 6; y <= row + 6; ++y)
            if (const auto p = colourAt(picture, x, y); p.getAlpha() > 20 && (p.getGreen() > p.getRed()) == (c.getGreen() > c.getRed()))
                return true;
        return false;
    };
    EXPECT_TRUE(findNear(up, juce::Colour(0xff00ff00))) << "the band's own curve";
    EXPECT_TRUE(findNear(down, juce::Colour(0xffff0000))) << "its mirror image";
}

//==================================================================================================
struct HostileCase
{
    const char* what;
    juce::Identifier property;
    juce::var value;
};

// Values a damaged state or preset may hold: the curve, the handles and the sum stay finite and
// the bandwidth never divides by zero.
TEST_F(BandCurveTest, HostileBandValuesKeepCurvesAndHandlesFinite)
{
    setBand(0, { { ids::type, 2 }, { ids::enabled, true }, { ids::selected, true } });
    const HostileCase cases[] {
        { "bandwidth 0", ids::bw, 0.0 },           { "negative bandwidth", ids::bw, -3.0 },
        { "bandwidth NaN", ids::bw, nan },         { "frequency 1e9", ids::freq, 1.0e9 },
        { "frequency -5", ids::freq, -5.0 },       { "frequency 0", ids::freq, 0.0 },
        { "frequency NaN", ids::freq, nan },       { "gain NaN", ids::gain, nan },
        { "gain infinite", ids::gain, inf },       { "gain -infinite", ids::gain, -inf },
        { "slope NaN", ids::slope, nan },          { "poles NaN", ids::poles, nan },
        { "poles 1000", ids::poles, 1000.0 },      { "type 99", ids::type, 99 },
        { "type -4", ids::type, -4 },              { "type NaN", ids::type, nan },
        { "type text", ids::type, "peak" },        { "tone control NaN", ids::bass, nan },
    };
    const auto finitePath = [](const juce::Path& p) {
        const auto b = p.getBounds();
        return std::isfinite(b.getX()) && std::isfinite(b.getY()) && std::isfinite(b.getWidth()) && std::isfinite(b.getHeight());
    };
    for (const int type : { 2, 9 }) // a peak band and a tone stack
    {
        band(0).setProperty(ids::type, type, nullptr);
        for (const auto& c : cases)
        {
            const auto before = band(0)[c.property];
            band(0).setProperty(c.property, c.value, nullptr);
            auto& o = overlay(0);
            o.update(true);
            render(*view);
            for (const auto& [lo, hi] : o.getResponse())
                ASSERT_TRUE(std::isfinite(lo) && std::isfinite(hi)) << c.what << ", type " << type;
            for (const auto& [lo, hi] : view->bandSum)
                ASSERT_TRUE(std::isfinite(lo) && std::isfinite(hi)) << c.what;
            EXPECT_TRUE(finitePath(o.outlinePath) && finitePath(o.areaPath) && finitePath(o.centrePath)) << c.what;
            EXPECT_TRUE(std::isfinite(o.bandHandle->drawnPosition.x) && std::isfinite(o.bandHandle->drawnPosition.y)) << c.what;
            if (o.lowerEdge != nullptr)
            {
                EXPECT_TRUE(std::isfinite(o.lowerEdge->drawnPosition.x)) << c.what;
                EXPECT_TRUE(std::isfinite(o.upperEdge->drawnPosition.x)) << c.what;
            }
            if (c.property == ids::bw && type == 2)
            {
                const double expected = std::isfinite((double) c.value) ? (double) 0.01f : 1.0;
                EXPECT_DOUBLE_EQ(o.filter->bandwidth, expected) << c.what << ": the range's minimum (no number: 1 octave)";
            }
            band(0).setProperty(c.property, before, nullptr);
        }
    }

    // A sample rate of 0 or none evaluates the curve at 44.1 kHz.
    for (const auto& rate : { juce::var(0.0), juce::var(nan), juce::var() })
    {
        processor().getParams().setProperty(ids::samplerate, rate, nullptr);
        overlay(0).update(true);
        EXPECT_DOUBLE_EQ(overlay(0).filter->sampleRate, 44100.0);
    }
}

// A tone-stack band sits at a quarter, half or three quarters of the width, on its curve.
TEST_F(BandCurveTest, ToneStackHandlesSitOnTheirCurveAtFixedPlaces)
{
    for (int i = 0; i < 3; ++i)
    {
        setBand(i, { { ids::type, 10 }, { ids::gain, 2.0 }, { ids::bass, 7.0 }, { ids::middle, 2.0 },
                     { ids::treble, 6.0 }, { ids::enabled, true } });
        auto& o = overlay(i);
        const auto centre = o.bandHandle->drawnPosition;
        EXPECT_NEAR(centre.x, 500.0f * (float) (i + 1) * 0.25f, 0.01f) << i;
        EXPECT_NEAR(centreRow(curvePicture(o), centre.x), centre.y, 1.0f) << "the handle sits on the curve, band " << i;
    }
}

} // namespace
