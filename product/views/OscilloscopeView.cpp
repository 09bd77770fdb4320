/*
 * Draws input and output as filled bands around a zero row, and the two dynamics signals as lines
 * above the bottom edge. A change of the timestamp property makes copyTraces take the points from
 * the processor's controller under its lock; painting then works from these copies alone. mapTrace
 * turns a trace into pixel columns and lower and upper rows in scratch vectors that the paint
 * methods share, so each result must be drawn before the next trace is mapped into the same
 * vectors. With both signals shown, paintDualSignal splits the picture into a shared band and the
 * parts where one signal reaches further out.
 */
#include "product/views/OscilloscopeView.h"

#include "dvfx/gui/CurvePaths.h"
#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "product/processor/OscilloscopeController.h"

#include <algorithm>
#include <cmath>

namespace ids = dvfx::ids;

namespace
{
// Edges closer than this count as one (their mean).
constexpr float equalEdges = 0.25f;

// -1 where the output's edge lies further out, +1 where the input's does, 0 where they meet.
int outerSignal(float inEdge, float outEdge, float sign)
{
    if (std::abs(inEdge - outEdge) < equalEdges)
        return 0;
    // Rows grow downwards, so `sign` is 1 for lower edges and -1 for upper ones. Input 60 and
    // output 55 give 1 on a lower edge; on an upper edge the input is outside with the smaller
    // row, as with 40 against 45.
    return sign * (inEdge - outEdge) > 0.0f ? 1 : -1;
}

// Puts a row that is infinite or not a number on the zero row, so that a broken sample draws as
// silence instead of spoiling the whole path.
float sanitisedRow(float row, float zero)
{
    if (! std::isfinite(row))
        return zero;
    return std::fpclassify(row) == FP_SUBNORMAL ? 0.0f : row;
}
} // namespace

OscilloscopeView::OscilloscopeView(dvfx::PluginEditor* e) : dvfx::PluginComponent(e), editor(e)
{
    viewTree.setTree(e != nullptr ? e->getTreeChild(ids::signaldisplay) : juce::ValueTree(), nullptr);
    // The timestamp serves as the signal that a new window of points is ready to fetch.
    viewTree.setPropertyCallback(ids::timestamp, [this](const juce::var&) { copyTraces(); });
    viewTree.addPropertyCallback(ids::yscale, [this](const juce::var& value) { setValueScale(value); });
    // A new span shows at once (its data arrive with the next window).
    viewTree.setPropertyCallback(ids::duration, [this](const juce::var&) { repaint(); });
    // Gives the axes their pixel ranges from the start, without waiting for a first change of
    // size.
    resized();
}

OscilloscopeView::~OscilloscopeView() = default;

void OscilloscopeView::resized()
{
    const auto height = (float) getHeight();
    for (auto* axis : { &signalAxis, &dynamicsAxis })
    {
        // The minimum sits at the bottom row and the maximum at row 0, so larger values are drawn
        // higher. The scale has to be updated after any change of an axis field.
        axis->pixelStart = height;
        axis->pixelEnd = 0.0f;
        axis->updateScale();
    }
    timeAxis.pixelStart = 0.0f;
    timeAxis.pixelEnd = (float) getWidth();
    timeAxis.updateScale();
}

void OscilloscopeView::copyTraces()
{
    // An editor that was not given at construction is looked up among the parents.
    if (editor == nullptr)
        editor = findParentComponentOfClass<dvfx::PluginEditor>();
    auto* processor = editor != nullptr ? dynamic_cast<FenwarpAudioProcessor*>(&editor->getPluginProcessor()) : nullptr;
    if (processor == nullptr)
        return;

    auto& controller = processor->getOscilloscopeController();
    {
        // Flags, points and timestamp are read under one lock. mapTrace subtracts the timestamp
        // from the point times, so a timestamp of another window would shift the traces sideways.
        const juce::ScopedLock lock(controller.getLock());
        for (int slot = 0; slot < numSlots; ++slot)
        {
            shownFlags[(size_t) slot] = controller.isCaptureEnabled(slot);
            // The points are copied because painting happens later, after the lock has been
            // released.
            const auto& source = controller.getPoints(slot);
            if (&source != &traces[(size_t) slot])
                traces[(size_t) slot] = source;
        }
        timestamp = (double) viewTree.getProperty(ids::timestamp);
    }
    repaint();
}

