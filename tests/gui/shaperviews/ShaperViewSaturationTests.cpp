// The saturation curve view: the curve of each saturation type against the soft-knee shapes
// computed here, the live engine's modulation reaching the curve while the handles stay at the
// stored floors, the floor handles' places and drags within the floor range (linked and not, one
// undo step per drag), and pictures with a modulated floor.

#include "gui/shaperviews/CurveReferences.h"
#include "gui/shaperviews/CurveViewFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/shaperviews/ShaperViewSaturation.h"

#include <cmath>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
namespace curves = fwtest::curves;

// One side of the saturation: the soft-knee clip of the type scaled to the floor level.
double softKneeSide(int type, double u, double kneeDb, double floorDb)
{
    static constexpr curves::Clip shapes[] { curves::Clip::tape, curves::Clip::classic, curves::Clip::dist,
                                             curves::Clip::hyper };
    const double limit = curves::dbToGain(-floorDb);
    return limit * curves::softKnee(shapes[type], curves::kneeFraction(kneeDb), u / limit);
}

struct Settings
{
    int type;
    double drive, kneePos, kneeNeg, floorPos, floorNeg;
    bool kneeLink, floorLink;
};

double expectedCurve(const Settings& s, double x)
{
    const double u = curves::dbToGain(s.drive) * x;
    if (u >= 0.0)
        return softKneeSide(s.type, u, s.kneePos, s.floorPos);
    return -softKneeSide(s.type, -u, s.kneeLink ? s.kneePos : s.kneeNeg, s.floorLink ? s.floorPos : s.floorNeg);
}

class SaturationViewTest : public CurveViewFixture<dvfx::ShaperViewSaturation>
{
protected:
    void SetUp() override
    {
        CurveViewFixture::SetUp();
        saturation = processor().getPluginData().getChildWithName(ids::saturation);
        ASSERT_TRUE(saturation.isValid());
        makeView();
    }
    void apply(const Settings& s)
    {
        saturation.setProperty(ids::type, s.type, nullptr);
        saturation.setProperty(ids::drive, s.drive, nullptr);
        saturation.setProperty(ids::softkneepos, s.kneePos, nullptr);
        saturation.setProperty(ids::softkneeneg, s.kneeNeg, nullptr);
        saturation.setProperty(ids::floorpos, s.floorPos, nullptr);
        saturation.setProperty(ids::floorneg, s.floorNeg, nullptr);
        saturation.setProperty(ids::softkneelink, s.kneeLink, nullptr);
        saturation.setProperty(ids::floorlink, s.floorLink, nullptr);
        undoManager().clearUndoHistory();
    }
    // Modulation of an input of the live saturation node (channels 2 to 6: drive, floor +, floor -,
    // knee +, knee -; 40 dB per unit).
    void modulateWithController(int channel, double amountPercent)
    {
        modulateByController(101 * 256 + channel, amountPercent);
    }
    // Drags a floor handle by whole pixels to about the level `towards` and returns the level the
    // handle was dragged to: its stored level's pixel moved by the pointer's movement.
    double dragHandleTowards(bool positive, double towards)
    {
        // Whole pixels for the pointer, so that its movement is exactly dy.
        const auto centre = handleCentre(positive);
        const juce::Point<float> from { std::floor(centre.x), std::floor(centre.y) };
        const float dy = std::round(view->outputAxis.valueToPixel(towards) - from.y);
        const double start = view->getFloorHandle(positive).value.y;
        input::drag(*view, from, from + juce::Point<float> { 0.0f, dy });
        return view->outputAxis.pixelToValue(view->outputAxis.valueToPixel(start) + dy);
    }
    juce::Point<float> handleCentre(bool positive) { return view->getFloorHandle(positive).getBounds().toFloat().getCentre(); }

    juce::ValueTree saturation;
};

