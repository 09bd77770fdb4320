// The envelope follower panel: every control writes its property with one undo step, reaches the
// follower node and carries its host parameter (A 67 to 74, B none); the meter slider's value,
// knee and range drags; reset clicks; thru mode disabling the idle controls, also for a follower
// that is in thru mode when the panel opens; the level meter's dB reading; pictures.

#include "dvfx/dsp/EnvelopeFollower.h"
#include "gui/views/ViewTestSupport.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/DynamicsController.h"
#include "product/views/EnvFollowerView.h"

#include <cmath>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
using Param = dvfx::EnvFollowerProc::Param;

// Drives the panel with synthetic mouse input inside an editor and reads the outcome in the
// follower's tree, the processor's node, the undo history and the widgets. SetUp leaves a panel
// bound to follower A; makeView replaces it for follower B, or for a state that has to exist
// before the panel opens. Starting values go in with a null undo manager, so they add nothing to
// the history. expectOneUndoStep also performs the undo, so the lines after it see the old value
// unless they call redo.
class EnvFollowerViewTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, since the lines below already use its processor and editor.
        BoundWidgetFixture::SetUp();
        // Follower A's panel counts as shown (the listening switch stays on only then).
        processor().getParams().setProperty(ids::visibleenvlfotab, 1, nullptr);
        makeView(0);
    }

    void TearDown() override
    {
        // The panel was built on a reference to the editor and sits inside it, so it has to go
        // before the base takes the editor away.
        view.reset();
        BoundWidgetFixture::TearDown();
    }

    void makeView(int index)
    {
        // The assignment below would construct the new panel before deleting the old one; the
        // reset keeps two panels from existing in the editor at once.
        view.reset();
        view = std::make_unique<EnvFollowerView>(editor());
        view->attachToData(index, follower(index));
        addToEditor(*view, { 20, 20, 227, 108 });
    }

    juce::ValueTree follower(int index) const
    {
        // Any index but 0 gives follower B. The returned ValueTree is a handle on the plugin's own
        // data, so tests that write to it change the live state.
        return processor().getPluginData().getChildWithName(index == 0 ? ids::dynamics : ids::dynamics2);
    }

    dvfx::EnvFollowerProc& node(int index) const { return *processor().getDynamicsController(index).node; }

    // Paints the meter slider so that its marker positions are known; returns it.
    dvfx::MeterSliderVT& paintedMeter()
    {
        pump(50); // tree changes reach the slider asynchronously
        // The positions are those of the last paint. A test has to come back here after an undo
        // has moved the markers, or its next press lands on an outdated spot.
        render(view->getLevelMeter());
        return view->getLevelMeter();
    }

    std::unique_ptr<EnvFollowerView> view;
};

