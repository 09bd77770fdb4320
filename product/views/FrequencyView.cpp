/*
 * Draws the equaliser graph and handles its mouse input. Value-tree changes drive it: a callback
 * updates an axis, a spectrum buffer or the filter overlays, drops the cached background if the
 * grid depends on the change, and asks for a repaint. Painting then maps the stored values through
 * the shared axes, from spectra at the back to band curves, their sum and the selection rectangle
 * in front. User actions write to the trees instead of the axes and come back through the same
 * callback. A periodic call to timerUpdate() moves the gain-range animation and the mouse guides.
 */
#include "product/views/FrequencyView.h"

#include "dvfx/core/SampleSanitiser.h"
#include "dvfx/gui/CurvePaths.h"
#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/views/FrequencyViewFilter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ids = dvfx::ids;

namespace
{
// The order pre, post, dynA, dynB is shared by this table, analyzerEnables, the buffer list in
// valueTreePropertyChanged() and the on[] flags in paint(). They are matched by index alone, so a
// reordering has to be made in all four.
const juce::Identifier* const spectrumChildren[] { &ids::anlzdatapre, &ids::anlzdatapost, &ids::anlzdatadyna,
                                                    &ids::anlzdatadynb };
const juce::Identifier* const analyzerEnables[] { &ids::analyzerpreenabled, &ids::analyzerpostenabled,
                                                   &ids::analyzerdynaenabled, &ids::analyzerdynbenabled };

// Band properties the curve is computed from: a change recomputes it at once, whether or not
// audio runs (which is what moves the band's time stamp).
bool isCurveInput(const juce::Identifier& p)
{
    for (const auto* id : { &ids::type, &ids::freq, &ids::gain, &ids::bw, &ids::poles, &ids::slope, &ids::bass,
                            &ids::middle, &ids::treble })
        if (p == *id)
            return true;
    return false;
}

// The shortest text of a number: 20 gives "20", 4.5 gives "4.5".
juce::String shortestText(float v)
{
    // to_chars writes no terminating null, so the string is built from the explicit length between
    // text and result.ptr.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), v);
    return juce::String(text, (size_t) (result.ptr - text));
}

// Milliseconds of a running counter, not the time of day: only the difference between two readings
// has a meaning, as in timerUpdate().
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

// Appends one line segment as a closed eight-point outline, 1 px wide with chamfered ends, so that
// a whole curve can be filled in one fillPath() call. The ends reach half a pixel beyond p0 and
// p1, which makes neighbouring segments overlap at their joint. From (0,0) to (6,0) the outline
// spans x -0.5 to 6.5 and y -0.5 to 0.5.
void addLineSegment(juce::Path& path, juce::Point<float> p0, juce::Point<float> p1)
{
    const auto delta = p1 - p0;
    const float squared = delta.x * delta.x + delta.y * delta.y;
    // Segments shorter than 0.1 px (squared 0.01) are dropped, which also keeps the division below
    // away from zero. The negated test rejects NaN as well, since every comparison with NaN is
    // false.
    if (! (squared >= 0.01f))
        return;
    const auto d = delta / std::sqrt(squared);
    const juce::Point<float> n { -d.y, d.x };
    path.startNewSubPath(p0 + n / 2.0f - d / 6.0f);
    path.lineTo(p0 + n / 6.0f - d / 2.0f);
    path.lineTo(p0 - n / 6.0f - d / 2.0f);
    path.lineTo(p0 - n / 2.0f - d / 6.0f);
    path.lineTo(p1 - n / 2.0f + d / 6.0f);
    path.lineTo(p1 - n / 6.0f + d / 2.0f);
    path.lineTo(p1 + n / 6.0f + d / 2.0f);
    path.lineTo(p1 + n / 2.0f + d / 6.0f);
    path.closeSubPath();
}

//==================================================================================================
FrequencyView::FrequencyView(dvfx::PluginEditor* owner)
    : dvfx::PluginComponent(owner), editor(*owner), gainAxis(levelAxis), spectrumAxis(leftLevelAxis)
{
    // The guides must exist before setSize() below: that call runs resized(), which tests only
    // levelGuide and then uses the markers of all three.
    levelGuide = std::make_unique<dvfx::GraphDisplayMouseGuide>(this, &spectrumAxis, true);
    gainGuide = std::make_unique<dvfx::GraphDisplayMouseGuide>(this, &gainAxis, true);
    frequencyGuide = std::make_unique<dvfx::GraphDisplayMouseGuide>(this, &frequencyAxis, false);

    setColors(getColor(ids::dispbackground.toString()), getColor(ids::dispruler.toString()));

    addAndMakeVisible(rangeButton);
    rangeButton.setButtonText(TRANS("20dB"));
    rangeButton.addListener(this);

    analyzerTree = editor.getTreeChild(ids::analyzer);
    // A ValueTree listener also hears changes in the child trees, so this one registration covers
    // both range children as well as the analyzer's own properties.
    analyzerTree.addListener(this);
    freqRangeTree = analyzerTree.getChildWithName(ids::freqrange);
    gainRangeTree = analyzerTree.getChildWithName(ids::gainrange);

    setSize(400, 200);

    // The stored state is applied by calling the listener by hand. The local copies are handles to
    // the same nodes, so the comparisons with the member trees still match. Each range handler
    // reads both ends, so one call per range is enough. The view has its size by now, which the
    // frequency points are computed from.
    auto freqRange = freqRangeTree;
    valueTreePropertyChanged(freqRange, ids::min);
    auto gainRange = gainRangeTree;
    valueTreePropertyChanged(gainRange, ids::max);
    auto analyzer = analyzerTree;
    // A new component is not visible yet, so this takes the branch that sets the gain range
    // directly, without an animation.
    valueTreePropertyChanged(analyzer, ids::filterviewrange);

    applyColorsToChildren(*this);
    // Set after applyColorsToChildren(), so that these colours are the ones that remain on the
    // button.
    rangeButton.setColour(juce::TextButton::buttonColourId,
                          getColor(ids::backgroundmiddle.toString()).withAlpha((juce::uint8) 153));
    rangeButton.setColour(juce::TextButton::textColourOffId, getColor(ids::dispruler.toString()));
    rangeButton.setColour(juce::TextButton::textColourOnId, getColor(ids::dispruler.toString()));
}

// Listeners go first, so no tree change can call into a view that is being taken apart. Overlays
// and guides were built with a pointer to this view or its axes, so they are released here while
// those members still exist, in reverse order of creation.
FrequencyView::~FrequencyView()
{
    filtersTree.removeListener(this);
    analyzerTree.removeListener(this);
    rangeButton.removeListener(this);
    while (! overlays.empty())
        overlays.pop_back();
    frequencyGuide.reset();
    gainGuide.reset();
    levelGuide.reset();
}

// Returns null for an index outside the current overlays, so callers have to test the result. The
// view keeps ownership.
FrequencyViewFilter* FrequencyView::getOverlay(int index) const
{
    return index >= 0 && index < (int) overlays.size() ? overlays[(size_t) index].get() : nullptr;
}

// Spectrum tilt in level units per octave for a menu index, applied by applyTilt(). An unknown
// index gives 0, which means no tilt.
float FrequencyView::tiltSlope(int index) noexcept
{
    static constexpr float slopes[] { 0.0f, 3.0103f, 4.51545f, 6.0206f };
    return index >= 0 && index < 4 ? slopes[index] : 0.0f;
}

//==================================================================================================
void FrequencyView::setAxisRange(dvfx::DisplayAxis& axis, double minimum, double maximum)
{
    // A range that is empty, reversed or has a NaN maximum is widened to 0.01 above the minimum,
    // so the scale never divides by a zero span: 15000 to 15000 becomes 15000 to 15000.01.
    // updateScale() has to follow every change of the ends, because the conversions use the
    // derived scale.
    axis.minimum = minimum;
    axis.maximum = maximum > minimum ? maximum : minimum + 0.01;
    axis.updateScale();
}

// Keeps the gain axis symmetric about 0 and records the shown value in animValue. timerUpdate()
// animates for as long as animValue differs from animTarget, so setting the axis without this
// function would leave the two out of step.
void FrequencyView::setGainRange(float v)
{
    animValue = v;
    setAxisRange(gainAxis, -(double) v, (double) v);
}

// A snapshot of handles to the band nodes. Writing through a copy reaches the real band, while the
// list being looped over stays the same even if a listener reacts to the write.
std::vector<juce::ValueTree> FrequencyView::currentBands() const
{
    std::vector<juce::ValueTree> bands;
    const auto filters = editor.getTreeChild(ids::filters);
    for (int i = 0; i < filters.getNumChildren(); ++i)
        bands.push_back(filters.getChild(i));
    return bands;
}

// Fills frequencyPoints with frequencies evenly spaced on a log scale, slightly fewer than one per
// pixel: a width of 400 gives 388. The first point is the axis minimum and the last stays one step
// short of the maximum. For 100 to 1600 Hz and 4 points the result is 100, 200, 400, 800.
void FrequencyView::rebuildFrequencyPoints()
{
    const auto lo = (float) frequencyAxis.minimum;
    const auto hi = (float) frequencyAxis.maximum;
    const int count = juce::jmax(0, (int) ((float) getWidth() * 0.97087383f + 0.5f));
    frequencyPoints.resize((size_t) count);
    const float log2Min = std::log2(lo);
    const float span = std::log2(hi / lo);
    for (int i = 0; i < count; ++i)
        frequencyPoints[(size_t) i] = std::exp2(log2Min + (float) i * span / (float) count);
}

//==================================================================================================
void FrequencyView::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    for (int i = 0; i < 4; ++i)
        if (tree.hasType(*spectrumChildren[i]))
        {
            // Other properties of a spectrum node are ignored. Returning here also keeps them from
            // the tree comparisons further down.
            if (property != ids::vd)
                return;
            dvfx::AlignedBuffer<float>* buffers[] { &spectrumPre, &spectrumPost, &spectrumDynA, &spectrumDynB };
            // paint() holds the same lock while it reads the buffers, so a frame is never replaced
            // halfway through drawing. A value that is not binary leaves the previous frame in
            // place.
            const juce::ScopedLock lock(spectrumLock);
            if (const auto* block = tree.getProperty(ids::vd).getBinaryData())
            {
                auto& buffer = *buffers[i];
                // Only whole floats count: a block of 10 bytes yields 2 values and the rest is
                // dropped. An empty block gives an empty buffer, which the drawing code skips.
                const int n = (int) (block->getSize() / sizeof(float));
                buffer.resize(n);
                if (n > 0)
                    std::memcpy(buffer.data, block->getData(), (size_t) n * sizeof(float));
            }
            repaint();
            return;
        }

