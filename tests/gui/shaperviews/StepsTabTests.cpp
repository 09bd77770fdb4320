// The steps page in the product editor: its layout, each knob writing once with one undo step into
// the tree, the host and the live engine, the knobs following undo and a preset load, the curve
// against the closed form of the staircase and its classic clip (modulated values limited to their
// ranges), repaints by the knee alone and by the timestamp, the bold processed range, pictures.

#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/dvKnob2.h"
#include "gui/shaperviews/CurveReferences.h"
#include "gui/shaperviews/ShaperPageFixture.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/shaperviews/ShaperView.h"
#include "product/shaperviews/StepsTab.h"

#include <cmath>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
namespace pr = dvfx::pr;
namespace curves = fwtest::curves;

// Selects the shaper engine, adds the page to the editor, then drives it from either end: tests
// write to the engine's tree or move the page's knobs. The results are read from the knob
// positions, the processor's live node and the points of the curve view. Most tests write with a
// null undo manager, and pass the real one where undo itself is tested. Curves are compared with
// independently computed values, so a change to the drawing or the engine shows up as a numeric
// difference. The bits knob is named with U+02C6 rather than the ASCII caret, so lookups by name
// must go through this constant.
const juce::String bitsName = juce::String("2") + juce::String::charToString((juce::juce_wchar) 0x02C6) + "N";

class StepsTabTest : public ShaperPageFixture
{
protected:
    void SetUp() override
    {
        ShaperPageFixture::SetUp();
        // The steps engine in use, so that audio runs through the live node.
        params().setProperty(ids::shapertype, 3, nullptr);
        tab = &addPage<StepsTab>();
        // A ValueTree is a shared handle, so writes through this member change the tree that
        // engine() returned, not a copy of it.
        steps = engine(ids::steps);
    }

    dvfx::dvKnob2& knob(const juce::String& name) { return named<dvfx::dvKnob2>(*tab, name); }
    dvfx::StepsProc& liveNode() { return *processor().getStepsController().node; }
    // Writes all four values without an undo manager, so tests that use this leave no undo steps.
    // The references below model even steps only, which is why they are compared at a skew of 0.5.
    void set(double bits, double slope, double skew, double knee)
    {
        steps.setProperty(ids::steps_n, bits, nullptr);
        steps.setProperty(ids::stepsslope, slope, nullptr);
        steps.setProperty(ids::stepsskew, skew, nullptr);
        steps.setProperty(ids::clippostknee, knee, nullptr);
    }

    StepsTab* tab = nullptr;
    juce::ValueTree steps;
};

TEST_F(StepsTabTest, LaysOutTheKnobsUnderTheCurve)
{
    EXPECT_EQ(tab->getWidth(), 202);
    EXPECT_EQ(tab->getHeight(), 284);
    EXPECT_EQ(tab->getCurveView().getBounds(), juce::Rectangle<int>(0, 20, 202, 202));
    // A null name stands for the bits knob, whose name is a juce::String. The x positions are
    // listed because the spacing is uneven: 46, 46, then 44 pixels.
    const struct
    {
        const char* knob;
        int x;
    } knobs[] { { nullptr, 4 }, { "slope", 50 }, { "skew", 96 }, { "clipknee", 140 } };
    for (const auto& k : knobs)
        EXPECT_EQ(knob(k.knob != nullptr ? juce::String(k.knob) : bitsName).getBounds(), juce::Rectangle<int>(k.x, 240, 38, 39));
    EXPECT_EQ(named<dvfx::IconButtonVT>(*tab, "shaper delta mode").getBounds(), juce::Rectangle<int>(182, 245, 16, 16));
    juce::StringArray captions;
    // Captions are picked by their y of 224 and joined in child order, so the expected text also
    // depends on the order in which the page adds its labels.
    for (auto* c : tab->getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(c); label != nullptr && label->getY() == 224)
            captions.add(label->getText());
    EXPECT_EQ(captions.joinIntoString(" "), bitsName + " slope skew knee");
}

