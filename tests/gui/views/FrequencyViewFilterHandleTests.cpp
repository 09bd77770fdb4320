// The band handles in a real window: press and selection, frequency and gain drags (several
// bands at once), the Shift axis lock, bandwidth by right-drag or with the B key, edge handles,
// the poles and slope rings, the wheel, Ctrl+click and double click, the type menu, and one undo
// step per gesture. Values are read from the tree at every gesture: an undo in between is kept.

#include "gui/views/support/FrequencyViewFixture.h"

#include "gui/support/XTestInput.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/views/FrequencyView.h"
#include "product/views/FrequencyViewFilter.h"
#include "product/views/GraphRotaryHandle.h"

#include <cmath>

namespace
{
using namespace fwtest::gui;
using input::Button;
namespace ids = dvfx::ids;

class BandHandleTest : public WithFrequencyView
{
protected:
    void SetUp() override
    {
        WithFrequencyView::SetUp();
        // Three peaks at 250, 1000 and 4000 Hz, 0 dB, one octave wide; none selected.
        for (int i = 0; i < 3; ++i)
            setBand(i, { { ids::type, 2 }, { ids::enabled, true }, { ids::selected, false } });
        pump(20);
    }
    void selectOnly(std::initializer_list<int> bands)
    {
        for (int i = 0; i < 3; ++i)
            band(i).setProperty(ids::selected, std::find(bands.begin(), bands.end(), i) != bands.end(), nullptr);
    }

    juce::Point<float> handleAt(int i) { return overlay(i).bandHandle->drawnPosition; }
    juce::Point<float> px(double f, double g)
    {
        return { view->frequencyAxis.valueToPixel(f), view->gainAxis.valueToPixel(g) };
    }
    double freq(int i) { return (double) band(i)[ids::freq]; }
    double gain(int i) { return (double) band(i)[ids::gain]; }
    double bw(int i) { return (double) band(i)[ids::bw]; }

    // Shows the window in front with the keyboard focus, so that key states reach JUCE.
    void focusWindow()
    {
        auto* top = editor().getTopLevelComponent();
        top->toFront(true);
        pumpUntil([top] { return top->getPeer() != nullptr && top->getPeer()->isFocused(); }, 1000);
    }
};

//==================================================================================================
TEST_F(BandHandleTest, PressShowsTheBandAndSelectsItAloneOrWithShift)
{
    selectOnly({ 0 });
    startGesture();
    input::click(*view, handleAt(1));
    EXPECT_EQ((int) tree(ids::filters)[ids::visibletab], 1) << "the filter section is told to show B";
    EXPECT_FALSE((bool) band(0)[ids::selected]);
    EXPECT_TRUE((bool) band(1)[ids::selected]);
    EXPECT_NE(overlay(1).lowerEdge, nullptr) << "selected: edge handles";
    EXPECT_NE(overlay(1).polesRing, nullptr) << "and the poles ring";
    EXPECT_EQ(overlay(0).lowerEdge, nullptr);
    finishGesture();
    expectOneUndoStep(tree(ids::filters), ids::visibletab, 0);
    EXPECT_TRUE((bool) band(0)[ids::selected]) << "the same step brings the selection back";
    EXPECT_FALSE((bool) band(1)[ids::selected]);

    // Shift+press adds a band.
    input::holdKeys(juce::ModifierKeys::shiftModifier);
    input::click(*view, handleAt(2));
    input::releaseKeys();
    EXPECT_TRUE((bool) band(0)[ids::selected]);
    EXPECT_TRUE((bool) band(2)[ids::selected]);

    // While the pointer is on a band handle the guides read out its frequency and gain.
    input::moveTo(*view, { 60.0f, 40.0f });
    input::moveTo(*view, handleAt(2));
    EXPECT_TRUE(view->guidesPinnedX && view->guidesPinnedY);
    EXPECT_EQ(view->pinnedGuidePosition, handleAt(2));
    input::moveTo(*view, { 60.0f, 40.0f });
    EXPECT_FALSE(view->guidesPinnedX || view->guidesPinnedY);
}

TEST_F(BandHandleTest, DragMovesFrequencyAndGainWithOneUndoStep)
{
    startGesture();
    input::drag(*view, handleAt(1), px(2000.0, 6.0));
    EXPECT_NEAR(std::log2(freq(1) / 2000.0), 0.0, 0.02);
    EXPECT_NEAR(gain(1), 6.0, 0.2);
    EXPECT_NEAR(handleAt(1).x, px(freq(1), 0.0).x, 0.01f) << "the handle follows the tree";
    finishGesture();
    expectOneUndoStep(band(1), ids::freq, 1000.0);
    EXPECT_EQ(gain(1), 0.0);
}

struct GroupCase
{
    const char* what;
    double freqs[3], gains[3];
    juce::Point<double> to;         // where band A's handle is dragged (Hz, dB)
    double expectFreqs[3], expectGains[3];
};

// Several selected bands: frequencies keep their ratios, gains scale together (or shift when the
// dragged band's gain is near 0 dB); every value stays within its range.
TEST_F(BandHandleTest, SelectedBandsMoveTogether)
{
    const GroupCase cases[] {
        { "ratios", { 100.0, 1000.0, 20000.0 }, { 6.0, 3.0, -2.0 }, { 200.0, 12.0 }, { 200.0, 2000.0, 25000.0 }, { 12.0, 6.0, -4.0 } },
        { "gain near 0 dB shifts", { 300.0, 600.0, 900.0 }, { 0.05, 3.0, -5.0 }, { 300.0, 4.05 }, { 300.0, 600.0, 900.0 }, { 4.05, 7.0, -1.0 } },
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < 3; ++i)
            setBand(i, { { ids::freq, c.freqs[i] }, { ids::gain, c.gains[i] }, { ids::selected, true } });
        startGesture();
        input::drag(*view, handleAt(0), px(c.to.x, c.to.y), 12);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(std::log2(freq(i) / c.expectFreqs[i]), 0.0, 0.02) << c.what << ", band " << i;
            EXPECT_NEAR(gain(i), c.expectGains[i], 0.25) << c.what << ", band " << i;
        }
        finishGesture();
        expectOneUndoStep(band(2), ids::gain, c.gains[2]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(freq(i), c.freqs[i]) << "one undo takes the whole group back";
    }

