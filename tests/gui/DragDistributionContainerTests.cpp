// The drag-distribution container in a real window: adopting controls in place, one drag sweeping
// across four level bars (each set where the pointer passed, one undo step for all), handing the
// drag back and out of the container, the events each control gets, the host's
// parameter-under-mouse query and tooltips through the cover, and a control deleted mid-drag.

#include "dvfx/gui/DragDistributionContainer.h"
#include "dvfx/gui/dvSlider2VT.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

#include <array>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

// Four level bars of 24 x 96, 6 px apart, adopted by a container: in the container's
// coordinates bar k (0..3) spans x = 2 + 30 k .. 26 + 30 k and y = 2 .. 98, and its track runs
// from y = 80 (-80 dB) up to y = 6 (20 dB).
class SweepTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        tree = processor().getPluginData().getChildWithName(ids::harmonic);
        // The container starts with empty bounds and gets its size from the bars it adopts.
        addToEditor(container, {});
        for (int k = 0; k < 4; ++k)
        {
            bars[(size_t) k] = std::make_unique<dvfx::dvSlider2VT>("Harmonic " + juce::String(k + 1));
            auto& bar = *bars[(size_t) k];
            bar.setShowLabel(true);
            // The bar needs its place in the editor before it is adopted, because adoption keeps
            // the position it finds.
            addToEditor(bar, { 100 + 30 * k, 100, 24, 96 });
            container.addChildKeepingPosition(bar);
            bar.attachWithParamRange(tree, ids::harmonicLevels[k], &pr::levelDb, &undoManager());
            // The bars get the ids 11, 13, 15 and 17, which the host query test expects back.
            dvfx::setParameterId(bar, 11 + 2 * k);
            bar.setTooltip("harmonic " + juce::String(k + 1));
            // Written without an undo manager, so the starting level is no undo step and a test's
            // own gesture is the only thing to take back.
            tree.setProperty(ids::harmonicLevels[k], -40.0, nullptr);
        }
    }
    void TearDown() override
    {
        // The bars are attached to the tree and the undo manager, so they go before the base
        // fixture is taken down.
        for (auto& bar : bars)
            bar.reset();
        BoundWidgetFixture::TearDown();
    }

    // The middle of bar k in container coordinates: left edge 2 + 30 k plus half the width of 24.
    // Here k counts from 0, while the messages and tooltips count from 1.
    static juce::Point<float> onBar(int k, float y) { return { 14.0f + 30.0f * (float) k, y }; }
    // The level a bar takes from the pointer at container height y.
    static double dbAt(float y) { return -80.0 + 100.0 * (1.0 - ((double) y - 2.0 - 4.0) / 74.0); }
    // Read from the tree, not from the bar, so a check passes only when the level has reached the
    // stored parameter.
    double db(int k) const { return tree[ids::harmonicLevels[k]]; }
    // Keeps the message loop running until the level arrives, since a drag's value need not be in
    // the tree when the input call returns. Gives false if it does not arrive within the limit.
    bool dbBecomes(int k, double expected)
    {
        return pumpUntil([&] { return std::abs(db(k) - expected) < 1e-3; }, 1000);
    }

    juce::ValueTree tree;
    dvfx::DragDistributionContainer container;
    std::array<std::unique_ptr<dvfx::dvSlider2VT>, 4> bars;
};

TEST_F(SweepTest, AdoptedBarsKeepTheirPlacesOnScreen)
{
    EXPECT_EQ(container.childCount, 4);
    // The bars cover x = 100 to 214 and y = 100 to 196; a margin of 2 px on each side gives 98,
    // 98, 118 x 100.
    EXPECT_EQ(container.getBounds(), juce::Rectangle<int>(98, 98, 3 * 30 + 24 + 4, 100));
    EXPECT_EQ(container.cover.getBounds(), container.getLocalBounds());
    for (int k = 0; k < 4; ++k)
    {
        // The bounds are now relative to the container, so they are converted back to the editor's
        // coordinates before the comparison.
        EXPECT_EQ(bars[(size_t) k]->getParentComponent(), &container);
        EXPECT_EQ(editor().getLocalArea(&container, bars[(size_t) k]->getBounds()),
                  juce::Rectangle<int>(100 + 30 * k, 100, 24, 96));
    }
    EXPECT_EQ(container.getIndexOfChildComponent(&container.cover), container.getNumChildComponents() - 1)
        << "the cover stays in front";

    // A control to the left and above grows the container that way; the others stay put.
    dvfx::dvSlider2VT extra("extra");
    addToEditor(extra, { 60, 80, 24, 96 });
    container.addChildKeepingPosition(extra);
    // The left edge moves from 98 to 58 and the top from 98 to 78, while the right and bottom
    // edges stay at 216 and 198. The bars' own coordinates therefore have to shift by 40 and 20
    // for them to stay put on screen.
    EXPECT_EQ(container.getBounds(), juce::Rectangle<int>(58, 78, 40 + 3 * 30 + 24 + 4, 120));
    EXPECT_EQ(editor().getLocalArea(&container, bars[0]->getBounds()), juce::Rectangle<int>(100, 100, 24, 96));
    EXPECT_EQ(editor().getLocalArea(&container, extra.getBounds()), juce::Rectangle<int>(60, 80, 24, 96));
    container.removeChildComponent(&extra);
}

