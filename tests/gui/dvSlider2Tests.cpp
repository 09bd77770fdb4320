// The linear slider bound to a data-tree property, driven by real mouse and key input: layout and
// the axis for each orientation, clicks that jump and drags that follow (one undo step each, the
// host parameter), fine mode, tick snapping, the reset click, the wheel, typed entry, tree changes
// that move it without writing back, the fill origin, ticks and thumbs in pictures.

#include "dvfx/gui/BorderlessPopup.h"
#include "dvfx/gui/dvSlider2VT.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

#include <cmath>
#include <optional>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

// One wheel step of the X server reaches JUCE as 50/256 wheel units.
constexpr double wheelStep = 50.0 / 256.0;

// One row of the layout table. trackStart and trackLength are pixels along the slider's own axis,
// y when vertical and x when horizontal. at0 and at1 are where the minimum and the maximum must
// land, so at0 is the larger number for an upright vertical slider, because y grows downwards.
struct LayoutCase
{
    bool vertical, inverted, label, numbered;
    int width, height;
    float trackStart, trackLength, at0, at1;
    juce::Rectangle<int> labelBounds;
};

// The numbers follow one sum: length minus a margin at both ends, minus 14 px if the label shows.
// The margin is 4 px, or 6 px with a numbered handle, so the second row gives 96 - 12 - 14 = 70.
// The label's bounds are expected even in rows that hide it.
const LayoutCase layoutCases[] = {
    // A 24 x 96 level bar with its label: 96 - 8 - 14 = 74 px of track, the minimum at the bottom.
    { true, false, true, false, 24, 96, 4, 74, 78, 4, { -7, 82, 38, 14 } },
    { true, false, true, true, 24, 96, 6, 70, 76, 6, { -7, 82, 38, 14 } },
    { true, true, false, false, 24, 96, 4, 88, 4, 92, { -7, 82, 38, 14 } },
    // Horizontal: the label's 14 px come off the length too.
    { false, false, true, false, 120, 20, 4, 98, 4, 102, { 41, 6, 38, 14 } },
    { false, true, false, false, 120, 20, 4, 112, 116, 4, { 41, 6, 38, 14 } },
    { false, false, true, false, 60, 10, 4, 38, 4, 42, { 11, -2, 38, 14 } },
};

// Builds a bare slider for each row, without editor or tree, and compares its geometry exactly.
TEST(SliderLayout, TrackAndLabelFollowOrientationLabelAndBadge)
{
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE(juce::String(c.width) + "x" + juce::String(c.height) + (c.vertical ? " vertical" : " horizontal")
                     + (c.inverted ? " inverted" : "") + (c.numbered ? " numbered" : ""));
        dvfx::dvSlider2 slider("s");
        // These are plain fields that trigger no layout themselves, so they are set before
        // setSize, whose resized call reads them.
        slider.vertical = c.vertical;
        slider.inverted = c.inverted;
        slider.numberedHandle = c.numbered;
        slider.setShowLabel(c.label);
        slider.setSize(c.width, c.height);
        EXPECT_EQ(slider.trackStart, c.trackStart);
        EXPECT_EQ(slider.trackLength, c.trackLength);
        EXPECT_EQ(slider.valueLabel.getBounds(), c.labelBounds);
        EXPECT_EQ(slider.valueLabel.isVisible(), c.label);
        EXPECT_EQ(slider.positionForProportion(0.0f), c.at0);
        EXPECT_EQ(slider.positionForProportion(1.0f), c.at1);
        EXPECT_EQ(slider.positionForProportion(1.5f), c.at1) << "limited to the track";
    }
}