TEST_F(EnvFollowerViewTest, EveryControlWritesOnceWithUndoReachesTheNodeAndCarriesItsHostParameter)
{
    auto tree = follower(0);
    // Values inside the ranges, so that a drag upwards raises every one.
    tree.setProperty(ids::attack, 100.0, nullptr);
    // Undo manager null: a recorded write here could end up in the step that the test undoes
    // later.
    tree.setProperty(ids::lookahead, 10.0, nullptr);
    tree.setProperty(ids::range, 30.0, nullptr);
    tree.setProperty(ids::amp, 0.5, nullptr);

    struct Case
    {
        const char* name;
        std::function<juce::Component&(EnvFollowerView&)> control;
        const juce::Identifier& property;
        int nodeIndex;
        // Index of the host parameter the control is tagged with; -1 when it has no tag, which
        // also skips the parameter lookup below.
        int tag;
    };
    // Together with the mode buttons' 67, the tags in this table fill 67 to 74 without a gap. The
    // range row is the one without a tag.
    const Case drags[] {
        { "threshold", [](EnvFollowerView& v) -> juce::Component& { return v.getThreshold(); }, ids::threshold, Param::thresholdDb, 68 },
        { "soft knee", [](EnvFollowerView& v) -> juce::Component& { return v.getSoftKnee(); }, ids::softknee, Param::kneeDb, 72 },
        { "range", [](EnvFollowerView& v) -> juce::Component& { return v.getRange(); }, ids::range, Param::rangeDb, -1 },
        { "window", [](EnvFollowerView& v) -> juce::Component& { return v.getWindow(); }, ids::windowtime, Param::windowMs, 69 },
        { "look-ahead", [](EnvFollowerView& v) -> juce::Component& { return v.getLookahead(); }, ids::lookahead, Param::lookaheadMs, 74 },
        { "attack", [](EnvFollowerView& v) -> juce::Component& { return v.getAttackKnob(); }, ids::attack, Param::attackMs, 70 },
        { "release", [](EnvFollowerView& v) -> juce::Component& { return v.getReleaseKnob(); }, ids::release, Param::releaseMs, 71 },
        { "output", [](EnvFollowerView& v) -> juce::Component& { return v.getOutputKnob(); }, ids::amp, Param::amount, 73 },
    };
    for (const auto& c : drags)
    {
        SCOPED_TRACE(c.name);
        auto& control = c.control(*view);
        EXPECT_EQ(parameterTag(control), c.tag);
        if (c.tag >= 0)
        {
            auto* parameter = findHostParam(processor(), tree, c.property);
            ASSERT_NE(parameter, nullptr);
            // Two independent routes have to meet at one parameter: the tag on the control, and
            // the lookup by tree and property.
            EXPECT_EQ(parameter->getIndex(), c.tag);
        }
        const double before = tree[c.property];
        startGesture();
        // Screen y grows downwards, so this goes right and up, which raises horizontal sliders and
        // rotary knobs alike.
        input::drag(control, input::centreOf(control), input::centreOf(control) + juce::Point<float>(10, -10), 5);
        finishGesture();
        const double after = tree[c.property];
        EXPECT_GT(after, before);
        EXPECT_DOUBLE_EQ(node(0).getParameterValue(c.nodeIndex), after) << "the follower node takes the value";
        expectOneUndoStep(tree, c.property, before);
        // The step has been undone by now, so this shows that an undo reaches the node too, and
        // not just the user's own write.
        EXPECT_DOUBLE_EQ(node(0).getParameterValue(c.nodeIndex), before);
    }

    // The four mode buttons write "dynamode" once per click.
    for (int mode : { 0, 2, 3, 1 })
    {
        SCOPED_TRACE(mode);
        // The order 0, 2, 3, 1 never asks for the mode that the previous pass left, because such a
        // click would change nothing and the count of 1 below would fail. It ends on 1 for the
        // check after the loop.
        auto& button = view->getModeButton(mode);
        EXPECT_EQ(parameterTag(button), 67);
        const int before = tree[ids::dynamode];
        PropertyWatch watch(tree, ids::dynamode);
        startGesture();
        input::click(button, input::centreOf(button));
        finishGesture();
        EXPECT_EQ((int) tree[ids::dynamode], mode);
        EXPECT_EQ(watch.changes, 1);
        EXPECT_EQ((int) node(0).getParameterValue(Param::mode), mode);
        EXPECT_TRUE(button.getToggleState());
        expectOneUndoStep(tree, ids::dynamode, before);
        // The check above left the old mode in place; redo restores the clicked one. The pass for
        // 2 therefore starts from 0, the pass for 3 from 2, and the loop ends with 1 stored.
        undoManager().redo();
    }

    // A click on the mode already chosen keeps it.
    input::click(view->getModeButton(1), input::centreOf(view->getModeButton(1)));
    EXPECT_EQ((int) tree[ids::dynamode], 1);
    // The four buttons act as a group: a plain toggle would have gone off at this second click.
    EXPECT_TRUE(view->getModeButton(1).getToggleState());
}

