#include "dvfx/gui/CurvePaths.h"

#include "dvfx/gui/FreqDisplay.h"

#include <cmath>

namespace dvfx
{
namespace
{
using Point = juce::Point<float>;

struct Intersection
{
    Point point;
    float squaredDistanceBeyondEnd = 0.0f; // signed: negative before A's end
    bool withinBoth = false;
};

// Where the line through A (a1 -> a2) meets the line through B (b1 -> b2), and how far beyond A's
// end that lies along A (squared, negative before the end). Parallel lines meet half-way between
// A's end and B's start.
Intersection intersect(Point a1, Point a2, Point b1, Point b2) noexcept
{
    if (a2 == b1)
        return { a2, 0.0f, true };
    const Point dA = a2 - a1;
    const Point dB = b2 - b1;
    const float divisor = dA.x * dB.y - dB.x * dA.y;
    if (divisor == 0.0f)
        return { (a2 + b1) * 0.5f, 0.0f, false };
    const float t = ((a1.y - b1.y) * dB.x - (a1.x - b1.x) * dB.y) / divisor;
    const float u = ((a1.y - b1.y) * dA.x - (a1.x - b1.x) * dA.y) / divisor;
    const Point at = a1 + dA * t;
    if (t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f)
        return { at, 0.0f, true };
    float s = (t - 1.0f) * (t - 1.0f) * (dA.x * dA.x + dA.y * dA.y);
    if (t < 1.0f)
        s = -s;
    return { at, s, false };
}

// Subnormal values become 0; NaN, infinities and anything below -200 become -200.
float cleanLevel(float v) noexcept
{
    if (! std::isfinite(v))
        return -200.0f;
    if (v != 0.0f && ! std::isnormal(v))
        return 0.0f;
    return v < -200.0f ? -200.0f : v;
}
} // namespace

juce::Path offsetPathAlongNormals(const juce::Path& path, float distance)
{
    std::vector<Point> points;
    std::vector<Point> normals;
    for (juce::PathFlatteningIterator it(path, juce::AffineTransform(), 0.6f); it.next();)
    {
        const Point start(it.x1, it.y1);
        const Point end(it.x2, it.y2);
        if (start == end || ! (std::isfinite(it.x1) && std::isfinite(it.y1) && std::isfinite(it.x2) && std::isfinite(it.y2)))
            continue;
        const float length = start.getDistanceFrom(end);
        if (! (length > 0.0f) || ! std::isfinite(length))
            continue;
        points.push_back(start);
        normals.push_back(Point(end.y - start.y, start.x - end.x) * (distance / length));
    }

    juce::Path result;
    const auto n = points.size();
    if (n < 2)
        return result;

    // One closed polygon: the first two points and the first normal once more at the end.
    points.push_back(points[0]);
    points.push_back(points[1]);
    normals.push_back(normals[0]);

    bool started = false;
    const auto add = [&result, &started](Point p) {
        if (started)
            result.lineTo(p);
        else
            result.startNewSubPath(p);
        started = true;
    };

    const float squaredDistance = distance * distance;
    for (size_t j = 1; j <= n; ++j)
    {
        const Point aStart = points[j - 1] + normals[j - 1];
        const Point aEnd = points[j] + normals[j - 1];
        const Point bStart = points[j] + normals[j];
        const Point bEnd = points[j + 1] + normals[j];
        const auto cross = intersect(aStart, aEnd, bStart, bEnd);
        if (cross.withinBoth)
            add(cross.point);
        else if (cross.squaredDistanceBeyondEnd > squaredDistance)
        {
            // The mitre would stick out further than the distance: cut it square at that length,
            // A's end moved on along A and B's start moved back along B. (N.y, -N.x) is the
            // direction of travel times -distance, so its sign is turned for a positive distance.
            const float along = distance < 0.0f ? 1.0f : -1.0f;
            add(aEnd + Point(normals[j - 1].y, -normals[j - 1].x) * along);
            add(bStart - Point(normals[j].y, -normals[j].x) * along);
        }
        else if (cross.squaredDistanceBeyondEnd >= 0.0f)
            add(cross.point);
        else
        {
            add(aEnd);
            add(bStart);
        }
    }
    result.closeSubPath();
    return result;
}

void buildMinMaxBandPaths(const std::vector<std::pair<float, float>>& columns, juce::Path& outline, juce::Path& fill,
                          juce::Path& centre, const FreqDisplay& display, float thickness)
{
    if (columns.empty())
        return;

    const auto c = (int) columns.size();
    std::vector<float> first((size_t) c), second((size_t) c);
    for (int i = 0; i < c; ++i)
    {
        first[(size_t) i] = cleanLevel(columns[(size_t) i].first);
        second[(size_t) i] = cleanLevel(columns[(size_t) i].second);
    }
    display.levelAxis.valuesToPixels(first.data(), first.data(), c);
    display.levelAxis.valuesToPixels(second.data(), second.data(), c);
    const float zeroValue = 0.0f;
    float z = 0.0f;
    display.levelAxis.valuesToPixels(&zeroValue, &z, 1);

    const auto w = (float) display.getWidth();
    const float e = w / (float) c;
    const auto x = [e](int i) { return (float) i * e; };

    // The fill: the first curve, kept on or below the top edge (or on the second curve where that
    // lies above the top as well), down to the row of 0.
    const auto fillRow = [&](int i) {
        const float f = first[(size_t) i];
        if (f >= 0.0f)
            return f;
        return second[(size_t) i] > 0.0f ? 0.0f : second[(size_t) i];
    };
    fill.clear();
    fill.startNewSubPath(-1.0f, z);
    const float f0 = fillRow(0);
    fill.lineTo(-1.0f, std::isfinite(f0) ? f0 : z);
    for (int i = 0; i < c; ++i)
        fill.lineTo(x(i), fillRow(i));
    fill.lineTo(w + 1.0f, fillRow(c - 1));
    fill.lineTo(w + 1.0f, z);
    fill.closeSubPath();

    juce::Path band;
    band.preallocateSpace(3 * (2 * c + 4));
    band.startNewSubPath(-1.0f, z);
    band.lineTo(-1.0f, first[0]);
    for (int i = 0; i < c; ++i)
        band.lineTo(x(i), first[(size_t) i]);
    for (int i = c - 1; i >= 0; --i)
        band.lineTo(x(i), second[(size_t) i]);
    band.lineTo(-1.0f, second[0]);
    band.closeSubPath();

    centre.clear();
    centre.startNewSubPath(0.0f, (first[0] + second[0]) * 0.5f);
    for (int i = 1; i < c; ++i)
        centre.lineTo(x(i), (first[(size_t) i] + second[(size_t) i]) * 0.5f);

    outline = offsetPathAlongNormals(band, -thickness * 0.5f);
}

} // namespace dvfx
