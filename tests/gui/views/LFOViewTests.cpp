// The LFO panel: every control writes its property with one undo step and carries its host
// parameter (LFO A 75 to 80, LFO B 81 to 86); the edits reach the LFO node (its output's shape,
// amplitude, rate, phase and smoothing checked against the closed forms); the sync switch turns
// the rate knob into a ratio knob without touching the stored number; pictures.

#include "dvfx/dsp/Lfo.h"
#include "gui/views/ViewTestSupport.h"
#include "product/definitions/Identifiers.h"
#include "product/views/LFOView.h"

#include <cmath>
#include <set>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// Simulated input operates an LFOView bound to one of the two LFO trees, and the tests follow each
// edit from the control to the tree property, the host parameter and, for LFO A, the samples its
// node puts out. makeView picks the LFO; connectedLfoA adds a rule and serves the routing, which
// has to happen before the node is run. The tree handles share their data with the plugin, so a
// test can set a property directly and watch the view follow it.
class LFOViewTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        lfos = processor().getPluginData().getChildWithName(ids::lfolist);
        // The tests use children 0 and 1, and a failure here stops the test before makeView binds
        // to a missing child.
        ASSERT_EQ(lfos.getNumChildren(), 2);
        makeView(0);
    }

    void TearDown() override
    {
        view.reset();
        BoundWidgetFixture::TearDown();
    }

    // Replaces the current view, so references to controls taken before the call are dead
    // afterwards.
    void makeView(int index)
    {
        view.reset();
        view = std::make_unique<LFOView>(editor());
        // Index and child come from the same number, so that the parameter tags (from 75 for 0,
        // from 81 for 1) and the tree being written belong to one LFO.
        view->attachToData(index, lfos.getChild(index));
        addToEditor(*view, { 20, 20, 227, 108 });
    }

    // Connects LFO A to the output gain with a rule, so that its node runs.
    dvfx::LfoProc& connectedLfoA()
    {
        // An endpoint code is the node id times 256 plus a channel: 110 * 256 = 28160 is LFO A,
        // channel 0, and 131 * 256 + 2 = 33538 is channel 2 of the output gain.
        processor().getPluginData().getChildWithName(ids::cablelist).appendChild(makeRule(110 * 256, 131 * 256 + 2), nullptr);
        EXPECT_TRUE(serveRouting(processor()));
        auto* node = liveNode<dvfx::LfoProc>(processor(), FenwarpAudioProcessor::lfoAId);
        EXPECT_NE(node, nullptr);
        EXPECT_GT(node->getNumConnectedOutputs(), 0);
        return *node;
    }

    // LFO A whichever view is shown; after makeView(1) it still returns child 0.
    juce::ValueTree lfo() const { return lfos.getChild(0); }

    juce::ValueTree lfos;
    std::unique_ptr<LFOView> view;
};

