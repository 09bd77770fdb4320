/*
 * Turns a curve function into a picture by way of two linear axes that convert between values and
 * pixels. Resizing sets the pixel ends of both axes, and all later drawing relies on them. A paint
 * puts down the background, grid and zero lines, samples the input axis from left to right, hands
 * the samples to the curve provider, maps the results to pixels and strokes them in up to three
 * pieces. The processed input range is read while drawing, so a change of either end just asks for
 * a repaint.
 */
#include "product/shaperviews/ShaperView.h"

#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"

#include <cmath>
#include <limits>

namespace ids = dvfx::ids;

namespace
{
// The axes end at the single-precision 1.1, taken to double.
constexpr double axisLimit = static_cast<double>(1.1f);

void setValueRange(dvfx::DisplayAxisLinear& axis)
{
    axis.minimum = -axisLimit;
    axis.maximum = axisLimit;
    axis.updateScale();
}
} // namespace

ShaperView::ShaperView(dvfx::PluginEditor* editor)
{
    setPluginEditor(editor);
    curveProvider = [](std::vector<float>&) {};

    setValueRange(inputAxis);
    setValueRange(outputAxis);
    xAxis = &inputAxis;
    yAxis = &outputAxis;

    minMaxTree.setTree(getTreeGrandchild(ids::params, ids::shaperminmax), nullptr);
    minMaxTree.setPropertyCallback(ids::min, [this](const juce::var&) { repaint(); });
    minMaxTree.setPropertyCallback(ids::max, [this](const juce::var&) { repaint(); });
}

ShaperView::~ShaperView() = default;

// The output axis runs from the height down to 0 because pixel y grows downwards. In a view 202
// pixels high, +1.1 lands at 0, zero at 101 and -1.1 at 202.
void ShaperView::resized()
{
    inputAxis.pixelStart = 0.0f;
    inputAxis.pixelEnd = (float) getWidth();
    inputAxis.updateScale();
    outputAxis.pixelStart = (float) getHeight();
    outputAxis.pixelEnd = 0.0f;
    outputAxis.updateScale();
}

void ShaperView::paintBackground(juce::Graphics& g)
{
    g.setColour(getColor(ids::dispbackground.toString()));
    g.fillAll();

    const auto w = (float) getWidth(), h = (float) getHeight();
    const float left = inputAxis.valueToPixel(-1.0), right = inputAxis.valueToPixel(1.0);
    const float bottom = outputAxis.valueToPixel(-1.0), top = outputAxis.valueToPixel(1.0);

    juce::Path outside;
    outside.addRectangle(-1.0f, -1.0f, w + 1.0f, h + 1.0f);
    outside.addRectangle(std::min(left, right), std::min(top, bottom), std::abs(right - left), std::abs(bottom - top));
    // With the even-odd rule the inner rectangle counts as a hole, so the tint covers just the
    // frame around it. At 202 x 202 the hole spans about 9.2 to 192.8 pixels on both axes.
    outside.setUsingNonZeroWinding(false);
    g.setColour(getColor(ids::badsignalarea.toString()));
    g.fillPath(outside);
}

void ShaperView::paintGrid(juce::Graphics& g)
{
    const auto ruler = getColor(ids::dispruler.toString());
    constexpr int leftEdge = 0, bottomEdge = 3;

    // The bound lies half a step past 2, so rounding in the running sum neither drops nor adds a
    // mark. The fifth sum is exactly 0.5f, but later ones drift (the tenth is about 1.0000001),
    // which is why 1 and 1.5 are matched with a tolerance.
    for (float v = 0.1f; v < 2.05f; v += 0.1f)
    {
        juce::String text;
        float length = 2.0f;
        bool bothSigns = true;
        if (v == 0.5f)
        {
            text = "0.5";
            length = 8.0f;
        }
        else if (std::abs(v - 1.5f) < 1e-5f)
        {
            text = "1.5";
            length = 8.0f;
        }
        else if (std::abs(v - 1.0f) < 1e-5f)
        {
            text = "1";
            length = 10.0f;
            bothSigns = false;
        }

        addAxisMark(g, &outputAxis, v, text, length, leftEdge, ruler);
        addAxisMark(g, &inputAxis, v, text, length, bottomEdge, ruler);
        if (bothSigns)
        {
            addAxisMark(g, &outputAxis, -v, text, length, leftEdge, ruler);
            addAxisMark(g, &inputAxis, -v, text, length, bottomEdge, ruler);
        }
    }
}