    if (tree == analyzerTree)
    {
        // paintGrid() adds the spectrum level grid only while at least one of these switches is
        // on, so the cached grid is outdated once one changes.
        for (const auto* enable : analyzerEnables)
            if (property == *enable)
                dropCachedBackground();

        if (property == ids::filterviewrange)
        {
            float v = (float) (double) tree.getProperty(ids::filterviewrange, 20.0);
            if (! std::isfinite(v))
                v = 20.0f; // a damaged state: the default range rather than an endless animation
            if (isVisible())
            {
                // The animation starts from the range shown now, not from the previous target, so
                // a second change during a running animation continues without a jump.
                // timerUpdate() does the rest, including the overlay updates.
                animStart = (float) gainAxis.maximum;
                animTarget = v;
                animStartMs = nowMs();
            }
            else
            {
                // While hidden there is nothing to animate: start, target and axis all take the
                // new value at once, so timerUpdate() finds no difference later.
                animStart = animTarget = v;
                animStartMs = 0.0;
                setGainRange(v);
                dropCachedBackground();
            }
            const auto text = shortestText(v) + "dB";
            if (rangeButton.getButtonText() != text)
                rangeButton.setButtonText(text);
        }
        repaint();
    }
    else if (tree == freqRangeTree)
    {
        auto lo = (double) tree.getProperty(ids::min);
        auto hi = (double) tree.getProperty(ids::max);
        // The logarithmic axis needs a positive minimum; a damaged state may hold anything.
        const double rangeLo = dvfx::pr::frequency.getMinimum(), rangeHi = dvfx::pr::frequency.getMaximum();
        lo = std::isfinite(lo) ? juce::jlimit(rangeLo, rangeHi, lo) : 50.0;
        hi = std::isfinite(hi) ? juce::jlimit(rangeLo, rangeHi, hi) : 15000.0;
        // Both ends are clamped one by one, so they may still be equal or reversed; setAxisRange()
        // settles that. The points are rebuilt from the new axis before the overlays are told to
        // update.
        setAxisRange(frequencyAxis, lo, hi);
        rebuildFrequencyPoints();
        updateFilterOverlays(true);
        dropCachedBackground();
        repaint();
    }
    else if (tree == gainRangeTree)
    {
        auto lo = (double) tree.getProperty(ids::min);
        auto hi = (double) tree.getProperty(ids::max);
        // Only non-finite ends are replaced, by -80 and 0. Unlike the frequencies they are not
        // clamped, since this axis accepts negative values and zero.
        setAxisRange(spectrumAxis, std::isfinite(lo) ? lo : -80.0, std::isfinite(hi) ? hi : 0.0);
        updateFilterOverlays(true);
        dropCachedBackground();
        repaint();
    }
    else if (tree.hasType(ids::filter))
    {
        // Any band property gets the light update of all overlays. A property that shapes the
        // curve also forces a full update, but only for the overlay bound to the changed band.
        updateFilterOverlays(false);
        if (isCurveInput(property))
            for (auto& overlay : overlays)
                if (overlay->getBandTree() == tree)
                    overlay->update(true);
    }
}

