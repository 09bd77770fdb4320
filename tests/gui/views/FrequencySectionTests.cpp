// The frequency section: its layout, the spectrum toggles that hide the level-range slider, the
// reset of both ranges from the Init preset, Ctrl+A, the sideways wheel, the options call-out,
// and pictures of the whole section with three bands and live spectra in both schemes.

#include "gui/views/support/FrequencyViewFixture.h"

#include "product/definitions/Identifiers.h"
#include "product/views/FrequencySection.h"
#include "product/definitions/Ranges.h"
#include "product/views/FrequencyViewFilter.h"
#include "product/views/FrequencyViewSettings.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// Runs the section inside the fixture's editor and checks it against the value trees it is bound
// to. SetUp builds a fresh section for each test. The tests then drive it from both sides: clicks,
// keys and wheel events must end up as tree properties, and property changes or an undo must come
// back as layout, button states and slider values. Edits whose undo is checked sit between
// startGesture and finishGesture, and the undo is only examined after the gesture is finished.
class FrequencySectionTest : public FrequencyViewFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the section's constructor takes the editor it
        // provides.
        FrequencyViewFixture::SetUp();
        section = std::make_unique<FrequencySection>(&editor());
        addToEditor(*section, { 20, 20, 320, 125 });
    }
    void TearDown() override
    {
        // The section was given a pointer to the editor, so it has to go before the base class
        // tears down.
        section.reset();
        FrequencyViewFixture::TearDown();
    }

    // Three enabled bands of different kinds and positions, B selected, and the input and output
    // spectra of a sine through the plug-in.
    void setUpScene()
    {
        const struct
        {
            int type;
            double freq, gain;
            int position;
        } bands[] { { 5, 120.0, 6.0, 0 }, { 2, 1000.0, -9.0, 1 }, { 0, 6000.0, 0.0, 4 } };
        for (int i = 0; i < 3; ++i)
        {
            auto b = band(i);
            b.setProperty(ids::type, bands[i].type, nullptr);
            b.setProperty(ids::freq, bands[i].freq, nullptr);
            b.setProperty(ids::gain, bands[i].gain, nullptr);
            b.setProperty(ids::position, bands[i].position, nullptr);
            b.setProperty(ids::enabled, true, nullptr);
            // Only band B (index 1) ends up selected; the property is written for the others too,
            // so an earlier selection cannot remain.
            b.setProperty(ids::selected, i == 1, nullptr);
        }
        band(0).setProperty(ids::nam, "Low shelf|warmth", nullptr);
        band(2).setProperty(ids::nam, "fizz", nullptr);
        // Both spectra are switched on before the sine is processed, so the audio runs with them
        // already enabled.
        analyzer().setProperty(ids::analyzerpreenabled, true, nullptr);
        analyzer().setProperty(ids::analyzerpostenabled, true, nullptr);
        processor().periodicUpdate();
        processSine(150, 440.0, 0.25f);
        processor().periodicUpdate();
        pump(50);
    }

    std::unique_ptr<FrequencySection> section;
};

