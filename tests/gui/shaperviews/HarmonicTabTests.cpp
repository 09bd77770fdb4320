// The harmonic page in the product editor: its layout, every control writing its property once
// with one undo step into the tree, the host parameter and the live engine, the controls following
// undo and preset loads, the clippers' knees following their types, sweeps across the bars and the
// phase toggles, the curve against the closed form of the weighted Chebyshev sum, modulation by an
// LFO reaching the curve through the "timestamp" of the timer pass, the bold stretch over the
// processed input range, and pictures in both schemes.

#include "dvfx/gui/ComboBoxVT.h"
#include "dvfx/gui/DragDistributionContainer.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/dvKnob2.h"
#include "dvfx/gui/dvSlider2VT.h"
#include "gui/shaperviews/CurveReferences.h"
#include "gui/shaperviews/ShaperPageFixture.h"
#include "gui/support/BoundWidgetFixture.h"
#include "dvfx/core/PresetFiles.h"
#include "dvfx/platform/AppDataFolder.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/shaperviews/HarmonicTab.h"
#include "product/shaperviews/ShaperView.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
namespace pr = dvfx::pr;
namespace curves = fwtest::curves;

// These tests build the harmonic page inside the editor and look at it from three places: the
// engine's state tree, the page's controls and the live audio node. A test typically writes the
// tree or plays a mouse gesture, lets messages or audio run, and then checks that the other places
// agree. The helpers take harmonic orders from 1, while the level and phase arrays and the node's
// slots count from 0, hence the n - 1 in the loops. The page and the tree are set up anew for each
// test, so settings do not carry over between tests.
class HarmonicTabTest : public ShaperPageFixture
{
protected:
    void SetUp() override
    {
        // The inherited set-up has to come first, because addPage() and engine() are helpers of
        // the same fixture and work on the editor and processor it prepares.
        ShaperPageFixture::SetUp();
        // addPage() hands back a reference, so this is a plain pointer that does not own the page.
        tab = &addPage<HarmonicTab>();
        // A juce::ValueTree is a handle to shared data, so writing through this member changes the
        // engine's own tree and calls its listeners within setProperty().
        harmonic = engine(ids::harmonic);
    }

    dvfx::dvSlider2VT& bar(int n) { return named<dvfx::dvSlider2VT>(*tab, "h" + juce::String(n) + " level"); }
    juce::TextButton& toggle(int n) { return named<juce::TextButton>(*tab, "h" + juce::String(n) + " phase"); }
    // Both clip boxes carry the same component name, so the index tells them apart: 0 is the input
    // clipper, 1 the output clipper. The knees have distinct names and need no index.
    dvfx::ComboBoxVT& clipType(bool output) { return named<dvfx::ComboBoxVT>(*tab, "clip type", output ? 1 : 0); }
    dvfx::dvKnob2& knee(bool output) { return named<dvfx::dvKnob2>(*tab, output ? "output knee" : "input knee"); }
    // Asks the controller for its node on each call instead of keeping a reference, so a test sees
    // the node that is held at that moment.
    dvfx::HarmonicProc& liveNode() { return *processor().getHarmonicController().node; }

    HarmonicTab* tab = nullptr;
    juce::ValueTree harmonic;
};