TEST_F(EnvFollowerViewTest, SidechainAndListenSwitchesWriteOnceWithUndoAndReachTheRouting)
{
    auto tree = follower(0);
    auto& graph = processor().getGraph();
    constexpr uint32_t input = 1, output = 2, detectorA = 137, outputGain = 131;
    const auto serveRouting = [this] { EXPECT_TRUE(fwtest::gui::serveRouting(processor())); };
    const struct
    {
        juce::Button& button;
        const juce::Identifier& property;
        // True only when the wire for the switched-on state exists and the one it replaces is
        // gone. With the sidechain on, for example, the detector hears input channel 2 and no
        // longer channel 0; both wires at once do not count as on.
        std::function<bool()> routedWhenOn;
    } cases[] {
        { view->getSidechainButton(), ids::sidechain,
          [&] { return graph.getConnectionBetween(input, 2, detectorA, 0) != nullptr
                       && graph.getConnectionBetween(input, 0, detectorA, 0) == nullptr; } },
        { view->getListenButton(), ids::sidechainlisten,
          [&] { return graph.getConnectionBetween(detectorA, 0, output, 0) != nullptr
                       && graph.getConnectionBetween(outputGain, 0, output, 0) == nullptr; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.property.toString());
        // The graph is read after the routing has been served, so that the answer belongs to the
        // current property. Starting from "not routed" gives the later true its meaning.
        serveRouting();
        EXPECT_FALSE(c.routedWhenOn());
        PropertyWatch watch(tree, c.property);
        startGesture();
        input::click(c.button, input::centreOf(c.button));
        finishGesture();
        EXPECT_TRUE((bool) tree[c.property]);
        EXPECT_EQ(watch.changes, 1);
        EXPECT_TRUE(c.button.getToggleState());
        serveRouting();
        EXPECT_TRUE(c.routedWhenOn());
        expectOneUndoStep(tree, c.property, false);
        // The button follows an undo with a delay, hence the wait; after the click itself it is
        // read at once.
        EXPECT_TRUE(pumpUntil([&c] { return ! c.button.getToggleState(); })) << "an outside change shows";
        // The undo has to arrive in the graph as well, so the routing is served once more before
        // the last reading.
        serveRouting();
        EXPECT_FALSE(c.routedWhenOn());
    }
}

TEST_F(EnvFollowerViewTest, TheMeterSliderDragsTheThresholdTheKneeAndTheRange)
{
    auto tree = follower(0);
    // The three values keep the markers apart, so that each drag below picks up the line it aims
    // at.
    tree.setProperty(ids::threshold, -30.0, nullptr);
    tree.setProperty(ids::softknee, 10.0, nullptr);
    tree.setProperty(ids::range, 20.0, nullptr);
    auto& meter = paintedMeter();
    EXPECT_EQ(parameterTag(meter), 68);
    EXPECT_FLOAT_EQ(meter.kneeWidth, 10.0f);
    EXPECT_FLOAT_EQ(meter.rangeExtent, 20.0f);
    // Half the meter's height of 12, well inside the slider.
    const float y = 6.0f;

    // The threshold line: the drag writes "threshold", one undo step.
    startGesture();
    input::drag(meter, { meter.markerPositions[0], y }, { meter.markerPositions[0] + 20.0f, y }, 5);
    finishGesture();
    const double threshold = tree[ids::threshold];
    EXPECT_GT(threshold, -30.0);
    // This puts the threshold back to -30 and so moves its line; the marker positions read before
    // are outdated until the next paint.
    expectOneUndoStep(tree, ids::threshold, -30.0);

    // The range line writes "range".
    paintedMeter();
    startGesture();
    input::drag(meter, { meter.markerPositions[1], y }, { meter.markerPositions[1] + 15.0f, y }, 5);
    finishGesture();
    EXPECT_GT((double) tree[ids::range], 20.0);
    expectOneUndoStep(tree, ids::range, 20.0);

    // The upper knee edge writes "softknee"; dragged far out it stops at 60 dB.
    paintedMeter();
    startGesture();
    // The target lies 300 px beyond the right end, so the drag goes on outside the component and
    // asks for far more than the knee may have.
    input::drag(meter, { meter.markerPositions[3], y }, { (float) meter.getWidth() + 300.0f, y }, 8);
    finishGesture();
    EXPECT_DOUBLE_EQ((double) tree[ids::softknee], 60.0);
    EXPECT_DOUBLE_EQ(node(0).getParameterValue(Param::kneeDb), 60.0);
    // The slider takes the tree's value later, hence the wait. The exact comparison works because
    // 60 has an exact float value.
    EXPECT_TRUE(pumpUntil([&meter] { return meter.kneeWidth == 60.0f; }));
}

TEST_F(EnvFollowerViewTest, ResetClicksWriteTheirValues)
{
    auto tree = follower(0);
    // Every starting value differs from its reset value below (0 against -10 for the threshold, 12
    // against 60 for the range), so a click that does nothing cannot pass.
    for (const auto& [property, value] : std::initializer_list<std::pair<juce::Identifier, double>> {
             { ids::threshold, 0.0 }, { ids::softknee, 30.0 }, { ids::range, 12.0 }, { ids::windowtime, 100.0 },
             { ids::lookahead, 30.0 }, { ids::attack, 200.0 }, { ids::release, 900.0 }, { ids::amp, -2.0 } })
        tree.setProperty(property, value, nullptr);

    const struct
    {
        juce::Component& control;
        const juce::Identifier& property;
        double reset;
    } cases[] { { view->getThreshold(), ids::threshold, -10.0 }, { view->getSoftKnee(), ids::softknee, 10.0 },
                { view->getRange(), ids::range, 60.0 },          { view->getWindow(), ids::windowtime, 20.0 },
                { view->getLookahead(), ids::lookahead, 0.0 },   { view->getAttackKnob(), ids::attack, 10.0 },
                { view->getReleaseKnob(), ids::release, 100.0 }, { view->getOutputKnob(), ids::amp, 1.0 } };
    for (const auto& c : cases)
    {
        // Alt is held during the click and let go right after it, so that it does not stay down
        // for the next control.
        input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::altModifier));
        input::click(c.control, input::centreOf(c.control));
        input::releaseKeys();
        pump(20);
        EXPECT_DOUBLE_EQ((double) tree[c.property], c.reset) << c.property.toString();
    }
    // The loop left the range at its reset value of 60, and there the text has to hold the
    // infinity sign instead of a number.
    EXPECT_TRUE(view->getRange().getValueText().contains(juce::String::fromUTF8("\xe2\x88\x9e"))) << "the top of the range shows as infinity";
}