TEST_F(FrequencySectionTest, LayoutAndTheLevelSliderThatGoesWithTheSpectra)
{
    struct Child
    {
        juce::Component& c;
        juce::Rectangle<int> bounds;
    };
    // The bounds are relative to the 320 x 125 section. The graph ends at 12 + 308 = 320, flush
    // with the right edge, and its height of 109 leaves the bottom 16 pixels for the slider and
    // button row.
    const Child children[] {
        { section->view, { 12, 0, 308, 109 } },         { section->gainRangeSlider, { 1, 0, 10, 109 } },
        { section->freqRangeSlider, { 106, 112, 194, 10 } }, { section->resetButton, { 0, 110, 12, 14 } },
        { section->inButton, { 13, 110, 16, 14 } },     { section->outButton, { 30, 110, 20, 14 } },
        { section->dynAButton, { 51, 110, 26, 14 } },   { section->dynBButton, { 78, 110, 26, 14 } },
        { section->optionsButton, { 302, 110, 16, 14 } },
    };
    for (const auto& child : children)
        EXPECT_EQ(child.c.getBounds(), child.bounds) << child.c.getName();
    EXPECT_EQ(section->view.getName(), "EQ Display");
    EXPECT_TRUE(section->gainRangeSlider.isVisible()) << "the output spectrum is on by default";

    // Without any spectrum the level range means nothing: the graph takes the slider's place.
    startGesture();
    // One click is enough to hide the slider, since the other three spectra start switched off;
    // the toggle loop further down relies on the same defaults.
    input::click(section->outButton, input::centreOf(section->outButton));
    EXPECT_FALSE((bool) analyzer()[ids::analyzerpostenabled]);
    EXPECT_FALSE(section->gainRangeSlider.isVisible());
    // The left edge moves from 12 to 2 and the width grows by the same 10 pixels, so the right
    // edge stays at 320.
    EXPECT_EQ(section->view.getBounds(), juce::Rectangle<int>(2, 0, 318, 109));
    finishGesture();
    // The helper performs the undo itself, which is why the lines after it expect the spectrum,
    // the button and the layout to be back.
    expectOneUndoStep(analyzer(), ids::analyzerpostenabled, true);
    EXPECT_TRUE(section->outButton.getToggleState()) << "the button follows the undo";
    EXPECT_TRUE(section->gainRangeSlider.isVisible());
    EXPECT_EQ(section->view.getX(), 12);

    // Each toggle writes its own spectrum switch.
    const std::pair<dvfx::TextButtonVT*, juce::Identifier> toggles[] {
        { &section->inButton, ids::analyzerpreenabled }, { &section->dynAButton, ids::analyzerdynaenabled },
        { &section->dynBButton, ids::analyzerdynbenabled } };
    // The second click puts each switch back to off, so no toggle leaves a spectrum on for the
    // checks that follow.
    for (const auto& [button, id] : toggles)
    {
        input::click(*button, input::centreOf(*button));
        EXPECT_TRUE((bool) analyzer()[id]) << id.toString();
        input::click(*button, input::centreOf(*button));
        EXPECT_FALSE((bool) analyzer()[id]) << id.toString();
    }

    // A switch of the same name in the settings re-runs the layout too.
    analyzer().setProperty(ids::analyzerpostenabled, false, nullptr);
    // The view is put by hand where it would sit beside the slider. It can then only be at x = 2
    // again if a new layout has run.
    section->view.setBounds(12, 0, 308, 109);
    // The value true in the settings tree triggers the layout but does not count as a spectrum:
    // the expected x of 2 is still the layout without a slider.
    tree(ids::globalparams).setProperty(ids::analyzerpreenabled, true, nullptr);
    EXPECT_EQ(section->view.getX(), 2);
    tree(ids::globalparams).removeProperty(ids::analyzerpreenabled, nullptr);
}