    // An unselected band's press selects it alone first: the others do not move.
    selectOnly({ 1, 2 });
    setBand(0, { { ids::freq, 100.0 } });
    const double other = freq(1);
    input::drag(*view, handleAt(0), px(300.0, 0.0));
    EXPECT_EQ(freq(1), other);
    EXPECT_FALSE((bool) band(1)[ids::selected]);
    EXPECT_GT(freq(0), 250.0);
}

TEST_F(BandHandleTest, ShiftLocksTheAxisMovedFurtherFirstUntilReleased)
{
    selectOnly({ 1 });
    focusWindow();
    const auto start = handleAt(1);
    input::holdKeys(juce::ModifierKeys::shiftModifier);
    input::press(*view, start);
    input::dragTo(*view, start + juce::Point<float>(10.0f, -3.0f));
    EXPECT_EQ(overlay(1).axisLock, 1) << "further along the frequency axis: frequency only";
    input::dragTo(*view, start + juce::Point<float>(40.0f, -30.0f));
    EXPECT_EQ(gain(1), 0.0) << "the gain stays at its press value";
    EXPECT_GT(freq(1), 1100.0);

    // The lock is marked by a red line across at the handle's height.
    const auto picture = render(overlay(1), 4.0f);
    juce::uint8 redAlpha = 0;
    for (int y = (int) (4.0f * handleAt(1).y) - 2; y <= (int) (4.0f * handleAt(1).y) + 2; ++y)
        if (const auto c = colourAt(picture, 120, y); c.getGreen() < 40 && c.getBlue() < 40)
            redAlpha = juce::jmax(redAlpha, c.getAlpha());
    EXPECT_GT(redAlpha, 150);

    // Letting go of Shift with the button held unlocks at once, without a mouse move.
    input::releaseKeys();
    pumpUntil([this] { return overlay(1).axisLock == 0; }, 1000);
    EXPECT_EQ(overlay(1).axisLock, 0);
    EXPECT_NEAR(gain(1), (double) view->gainAxis.pixelToValue(start.y - 30.0f), 0.2) << "the gain follows the pointer";
    input::release();

    // Equal distances lock to the gain.
    input::holdKeys(juce::ModifierKeys::shiftModifier);
    const auto again = handleAt(1);
    const double f = freq(1);
    input::drag(*view, again, again + juce::Point<float>(20.0f, -20.0f), 1);
    input::releaseKeys();
    EXPECT_EQ(freq(1), f);
    EXPECT_NEAR(gain(1), (double) view->gainAxis.pixelToValue(again.y - 20.0f), 0.2);
}

