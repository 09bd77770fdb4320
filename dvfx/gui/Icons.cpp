/*
 * Builds each icon as plain geometry and passes it to filled(), which wraps it in a drawable of
 * one colour. Line shapes are first turned into outlines, by stroked() or by JUCE's arrowhead
 * stroker, while solid shapes come from polygon() or JUCE's own primitives. The order matters:
 * corners are rounded before a shape is stroked or combined with others that must keep their form,
 * and the fill rule is chosen last, just before filling.
 */
#include "dvfx/gui/Icons.h"

namespace dvfx
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The point at `angle` (0 up, clockwise) and `radius` around `centre`.
juce::Point<float> polar(juce::Point<float> centre, float radius, float angle)
{
    return centre.getPointOnCircumference(radius, angle);
}

juce::Path stroked(const juce::Path& source, float width, juce::PathStrokeType::JointStyle joints,
                   juce::PathStrokeType::EndCapStyle caps)
{
    juce::Path outline;
    // The line width becomes part of the shape, so it scales with the icon and the result can be
    // added to other filled shapes.
    juce::PathStrokeType(width, joints, caps).createStrokedPath(outline, source);
    return outline;
}

juce::Path polygon(std::initializer_list<juce::Point<float>> points)
{
    juce::Path path;
    // The first point opens the sub-path and closeSubPath draws the last edge, so callers list
    // each corner once.
    bool first = true;
    for (auto p : points)
    {
        if (first)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
        first = false;
    }
    path.closeSubPath();
    return path;
}

std::unique_ptr<juce::DrawablePath> filled(const juce::Path& path, juce::Colour colour)
{
    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath(path);
    icon->setFill(colour);
    // Line widths are already part of the path, so the drawable's own stroke is switched off; a
    // visible one would fatten the shape.
    icon->setStrokeFill(juce::Colours::transparentBlack);
    icon->setStrokeThickness(0.0f);
    return icon;
}

juce::Path evenOdd(juce::Path path)
{
    // Areas enclosed twice become empty whatever direction the sub-paths run in, which is how
    // holes are cut. Parts that should add up must therefore not overlap.
    path.setUsingNonZeroWinding(false);
    return path;
}
} // namespace

std::unique_ptr<juce::DrawablePath> makeGearIcon(juce::Colour colour)
{
    juce::Path teeth;
    const juce::Point<float> centre;
    for (int k = 0; k < 7; ++k)
    {
        // Teeth are 2 * pi / 7, about 0.898 rad, apart. A tooth takes 0.571 rad at radius 7 and
        // narrows to 0.327 rad at radius 10, which leaves a gap of 0.327 rad at the root, the same
        // angle as the tip.
        const float angle = (float) k * 2.0f * pi / 7.0f;
        const juce::Point<float> points[] = { polar(centre, 7.0f, angle - 0.285486f), polar(centre, 10.0f, angle - 0.16331296f),
                                              polar(centre, 10.0f, angle + 0.16331296f), polar(centre, 7.0f, angle + 0.285486f) };
        for (int i = 0; i < 4; ++i)
        {
            // Only the very first point starts a sub-path. The line from one tooth's last point to
            // the next tooth's first forms the root between them, so the ring stays a single
            // closed outline.
            if (k == 0 && i == 0)
                teeth.startNewSubPath(points[i]);
            else
                teeth.lineTo(points[i]);
        }
    }
    teeth.closeSubPath();
    auto gear = teeth.createPathWithRoundedCorners(0.4f);
    // Lies wholly inside the toothed body, so even-odd filling turns it into a hole of radius 4.
    gear.addEllipse(-4.0f, -4.0f, 8.0f, 8.0f);
    return filled(evenOdd(gear), colour);
}

std::unique_ptr<juce::DrawablePath> makeMenuIcon(juce::Colour colour)
{
    juce::Path bars;
    // Bars cover y 3 to 6, 8.5 to 11.5 and 14 to 17, with gaps of 2.5; a corner radius of half the
    // height makes the ends semicircular.
    for (float y : { 3.0f, 8.5f, 14.0f })
        bars.addRoundedRectangle(3.0f, y, 14.0f, 3.0f, 1.5f);
    return filled(bars, colour);
}

std::unique_ptr<juce::DrawablePath> makeCrossIcon(juce::Colour colour)
{
    juce::Path cross;
    cross.addLineSegment({ 0.0f, 0.0f, 20.0f, 20.0f }, 4.0f);
    cross.addLineSegment({ 0.0f, 20.0f, 20.0f, 0.0f }, 4.0f);
    // The path keeps the default non-zero rule, so the area where the two bars cross stays filled;
    // even-odd would punch a hole there.
    return filled(cross.createPathWithRoundedCorners(1.5f), colour);
}

std::unique_ptr<juce::DrawablePath> makeUpTriangleIcon(juce::Colour colour)
{
    // An equilateral triangle of side 10 has a height of 8.660254, half of which is 4.330127.
    // Since y grows downwards, the corner at negative y is the tip.
    return filled(polygon({ { -5.0f, 4.330127f }, { 5.0f, 4.330127f }, { 0.0f, -4.330127f } }).createPathWithRoundedCorners(1.0f),
                  colour);
}

std::unique_ptr<juce::DrawablePath> makeDownTriangleIcon(juce::Colour colour)
{
    return filled(polygon({ { -5.0f, -4.330127f }, { 5.0f, -4.330127f }, { 0.0f, 4.330127f } }).createPathWithRoundedCorners(1.0f),
                  colour);
}