// Brings the overlays in line with the band list and can be called at any time. The first call
// creates them; later calls resize, rebind and update the existing ones. `full` is passed on to
// each overlay's update().
void FrequencyView::updateFilterOverlays(bool full)
{
    while ((int) overlays.size() < numOverlays)
    {
        overlays.push_back(std::make_unique<FrequencyViewFilter>(this));
        addAndMakeVisible(*overlays.back());
    }

    const auto filters = editor.getTreeChild(ids::filters);
    // ValueTree compares by node identity, so this is true when the filters node has been replaced
    // by another, even one with equal content. The listener then moves to the new node; otherwise
    // changes of its bands would go unheard.
    if (filters != filtersTree)
    {
        filtersTree.removeListener(this);
        filtersTree = filters;
        filtersTree.addListener(this);
    }

    const auto bands = currentBands();
    for (int i = 0; i < numOverlays; ++i)
    {
        auto& overlay = *overlays[(size_t) i];
        overlay.setBounds(getLocalBounds());
        // Overlays beyond the last band are bound to an invalid tree. Its properties read as
        // empty, so drawBandSum() sees such an overlay as neither enabled nor selected.
        const auto bandTree = i < (int) bands.size() ? bands[(size_t) i] : juce::ValueTree();
        overlay.bindToBand(bandTree);
        overlay.update(full);
    }
}

