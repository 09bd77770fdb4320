// The offset outline (measured distances from known shapes, mitres cut at the distance, degenerate
// inputs) and the band paths of two level curves (fill, centre and outline rows on a known axis,
// cleaned values, one column, no columns).

#include "dvfx/gui/CurvePaths.h"
#include "dvfx/gui/FreqDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Point = juce::Point<float>;
using dvfx::offsetPathAlongNormals;

// The points of a path in order (sub-path starts and line ends), and whether it was closed.
struct Polygon
{
    std::vector<Point> points;
    bool closed = false;
};

Polygon pointsOf(const juce::Path& path)
{
    Polygon polygon;
    for (juce::Path::Iterator it(path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            polygon.points.emplace_back(it.x1, it.y1);
        else if (it.elementType == juce::Path::Iterator::closePath)
            polygon.closed = true;
    }
    return polygon;
}

size_t distinctPoints(const std::vector<Point>& points)
{
    std::vector<Point> distinct;
    for (const auto& p : points)
        if (std::none_of(distinct.begin(), distinct.end(), [&p](Point q) { return q.getDistanceFrom(p) < 1e-3f; }))
            distinct.push_back(p);
    return distinct.size();
}

juce::Path polygonPath(std::initializer_list<Point> corners)
{
    juce::Path path;
    bool first = true;
    for (const auto& p : corners)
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

TEST(OffsetOutline, SquareShrinksOrGrowsByTheDistanceDependingOnItsDirection)
{
    // Clockwise on screen (y down): a negative distance moves every side inwards.
    const auto clockwise = polygonPath({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } });
    const auto anticlockwise = polygonPath({ { 0, 0 }, { 0, 10 }, { 10, 10 }, { 10, 0 } });
    const std::tuple<const juce::Path*, float, juce::Rectangle<float>> cases[] = {
        { &clockwise, -1.0f, { 1, 1, 8, 8 } },
        { &anticlockwise, -1.0f, { -1, -1, 12, 12 } },
        { &clockwise, 1.0f, { -1, -1, 12, 12 } },
        { &anticlockwise, 2.5f, { 2.5f, 2.5f, 5, 5 } },
    };
    for (const auto& [path, distance, bounds] : cases)
    {
        const auto outline = offsetPathAlongNormals(*path, distance);
        const auto polygon = pointsOf(outline);
        EXPECT_EQ(distinctPoints(polygon.points), 4u) << "four corners, each a mitre no longer than the distance";
        EXPECT_TRUE(polygon.closed);
        const auto b = outline.getBounds();
        EXPECT_NEAR(b.getX(), bounds.getX(), 1e-4) << distance;
        EXPECT_NEAR(b.getY(), bounds.getY(), 1e-4);
        EXPECT_NEAR(b.getWidth(), bounds.getWidth(), 1e-4);
        EXPECT_NEAR(b.getHeight(), bounds.getHeight(), 1e-4);
    }
}

TEST(OffsetOutline, RegularPolygonOutlineLiesAtTheDistanceFromEachSide)
{
    // 24 corners on a circle of radius 40: the mitre of each corner lies on its bisector, at
    // distance / cos(pi / 24) from the corner, so at 40 +- that from the centre.
    constexpr int n = 24;
    juce::Path polygon;
    for (int k = 0; k < n; ++k)
    {
        const auto angle = juce::MathConstants<float>::twoPi * (float) k / (float) n;
        const Point corner(50 + 40 * std::sin(angle), 50 - 40 * std::cos(angle));
        k == 0 ? polygon.startNewSubPath(corner) : polygon.lineTo(corner);
    }
    polygon.closeSubPath();
    for (const float distance : { -2.0f, 2.0f, -0.25f, 0.75f })
    {
        const auto outline = pointsOf(offsetPathAlongNormals(polygon, distance));
        EXPECT_EQ(outline.points.size(), (size_t) n) << distance;
        // Clockwise on screen: a negative distance moves inwards.
        const float expected = 40.0f + distance / std::cos(juce::MathConstants<float>::pi / n);
        for (const auto& p : outline.points)
            EXPECT_NEAR(p.getDistanceFrom({ 50, 50 }), expected, 1e-3) << distance;
    }
}

TEST(OffsetOutline, CircleOutlineLiesAtTheDistanceFromTheCircle)
{
    juce::Path circle;
    circle.addEllipse(10, 10, 80, 80); // centre (50, 50), radius 40
    std::vector<std::pair<Point, Point>> chords;
    for (juce::PathFlatteningIterator it(circle, {}, 0.6f); it.next();)
        chords.push_back({ { it.x1, it.y1 }, { it.x2, it.y2 } });

    for (const float distance : { -2.0f, 2.0f, -0.25f })
    {
        SCOPED_TRACE(distance);
        const auto outline = pointsOf(offsetPathAlongNormals(circle, distance));
        ASSERT_EQ(outline.points.size(), chords.size());
        const float side = outline.points[0].getDistanceFrom({ 50, 50 }) < 40.0f ? -1.0f : 1.0f;
        for (size_t k = 0; k < outline.points.size(); ++k)
        {
            // Point k joins chord k to chord k + 1: it lies at the distance from both their lines ...
            const auto& p = outline.points[k];
            for (const auto& [a, b] : { chords[k], chords[(k + 1) % chords.size()] })
            {
                const auto along = (b - a) / a.getDistanceFrom(b);
                EXPECT_NEAR(std::abs((p - a).x * along.y - (p - a).y * along.x), std::abs(distance), 1e-3);
            }
            // ... and within the flattening's error of that distance from the circle itself.
            EXPECT_NEAR(p.getDistanceFrom({ 50, 50 }), 40.0f + side * std::abs(distance), 0.15f);
        }
    }
}

TEST(OffsetOutline, SharpSpikeGetsTwoPointsCutAtTheDistance)
{
    const Point tip { 100, 5 };
    // Outwards, where the tip's mitre would reach about 20 px beyond the tip: anticlockwise with a
    // negative distance, clockwise with a positive one.
    const auto anticlockwise = polygonPath({ { 0, 0 }, { 0, 10 }, tip });
    const auto clockwise = polygonPath({ { 0, 0 }, tip, { 0, 10 } });
    for (const auto& [path, distance] : { std::pair { &anticlockwise, -1.0f }, { &clockwise, 1.0f } })
    {
        const auto outward = pointsOf(offsetPathAlongNormals(*path, distance));
        int nearTip = 0;
        for (const auto& p : outward.points)
            if (p.x > 90.0f)
            {
                ++nearTip;
                EXPECT_GT(p.x, tip.x) << "cut beyond the tip, not into the spike";
                EXPECT_LE(p.getDistanceFrom(tip), std::sqrt(2.0f) + 1e-3f) << "one distance out and one along";
            }
        EXPECT_EQ(nearTip, 2) << distance;
    }

    // Inwards the shifted sides cross inside the spike: one point per corner.
    const auto inward = pointsOf(offsetPathAlongNormals(polygonPath({ { 0, 0 }, tip, { 0, 10 } }), -1.0f));
    EXPECT_EQ(inward.points.size(), 3u);
    for (const auto& p : inward.points)
        EXPECT_LT(p.x, 90.0f);
}

TEST(OffsetOutline, DegenerateInputsGiveAnEmptyOrFiniteOutline)
{
    juce::Path onePoint;
    onePoint.startNewSubPath(5, 5);
    juce::Path oneSegment;
    oneSegment.startNewSubPath(0, 0);
    oneSegment.lineTo(10, 10);
    juce::Path zeroLength;
    zeroLength.startNewSubPath(3, 3);
    zeroLength.lineTo(3, 3);
    zeroLength.lineTo(3, 3);
    zeroLength.lineTo(7, 7); // one real segment among zero-length ones
    const float nan = std::numeric_limits<float>::quiet_NaN();
    juce::Path allNaN;
    allNaN.startNewSubPath(nan, nan);
    allNaN.lineTo(nan, 1);
    allNaN.lineTo(2, nan);
    juce::Path nothing;
    for (const auto* path : { &nothing, &onePoint, &oneSegment, &zeroLength, &allNaN })
        EXPECT_TRUE(offsetPathAlongNormals(*path, -1.0f).isEmpty());

    // A square with one vertex that is not a number: the segments touching it are left out and
    // the outline stays finite.
    juce::Path withNaN;
    withNaN.startNewSubPath(0, 0);
    withNaN.lineTo(10, 0);
    withNaN.lineTo(nan, nan);
    withNaN.lineTo(10, 10);
    withNaN.lineTo(0, 10);
    withNaN.closeSubPath();
    const auto polygon = pointsOf(offsetPathAlongNormals(withNaN, -1.0f));
    ASSERT_FALSE(polygon.points.empty());
    for (const auto& p : polygon.points)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

//==================================================================================================
class BandPaths : public ::testing::Test
{
protected:
    void SetUp() override { display.setSize(400, 200); } // -40..40 dB: 2.5 px per dB, 0 dB at y = 100

    void build(const std::vector<std::pair<float, float>>& columns, float thickness = 2.5f)
    {
        dvfx::buildMinMaxBandPaths(columns, outline, fill, centre, display, thickness);
    }

    dvfx::FreqDisplay display;
    juce::Path outline, fill, centre;
};

TEST_F(BandPaths, FillCentreAndOutlineFollowTheTwoCurves)
{
    build({ { 10, -10 }, { 10, -10 }, { 10, -10 }, { 10, -10 } }); // rows 75 and 125, columns 100 px apart
    const std::vector<Point> expectedFill { { -1, 100 }, { -1, 75 }, { 0, 75 },   { 100, 75 },
                                            { 200, 75 }, { 300, 75 }, { 401, 75 }, { 401, 100 } };
    const auto f = pointsOf(fill);
    EXPECT_EQ(f.points, expectedFill);
    EXPECT_TRUE(f.closed);

    const auto c = pointsOf(centre);
    EXPECT_FALSE(c.closed);
    EXPECT_EQ(c.points, (std::vector<Point> { { 0, 100 }, { 100, 100 }, { 200, 100 }, { 300, 100 } }));

    // The band between rows 75 and 125 up to x = 300, moved 1.25 px inwards. (Left of the
    // display the band starts with 1 px stubs at x = -1, shorter than the distance: their
    // shifted ends stay where they are, within x <= 0.25.)
    const auto o = pointsOf(outline);
    ASSERT_FALSE(o.points.empty());
    float top = 1e9f, bottom = -1e9f, right = -1e9f;
    for (const auto& p : o.points)
    {
        if (p.x <= 0.25f)
            continue;
        const float toEdge = std::min({ std::abs(p.y - 75.0f), std::abs(p.y - 125.0f), std::abs(p.x - 300.0f) });
        EXPECT_NEAR(toEdge, 1.25f, 1e-3) << p.x << ", " << p.y;
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
        right = std::max(right, p.x);
    }
    EXPECT_NEAR(top, 76.25f, 1e-3);
    EXPECT_NEAR(bottom, 123.75f, 1e-3);
    EXPECT_NEAR(right, 298.75f, 1e-3);
}

TEST_F(BandPaths, ValuesAreCleanedAndTheFillKeptBelowTheTopEdge)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Rows: -200 dB lies at 600 (far below); 50 dB at -25 and 45 dB at -12.5 (above the top);
    // 30 dB at 25; a subnormal counts as 0 dB (row 100).
    build({ { nan, -1000 }, { -inf, inf }, { 50, 30 }, { 50, 45 }, { 1e-40f, -5 } });
    const auto f = pointsOf(fill).points;
    ASSERT_EQ(f.size(), 2u + 5u + 2u);
    const float expectedRows[] = { 600, 600, 0, -12.5f, 100 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(f[(size_t) i + 2].x, 80.0f * (float) i);
        EXPECT_FLOAT_EQ(f[(size_t) i + 2].y, expectedRows[i]) << "column " << i;
    }
    for (const auto& p : pointsOf(centre).points)
        EXPECT_TRUE(std::isfinite(p.y));
    for (const auto& p : pointsOf(outline).points)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(BandPaths, OneColumnAndNoColumns)
{
    build({ { 20, 0 } }); // row 50
    EXPECT_EQ(pointsOf(fill).points, (std::vector<Point> { { -1, 100 }, { -1, 50 }, { 0, 50 }, { 401, 50 }, { 401, 100 } }));
    EXPECT_EQ(pointsOf(centre).points, (std::vector<Point> { { 0, 75 } }));

    const auto before = fill;
    const auto outlineBefore = outline;
    build({});
    EXPECT_EQ(fill, before) << "no columns leave the paths as they were";
    EXPECT_EQ(outline, outlineBefore);
}

} // namespace
