#pragma once

// Wavefold breakpoint lists for the tests of the breakpoint model, editor and page.

#include "product/definitions/Identifiers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>

namespace fwtest::wavefold
{

using Points = std::initializer_list<std::pair<double, double>>;

inline juce::ValueTree makeBreakpoint(double x, double y)
{
    juce::ValueTree point(dvfx::ids::breakpoint);
    point.setProperty(dvfx::ids::xp, x, nullptr);
    point.setProperty(dvfx::ids::yp, y, nullptr);
    return point;
}

// Replaces the children of a "breakpointlist" (no undo step), selecting those at `selected`.
inline void fillList(juce::ValueTree list, Points points, std::initializer_list<int> selected = {})
{
    list.removeAllChildren(nullptr);
    for (auto [x, y] : points)
        list.appendChild(makeBreakpoint(x, y), nullptr);
    for (int s : selected)
        list.getChild(s).setProperty(dvfx::ids::selected, true, nullptr);
}

// The list and mode of the "wavefold" node replaced as a state restore would.
inline void setBreakpoints(juce::ValueTree wavefold, Points points, bool freeMode, std::initializer_list<int> selected = {})
{
    wavefold.setProperty(dvfx::ids::asym, freeMode, nullptr);
    fillList(wavefold.getChildWithName(dvfx::ids::breakpointlist), points, selected);
}

} // namespace fwtest::wavefold
