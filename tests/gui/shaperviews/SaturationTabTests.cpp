// The saturation page in the product editor: its layout and host parameter tags, each control
// writing once with one undo step into the tree, the host and the live engine, the link switches
// keeping the linked pair equal (the boxes, the tags, the engine's two sides) and giving the
// stored negative value back, the knee range following the type, and pictures.

#include "dvfx/gui/ComboBoxVT.h"
#include "dvfx/gui/DragLabelVT.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/dvKnob2.h"
#include "gui/shaperviews/ShaperPageFixture.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "product/shaperviews/SaturationTab.h"
#include "product/shaperviews/ShaperViewSaturation.h"

#include <cmath>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

// These tests drive the saturation page inside the editor and follow a setting between its
// control, the state tree, the host parameter tag and the live node. Much of the care goes to the
// two link switches: while a pair is linked, both boxes are bound to the positive property and the
// negative one keeps its stored value unseen. Tests that need independent sides therefore release
// the links before anything else. Curve checks either wait for a redraw or refresh the view's node
// by hand and sample it.
class SaturationTabTest : public ShaperPageFixture
{
protected:
    void SetUp() override
    {
        // The inherited set-up comes first; the "params" tree, the page and the engine tree below
        // are reached through it.
        ShaperPageFixture::SetUp();
        // The saturation engine in use, so that audio runs through the live node.
        params().setProperty(ids::shapertype, 2, nullptr);
        tab = &addPage<SaturationTab>();
        saturation = engine(ids::saturation);
    }

    dvfx::DragLabelVT& box(const juce::String& name) { return named<dvfx::DragLabelVT>(*tab, name); }
    dvfx::IconButtonVT& button(const juce::String& name) { return named<dvfx::IconButtonVT>(*tab, name); }
    // Reads the host parameter number that a control carries as a component property. A control
    // without the property gives 0, because an empty juce::var converts to 0.
    int tag(juce::Component& c) { return (int) c.getProperties()["parameterid"]; }
    dvfx::SaturationProc& liveNode() { return *processor().getSaturationController().node; }
    // Caption and tag in one string, for example "knee:40" while linked and "knee neg:41" for the
    // released negative box.
    juce::String bindingOf(dvfx::DragLabelVT& b) { return b.getCaptionLabel().getText() + ":" + juce::String(tag(b)); }

    SaturationTab* tab = nullptr;
    juce::ValueTree saturation;
};

TEST_F(SaturationTabTest, LaysOutTheCurveAndTheKneeAndFloorGrid)
{
    EXPECT_EQ(tab->getWidth(), 202);
    EXPECT_EQ(tab->getHeight(), 284);
    // Bounds are relative to the component's parent. In the grid the negative boxes stand on the
    // left, the link switches in the middle and the positive boxes on the right.
    struct Place
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    const Place places[] {
        { &named<dvfx::ComboBoxLargeItems>(*tab, "shaper type"), { 0, 2, 90, 16 } },
        { &named<dvfx::ComboBoxVT>(*tab, "new combo box"), { 150, 2, 50, 16 } },
        { &tab->getCurveView(), { 0, 20, 202, 202 } },
        { &named<dvfx::dvKnob2>(*tab, "drive"), { 4, 240, 38, 39 } },
        { &box("knee -"), { 71, 239, 46, 18 } },
        { &box("floor -"), { 71, 258, 46, 18 } },
        { &button("knee link button"), { 116, 240, 16, 16 } },
        { &button("floor link button"), { 116, 259, 16, 16 } },
        { &box("knee +"), { 134, 239, 46, 18 } },
        { &box("floor +"), { 134, 258, 46, 18 } },
        { &button("shaper delta mode"), { 182, 245, 16, 16 } },
    };
    for (const auto& p : places)
        EXPECT_EQ(p.component->getBounds(), p.bounds) << p.component->getName();

    // Collects just the labels that are direct children of the page, in child order, so the string
    // below fixes their order as well as their text and place. An entry such as "type@112 0 40 20"
    // is the text followed by x, y, width and height.
    juce::StringArray labels;
    for (auto* c : tab->getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(c))
            labels.add(label->getText().trim() + "@" + label->getBounds().toString());
    EXPECT_EQ(labels.joinIntoString(" | "), "type@112 0 40 20 | drive@-2 224 50 18 | +@147 226 20 14 | -@84 226 20 14 | "
                                            "SATURATION@0 0 90 20 | knee@36 239 40 18 | floor@36 258 40 18");

    EXPECT_EQ(tag(named<dvfx::ComboBoxVT>(*tab, "new combo box")), 35);
    EXPECT_EQ(tag(named<dvfx::dvKnob2>(*tab, "drive")), 36);
    EXPECT_EQ(tag(button("floor link button")), 39);
    EXPECT_EQ(tag(button("knee link button")), 42);
    // The ids carry the stored value plus 1000, as on the harmonic page, but the numbering
    // differs: there is no "off" here, tape is 0 and clip is 4.
    juce::StringArray items;
    auto& type = named<dvfx::ComboBoxVT>(*tab, "new combo box");
    for (int i = 0; i < type.getNumItems(); ++i)
        items.add(type.getItemText(i) + "=" + juce::String(type.getItemId(i) - 1000));
    EXPECT_EQ(items.joinIntoString(" "), "tape=0 classic=1 dist=2 hyper=3 clip=4");
}