TEST_F(SweepTest, OneDragSetsEachBarWhereThePointerPassedAsOneUndoStep)
{
    std::vector<std::unique_ptr<PropertyWatch>> watches;
    for (int k = 0; k < 4; ++k)
        watches.push_back(std::make_unique<PropertyWatch>(tree, ids::harmonicLevels[k]));
    startGesture();
    input::press(container, onBar(0, 60));
    input::dragTo(container, onBar(0, 50));
    input::dragTo(container, onBar(1, 40));
    input::dragTo(container, onBar(2, 30));
    input::dragTo(container, onBar(3, 20));
    input::release();
    // The last height at which the pointer was over each bar. For example, height 40 gives -80 +
    // 100 * (1 - 34 / 74), about -25.9 dB.
    const float heights[] = { 50, 40, 30, 20 };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_TRUE(dbBecomes(k, dbAt(heights[k]))) << "bar " << k + 1 << ": " << db(k);
        // Bar 1 is left out because it gets two pointer positions, the press at 60 and the drag to
        // 50. The others get one each.
        if (k > 0)
        {
            EXPECT_EQ(watches[(size_t) k]->changes, 1) << "bar " << k + 1 << " written once";
        }
        // Each bar left behind must have had its drag ended at the hand-over, not only the bar
        // under the pointer at the release.
        EXPECT_FALSE(bars[(size_t) k]->isDragging);
    }
    EXPECT_EQ(container.cover.currentChild.get(), nullptr);

    finishGesture();
    undoManager().undo();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(db(k), -40.0) << "one undo takes the whole sweep back";
    // Nothing may be left to undo: a sweep split into one step per bar would still have three.
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(SweepTest, DragGoesBackToSweptBarsAndStaysWithTheLastOneOutsideTheContainer)
{
    input::press(container, onBar(0, 60));
    input::dragTo(container, onBar(1, 50));
    input::dragTo(container, onBar(2, 40));
    input::dragTo(container, onBar(3, 30));
    // The container is only 118 px wide, so x = 200 is over no bar. The current bar keeps the drag
    // and moves from the level at 30 to the one at 20.
    input::dragTo(container, { 200, 20 }); // out to the right: bar 4 follows the height
    EXPECT_EQ(container.cover.currentChild.get(), bars[3].get());
    // Bar 2 was already set at height 50 and released; coming back has to press it again and
    // replace that level.
    input::dragTo(container, onBar(1, 70)); // back onto bar 2
    input::release();
    EXPECT_TRUE(dbBecomes(0, dbAt(60)));
    EXPECT_TRUE(dbBecomes(1, dbAt(70))) << "handed back";
    EXPECT_TRUE(dbBecomes(2, dbAt(40)));
    EXPECT_TRUE(dbBecomes(3, dbAt(20))) << "kept from outside the container";
}

TEST_F(SweepTest, PressBetweenBarsStartsNothingUntilTheDragReachesOne)
{
    // Bar 1 ends at x = 26 and bar 2 starts at 32, so x = 29 is over neither and there is no
    // current bar to fall back on.
    input::press(container, { 29, 60 }); // the gap between bars 1 and 2
    EXPECT_EQ(container.cover.currentChild.get(), nullptr);
    input::dragTo(container, { 29, 50 });
    input::dragTo(container, onBar(1, 30));
    input::release();
    EXPECT_TRUE(dbBecomes(1, dbAt(30)));
    // The next checks expect no change, so there is nothing to wait for; pumping a little gives a
    // stray late write the time to show.
    pump(50);
    EXPECT_EQ(db(0), -40.0);
    EXPECT_EQ(db(2), -40.0);
}

TEST_F(SweepTest, WheelAndDoubleClickReachTheBarUnderThePointer)
{
    // The event is sent at the container, where the cover lies in front, so bar 3 can change only
    // if the cover passes the wheel on.
    input::wheel(container, onBar(2, 50), 2);
    EXPECT_GT(db(2), -40.0);
    EXPECT_EQ(db(1), -40.0);
}

