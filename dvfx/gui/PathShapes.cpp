/*
 * Builds vector outlines for rounded rectangles, rounded frames and graph handles. The frame is
 * made of two closed outlines in one path, the inner one appended by the rounded rectangle
 * builder, and is filled between them. The handle builder works in polar steps around a point,
 * using one angle convention for its straight edges and its arcs.
 */
#include "dvfx/gui/PathShapes.h"

namespace dvfx
{
namespace
{
// One minus the cubic circle constant 0.55191505.
constexpr float curveK = 0.44808495f;
constexpr float pi = juce::MathConstants<float>::pi;

// Unit vector for an angle with 0 up and clockwise positive in y-down coordinates, the convention
// of addCentredArc() too: pi / 2 gives (1, 0), to the right.
juce::Point<float> direction(float angle)
{
    return { std::sin(angle), -std::cos(angle) };
}
} // namespace

void addRoundedRectanglePath(juce::Path& path, float x, float y, float width, float height, float rx, float ry,
                             bool curveTopLeft, bool curveTopRight, bool curveBottomLeft, bool curveBottomRight)
{
    // The outline runs clockwise from the left side, each corner ending where the next edge
    // starts. Closing the subpath draws the left edge, so the starting point has to match the top
    // left corner's style.
    const float right = x + width, bottom = y + height;

    if (curveTopLeft)
    {
        path.startNewSubPath(x, y + ry);
        path.cubicTo(x, y + curveK * ry, x + curveK * rx, y, x + rx, y);
    }
    else
    {
        path.startNewSubPath(x, y);
    }

    if (curveTopRight)
    {
        path.lineTo(right - rx, y);
        path.cubicTo(right - curveK * rx, y, right, y + curveK * ry, right, y + ry);
    }
    else
    {
        path.lineTo(right, y);
    }

    if (curveBottomRight)
    {
        path.lineTo(right, bottom - ry);
        path.cubicTo(right, bottom - curveK * ry, right - curveK * rx, bottom, right - rx, bottom);
    }
    else
    {
        path.lineTo(right, bottom);
    }

    if (curveBottomLeft)
    {
        path.lineTo(x + rx, bottom);
        path.cubicTo(x + curveK * rx, bottom, x, bottom - curveK * ry, x, bottom - ry);
    }
    else
    {
        path.lineTo(x, bottom);
    }

    path.closeSubPath();
}

void drawRoundedRectangleOutline(juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float thickness)
{
    // Half the thickness goes to each side of the edge. For a 100 x 50 area at (0, 0) with corner
    // 8 and thickness 2, the outer outline spans (-1, -1) to (101, 51) with radius 9, and the
    // inner one (1, 1) to (99, 49) with radius 7.
    const float h = thickness * 0.5f;
    const float radius = cornerSize + h;
    const float left = area.getX() - h, top = area.getY() - h;
    const float right = left + std::max(area.getWidth() + thickness, 0.0f);
    const float bottom = top + std::max(area.getHeight() + thickness, 0.0f);

    juce::Path ring;
    ring.startNewSubPath(left, top + radius);
    ring.cubicTo(left, top + curveK * radius, left + curveK * radius, top, left + radius, top);
    ring.lineTo(right - radius, top);
    ring.cubicTo(right - curveK * radius, top, right, top + curveK * radius, right, top + radius);
    ring.lineTo(right, bottom - radius);
    ring.cubicTo(right, bottom - curveK * radius, right - curveK * radius, bottom, right - radius, bottom);
    ring.lineTo(left + radius, bottom);
    ring.cubicTo(left + curveK * radius, bottom, left, bottom - curveK * radius, left, bottom - radius);
    ring.closeSubPath();

    const float inner = cornerSize - h;
    addRoundedRectanglePath(ring, area.getX() + h, area.getY() + h, std::max(area.getWidth() - thickness, 0.0f),
                            std::max(area.getHeight() - thickness, 0.0f), inner, inner, true, true, true, true);
    // Both outlines run clockwise, so non-zero winding would fill the middle as well; the even-odd
    // rule leaves it open.
    ring.setUsingNonZeroWinding(false);
    g.fillPath(ring);
}

void makeHandleShape(juce::Path& out, juce::Point<float> centre, float shape, float angle, float grow,
                     juce::Point<float>& anchor)
{
    out.clear();
    out.setUsingNonZeroWinding(true);
    anchor = centre;
    const float s = juce::jlimit(0.0f, 3.0f, shape);
    const float g = grow;

    if (s >= 3.0f)
    {
        // With `grow` 1 the side is 7 and the corner radius 1.5. The radius is capped at half the
        // side, and a strongly negative `grow` ends at side 0.
        const float side = std::max(2.0f * g + 5.0f, 0.0f);
        out.addRoundedRectangle(centre.x - 2.5f - g, centre.y - 2.5f - g, side, side, std::min(side * 0.5f, g + 0.5f));
        out.closeSubPath();
        return;
    }

    if (s >= 2.0f)
    {
        const float radius = g + 3.0f;
        out.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, 0.0f, 2.0f * pi, true);
        return;
    }