void OscilloscopeView::setValueScale(const juce::var& value)
{
    float scale = (float) (double) value;
    // A missing or broken value shows the signals unscaled.
    if (! (scale > 0.0f) || ! std::isfinite(scale))
        scale = 1.0f;
    // The scale is a magnification, so the visible range shrinks as it grows: scale 2 gives b =
    // 0.5, a signal axis of -0.55 to 0.55 and a dynamics axis of 0 to 0.5. The factor 1.1 leaves a
    // margin beyond full scale.
    const float b = 1.0f / scale;

    signalAxis.minimum = -1.1 * b;
    signalAxis.maximum = std::max(1.1 * b, signalAxis.minimum);
    // An axis of zero width could not be mapped to pixels; if b were 0, the axis would run from 0
    // to 0.01.
    if (! (signalAxis.maximum - signalAxis.minimum > 0.0))
        signalAxis.maximum = std::max(signalAxis.minimum + 0.01, signalAxis.minimum);

    dynamicsAxis.minimum = 0.0;
    dynamicsAxis.maximum = b > 0.0f ? (double) b : 0.01;

    signalAxis.updateScale();
    dynamicsAxis.updateScale();
    repaint();
}

void OscilloscopeView::paintBackground(juce::Graphics& g)
{
    g.fillAll(getColor("dispbackground"));

    const float width = (float) getWidth(), height = (float) getHeight();
    // Marks the areas beyond values 1 and -1. At scale 1 and height 94 these lie at about rows 4.3
    // and 89.7; at scale 2 both fall outside the view and nothing is marked.
    const float above = signalAxis.valueToPixel(1.0);
    const float below = signalAxis.valueToPixel(-1.0);
    g.setColour(getColor("badsignalarea"));
    if (above >= 0.0f)
        g.fillRect(-1.0f, -1.0f, width + 2.0f, above + 1.0f);
    if (below <= height)
        g.fillRect(-1.0f, below, width + 2.0f, height - below + 1.0f);
}

void OscilloscopeView::paint(juce::Graphics& g)
{
    // Time 0 is the timestamp at the right edge and -d the left edge. A duration of 0 gives the
    // axis 0 to 0.01, so it never has zero width.
    const double d = (double) viewTree.getProperty(ids::duration);
    timeAxis.minimum = -d;
    timeAxis.maximum = d > 0.0 ? 0.0 : std::max(-d + 0.01, -d);
    timeAxis.updateScale();
    shownStart = timeAxis.minimum;
    shownEnd = timeAxis.maximum;

    paintBackground(g);

    const float zero = signalAxis.valueToPixel(0.0);
    g.setColour(getColor("dispruler"));
    g.drawLine(0.0f, zero, (float) getWidth(), zero, 0.25f);

    const bool in = shownFlags[input], out = shownFlags[output];
    // Two visible signals need the split drawing, since a plain band painted second would cover
    // the first. The dynamics lines come afterwards and lie on top.
    if (in && out)
        paintDualSignal(g, traces[input], traces[output]);
    else if (in)
        paintSignal(g, traces[input], Mode::signal, signalAxis, getColor("signalin"));
    else if (out)
        paintSignal(g, traces[output], Mode::signal, signalAxis, getColor("signalout"));

    if (shownFlags[dynamicsA])
        paintSignal(g, traces[dynamicsA], Mode::dynamics, dynamicsAxis, getColor("signalenv"));
    if (shownFlags[dynamicsB])
        paintSignal(g, traces[dynamicsB], Mode::dynamics, dynamicsAxis, getColor("signalenv2"));
}