// Puts a labelled 24 x 96 slider into the editor and binds it to the h2 property of the harmonic
// node. The tests then drive it with input and read the result from the tree, or write the tree
// and look at the slider.
class SliderTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        // A ValueTree is a handle to shared data, so this is the processor's own node and not a
        // copy: what the tests write here is what the slider and the host parameter see.
        tree = processor().getPluginData().getChildWithName(ids::harmonic);
        slider = std::make_unique<dvfx::dvSlider2VT>("Harmonic 2");
        slider->setShowLabel(true);
        addToEditor(*slider, { 100, 100, 24, 96 }); // track from y = 78 (minimum) up to y = 4
        slider->attachWithParamRange(tree, ids::h2, &pr::levelDb, &undoManager());
    }
    void TearDown() override
    {
        // The slider goes before the base is torn down, because it sits in the editor and was
        // given the processor's tree and the undo manager.
        slider.reset();
        BoundWidgetFixture::TearDown();
    }

    // Turns a 0..1 position into a y inside the slider, for the labelled layout without badge
    // only: 0 gives 78, 0.5 gives 41 and 1 gives 4.
    static float yOf(double position) { return (float) ((1.0 - position) * 74.0 + 4.0); }
    double db() const { return tree[ids::h2]; }
    // Writes without the undo manager, so that preparing a start value never counts as an undo
    // step.
    void setDb(double value) { tree.setProperty(ids::h2, value, nullptr); }
    // Runs the message loop until the tree holds the value or the time is up, since a gesture's
    // effect may arrive only with later messages.
    bool dbBecomes(double expected, double tolerance = 1e-3)
    {
        return pumpUntil([&] { return std::abs(db() - expected) < tolerance; }, 1000);
    }

    juce::ValueTree tree;
    std::unique_ptr<dvfx::dvSlider2VT> slider;
};

// A gesture, the value it starts from and the value it must end at. startDb is also what undo has
// to bring back, so it differs from expectedDb in each case.
struct GestureCase
{
    const char* what;
    double startDb;
    std::function<void(dvfx::dvSlider2VT&)> gesture;
    double expectedDb;
};

TEST_F(SliderTest, ClicksJumpDragsFollowAndEachIsOneUndoStep)
{
    const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    // The range is 100 dB over 74 px, about 1.35 dB per pixel. A press first jumps to the pointer
    // and the drag counts from there: pressing the middle gives -30 dB, and 37 px up is half the
    // track, so 20 dB. With Ctrl the same drag counts as 1.85 px and ends near -27.5 dB. The wheel
    // is relative instead: two steps add 2 * 0.15 * 50/256 of the range, about 5.9 dB.
    const GestureCase cases[] = {
        { "a click 18 px above the track's bottom", 0.0, [](auto& s) { input::click(s, { 12, 60 }); },
          -80.0 + 100.0 * 18.0 / 74.0 },
        { "a click above the track's end", -30.0, [](auto& s) { input::click(s, { 12, 1 }); }, 20.0 },
        { "a drag from the middle 37 px up", -80.0,
          [](auto& s) { input::drag(s, { 12, yOf(0.5) }, { 12, yOf(0.5) - 37 }); }, 20.0 },
        { "the same with Ctrl: 37 / 20 px", -80.0,
          [ctrl](auto& s) {
              input::holdKeys(ctrl);
              input::drag(s, { 12, yOf(0.5) }, { 12, yOf(0.5) - 37 }, 10);
              input::releaseKeys();
          },
          -30.0 + 100.0 * 1.85 / 74.0 },
        { "Ctrl drag of 100 px down from the top moves 5 px", 0.0,
          [ctrl](auto& s) {
              // The drag ends at y = 104, below the slider's 96 px, so it also shows that a drag
              // goes on outside the component.
              input::holdKeys(ctrl);
              input::drag(s, { 12, yOf(1.0) }, { 12, yOf(1.0) + 100 }, 10);
              input::releaseKeys();
          },
          20.0 - 100.0 * 5.0 / 74.0 },
        { "two wheel steps up", -30.0, [](auto& s) { input::wheel(s, { 12, 40 }, 2); },
          -30.0 + 100.0 * 2 * 0.15 * wheelStep },
    };
    auto* hostParam = findHostParam(processor(), tree, ids::h2);
    ASSERT_NE(hostParam, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The start value is written before the watch and the gesture begin, so neither sees it.
        setDb(c.startDb);
        PropertyWatch watch(tree, ids::h2);
        startGesture();
        c.gesture(*slider);
        // The tolerance of 0.05 dB is far below one pixel's 1.35 dB, so being a single pixel off
        // fails.
        EXPECT_TRUE(dbBecomes(c.expectedDb, 0.05)) << db();
        finishGesture();
        // A drag may write many times on its way, so only a lower bound holds here; that it all
        // forms one step is checked below.
        EXPECT_GE(watch.changes, 1);
        EXPECT_FLOAT_EQ(hostParam->getPlainValue(), (float) db());
        EXPECT_EQ(slider->valueLabel.getText(), pr::levelDb.getTextForValue((float) db()));
        // This undoes the gesture, so the checks of host parameter and label stand before it and
        // the check that the slider moved back stands after it.
        expectOneUndoStep(tree, ids::h2, c.startDb);
        EXPECT_NEAR(slider->getValue(), pr::levelDb.convertTo0to1((float) c.startDb), 1e-4) << "undo moves it back";
    }
}