TEST_F(BandHandleTest, RightDragOrTheBKeyChangesTheBandwidth)
{
    selectOnly({ 1 });
    const double pxPerOctave = view->frequencyAxis.scale;

    // Right-drag 50 px to the right: two octaves of bandwidth per octave of travel; the handle stays.
    startGesture();
    const auto at = handleAt(1);
    input::drag(*view, at, at + juce::Point<float>(50.0f, 0.0f), 10, Button::right);
    EXPECT_NEAR(bw(1), 1.0 + 2.0 * 50.0 / pxPerOctave, 0.05);
    EXPECT_EQ(freq(1), 1000.0);
    EXPECT_EQ(handleAt(1), at);
    EXPECT_EQ(waitForMenu(), nullptr) << "a right-drag is no right click";
    finishGesture();
    expectOneUndoStep(band(1), ids::bw, 1.0);

    // A left drag upwards with the B key held: up counts like right.
    focusWindow();
    ASSERT_TRUE(fwtest::gui::xtest::key(0x62, true)); // "b"
    pumpUntil([] { return juce::KeyPress::isKeyCurrentlyDown('b'); }, 1000);
    startGesture();
    input::drag(*view, at, at + juce::Point<float>(0.0f, -30.0f), 10);
    fwtest::gui::xtest::key(0x62, false);
    const double dbPerPx = 1.0 / std::abs(view->gainAxis.scale);
    EXPECT_NEAR(bw(1), 1.0 + 2.0 * (30.0 * dbPerPx * std::abs(view->gainAxis.scale)) / pxPerOctave, 0.05);
    EXPECT_EQ(gain(1), 0.0);
    finishGesture();
    expectOneUndoStep(band(1), ids::bw, 1.0);
}

TEST_F(BandHandleTest, EdgeHandlesSetTheBandwidthAndCrossOver)
{
    selectOnly({ 1 });
    auto& o = overlay(1);
    ASSERT_NE(o.upperEdge, nullptr);
    EXPECT_NEAR(o.upperEdge->drawnPosition.x, px(1000.0 * std::sqrt(2.0), 0.0).x, 0.01f);
    EXPECT_NEAR(o.lowerEdge->drawnPosition.x, px(1000.0 / std::sqrt(2.0), 0.0).x, 0.01f);

    // The upper edge dragged to 2000 Hz: 2 octaves. (Pressed away from the band handle.)
    startGesture();
    const juce::Point<float> upper { o.upperEdge->drawnPosition.x, 30.0f };
    input::drag(*view, upper, { px(2000.0, 0.0).x, 30.0f });
    EXPECT_NEAR(bw(1), 2.0, 0.04);
    finishGesture();
    expectOneUndoStep(band(1), ids::bw, 1.0);

    // Dragged on below the band frequency it becomes the lower edge: the width follows the distance.
    input::drag(*view, upper, { px(500.0, 0.0).x, 30.0f }, 16);
    EXPECT_NEAR(bw(1), 2.0, 0.04) << "500 Hz is one octave below 1000 Hz";
    EXPECT_NEAR(o.upperEdge->drawnPosition.x, px(2000.0, 0.0).x, 1.0f);
}

// A bandwidth of 0 from a state: the edge handles coincide with the band; dragging one divides
// by the range's minimum, not by 0, and writes a finite width.
TEST_F(BandHandleTest, EdgeDragFromAZeroBandwidthWritesAFiniteWidth)
{
    setBand(1, { { ids::bw, 0.0 } });
    selectOnly({ 1 });
    auto& o = overlay(1);
    ASSERT_NE(o.upperEdge, nullptr);
    EXPECT_NEAR(o.upperEdge->drawnPosition.x, handleAt(1).x, 0.5f) << "0.01 octaves: as good as at the band";
    const juce::Point<float> edge { handleAt(1).x, 30.0f };
    input::drag(*view, edge, { px(2000.0, 0.0).x, 30.0f });
    ASSERT_TRUE(std::isfinite(bw(1))) << "no NaN written";
    EXPECT_NEAR(bw(1), 2.0, 0.05);
}