TEST_F(FrequencySectionTest, ResetRestoresBothRangesFromTheInitPresetOrTheDefaults)
{
    // A ValueTree is a handle to shared data, so these two keep showing the current values as long
    // as the reset writes into the existing children.
    auto freq = analyzer().getChildWithName(ids::freqrange);
    auto gain = analyzer().getChildWithName(ids::gainrange);
    // None of these values equals a preset or default value expected below, so a range that was
    // not reset fails the test. They are written without the undo manager and add no undo step.
    const auto scramble = [&] {
        freq.setProperty(ids::min, 400.0, nullptr);
        freq.setProperty(ids::max, 900.0, nullptr);
        gain.setProperty(ids::min, -30.0, nullptr);
        gain.setProperty(ids::max, 10.0, nullptr);
    };

    // The Init preset's ranges.
    auto init = processor().getInitStateSnapshot().getChildWithName(ids::analyzer);
    ASSERT_TRUE(init.isValid());
    // 20 and 20000 differ from the built-in 50 and 15000, which shows that the preset was used and
    // not the defaults.
    init.getChildWithName(ids::freqrange).setProperty(ids::min, 20.0, nullptr);
    init.getChildWithName(ids::freqrange).setProperty(ids::max, 20000.0, nullptr);
    scramble();
    startGesture();
    input::click(section->resetButton, input::centreOf(section->resetButton));
    EXPECT_DOUBLE_EQ(section->view.frequencyAxis.minimum, 20.0);
    EXPECT_DOUBLE_EQ(section->view.frequencyAxis.maximum, 20000.0);
    EXPECT_DOUBLE_EQ((double) gain[ids::min], -80.0);
    finishGesture();
    // A single undo has to bring back both trees, so one value is checked from each.
    undoManager().undo();
    EXPECT_DOUBLE_EQ((double) freq[ids::min], 400.0) << "the reset is one undo step";
    EXPECT_DOUBLE_EQ((double) gain[ids::max], 10.0);

    // An Init state without ranges: the defaults, with the minimum widths as single-precision numbers.
    init.removeChild(init.getChildWithName(ids::freqrange), nullptr);
    init.removeChild(init.getChildWithName(ids::gainrange), nullptr);
    scramble();
    section->resetRanges();
    EXPECT_DOUBLE_EQ((double) freq[ids::min], 50.0);
    EXPECT_DOUBLE_EQ((double) freq[ids::max], 15000.0);
    // 0.1f widened to double is 0.10000000149011612. Comparing with 0.1 would fail, as
    // EXPECT_DOUBLE_EQ allows a difference of only a few units in the last place.
    EXPECT_DOUBLE_EQ((double) freq[ids::minwidth], 0.10000000149011612);
    EXPECT_DOUBLE_EQ((double) gain[ids::min], -80.0);
    EXPECT_DOUBLE_EQ((double) gain[ids::max], 0.0);
    EXPECT_DOUBLE_EQ((double) gain[ids::minwidth], 0.20000000298023224);
    // The slider works in proportions from 0 to 1, so 50 Hz is converted through the frequency
    // range before comparing.
    EXPECT_NEAR(section->freqRangeSlider.getMinValue(), dvfx::pr::frequency.convertTo0to1(50.0f), 1e-4) << "the slider follows";
}