TEST_F(SaturationTabTest, EachControlWritesOnceWithOneUndoStepReachingTheHostAndTheEngine)
{
    // The links have to be released first. While a pair is linked its negative box edits the
    // positive property, and the checks for "knee -" and "floor -" would look at the wrong one.
    saturation.setProperty(ids::softkneelink, false, nullptr);
    saturation.setProperty(ids::floorlink, false, nullptr);
    saturation.setProperty(ids::softkneepos, 12.0, nullptr);
    saturation.setProperty(ids::softkneeneg, 12.0, nullptr);
    saturation.setProperty(ids::floorpos, 6.0, nullptr);
    saturation.setProperty(ids::floorneg, 6.0, nullptr);
    // Makes the engine check for one parameter slot. The slot is captured by value because the
    // returned lambda outlives this call. The comparison is exact after the cast to float.
    const auto slotHolds = [this](int slot) {
        return [this, slot](double v) { return liveNode().chain.params.getTarget(slot) == (float) v; };
    };
    expectGestureWritesOnce(named<dvfx::dvKnob2>(*tab, "drive"), wheelUp, saturation, ids::drive, 36,
                            slotHolds(dvfx::SaturationProc::drive));
    expectGestureWritesOnce(box("knee +"), wheelUp, saturation, ids::softkneepos, 40, slotHolds(dvfx::SaturationProc::kneePos));
    expectGestureWritesOnce(box("knee -"), wheelUp, saturation, ids::softkneeneg, 41, slotHolds(dvfx::SaturationProc::kneeNeg));
    expectGestureWritesOnce(box("floor +"), wheelUp, saturation, ids::floorpos, 37, slotHolds(dvfx::SaturationProc::floorPos));
    expectGestureWritesOnce(box("floor -"), wheelUp, saturation, ids::floorneg, 38, slotHolds(dvfx::SaturationProc::floorNeg));
    expectGestureWritesOnce(
        named<dvfx::ComboBoxVT>(*tab, "new combo box"),
        [this](juce::Component& c) {
            // A failing ASSERT leaves this lambda only, not the test; the checks after the gesture
            // still run and then report the missing write as well.
            ASSERT_NE(openMenu(dynamic_cast<juce::ComboBox&>(c)), nullptr);
            // The type has no parameter slot in the check below; it is read from the node's active
            // type, where "hyper" is 3.
            ASSERT_TRUE(chooseMenuItem("hyper"));
        },
        saturation, ids::type, 35, [this](double v) { return liveNode().getActiveType() == (int) v; });

    startGesture();
    clickCentre(button("shaper delta mode"));
    finishGesture();
    // The delta mode is stored in "params", not in the saturation tree, so it is checked
    // separately.
    EXPECT_TRUE((bool) params()[ids::deltamode]);
    expectOneUndoStep(params(), ids::deltamode, false);
}