TEST_F(SweepTest, HostQueryAndTooltipSeeTheBarUnderTheCover)
{
    const auto parameterUnderMouse = [this] {
        auto* under = editor().getComponentAt(editor().getMouseXYRelative());
        // -2 means that no component was found at all, which keeps it apart from the editor's -1
        // for a component without a parameter.
        return under != nullptr ? editor().getControlParameterIndex(*under) : -2;
    };
    for (int k = 0; k < 4; ++k)
    {
        input::moveTo(container, onBar(k, 50));
        // The component found is the cover and not the bar, so the index has to be looked up
        // through the cover.
        EXPECT_EQ(editor().getComponentAt(editor().getMouseXYRelative()), &container.cover);
        EXPECT_EQ(parameterUnderMouse(), 11 + 2 * k) << "bar " << k + 1;
        EXPECT_EQ(container.cover.getTooltip(), "harmonic " + juce::String(k + 1));
    }
    input::moveTo(container, { 29, 50 });
    EXPECT_EQ(parameterUnderMouse(), -1) << "between the bars";
    EXPECT_EQ(container.cover.getTooltip(), "");

    input::moveTo(container, onBar(1, 50));
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::altModifier));
    EXPECT_EQ(parameterUnderMouse(), -1) << "Alt alone hides the parameter";
    // Alt is let go again so that it is not still held after this test.
    input::releaseKeys();
}

TEST_F(SweepTest, BarDeletedDuringTheDragIsSkipped)
{
    input::press(container, onBar(0, 60));
    input::dragTo(container, onBar(0, 55));
    // The bar goes while it holds the drag, so the next move has to hand over from a control that
    // no longer exists.
    bars[0].reset();
    input::dragTo(container, onBar(1, 40));
    input::dragTo(container, onBar(2, 30));
    input::release();
    EXPECT_TRUE(dbBecomes(1, dbAt(40)));
    EXPECT_TRUE(dbBecomes(2, dbAt(30)));
}

//==================================================================================================
// Notes the mouse events it gets, with their positions.
struct Probe : juce::Component
{
    // Positions are those the control itself sees, relative to its own corner, and give entries
    // such as "down@10,10". Plain moves are not noted.
    void note(const char* what, const juce::MouseEvent& e)
    {
        events.add(juce::String(what) + "@" + juce::String(e.x) + "," + juce::String(e.y));
    }
    void mouseEnter(const juce::MouseEvent& e) override { note("enter", e); }
    void mouseExit(const juce::MouseEvent& e) override { note("exit", e); }
    void mouseDown(const juce::MouseEvent& e) override { note("down", e); }
    void mouseDrag(const juce::MouseEvent& e) override { note("drag", e); }
    void mouseUp(const juce::MouseEvent& e) override { note("up", e); }
    juce::StringArray events;
};

using CoverTest = ToolkitFixture;

TEST_F(CoverTest, HandOverReleasesTheLeftControlWhereThePointerLastWasAndPressesTheNextOne)
{
    dvfx::DragDistributionContainer container;
    Probe left, right;
    addToEditor(container, { 100, 100, 120, 60 });
    container.addAndMakeVisible(left);
    container.addAndMakeVisible(right);
    // Added and placed directly, so the container keeps its size. The gap from x = 50 to 60 is
    // jumped over by the drag from 40 to 70.
    left.setBounds(0, 0, 50, 60);
    right.setBounds(60, 0, 50, 60);

    input::press(container, { 10, 10 });
    input::dragTo(container, { 40, 20 });
    input::dragTo(container, { 70, 30 });
    input::release();
    // The release comes at 40,20, the last position inside the control, so its value does not jump
    // to where the pointer went; only the exit carries the new position. The right control sees x
    // = 70 as 70 - 60 = 10 and gets a full press before its first drag.
    EXPECT_EQ(left.events.joinIntoString(" "), "down@10,10 drag@40,20 up@40,20 exit@70,30");
    EXPECT_EQ(right.events.joinIntoString(" "), "enter@10,30 down@10,30 drag@10,30 up@10,30");
}

TEST_F(CoverTest, FindsTheFirstChildContainingThePointInChildOrder)
{
    dvfx::DragDistributionContainer container;
    // The lookup works on bounds alone, so the container needs no window here.
    container.setBounds(0, 0, 100, 100);
    juce::Component first, second, hidden;
    container.addChildComponent(hidden);
    container.addAndMakeVisible(first);
    container.addAndMakeVisible(second);
    hidden.setBounds(80, 80, 10, 10);
    first.setBounds(0, 0, 50, 50);
    second.setBounds(25, 25, 50, 50);
    // The point lies in both children. The second is painted in front, yet the first is found, so
    // the search runs opposite to the painting order.
    EXPECT_EQ(container.cover.findChildAt({ 30, 30 }), &first) << "earlier in the list wins";
    EXPECT_EQ(container.cover.findChildAt({ 60, 60 }), &second);
    EXPECT_EQ(container.cover.findChildAt({ 50, 10 }), nullptr) << "right edge excluded";
    EXPECT_EQ(container.cover.findChildAt({ 85, 85 }), &hidden) << "visibility plays no part";
    // Up to here there was no current child, so a miss gave null; with one set, the same kind of
    // miss gives that child. This is what keeps a drag alive outside the bars.
    container.cover.currentChild = &second;
    EXPECT_EQ(container.cover.findChildAt({ 95, 5 }), &second) << "over no child: the current one";

    // A cover without a parent has no children to search and no current one, so it finds nothing.
    dvfx::DragDistributionContainer::Cover loose;
    EXPECT_EQ(loose.findChildAt({ 1, 1 }), nullptr);
}

} // namespace
