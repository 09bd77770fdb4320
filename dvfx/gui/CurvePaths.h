#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace dvfx
{

class FreqDisplay;

// The outline of `path` shifted sideways by `distance` along its normals (a positive distance
// moves a segment that runs to the right upwards on screen). The path is flattened (tolerance
// 0.6 px) and treated as one closed polygon; corners are joined by mitres, and a mitre that would
// reach further than the distance is cut square at that length. Segments of zero length and
// segments with a coordinate that is not finite are skipped; with fewer than two segments left the
// result is empty.
juce::Path offsetPathAlongNormals(const juce::Path& path, float distance);

// From two level curves given per column (first, second; in the units of the display's levelAxis,
// spread evenly over its width) builds:
//  - `fill`: the area between the first curve and the row of level 0 (a first curve above the top
//    edge is replaced by the top edge, or by the second curve where that is above the top too);
//  - `centre`: the open line half-way between both curves;
//  - `outline`: the closed band between both curves, offset inwards by thickness / 2.
// Values that are NaN, infinite or below -200 count as -200. With no columns the three paths keep
// their contents. Reads only the display's width and levelAxis.
void buildMinMaxBandPaths(const std::vector<std::pair<float, float>>& columns, juce::Path& outline, juce::Path& fill,
                          juce::Path& centre, const FreqDisplay& display, float thickness);

} // namespace dvfx