TEST_F(HarmonicTabTest, LaysOutTheBarsTogglesAndClippers)
{
    EXPECT_EQ(tab->getBounds().getWidth(), 202);
    EXPECT_EQ(tab->getBounds().getHeight(), 280);
    // Both rows step by 25.5 pixels with the fraction dropped. Bars start at 0, so the third is at
    // 51 and the fourth at 76 (from 76.5). Toggles start at 5.5, which gives 5, 31, 56 (from 56.5)
    // and so on, and is why the gaps alternate between 25 and 26 in opposite phase.
    const int barX[] { 0, 25, 51, 76, 102, 127, 153, 178 };
    const int toggleX[] { 5, 31, 56, 82, 107, 133, 158, 184 };
    for (int n = 1; n <= 8; ++n)
    {
        // getLocalArea() translates from the control into page coordinates, so the expected
        // numbers do not depend on which container is the control's parent.
        EXPECT_EQ(tab->getLocalArea(&bar(n), bar(n).getLocalBounds()), juce::Rectangle<int>(barX[n - 1], 169, 24, 96));
        EXPECT_EQ(tab->getLocalArea(&toggle(n), toggle(n).getLocalBounds()), juce::Rectangle<int>(toggleX[n - 1], 266, 14, 14));
        EXPECT_EQ(bar(n).handleText, juce::String(n));
        EXPECT_EQ(toggle(n).getButtonText(), juce::String::charToString((juce::juce_wchar) 0x00D8));
        EXPECT_EQ(bar(n).getTooltip(), "Drag to adjust the **level** of the **harmonic** distortion of order " + juce::String(n));
    }
    // The two drag containers are found by an empty name and their order, bars first. Each reaches
    // 2 pixels past its row on the four sides: the bars cover x 0 to 202 and y 169 to 265, their
    // container -2 to 204 and 167 to 267.
    const auto& bars = named<dvfx::DragDistributionContainer>(*tab, {}, 0);
    const auto& toggles = named<dvfx::DragDistributionContainer>(*tab, {}, 1);
    EXPECT_EQ(bars.getBounds(), juce::Rectangle<int>(-2, 167, 206, 100));
    EXPECT_EQ(toggles.getBounds(), juce::Rectangle<int>(3, 264, 197, 18));
    EXPECT_EQ(tab->getCurveView().getBounds(), juce::Rectangle<int>(0, 20, 148, 148));
    EXPECT_EQ(clipType(false).getBounds(), juce::Rectangle<int>(154, 19, 42, 14));
    EXPECT_EQ(knee(false).getBounds(), juce::Rectangle<int>(156, 36, 38, 39));
    EXPECT_EQ(clipType(true).getBounds(), juce::Rectangle<int>(154, 91, 42, 14));
    EXPECT_EQ(knee(true).getBounds(), juce::Rectangle<int>(156, 109, 38, 39));
    EXPECT_EQ(named<dvfx::IconButtonVT>(*tab, "shaper delta mode").getBounds(), juce::Rectangle<int>(167, 151, 16, 16));

    // The clip types in menu order with their stored values.
    auto& input = clipType(false);
    // Item ids are the stored value plus 1000, since JUCE reserves id 0 for "nothing selected" and
    // the stored value of "off" is 0. The menu order is not the numeric order: tape (2) stands
    // before classic (1).
    juce::StringArray items;
    for (int i = 0; i < input.getNumItems(); ++i)
        items.add(input.getItemText(i) + "=" + juce::String(input.getItemId(i) - 1000));
    EXPECT_EQ(items.joinIntoString(" "), "off=0 tape=2 classic=1 dist=3 hyper=4 clip=5");
}