// Sets the selection of every band but `except` and returns how many changed. An invalid `except`
// matches no band, so mouseDown() passes {} to reach them all. Bands already in the wanted state
// are neither written nor counted.
int FrequencyView::setBandsSelected(const juce::ValueTree& except, bool selected)
{
    int changed = 0;
    for (auto b : currentBands())
        if (b != except && (bool) b.getProperty(ids::selected) != selected)
        {
            b.setProperty(ids::selected, selected, &editor.getUndoManager());
            ++changed;
        }
    return changed;
}

//==================================================================================================
void FrequencyView::timerUpdate()
{
    if (animValue != animTarget)
    {
        // 0.004 per millisecond makes the animation last 250 ms. From 10 to 20 dB, after 100 ms, t
        // is 0.4 and the axis shows 14. The clamp holds the target once a tick comes later than
        // that.
        const double t = juce::jlimit(0.0, 1.0, (nowMs() - animStartMs) * 0.004);
        setGainRange(animStart + (animTarget - animStart) * (float) t);
        updateFilterOverlays(true);
        dropCachedBackground();
        repaint();
    }

    for (auto* guide : { levelGuide.get(), gainGuide.get(), frequencyGuide.get() })
        if (guide->updatePending)
            guide->applyPendingUpdate();

    // The latch ends when Shift is released. This polls the keyboard, so it also works when the
    // release sends no event to this view.
    if (shiftDragLatch && ! juce::ModifierKeys::getCurrentModifiers().isShiftDown())
        shiftDragLatch = false;
}

// Moves the guides and applies the result at once instead of leaving it to the next timerUpdate().
void FrequencyView::updateMouseGuides()
{
    for (auto* guide : { levelGuide.get(), gainGuide.get(), frequencyGuide.get() })
        if (guide != nullptr)
        {
            guide->updatePosition();
            guide->applyPendingUpdate();
        }
}

// Shifts the shown frequency range by 5% of its span while x lies in the left or right margin, and
// tells whether it was there. With width 400 and margin 16, x from 16 to 384 does nothing. The
// vertical arguments are unused. The return value is true even when the range already touches its
// limit and cannot move.
bool FrequencyView::autoScroll(int x, int, int marginX, int)
{
    if (x >= marginX && x <= getWidth() - marginX)
        return false;

    // The shift is done on the 0 to 1 scale of the parameter range, not in Hz, so the span stays
    // constant on that scale. Example: 0.20 to 0.60 scrolled right becomes 0.22 to 0.62.
    const auto& range = dvfx::pr::frequency;
    float lo = range.convertTo0to1((float) frequencyAxis.minimum);
    float hi = range.convertTo0to1((float) frequencyAxis.maximum);
    if (hi < lo)
        lo = hi;
    const float step = (hi - lo) * 0.05f;
    if (x < marginX)
    {
        lo -= step;
        hi -= step;
        if (lo < 0.0f)
        {
            // At a limit the overshoot is given back to the other end, so the view stops instead
            // of shrinking: 0.01 to 0.41 scrolled left gives -0.01 to 0.39, corrected to 0 to
            // 0.40.
            hi -= lo;
            lo = 0.0f;
        }
    }
    else
    {
        lo += step;
        hi += step;
        if (hi > 1.0f)
        {
            lo -= hi - 1.0f;
            hi = 1.0f;
        }
    }
    // Scrolling is a view change, not an edit: it stays out of the undo history.
    freqRangeTree.setProperty(ids::min, (double) range.convertFrom0to1(lo), nullptr);
    // Each of the two writes runs the range listener on its own. In between, the axis has the new
    // minimum and the old maximum, which stay in order because the shift is only a twentieth of
    // the span.
    freqRangeTree.setProperty(ids::max, (double) range.convertFrom0to1(hi), nullptr);
    return true;
}

