#pragma once

#include <juce_graphics/juce_graphics.h>

namespace dvfx
{

// Appends a rectangle whose chosen corners are cubic quarter-ellipses of cornerWidth x
// cornerHeight (control points 0.44808495 of the radius from the corner, a closer fit to a
// circle than JUCE's 0.45). The corner sizes are not limited: larger than half the side, the
// curves overlap. All four flags false give a plain closed rectangle.
void addRoundedRectanglePath(juce::Path& path, float x, float y, float width, float height, float cornerWidth,
                             float cornerHeight, bool curveTopLeft, bool curveTopRight, bool curveBottomLeft,
                             bool curveBottomRight);

// Fills, in the current colour, the ring of a rounded rectangle outline of `thickness` centred on
// the edge of `area` (corner size measured at that edge). A thickness above twice the corner size
// bends the inner corners outwards.
void drawRoundedRectangleOutline(juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float thickness);

// The marker shape of the graph drag handle around `centre`, replacing `out` (non-zero winding):
// `shape` 0..2 is a chevron opening in the direction `angle` (radians, 0 up, clockwise), long and
// thin at 0, short and thick towards 2; 2 up to 3 a circle; 3 (and above) a rounded square;
// `grow` widens it (and rounds the chevron's arm ends when above 0). `anchor` receives the point
// the shape is attached at: the chevron's tip, otherwise the centre.
void makeHandleShape(juce::Path& out, juce::Point<float> centre, float shape, float angle, float grow,
                     juce::Point<float>& anchor);

} // namespace dvfx