TEST_F(BandHandleTest, RingsTurnPolesAndSlopeFromTheTreeAtEachGesture)
{
    // Low pass with 2 poles: the plain range.
    setBand(1, { { ids::type, 0 }, { ids::poles, 2.0 } });
    selectOnly({ 1 });
    auto& o = overlay(1);
    ASSERT_NE(o.polesRing, nullptr);
    EXPECT_FALSE(o.evenPolesRange);
    const auto ring = o.polesRing->getBounds().toFloat();
    const juce::Point<float> onRing { ring.getCentreX() + 14.0f, ring.getCentreY() - 8.0f };
    const auto& range = dvfx::pr::filterPoles;
    const double expected = range.convertFrom0to1(range.convertTo0to1(2.0f) + 30.0f / 150.0f);
    ASSERT_GT(expected, 2.0);

    startGesture();
    input::drag(*view, onRing, onRing + juce::Point<float>(30.0f, 0.0f));
    EXPECT_EQ((double) band(1)[ids::poles], expected);
    finishGesture();
    expectOneUndoStep(band(1), ids::poles, 2.0);
    EXPECT_NEAR(o.polesRing->value, range.convertTo0to1(2.0f), 1e-6) << "the ring follows the undo";
    // The same gesture again starts from the tree (2 poles), not from where the last one ended.
    input::drag(*view, onRing, onRing + juce::Point<float>(30.0f, 0.0f));
    EXPECT_EQ((double) band(1)[ids::poles], expected);

    // The variable-slope low pass: a slope ring; 30 px is a fifth of the slope range.
    setBand(1, { { ids::type, 8 }, { ids::slope, 12.04 } });
    band(1).setProperty(ids::selected, false, nullptr);
    band(1).setProperty(ids::selected, true, nullptr);
    ASSERT_NE(o.slopeRing, nullptr);
    EXPECT_EQ(o.polesRing, nullptr);
    const auto slopeRange = dvfx::pr::filterSlope.getMaximum() - dvfx::pr::filterSlope.getMinimum();
    startGesture();
    input::drag(*view, onRing, onRing + juce::Point<float>(0.0f, -30.0f));
    EXPECT_NEAR((double) band(1)[ids::slope], 12.04 + 0.2 * slopeRange, 0.01);
    finishGesture();
    expectOneUndoStep(band(1), ids::slope, 12.04);
}

TEST_F(BandHandleTest, WheelChangesTheSelectedBandsFromWhatTheTreeHoldsNow)
{
    selectOnly({ 1 });
    // One wheel step over band B's handle: the bandwidth by 10 x 0.15 x the wheel's delta.
    startGesture();
    input::wheel(*view, handleAt(1), 1);
    const double step = bw(1) - 1.0;
    ASSERT_GT(step, 0.0);
    finishGesture();
    expectOneUndoStep(band(1), ids::bw, 1.0);

    // After the undo the next step starts from 1 octave again (not from the value before it).
    input::wheel(*view, handleAt(1), 1);
    EXPECT_NEAR(bw(1), 1.0 + step, 1e-5);
    finishGesture();

    // A wheel over an unselected band changes the selected one.
    input::wheel(*view, handleAt(2), 1);
    EXPECT_EQ(bw(2), 1.0);
    EXPECT_NEAR(bw(1), 1.0 + 2.0 * step, 1e-5);
    finishGesture();

    // Over the poles ring: whole numbers, the fractions carried between steps.
    auto& o = overlay(1);
    ASSERT_NE(o.polesRing, nullptr);
    const auto ring = o.polesRing->getBounds().toFloat();
    const juce::Point<float> onRing { ring.getCentreX() + 14.0f, ring.getCentreY() - 8.0f };
    const int steps = (int) std::ceil(2.0 / step) + 1; // enough for at least one even step up
    for (int i = 0; i < steps; ++i)
        input::wheel(*view, onRing, 1);
    const double poles = (double) band(1)[ids::poles];
    EXPECT_EQ(poles, std::round(poles));
    EXPECT_GT(poles, 2.0);
    finishGesture();
    undoManager().undo();
    EXPECT_EQ((double) band(1)[ids::poles], 2.0);
    // The carried fraction belongs to the value the undo took away: the next step starts afresh.
    input::wheel(*view, onRing, 1);
    EXPECT_LE((double) band(1)[ids::poles], 3.0);
}