TEST_F(EnvFollowerViewTest, ThruModeDisablesTheIdleControlsAlsoWhenThePanelOpensInIt)
{
    // The pointers are collected anew at each call. makeView replaces the panel halfway through
    // the test, and a list gathered once would then point at deleted components.
    const auto idle = [this] {
        return std::vector<juce::Component*> { &view->getThreshold(), &view->getSoftKnee(), &view->getRange(),
                                               &view->getWindow(), &view->getAttackKnob(), &view->getReleaseKnob(),
                                               &view->getCaption(0), &view->getCaption(1), &view->getCaption(2),
                                               &view->getCaption(3), &view->getCaption(5), &view->getCaption(6),
                                               &view->getLevelMeter() };
    };
    // Thru mode leaves these usable; without the mode buttons among them the user could not get
    // out of it again.
    const auto active = [this] {
        return std::vector<juce::Component*> { &view->getOutputKnob(), &view->getLookahead(), &view->getCaption(4),
                                               &view->getCaption(7), &view->getSidechainButton(), &view->getListenButton(),
                                               &view->getModeButton(0), &view->getModeButton(1),
                                               &view->getModeButton(2), &view->getModeButton(3) };
    };
    // In JUCE isEnabled() is also false when a parent is disabled, so switching off the whole
    // panel would fail the second loop. The idle controls have to be disabled one by one.
    const auto expectState = [&](bool thru, const char* when) {
        for (auto* c : idle())
            EXPECT_EQ(c->isEnabled(), ! thru) << when << ": " << c->getName();
        for (auto* c : active())
            EXPECT_TRUE(c->isEnabled()) << when << ": " << c->getName();
    };

    expectState(false, "rms");
    input::click(view->getModeButton(3), input::centreOf(view->getModeButton(3)));
    expectState(true, "thru clicked");
    input::click(view->getModeButton(0), input::centreOf(view->getModeButton(0)));
    expectState(false, "peak clicked");

    // A follower stored in thru mode: the panel opens with the idle controls disabled.
    follower(0).setProperty(ids::dynamode, 3, nullptr);
    // The new panel sees no change of the property, which is 3 already; it has to take the mode
    // from the tree while it attaches.
    makeView(0);
    expectState(true, "opened in thru");
    // The clicks above left steps behind, and the write below could join the last of them. On an
    // empty history the undo takes back just the change from 3 to 2.
    undoManager().clearUndoHistory();
    follower(0).setProperty(ids::dynamode, 2, &undoManager());
    expectState(false, "trans");
    undoManager().undo();
    expectState(true, "undo to thru");
}