// A pixel is about 1.35 dB, so a plain click would hardly hit a tick within the 0.001 dB
// tolerance. -7 dB must go to -6 and not to the drawn tick at -12, and a drag to -25.5 must end on
// -24.
TEST_F(SliderTest, ShiftSnapsToTheNearestTickSubTicksIncluded)
{
    setDb(-40.0);
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
    input::click(*slider, { 12, yOf(pr::levelDb.convertTo0to1(-7.0f)) });
    EXPECT_TRUE(dbBecomes(-6.0)) << db() << ": -6 dB is a sub tick, not drawn but snapped to";
    input::drag(*slider, { 12, yOf(pr::levelDb.convertTo0to1(-6.0f)) }, { 12, yOf(pr::levelDb.convertTo0to1(-25.5f)) });
    input::releaseKeys();
    EXPECT_TRUE(dbBecomes(-24.0)) << db();
}

TEST_F(SliderTest, AltClickResetsAlsoWhenDisabledAndDisabledIgnoresDoubleClicksAndTheWheel)
{
    const auto alt = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    // Disabled comes last on purpose: the checks after the loop need the slider still disabled.
    for (const bool enabled : { true, false })
    {
        setDb(-50.0);
        slider->setEnabled(enabled);
        startGesture();
        input::holdKeys(alt);
        // Position 0.9 stands for 10 dB, so a click that jumped instead of resetting could not be
        // mistaken for the reset to 0 dB.
        input::click(*slider, { 12, yOf(0.9) });
        input::releaseKeys();
        EXPECT_EQ(db(), 0.0) << (enabled ? "enabled" : "disabled");
        pump(50);
        EXPECT_EQ(db(), 0.0) << "no drag started";
        finishGesture();
        expectOneUndoStep(tree, ids::h2, -50.0);
    }

    setDb(-50.0);
    input::doubleClick(*slider, { 12, yOf(0.5) });
    pump(100);
    EXPECT_EQ(findChild<dvfx::BorderlessPopup>(editor()), nullptr) << "no value editor on a disabled slider";
    input::wheel(*slider, { 12, 40 }, 3);
    pump(50);
    // The press at the middle brings -50 to -30 dB, position 0.5. Three wheel steps would add
    // about 0.088, well over the tolerance of 0.02.
    EXPECT_NEAR(slider->getValue(), pr::levelDb.convertTo0to1(-30.0f), 0.02) << "the double click's press still moves it";
}

// The double click lands on the middle, which is -30 dB already, so its press leaves the start
// value as it was.
TEST_F(SliderTest, TypedEntryWritesTheRangesValueAndTreeChangesDoNotWriteBack)
{
    setDb(-30.0);
    startGesture();
    input::doubleClick(*slider, { 12, yOf(0.5) });
    ASSERT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(editor()) != nullptr; }));
    // Closes the double click's gesture and opens a new one, so the single undo step checked below
    // belongs to the typed value alone.
    finishGesture();
    startGesture();
    input::typeText("-12");
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(pumpUntil([this] { return findChild<dvfx::BorderlessPopup>(editor()) == nullptr; }));
    EXPECT_EQ(db(), -12.0);
    EXPECT_EQ(slider->valueLabel.getText(), pr::levelDb.getTextForValue(-12.0f));
    finishGesture();
    expectOneUndoStep(tree, ids::h2, -30.0);

    // Typed values are limited to the range.
    slider->valueLabel.setText("45", juce::sendNotificationSync);
    EXPECT_EQ(db(), 20.0);

    // The one change expected below is setDb's own write; a slider that answered with a write of
    // its own could raise the count to two.
    PropertyWatch watch(tree, ids::h2);
    setDb(-60.0);
    pump(50);
    EXPECT_EQ(watch.changes, 1) << "the slider follows without writing back";
    EXPECT_NEAR(slider->getValue(), pr::levelDb.convertTo0to1(-60.0f), 1e-6);
    EXPECT_EQ(slider->valueLabel.getText(), pr::levelDb.getTextForValue(-60.0f));
}