TEST_F(SaturationTabTest, ALinkSwitchKeepsItsPairEqualAndGivesTheStoredNegativeValueBack)
{
    // One row describes a linked pair: its three properties, the names of its controls, the
    // captions in the linked and released states, and the two host parameter numbers.
    struct Row
    {
        juce::Identifier link, positive, negative;
        const char *plusBox, *minusBox, *switchName, *linkedName, *plusName, *minusName;
        int plusTag, minusTag;
        // The two values differ on purpose, 12 against 30 and 6 against 18, so a box showing the
        // wrong side is noticed.
        double positiveValue, negativeValue;
    };
    const Row rows[] {
        { ids::softkneelink, ids::softkneepos, ids::softkneeneg, "knee +", "knee -", "knee link button", "knee",
          "knee pos", "knee neg", 40, 41, 12.0, 30.0 },
        { ids::floorlink, ids::floorpos, ids::floorneg, "floor +", "floor -", "floor link button", "floor",
          "floor pos", "floor neg", 37, 38, 6.0, 18.0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.switchName);
        // Written without the undo manager, so these preparations add no undo step to those
        // counted further down.
        saturation.setProperty(row.positive, row.positiveValue, nullptr);
        saturation.setProperty(row.negative, row.negativeValue, nullptr);
        saturation.setProperty(row.link, true, nullptr);
        auto& plus = box(row.plusBox);
        auto& minus = box(row.minusBox);
        auto& link = button(row.switchName);
        // While linked, both boxes must show the shared caption and the positive side's tag, for
        // example "knee:40", so the host also sees the negative box as the positive parameter.
        const auto linkedText = juce::String(row.linkedName) + ":" + juce::String(row.plusTag);
        EXPECT_TRUE(link.getToggleState());
        EXPECT_EQ(bindingOf(plus), linkedText);
        EXPECT_EQ(bindingOf(minus), linkedText);
        EXPECT_EQ(minus.getValueText(), plus.getValueText()) << "the negative box shows the positive value";

        // Linked, the negative box edits the positive value; the stored negative one stays.
        startGesture();
        // The wheel turns over the negative box, yet the change has to arrive in the positive
        // property.
        input::wheel(minus, input::centreOf(minus), 2);
        finishGesture();
        const double edited = (double) saturation[row.positive];
        EXPECT_NE(edited, row.positiveValue);
        // The hidden value, 30 for the knee, must survive the edit, since releasing the link
        // brings it back.
        EXPECT_EQ((double) saturation[row.negative], row.negativeValue);
        EXPECT_EQ(minus.getValueText(), plus.getValueText());
        // The engine uses the positive value for both sides: the curve is odd.
        auto& view = tab->getCurveView();
        // Refreshes the view's node with the edited values before sampling, instead of waiting for
        // a repaint.
        view.updateCurveNode();
        // An odd curve satisfies f(-x) = -f(x). A tolerance of 1e-9 is met when both sides share
        // one setting, and 1.05 extends the check past full scale.
        for (double x : { 0.2, 0.5, 0.9, 1.05 })
            EXPECT_NEAR(view.curveValue(-x), -view.curveValue(x), 1e-9) << x;
        // The wheel edit must be a single step that leads back to the value written at the top of
        // the loop.
        expectOneUndoStep(saturation, row.positive, row.positiveValue);

        // Released: each box on its own side, the stored negative value back in its box.
        startGesture();
        input::click(link, input::centreOf(link));
        finishGesture();
        EXPECT_FALSE((bool) saturation[row.link]);
        EXPECT_FALSE(link.getToggleState());
        EXPECT_EQ(bindingOf(plus), juce::String(row.plusName) + ":" + juce::String(row.plusTag));
        EXPECT_EQ(bindingOf(minus), juce::String(row.minusName) + ":" + juce::String(row.minusTag));
        // The texts now come from two different stored values, so equal texts would mean the
        // negative box is still bound to the positive side.
        EXPECT_NE(minus.getValueText(), plus.getValueText());
        view.updateCurveNode();
        // For an odd curve the two values cancel to 0; a remainder above 0.001 shows that the
        // sides are now shaped differently.
        EXPECT_GT(std::abs(view.curveValue(-0.9) + view.curveValue(0.9)), 1e-3) << "each side its own value";

        // Undoing the click links the pair again.
        ASSERT_TRUE(undoManager().canUndo());
        // Undoing changes just the link property, and the boxes must rebind from that alone, with
        // the switch going back on.
        undoManager().undo();
        EXPECT_FALSE(undoManager().canUndo()) << "one step";
        EXPECT_TRUE(link.getToggleState());
        EXPECT_EQ(bindingOf(minus), linkedText);
    }
}