TEST_F(EnvFollowerViewTest, TheMeterShowsTheDetectorLevelInDb)
{
    // The fast reading agrees with 20 log10 over the meter's whole range and beyond.
    for (double db = -90.0; db <= 20.0; db += 0.37)
    {
        const double amplitude = std::pow(10.0, db / 20.0);
        // ASSERT stops at the first bad value; EXPECT could report the same fault for hundreds of
        // steps.
        ASSERT_NEAR(EnvFollowerView::levelInDb(amplitude), db, 1e-3) << db;
    }
    // Zero and negative amplitudes have no logarithm. They give a fixed -1000, far below the
    // meter's scale, instead of minus infinity or NaN.
    EXPECT_EQ(EnvFollowerView::levelInDb(0.0), -1000.0);
    EXPECT_EQ(EnvFollowerView::levelInDb(-0.5), -1000.0);

    auto tree = follower(0);
    auto& meter = *view->getLevelMeter().meter;
    tree.setProperty(ids::insignal, 0.1, nullptr);
    // "insignal" holds an amplitude: 0.1 gives 20 log10(0.1) = -20 dB. There is no pump in
    // between, so the meter has to follow within the property write.
    EXPECT_NEAR(meter.level[0], -20.0f, 1e-3f);
    tree.setProperty(ids::insignal, 0.0, nullptr);
    // The reading is -1000 dB here and is raised to the scale's lower end.
    EXPECT_FLOAT_EQ(meter.level[0], -60.0f) << "silence shows at the bottom";
    tree.setProperty(ids::insignal, 10.0, nullptr);
    // An amplitude of 10 is +20 dB, cut to the scale's upper end of 10.
    EXPECT_FLOAT_EQ(meter.level[0], 10.0f) << "clamped to the top";

    // The periodic step lets the held peak fall after its hold time.
    tree.setProperty(ids::insignal, 0.0, nullptr);
    // The level has dropped to silence, while the peak still stands from the loud value before it.
    const float held = meter.peak[0];
    // The wait has to outlast the hold time. After the two steps the check asks only for a lower
    // peak, not for a certain speed.
    pump(700);
    view->stepLevelMeter();
    pump(100);
    view->stepLevelMeter();
    EXPECT_LT(meter.peak[0], held);
}