TEST_F(SaturationViewTest, TheCurveIsTheTypesSoftKneeShapeAtTheDrivenInput)
{
    const std::vector<Settings> cases {
        { 1, 0.0, 100.0, 100.0, 0.0, 0.0, true, true },   // the default: tanh
        { 0, 6.0, 6.0, 6.0, 0.0, 0.0, true, true },       // tape with a linear part
        { 1, 12.0, 3.0, 20.0, 6.0, 1.0, false, false },   // each side its own knee and floor
        { 2, -6.0, 100.0, 2.0, 0.0, 12.0, false, false }, // dist, driven down
        { 3, 18.0, 9.0, 40.0, 3.0, 30.0, true, true },    // hyper: the negative side follows
        { 1, 0.0, 0.001, 0.001, 0.0, 0.0, true, true },   // the smallest knee: almost a hard clip
    };
    for (const auto& s : cases)
    {
        SCOPED_TRACE("type " + std::to_string(s.type) + ", drive " + std::to_string(s.drive));
        apply(s);
        view->updateCurveNode();
        for (double x = -1.1; x <= 1.1; x += 0.025)
            EXPECT_NEAR(view->curveValue(x), expectedCurve(s, x), 1e-3 * (1.0 + std::abs(expectedCurve(s, x)))) << x;
    }
}

TEST_F(SaturationViewTest, TheClipTypeIsLinearInsideItsKneeAndHoldsTheFloorBeyond)
{
    apply({ 4, 6.0, 6.0, 12.0, 6.0, 12.0, false, false });
    view->updateCurveNode();
    const double g = std::pow(10.0, 6.0 / 20.0);
    EXPECT_NEAR(view->curveValue(0.1), g * 0.1, 1e-4);
    EXPECT_NEAR(view->curveValue(-0.01), -g * 0.01, 1e-4);
    EXPECT_NEAR(view->curveValue(1.0), std::pow(10.0, -6.0 / 20.0), 1e-4);
    EXPECT_NEAR(view->curveValue(-1.0), -std::pow(10.0, -12.0 / 20.0), 1e-4);

    saturation.setProperty(ids::type, 7, nullptr);
    view->updateCurveNode();
    EXPECT_EQ(view->curveValue(0.5), 0.0) << "an unknown type draws 0";
}

TEST_F(SaturationViewTest, TheCurveFollowsTheLiveModulationWhileTheHandlesShowTheStoredFloor)
{
    // 25 % of 40 dB at the controller's top: the drive in effect is 6 + 10 dB, the floor + 3 + 10.
    apply({ 1, 6.0, 100.0, 100.0, 3.0, 3.0, true, true });
    processor().getParams().setProperty(ids::shapertype, 2, nullptr); // the engine in the signal path
    modulateWithController(2, 25.0);
    view->updateCurveNode();
    const Settings inEffect { 1, 16.0, 100.0, 100.0, 3.0, 3.0, true, true };
    for (double x : { -0.6, -0.1, 0.05, 0.3, 0.9 })
        EXPECT_NEAR(view->curveValue(x), expectedCurve(inEffect, x), 2e-3) << x;

    modulateWithController(3, 25.0);
    view->updateCurveNode();
    EXPECT_NEAR(view->floorLevel(true), std::pow(10.0, -13.0 / 20.0), 1e-3);
    EXPECT_NEAR(view->floorLevel(false), std::pow(10.0, -13.0 / 20.0), 1e-3) << "linked: both sides";
    EXPECT_NEAR(view->getFloorHandle(true).value.y, std::pow(10.0, -3.0 / 20.0), 1e-4) << "the stored floor";
}