// Maps the first n points; n must be at least 1 and no larger than the trace. With mapTimes false
// the columns of the previous call stay in use, which is right only for a trace sharing the same
// times.
void OscilloscopeView::mapTrace(const Trace& trace, int n, Mode mode, const dvfx::DisplayAxis& valueAxis,
                                std::vector<float>& bottom, std::vector<float>& top, bool mapTimes)
{
    bottom.resize((size_t) n);
    top.resize((size_t) n);
    if (mapTimes)
    {
        times.resize((size_t) n);
        for (int i = 0; i < n; ++i)
            times[(size_t) i] = (float) (trace[(size_t) i].time - timestamp);
        timeAxis.valuesToPixels(times.data(), times.data(), n);
        // Pins the newest point to the right edge, so that no gap is left there.
        times[(size_t) n - 1] = (float) getWidth();
    }

    for (int i = 0; i < n; ++i)
    {
        const auto range = trace[(size_t) i].value;
        float low = range.getStart(), high = range.getEnd();
        // Dynamics are shown by magnitude, which can reverse the order of the ends: -0.5 to 0.2
        // becomes 0.5 and 0.2, and the swap makes it 0.2 to 0.5.
        if (mode == Mode::dynamics)
        {
            low = std::abs(low);
            high = std::abs(high);
            if (high < low)
                std::swap(low, high);
        }
        bottom[(size_t) i] = low;
        top[(size_t) i] = high;
    }
    valueAxis.valuesToPixels(bottom.data(), bottom.data(), n);
    valueAxis.valuesToPixels(top.data(), top.data(), n);

    // Every band reaches the zero row (for the followers: the bottom) and stays inside the view.
    const float zero = valueAxis.valueToPixel(0.0);
    const float height = (float) getHeight();
    for (int i = 0; i < n; ++i)
    {
        // With the zero row at 47 in a height of 94, a range of 0.2 to 0.5 at scale 1 maps to rows
        // 38.5 and 25.6. The band then runs from 25.6 down to 47, so it stays attached to the zero
        // row.
        float a = sanitisedRow(top[(size_t) i], zero);
        float b = sanitisedRow(bottom[(size_t) i], zero);
        if (b < a)
            std::swap(a, b);
        top[(size_t) i] = std::max(std::min(a, zero), 0.0f);
        bottom[(size_t) i] = std::min(std::max(b, zero), height);
    }
}

void OscilloscopeView::paintSignal(juce::Graphics& g, const Trace& trace, Mode mode, const dvfx::DisplayAxis& valueAxis,
                                   juce::Colour colour)
{
    const int n = (int) trace.size();
    if (n == 0)
        return;
    mapTrace(trace, n, mode, valueAxis, firstLower, firstUpper, true);
    // A time that is not finite can't be placed, so the trace is left out.
    if (! std::isfinite(times[0]))
        return;

    const float zero = valueAxis.valueToPixel(0.0);
    const float right = (float) getWidth() + 1.0f;
    // Few points are drawn as steps, each value holding until the next point's column; from
    // segmentThreshold points on, straight segments join them.
    const bool steps = n < segmentThreshold;
    const float* x = times.data();
    const float* bottom = firstLower.data();
    const float* top = firstUpper.data();

    juce::Path path;
    if (mode == Mode::dynamics)
    {
        // Only the upper edge is stroked. It starts at column 0 with the first value, so the line
        // reaches the left edge even if the first point lies further in.
        path.startNewSubPath(0.0f, top[0]);
        for (int i = 0; i < n; ++i)
        {
            if (steps)
                path.lineTo(x[i], i > 0 ? top[i - 1] : top[0]);
            path.lineTo(x[i], top[i]);
        }
        g.setColour(colour);
        g.strokePath(path, juce::PathStrokeType(0.8f));
        return;
    }

    // From the zero row along the lower edge to the right, back along the upper edge.
    path.startNewSubPath(0.0f, zero);
    for (int i = 0; i < n; ++i)
    {
        // Carries the previous row to this column before the vertical jump; the first step rises
        // from the zero row.
        if (steps)
            path.lineTo(x[i], i > 0 ? bottom[i - 1] : zero);
        path.lineTo(x[i], bottom[i]);
    }
    if (steps)
        path.lineTo(right, bottom[n - 1]);
    path.lineTo(right, zero);
    if (steps)
        path.lineTo(right, top[n - 1]);
    for (int i = n - 1; i >= 0; --i)
    {
        // Going back, the order is reversed: along this point's row to its column first, then the
        // jump to the row of the point before it.
        path.lineTo(x[i], top[i]);
        if (steps)
            path.lineTo(x[i], i > 0 ? top[i - 1] : zero);
    }
    path.closeSubPath();

    // Joined by segments the band is drawn 0.25 px inside its edges (the path runs to the right
    // along its lower edge, so inside is the positive side of its normals).
    if (! steps)
        path = dvfx::offsetPathAlongNormals(path, 0.25f);

    g.setColour(colour);
    g.fillPath(path);
}

