// The wavefold breakpoint editor in a real window: selecting, dragging with the push rule (pushing
// and returning), the limits of both modes, adding by double-click inside and outside the accepted
// area, deleting by double-click (deferred, with its refusal at two breakpoints), a list changed
// under a running drag, one undo step per gesture, the curve from the private node against the
// polyline and the output clip computed here, the live engine's modulation, and pictures.

#include "dvfx/core/SmoothedParams.h"
#include "gui/shaperviews/BreakpointLists.h"
#include "gui/shaperviews/CurveReferences.h"
#include "gui/shaperviews/CurveViewFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/shaperviews/ShaperViewWavefoldEdit.h"

#include <cmath>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
namespace curves = fwtest::curves;

// Fixture for the breakpoint editor. A test fills the breakpoint list through setBreakpoints,
// sends pointer input to the view in view pixels, ends the gesture with finishGesture, and then
// reads the result from the list, the handles or the curve. Comparing the list with the handles
// shows whether view and stored state agree.
class WavefoldEditTest : public CurveViewFixture<ShaperViewWavefoldEdit>
{
protected:
    void SetUp() override
    {
        CurveViewFixture::SetUp();
        wavefold = processor().getPluginData().getChildWithName(ids::wavefold);
        list = wavefold.getChildWithName(ids::breakpointlist);
        // A child that is not found comes back as an invalid tree that silently ignores writes.
        // The fatal check in SetUp stops the test before a view is built on it.
        ASSERT_TRUE(list.isValid());
        makeView();
    }

    // Replaces the list and the mode as a state restore would (no undo step).
    void setBreakpoints(fwtest::wavefold::Points points, bool freeMode = false)
    {
        fwtest::wavefold::setBreakpoints(wavefold, points, freeMode);
        // With the history emptied here, a canUndo() that is false after one undo proves that the
        // gesture under test made exactly one step.
        undoManager().clearUndoHistory();
    }

    // An index past the end gives an invalid tree whose property reads as 0.0, so tests check the
    // number of breakpoints before they trust a position.
    double xOf(int j) const { return (double) list.getChild(j).getProperty(ids::xp); }
    double yOf(int j) const { return (double) list.getChild(j).getProperty(ids::yp); }
    bool selected(int j) const { return (bool) list.getChild(j).getProperty(ids::selected, false); }
    // Narrowed to float so that results compare exactly with literals such as 0.3f and with sums
    // such as x[0] + 0.001f, which are also computed in float.
    std::vector<float> positions() const
    {
        std::vector<float> x;
        for (int j = 0; j < list.getNumChildren(); ++j)
            x.push_back((float) xOf(j));
        return x;
    }
    // The view pixel of a value point.
    juce::Point<float> pixelOf(double x, double y) const
    {
        return { view->inputAxis.valueToPixel(x), view->outputAxis.valueToPixel(y) };
    }
    // Handle k belongs to breakpoint k, counted from 0. It must exist, because the reference is
    // formed from the pointer after the check.
    dvfx::GraphDragHandle& handle(int k) const
    {
        auto* h = view->getHandle(k);
        EXPECT_NE(h, nullptr) << "handle " << k;
        return *h;
    }
    // The bounds are whole pixels, so the centre can lie slightly off the exact value. One pixel
    // is about 0.011 on the axis (2.2 / 202), which is why drag results are compared within 0.015.
    juce::Point<float> handleCentre(int k) const { return handle(k).getBounds().toFloat().getCentre(); }
    // A press on handle k, then drag steps to the view pixels of the given x (y kept).
    void pressHandle(int k) { input::press(*view, handleCentre(k)); }
    // Sends one drag step without a release, so several calls stay in one gesture. The pointer's y
    // is taken from where the handle is at that moment, which keeps the movement horizontal.
    void dragToX(double x, int k)
    {
        input::dragTo(*view, { view->inputAxis.valueToPixel(x), handleCentre(k).y });
    }

    void expectPositions(const std::vector<float>& expected)
    {
        const auto x = positions();
        // The fatal size check guards the indexing below. The tolerance of 1e-6 absorbs float
        // rounding but is far below the 0.001 gap between stacked breakpoints.
        ASSERT_EQ(x.size(), expected.size());
        for (size_t j = 0; j < x.size(); ++j)
            EXPECT_NEAR(x[j], expected[j], 1e-6) << "breakpoint " << j;
    }