TEST_F(SliderTest, WheelAcrossTheSlidersDirectionDoesNothingAndStaysWithIt)
{
    // Counts wheel events that reach the parent. JUCE's default handler passes them upwards, so a
    // slider that merely ignored the wheel would show up here.
    struct WheelCatcher : juce::Component
    {
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    } parent;
    dvfx::dvSlider2VT horizontal("Amount");
    horizontal.vertical = false;
    parent.addAndMakeVisible(horizontal);
    horizontal.setBounds(0, 0, 120, 20);
    addToEditor(parent, { 200, 100, 120, 20 });
    juce::ValueTree node("modulation");
    node.setProperty("amp", 50.0, nullptr);
    horizontal.attachWithParamRange(node, "amp", &pr::percent, &undoManager());

    input::wheel(horizontal, { 60, 10 }, 3);
    pump(50);
    EXPECT_EQ((double) node["amp"], 50.0);
    EXPECT_EQ(parent.wheels, 0) << "not passed on to the parent";
}

//==================================================================================================
class SliderPicture : public SliderTest
{
protected:
    juce::Colour colour(const juce::Identifier& id) { return editor().getColor(id.toString()); }
    // The colour at a point of the slider's track line in a 2x picture.
    juce::Colour onTrackAt(const juce::Image& picture, double position, int dx = 0)
    {
        // The picture has two pixels per unit, so x = 24 is the middle of the 24 px wide slider;
        // dx is in picture pixels, not slider units.
        return colourAt(picture, 24 + dx, juce::roundToInt(2.0f * slider->positionForProportion((float) position)));
    }
};

// expectedOrigin is a 0..1 position, not a value: 0 dB in -80..20 lies at 0.8. Without an
// originValue the slider picks the origin from its range.
struct FillCase
{
    const char* what;
    const dvfx::ParameterRange* range;
    std::optional<float> originValue;
    float expectedOrigin;
};

