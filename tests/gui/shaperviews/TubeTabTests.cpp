// The tube page in the product editor: its layout, each control writing once with one undo step
// into the tree, the host and the live engine, the controls following undo and a preset load, the
// knee following the clip type, the curve against the closed form of the tube function and its
// output clip (modulated values limited to 0..100 %), the timestamp redrawing it, the bold
// processed range, pictures.

#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/ComboBoxVT.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/dvKnob2.h"
#include "gui/shaperviews/CurveReferences.h"
#include "gui/shaperviews/ShaperPageFixture.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/shaperviews/ShaperView.h"
#include "product/shaperviews/TubeTab.h"

#include <cmath>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
namespace pr = dvfx::pr;
namespace curves = fwtest::curves;

// Exercises the tube page through the tree, its controls and the processor's live node, and checks
// the drawn curve against a formula. The shaper type is chosen before the page is added, and each
// test starts from that state. Clip type and knee depend on each other: with clip 0 the knee knob
// is disabled, and with clip 5 it works on a different range, so tests that move the knee choose a
// clip type first. Curves are read straight after a write to the tree or the node, with no audio
// block in between.
class TubeTabTest : public ShaperPageFixture
{
protected:
    void SetUp() override
    {
        ShaperPageFixture::SetUp();
        // The tube engine in use, so that audio runs through the live node.
        params().setProperty(ids::shapertype, 1, nullptr);
        tab = &addPage<TubeTab>();
        tube = engine(ids::tube);
    }

    dvfx::dvKnob2& knob(const juce::String& name) { return named<dvfx::dvKnob2>(*tab, name); }
    dvfx::ComboBoxVT& clipType() { return named<dvfx::ComboBoxVT>(*tab, "clip type"); }
    dvfx::TubeProc& liveNode() { return *processor().getTubeController().node; }
    // The clip argument is the number stored in the tree, not the item id of the combo box, which
    // is 1000 higher. Nothing is recorded for undo.
    void set(double distortion, double floor, int clip, double knee)
    {
        tube.setProperty(ids::tubedistortion, distortion, nullptr);
        tube.setProperty(ids::tubefloor, floor, nullptr);
        tube.setProperty(ids::clippostenabled, clip, nullptr);
        tube.setProperty(ids::clippostknee, knee, nullptr);
    }

    TubeTab* tab = nullptr;
    juce::ValueTree tube;
};

TEST_F(TubeTabTest, LaysOutTheKnobsAndTheClipTypeUnderTheCurve)
{
    EXPECT_EQ(tab->getWidth(), 202);
    EXPECT_EQ(tab->getHeight(), 284);
    EXPECT_EQ(tab->getCurveView().getBounds(), juce::Rectangle<int>(0, 20, 202, 202));
    // The bottom row is tightly packed: the knee knob ends at x = 180 and the delta button starts
    // at 182, so widening one control means moving its neighbours.
    EXPECT_EQ(knob("distortion").getBounds(), juce::Rectangle<int>(3, 240, 38, 39));
    EXPECT_EQ(knob("floor").getBounds(), juce::Rectangle<int>(46, 240, 38, 39));
    EXPECT_EQ(knob("soft knee").getBounds(), juce::Rectangle<int>(142, 240, 38, 39));
    EXPECT_EQ(clipType().getBounds(), juce::Rectangle<int>(90, 248, 48, 16));
    EXPECT_EQ(named<dvfx::ComboBoxLargeItems>(*tab, "shaper type").getBounds(), juce::Rectangle<int>(0, 2, 45, 16));
    EXPECT_EQ(named<dvfx::IconButtonVT>(*tab, "shaper delta mode").getBounds(), juce::Rectangle<int>(182, 245, 16, 16));
    juce::StringArray captions;
    // The y position is part of each caption's text because "sat" sits 7 pixels lower than the
    // other three. The limit of 200 leaves out labels higher up the page.
    for (auto* c : tab->getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(c); label != nullptr && label->getY() > 200)
            captions.add(label->getText() + "@" + juce::String(label->getY()));
    EXPECT_EQ(captions.joinIntoString(" "), "dist@224 floor@224 sat@231 knee@224");

    juce::StringArray items;
    // A JUCE combo box reserves id 0 for "nothing selected", so the stored 0 for "off" needs an
    // offset; ids are the stored number plus 1000. The menu order is not the numeric order: tape
    // (2) comes before classic (1).
    for (int i = 0; i < clipType().getNumItems(); ++i)
        items.add(clipType().getItemText(i) + "=" + juce::String(clipType().getItemId(i) - 1000));
    EXPECT_EQ(items.joinIntoString(" "), "off=0 tape=2 classic=1 dist=3 hyper=4 clip=5");
}