TEST_F(LFOViewTest, EveryControlWritesOnceWithUndoAndCarriesItsHostParameter)
{
    auto node = lfo();
    // Known starting points: type 0 lets the click on triangle change something, and 50 leaves
    // smoothing and offset room to be dragged down.
    node.setProperty(ids::type, 0, nullptr);
    node.setProperty(ids::smoothing, 50.0, nullptr);
    node.setProperty(ids::offset, 50.0, nullptr);

    struct Case
    {
        const char* name;
        // Returns the common base so that buttons and knobs fit in one table. The lambdas spell
        // out the reference return type, since a deduced one would drop the reference.
        std::function<juce::Component&(LFOView&)> control;
        const juce::Identifier& property;
        int tag;
        bool isClick;
        juce::var expected; // for clicks
    };
    // The order matters, because each case starts from the value the one before it left. Sine
    // comes after the other waveforms and free after sync, as a click on the value already set
    // would change nothing.
    const Case cases[] {
        { "triangle", [](LFOView& v) -> juce::Component& { return v.getWaveformButton(LFOView::triangle); }, ids::type, 75, true, 1 },
        { "square", [](LFOView& v) -> juce::Component& { return v.getWaveformButton(LFOView::square); }, ids::type, 75, true, 2 },
        { "random hold", [](LFOView& v) -> juce::Component& { return v.getWaveformButton(LFOView::randomHold); }, ids::type, 75, true, 3 },
        { "sine", [](LFOView& v) -> juce::Component& { return v.getWaveformButton(LFOView::sine); }, ids::type, 75, true, 0 },
        { "sync", [](LFOView& v) -> juce::Component& { return v.getSyncButton(); }, ids::syncmode, 80, true, 1 },
        { "free", [](LFOView& v) -> juce::Component& { return v.getFreeButton(); }, ids::syncmode, 80, true, 0 },
        { "frequency", [](LFOView& v) -> juce::Component& { return v.getFrequencyKnob(); }, ids::freq, 76, false, {} },
        { "smoothing", [](LFOView& v) -> juce::Component& { return v.getSmoothingKnob(); }, ids::smoothing, 77, false, {} },
        { "amplitude", [](LFOView& v) -> juce::Component& { return v.getAmplitudeKnob(); }, ids::amp, 78, false, {} },
        { "phase", [](LFOView& v) -> juce::Component& { return v.getPhaseKnob(); }, ids::offset, 79, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& control = c.control(*view);
        EXPECT_EQ(parameterTag(control), c.tag);
        auto* parameter = findHostParam(processor(), node, c.property);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getIndex(), c.tag);

        const auto before = node[c.property];
        // Made just before the input and read before the undo below, so it counts the control's
        // own writes.
        PropertyWatch watch(node, c.property);
        startGesture();
        if (c.isClick)
            input::click(control, input::centreOf(control));
        else
            input::drag(control, input::centreOf(control), input::centreOf(control) + juce::Point<float>(-15, 15), 5);
        finishGesture();
        if (c.isClick)
        {
            EXPECT_EQ(node[c.property], c.expected);
            EXPECT_EQ(watch.changes, 1) << "a click writes once";
        }
        else
        {
            // A drag may write at several mouse positions, so only the direction is checked, not a
            // value or a number of writes.
            EXPECT_LT((double) node[c.property], (double) before) << "a drag down and left lowers it";
        }
        // The property may hold an int for a button or a double for a knob; going through double
        // covers both.
        EXPECT_FLOAT_EQ(parameter->getPlainValue(), (float) (double) node[c.property]);
        const auto after = node[c.property];
        expectOneUndoStep(node, c.property, before);
        // The undo check has put the old value back. Redo restores the edit, which the next case
        // builds on: type stays 1 after triangle.
        undoManager().redo();
        EXPECT_EQ(node[c.property], after);
    }
}

TEST_F(LFOViewTest, EditsReachTheLfoNode)
{
    auto& node = connectedLfoA();
    // The sample counts and the expected smoothing length below are computed from this rate.
    constexpr int rate = 48000;

    // Square at the default amplitude of 100 %: the output takes the values -1 and +1 only.
    input::click(view->getWaveformButton(LFOView::square), input::centreOf(view->getWaveformButton(LFOView::square)));
    // 9600 samples, 0.2 s, are run and discarded so that the change has settled before the output
    // is judged; the later edits do the same.
    runNode(node, 4, rate / 5);
    // 57600 samples are 1.2 periods at 1 Hz, so both halves of the square appear.
    auto out = runNode(node, 4, rate + rate / 5); // more than a period at 1 Hz
    // The set holds exact values, so a single sample between the two levels would add a member and
    // fail.
    EXPECT_EQ(std::set<double>(out.begin(), out.end()), (std::set<double> { -1.0, 1.0 }));

    // Amplitude: the square's two levels follow the knob (the node's amplitude is limited to 1).
    auto& amp = view->getAmplitudeKnob();
    input::drag(amp, input::centreOf(amp), input::centreOf(amp) + juce::Point<float>(-30, 30), 6);
    const double a = (double) lfo()[ids::amp] / 100.0;
    // Below 1 shows that the drag had an effect; above 0 keeps the two levels distinct for the
    // sign counts that follow.
    ASSERT_LT(a, 1.0);
    ASSERT_GT(a, 0.0);
    runNode(node, 4, rate / 5);
    // Less than a period is enough here, since both halves of the square have the same magnitude.
    out = runNode(node, 4, rate / 5);
    for (double v : out)
        ASSERT_NEAR(std::abs(v), a, 1e-6);

    // Rate: over two seconds the square changes sign twice per cycle.
    auto& freq = view->getFrequencyKnob();
    input::drag(freq, input::centreOf(freq), input::centreOf(freq) + juce::Point<float>(30, -30), 6);
    const double f = lfo()[ids::freq];
    // Well above the 1 Hz it started from, so a drag without effect cannot pass.
    ASSERT_GT(f, 1.5);
    runNode(node, 4, rate / 5);
    out = runNode(node, 4, 2 * rate);
    int changes = 0;
    for (size_t i = 1; i < out.size(); ++i)
        changes += (out[i] > 0.0) != (out[i - 1] > 0.0) ? 1 : 0;
    // Two changes per cycle over two seconds: f = 3 would give 12. The tolerance allows for where
    // in a cycle the window begins and ends.
    EXPECT_NEAR(changes, 2.0 * f * 2.0, 1.5);

    // Phase: the level of the next sample follows from the node's phase and the knob's offset.
    auto& phase = view->getPhaseKnob();
    input::drag(phase, input::centreOf(phase), input::centreOf(phase) + juce::Point<float>(20, -20), 6);
    // Percent to a share of a cycle: 25 becomes 0.25.
    const double w = (double) lfo()[ids::offset] / 100.0;
    ASSERT_GT(w, 0.0);
    runNode(node, 4, rate / 5);
    // Only the fraction of x counts, because offset plus phase can pass 1. The first half of a
    // cycle is +a and the second -a: 0.2 gives a, 1.75 gives -a.
    const auto level = [a](double x) { return x - std::floor(x) >= 0.5 ? -a : a; };
    int shifted = 0;
    // 40 blocks of 512 samples last about 0.43 s, over 0.64 of a cycle at more than 1.5 Hz, so the
    // phase passes at least one switch between the halves.
    for (int block = 0; block < 40; ++block)
    {
        // Read before the block runs, because running it advances the phase; out[0] belongs to the
        // value read here.
        const double accumulator = node.getPhaseAccumulator();
        out = runNode(node, 4, 512);
        EXPECT_NEAR(out[0], level(w + accumulator), 1e-6) << block;
        // Counts the blocks where the level with the offset differs from the level without it. If
        // there were none, a node that ignored the offset would pass too.
        shifted += level(w + accumulator) != level(accumulator) ? 1 : 0;
    }
    EXPECT_GT(shifted, 0) << "blocks where the offset decides the level";

    // Smoothing: its length is the knob's share of one period.
    auto& smoothing = view->getSmoothingKnob();
    input::drag(smoothing, input::centreOf(smoothing), input::centreOf(smoothing) + juce::Point<float>(20, -20), 6);
    const double s = (double) lfo()[ids::smoothing] / 100.0;
    ASSERT_GT(s, 0.0);
    runNode(node, 4, rate / 5);
    // A period is rate / f samples, so 20 % at 2.5 Hz would be 0.2 * 48000 / 2.5 = 3840. f is
    // still the value from the rate drag above.
    EXPECT_EQ(node.getSmoothingLength(), (int) std::lround(s * rate / f));
}