TEST_F(HarmonicTabTest, EachControlWritesOnceWithOneUndoStepReachingTheHostAndTheEngine)
{
    // One row ties a control and a gesture to the tree property, the host parameter number and the
    // engine state that must follow from it.
    struct Case
    {
        // A function rather than a reference, so the lookup by name takes place when the row is
        // used.
        std::function<juce::Component&()> control;
        std::function<void(juce::Component&)> gesture;
        juce::Identifier property;
        int parameter;
        // The live engine has the tree's new value (checked while audio runs).
        std::function<bool(dvfx::HarmonicProc&, double)> reached;
    };
    // Height 30 of a 96 pixel bar lies in the upper third, well away from the -80 dB at the bottom
    // where the level starts, so the click is a real change.
    const auto clickHigh = [](juce::Component& c) { input::click(c, { 12.0f, 30.0f }); };
    const auto chooseTape = [this](juce::Component& c) {
        openMenu(dynamic_cast<juce::ComboBox&>(c));
        chooseMenuItem("tape");
    };
    // The engine predicates use indices from 0: slot 2 is order 3 and phase 1 is order 2. Levels
    // are compared exactly after a cast to float, the type the node works in. The phase predicate
    // ignores the value, because a click on a toggle that starts off has to leave it inverted.
    const Case cases[] {
        { [this]() -> juce::Component& { return bar(3); }, clickHigh, ids::h3, 15,
          [](auto& node, double v) { return node.chain.params.getTarget(2) == (float) v; } },
        { [this]() -> juce::Component& { return toggle(2); }, clickCentre, ids::p2, 14,
          [](auto& node, double) { return node.getActivePhase(1); } },
        { [this]() -> juce::Component& { return knee(false); }, wheelUp, ids::clippreknee, 28,
          [](auto& node, double v) { return kneeTaken(node.chain.preClip, v); } },
        { [this]() -> juce::Component& { return knee(true); }, wheelUp, ids::clippostknee, 30,
          [](auto& node, double v) { return kneeTaken(node.chain.postClip, v); } },
        { [this]() -> juce::Component& { return clipType(false); }, chooseTape, ids::clippreenabled, 27,
          [](auto& node, double v) { return node.chain.preClipType.load() == (int) v; } },
        { [this]() -> juce::Component& { return clipType(true); }, chooseTape, ids::clippostenabled, 29,
          [](auto& node, double v) { return node.chain.activePostClipType == (int) v; } },
    };

    // The knees are enabled only with a clip type.
    harmonic.setProperty(ids::clippreenabled, 1, nullptr);
    // Starting both clippers at classic (1) also makes the later choice of tape (2) a change of
    // value; choosing the stored type again would write nothing.
    harmonic.setProperty(ids::clippostenabled, 1, nullptr);
    for (const auto& c : cases)
        expectGestureWritesOnce(c.control(), c.gesture, harmonic, c.property, c.parameter,
                                [&](double v) { return c.reached(liveNode(), v); });

    // The delta-mode toggle writes "deltamode" of "params".
    startGesture();
    // Handled apart from the table because this property lives in the "params" tree, whereas the
    // loop above passes the harmonic tree for its rows.
    clickCentre(named<dvfx::IconButtonVT>(*tab, "shaper delta mode"));
    finishGesture();
    EXPECT_TRUE((bool) params()[ids::deltamode]);
    expectOneUndoStep(params(), ids::deltamode, false);
}

TEST_F(HarmonicTabTest, OneSweepSetsSeveralBarsAndFlipsEveryToggleItCrosses)
{
    startGesture();
    // Across bars 2 to 5 at the height of about -30 dB.
    auto& container = named<dvfx::DragDistributionContainer>(*tab, {}, 0);
    // The points are given inside the bars and translated, because the drag is sent to the
    // container, which shares it out among the bars.
    const auto from = container.getLocalPoint(&bar(2), juce::Point<float>(12.0f, 50.0f));
    const auto to = container.getLocalPoint(&bar(5), juce::Point<float>(12.0f, 50.0f));
    input::drag(container, from, to, 12);
    finishGesture();
    // The levels start at -80 dB, so anything above -79 counts as touched without tying the test
    // to the exact level under the pointer.
    for (int n = 2; n <= 5; ++n)
        EXPECT_GT((double) harmonic[ids::harmonicLevels[n - 1]], -79.0) << "bar " << n;
    EXPECT_EQ((double) harmonic[ids::h6], -80.0) << "left alone";
    ASSERT_TRUE(undoManager().canUndo());
    undoManager().undo();
    // A single undo() has to bring back four bars, which fails if the sweep opened a new
    // transaction for each bar it entered.
    for (int n = 2; n <= 5; ++n)
        EXPECT_EQ((double) harmonic[ids::harmonicLevels[n - 1]], -80.0) << "one undo step for the sweep";

    startGesture();
    // The toggles start off and must end on. Flipping again on further moves inside the same
    // toggle could leave it off, so this also checks that a toggle changes once per crossing.
    auto& toggles = named<dvfx::DragDistributionContainer>(*tab, {}, 1);
    input::drag(toggles, toggles.getLocalPoint(&toggle(1), juce::Point<float>(7.0f, 7.0f)),
                toggles.getLocalPoint(&toggle(4), juce::Point<float>(7.0f, 7.0f)), 16);
    finishGesture();
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE((bool) harmonic[ids::harmonicPhases[n - 1]]) << "toggle " << n;
    EXPECT_FALSE((bool) harmonic[ids::p5]);
}