TEST_F(SaturationTabTest, TheKneeBoxesTakeTheClipKneeRangeWhileTheTypeIsClip)
{
    saturation.setProperty(ids::softkneelink, false, nullptr);
    // 100 is the top of the ordinary knee range, which is displayed with the infinity sign. That
    // makes the text a way to tell which range a box is using.
    saturation.setProperty(ids::softkneepos, 100.0, nullptr);
    saturation.setProperty(ids::softkneeneg, 100.0, nullptr);
    const auto infinity = juce::String::fromUTF8("\xe2\x88\x9e");
    EXPECT_TRUE(box("knee +").getValueText().startsWith(infinity)) << box("knee +").getValueText();
    // Goes to clip (4) and then to classic (1), so the sign must disappear and come back. The
    // range is changed both ways while the stored 100 stays untouched.
    for (const int type : { 4, 1 })
    {
        saturation.setProperty(ids::type, type, &undoManager());
        for (const char* name : { "knee +", "knee -" })
            EXPECT_EQ(box(name).getValueText().startsWith(infinity), type != 4) << name << " " << box(name).getValueText();
    }
    EXPECT_EQ((double) saturation[ids::softkneepos], 100.0) << "the values stay";
    EXPECT_EQ((double) saturation[ids::softkneeneg], 100.0);
}

TEST_F(SaturationTabTest, TheCurveIsRedrawnWhenTheEngineOrItsModulationMoves)
{
    auto& view = tab->getCurveView();
    const auto evaluations = countCurveEvaluations(view);
    // Lets the redraws caused by opening the page finish before counting starts.
    pump(100);
    struct Change
    {
        juce::Identifier property;
        juce::var value;
    };
    // The processor's note that modulation moved, a type, a drive and a floor.
    for (const auto& c : { Change { ids::timestamp, 2.5 }, Change { ids::type, 3 }, Change { ids::drive, 4.0 },
                           Change { ids::floorneg, 12.0 } })
    {
        // The pause lets the redraw of the previous change finish, so the count taken next rises
        // only for the change under test.
        pump(50);
        const int before = *evaluations;
        saturation.setProperty(c.property, c.value, nullptr);
        // Asks for a rise and not for an exact number, because one redraw may evaluate the curve
        // at many points.
        EXPECT_TRUE(pumpUntil([&] { return *evaluations > before; }, 1000)) << c.property.toString();
    }
}

TEST_F(SaturationTabTest, TheBoldStretchFollowsTheProcessedInputRange)
{
    // The check is the one the harmonic page uses too; this test supplies its own curve view and
    // name.
    expectBoldOverProcessedRange(tab->getCurveView(), "saturation-tab-bold");
}

TEST_F(SaturationTabTest, Pictures)
{
    picturesInBothSchemes<SaturationTab>("saturation-tab", [this](SaturationTab&) {
        auto s = engine(ids::saturation);
        s.setProperty(ids::drive, 9.0, nullptr);
        // With both links released the floors of 3 and 9 take effect on their own sides, so the
        // picture shows an asymmetric curve and the separate captions of the boxes.
        s.setProperty(ids::softkneelink, false, nullptr);
        s.setProperty(ids::softkneepos, 6.0, nullptr);
        s.setProperty(ids::floorlink, false, nullptr);
        s.setProperty(ids::floorpos, 3.0, nullptr);
        s.setProperty(ids::floorneg, 9.0, nullptr);
    });
}

} // namespace