std::unique_ptr<juce::DrawablePath> makePowerIcon(juce::Colour colour)
{
    juce::Path arc, line;
    // Angles run clockwise from the top, so the arc goes from 45 to 315 degrees and leaves a
    // quarter open at the top for the line.
    arc.addCentredArc(10.0f, 10.0f, 6.0f, 6.0f, 0.0f, pi / 4.0f, 7.0f * pi / 4.0f, true);
    line.startNewSubPath(10.0f, 3.0f);
    line.lineTo(10.0f, 10.0f);
    juce::Path icon = stroked(arc, 2.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded);
    icon.addPath(stroked(line, 2.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded));
    return filled(evenOdd(icon), colour);
}

std::unique_ptr<juce::DrawablePath> makeSpeakerIcon(juce::Colour colour)
{
    juce::Path icon;
    for (float radius : { 7.2f, 4.8f })
    {
        juce::Path wave;
        // Spans 45 to 135 degrees, which is centred on the right-hand side.
        wave.addCentredArc(8.0f, 10.0f, radius, radius, 0.0f, pi / 4.0f, 3.0f * pi / 4.0f, true);
        icon.addPath(stroked(wave, 1.2f, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded));
    }
    // The cone ends at x = 10, while the inner wave, 1.2 wide, begins near x = 10.8. That
    // clearance is needed because even-odd filling would blank out an overlap.
    icon.addPath(polygon({ { 10.0f, 4.4f }, { 10.0f, 15.6f }, { 6.8f, 12.4f }, { 3.6f, 12.4f }, { 3.6f, 7.6f }, { 6.8f, 7.6f } })
                     .createPathWithRoundedCorners(0.4f));
    return filled(evenOdd(icon), colour);
}

std::unique_ptr<juce::DrawablePath> makeLinkIcon(juce::Colour colour)
{
    juce::Path link;
    link.startNewSubPath(13.0f, 0.0f);
    link.lineTo(10.0f, 0.0f);
    // The negative end angle takes the arc from (10, 0) round the left side to (10, 20); the final
    // false continues the current sub-path instead of starting a new one.
    link.addCentredArc(10.0f, 10.0f, 10.0f, 10.0f, 0.0f, 0.0f, -pi, false);
    link.lineTo(13.0f, 20.0f);
    link.startNewSubPath(21.0f, 0.0f);
    link.lineTo(24.0f, 0.0f);
    link.addCentredArc(24.0f, 10.0f, 10.0f, 10.0f, 0.0f, 0.0f, pi, false);
    link.lineTo(21.0f, 20.0f);
    link.startNewSubPath(10.0f, 10.0f);
    link.lineTo(24.0f, 10.0f);
    return filled(stroked(link, 4.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded), colour);
}

std::unique_ptr<juce::Drawable> makeUndoRedoIcon(bool mirrored, juce::Colour colour)
{
    juce::Path arrow;
    arrow.startNewSubPath(15.0f, 28.0f);
    arrow.lineTo(20.0f, 28.0f);
    // Runs from the bottom (23, 28) through the right side (31, 20) to the top (23, 12), joined to
    // the previous line.
    arrow.addCentredArc(23.0f, 20.0f, 8.0f, 8.0f, 0.0f, pi, 0.0f, false);
    // The path must finish at this left end, because the stroker puts its second arrowhead on the
    // last point.
    arrow.lineTo(5.0f, 12.0f);
    // Turned by -45 degrees about (20, 20).
    arrow.applyTransform({ 0.7071068f, 0.7071068f, -8.284271f, -0.7071068f, 0.7071068f, 20.0f });
    // Maps x to 40 - x after the turn: the path's end, now near (3.74, 24.95), moves to about
    // (36.26, 24.95).
    if (mirrored)
        arrow.applyTransform({ -1.0f, 0.0f, 40.0f, 0.0f, 1.0f, 0.0f });

    juce::Path outline;
    // Zero sizes leave the start without a head. The end head is 14 wide and 14 * 0.8660254 =
    // 12.124355 long, an equilateral triangle.
    juce::PathStrokeType(3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
        .createStrokeWithArrowheads(outline, arrow, 0.0f, 0.0f, 14.0f, 12.124355f);
    return filled(outline, colour);
}

std::unique_ptr<juce::Drawable> makeUndoIcon(juce::Colour colour)
{
    return makeUndoRedoIcon(false, colour);
}

std::unique_ptr<juce::Drawable> makeRedoIcon(juce::Colour colour)
{
    return makeUndoRedoIcon(true, colour);
}

std::unique_ptr<juce::Drawable> makeUpDownArrowsIcon(juce::Colour colour)
{
    auto arrows = polygon({ { 8.0f, 4.8f }, { 12.0f, 10.8f }, { 4.0f, 10.8f } });
    // Mirrors the first triangle about y = 12, leaving 2.4 between the two bases.
    arrows.addPath(polygon({ { 8.0f, 19.2f }, { 12.0f, 13.2f }, { 4.0f, 13.2f } }));
    return filled(arrows.createPathWithRoundedCorners(1.0f), colour);
}

std::unique_ptr<juce::Drawable> makeDeltaIcon(juce::Colour colour)
{
    const juce::Point<float> centre { 16.0f, 16.0f };
    // The corners sit 120 degrees apart on a circle of radius 16, at (16, 0) and about (29.9, 24)
    // and (2.1, 24). They are rounded before stroking so that both edges of the outline follow the
    // curve.
    auto triangle = polygon({ polar(centre, 16.0f, 0.0f), polar(centre, 16.0f, 2.0f * pi / 3.0f), polar(centre, 16.0f, 4.0f * pi / 3.0f) })
                        .createPathWithRoundedCorners(6.0f);
    return filled(stroked(triangle, 4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt), colour);
}

} // namespace dvfx