//==================================================================================================
void FrequencyView::resized()
{
    rangeButton.setBounds(getWidth() - 34, 2, 32, 16);

    const auto h = (float) getHeight();
    for (auto* axis : { &gainAxis, &spectrumAxis })
    {
        // Level axes start at the bottom, so a higher level has a smaller y: at height 200 the
        // minimum lies at 196.5 and the maximum at 4.5.
        axis->pixelStart = h - 3.5f;
        axis->pixelEnd = 4.5f;
        axis->updateScale();
    }
    frequencyAxis.pixelStart = 0.0f;
    frequencyAxis.pixelEnd = (float) getWidth();
    frequencyAxis.updateScale();

    updateFilterOverlays(true);

    // The markers keep their position along their own axis and are only pinned to the edge: level
    // left, gain right, frequency at the bottom.
    if (levelGuide != nullptr)
    {
        auto& level = *levelGuide->marker;
        level.setBounds(0, level.getY(), 20, 12);
        auto& gain = *gainGuide->marker;
        gain.setBounds(getWidth() - 20, gain.getY(), 20, 12);
        auto& frequency = *frequencyGuide->marker;
        frequency.setBounds(frequency.getX(), getHeight() - 13, 28, 13);
    }
    dropCachedBackground();
}

void FrequencyView::paintGrid(juce::Graphics& g)
{
    drawFrequencyGrid(g);
    drawLevelGrid(g, &gainAxis, gridLines ? 10 : 1, gridLines);
    // One enabled spectrum is enough for the level grid, and the break keeps it from being drawn
    // once per spectrum.
    for (const auto* enable : analyzerEnables)
        if ((bool) analyzerTree.getProperty(*enable))
        {
            drawLevelGrid(g, &spectrumAxis, 0, false);
            break;
        }
}