TEST_F(BandHandleTest, CtrlClickAndDoubleClickSwitchBandsWithOneUndoStep)
{
    // An unselected band toggles itself.
    selectOnly({ 0, 2 });
    startGesture();
    input::holdKeys(juce::ModifierKeys::ctrlModifier);
    input::click(*view, handleAt(1));
    input::releaseKeys();
    EXPECT_FALSE((bool) band(1)[ids::enabled]);
    EXPECT_TRUE((bool) band(0)[ids::enabled]);
    finishGesture();
    undoManager().undo();
    EXPECT_TRUE((bool) band(1)[ids::enabled]);

    // A selected band switches every selected band, as one undoable step.
    selectOnly({ 0, 1, 2 });
    startGesture();
    input::holdKeys(juce::ModifierKeys::ctrlModifier);
    input::click(*view, handleAt(1));
    input::releaseKeys();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE((bool) band(i)[ids::enabled]) << i;
    finishGesture();
    ASSERT_TRUE(undoManager().canUndo()) << "Ctrl+click is undoable";
    undoManager().undo();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE((bool) band(i)[ids::enabled]) << "one undo brings all three back, band " << i;
    EXPECT_FALSE(undoManager().canUndo());

    // A double click does the same.
    startGesture();
    input::doubleClick(*view, handleAt(1));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE((bool) band(i)[ids::enabled]) << i;
    finishGesture();
    undoManager().undo();
    EXPECT_TRUE((bool) band(2)[ids::enabled]);
}

TEST_F(BandHandleTest, RightClickChoosesTheTypeFromAnAsynchronousMenu)
{
    setBand(1, { { ids::nam, "Peak|vocal" } });
    selectOnly({ 1 });
    // The press on a handle shows its band's tab, an undoable change of its own that the editor's
    // timer may close as a step before the menu's choice comes: the tab is shown beforehand, so
    // that the choice is the gesture's only change.
    band(1).getParent().setProperty(ids::visibletab, 1, nullptr);
    startGesture();
    input::click(*view, handleAt(1), Button::right);
    EXPECT_EQ((int) band(1)[ids::type], 2) << "nothing chosen yet";
    const auto items = menuTexts();
    EXPECT_EQ(items.joinIntoString("|"), "FILTER TYPE|Low pass|High pass|[x]Peak|Band stop|Band pass|Low shelf|High shelf|"
                                         "Tilt shelf|low pass vs|vintage 1|vintage 2|vintage bass|modern");
    ASSERT_TRUE(chooseMenuItem("Band pass"));
    EXPECT_EQ((int) band(1)[ids::type], 4);
    EXPECT_EQ(band(1)[ids::nam].toString(), "Band pass|vocal") << "a caption naming the type follows it";
    EXPECT_TRUE((bool) band(1)[ids::selected]);
    finishGesture();
    expectOneUndoStep(band(1), ids::type, 2);
    EXPECT_EQ(band(1)[ids::nam].toString(), "Peak|vocal");

    // A new type rebuilds the selection handles: a low pass has no edge handles.
    input::click(*view, handleAt(1), Button::right);
    ASSERT_TRUE(chooseMenuItem("Low pass"));
    EXPECT_EQ(overlay(1).lowerEdge, nullptr);
    EXPECT_NE(overlay(1).polesRing, nullptr);
    EXPECT_EQ(band(1)[ids::nam].toString(), "Low pass|vocal");

    // A type changed without "selected" being sent again (an undo, a preset, the host) rebuilds
    // them as well.
    undoManager().undo();
    ASSERT_EQ((int) band(1)[ids::type], 2);
    EXPECT_NE(overlay(1).lowerEdge, nullptr) << "the peak's edge handles are back";
    EXPECT_NE(overlay(1).polesRing, nullptr);
    setBand(1, { { ids::type, 8 } });
    EXPECT_EQ(overlay(1).lowerEdge, nullptr);
    EXPECT_EQ(overlay(1).polesRing, nullptr);
    EXPECT_NE(overlay(1).slopeRing, nullptr) << "the variable-slope low pass turns its slope";
    setBand(1, { { ids::type, 0 } });

    // Types the factory has not got, or hides, are refused.
    FrequencyViewFilter::setBandType(band(1), 40, editor().getFilterFactory(), &undoManager());
    FrequencyViewFilter::setBandType(band(1), -1, editor().getFilterFactory(), &undoManager());
    EXPECT_EQ((int) band(1)[ids::type], 0);
}