    // Both trees share their data with the processor's state, so edits by the view and by undo or
    // redo are visible here without fetching them again.
    juce::ValueTree wavefold, list;
};

TEST_F(WavefoldEditTest, HandlesAreNumberedAndPlacedOnTheBreakpointsWithinTheModeRange)
{
    setBreakpoints({ { 0.25, 0.25 }, { 0.5, 3.0 }, { 1.0, -1.0 } });
    ASSERT_EQ(view->getNumHandles(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(handle(k).text, juce::String(k + 1));
    EXPECT_EQ(handle(0).value, (juce::Point<double> { 0.25, 0.25 }));
    EXPECT_EQ(handle(1).value.y, 2.0) << "y is limited to -2..2";
    EXPECT_NEAR(handleCentre(1).y, 0.0f, 0.5f) << "and drawn at the view's edge";

    setBreakpoints({ { -0.5, 0.0 }, { 1.0, 1.0 } });
    EXPECT_EQ(handle(0).value.x, 0.0) << "symmetric mode shows x from 0";
    // The same points as before, so the mode alone accounts for the handle moving from 0 to -0.5.
    setBreakpoints({ { -0.5, 0.0 }, { 1.0, 1.0 } }, true);
    EXPECT_EQ(handle(0).value.x, -0.5);
}

TEST_F(WavefoldEditTest, PressSelectsTheBreakpointAloneAndPressOnEmptySpaceSelectsNone)
{
    setBreakpoints({ { 0.1, 0.1 }, { 0.3, 0.3 }, { 0.5, 0.5 } });
    // Another breakpoint starts out selected, so the press has to deselect one and select the
    // other. The undo below shows that both changes form a single step.
    list.getChild(0).setProperty(ids::selected, true, nullptr);
    undoManager().clearUndoHistory();

    input::click(*view, handleCentre(2));
    finishGesture();
    EXPECT_FALSE(selected(0));
    EXPECT_TRUE(selected(2));
    EXPECT_TRUE(handle(2).selected);
    EXPECT_FALSE(handle(0).selected);
    EXPECT_EQ(positions(), (std::vector<float> { 0.1f, 0.3f, 0.5f })) << "a click moves nothing";
    undoManager().undo();
    EXPECT_TRUE(selected(0));
    EXPECT_FALSE(selected(2));
    EXPECT_FALSE(undoManager().canUndo()) << "one step";
    // Brings the selection of breakpoint 2 back, so that the click on empty space has something to
    // deselect.
    undoManager().redo();

    input::click(*view, pixelOf(0.7, -0.6));
    finishGesture();
    for (int j = 0; j < 3; ++j)
        EXPECT_FALSE(selected(j));
    undoManager().undo();
    EXPECT_TRUE(selected(2)) << "the deselection is undoable";
}

TEST_F(WavefoldEditTest, DraggingPushesTheNeighboursAndTheyReturnWhenTheDragComesBack)
{
    setBreakpoints({ { 0.1, 0.2 }, { 0.3, 0.4 }, { 0.5, 0.6 } });
    pressHandle(0);
    // The target 0.45 passes the neighbour at 0.3, which is pushed to about 0.451. That is still
    // left of 0.5, so the third breakpoint stays.
    dragToX(0.45, 0);
    auto x = positions();
    EXPECT_NEAR(x[0], 0.45f, 0.015f);
    EXPECT_EQ(x[1], x[0] + 0.001f) << "pushed just right of the first";
    EXPECT_EQ(x[2], 0.5f) << "not reached";
    EXPECT_NEAR(yOf(0), 0.2, 0.015) << "y follows the pointer, which stayed";

    dragToX(0.6, 0);
    x = positions();
    EXPECT_NEAR(x[0], 0.6f, 0.015f);
    EXPECT_EQ(x[1], x[0] + 0.001f);
    EXPECT_EQ(x[2], x[1] + 0.001f);

    // Each drag step starts from the positions at the press, not from the pushed ones. The exact
    // comparison with 0.3f would fail if the neighbour kept any trace of being pushed.
    dragToX(0.2, 0);
    x = positions();
    EXPECT_NEAR(x[0], 0.2f, 0.015f);
    EXPECT_EQ(x[1], 0.3f) << "back at its start";
    EXPECT_EQ(x[2], 0.5f);

    // Left, pushing the one before, then back.
    input::release();
    // Closing the gesture separates the undo steps, and the next press takes the current
    // positions, with the first breakpoint near 0.2, as its new start.
    finishGesture();
    pressHandle(2);
    dragToX(0.05, 2);
    x = positions();
    EXPECT_NEAR(x[2], 0.05f, 0.015f);
    EXPECT_EQ(x[1], x[2] - 0.001f);
    EXPECT_EQ(x[0], x[1] - 0.001f);
    // Moving right frees both pushed breakpoints. The first returns to about 0.2, where the first
    // drag left it, and not to its original 0.1.
    dragToX(0.45, 2);
    x = positions();
    EXPECT_EQ(x[1], 0.3f);
    EXPECT_NEAR(x[0], 0.2f, 0.015f) << "the first drag's end is this drag's start";
    input::release();
    finishGesture();

    ASSERT_TRUE(undoManager().canUndo());
    undoManager().undo();
    x = positions();
    EXPECT_NEAR(x[0], 0.2f, 0.015f) << "one undo takes back the second drag";
    EXPECT_EQ(x[1], 0.3f);
    EXPECT_EQ(x[2], 0.5f);
    undoManager().undo();
    EXPECT_EQ(positions(), (std::vector<float> { 0.1f, 0.3f, 0.5f })) << "and one the first";
    EXPECT_DOUBLE_EQ(yOf(0), 0.2);
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(WavefoldEditTest, TheModeSetsTheLeftLimitAndEightBreakpointsStackBelowOne)
{
    // Symmetric: nothing crosses into the mirrored half; free: down to -1 + 0.001 j.
    for (const bool freeMode : { false, true })
    {
        SCOPED_TRACE(freeMode ? "free" : "symmetric");
        setBreakpoints({ { 0.02, 0.0 }, { 0.3, 0.3 }, { 0.6, 0.6 } }, freeMode);
        pressHandle(2);
        input::dragTo(*view, { 1.0f, handleCentre(2).y });
        // The pointer goes beyond the view's left edge, so the limit and not the view's width must
        // stop the handle. The dragged breakpoint has two others before it and stops at the limit
        // plus 0.002, leaving each of them its 0.001 gap.
        input::dragTo(*view, { -30.0f, handleCentre(2).y });
        input::release();
        finishGesture();
        const float lower = freeMode ? -1.0f : 0.0f;
        expectPositions({ lower, lower + 0.001f, lower + 0.002f });
    }

    // The same room is kept on the right: seven breakpoints follow the dragged one, so it stops at
    // 1 - 7 * 0.001 = 0.993 although the pointer is past the 202 pixel wide view.
    setBreakpoints({ { 0.1, 0 }, { 0.2, 0 }, { 0.3, 0 }, { 0.4, 0 }, { 0.5, 0 }, { 0.6, 0 }, { 0.7, 0 }, { 0.8, 0 } });
    pressHandle(0);
    input::dragTo(*view, { 230.0f, handleCentre(0).y });
    input::release();
    finishGesture();
    expectPositions({ 0.993f, 0.994f, 0.995f, 0.996f, 0.997f, 0.998f, 0.999f, 1.0f });
}

TEST_F(WavefoldEditTest, AVerticalDragWritesOnlyY)
{
    setBreakpoints({ { 0.25, 0.25 }, { 1.0, 1.0 } });
    // Attached after setBreakpoints, so that it watches the breakpoint now in the list and counts
    // only changes made by the drag.
    PropertyWatch xWatch(list.getChild(0), ids::xp);
    const auto start = handleCentre(0);
    input::drag(*view, start, start + juce::Point<float> { 0.0f, -30.0f });
    finishGesture();
    EXPECT_EQ(xWatch.changes, 0);
    // Pixel rows grow downwards, so -30 raises the value by 30 * 2.2 / 202 = 0.327, to about
    // 0.577. The tolerance is far below one pixel, so the value must move by the pointer's
    // distance and not jump to the handle's rounded centre.
    EXPECT_NEAR(yOf(0), 0.25 + 30.0 * 2.2 / 202.0, 1e-4);
    expectOneUndoStep(list.getChild(0), ids::yp, 0.25);
}

TEST_F(WavefoldEditTest, DoubleClickOnEmptySpaceAddsASelectedBreakpointInsideTheAcceptedArea)
{
    setBreakpoints({ { 0.25, 0.25 }, { 1.0, 1.0 } });
    input::doubleClick(*view, pixelOf(0.5, 0.2));
    finishGesture();
    ASSERT_EQ(list.getNumChildren(), 3);
    EXPECT_NEAR(xOf(1), 0.5, 0.01);
    EXPECT_NEAR(yOf(1), 0.2, 0.01);
    EXPECT_TRUE(selected(1));
    EXPECT_FALSE(selected(0) || selected(2));
    ASSERT_EQ(view->getNumHandles(), 3);
    EXPECT_EQ(handle(1).text, "2");
    EXPECT_EQ(handle(2).text, "3");
    EXPECT_TRUE(handle(1).selected);
    // Adding the breakpoint and selecting it must be undone together.
    undoManager().undo();
    EXPECT_EQ(list.getNumChildren(), 2) << "one undo step";
    EXPECT_FALSE(undoManager().canUndo());
    EXPECT_EQ(view->getNumHandles(), 2);

    struct Case
    {
        double x, y;
        bool freeMode;
        bool adds;
    };
    // In turn: left of zero in symmetric mode, above +1, below -1 in free mode, and an accepted
    // point. The two refused for y are still visible, since the axis reaches 1.1, so being inside
    // the view is not enough.
    for (const auto c : { Case { -0.3, 0.2, false, false }, Case { 0.5, 1.05, false, false },
                          Case { 0.5, -1.05, true, false }, Case { -0.6, -0.5, true, true } })
    {
        setBreakpoints({ { 0.25, 0.25 }, { 1.0, 1.0 } }, c.freeMode);
        input::doubleClick(*view, pixelOf(c.x, c.y));
        finishGesture();
        EXPECT_EQ(list.getNumChildren(), c.adds ? 3 : 2) << c.x << ", " << c.y;
        if (c.adds)
        {
            EXPECT_NEAR(xOf(0), c.x, 0.01) << "inserted at its sorted place";
        }
    }

    setBreakpoints({ { 0.1, 0 }, { 0.2, 0 }, { 0.3, 0 }, { 0.4, 0 }, { 0.5, 0 }, { 0.6, 0 }, { 0.7, 0 }, { 0.8, 0 } });
    // This spot is empty and inside the accepted area, so only the full list can be the reason for
    // the refusal.
    input::doubleClick(*view, pixelOf(0.85, 0.5));
    finishGesture();
    EXPECT_EQ(list.getNumChildren(), 8) << "eight is the most";
}

TEST_F(WavefoldEditTest, DoubleClickOnAHandleDeletesItsBreakpointUnlessOnlyTwoExist)
{
    // Already selected, so that the two presses change nothing and the removal is all there is.
    setBreakpoints({ { 0.25, 0.25 }, { 0.5, -0.5 }, { 1.0, 1.0 } });
    list.getChild(1).setProperty(ids::selected, true, nullptr);
    input::doubleClick(*view, handleCentre(1));
    // The removal runs later from the message loop, so the gesture is finished only after it has
    // happened. Otherwise the removal could fall outside the step that the undo below takes back.
    ASSERT_TRUE(pumpUntil([this] { return list.getNumChildren() == 2; }));
    finishGesture();
    EXPECT_EQ(positions(), (std::vector<float> { 0.25f, 1.0f }));
    ASSERT_EQ(view->getNumHandles(), 2);
    EXPECT_EQ(handle(1).text, "2") << "renumbered";
    EXPECT_EQ(handle(1).value, (juce::Point<double> { 1.0, 1.0 }));
    undoManager().undo();
    EXPECT_EQ(list.getNumChildren(), 3) << "one undo brings it back";
    EXPECT_DOUBLE_EQ(yOf(1), -0.5);
    EXPECT_FALSE(undoManager().canUndo());

    setBreakpoints({ { 0.25, 0.25 }, { 1.0, 1.0 } });
    input::doubleClick(*view, handleCentre(0));
    // Gives a deferred removal time to run. Without the wait the count would still be 2 even if a
    // removal were pending.
    pump(100);
    EXPECT_EQ(list.getNumChildren(), 2) << "two stay";
    EXPECT_EQ(view->getNumHandles(), 2);
}

TEST_F(WavefoldEditTest, ADeletionStillPendingWhenTheViewGoesDoesNothing)
{
    setBreakpoints({ { 0.25, 0.25 }, { 0.5, -0.5 }, { 1.0, 1.0 } });
    // The handle's own double-click call: the removal waits for the message loop.
    handle(1).onDoubleClick();
    EXPECT_EQ(list.getNumChildren(), 3) << "the handle survives its callback";
    // Destroys the view while its removal is still queued. The pump then runs the queue, and the
    // list must stay as it was.
    view.reset();
    pump(50);
    EXPECT_EQ(list.getNumChildren(), 3);

    makeView();
    setBreakpoints({ { 0.25, 0.25 }, { 0.5, -0.5 }, { 0.75, 0.0 }, { 1.0, 1.0 } });
    handle(1).onDoubleClick();
    // The handle stood for 0.5, which now moves from index 1 to index 0. A removal by the old
    // index would take 0.75 and leave 0.5 and 1.0.
    list.removeChild(0, nullptr); // the breakpoint list changed before the removal ran
    pump(50);
    ASSERT_EQ(list.getNumChildren(), 2) << "the removal takes the breakpoint the handle stood for";
    EXPECT_EQ(positions(), (std::vector<float> { 0.75f, 1.0f }));
}

TEST_F(WavefoldEditTest, ADragWhoseListChangesUnderItEnds)
{
    struct Change
    {
        const char* what;
        std::function<void(juce::ValueTree&)> apply;
    };
    // The list grows, loses the dragged breakpoint, or gets entirely new contents. Each change
    // leaves at least two breakpoints, so handle 0 still exists for the later drag steps.
    const std::vector<Change> changes {
        { "a breakpoint added", [](juce::ValueTree& l) { l.appendChild(fwtest::wavefold::makeBreakpoint(0.9, 0.0), nullptr); } },
        { "the dragged breakpoint removed", [](juce::ValueTree& l) { l.removeChild(0, nullptr); } },
        { "the list replaced by a longer one",
          [](juce::ValueTree& l) { fwtest::wavefold::fillList(l, { { 0.2, 0.2 }, { 0.4, 0.4 }, { 0.6, 0.6 }, { 0.8, 0.8 } }); } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.what);
        setBreakpoints({ { 0.1, 0.1 }, { 0.3, 0.3 }, { 0.5, 0.5 } });
        pressHandle(0);
        dragToX(0.2, 0);
        change.apply(list);
        // Taken after the change, so the comparison is with what the change left behind and not
        // with the drag's earlier result.
        const auto before = positions();
        const double yBefore = yOf(0);
        dragToX(0.8, 0);
        // A second step shows that the drag has ended for good and does not resume with the next
        // pointer movement.
        dragToX(0.7, 0);
        EXPECT_EQ(positions(), before) << "nothing moves after the change";
        EXPECT_EQ(yOf(0), yBefore);
        input::release();
        finishGesture();
    }
}

//==================================================================================================
// The curve

// The post clip of the wavefold engine: "classic" with the clip knee.
double classicClip(double y, double kneeDb)
{
    // The polyline goes below zero, so y is passed with its sign and the clip has to work on both
    // sides.
    return curves::softKnee(curves::Clip::classic, curves::kneeFraction(kneeDb), y);
}

// The polyline through the points; symmetric: from the origin, mirrored through it.
double polyline(const std::vector<std::pair<double, double>>& points, double x, bool symmetric)
{
    // The recursive call gets a positive x, so it goes one level deep. A breakpoint at (0.25, 0.8)
    // gives -0.8 at x = -0.25.
    if (symmetric && x < 0.0)
        return -polyline(points, -x, true);
    auto p = points;
    if (symmetric)
        p.insert(p.begin(), { 0.0, 0.0 });
    // Finds the segment holding x; the bound keeps p[s + 1] valid, and x outside the points
    // extends the first or last segment. It needs at least two points with rising, distinct x,
    // because the slope divides by x1 - x0. With (0.25, 0.8) and (0.5, 0.3), x = 0.375 gives 0.8 -
    // 0.125 * 0.5 / 0.25 = 0.55.
    size_t s = 0;
    while (s + 2 < p.size() && x > p[s + 1].first)
        ++s;
    const auto [x0, y0] = p[s];
    const auto [x1, y1] = p[s + 1];
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

TEST_F(WavefoldEditTest, TheCurveIsThePolylineThroughTheBreakpointsThroughTheOutputClip)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<double, double>> points;
        bool freeMode;
        double kneeDb;
    };
    const std::vector<Case> cases {
        { "symmetric, inside full scale", { { 0.25, 0.8 }, { 0.5, 0.3 }, { 1.0, 0.9 } }, false, 0.0 },
        { "symmetric, clipped hard", { { 0.4, 2.0 }, { 1.0, -1.5 } }, false, 0.0 },
        { "symmetric, soft clip", { { 0.4, 1.6 }, { 1.0, 0.2 } }, false, 6.0 },
        { "free, through no origin", { { -1.0, 0.5 }, { 0.0, -0.8 }, { 0.6, 1.2 }, { 1.0, 0.0 } }, true, 12.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        wavefold.setProperty(ids::asym, c.freeMode, nullptr);
        wavefold.setProperty(ids::clippostknee, c.kneeDb, nullptr);
        list.removeAllChildren(nullptr);
        for (auto [x, y] : c.points)
            list.appendChild(fwtest::wavefold::makeBreakpoint(x, y), nullptr);
        // Called directly after the edits, so that the curve read below belongs to this case
        // without pumping the message loop.
        view->copyLiveBreakpoints();
        // The clip applies to the interpolated output, not to the breakpoints. With (0.4, 2.0) the
        // line reaches 1.5 at x = 0.3 and clips to 1, while clipping the breakpoint first would
        // give 0.75.
        for (double x = -1.0; x <= 1.0; x += 0.05)
            EXPECT_NEAR(view->curveValue(x), classicClip(polyline(c.points, x, ! c.freeMode), c.kneeDb), 2e-3) << x;
    }
}

TEST_F(WavefoldEditTest, TheCurveFollowsTheLiveEngineModulation)
{
    setBreakpoints({ { 0.25, 0.25 }, { 1.0, 1.0 } });
    processor().getParams().setProperty(ids::shapertype, 4, nullptr); // the engine in the signal path
    // The y of breakpoint 1 (input 10 of the wavefold node, 2 per unit) at 25 %: +0.5.
    modulateByController(104 * 256 + 10, 25.0);
    view->copyLiveBreakpoints();
    EXPECT_NEAR(view->curveValue(0.25), 0.75, 2e-3) << "the modulated breakpoint";
    // Halfway from the origin to the modulated breakpoint at (0.25, 0.75), so the whole segment
    // must follow the modulation, not just its end.
    EXPECT_NEAR(view->curveValue(0.125), 0.375, 2e-3);
    EXPECT_DOUBLE_EQ(handle(0).value.y, 0.25) << "the handle shows the stored value";
}

TEST_F(WavefoldEditTest, Pictures)
{
    for (const char* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark") // the built-in palette is the bright scheme
            useScheme(scheme);
        // Built again after the scheme change, so the view starts out with that scheme's colours.
        makeView();
        setBreakpoints({ { 0.2, 0.9 }, { 0.45, -0.3 }, { 0.7, 1.6 }, { 1.0, 0.4 } });
        list.getChild(1).setProperty(ids::selected, true, nullptr);
        for (float scale : { 1.0f, 1.25f, 2.0f })
            keepImage(render(*view, scale), juce::String("wavefold-edit-") + scheme + "-" + juce::String(juce::roundToInt(scale * 100)));
        // This list has negative x and switches to free mode. The first setBreakpoints of the next
        // scheme switches back to symmetric, so the order of pictures does not matter.
        setBreakpoints({ { -0.8, 0.6 }, { -0.2, -0.9 }, { 0.3, 0.5 }, { 0.9, -0.2 } }, true);
        keepImage(render(*view, 2.0f), juce::String("wavefold-edit-free-") + scheme + "-200");
    }
}

} // namespace