void FrequencyView::paint(juce::Graphics& g)
{
    paintGraph(g);

    const auto w = (float) getWidth();
    const float zero = gainAxis.valueToPixel(0.0);
    g.setColour(getColor(ids::dispruler.toString()));
    g.fillRect(juce::Rectangle<float>(0.0f, zero - 0.125f, w, 0.25f));

    bool on[4];
    for (int i = 0; i < 4; ++i)
        on[i] = (bool) analyzerTree.getProperty(*analyzerEnables[i]);
    const auto in = getColor(ids::signalin.toString());
    const auto out = getColor(ids::signalout.toString());
    const auto inOut = getColor(ids::signalinout.toString());

    {
        // Held for all the spectrum drawing, because the draw functions read the buffers directly.
        // The listener waits meanwhile before it stores a new frame.
        const juce::ScopedLock lock(spectrumLock);
        if (on[0] && on[1])
            drawSpectrumPair(g, spectrumPre, spectrumPost, in, out, inOut);
        else if (on[0])
            drawSpectrum(g, spectrumPre, in);
        else if (on[1])
            drawSpectrum(g, spectrumPost, out);
        if (on[2])
            drawSpectrumLine(g, spectrumDynA, getColor(ids::signalenv.toString()));
        if (on[3])
            drawSpectrumLine(g, spectrumDynB, getColor(ids::signalenv2.toString()));
    }

    drawBandSum(g);

    if (dragging)
    {
        // The rectangle is stored as frequency and gain and converted on each paint, so its anchor
        // stays on the same frequency while the view scrolls under it.
        const float x0 = frequencyAxis.valueToPixel(dragAnchor.first);
        const float x1 = frequencyAxis.valueToPixel(dragPoint.first);
        const float y0 = gainAxis.valueToPixel(dragAnchor.second);
        const float y1 = gainAxis.valueToPixel(dragPoint.second);
        const juce::Rectangle<float> band(juce::jmin(x0, x1), juce::jmin(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
        g.setColour(getColor(ids::displaydragrect.toString()));
        g.fillRect(band);
        g.setColour(getColor(ids::displaydragrectframe.toString()));
        g.drawRect(band, 0.75f);
    }
}

//==================================================================================================
int FrequencyView::toPixels(const dvfx::AlignedBuffer<float>& values, dvfx::AlignedBuffer<float>& pixels)
{
    const int n = values.size;
    if (n < 1)
        return 0;
    // The result goes to a scratch buffer, so tilt and averaging can change it without touching
    // the stored spectrum. An empty spectrum returns 0 and leaves the scratch buffer as it was, so
    // callers must stop on 0.
    pixels.resize(n);
    spectrumAxis.valuesToPixels(values.data, pixels.data, n);
    dvfx::sanitiseSamples(pixels.data, n, 1000.0f);
    return n;
}

// Tilts a spectrum around 1 kHz by shifting its pixels, and does the same to `second` if given.
// `step` is the width of one value in pixels and has to match the spacing used for drawing.
void FrequencyView::applyTilt(float step, float* pixels, float* second, int n)
{
    const float s = tiltSlope(analyzerTree.isValid() ? (int) analyzerTree.getProperty(ids::analyzertilt) : 0);
    if (s == 0.0f)
        return;
    // inverseScale turns a horizontal pixel distance into octaves, the slope turns octaves into
    // level, and the spectrum scale turns level into vertical pixels. 9.9657841 is log2(1000), so
    // x1k is the pixel of 1 kHz, where the offset is 0. With a slope of 3.0103, the value at 2 kHz
    // is raised by 3.0103 and the one at 500 Hz lowered by as much.
    const auto c = (float) ((double) s * frequencyAxis.inverseScale * spectrumAxis.scale);
    const auto x1k = (float) ((9.9657841 - frequencyAxis.log2Minimum) * frequencyAxis.scale + (double) frequencyAxis.pixelStart);
    for (int i = 0; i < n; ++i)
    {
        const float offset = ((float) i * step - x1k) * c;
        pixels[i] += offset;
        if (second != nullptr)
            second[i] += offset;
    }
}

void FrequencyView::drawSpectrum(juce::Graphics& g, const dvfx::AlignedBuffer<float>& values, juce::Colour colour)
{
    const int n = toPixels(values, pixelsA);
    if (n < 1 || g.getClipBounds().isEmpty())
        return;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const float step = w / (float) n;
    applyTilt(step, pixelsA.data, nullptr, n);

    const float* p = pixelsA.data;
    scratchPath.clear();
    scratchPath.preallocateSpace(3 * (n + 6));
    // The outline runs 1 px outside the view on the left, right and bottom, so the edges of the
    // filled area stay out of sight. The last value sits at (n - 1) * step, short of the right
    // edge, and is therefore extended level to w + 1.
    scratchPath.startNewSubPath(-1.0f, h + 1.0f);
    scratchPath.lineTo(-1.0f, p[0]);
    scratchPath.lineTo(0.0f, p[0]);
    for (int i = 1; i < n; ++i)
        scratchPath.lineTo((float) i * step, p[i]);
    scratchPath.lineTo(w + 1.0f, p[n - 1]);
    scratchPath.lineTo(w + 1.0f, h + 1.0f);
    scratchPath.closeSubPath();
    g.setColour(colour);
    g.fillPath(scratchPath);
}

// Closes and fills the area between the two spectra. regionPath already holds the upper edge from
// left to right; appending collectedPoints backwards returns along the lower edge. Both are
// emptied afterwards, so the next region must begin with its own startNewSubPath().
void FrequencyView::fillRegion(juce::Graphics& g, int state, juce::Colour inputLouder, juce::Colour outputLouder)
{
    for (auto it = collectedPoints.rbegin(); it != collectedPoints.rend(); ++it)
        regionPath.lineTo(*it);
    regionPath.closeSubPath();
    g.setColour(state < 0 ? inputLouder : outputLouder);
    g.fillPath(regionPath);
    regionPath.clear();
    collectedPoints.clear();
}

void FrequencyView::drawSpectrumPair(juce::Graphics& g, const dvfx::AlignedBuffer<float>& input,
                                     const dvfx::AlignedBuffer<float>& output, juce::Colour inputLouder,
                                     juce::Colour outputLouder, juce::Colour both)
{
    const int na = toPixels(input, pixelsA);
    const int nb = toPixels(output, pixelsB);
    const int n = juce::jmin(na, nb);
    if (n < 1 || g.getClipBounds().isEmpty())
        return;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const float step = w / (float) n;
    float* a = pixelsA.data;
    float* b = pixelsB.data;
    applyTilt(step, a, b, n);

    // -1: input louder (higher up, the smaller pixel), +1: output louder, 0: the same within 0.25 px.
    const auto stateOf = [a, b](int i) {
        if (std::abs(a[i] - b[i]) <= 0.25f)
            return 0;
        return a[i] < b[i] ? -1 : 1;
    };

    scratchPath.clear();
    scratchPath.preallocateSpace(3 * (n + 8));
    regionPath.clear();
    collectedPoints.clear();
    collectedPoints.reserve((size_t) n + 2);

    // One walk builds two things: scratchPath follows the lower curve throughout and becomes the
    // area common to both spectra, while each stretch where one is louder becomes a region between
    // the curves, filled as soon as it ends. `state` tells which kind of stretch is open, 0
    // meaning none.
    int state = stateOf(0);
    scratchPath.startNewSubPath(-1.0f, h + 1.0f);
    scratchPath.lineTo(-1.0f, juce::jmax(a[0], b[0]));
    scratchPath.lineTo(0.0f, juce::jmax(a[0], b[0]));
    if (state != 0)
    {
        regionPath.startNewSubPath(0.0f, juce::jmin(a[0], b[0]));
        collectedPoints.push_back({ 0.0f, juce::jmax(a[0], b[0]) });
    }

    for (int i = 1; i < n; ++i)
    {
        const int now = stateOf(i);
        // Both curves are set to their mean, for example 10.0 and 10.2 to 10.1, so that a region
        // ending or starting here closes in a single point. The next step reads this value back as
        // its previous one.
        if (now == 0)
            a[i] = b[i] = 0.5f * (a[i] + b[i]);
        const float x = (float) i * step;
        const float upper = juce::jmin(a[i], b[i]);
        const float lower = juce::jmax(a[i], b[i]);

        if (now != 0 && now == state)
        {
            regionPath.lineTo(x, upper);
            collectedPoints.push_back({ x, lower });
        }
        else if (state == 0 && now != 0)
        {
            const float previousX = (float) (i - 1) * step;
            regionPath.startNewSubPath(previousX, juce::jmax(a[i - 1], b[i - 1]));
            regionPath.lineTo(x, upper);
            collectedPoints.push_back({ x, lower });
        }
        else if (state != 0 && now == 0)
        {
            regionPath.lineTo(x, lower);
            fillRegion(g, state, inputLouder, outputLouder);
        }
        else if (state != 0 && now != 0)
        {
            // The louder side changes between two values, so the open region ends at the crossing
            // and the next begins there. Inputs 10 then 20 against outputs 12 then 16 cross a
            // third of the way along, at y 13.33. scratchPath takes in the crossing too, or the
            // common area would cut across the corner.
            const float previousX = (float) (i - 1) * step;
            const juce::Line<float> outputSegment({ previousX, b[i - 1] }, { x, b[i] });
            const juce::Line<float> inputSegment({ previousX, a[i - 1] }, { x, a[i] });
            juce::Point<float> crossing;
            if (outputSegment.intersects(inputSegment, crossing))
            {
                scratchPath.lineTo(crossing);
                regionPath.lineTo(crossing);
                fillRegion(g, state, inputLouder, outputLouder);
                regionPath.startNewSubPath(crossing);
            }
            regionPath.lineTo(x, upper);
            collectedPoints.push_back({ x, lower });
        }
        scratchPath.lineTo(x, lower);
        state = now;
    }

    const float lastLower = juce::jmax(a[n - 1], b[n - 1]);
    // A region still open at the right end is carried to w + 1, like the common area, and filled
    // now.
    if (state != 0)
    {
        regionPath.lineTo(w + 1.0f, juce::jmin(a[n - 1], b[n - 1]));
        regionPath.lineTo(w + 1.0f, lastLower);
        fillRegion(g, state, inputLouder, outputLouder);
    }

    scratchPath.lineTo(w + 1.0f, lastLower);
    scratchPath.lineTo(w + 1.0f, h + 1.0f);
    scratchPath.closeSubPath();
    g.setColour(both);
    g.fillPath(scratchPath);
}

void FrequencyView::drawSpectrumLine(juce::Graphics& g, const dvfx::AlignedBuffer<float>& values, juce::Colour colour)
{
    const int n = toPixels(values, pixelsA);
    // A line needs two values, so a single one draws nothing here, whereas drawSpectrum() would
    // show it as a flat area.
    if (n < 2 || g.getClipBounds().isEmpty())
        return;
    const float step = (float) getWidth() / (float) n;
    applyTilt(step, pixelsA.data, nullptr, n);

    scratchPath.clear();
    scratchPath.preallocateSpace(27 * n);
    for (int i = 1; i < n; ++i)
        addLineSegment(scratchPath, { (float) (i - 1) * step, pixelsA[i - 1] }, { (float) i * step, pixelsA[i] });
    g.setColour(colour);
    g.fillPath(scratchPath);
}

void FrequencyView::drawBandSum(juce::Graphics& g)
{
    for (auto& overlay : overlays)
        overlay->drawResponse(g);

    // One pair per frequency point, added up by index. The smaller of the two sizes limits the
    // loop below, so a response of another length cannot run past the end.
    bandSum.assign(frequencyPoints.size(), { 0.0f, 0.0f });
    bool anySelected = false;
    for (auto& overlay : overlays)
    {
        const auto band = overlay->getBandTree();
        // Read before the enabled test, so a selected band that is switched off still counts as a
        // selection.
        anySelected = anySelected || (bool) band.getProperty(ids::selected);
        const auto& response = overlay->getResponse();
        if (response.empty() || ! (bool) band.getProperty(ids::enabled))
            continue;
        // A band with a non-zero stereo mode counts half. The second value is also kept from
        // falling below the first: (3, 6) at full weight plus (4, 4) at half gives (5, 8).
        const float weight = (int) band.getProperty(ids::stereomode, 0) != 0 ? 0.5f : 1.0f;
        const size_t count = juce::jmin(response.size(), bandSum.size());
        for (size_t l = 0; l < count; ++l)
        {
            auto& sum = bandSum[l];
            sum.first += weight * response[l].first;
            sum.second = juce::jmax(sum.second + weight * response[l].second, sum.first);
        }
    }

    sumOutline.clear();
    sumArea.clear();
    sumCentre.clear();
    dvfx::buildMinMaxBandPaths(bandSum, sumOutline, sumArea, sumCentre, *this, 2.5f);
    const auto centre = getColor(ids::channelcenter.toString());
    // The area under the sum is filled only while no band is selected; the outline is drawn in
    // both cases.
    if (! anySelected)
    {
        g.setColour(centre.withAlpha((juce::uint8) 102));
        g.fillPath(sumArea);
    }
    g.setColour(centre);
    g.fillPath(sumOutline);
}

//==================================================================================================
void FrequencyView::mouseDown(const juce::MouseEvent& e)
{
    dragAnchor = { (float) frequencyAxis.pixelToValue((float) e.x), (float) gainAxis.pixelToValue((float) e.y) };
    dragging = false;
    bandsAtDragStart.clear();
    // Without Shift, a press clears the selection and the drag starts from nothing. With Shift,
    // the bands selected now are remembered, and mouseDrag() keeps them selected whatever the
    // rectangle covers.
    if (! e.mods.isShiftDown())
        setBandsSelected({}, false);
    else
        for (const auto& b : currentBands())
            if ((bool) b.getProperty(ids::selected))
                bandsAtDragStart.add(b);
}

void FrequencyView::mouseDrag(const juce::MouseEvent& e)
{
    // Movements of up to 2 px from the press count as a click and do not select by rectangle.
    if (juce::roundToInt(e.getDistanceFromDragStart()) > 2)
    {
        dragPoint = { (float) frequencyAxis.pixelToValue((float) e.x), (float) gainAxis.pixelToValue((float) e.y) };
        repaint();
        dragging = true;
        const float fLow = juce::jmin(dragAnchor.first, dragPoint.first), fHigh = juce::jmax(dragAnchor.first, dragPoint.first);
        const float gLow = juce::jmin(dragAnchor.second, dragPoint.second), gHigh = juce::jmax(dragAnchor.second, dragPoint.second);
        for (auto b : currentBands())
        {
            const auto f = (float) (double) b.getProperty(ids::freq);
            const auto gain = (float) (double) b.getProperty(ids::gain);
            // The lower bounds are inclusive and the upper ones exclusive. The selection is worked
            // out anew on every drag event, so a band the rectangle has left again is deselected
            // unless it was in bandsAtDragStart.
            const bool inside = fLow <= f && f < fHigh && gLow <= gain && gain < gHigh;
            b.setProperty(ids::selected, bandsAtDragStart.contains(b) || inside, &editor.getUndoManager());
        }
    }
    // Runs even below the drag threshold. The range it writes is in effect by the next event,
    // which then converts the mouse position with the moved axis.
    autoScroll(e.x, e.y, 16, 10);
}

void FrequencyView::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
    bandsAtDragStart.clear();
    repaint();
}

bool FrequencyView::keyPressed(const juce::KeyPress& key)
{
    // The B key turns a handle drag into a bandwidth drag: it must not reach the host.
    return key.getKeyCode() == 98;
}

void FrequencyView::modifierKeysChanged(const juce::ModifierKeys& modifiers)
{
    // Only an overlay whose handle is being held needs the change, so that a drag in progress can
    // respond to a modifier without a mouse move.
    for (auto& overlay : overlays)
        if (overlay->getPressedHandle() != nullptr)
            overlay->modifierKeysChanged(modifiers);
}

void FrequencyView::buttonClicked(juce::Button* button)
{
    if (button == &rangeButton)
        showRangeMenu();
}

void FrequencyView::showRangeMenu()
{
    // The tick needs an exact match, so a stored range other than 10, 20 or 40 leaves all three
    // items unticked.
    const auto current = (float) (double) analyzerTree.getProperty(ids::filterviewrange);
    static constexpr float choices[] { 10.0f, 20.0f, 40.0f };
    juce::PopupMenu menu;
    menu.addSectionHeader("Filter View Range");
    for (int i = 0; i < 3; ++i)
        menu.addItem(i + 1, juce::String((int) choices[i]) + juce::String::fromUTF8("\xe2\x80\x89") + "dB", true,
                     current == choices[i]);

    // The menu returns at once and reports later, when the view may already be gone; the safe
    // pointer is null then. A dismissed menu reports 0, and item ids start at 1, hence
    // choices[result - 1].
    const juce::Component::SafePointer<FrequencyView> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&rangeButton).withParentComponent(&editor),
                       [self](int result) {
                           if (self == nullptr || result < 1 || result > 3)
                               return;
                           // Only the tree is written here. The property listener then updates the
                           // button text and starts the animation, just as it does after an undo.
                           self->analyzerTree.setProperty(ids::filterviewrange, (double) choices[result - 1],
                                                          &self->editor.getUndoManager());
                       });
}