TEST_F(HarmonicTabTest, UndoAndAPresetLoadMoveTheControls)
{
    // Exported before anything is changed, so that loading it later means a return to the initial
    // state.
    const auto preset = exportPreset("Harmonic test");

    // Puts five control states into one line of text: bar position, toggle, clip type id, knee
    // position and whether the knee is enabled. Bar and knee report positions from 0 to 1, not dB.
    const auto shown = [this] {
        return juce::String(bar(4).getValue(), 3) + " " + juce::String((int) toggle(7).getToggleState()) + " "
               + juce::String(clipType(true).getSelectedId()) + " " + juce::String(knee(true).getValue(), 3) + " "
               + juce::String((int) knee(true).isEnabled());
    };
    const auto initial = shown();
    // Level 4 at the bottom of its range, phase off, clip type "off" (0 + 1000), and the knee at
    // its lowest setting and disabled.
    EXPECT_EQ(initial, "0.000 0 1000 0.000 0");

    startGesture();
    // These four writes share the undo manager with no new transaction between them, so they are
    // undone and redone together.
    harmonic.setProperty(ids::h4, -30.0, &undoManager());
    harmonic.setProperty(ids::p7, true, &undoManager());
    harmonic.setProperty(ids::clippostenabled, 3, &undoManager());
    harmonic.setProperty(ids::clippostknee, 12.0, &undoManager());
    pump(30);
    // The expected positions come from the same ranges the controls use. Type 3 shows as id 1003,
    // and the final 1 is the knee that this type enables.
    const auto changed = juce::String(pr::levelDb.convertTo0to1(-30.0f), 3) + " 1 1003 "
                         + juce::String(pr::knee.convertTo0to1(12.0f), 3) + " 1";
    EXPECT_EQ(shown(), changed);

    expectUndoAndRedoMoveTheControls(shown, initial, changed);

    loadPreset(preset);
    // Without audio the processor loads a quarter of a second after the request.
    EXPECT_TRUE(pumpUntil([&] { return shown() == initial; }, 5000)) << "after the preset load: " << shown();
    // Comparing two ValueTrees asks whether they are the same shared object, not whether their
    // contents match. A load that put an equal copy in place would leave the page listening to a
    // detached tree, and fails here.
    EXPECT_EQ(engine(ids::harmonic), harmonic) << "the page's tree is still the processor's";
}

TEST_F(HarmonicTabTest, AClippersKneeFollowsItsType)
{
    struct Case
    {
        int type;
        bool enabled;
        // Compared by address: the knob must be bound to this very range object, not to one with
        // equal limits.
        const dvfx::ParameterRange* range;
    };
    // The sequence 0, 1, 5, 4, 0 enters and leaves both "off" and "clip", so the way back to the
    // ordinary range and to the disabled state is checked too.
    for (const bool output : { false, true })
        for (const auto& c : { Case { 0, false, &pr::knee }, Case { 1, true, &pr::knee }, Case { 5, true, &pr::kneeClip },
                               Case { 4, true, &pr::knee }, Case { 0, false, &pr::knee } })
        {
            // No messages are pumped before the checks, so the knee has to follow inside the
            // property's listener call.
            harmonic.setProperty(output ? ids::clippostenabled : ids::clippreenabled, c.type, nullptr);
            EXPECT_EQ(knee(output).isEnabled(), c.enabled) << c.type;
            EXPECT_EQ(knee(output).getRange(), c.range) << c.type;
        }

    // A page opened with "clip" stored binds the clip-knee range at once.
    harmonic.setProperty(ids::clippreenabled, 5, nullptr);
    // The output type is still 0 from the last round of the loop, so the new page must bind
    // different ranges to its two knees.
    auto& second = addPage<HarmonicTab>({ 230, 10 });
    EXPECT_EQ(named<dvfx::dvKnob2>(second, "input knee").getRange(), &pr::kneeClip);
    EXPECT_EQ(named<dvfx::dvKnob2>(second, "output knee").getRange(), &pr::knee);
}