TEST_F(StepsTabTest, EachKnobWritesOnceWithOneUndoStepReachingTheHostAndTheEngine)
{
    struct Case
    {
        juce::String knob;
        juce::Identifier property;
        int parameter;
        std::function<bool(dvfx::StepsProc&, double)> reached;
    };
    // The tree holds a double and the target has float precision. Narrowing the value first allows
    // an exact comparison; a value such as 0.1 would otherwise differ from its float form.
    const auto slot = [](int index) {
        return [index](dvfx::StepsProc& node, double v) { return node.chain.params.getTarget(index) == (float) v; };
    };
    // Bits, slope and skew sit in slots 0 to 2 of the parameter chain. The knee belongs to the
    // clip stage after them, so it needs a check of its own.
    const Case cases[] {
        { bitsName, ids::steps_n, 43, slot(0) },
        { "slope", ids::stepsslope, 44, slot(1) },
        { "skew", ids::stepsskew, 45, slot(2) },
        { "clipknee", ids::clippostknee, 46, [](dvfx::StepsProc& node, double v) { return kneeTaken(node.chain.postClip, v); } },
    };
    steps.setProperty(ids::clippostknee, 6.0, nullptr);
    for (const auto& c : cases)
        expectGestureWritesOnce(knob(c.knob), wheelUp, steps, c.property, c.parameter,
                                [&](double v) { return c.reached(liveNode(), v); });
}

TEST_F(StepsTabTest, UndoAndAPresetLoadMoveTheKnobs)
{
    // Exported before anything changes, so loading it at the end has to bring back the initial
    // knob positions.
    const auto preset = exportPreset("Steps test");

    // Puts all four knob positions into one string of three-decimal values, so a single comparison
    // covers every knob.
    const auto shown = [this] {
        juce::StringArray values;
        for (const auto& name : { bitsName, juce::String("slope"), juce::String("skew"), juce::String("clipknee") })
            values.add(juce::String(knob(name).getValue(), 3));
        return values.joinIntoString(" ");
    };
    const auto initial = shown();
    startGesture();
    // These writes pass the undo manager, unlike set(), because the undo and redo check below
    // needs them recorded.
    steps.setProperty(ids::steps_n, 6.0, &undoManager());
    steps.setProperty(ids::stepsslope, 1.5, &undoManager());
    steps.setProperty(ids::stepsskew, 0.8, &undoManager());
    steps.setProperty(ids::clippostknee, 24.0, &undoManager());
    pump(30);
    // Knobs report positions from 0 to 1, so the stored values are first converted through the
    // range of each parameter.
    const auto changed = juce::String(pr::stepsN.convertTo0to1(6.0f), 3) + " " + juce::String(pr::stepsSlope.convertTo0to1(1.5f), 3)
                         + " " + juce::String(pr::stepsSkew.convertTo0to1(0.8f), 3) + " "
                         + juce::String(pr::knee.convertTo0to1(24.0f), 3);
    EXPECT_EQ(shown(), changed);
    expectUndoAndRedoMoveTheControls(shown, initial, changed);

    loadPreset(preset);
    // The knobs may take a while to follow the load, so the messages run until they match or 5
    // seconds have passed.
    EXPECT_TRUE(pumpUntil([&] { return shown() == initial; }, 5000)) << "after the preset load: " << shown();
}

// The curve against the staircase of 2^bits even steps, tilted by the slope, through the classic
// soft-knee clip with the page's knee.
TEST_F(StepsTabTest, TheCurveIsTheStaircaseThroughTheClassicClip)
{
    struct Case
    {
        double bits, slope, knee;
    };
    auto& view = tab->getCurveView();
    // The bits give 2^bits steps: 3 bits make 8, 3.5 bits about 11.3, so a fractional count is
    // covered too, and 0 bits make a single step.
    for (const auto& c : { Case { 3.0, 0.0, 0.001 }, Case { 2.0, 0.3, 6.0 }, Case { 3.5, 0.0, 100.0 }, Case { 0.0, 0.0, 0.001 },
                           Case { 1.0, -0.5, 12.0 }, Case { 4.0, 2.5, 3.0 } })
    {
        set(c.bits, c.slope, 0.5, c.knee);
        processAudio(1);
        int compared = 0;
        for (const auto& [x, drawn] : curveOf(view))
        {
            // The staircase is computed first and its output goes into the clip; the two stages
            // cannot be swapped.
            const double y = curves::softKnee(curves::Clip::classic, curves::kneeFraction(c.knee),
                                              curves::evenSteps(std::exp2(c.bits), c.slope, x));
            // Skip the risers, where a sample may fall on either side of the edge.
            const double edge = std::abs(x) * std::exp2(c.bits) / 2.0 + 0.5;
            // A whole number marks a riser. With 3 bits and x = 0.125, edge is 0.125 * 8 / 2 + 0.5
            // = 1; the margin of 0.02 then skips 0.005 in x on either side.
            if (std::abs(edge - std::round(edge)) < 0.02)
                continue;
            ++compared;
            ASSERT_NEAR(drawn, y, 2e-4) << c.bits << " bits, slope " << c.slope << ", knee " << c.knee << " at x = " << x;
        }
        // Without this count the test would pass even if the curve were empty or nearly every
        // point were skipped.
        EXPECT_GT(compared, 200);
    }
}