TEST_F(FrequencySectionTest, CtrlASelectsEveryBand)
{
    for (int i = 0; i < 3; ++i)
        band(i).setProperty(ids::selected, i == 1, nullptr);
    const auto ctrlA = juce::KeyPress('a', juce::ModifierKeys::ctrlModifier, 0);
    // Ctrl must be the only modifier: with Shift added, or with Alt instead, the key is declined
    // and the selection stays as it was.
    EXPECT_FALSE(section->keyPressed(juce::KeyPress('a', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(section->keyPressed(juce::KeyPress('a', juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE((bool) band(0)[ids::selected]);

    // The simulated key goes through the keyboard focus, unlike the direct keyPressed calls around
    // it.
    input::focus(*section);
    startGesture();
    input::pressKey(ctrlA);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE((bool) band(i)[ids::selected]) << i;
    finishGesture();
    expectOneUndoStep(band(0), ids::selected, false);

    for (int i = 0; i < 3; ++i)
        band(i).setProperty(ids::selected, true, nullptr);
    EXPECT_FALSE(section->keyPressed(ctrlA)) << "nothing to select: the key goes on to the parent";
    // One unselected band is enough for the key to be handled again.
    band(2).setProperty(ids::selected, false, nullptr);
    EXPECT_TRUE(section->keyPressed(juce::KeyPress('A', juce::ModifierKeys::ctrlModifier, 0))) << "the upper-case code too";
    EXPECT_TRUE((bool) band(2)[ids::selected]);
}

TEST_F(FrequencySectionTest, SidewaysWheelOverTheGraphMovesTheFrequencyRange)
{
    auto freq = analyzer().getChildWithName(ids::freqrange);
    // 200 to 2000 Hz lies well inside the 20 to 20000 Hz used elsewhere, leaving room to move in
    // either direction.
    freq.setProperty(ids::min, 200.0, nullptr);
    freq.setProperty(ids::max, 2000.0, nullptr);
    render(*section); // the sliders' hit areas come from their first paint
    // The event is built by hand and passed straight to the view, so both deltas can be set freely
    // in one movement.
    const auto wheelOverView = [this](float dx, float dy) {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Point<float> at { 150.0f, 50.0f };
        const juce::MouseEvent e(source, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &section->view, &section->view,
                                 juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 0, false);
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = dx;
        wheel.deltaY = dy;
        section->view.mouseWheelMove(e, wheel);
    };
    // The larger delta decides: 0.05 sideways against 0.3 vertical must leave the range alone,
    // although the sideways part is not zero.
    wheelOverView(0.05f, 0.3f);
    EXPECT_DOUBLE_EQ((double) freq[ids::min], 200.0) << "a mostly vertical movement does nothing here";
    wheelOverView(0.3f, 0.05f);
    EXPECT_NE((double) freq[ids::min], 200.0) << "a mostly sideways one moves the range";
}

TEST_F(FrequencySectionTest, OptionsOpenTheAnalyzerSettingsInACallOutBox)
{
    input::click(section->optionsButton, input::centreOf(section->optionsButton));
    juce::CallOutBox* box = nullptr;
    // The box is looked for while messages are pumped, and the assertion ends the test before a
    // null box could be dereferenced.
    ASSERT_TRUE(pumpUntil([&] { return (box = findChild<juce::CallOutBox>(editor())) != nullptr; }));
    auto* panel = findChild<FrequencyViewSettings>(*box);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(box->findColour(0x70000000), editor().getColor("backgroundtop"));
    EXPECT_EQ(box->findColour(0x70000001), editor().getColor("backgroundbottommost"));
    // The button's bounds are converted to the editor's coordinates so that they can be compared
    // with those of the box.
    const auto button = editor().getLocalArea(&section->optionsButton, section->optionsButton.getLocalBounds());
    EXPECT_LT(box->getBounds().getCentre().getDistanceFrom(button.getCentre()), 120) << "next to the button";
    keepImage(editor().createComponentSnapshot(editor().getLocalBounds(), true, 1.25f), "frequency-section-options");

    // The click is sent to the panel, so the button's position is added to turn its own centre
    // into a point in the panel.
    input::click(*panel, input::centreOf(panel->tiltButtons[1]) + panel->tiltButtons[1].getPosition().toFloat());
    EXPECT_EQ((int) analyzer()[ids::analyzertilt], 1);
    // The call-out box closes asynchronously, so messages are pumped until it has gone, before the
    // fixture is torn down.
    box->dismiss();
    pumpUntil([this] { return findChild<juce::CallOutBox>(editor()) == nullptr; });
}

TEST_F(FrequencySectionTest, PicturesAtEachScaleInBothSchemes)
{
    setUpScene();
    for (const auto* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark")
        {
            // The scheme is changed before the new section is built. The bands are not set up
            // again, because their values live in the trees and not in the section; only the sine
            // is repeated.
            useProductScheme("dark");
            section.reset();
            section = std::make_unique<FrequencySection>(&editor());
            addToEditor(*section, { 20, 20, 320, 125 });
            processor().periodicUpdate();
            processSine(60, 440.0, 0.25f);
            processor().periodicUpdate();
            pump(50);
        }
        for (const float scale : { 1.0f, 1.25f, 2.0f })
        {
            const auto image = editor().createComponentSnapshot(section->getBounds(), true, scale);
            keepImage(image, juce::String("frequency-section-") + scheme + "-" + juce::String(juce::roundToInt(scale * 100)));
            // Only the size is checked here: 320, 400 and 640 pixels for the three scales.
            EXPECT_EQ(image.getWidth(), juce::roundToInt(320 * scale));
        }
    }
}

} // namespace