// The curve against sum w_n T_n(u) with u the input clip of x and the output clip after it; w_n the
// gain of level n (0 at -80 dB and below), negative with the phase inverted.
TEST_F(HarmonicTabTest, TheCurveIsTheWeightedChebyshevSumBetweenTheClippers)
{
    // Levels and phases are listed from order 1 at index 0. The clip enumerators equal the stored
    // type numbers, which lets them be cast straight into the tree.
    struct Case
    {
        const char* what;
        double levels[8];
        bool inverted[8];
        curves::Clip pre;
        double preKnee;
        curves::Clip post;
        double postKnee;
    };
    // Worked at x = 0 for the mixed case: the odd orders vanish, T_2 is -1 and T_4 is 1. Order 2
    // at -12 dB has gain 0.251 and is inverted, giving +0.251; order 4 at -20 dB adds 0.1, so y is
    // 0.351. The 0.001 knees go with "off" and have no effect there.
    const Case cases[] {
        { "fundamental only", { 0, -80, -80, -80, -80, -80, -80, -80 }, {}, curves::Clip::off, 0.001, curves::Clip::off, 0.001 },
        { "mixed, phase 2 inverted", { -6, -12, -80, -20, -79.9, -80, -30, -80 }, { false, true }, curves::Clip::off, 0.001,
          curves::Clip::off, 0.001 },
        { "phase 1 inverted", { -3, -80, -80, -80, -80, -80, -80, -80 }, { true }, curves::Clip::off, 0.001, curves::Clip::off, 0.001 },
        { "classic before, hyper after", { 0, -10, -8, -80, -80, -80, -80, -80 }, {}, curves::Clip::classic, 6.0,
          curves::Clip::hyper, 3.0 },
        { "dist before, tape after", { -2, -80, -14, -80, -20, -80, -80, -24 }, { false, false, true }, curves::Clip::dist, 1.0,
          curves::Clip::tape, 20.0 },
        { "all off", { -80, -80, -80, -80, -80, -80, -80, -80 }, {}, curves::Clip::off, 0.001, curves::Clip::off, 0.001 },
    };
    auto& view = tab->getCurveView();
    for (const auto& c : cases)
    {
        // Each case writes the full set of levels and phases, so nothing is left from the case
        // before.
        for (int n = 0; n < 8; ++n)
        {
            harmonic.setProperty(ids::harmonicLevels[n], c.levels[n], nullptr);
            harmonic.setProperty(ids::harmonicPhases[n], c.inverted[n], nullptr);
        }
        harmonic.setProperty(ids::clippreenabled, (int) c.pre, nullptr);
        harmonic.setProperty(ids::clippreknee, c.preKnee, nullptr);
        harmonic.setProperty(ids::clippostenabled, (int) c.post, nullptr);
        harmonic.setProperty(ids::clippostknee, c.postKnee, nullptr);
        processAudio(1); // the live engine takes the new levels

        // Points beyond 1.1 are skipped, so the count makes sure a case does not pass merely
        // because hardly any point was compared.
        int compared = 0;
        for (const auto& [x, drawn] : curveOf(view))
        {
            // With classic and a 6 dB knee the fraction is 0.501: inputs up to there pass
            // unchanged, and x = 1 becomes 0.501 + 0.499 * tanh(1), about 0.881.
            const double u = curves::softKnee(c.pre, curves::kneeFraction(c.preKnee), x);
            double y = 0.0;
            for (int n = 0; n < 8; ++n)
                if (c.levels[n] > -80.0)
                    y += (c.inverted[n] ? -1.0 : 1.0) * curves::dbToGain(c.levels[n]) * curves::chebyshev(n + 1, u);
            y = curves::softKnee(c.post, curves::kneeFraction(c.postKnee), y);
            if (std::abs(y) > 1.1)
                continue; // drawn at the edge
            ++compared;
            ASSERT_NEAR(drawn, y, 2e-4) << c.what << " at x = " << x;
        }
        EXPECT_GT(compared, 100) << c.what;
    }
}