void ShaperView::paintAxes(juce::Graphics& g)
{
    paintGraph(g);

    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour(getColor(ids::dispruler.toString()));
    const float zeroY = outputAxis.valueToPixel(0.0);
    const float zeroX = inputAxis.valueToPixel(0.0);
    g.drawLine(0.0f, zeroY, w, zeroY, 0.25f);
    g.drawLine(zeroX, 0.0f, zeroX, h, 0.25f);
    // Both axes show the same range: the corner-to-corner line is y = x.
    g.drawLine(-1.0f, h + 1.0f, w + 1.0f, -1.0f, 0.25f);
    g.drawEllipse((float) (getWidth() / 2) - 3.0f, (float) (getHeight() / 2) - 3.0f, 6.0f, 6.0f, 0.25f);
}

std::vector<juce::Point<float>> ShaperView::makeCurvePoints()
{
    const int width = getWidth();
    // 1.7260026 is the reciprocal of sampleSpacing, so the vectors need not grow during sampling:
    // a width of 202 gives room for 349 points, and the loop makes 349, the last near x = 201.6.
    const auto room = (size_t) (1 + (int) ((float) width * 1.7260026f));
    std::vector<juce::Point<float>> points;
    std::vector<float> values;
    points.reserve(room);
    values.reserve(room);

    for (float x = 0.0f; x < (float) width; x += sampleSpacing)
    {
        points.emplace_back(x, 0.0f);
        values.push_back((float) inputAxis.pixelToValue(x));
    }
    if (points.empty())
        return points;

    if (curveProvider)
        curveProvider(values);

    outputAxis.valuesToPixels(values.data(), values.data(), (int) values.size());
    const int height = getHeight();
    for (size_t i = 0; i < points.size(); ++i)
    {
        float y = i < values.size() ? values[i] : 0.0f;
        // This test has to come before the limit: a NaN fails both comparisons in jlimit and would
        // pass through into the path, and an infinity would be pulled to an edge instead of the
        // middle.
        if (! std::isfinite(y))
            y = (float) (height / 2);
        points[i].y = juce::jlimit(-10.0f, (float) height + 10.0f, y);
    }
    return points;
}

void ShaperView::paint(juce::Graphics& g)
{
    paintAxes(g);
    auto points = makeCurvePoints();
    if (! points.empty())
        drawCurve(g, points);
}

void ShaperView::drawCurve(juce::Graphics& g, std::vector<juce::Point<float>>& points)
{
    if (points.empty())
        return;

    const float xMin = inputAxis.valueToPixel(minMaxTree[ids::min].getDouble());
    const float xMax = inputAxis.valueToPixel(minMaxTree[ids::max].getDouble());

    // Three runs that share their joining points: before xMin, from there to xMax, the rest. A run
    // without a line segment draws nothing.
    juce::Path before, within, after;
    size_t i = 0;
    // The index is shared, so a run starts on the point where the previous one stopped. With
    // points at x = 0, 1, 2, 3, 4 and limits 1.5 and 3.5, the runs cover 0 to 1, 1 to 3 and 3 to
    // 4. If xMax is not right of xMin, the middle run finds no further point and the last one
    // carries on from the same spot. This needs points in increasing x.
    const auto run = [&](juce::Path& path, float limit) {
        path.startNewSubPath(points[i]);
        const size_t start = i;
        while (i + 1 < points.size() && points[i + 1].x < limit)
            path.lineTo(points[++i]);
        return i > start;
    };
    const bool hasBefore = run(before, xMin);
    const bool hasWithin = run(within, xMax);
    const bool hasAfter = run(after, std::numeric_limits<float>::infinity());

    const juce::PathStrokeType thin(0.75f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt);
    const juce::PathStrokeType bold(1.9f, juce::PathStrokeType::beveled, juce::PathStrokeType::square);
    g.setColour(getColor(ids::dispruler.toString()));
    if (hasBefore)
        g.strokePath(before, thin);
    if (hasAfter)
        g.strokePath(after, thin);
    g.setColour(getColor(ids::dispsignal.toString()));
    if (hasWithin)
        g.strokePath(within, bold);
}