TEST_F(TubeTabTest, EachControlWritesOnceWithOneUndoStepReachingTheHostAndTheEngine)
{
    struct Case
    {
        juce::String knob;
        juce::Identifier property;
        int parameter;
        std::function<bool(dvfx::TubeProc&, double)> reached;
    };
    const auto slot = [](int index) {
        return [index](dvfx::TubeProc& node, double v) { return node.chain.params.getTarget(index) == (float) v; };
    };
    tube.setProperty(ids::clippostenabled, 1, nullptr); // the knee works with a clip type only
    // Host parameter 33 is absent here because it belongs to the clip type, which is changed
    // through a menu and checked separately below.
    const Case cases[] {
        { "distortion", ids::tubedistortion, 31, slot(0) },
        { "floor", ids::tubefloor, 32, slot(1) },
        { "soft knee", ids::clippostknee, 34, [](dvfx::TubeProc& node, double v) { return kneeTaken(node.chain.postClip, v); } },
    };
    for (const auto& c : cases)
        expectGestureWritesOnce(knob(c.knob), wheelUp, tube, c.property, c.parameter,
                                [&](double v) { return c.reached(liveNode(), v); });
    // The clip type is still 1 from the start of the test, so choosing "dist" is a real change, to
    // the stored value 3. Picking the current item would leave nothing to record.
    expectGestureWritesOnce(
        clipType(),
        [this](juce::Component&) {
            // The menu has to be open before an item can be chosen from it.
            openMenu(clipType());
            chooseMenuItem("dist");
        },
        tube, ids::clippostenabled, 33,
        // The live engine switches to the new clip stage.
        [this](double v) { return liveNode().chain.activePostClipType == (int) v; });

    // Delta mode is a property of the common parameters rather than of the tube tree, so this
    // gesture is written out and checked on params().
    startGesture();
    clickCentre(named<dvfx::IconButtonVT>(*tab, "shaper delta mode"));
    finishGesture();
    EXPECT_TRUE((bool) params()[ids::deltamode]);
    expectOneUndoStep(params(), ids::deltamode, false);
}

TEST_F(TubeTabTest, UndoAndAPresetLoadMoveTheControlsAndTheKneeFollowsTheClipType)
{
    const auto preset = exportPreset("Tube test");

    // Joins five facts about the controls and the knee range into one string. The range is told
    // apart by its address, so the page has to hand the knob the shared range object itself; an
    // equal copy would read as "knee".
    const auto shown = [this] {
        return juce::String(knob("distortion").getValue(), 3) + " " + juce::String(knob("floor").getValue(), 3) + " "
               + juce::String(clipType().getSelectedId()) + " " + juce::String(knob("soft knee").getValue(), 3) + " "
               + juce::String((int) knob("soft knee").isEnabled()) + " "
               + (knob("soft knee").getRange() == &pr::kneeClip ? "clip-knee" : "knee");
    };
    const auto initial = shown();
    // Read from the left: item id 1000 for clip 0, knee position 0.000, knob disabled, plain
    // range. Distortion and floor come before this tail and are left open, so their defaults may
    // change.
    EXPECT_TRUE(initial.endsWith("1000 0.000 0 knee")) << initial << ": no clip, no knee";

    startGesture();
    tube.setProperty(ids::tubedistortion, 80.0, &undoManager());
    tube.setProperty(ids::tubefloor, 10.0, &undoManager());
    tube.setProperty(ids::clippostenabled, 5, &undoManager());
    tube.setProperty(ids::clippostknee, 20.0, &undoManager());
    pump(30);
    // The knee of 20 is converted through the clip-knee range because clip type 5 is now stored;
    // the plain range would be the wrong scale for this knob. Item id 1005 is clip type 5 plus the
    // offset.
    const auto changed = juce::String(pr::percent.convertTo0to1(80.0f), 3) + " " + juce::String(pr::percent.convertTo0to1(10.0f), 3)
                         + " 1005 " + juce::String(pr::kneeClip.convertTo0to1(20.0f), 3) + " 1 clip-knee";
    EXPECT_EQ(shown(), changed);
    // The changed state has to be back when this returns, since the page opened next relies on
    // clip type 5 being stored.
    expectUndoAndRedoMoveTheControls(shown, initial, changed);

    // A page opened with "clip" stored binds the clip-knee range at once.
    auto& second = addPage<TubeTab>({ 230, 10 });
    EXPECT_EQ(named<dvfx::dvKnob2>(second, "soft knee").getRange(), &pr::kneeClip);

    loadPreset(preset);
    EXPECT_TRUE(pumpUntil([&] { return shown() == initial; }, 5000)) << "after the preset load: " << shown();
    // Both pages show the same engine, so the second one has to return to the plain range along
    // with the first.
    EXPECT_EQ(named<dvfx::dvKnob2>(second, "soft knee").getRange(), &pr::knee);
}