    // `t` runs from 0 up to 1 over the chevron range. `q` is the centre line's radius around the
    // corner, `k` the straight arm length and `rc` half the stroke width: shape 1 without grow
    // gives length 7.25, q 1.45, k 2.9 and rc 0.75.
    const float t = s * 0.5f;
    const float length = 8.5f - 2.5f * t;
    const float q = 0.2f * length;
    const float k = 0.4f * length;
    const float rc = 0.5f * (1.0f + t) + g;

    // `tip` is the centre of the corner arcs; the stroke's centre line passes it at distance `q`
    // on the side away from `angle`.
    const auto tip = centre + direction(angle) * (q + 2.0f);
    anchor = tip;
    const float a1 = angle + 0.75f * pi, a2 = angle + 1.25f * pi;
    const auto u1 = direction(angle + 0.25f * pi), u2 = direction(angle - 0.25f * pi);
    const auto armA = tip + direction(a1) * q;
    const auto armB = tip + direction(a2) * q;

    // End of the first arm.
    if (g > 0.0f)
    {
        // The round cap goes from the arm's inner edge around its end to the outer edge, so the
        // outer corner can follow on directly.
        const auto end = armA + u1 * k;
        out.addCentredArc(end.x, end.y, rc, rc, 0.0f, a1 - pi, a1, true);
    }
    else
    {
        // A flat end has no cap, so the arm is extended by `rc` and reaches as far as a round one
        // would.
        const auto end = armA + u1 * (rc + k);
        out.startNewSubPath(end + direction(angle - 0.25f * pi) * rc);
        out.lineTo(end + direction(a1) * rc);
    }

    // The outer corner.
    out.addCentredArc(tip.x, tip.y, rc + q, rc + q, 0.0f, a1, a2, false);

    // End of the second arm.
    if (g > 0.0f)
    {
        const auto end = armB + u2 * k;
        out.addCentredArc(end.x, end.y, rc, rc, 0.0f, a2, a2 + pi, false);
    }
    else
    {
        const auto end = armB + u2 * (rc + k);
        out.lineTo(end + direction(a2) * rc);
        out.lineTo(end + direction(a2 + pi) * rc);
    }

    // The inner corner.
    if (q > rc)
        out.addCentredArc(tip.x, tip.y, q - rc, q - rc, 0.0f, a2, a1, false);
    else
        out.lineTo(tip + direction(angle) * (rc - q));

    // The inner corner before this runs backwards from the second arm to the first. Once the
    // stroke is as wide as the bend, no inner radius is left and one point replaces the arc: q
    // 1.45 and rc 1.75 put it 0.3 from the tip.
    out.closeSubPath();
}

} // namespace dvfx
