/*
 * Reads and edits the breakpoints stored as children of a ValueTree. The tree handle refers to
 * shared data and nothing is cached, so changes made elsewhere show up on the next call, and an
 * index is only good until the list changes. For a drag, the caller takes positions() once at the
 * start and passes that same snapshot to pushBreakpoint for every move. Edits to the list go
 * through the undo manager.
 */
#include "product/shaperviews/WavefoldBreakpointList.h"

#include "product/definitions/Identifiers.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace ids = dvfx::ids;

// The undo manager is not owned and must outlive this object; with a null one, ValueTree writes
// without recording undo steps.
WavefoldBreakpointList::WavefoldBreakpointList(juce::ValueTree breakpointList, juce::UndoManager* um)
    : list(std::move(breakpointList)), undoManager(um)
{
}

int WavefoldBreakpointList::size() const
{
    return list.getNumChildren();
}

juce::ValueTree WavefoldBreakpointList::get(int index) const
{
    return list.getChild(index);
}

// An index outside the list gives an invalid tree, which reads as the default 0.0.
double WavefoldBreakpointList::getX(int index) const
{
    return static_cast<double>(list.getChild(index).getProperty(ids::xp, 0.0));
}

double WavefoldBreakpointList::getY(int index) const
{
    return static_cast<double>(list.getChild(index).getProperty(ids::yp, 0.0));
}

bool WavefoldBreakpointList::isSelected(int index) const
{
    return static_cast<bool>(list.getChild(index).getProperty(ids::selected, false));
}

int WavefoldBreakpointList::firstSelected() const
{
    for (int j = 0; j < size(); ++j)
        if (isSelected(j))
            return j;
    return -1;
}

std::vector<float> WavefoldBreakpointList::positions() const
{
    std::vector<float> x;
    x.reserve(static_cast<size_t>(size()));
    for (int j = 0; j < size(); ++j)
        x.push_back(static_cast<float>(getX(j)));
    return x;
}

// An invalid index is ignored. A missing property reads as void, which differs from false, so it
// would be written.
void WavefoldBreakpointList::setProperty(int index, const juce::Identifier& id, const juce::var& value)
{
    auto point = list.getChild(index);
    if (point.isValid() && point.getProperty(id) != value)
        point.setProperty(id, value, undoManager);
}

void WavefoldBreakpointList::setX(int index, double x)
{
    setProperty(index, ids::xp, x);
}

void WavefoldBreakpointList::setY(int index, double y)
{
    setProperty(index, ids::yp, y);
}

void WavefoldBreakpointList::selectOnly(int index)
{
    // Comparing through isSelected treats a missing flag as false, so points that were never
    // selected are not given a needless write and undo step.
    for (int j = 0; j < size(); ++j)
        if (isSelected(j) != (j == index))
            setProperty(j, ids::selected, j == index);
}

void WavefoldBreakpointList::deselectAll()
{
    // No index equals -1, so every set flag is cleared.
    selectOnly(-1);
}

// Works from the start positions, not the last result. With start {0, 0.5, 0.6, 1}, k = 1 and x =
// 0.7 the result is {0, 0.7, 0.701, 1}; going back to x = 0.55 gives {0, 0.55, 0.6, 1}. An x equal
// to the start returns the start unchanged.
std::vector<float> WavefoldBreakpointList::pushedPositions(int k, float x, const std::vector<float>& start, bool freeMode)
{
    const int n = static_cast<int>(start.size());
    if (k < 0 || k >= n)
        return {};

    auto v = start;
    const float d = x - start[static_cast<size_t>(k)];
    if (d > 0.0f)
    {
        float c = x;
        for (int j = k; j < n; ++j)
        {
            // Leaves room for the points still to the right: with n = 4, k = 1 and x = 1.5 the
            // points stop at 0.998, 0.999 and 1.
            const float upper = 1.0f - spacing * static_cast<float>(n - 1 - j);
            const float s = start[static_cast<size_t>(j)];
            const float value = std::min(upper, std::max(s, c));
            v[static_cast<size_t>(j)] = value;
            c = value + spacing;
        }
    }
    else if (d < 0.0f)
    {
        const float lower = freeMode ? -1.0f : 0.0f;
        float c = x;
        for (int j = k; j >= 0; --j)
        {
            // The mirror case: each point keeps one spacing free for every point to its left.
            const float limit = lower + spacing * static_cast<float>(j);
            const float s = start[static_cast<size_t>(j)];
            const float value = std::max(limit, std::min(s, c));
            v[static_cast<size_t>(j)] = value;
            c = value - spacing;
        }
    }
    return v;
}