// The curve against (g(a x + b) - g(b)) / a with g(u) = u / (1 - e^-u), a = 10^(d/20 - 2),
// b = a 10^(1 - f/25), through the output clip.
TEST_F(TubeTabTest, TheCurveIsTheTubeFunctionThroughTheOutputClip)
{
    struct Case
    {
        double distortion, floor;
        // The enum's number is also written to the tree as the clip type, so its values have to
        // agree with the stored ones.
        curves::Clip clip;
        double knee;
    };
    auto& view = tab->getCurveView();
    // For distortion 50 and floor 25, a = 10^(50/20 - 2) = 3.16 and b = a * 10^0 = 3.16. The
    // extremes run from a = 0.01, b = 0.1 at 0 and 0 to a = 1000, b = 1 at 100 and 100.
    for (const auto& c : { Case { 50, 25, curves::Clip::off, 0.001 }, Case { 0, 0, curves::Clip::off, 0.001 },
                           Case { 100, 100, curves::Clip::off, 0.001 }, Case { 70, 40, curves::Clip::dist, 12 },
                           Case { 30, 60, curves::Clip::classic, 3 }, Case { 85, 10, curves::Clip::hyper, 0.001 },
                           Case { 60, 50, curves::Clip::tape, 40 } })
    {
        set(c.distortion, c.floor, (int) c.clip, c.knee);
        int compared = 0;
        for (const auto& [x, drawn] : curveOf(view))
        {
            // Subtracting g(b) makes the tube curve pass through the origin, as x = 0 gives (g(b)
            // - g(b)) / a = 0. The clip is applied to that result, not to the input.
            const double y = curves::softKnee(c.clip, curves::kneeFraction(c.knee), curves::tube(c.distortion, c.floor, x));
            if (std::abs(y) > 1.1)
                continue;
            ++compared;
            ASSERT_NEAR(drawn, y, 2e-4) << c.distortion << " % / " << c.floor << " %, clip " << (int) c.clip << " at x = " << x;
        }
        // Points beyond 1.1 are left out, so this makes sure that enough remain for the comparison
        // to mean something.
        EXPECT_GT(compared, 50);
    }

    // Distortion and floor pushed beyond 0..100 % (as modulation does) are limited for the curve.
    set(50, 50, 0, 0.001);
    auto& node = liveNode();
    // The tree still says 50 and 50, so a curve drawn from the tree instead of the live node would
    // fail here. The values should act as 100 and 0.
    node.setParameter(dvfx::TubeProc::distortion, 130.0);
    node.setParameter(dvfx::TubeProc::floor, -20.0);
    for (const auto& [x, drawn] : curveOf(view))
    {
        // At the limits a = 1000 and b = 10000, so for x from -1 to 1 the exponential vanishes and
        // y = (1000 x + 10000 - 10000) / 1000 = x, practically a straight line. The clip is off,
        // so no knee is applied.
        if (const double y = curves::tube(100.0, 0.0, x); std::abs(y) < 1.1)
        {
            ASSERT_NEAR(drawn, y, 2e-4) << x;
        }
    }
}

TEST_F(TubeTabTest, TheTimestampRedrawsTheCurve)
{
    auto& view = tab->getCurveView();
    const auto evaluations = countCurveEvaluations(view);
    pump(100);
    // Sampled after the pump, so redraws left over from opening the page do not count.
    const int before = *evaluations;
    // The timestamp has no place in the tube function, so only the redraw is checked, not the
    // shape.
    tube.setProperty(ids::timestamp, 2.5, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return *evaluations > before; }, 1000));
}

TEST_F(TubeTabTest, TheBoldStretchFollowsTheProcessedInputRange)
{
    expectBoldOverProcessedRange(tab->getCurveView(), "tubetab-bold");
}

TEST_F(TubeTabTest, PicturesInBothSchemes)
{
    removePages();
    // The callback chooses the shaper type and fetches the tree itself, because set() writes
    // through the tube member. Clip type 1 is used so that the knee knob is enabled in the
    // pictures.
    picturesInBothSchemes<TubeTab>("tubetab", [this](TubeTab&) {
        params().setProperty(ids::shapertype, 1, nullptr);
        tube = engine(ids::tube);
        set(65, 35, 1, 6);
    });
}

} // namespace