TEST_F(SaturationViewTest, TheFloorHandlesSitAtTheStoredFloors)
{
    struct Case
    {
        double floorPos, floorNeg;
        bool linked;
        double upper, lower;
    };
    for (const auto c : { Case { 0.0, 30.0, true, 1.0, -1.0 }, Case { 60.0, 30.0, true, 0.001, -0.001 },
                          Case { 6.0, 20.0, false, 0.501187, -0.1 }, Case { 80.0, -5.0, false, 0.001, -1.0 } })
    {
        apply({ 1, 0.0, 100.0, 100.0, c.floorPos, c.floorNeg, true, c.linked });
        EXPECT_EQ(view->getFloorHandle(true).value.x, 1.0);
        EXPECT_EQ(view->getFloorHandle(false).value.x, -1.0);
        EXPECT_NEAR(view->getFloorHandle(true).value.y, c.upper, 1e-4) << c.floorPos;
        EXPECT_NEAR(view->getFloorHandle(false).value.y, c.lower, 1e-4) << c.floorNeg;
        EXPECT_NEAR(handleCentre(true).y, view->outputAxis.valueToPixel(c.upper), 1.0f);
    }
}

TEST_F(SaturationViewTest, DraggingAFloorHandleWritesItsFloorWithinTheRange)
{
    apply({ 1, 0.0, 100.0, 100.0, 12.0, 24.0, true, false });

    // Towards the level 0.5, above full scale (0 dB) and below the zero line (60 dB).
    for (const double towards : { 0.5, 1.08, -0.4 })
    {
        const double before = (double) saturation[ids::floorpos];
        startGesture();
        const double level = dragHandleTowards(true, towards);
        finishGesture();
        const double expected = level >= 1.0 ? 0.0 : level <= 0.001 ? 60.0 : -20.0 * std::log10(level);
        EXPECT_NEAR((double) saturation[ids::floorpos], expected, 1e-3) << towards;
        EXPECT_EQ((double) saturation[ids::floorneg], 24.0);
        EXPECT_EQ(view->getFloorHandle(true).value.x, 1.0) << "the handle moves only vertically";
        expectOneUndoStep(saturation, ids::floorpos, before);
        undoManager().redo();
    }

    // Not linked: the lower handle sets floor -; linked: floor +, and floor - keeps its value.
    for (const bool linked : { false, true })
    {
        SCOPED_TRACE(linked ? "linked" : "not linked");
        apply({ 1, 0.0, 100.0, 100.0, 12.0, 24.0, true, linked });
        startGesture();
        const double level = -dragHandleTowards(false, -0.5);
        finishGesture();
        const auto& changed = linked ? ids::floorpos : ids::floorneg;
        const auto& kept = linked ? ids::floorneg : ids::floorpos;
        EXPECT_NEAR((double) saturation[changed], -20.0 * std::log10(level), 1e-3);
        EXPECT_EQ((double) saturation[kept], linked ? 24.0 : 12.0);
        EXPECT_NEAR(view->getFloorHandle(false).value.y, -level, 1e-4);
        EXPECT_NEAR(view->getFloorHandle(true).value.y, linked ? level : std::pow(10.0, -12.0 / 20.0), 1e-4)
            << "linked, both handles follow";
        expectOneUndoStep(saturation, changed, linked ? 12.0 : 24.0);
    }
}

TEST_F(SaturationViewTest, Pictures)
{
    for (const char* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark") // the built-in palette is the bright scheme
            useScheme(scheme);
        makeView();
        apply({ 1, 9.0, 6.0, 100.0, 3.0, 9.0, false, false });
        processor().getParams().getChildWithName(ids::shaperminmax).setProperty(ids::min, -0.6, nullptr);
        processor().getParams().getChildWithName(ids::shaperminmax).setProperty(ids::max, 0.7, nullptr);
        for (float scale : { 1.0f, 1.25f, 2.0f })
            keepImage(render(*view, scale), juce::String("saturation-view-") + scheme + "-" + juce::String(juce::roundToInt(scale * 100)));
    }
    // A modulated floor: the handle at the stored floor, the dot at the floor in effect.
    processor().getParams().setProperty(ids::shapertype, 2, nullptr);
    modulateWithController(3, 15.0);
    keepImage(render(*view, 2.0f), "saturation-view-modulated-floor-dark-200");
}

} // namespace
