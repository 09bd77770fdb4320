// Icons and path shapes: every icon fills a path inside its box and draws at any size; measured
// points of the gear, the undo and redo arrows, the rounded rectangles, the outline ring and the
// handle markers.

#include "dvfx/gui/Icons.h"
#include "dvfx/gui/PathShapes.h"
#include "gui/support/EditorHarness.h"

#include <functional>

namespace
{
using namespace fwtest::gui;
constexpr float pi = juce::MathConstants<float>::pi;

// The cast is to a reference, so a drawable that is no DrawablePath throws std::bad_cast and fails
// the test. The path returned still belongs to the icon, which must outlive its use.
const juce::Path& pathOf(const juce::Drawable& icon)
{
    return dynamic_cast<const juce::DrawablePath&>(icon).getPath();
}

struct IconCase
{
    const char* name;
    std::function<std::unique_ptr<juce::Drawable>(juce::Colour)> make;
    // Position and size in the icon's own path coordinates, before any scaling. The path has to
    // stay within it, and the path's bounds have to cover more than a quarter of its area.
    juce::Rectangle<float> box;
};

const IconCase iconCases[] = {
    { "gear", [](juce::Colour c) { return dvfx::makeGearIcon(c); }, { -10, -10, 20, 20 } },
    { "menu", [](juce::Colour c) { return dvfx::makeMenuIcon(c); }, { 3, 3, 14, 14 } },
    { "cross", [](juce::Colour c) { return dvfx::makeCrossIcon(c); }, { -1.5f, -1.5f, 23, 23 } },
    { "up triangle", [](juce::Colour c) { return dvfx::makeUpTriangleIcon(c); }, { -5, -4.34f, 10, 8.67f } },
    { "down triangle", [](juce::Colour c) { return dvfx::makeDownTriangleIcon(c); }, { -5, -4.34f, 10, 8.67f } },
    { "power", [](juce::Colour c) { return dvfx::makePowerIcon(c); }, { 3, 2, 14, 15 } },
    { "speaker", [](juce::Colour c) { return dvfx::makeSpeakerIcon(c); }, { 3.6f, 4.0f, 12.2f, 12.0f } },
    { "link", [](juce::Colour c) { return dvfx::makeLinkIcon(c); }, { -2, -2, 38, 24 } },
    { "undo", [](juce::Colour c) { return dvfx::makeUndoIcon(c); }, { 0, 0, 40, 40 } },
    { "redo", [](juce::Colour c) { return dvfx::makeRedoIcon(c); }, { 0, 0, 40, 40 } },
    { "up/down arrows", [](juce::Colour c) { return dvfx::makeUpDownArrowsIcon(c); }, { 4, 4.8f, 8, 14.4f } },
    { "delta", [](juce::Colour c) { return dvfx::makeDeltaIcon(c); }, { -2, -2, 36, 28 } },
};

TEST(Icons, FillAPathInsideTheirBoxAndDrawAtAnySize)
{
    const auto colour = juce::Colour(0xFF204080);
    for (const auto& c : iconCases)
    {
        const auto icon = c.make(colour);
        ASSERT_NE(icon, nullptr) << c.name;
        const auto& path = pathOf(*icon);
        EXPECT_FALSE(path.isEmpty()) << c.name;
        const auto bounds = path.getBounds();
        EXPECT_TRUE(c.box.expanded(0.05f).contains(bounds)) << c.name << ": " << bounds.toString();
        // Lying inside the box is not enough, as a speck would pass that too: the gear's 20 x 20
        // box asks for bounds of more than 100 square units.
        EXPECT_GT(bounds.getWidth() * bounds.getHeight(), 0.25f * c.box.getWidth() * c.box.getHeight()) << c.name;
        EXPECT_EQ(dynamic_cast<const juce::DrawablePath&>(*icon).getFill().colour, colour) << c.name;

        // Drawn into a button-sized area at two sizes: pixels inside the area, none outside.
        for (int size : { 14, 56 })
        {
            // Ten clear pixels surround the area on each side, so that drawing beyond it shows up
            // in the image instead of being cut off at its edge. Size 14 gives a 34 pixel image.
            juce::Image image(juce::Image::ARGB, size + 20, size + 20, true);
            {
                juce::Graphics g(image);
                // Centred placement keeps the proportions, so just the longer side of an icon that
                // is not square reaches the full size; the last check of the loop therefore takes
                // the larger extent.
                icon->drawWithin(g, juce::Rectangle<int>(10, 10, size, size).toFloat(), juce::RectanglePlacement::centred, 1.0f);
            }
            const auto drawn = boundsWhere(image, [](juce::Colour p) { return p.getAlpha() > 0; });
            EXPECT_FALSE(drawn.isEmpty()) << c.name << " at " << size;
            EXPECT_TRUE(juce::Rectangle<int>(9, 9, size + 2, size + 2).contains(drawn)) << c.name << " at " << size << ": "
                                                                                          << drawn.toString();
            EXPECT_GE(std::max(drawn.getWidth(), drawn.getHeight()), size - 2) << c.name << " fills the area";
        }
    }
}

TEST(Icons, GearHasSevenTeethAndAHole)
{
    const auto gear = dvfx::makeGearIcon(juce::Colours::black);
    const auto& path = pathOf(*gear);
    // Twenty-eight steps are four per tooth, so the samples include the middle of each tooth (i =
    // 0, 4, 8 and so on) and of each gap (i = 2, 6, 10 and so on). Hole and ring must not depend
    // on the teeth.
    for (int i = 0; i < 28; ++i)
    {
        const float angle = (float) i * 2.0f * pi / 28.0f;
        // Angles run clockwise from straight up, so tooth 0 below is the one pointing up.
        const auto at = [angle](float r) { return juce::Point<float>().getPointOnCircumference(r, angle); };
        EXPECT_FALSE(path.contains(at(3.5f), 0.001f)) << "hole, angle " << angle;
        EXPECT_TRUE(path.contains(at(6.0f), 0.001f)) << "ring, angle " << angle;
    }
    for (int k = 0; k < 7; ++k)
    {
        const float tooth = (float) k * 2.0f * pi / 7.0f;
        // Half a tooth pitch further on. Radius 8 is filled at the teeth and empty between them,
        // while 10.2 lies past the tips.
        const float between = tooth + pi / 7.0f;
        EXPECT_TRUE(path.contains(juce::Point<float>().getPointOnCircumference(8.0f, tooth), 0.001f)) << k;
        EXPECT_FALSE(path.contains(juce::Point<float>().getPointOnCircumference(8.0f, between), 0.001f)) << k;
        EXPECT_FALSE(path.contains(juce::Point<float>().getPointOnCircumference(10.2f, tooth), 0.001f)) << k;
    }
}

TEST(Icons, UndoHasItsHeadAtTheLeftEndAndRedoIsItsMirrorImage)
{
    const auto undo = dvfx::makeUndoIcon(juce::Colours::black);
    const auto redo = dvfx::makeRedoIcon(juce::Colours::black);
    const auto& u = pathOf(*undo);
    const auto& r = pathOf(*redo);

    // Points of the unrotated drawing, taken to where the rotation puts them.
    const juce::AffineTransform rotation(0.7071068f, 0.7071068f, -8.284271f, -0.7071068f, 0.7071068f, 20.0f);
    // The matrix turns by 45 degrees anticlockwise on screen about (20, 20), which it leaves in
    // place: for x, 0.7071 x 40 - 8.2843 = 20. The point (31, 20) lands at about (27.78, 12.22).
    const auto rotated = [&rotation](float x, float y) { return juce::Point<float>(x, y).transformedBy(rotation); };
    EXPECT_TRUE(u.contains(rotated(14.0f, 12.0f - 4.5f), 0.001f)) << "the head is wide at the left end";
    EXPECT_TRUE(u.contains(rotated(14.0f, 12.0f + 4.5f), 0.001f));
    EXPECT_FALSE(u.contains(rotated(17.0f, 28.0f - 4.5f), 0.001f)) << "the tail end is only the stroke";
    EXPECT_TRUE(u.contains(rotated(17.0f, 28.0f), 0.001f));
    EXPECT_TRUE(u.contains(rotated(31.0f, 20.0f), 0.001f)) << "the bend over the right side";

    // The grid of 27 x 27 points compares both outcomes, filled and empty, so extra or missing
    // areas in either icon count. A point at x = 0.5 is matched with 39.5, which puts the mirror
    // line at x = 20.
    for (float y = 0.5f; y < 40.0f; y += 1.5f)
        for (float x = 0.5f; x < 40.0f; x += 1.5f)
            EXPECT_EQ(u.contains({ x, y }, 0.01f), r.contains({ 40.0f - x, y }, 0.01f)) << x << ", " << y;
}

TEST(PathShapes, RoundedRectangleCornersAreCircleArcsWhereAsked)
{
    juce::Path plain;
    dvfx::addRoundedRectanglePath(plain, 10.0f, 20.0f, 200.0f, 150.0f, 100.0f, 100.0f, false, false, false, false);
    EXPECT_EQ(plain.getBounds(), juce::Rectangle<float>(10.0f, 20.0f, 200.0f, 150.0f));
    EXPECT_TRUE(plain.contains({ 10.5f, 20.5f }, 0.001f)) << "square corners";
    EXPECT_TRUE(plain.contains({ 209.5f, 169.5f }, 0.001f));

    // One curved corner of radius 100 at the top left of (0, 0, 300, 300): the curve passes the
    // 45 degree point of the circle at 100 * (1 - 1/sqrt(2)) = 29.29 from the corner (JUCE's own
    // rounded rectangle passes at 29.375).
    juce::Path one;
    dvfx::addRoundedRectanglePath(one, 0.0f, 0.0f, 300.0f, 300.0f, 100.0f, 100.0f, true, false, false, false);
    EXPECT_FALSE(one.contains({ 29.2f, 29.2f }, 0.001f));
    EXPECT_TRUE(one.contains({ 29.4f, 29.4f }, 0.001f));
    EXPECT_TRUE(one.contains({ 299.5f, 0.5f }, 0.001f)) << "the other corners stay square";
    EXPECT_TRUE(one.contains({ 0.5f, 299.5f }, 0.001f));
    EXPECT_FALSE(one.contains({ 100.0f, -0.5f }, 0.001f));

    // Elliptic corners: width and height radii apart.
    juce::Path wide;
    dvfx::addRoundedRectanglePath(wide, 0.0f, 0.0f, 300.0f, 300.0f, 100.0f, 20.0f, false, false, false, true);
    // The curve should run from (300, 280) to (200, 300), so (299, 279) and (199, 299) lie just
    // before its ends. With the radii swapped, (299, 279) would fall outside the ellipse: 0.95
    // squared plus 0.79 squared is 1.53, above 1.
    EXPECT_FALSE(wide.contains({ 299.0f, 299.0f }, 0.001f));
    EXPECT_TRUE(wide.contains({ 299.0f, 279.0f }, 0.001f));
    EXPECT_TRUE(wide.contains({ 199.0f, 299.0f }, 0.001f));
}

TEST(PathShapes, OutlineRingOfTheBadgeIsACircle)
{
    // The badge's ring: an 11 x 11 area, corner 5.5, thickness 0.75, drawn 20 times enlarged.
    constexpr float scale = 20.0f;
    juce::Image image(juce::Image::ARGB, 300, 300, true);
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        g.setColour(juce::Colours::black);
        dvfx::drawRoundedRectangleOutline(g, { 1.0f, 1.0f, 11.0f, 11.0f }, 5.5f, 0.75f);
    }
    const juce::Point<float> centre { 6.5f * scale, 6.5f * scale };
    for (int i = 0; i < 16; ++i)
    {
        const float angle = (float) i * pi / 8.0f;
        const auto at = [&](float radius) {
            const auto p = centre.getPointOnCircumference(radius * scale, angle).roundToInt();
            return image.getPixelAt(p.x, p.y).getAlpha();
        };
        // A line of 0.75 centred on radius 5.5 spans 5.125 to 5.875. The radii 4.9 and 6.1 are
        // 0.225 away from it, 4.5 pixels at this scale, so rounding to whole pixels does not
        // disturb the result.
        EXPECT_GT(at(5.5f), 200) << "on the ring, angle " << angle;
        EXPECT_EQ(at(4.9f), 0) << "inside, angle " << angle;
        EXPECT_EQ(at(6.1f), 0) << "outside, angle " << angle;
    }
    keepImage(image, "badge-ring");