TEST_F(HarmonicTabTest, AnLfoOnALevelReachesTheCurveThroughTheTimestamp)
{
    // With order 1 alone and no clipping the curve is y = gain * x, so one point is enough to read
    // the gain back.
    for (int n = 2; n <= 8; ++n)
        harmonic.setProperty(ids::harmonicLevels[n - 1], -80.0, nullptr);
    // From -10 dB a swing of 8 dB runs from -18 to -2 dB, so the slope can range from about 0.126
    // to 0.794.
    harmonic.setProperty(ids::h1, -10.0, nullptr);
    auto lfo = processor().getPluginData().getChildWithName(ids::lfolist).getChild(0);
    lfo.setProperty(ids::type, 0, nullptr);
    lfo.setProperty(ids::freq, 3.0, nullptr);
    lfo.setProperty(ids::amp, 100.0, nullptr);
    juce::ValueTree rule(ids::cable);
    rule.setProperty(ids::enabled, true, nullptr);
    rule.setProperty(ids::source, 110 * 256, nullptr);
    rule.setProperty(ids::target, 103 * 256 + 2, nullptr); // the level of harmonic 1
    rule.setProperty(ids::amp, 10.0, nullptr);             // +-8 dB
    processor().getPluginData().getChildWithName(ids::cablelist).appendChild(rule, nullptr);

    auto& view = tab->getCurveView();
    const auto curveEvaluations = countCurveEvaluations(view);
    // The slope of the drawn curve (harmonic 1 alone: a line) is the gain of the modulated level.
    const auto slopeAtZero = [&] {
        // Takes the first point past 0.1, because dividing by an x near zero would magnify small
        // errors in y.
        for (const auto& [x, y] : curveOf(view))
            if (x > 0.1)
                return y / x;
        return 0.0;
    };

    // A timestamp alone redraws the curve.
    pump(100);
    // Counted after the pump above, so redraws still pending from the set-up are not taken for the
    // effect of the timestamp.
    const int before = *curveEvaluations;
    harmonic.setProperty(ids::timestamp, 123.0, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return *curveEvaluations > before; }, 1000)) << "a timestamp repaints the curve";

    const double start = slopeAtZero();
    bool moved = false;
    for (int round = 0; round < 20 && ! moved; ++round)
    {
        // Read before the audio runs, so that the wait below ends on a timestamp written after
        // this point.
        const auto stamp = harmonic[ids::timestamp];
        processAudio(4); // 43 ms of audio: the LFO moves the level
        ASSERT_TRUE(pumpUntil([&] { return harmonic[ids::timestamp] != stamp; }, 1000))
            << "the timer pass writes the timestamp while the modulation moves";
        // The level is read after the timestamp has changed and with no further audio in between,
        // so the curve and the node are compared at the same state of the modulation.
        const float level = liveNode().chain.params.getModulatedTarget(0);
        EXPECT_NEAR(slopeAtZero(), curves::dbToGain(level), 1e-3) << "the curve follows the modulated level " << level;
        moved = std::abs(slopeAtZero() - start) > 0.02;
    }
    EXPECT_TRUE(moved) << "the curve moved with the LFO";
    // The unmodulated level is -10 dB, so adding 10 leaves the offset alone: at most 8 dB either
    // way, plus a little for rounding.
    EXPECT_LT(std::abs(liveNode().chain.params.getModulatedTarget(0) + 10.0f), 8.01f);
}

TEST_F(HarmonicTabTest, TheBoldStretchFollowsTheProcessedInputRange)
{
    expectBoldOverProcessedRange(tab->getCurveView(), "harmonictab-bold");
}

TEST_F(HarmonicTabTest, PicturesInBothSchemes)
{
    // The page from SetUp goes first, since the picture helper works with a HarmonicTab of its own
    // and passes it to the callback.
    removePages();
    picturesInBothSchemes<HarmonicTab>("harmonictab", [this](HarmonicTab&) {
        harmonic = engine(ids::harmonic);
        // Orders 2 and 3 at gains of about 0.25 and 0.1, one phase inverted and a classic output
        // clip put a bent curve, a lit toggle and an enabled knee into the picture.
        harmonic.setProperty(ids::h2, -12.0, nullptr);
        harmonic.setProperty(ids::h3, -20.0, nullptr);
        harmonic.setProperty(ids::p3, true, nullptr);
        harmonic.setProperty(ids::clippostenabled, 1, nullptr);
        harmonic.setProperty(ids::clippostknee, 6.0, nullptr);
    });
}

} // namespace