TEST_F(LFOViewTest, SyncShowsTheRateAsARatioWithoutChangingTheStoredNumber)
{
    auto node = lfo();
    // Differs from the reset value 1, so a switch that reset the rate would be noticed.
    node.setProperty(ids::freq, 2.5, nullptr);
    auto& knob = view->getFrequencyKnob();
    EXPECT_EQ(view->getFrequencyCaption().getText(), "freq");
    EXPECT_EQ(knob.getUnitText(), "Hz");
    EXPECT_TRUE(view->getFreeButton().getToggleState());

    startGesture();
    input::click(view->getSyncButton(), input::centreOf(view->getSyncButton()));
    finishGesture();
    EXPECT_EQ((int) node[ids::syncmode], 1);
    EXPECT_EQ(view->getFrequencyCaption().getText(), "ratio");
    EXPECT_EQ(knob.getUnitText(), ":");
    EXPECT_EQ((double) node[ids::freq], 2.5);
    EXPECT_TRUE(view->getSyncButton().getToggleState());
    EXPECT_FALSE(view->getFreeButton().getToggleState());
    EXPECT_DOUBLE_EQ(knob.getResetValue(), 1.0);

    // Undo changes the tree, not the button, so the caption and unit checked next must follow the
    // property.
    expectOneUndoStep(node, ids::syncmode, 0);
    EXPECT_EQ(view->getFrequencyCaption().getText(), "freq");
    EXPECT_EQ(knob.getUnitText(), "Hz");

    // The reset click writes 1 in either mode.
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::altModifier));
    input::click(knob, input::centreOf(knob));
    input::releaseKeys();
    pump(20);
    EXPECT_DOUBLE_EQ((double) node[ids::freq], 1.0);
}

TEST_F(LFOViewTest, ResetValuesAndATypeWithoutAButton)
{
    auto node = lfo();
    // Each start value differs from its reset value (100, 0 and 0), so a reset that wrote nothing
    // would fail.
    node.setProperty(ids::amp, 30.0, nullptr);
    node.setProperty(ids::offset, 40.0, nullptr);
    node.setProperty(ids::smoothing, 50.0, nullptr);
    const struct
    {
        dvfx::dvKnob2& knob;
        const juce::Identifier& property;
        double reset;
    } cases[] { { view->getAmplitudeKnob(), ids::amp, 100.0 },
                { view->getPhaseKnob(), ids::offset, 0.0 },
                { view->getSmoothingKnob(), ids::smoothing, 0.0 } };
    for (const auto& c : cases)
    {
        input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::altModifier));
        input::click(c.knob, input::centreOf(c.knob));
        input::releaseKeys();
        pump(20);
        EXPECT_DOUBLE_EQ((double) node[c.property], c.reset) << c.property.toString();
    }

    // The tree calls its listeners during setProperty, so the buttons can be checked without
    // pumping messages.
    node.setProperty(ids::type, 4, nullptr); // "off": no button stands for it
    for (int w = 0; w < LFOView::numWaveforms; ++w)
        EXPECT_FALSE(view->getWaveformButton(w).getToggleState()) << w;
    // Back to a type that has a button, to show that the selection returns after having been
    // empty.
    node.setProperty(ids::type, 3, nullptr);
    EXPECT_TRUE(view->getWaveformButton(LFOView::randomHold).getToggleState());
}