    // A thickness above twice the corner size still draws.
    juce::Image thick(juce::Image::ARGB, 40, 40, true);
    juce::Graphics g(thick);
    g.setColour(juce::Colours::black);
    dvfx::drawRoundedRectangleOutline(g, { 10.0f, 10.0f, 20.0f, 20.0f }, 1.0f, 6.0f);
    EXPECT_GT(thick.getPixelAt(10, 20).getAlpha(), 200);
}

struct MarkerCase
{
    // The first value selects the form: chevrons below 2, circles from 2, squares from 3. The
    // second enlarges the closed forms by that much on each side.
    float shape, grow;
    juce::Rectangle<float> bounds;
};

TEST(PathShapes, HandleMarkersAreSquaresCirclesOrChevrons)
{
    const juce::Point<float> centre { 50.0f, 50.0f };
    // Path and anchor are reused by the calls below, so makeHandleShape has to replace what they
    // held; the bounds checks would fail if shapes piled up.
    juce::Path shape;
    juce::Point<float> anchor;

    // Squares measure 5 + 2 x grow and circles 6 + 2 x grow: shape 2.9 with 0.25 gives 6.5,
    // starting at 50 - 3.25 = 46.75.
    const MarkerCase closed[] = {
        { 3.0f, 0.0f, { 47.5f, 47.5f, 5.0f, 5.0f } },   { 5.0f, 1.0f, { 46.5f, 46.5f, 7.0f, 7.0f } },
        { 2.0f, 0.0f, { 47.0f, 47.0f, 6.0f, 6.0f } },   { 2.9f, 0.25f, { 46.75f, 46.75f, 6.5f, 6.5f } },
    };
    for (const auto& c : closed)
    {
        // The angle of 1 radian must have no effect on closed forms: a square of 5 turned by it
        // would have bounds about 6.9 wide.
        dvfx::makeHandleShape(shape, centre, c.shape, 1.0f, c.grow, anchor);
        EXPECT_EQ(anchor, centre) << c.shape;
        EXPECT_TRUE(shape.getBounds().expanded(0.01f).contains(c.bounds) && c.bounds.expanded(0.01f).contains(shape.getBounds()))
            << c.shape << ": " << shape.getBounds().toString();
        EXPECT_TRUE(shape.isUsingNonZeroWinding());
    }

    // The square's corners are rounded by g + 0.5 (here 0.5); the circle is round.
    dvfx::makeHandleShape(shape, centre, 3.0f, 0.0f, 0.0f, anchor);
    // With the corner arc centred at (48, 48), the point at 47.55 is 0.64 away and outside, the
    // one at 47.8 is 0.28 away and inside.
    EXPECT_FALSE(shape.contains({ 47.55f, 47.55f }, 0.001f));
    EXPECT_TRUE(shape.contains({ 47.8f, 47.8f }, 0.001f));
    EXPECT_TRUE(shape.contains({ 47.55f, 50.0f }, 0.001f));
    dvfx::makeHandleShape(shape, centre, 2.5f, 0.0f, 0.0f, anchor);
    // The circle's radius is 3: 47.8 on the diagonal is 3.11 from the centre, 47.2 on the axis
    // only 2.8.
    EXPECT_FALSE(shape.contains({ 47.8f, 47.8f }, 0.001f));
    EXPECT_TRUE(shape.contains({ 47.2f, 50.0f }, 0.001f));

    // Chevrons: the tip (the centre of the bend) is q + 2 from the centre in the direction of the
    // angle (q = 1.7 at shape 0, 1.2 at shape 2), the bend q behind it; shapes below 0 are the thin
    // chevron.
    for (const float angle : { 0.0f, pi / 2.0f, 2.0f })
    {
        dvfx::makeHandleShape(shape, centre, -1.0f, angle, 0.0f, anchor);
        EXPECT_LT(anchor.getDistanceFrom(centre.getPointOnCircumference(3.7f, angle)), 0.001f) << angle;
        EXPECT_FALSE(shape.contains(anchor, 0.001f)) << angle;
        EXPECT_TRUE(shape.contains(anchor.getPointOnCircumference(1.7f, angle + pi), 0.001f)) << angle;
        EXPECT_FALSE(shape.contains(anchor.getPointOnCircumference(2.5f, angle), 0.001f)) << angle;
        // Just under 2, because 2 itself already gives a circle; the wider tolerance allows for q
        // being not quite 1.2.
        dvfx::makeHandleShape(shape, centre, 1.999f, angle, 0.0f, anchor);
        EXPECT_LT(anchor.getDistanceFrom(centre.getPointOnCircumference(3.2f, angle)), 0.01f) << angle;
    }

    // Arm ends: square without growth, round with it. At shape 0 pointing up, the first arm's end
    // lies at A + (rc + k) u1 with A = tip + q dir(3 pi / 4), u1 = dir(pi / 4).
    const auto dir = [](float a) { return juce::Point<float>(std::sin(a), -std::cos(a)); };
    const auto tip = centre + dir(0.0f) * 3.7f;
    const auto armA = tip + dir(0.75f * pi) * 1.7f;
    for (const float grow : { 0.0f, 0.3f })
    {
        dvfx::makeHandleShape(shape, centre, 0.0f, 0.0f, grow, anchor);
        const float rc = 0.5f + grow;
        // A point just inside the end's outer corner (the corner of the square end).
        const auto corner = armA + dir(0.25f * pi) * (3.4f + rc - 0.05f) + dir(-0.25f * pi) * (rc - 0.05f);
        // Seen from the point 3.4 along the arm, the corner is rc - 0.05 further on and as much to
        // the side. With growth 0.3 that is 0.75 each way, 1.06 in all, beyond a round end of
        // radius 0.8.
        EXPECT_EQ(shape.contains(corner, 0.001f), grow == 0.0f) << "grow " << grow;
        EXPECT_TRUE(shape.contains(armA + dir(0.25f * pi) * 3.4f, 0.001f)) << "grow " << grow;
    }

    // For looking at: shapes 0, 0.5, 1, 1.5, 2, 3 pointing up, without and with growth, 10 times
    // enlarged.
    juce::Image image(juce::Image::ARGB, 660, 240, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::white);
    // In these units the picture is 66 x 24: room for six columns 11 apart and two rows, at y = 6
    // without growth and at y = 17 with it.
    g.addTransform(juce::AffineTransform::scale(10.0f));
    int column = 0;
    for (const float s : { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f })
    {
        for (const float grow : { 0.0f, 1.0f })
        {
            dvfx::makeHandleShape(shape, { 6.0f + 11.0f * (float) column, grow > 0.0f ? 17.0f : 6.0f }, s, 0.0f, grow, anchor);
            g.setColour(juce::Colours::black);
            g.fillPath(shape);
            g.setColour(juce::Colours::red);
            g.fillEllipse(anchor.x - 0.2f, anchor.y - 0.2f, 0.4f, 0.4f);
        }
        ++column;
    }
    keepImage(image, "handle-shapes");
}

} // namespace
