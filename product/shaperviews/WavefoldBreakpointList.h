#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// The wavefold curve as the editor edits it: the "breakpoint" children of "breakpointlist", each
// with "xp" (input, -1..1 in free mode, 0..1 in symmetric mode), "yp" (output, -2..2) and
// "selected" (missing reads as false). The editor keeps 2 to 8 breakpoints in ascending x with a
// spacing of at least 0.001 on its own writes; other writers (a state restore) are trusted.
//
// Every write goes through the given undo manager. A write that would store the value already
// there is left out, so a gesture that changes nothing records nothing. Message thread only.
class WavefoldBreakpointList
{
public:
    static constexpr int maxBreakpoints = 8;
    static constexpr int minBreakpoints = 2;
    static constexpr float spacing = 0.001f;

    WavefoldBreakpointList(juce::ValueTree breakpointList, juce::UndoManager* undoManager);

    int size() const;
    juce::ValueTree get(int index) const;
    double getX(int index) const;
    double getY(int index) const;
    bool isSelected(int index) const;
    // The first selected breakpoint, -1 when none is.
    int firstSelected() const;
    // Every breakpoint's x in single precision, in list order.
    std::vector<float> positions() const;

    void setX(int index, double x);
    void setY(int index, double y);

    // Selects breakpoint `index` alone (every other "selected" becomes false).
    void selectOnly(int index);
    void deselectAll();

    // The push rule, in single precision. Breakpoint k moves to x from the start positions S of a
    // drag: moving right (x > S(k)) breakpoint k and those after it take
    //     v(j) = min(1 - 0.001 (n-1-j), max(S(j), c(j))), c(k) = x, c(j+1) = v(j) + 0.001,
    // moving left breakpoint k and those before it take
    //     v(j) = max(lower + 0.001 j, min(S(j), c(j))), c(k) = x, c(j-1) = v(j) - 0.001,
    // with lower = -1 in free mode and 0 in symmetric mode (so a symmetric curve never reaches into
    // its mirrored half). Every breakpoint on the other side is at its start position, so those
    // pushed earlier in the drag come back also when one step jumps across the start. Returns the
    // n new positions; empty when k is not an index of S.
    static std::vector<float> pushedPositions(int k, float x, const std::vector<float>& start, bool freeMode);

    // Applies the push rule to the tree. Nothing is written, and false returned, when the start
    // positions no longer describe the list (breakpoints were added or removed since they were
    // taken) or k is not one of its indices: the caller ends the drag. A stored x that already
    // rounds to its new position in single precision is left as it is.
    bool pushBreakpoint(int k, float x, const std::vector<float>& start, bool freeMode);

    // Whether a double-click at (x, y) may add a breakpoint: lower <= x < 1 and -1 <= y < 1.
    static bool acceptsNewPoint(float x, float y, bool freeMode);
    // The index of the first breakpoint whose x (as float) is greater than x; size() when none is.
    int insertionIndex(float x) const;
    // Inserts a breakpoint at `index` as one undoable step ("selected" is set on the new node
    // before it is inserted, so it is part of that step).
    void insert(int index, double x, double y, bool selected);
    // Removes breakpoint `index` unless fewer than 3 exist; true when it was removed.
    bool removeIfAboveMinimum(int index);

    // The add button: a new, unselected breakpoint halfway between breakpoint a (the first
    // selected one among all but the last, else the last) and its right neighbour, or (1, 1) when a
    // is the last. When that midpoint does not lie right of the last breakpoint (it sits at x = 1),
    // the new one goes halfway between the last two instead, so x stays strictly increasing. Does
    // nothing with 0 or 8 or more breakpoints, or when no strictly increasing place exists.
    // Returns the index of the new breakpoint, or -1.
    int addNextToSelection();

    // Removes the first selected breakpoint and looks again while more than 2 exist.
    void removeSelected();

private:
    void setProperty(int index, const juce::Identifier& id, const juce::var& value);

    juce::ValueTree list;
    juce::UndoManager* undoManager;
};