TEST_F(LFOViewTest, LfoBIsBoundToTheSecondNodeAndTaggedFrom81)
{
    makeView(1);
    // Built after makeView(1) because it holds references into the new view. Each tag is LFO A's
    // plus 6, so frequency goes from 76 to 82; the two waveform buttons share 81, and free and
    // sync share 86.
    const struct
    {
        juce::Component& control;
        int tag;
    } cases[] { { view->getWaveformButton(LFOView::sine), 81 }, { view->getWaveformButton(LFOView::randomHold), 81 },
                { view->getFrequencyKnob(), 82 },               { view->getSmoothingKnob(), 83 },
                { view->getAmplitudeKnob(), 84 },               { view->getPhaseKnob(), 85 },
                { view->getFreeButton(), 86 },                  { view->getSyncButton(), 86 } };
    for (const auto& c : cases)
        EXPECT_EQ(parameterTag(c.control), c.tag) << c.control.getName();

    input::click(view->getWaveformButton(LFOView::square), input::centreOf(view->getWaveformButton(LFOView::square)));
    EXPECT_EQ((int) lfos.getChild(1)[ids::type], 2);
    EXPECT_EQ((int) lfos.getChild(0)[ids::type], 0) << "LFO A is left alone";
}

TEST_F(LFOViewTest, LayoutAndPictures)
{
    // Free ends at 6 + 27 = 33, where sync begins. The waveform buttons adjoin in the same way:
    // button 0 runs from 137 to 157, where button 1 starts.
    EXPECT_EQ(view->getFreeButton().getBounds(), juce::Rectangle<int>(6, 20, 27, 16));
    EXPECT_EQ(view->getSyncButton().getBounds(), juce::Rectangle<int>(33, 20, 28, 16));
    for (int w = 0; w < LFOView::numWaveforms; ++w)
        EXPECT_EQ(view->getWaveformButton(w).getBounds(), juce::Rectangle<int>(137 + 20 * w, 7, 20, 18));
    EXPECT_EQ(view->getPhaseKnob().getBounds(), juce::Rectangle<int>(121, 58, 42, 42));
    EXPECT_EQ(view->getAmplitudeKnob().getBounds(), juce::Rectangle<int>(173, 58, 42, 42));

    // Selects square, which the selection colour check at the end of the loop depends on; the view
    // rebuilt for the dark scheme reads it from the tree again.
    lfo().setProperty(ids::type, 2, nullptr);
    lfo().setProperty(ids::smoothing, 20.0, nullptr);
    for (const char* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark")
        {
            // Set before makeView so that the new view is built under the dark scheme.
            useScheme("dark");
            makeView(0);
        }
        pump(50);
        for (float scale : { 1.0f, 1.25f, 2.0f })
            keepImage(pictureInEditor(*view, scale), juce::String("lfo-panel-") + scheme + "-" + juce::String((int) (scale * 100)));

        // The waveform icons are drawn in the button content colour, the selected button in the selection colour.
        const auto image = pictureInEditor(*view, 2.0f);
        const auto content = editor().getColor("buttoncontent");
        const auto selection = editor().getColor("selectionmain");
        for (int w = 0; w < LFOView::numWaveforms; ++w)
        {
            // The picture is taken at scale 2, so the bounds are doubled: (137, 7, 20, 18) becomes
            // (274, 14, 40, 36).
            const auto area = image.getClippedImage(view->getWaveformButton(w).getBounds() * 2);
            EXPECT_FALSE(boundsWhere(area, [content](juce::Colour c) { return closeColours(c, content, 50); }).isEmpty())
                << scheme << " icon " << w;
        }
        const auto squareArea = image.getClippedImage(view->getWaveformButton(LFOView::square).getBounds() * 2);
        EXPECT_FALSE(boundsWhere(squareArea, [selection](juce::Colour c) { return closeColours(c, selection, 30); }).isEmpty())
            << scheme << ": the selected waveform";
    }
}

} // namespace