TEST_F(StepsTabTest, ModulatedValuesBeyondTheirRangesAreLimited)
{
    auto& view = tab->getCurveView();
    // The curve of the range ends, set through the tree.
    set(24.0, -1.0, 0.999, 6.0);
    processAudio(1);
    const auto limits = curveOf(view);

    // The same engine pushed beyond them, as modulation does (the targets carry no limit).
    auto& node = liveNode();
    // Writing to the node bypasses the tree, which still holds the range ends: 30 lies above 24,
    // -3 below -1 and 1.5 above 0.999.
    node.setParameter(dvfx::StepsProc::stepsExponent, 30.0);
    node.setParameter(dvfx::StepsProc::slope, -3.0);
    node.setParameter(dvfx::StepsProc::skew, 1.5);
    processAudio(1);
    const auto beyond = curveOf(view);
    ASSERT_EQ(beyond.size(), limits.size());
    // Both curves come from the same engine, so the tolerance can be far tighter than against the
    // closed form.
    for (size_t i = 0; i < beyond.size(); ++i)
        ASSERT_NEAR(beyond[i].second, limits[i].second, 1e-6) << "at x = " << beyond[i].first;

    // 0 bits and below: one step.
    node.setParameter(dvfx::StepsProc::stepsExponent, -4.0);
    node.setParameter(dvfx::StepsProc::slope, 0.0);
    node.setParameter(dvfx::StepsProc::skew, 0.5);
    processAudio(1);
    for (const auto& [x, drawn] : curveOf(view))
    {
        // A single step has its risers at |x| = 1, where 1 * 1 / 2 + 0.5 is whole. The knee of 6
        // from the set() call above still applies.
        if (std::abs(std::abs(x) - 1.0) > 0.02)
        {
            ASSERT_NEAR(drawn, curves::softKnee(curves::Clip::classic, curves::kneeFraction(6.0), curves::evenSteps(1.0, 0.0, x)), 2e-4)
                << x;
        }
    }
}

TEST_F(StepsTabTest, TheKneeAloneAndTheTimestampRedrawTheCurve)
{
    auto& view = tab->getCurveView();
    steps.setProperty(ids::stepsskew, 0.5, nullptr); // even steps
    const auto evaluations = countCurveEvaluations(view);
    // Lets pending redraws finish first, so that they are not counted as a reaction to the
    // properties written below.
    pump(100);
    for (const auto& [property, value] : { std::pair { ids::clippostknee, juce::var(9.0) }, std::pair { ids::timestamp, juce::var(4.5) } })
    {
        const int before = *evaluations;
        steps.setProperty(property, value, nullptr);
        EXPECT_TRUE(pumpUntil([&] { return *evaluations > before; }, 1000)) << property.toString();
    }
    // The knee reached the curve through the page's own node, without audio.
    int compared = 0;
    for (const auto& [x, drawn] : curveOf(view))
    {
        // Eight steps and slope 0 are the engine's starting state here; the test itself writes
        // only skew, knee and timestamp.
        const double y = curves::softKnee(curves::Clip::classic, curves::kneeFraction(9.0),
                                          curves::evenSteps(8.0, 0.0, x));
        // With 8 steps the last riser below 1 is at 0.875 (0.875 * 4 + 0.5 = 4), so this stretch
        // lies on a single tread and needs no riser check.
        if (x > 0.9 && x < 1.0)
        {
            ++compared;
            EXPECT_NEAR(drawn, y, 2e-4) << x;
        }
    }
    EXPECT_GT(compared, 0);
}

TEST_F(StepsTabTest, TheBoldStretchFollowsTheProcessedInputRange)
{
    expectBoldOverProcessedRange(tab->getCurveView(), "stepstab-bold");
}

TEST_F(StepsTabTest, PicturesInBothSchemes)
{
    // From here on tab is no longer used; the callback works through params(), engine() and set()
    // only.
    removePages();
    picturesInBothSchemes<StepsTab>("stepstab", [this](StepsTab&) {
        params().setProperty(ids::shapertype, 3, nullptr);
        // Fetched again because set() writes through this member.
        steps = engine(ids::steps);
        set(2.5, 0.2, 0.4, 6.0);
    });
}

} // namespace