TEST_F(EnvFollowerViewTest, FollowerBReachesItsOwnNodeAndTagsNothing)
{
    makeView(1);
    auto tree = follower(1);
    // A braced list in a range loop needs one element type, hence the casts from the different
    // control classes.
    for (juce::Component* c : { (juce::Component*) &view->getThreshold(), (juce::Component*) &view->getSoftKnee(),
                                (juce::Component*) &view->getWindow(), (juce::Component*) &view->getLookahead(),
                                (juce::Component*) &view->getAttackKnob(), (juce::Component*) &view->getReleaseKnob(),
                                (juce::Component*) &view->getOutputKnob(), (juce::Component*) &view->getLevelMeter(),
                                (juce::Component*) &view->getModeButton(0), (juce::Component*) &view->getModeButton(3) })
        EXPECT_EQ(parameterTag(*c), -1) << c->getName();

    const double before = follower(0)[ids::release];
    auto& release = view->getReleaseKnob();
    input::drag(release, input::centreOf(release), input::centreOf(release) + juce::Point<float>(10, -10), 5);
    EXPECT_GT((double) tree[ids::release], 100.0);
    EXPECT_DOUBLE_EQ(node(1).getParameterValue(Param::releaseMs), (double) tree[ids::release]);
    // Both followers use the same property names, so a panel bound to the wrong tree would show up
    // here.
    EXPECT_EQ((double) follower(0)[ids::release], before) << "follower A is left alone";
}

TEST_F(EnvFollowerViewTest, LayoutAndPictures)
{
    EXPECT_EQ(view->getLevelMeter().getBounds(), juce::Rectangle<int>(39, 4, 186, 12));
    EXPECT_EQ(view->getOutputKnob().getBounds(), juce::Rectangle<int>(180, 58, 42, 42));
    EXPECT_EQ(view->getCaption(3).getBounds(), juce::Rectangle<int>(-1, 71, 50, 18));
    EXPECT_EQ(view->getModeButton(3).getName(), "thru mode");

    input::moveTo(editor(), { 590.0f, 390.0f }); // no tooltip in the pictures
    pump(100);
    auto tree = follower(0);
    tree.setProperty(ids::threshold, -24.0, nullptr);
    tree.setProperty(ids::range, 18.0, nullptr);
    tree.setProperty(ids::softknee, 12.0, nullptr);
    for (const char* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark")
        {
            // A new panel is built for the second scheme; the values set above live in the tree
            // and carry over to it.
            useScheme("dark");
            makeView(0);
        }
        // The detector's level as the timer pass publishes it while the panel is shown.
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block)
        {
            // The phase runs on across the blocks, since a restart at each block would put jumps
            // into the sine. The samples are written again every time because processBlock works
            // in the same buffer.
            for (int i = 0; i < 512; ++i)
                buffer.setSample(0, i, 0.25f * (float) std::sin(0.0576 * (block * 512 + i)));
            buffer.copyFrom(1, 0, buffer, 0, 0, 512);
            processor().processBlock(buffer, midi);
        }
        pump(200);
        for (int step = 0; step < 30; ++step)
        {
            view->stepLevelMeter();
            pump(30);
        }
        // A peak of 0.25 is 20 log10(0.25) = -12.04 dB; the tolerance of 1 dB covers what the
        // detector adds or lacks.
        EXPECT_NEAR(view->getLevelMeter().meter->level[0], -12.0f, 1.0f) << scheme << ": the level of a -12 dBFS sine";
        for (float scale : { 1.0f, 1.25f, 2.0f })
            keepImage(pictureInEditor(*view, scale), juce::String("dynamics-panel-") + scheme + "-" + juce::String((int) (scale * 100)));
        const auto image = pictureInEditor(*view, 1.0f);
        const auto meterBackground = editor().getColor("dispbackground");
        // The picture is at scale 1, so the slider's bounds within the panel are also its pixels
        // in the image.
        const auto meterArea = image.getClippedImage(view->getLevelMeter().getBounds());
        EXPECT_FALSE(boundsWhere(meterArea, [meterBackground](juce::Colour c) { return closeColours(c, meterBackground, 4); }).isEmpty())
            << scheme << ": the meter's background";
        tree.setProperty(ids::dynamode, 3, nullptr);
        pump(50);
        keepImage(pictureInEditor(*view, 2.0f), juce::String("dynamics-panel-thru-") + scheme + "-200");
        // Back to mode 1, so that the dark pass does not start in thru.
        tree.setProperty(ids::dynamode, 1, nullptr);
    }
}

} // namespace
