// The wavefold breakpoint model on a plain tree: the push rule with its worked values, limits of
// both modes, the return of pushed breakpoints, a list that changed under a drag, double-click
// acceptance and insertion places, the add rule (also with the last breakpoint at x = 1), deletion
// limits, and that every operation records only real changes, each as undoable steps.

#include "gui/shaperviews/BreakpointLists.h"
#include "product/definitions/Identifiers.h"
#include "product/shaperviews/WavefoldBreakpointList.h"

#include <gtest/gtest.h>

namespace
{
namespace ids = dvfx::ids;

// Runs the breakpoint model directly on a ValueTree, without a page or processor. A drag is
// modelled by taking the start positions once and passing them to every push, so each step is
// computed from the start and not from the previous step. Static functions hold the push and
// acceptance rules and are tested on plain numbers, while the other operations are judged by what
// they leave in the list. An undo manager is passed only where recording matters; preparations
// write with a null one, so whatever it holds came from the model.
juce::ValueTree makeList(fwtest::wavefold::Points points)
{
    juce::ValueTree list(ids::breakpointlist);
    fwtest::wavefold::fillList(list, points);
    return list;
}

// Builds a fresh model for each reading, so the result reflects what the tree holds and not
// something the tested model might have kept.
std::vector<float> xs(const juce::ValueTree& list)
{
    return WavefoldBreakpointList(list, nullptr).positions();
}

// One push: the positions when the drag began, the index of the dragged breakpoint and the
// requested x, which may lie far outside the permitted range.
struct PushCase
{
    const char* what;
    std::vector<float> start;
    int k;
    float x;
    bool freeMode;
    std::vector<float> expected;
};

TEST(WavefoldBreakpointList, PushRuleMovesTheBreakpointAndPushesItsNeighboursWithinTheLimits)
{
    // Neighbours keep a gap of at least 0.001. Moving the first to 0.45 lifts 0.3 to 0.451, while
    // 0.5 is already far enough away; moving it to 0.6 lifts both, to 0.601 and 0.602. The dragged
    // one is itself limited to leave room for the rest: the first of eight stops at 1 - 7 * 0.001
    // = 0.993, and the last of three in symmetric mode at 0.002.
    const std::vector<PushCase> cases {
        { "right, pushing the next one", { 0.1f, 0.3f, 0.5f }, 0, 0.45f, false, { 0.45f, 0.451f, 0.5f } },
        { "further right, pushing both", { 0.1f, 0.3f, 0.5f }, 0, 0.6f, false, { 0.6f, 0.601f, 0.602f } },
        { "back left of the others: they return", { 0.1f, 0.3f, 0.5f }, 0, 0.2f, false, { 0.2f, 0.3f, 0.5f } },
        { "left, pushing the one before", { 0.1f, 0.3f, 0.5f }, 2, 0.05f, false, { 0.048f, 0.049f, 0.05f } },
        { "no movement keeps everything", { 0.1f, 0.3f, 0.5f }, 1, 0.3f, false, { 0.1f, 0.3f, 0.5f } },
        { "eight to the far right stack below 1", { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f }, 0, 5.0f, true,
          { 0.993f, 0.994f, 0.995f, 0.996f, 0.997f, 0.998f, 0.999f, 1.0f } },
        { "symmetric: the left limit is 0 + 0.001 j", { 0.0f, 0.2f, 0.5f }, 1, 0.0f, false, { 0.0f, 0.001f, 0.5f } },
        { "symmetric: pushed to the lower end, not beyond", { 0.05f, 0.1f, 0.5f }, 2, -0.5f, false, { 0.0f, 0.001f, 0.002f } },
        { "free: the left limit is -1 + 0.001 j", { -0.5f, 0.2f, 0.5f }, 2, -3.0f, true, { -1.0f, -0.999f, -0.998f } },
        { "free: pushing across zero", { 0.0f, 0.2f, 0.5f }, 1, -0.4f, true, { -0.401f, -0.4f, 0.5f } },
    };
    for (const auto& c : cases)
    {
        // Expected values as the rule computes them in single precision.
        const auto v = WavefoldBreakpointList::pushedPositions(c.k, c.x, c.start, c.freeMode);
        ASSERT_EQ(v.size(), c.expected.size()) << c.what;
        for (size_t j = 0; j < v.size(); ++j)
            EXPECT_NEAR(v[j], c.expected[j], 2e-7) << c.what << ", breakpoint " << j;
        // The slack of 1e-6 is needed because the difference of two rounded floats can come out
        // slightly below 0.001.
        for (size_t j = 1; j < v.size(); ++j)
            EXPECT_GE(v[j] - v[j - 1], 0.001f - 1e-6f) << c.what << ": sorted with the spacing";
    }
}

TEST(WavefoldBreakpointList, APushedBreakpointReturnsAlsoWhenOneStepJumpsAcrossTheStart)
{
    // Stays the same for both pushes, as it would during one drag.
    const std::vector<float> start { 0.1f, 0.3f, 0.5f };
    // The first step pushes 2 and 3 to the right; the next one lands left of the start at once.
    auto list = makeList({ { 0.1, 0.0 }, { 0.3, 0.0 }, { 0.5, 0.0 } });
    WavefoldBreakpointList model(list, nullptr);
    ASSERT_TRUE(model.pushBreakpoint(0, 0.6f, start, false));
    EXPECT_FLOAT_EQ(xs(list)[2], 0.602f);
    // The list now holds 0.6, 0.601 and 0.602. Computed from those, the others would stay where
    // they were pushed; computed from the start, they return to 0.3 and 0.5.
    ASSERT_TRUE(model.pushBreakpoint(0, 0.05f, start, false));
    EXPECT_EQ(xs(list), (std::vector<float> { 0.05f, 0.3f, 0.5f }));
}

TEST(WavefoldBreakpointList, ADragWhoseListChangedUnderItWritesNothing)
{
    juce::UndoManager undo;
    auto list = makeList({ { 0.1, 0.0 }, { 0.3, 0.0 }, { 0.5, 0.0 } });
    WavefoldBreakpointList model(list, &undo);
    // Three positions, against which the list is compared after it has shrunk and again after it
    // has grown.
    const auto start = model.positions();

    // A breakpoint removed (undo, a preset load) and one added (host automation of a new list).
    list.removeChild(2, nullptr);
    // The list has two breakpoints and the start three, so the indices no longer correspond and
    // the push is refused.
    EXPECT_FALSE(model.pushBreakpoint(0, 0.9f, start, false));
    EXPECT_EQ(xs(list), (std::vector<float> { 0.1f, 0.3f }));
    list.appendChild(fwtest::wavefold::makeBreakpoint(0.6, 0.0), nullptr);
    list.appendChild(fwtest::wavefold::makeBreakpoint(0.7, 0.0), nullptr);
    // Now there are four against three. A longer list is refused as well, although index 0 exists
    // in both.
    EXPECT_FALSE(model.pushBreakpoint(0, 0.9f, start, false));
    EXPECT_FALSE(model.pushBreakpoint(-1, 0.9f, start, false)) << "an index outside the list";
    // The list edits above bypassed the undo manager, so an entry here could only come from a
    // refused push.
    EXPECT_FALSE(undo.canUndo());
}

TEST(WavefoldBreakpointList, DoubleClickAcceptanceAndInsertionPlace)
{
    struct Case
    {
        float x, y;
        bool freeMode, accepted;
    };
    // The lower bounds are included and the upper ones are not: x runs from 0, or from -1 in free
    // mode, up to but not including 1, and y from -1 up to but not including 1.
    for (auto c : std::vector<Case> { { 0.5f, 0.2f, false, true },  { -0.01f, 0.2f, false, false },
                                      { 0.0f, -1.0f, false, true }, { 0.5f, 1.0f, false, false },
                                      { -1.0f, 0.0f, true, true },  { 1.0f, 0.0f, true, false },
                                      { 0.99f, 0.99f, true, true }, { 0.2f, -1.01f, true, false } })
        EXPECT_EQ(WavefoldBreakpointList::acceptsNewPoint(c.x, c.y, c.freeMode), c.accepted)
            << c.x << ", " << c.y << (c.freeMode ? " free" : " symmetric");

    auto list = makeList({ { 0.25, 0.25 }, { 1.0, 1.0 } });
    WavefoldBreakpointList model(list, nullptr);
    // The index equals the number of breakpoints whose x is not greater than the given one, so x =
    // 1 yields 2, the end of the list.
    EXPECT_EQ(model.insertionIndex(0.1f), 0);
    EXPECT_EQ(model.insertionIndex(0.25f), 1) << "equal x goes after";
    EXPECT_EQ(model.insertionIndex(0.5f), 1);
    EXPECT_EQ(model.insertionIndex(1.0f), 2);
}

// The index, x and y are where the new breakpoint is expected, not where the selected one is.
struct AddCase
{
    const char* what;
    std::vector<std::pair<double, double>> points;
    std::vector<int> selected;
    int index;
    double x, y;
};

TEST(WavefoldBreakpointList, AddGoesHalfwayToTheRightNeighbourAndKeepsXStrictlyIncreasing)
{
    // The new point is the midpoint in both coordinates: (0.25 + 1) / 2 = 0.625. Past the last
    // breakpoint the partner is (1, 1), so (0.6, -0.2) gives (0.8, 0.4). If the last one is
    // already at x = 1, there is no room to its right and the new one goes before it. With several
    // selected, the lowest index counts, whatever the order of selection.
    const std::vector<AddCase> cases {
        { "first selected", { { 0.25, 0.25 }, { 1.0, 1.0 } }, { 0 }, 1, 0.625, 0.625 },
        { "nothing selected, last at 1: between the last two", { { 0.25, 0.25 }, { 1.0, 1.0 } }, {}, 1, 0.625, 0.625 },
        { "last selected at 1: between the last two", { { 0.25, 0.25 }, { 1.0, 1.0 } }, { 1 }, 1, 0.625, 0.625 },
        { "last below 1: halfway to (1, 1)", { { 0.2, 0.4 }, { 0.6, -0.2 } }, {}, 2, 0.8, 0.4 },
        { "the first selected of two", { { 0.0, 0.0 }, { 0.2, 0.5 }, { 0.4, 1.0 } }, { 1, 0 }, 1, 0.1, 0.25 },
    };
    for (const auto& c : cases)
    {
        juce::UndoManager undo;
        juce::ValueTree list(ids::breakpointlist);
        // The starting points are added without the undo manager, so the single undo below takes
        // back the addition alone.
        for (auto [x, y] : c.points)
            list.appendChild(fwtest::wavefold::makeBreakpoint(x, y), nullptr);
        for (int s : c.selected)
            list.getChild(s).setProperty(ids::selected, true, nullptr);

        WavefoldBreakpointList model(list, &undo);
        EXPECT_EQ(model.addNextToSelection(), c.index) << c.what;
        ASSERT_EQ(list.getNumChildren(), (int) c.points.size() + 1) << c.what;
        EXPECT_DOUBLE_EQ(model.getX(c.index), c.x) << c.what;
        EXPECT_DOUBLE_EQ(model.getY(c.index), c.y) << c.what;
        EXPECT_FALSE(model.isSelected(c.index)) << c.what;
        // Strictly less, so two breakpoints at the same x would fail.
        for (int j = 1; j < model.size(); ++j)
            EXPECT_LT(model.getX(j - 1), model.getX(j)) << c.what;
        undo.undo();
        EXPECT_EQ(list.getNumChildren(), (int) c.points.size()) << c.what << ": one undoable step";
    }
}

TEST(WavefoldBreakpointList, AddRefusesAFullListAndAPlaceWithoutRoom)
{
    // Eight breakpoints are the maximum. A refusal is reported as -1 and leaves the list as it
    // was.
    auto full = makeList({ { 0.1, 0 }, { 0.2, 0 }, { 0.3, 0 }, { 0.4, 0 }, { 0.5, 0 }, { 0.6, 0 }, { 0.7, 0 }, { 0.8, 0 } });
    EXPECT_EQ(WavefoldBreakpointList(full, nullptr).addNextToSelection(), -1);
    EXPECT_EQ(full.getNumChildren(), 8);

    juce::ValueTree empty(ids::breakpointlist);
    EXPECT_EQ(WavefoldBreakpointList(empty, nullptr).addNextToSelection(), -1);

    // There is no room to the right of x = 1 and no earlier breakpoint to go halfway to.
    auto single = makeList({ { 1.0, 1.0 } });
    EXPECT_EQ(WavefoldBreakpointList(single, nullptr).addNextToSelection(), -1) << "one breakpoint at x = 1";
    // The midpoint of two breakpoints at x = 1 is again 1, which would break the strictly
    // increasing order.
    auto stacked = makeList({ { 1.0, 0.0 }, { 1.0, 1.0 } });
    EXPECT_EQ(WavefoldBreakpointList(stacked, nullptr).addNextToSelection(), -1) << "a restored list stacked at 1";
    EXPECT_EQ(stacked.getNumChildren(), 2);
}

TEST(WavefoldBreakpointList, SelectionAndDeletionRecordOnlyRealChanges)
{
    juce::UndoManager undo;
    // Four breakpoints, so that deleting two of them reaches the minimum of two exactly.
    auto list = makeList({ { 0.1, 0 }, { 0.2, 0 }, { 0.3, 0 }, { 0.4, 0 } });
    WavefoldBreakpointList model(list, &undo);

    model.deselectAll();
    EXPECT_FALSE(undo.canUndo()) << "nothing was selected";
    model.selectOnly(2);
    EXPECT_EQ(model.firstSelected(), 2);
    // Starts an empty transaction, so the count below covers only the repeated selection and not
    // the first one.
    undo.beginNewTransaction();
    model.selectOnly(2);
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 0);

    // Adds index 0 to the selection that already holds index 2, bypassing selectOnly(), which
    // would have left only one selected.
    list.getChild(0).setProperty(ids::selected, true, nullptr);
    model.removeSelected();
    EXPECT_EQ(xs(list), (std::vector<float> { 0.2f, 0.4f })) << "both selected ones went";
    model.selectOnly(0);
    // Only two breakpoints are left, so the selected one has to stay.
    model.removeSelected();
    EXPECT_EQ(list.getNumChildren(), 2) << "two stay";
    // The direct deletion keeps the same minimum and reports the refusal through its return value.
    EXPECT_FALSE(model.removeIfAboveMinimum(0));
    EXPECT_EQ(list.getNumChildren(), 2);
}

} // namespace