// Where a handle moves: a band stop only sideways, a tone stack only up and down (its place
// across is fixed); edge handles sit at half the band's gain.
TEST_F(BandHandleTest, HandlesMoveOnlyAlongTheAxesTheirTypeUses)
{
    setBand(0, { { ids::type, 3 }, { ids::gain, 6.0 } }); // band stop: no gain
    selectOnly({ 0 });
    auto& stop = overlay(0);
    EXPECT_FALSE(stop.bandHandle->movableY);
    EXPECT_DOUBLE_EQ(stop.lowerEdge->value.y, 3.0);
    input::drag(*view, handleAt(0), handleAt(0) + juce::Point<float>(40.0f, -40.0f));
    EXPECT_GT(freq(0), 300.0);
    EXPECT_EQ(gain(0), 6.0) << "the stored gain stays";

    setBand(2, { { ids::type, 11 }, { ids::gain, 0.0 } }); // vintage bass
    const auto place = handleAt(2);
    EXPECT_NEAR(place.x, 375.0f, 0.01f) << "three quarters across";
    input::drag(*view, place, place + juce::Point<float>(-60.0f, -20.0f));
    EXPECT_EQ(freq(2), 4000.0) << "a tone stack's frequency is not its place across";
    EXPECT_NEAR(gain(2), 20.0 / std::abs(view->gainAxis.scale), 0.2);
    EXPECT_NEAR(handleAt(2).x, 375.0f, 0.01f);
}

struct CaptionCase
{
    const char* what;
    int type;
    double gain;
    bool selected;
    const char* name;
    int lines;
    int side; // -1 to the left of the handle, 0 above or below it, 1 to the right
    bool above;
};

// A band's own caption ("nam", "|" for a line break) next to its handle; none while it is the
// type's name. With the rings shown it keeps clear of them.
TEST_F(BandHandleTest, CaptionsSitNextToTheHandle)
{
    const CaptionCase cases[] {
        { "peak above", 2, 6.0, false, "Peak|vocal", 2, 0, true },
        { "peak below", 2, -6.0, false, "air", 1, 0, false },
        { "high pass left", 1, 0.0, false, "rumble", 1, -1, true },
        { "low pass right", 0, 0.0, true, "fizz|cut|x", 3, 1, true },
        { "the type's name", 2, 0.0, false, "Peak", 0, 0, true },
    };
    for (const auto& c : cases)
    {
        setBand(1, { { ids::type, c.type }, { ids::gain, c.gain }, { ids::nam, c.name } });
        selectOnly(c.selected ? std::initializer_list<int> { 1 } : std::initializer_list<int> {});
        auto& o = overlay(1);
        if (c.lines == 0)
        {
            EXPECT_EQ(o.caption, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(o.caption, nullptr) << c.what;
        const auto label = o.caption->getBounds();
        const auto handle = o.bandHandle->getBounds();
        EXPECT_EQ(o.caption->getText(), juce::String(c.name).replaceCharacter('|', '\n')) << c.what;
        EXPECT_EQ(label.getHeight(), juce::roundToInt((float) c.lines * o.caption->getFont().getHeight())) << c.what;
        if (c.side < 0)
        {
            EXPECT_LE(label.getRight(), handle.getX() + 2) << c.what;
        }
        else if (c.side > 0)
        {
            EXPECT_GE(label.getX(), handle.getRight() - 2) << c.what;
        }
        else
        {
            EXPECT_NEAR((float) label.getCentreX(), o.bandHandle->drawnPosition.x, 1.0f) << c.what;
        }
        if (c.above)
        {
            EXPECT_LE(label.getBottom(), handle.getY() + 2) << c.what;
        }
        else
        {
            EXPECT_GE(label.getY(), handle.getBottom() - 2) << c.what;
        }
        if (c.selected && o.polesRing != nullptr)
        {
            // The label's nearest point lies outside the ring's arc.
            const auto centre = o.polesRing->centre;
            const auto nearest = label.toFloat().getConstrainedPoint(centre);
            EXPECT_GT(nearest.getDistanceFrom(centre), GraphRotaryHandle::radius) << c.what << ": clear of the ring";
        }
    }
}

TEST_F(BandHandleTest, DraggingAHandleToTheEdgeScrollsTheView)
{
    selectOnly({ 0 });
    const double before = view->frequencyAxis.minimum;
    input::press(*view, handleAt(0));
    input::dragTo(*view, { 3.0f, handleAt(0).y });
    // The handle keeps asking while the pointer rests at the edge.
    EXPECT_TRUE(pumpUntil([&] { return view->frequencyAxis.minimum < before; }, 3000));
    input::release();
}

} // namespace