TEST_F(SliderPicture, FillRunsFromItsOriginToTheThumb)
{
    static const dvfx::ParameterRangeLog ratio({ 0.25f, 16.0f }, {});
    const FillCase cases[] = {
        { "a range spanning 0 fills from 0", &pr::levelDb, std::nullopt, 0.8f },
        { "or from its minimum when asked", &pr::levelDb, -80.0f, 0.0f },
        { "-1..1 fills from the middle", &pr::wavefoldX, std::nullopt, 0.5f },
        { "0.25..16 from the position of 1", &ratio, 1.0f, ratio.convertTo0to1(1.0f) },
        { "0..100 from the minimum", &pr::percent, std::nullopt, 0.0f },
        { "a value outside the range changes nothing", &pr::percent, 200.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new slider for each case, so an origin set by one cannot carry over to the next.
        slider = std::make_unique<dvfx::dvSlider2VT>("s");
        addToEditor(*slider, { 100, 100, 24, 96 });
        juce::ValueTree node("node");
        // The thumb stands at 0.3 whatever the range, so the picture can be sampled at known
        // positions.
        node.setProperty("v", c.range->convertFrom0to1(0.3f), nullptr);
        slider->attachWithParamRange(node, "v", c.range, nullptr);
        if (c.originValue)
            slider->setFillOriginValue(*c.originValue);
        EXPECT_NEAR(slider->fillOrigin, c.expectedOrigin, 1e-5);

        const auto picture = render(*slider, 2.0f);
        const auto fill = colour(ids::selectionmain);
        const double from = std::min<double>(c.expectedOrigin, 0.3), to = std::max<double>(c.expectedOrigin, 0.3);
        // A shorter fill is skipped, as its midpoint would lie too close to the thumb. For levelDb
        // the fill runs from 0.3 to 0.8 and is sampled at 0.55, then at 0.88 for the part beyond.
        if (to - from > 0.1)
        {
            EXPECT_TRUE(closeColours(onTrackAt(picture, (from + to) / 2), fill, 8)) << "between origin and thumb";
        }
        EXPECT_FALSE(closeColours(onTrackAt(picture, to + 0.08 > 1.0 ? from - 0.08 : to + 0.08), fill, 60))
            << "not beyond";
    }
}

TEST_F(SliderPicture, MajorAndMinorTicksAreDrawnSubTicksAreNot)
{
    // Parks the thumb at the minimum, away from the ticks sampled between -18 and 0 dB.
    setDb(-80.0);
    const auto picture = render(*slider, 2.0f);
    keepImage(picture, "slider-ticks-200");
    const auto tick = colour(ids::backgroundbottom);
    // Samples 2 px beside the track's middle, where a tick shows but the track line does not cover
    // it.
    const auto at = [&](float dbValue) { return onTrackAt(picture, pr::levelDb.convertTo0to1(dbValue), 4); };
    EXPECT_TRUE(closeColours(at(0.0f), tick, 10)) << "major";
    EXPECT_TRUE(closeColours(at(-12.0f), tick, 10)) << "minor";
    EXPECT_FALSE(closeColours(at(-6.0f), tick, 30)) << "sub";
    EXPECT_FALSE(closeColours(at(-18.0f), tick, 30)) << "sub";
}

TEST_F(SliderPicture, ThumbIsADotOrANumberedBadgeAndDisabledSlidersShowNone)
{
    setDb(-30.0); // the middle: y = 41
    const auto handle = colour(ids::handle);
    auto picture = render(*slider, 2.0f);
    EXPECT_TRUE(closeColours(colourAt(picture, 24, 82), handle, 10)) << "a dot of 6 px on the thumb";
    // 4 px from the centre is outside a dot of 3 px radius.
    EXPECT_FALSE(closeColours(colourAt(picture, 24 + 8, 82), handle, 60));

    slider->numberedHandle = true;
    slider->handleText = "2";
    // Changing numberedHandle does not lay the slider out again, so resized is called by hand to
    // move the track's start from 4 to 6.
    slider->resized();
    EXPECT_EQ(slider->trackStart, 6.0f);
    picture = render(*slider, 2.0f);
    keepImage(picture, "slider-badge-200");
    const float y = 2.0f * slider->positionForProportion(0.5f);
    // The ring 5.5 px around the thumb and the badge's fill between ring and number.
    EXPECT_TRUE(closeColours(colourAt(picture, 24 + 11, juce::roundToInt(y)), handle, 100)) << "ring";
    EXPECT_TRUE(closeColours(colourAt(picture, 24 + 8, juce::roundToInt(y)), colour(ids::dispbackground), 30)) << "badge";

    slider->setEnabled(false);
    picture = render(*slider, 2.0f);
    EXPECT_FALSE(closeColours(colourAt(picture, 24 + 11, juce::roundToInt(y)), handle, 60)) << "no thumb";
    // 0.65 lies between the thumb at 0.5 and the fill's origin at 0.8, so it must show the fill.
    EXPECT_TRUE(closeColours(onTrackAt(picture, 0.65), colour(ids::selectiondisabled), 8)) << "the fill greyed";
    EXPECT_EQ(slider->valueLabel.findColour(juce::Label::textColourId).getAlpha(), 128);
}

TEST_F(SliderPicture, SlidersInBothSchemes)
{
    for (const juce::String scheme : { "bright", "dark" })
    {
        // The bright pass takes the editor as it comes; only dark is switched to, before the
        // sliders are made.
        if (scheme == "dark")
            useScheme("dark");
        // Declared before the sliders, so they are destroyed first, while their parent still
        // exists.
        juce::Component sheet;
        addToEditor(sheet, { 0, 0, 240, 120 });
        dvfx::dvSlider2VT bar("bar"), badge("badge"), across("across");
        juce::ValueTree node("node");
        node.setProperty("a", -12.0, nullptr);
        node.setProperty("b", 6.0, nullptr);
        node.setProperty("c", 30.0, nullptr);
        for (auto* s : { &bar, &badge, &across })
        {
            sheet.addAndMakeVisible(*s);
            s->setShowLabel(s != &across);
        }
        badge.numberedHandle = true;
        badge.handleText = "3";
        across.vertical = false;
        across.inverted = true;
        bar.setBounds(10, 10, 24, 96);
        badge.setBounds(44, 10, 24, 96);
        across.setBounds(80, 40, 140, 20);
        bar.attachWithParamRange(node, "a", &pr::levelDb, nullptr);
        badge.attachWithParamRange(node, "b", &pr::levelDb, nullptr);
        // Fills from the bottom up to 6 dB; by default this range would fill only from 0 dB, a
        // short piece from 0.8 to 0.86.
        badge.setFillOriginValue(-80.0f);
        across.attachWithParamRange(node, "c", &pr::percent, nullptr);
        for (const float scale : { 1.0f, 1.25f, 2.0f })
        {
            const auto picture = pictureInEditor(sheet, scale);
            keepImage(picture, "sliders-" + scheme + "-" + juce::String(juce::roundToInt(scale * 100)));
            const auto text = colour(ids::textmain);
            // Looks for at least one pixel near the text colour, which shows that labels were
            // drawn, not what they say.
            EXPECT_FALSE(boundsWhere(picture, [text](juce::Colour c) { return closeColours(c, text, 60); }).isEmpty())
                << "value labels";
        }
        editor().removeChildComponent(&sheet);
    }
}

} // namespace