void OscilloscopeView::paintDualSignal(juce::Graphics& g, const Trace& in, const Trace& out)
{
    // Traces of different lengths are cut to the shorter one, because the edges are compared point
    // by point.
    const int n = (int) std::min(in.size(), out.size());
    if (n < 1)
        return;
    mapTrace(in, n, Mode::signal, signalAxis, firstLower, firstUpper, true);
    // The output reuses the input's columns and goes to the second pair of vectors, so both sets
    // of edges are available at once.
    mapTrace(out, n, Mode::signal, signalAxis, secondLower, secondUpper, false);
    if (! std::isfinite(times[0]))
        return;

    const float zero = signalAxis.valueToPixel(0.0);
    // The halves below and above the zero row are split separately, as different signals may reach
    // further out on each side.
    paintSplitBand(g, n, times.data(), firstLower.data(), secondLower.data(), zero, 1.0f);
    paintSplitBand(g, n, times.data(), firstUpper.data(), secondUpper.data(), zero, -1.0f);
}

void OscilloscopeView::paintSplitBand(juce::Graphics& g, int n, const float* x, const float* inEdge, const float* outEdge,
                                      float zero, float sign)
{
    const bool steps = n < segmentThreshold;
    const float right = (float) getWidth() + 1.0f;
    const juce::Colour inColour = getColor("signalin"), outColour = getColor("signalout");

    // The edge both signals cover (nearer the zero row) and the outer one; equal edges meet at
    // their mean.
    const auto inner = [&](int i) {
        if (outerSignal(inEdge[i], outEdge[i], sign) == 0)
            return 0.5f * (inEdge[i] + outEdge[i]);
        return sign > 0.0f ? std::min(inEdge[i], outEdge[i]) : std::max(inEdge[i], outEdge[i]);
    };
    const auto outer = [&](int i) {
        if (outerSignal(inEdge[i], outEdge[i], sign) == 0)
            return 0.5f * (inEdge[i] + outEdge[i]);
        return sign > 0.0f ? std::max(inEdge[i], outEdge[i]) : std::min(inEdge[i], outEdge[i]);
    };
    // Where the edges of segment i - 1 .. i cross (both segments share their x).
    const auto crossing = [&](int i) {
        // The differences have opposite signs here, so t is the share of the segment before they
        // meet. An input going 50 to 60 against an output going 60 to 50 has d0 = -10 and d1 = 10,
        // which gives t = 0.5 and row 55.
        const float d0 = inEdge[i - 1] - outEdge[i - 1], d1 = inEdge[i] - outEdge[i];
        const float t = d0 != d1 ? juce::jlimit(0.0f, 1.0f, d0 / (d0 - d1)) : 0.5f;
        return juce::Point<float>(x[i - 1] + t * (x[i] - x[i - 1]), inEdge[i - 1] + t * (inEdge[i] - inEdge[i - 1]));
    };

    // The shared band, from the zero row to the inner edge.
    juce::Path shared;
    shared.startNewSubPath(-1.0f, zero);
    for (int i = 0; i < n; ++i)
    {
        // Between joined points the crossing needs a vertex of its own. In the example of 50 to 60
        // against 60 to 50 the inner edge is 50 at both ends, and without the vertex the band
        // would miss the peak at 55.
        if (steps)
            shared.lineTo(x[i], i > 0 ? inner(i - 1) : zero);
        else if (i > 0 && outerSignal(inEdge[i - 1], outEdge[i - 1], sign) * outerSignal(inEdge[i], outEdge[i], sign) < 0)
            shared.lineTo(crossing(i));
        shared.lineTo(x[i], inner(i));
    }
    if (steps)
        shared.lineTo(right, inner(n - 1));
    shared.lineTo(right, zero);
    shared.closeSubPath();
    g.setColour(getColor("signalinout"));
    g.fillPath(shared);

    // The outer regions, one per run of points with the same outer signal: along the outer edge,
    // back along the inner one.
    std::vector<juce::Point<float>> outerPoints, innerPoints;
    // Holds the outerSignal value of the open run; at 0 no run is open and both point lists are
    // empty.
    int run = 0;
    const auto fillRun = [&] {
        if (outerPoints.empty())
            return;
        juce::Path region;
        region.startNewSubPath(outerPoints.front());
        for (size_t k = 1; k < outerPoints.size(); ++k)
            region.lineTo(outerPoints[k]);
        for (auto p = innerPoints.rbegin(); p != innerPoints.rend(); ++p)
            region.lineTo(*p);
        region.closeSubPath();
        // The colour comes from `run`, so callers must fill the old run before they assign the new
        // state.
        g.setColour(run > 0 ? inColour : outColour);
        g.fillPath(region);
        outerPoints.clear();
        innerPoints.clear();
    };
    const auto add = [&](juce::Point<float> o, juce::Point<float> in) {
        outerPoints.push_back(o);
        innerPoints.push_back(in);
    };

    for (int i = 0; i < n; ++i)
    {
        const int state = outerSignal(inEdge[i], outEdge[i], sign);
        if (steps)
        {
            // Each point holds its rows up to the next point's x.
            if (state != run)
            {
                fillRun();
                run = state;
            }
            if (run != 0)
            {
                // The last point has no successor and holds up to one pixel beyond the right edge.
                const float end = i + 1 < n ? x[i + 1] : right;
                add({ x[i], outer(i) }, { x[i], inner(i) });
                add({ end, outer(i) }, { end, inner(i) });
            }
            continue;
        }

        if (run != 0 && state == run)
        {
            add({ x[i], outer(i) }, { x[i], inner(i) });
        }
        else if (run != 0 && state == -run)
        {
            // The other signal takes over where the edges cross.
            const auto p = crossing(i);
            // The same point goes into both lists, so the finished region tapers to the crossing
            // and the next one opens from it without a gap.
            add(p, p);
            fillRun();
            run = state;
            add(p, p);
            add({ x[i], outer(i) }, { x[i], inner(i) });
        }
        else if (run != 0)
        {
            // The edges meet.
            const juce::Point<float> p(x[i], inner(i));
            add(p, p);
            fillRun();
            run = 0;
        }
        else if (state != 0)
        {
            run = state;
            // The previous point had equal edges, so its outer and inner rows coincide and the
            // region opens as a wedge from there. The first point has no predecessor and starts at
            // full width.
            if (i > 0)
                add({ x[i - 1], outer(i - 1) }, { x[i - 1], inner(i - 1) });
            add({ x[i], outer(i) }, { x[i], inner(i) });
        }
    }
    // Extends an open run past the right edge; in step mode the loop has already done so.
    if (run != 0 && ! steps)
        add({ right, outer(n - 1) }, { right, inner(n - 1) });
    // Fills the run still open at the end, and does nothing if there is none.
    fillRun();
}