bool WavefoldBreakpointList::pushBreakpoint(int k, float x, const std::vector<float>& start, bool freeMode)
{
    if (static_cast<int>(start.size()) != size())
        return false;
    const auto v = pushedPositions(k, x, start, freeMode);
    if (v.empty())
        return false;
    // Compared in single precision, as computed: a stored x that rounds to its new value stays.
    for (int j = 0; j < size(); ++j)
        if (static_cast<float>(getX(j)) != v[static_cast<size_t>(j)])
            setX(j, static_cast<double>(v[static_cast<size_t>(j)]));
    return true;
}

bool WavefoldBreakpointList::acceptsNewPoint(float x, float y, bool freeMode)
{
    const float lower = freeMode ? -1.0f : 0.0f;
    return x >= lower && x < 1.0f && y >= -1.0f && y < 1.0f;
}

// The comparison is strict, so an equal x goes after the existing one: 0.5 into {0, 0.5, 1} gives
// index 2.
int WavefoldBreakpointList::insertionIndex(float x) const
{
    for (int j = 0; j < size(); ++j)
        if (static_cast<float>(getX(j)) > x)
            return j;
    return size();
}

// Neither the maximum count nor the order of x is checked here; the caller must supply a fitting
// index.
void WavefoldBreakpointList::insert(int index, double x, double y, bool selected)
{
    juce::ValueTree point(ids::breakpoint);
    point.setProperty(ids::xp, x, nullptr);
    point.setProperty(ids::yp, y, nullptr);
    if (selected)
        point.setProperty(ids::selected, true, nullptr);
    list.addChild(point, index, undoManager);
}

bool WavefoldBreakpointList::removeIfAboveMinimum(int index)
{
    if (size() <= minBreakpoints || index < 0 || index >= size())
        return false;
    list.removeChild(index, undoManager);
    return true;
}

int WavefoldBreakpointList::addNextToSelection()
{
    const int n = size();
    if (n < 1 || n >= maxBreakpoints)
        return -1;

    // The loop skips the last point because it is already the default.
    int a = n - 1;
    for (int j = 0; j < n - 1; ++j)
        if (isSelected(j))
        {
            a = j;
            break;
        }

    const auto midpointAfter = [this, n](int i) {
        const bool last = i == n - 1;
        const double x = (getX(i) + (last ? 1.0 : getX(i + 1))) * 0.5;
        const double y = (getY(i) + (last ? 1.0 : getY(i + 1))) * 0.5;
        return std::pair { x, y };
    };

    auto [x, y] = midpointAfter(a);
    // With points at 0.4 and 1 the first midpoint is 1, not right of the last point, so the pair
    // before it is used and gives 0.7.
    if (! (x > getX(a)) && a == n - 1 && n >= 2)
    {
        // The last breakpoint sits at x = 1: there is no room after it.
        a = n - 2;
        std::tie(x, y) = midpointAfter(a);
    }
    // Points sharing one x leave no place strictly between them, and the list stays as it is.
    const bool between = x > getX(a) && (a == n - 1 ? x <= 1.0 : x < getX(a + 1));
    if (! between)
        return -1;

    insert(a + 1, x, y, false);
    return a + 1;
}

void WavefoldBreakpointList::removeSelected()
{
    while (size() > minBreakpoints)
    {
        // Searched afresh each time because a removal shifts the later indices. With four points
        // all selected, the first two go and the last two stay.
        const int j = firstSelected();
        if (j < 0)
            return;
        list.removeChild(j, undoManager);
    }
}
