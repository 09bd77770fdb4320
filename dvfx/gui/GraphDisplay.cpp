/*
 * Draws a graph's background, grid, edge lines and labels, directly or through a cached image.
 * paintGraph() empties the two queues and calls the virtual paintGrid(), whose implementations add
 * entries through addAxisMark(); drawEdgeLines() then paints the background and everything queued.
 * The cached image is rebuilt when it is absent or its size in physical pixels changes, so any
 * other change to the grid's look needs dropCachedBackground() before the repaint.
 */
#include "dvfx/gui/GraphDisplay.h"

#include "dvfx/gui/Fonts.h"
#include "dvfx/gui/PathShapes.h"
#include "dvfx/gui/PluginComponent.h"
#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/ColourIds.h"

#include <algorithm>
#include <cmath>

namespace dvfx
{
namespace
{
constexpr int rightJustified = juce::Justification::right;
constexpr int leftJustified = juce::Justification::left;

// Whether placement `code` puts marks along the horizontal axis (its extent is the area's width).
bool isAlongHorizontalAxis(int code) noexcept
{
    // Must agree with the switch in addAxisMark(): these codes use the pixel position as x, the
    // others as y.
    return (code >= 2 && code <= 7) || code == 11;
}

// The display's top-left corner in the coordinates of the editor it sits in (or of its top-level
// component): the grid image is aligned to whole physical pixels of that space.
juce::Point<float> positionInEditor(juce::Component& display)
{
    juce::Component* space = nullptr;
    for (auto* c = display.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<PluginEditor*>(c) != nullptr)
        {
            space = c;
            break;
        }
    if (space == nullptr)
        space = display.getTopLevelComponent();
    // A display that is itself the top-level component has no offset.
    if (space == &display)
        return {};
    return space->getLocalPoint(&display, juce::Point<float>());
}
} // namespace

GraphDisplay::GraphDisplay()
{
    setSize(600, 400);
    setOpaque(true);
}

GraphDisplay::~GraphDisplay() = default;

bool GraphDisplay::autoScroll(int, int, int, int)
{
    return false;
}

void GraphDisplay::paintBackground(juce::Graphics& g)
{
    // A fully transparent colour paints nothing and leaves what lies beneath.
    if (backgroundColour.getAlpha() == 0)
        return;
    juce::Graphics::ScopedSaveState state(g);
    g.setColour(backgroundColour);
    g.fillAll();
}

void GraphDisplay::paintGrid(juce::Graphics&) {}

void GraphDisplay::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
}

void GraphDisplay::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Equal deltas go to the vertical target. Without a target the event ends here, as it is not
    // passed to the parent.
    auto& target = std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? horizontalWheelTarget : verticalWheelTarget;
    if (auto* c = target.get())
        c->mouseWheelMove(e, wheel);
}

void GraphDisplay::setColors(juce::Colour background, juce::Colour label)
{
    backgroundColour = background;
    labelColour = label;
    // The colours are baked into the image, so a repaint alone would show the old ones.
    dropCachedBackground();
    repaint();
}

void GraphDisplay::setEdgeLines(bool left, bool right, bool bottom)
{
    leftEdgeLine = left;
    rightEdgeLine = right;
    bottomEdgeLine = bottom;
    topEdgeLine = false;
    repaint();
}

void GraphDisplay::dropCachedBackground()
{
    cachedBackground.reset();
}

void GraphDisplay::paintGraph(juce::Graphics& g)
{
    if (! cacheBackground)
    {
        // addAxisMark() appends, so without clearing, the marks of earlier paints would be drawn
        // again and the lists would keep growing.
        labels.clear();
        marks.clear();
        paintGrid(g);
        drawEdgeLines(g);
        return;
    }

    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto origin = positionInEditor(*this);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Counts every physical pixel the display touches, even partly: x = 10.5, width 100 and scale
    // 1.5 span 15.75 to 165.75, so pixels 15 to 166, which is 151.
    const int iw = (int) std::ceil((origin.x + w) * s) - (int) std::floor(origin.x * s);
    const int ih = (int) std::ceil((origin.y + h) * s) - (int) std::floor(origin.y * s);
    if (iw <= 0 || ih <= 0)
        return;

    if (cachedBackground == nullptr || cachedBackground->getWidth() != iw || cachedBackground->getHeight() != ih)
    {
        // Over an opaque background the image needs no alpha: JUCE's software renderer copies an
        // RGB image several times faster than it blends an ARGB one, which would cost more than
        // drawing the grid itself (bench/GraphDisplayBench.cpp).
        const auto format = backgroundColour.isOpaque() ? juce::Image::RGB : juce::Image::ARGB;
        cachedBackground = std::make_unique<juce::Image>(format, iw, ih, true);
        juce::Graphics ig(*cachedBackground);
        // Scales to physical pixels and shifts by the fraction lost to floor(), 0.75 in the
        // example above, so lines fall on the same pixel positions as in the editor.
        ig.addTransform(juce::AffineTransform::scale(s).translated(origin.x * s - std::floor(origin.x * s),
                                                                    origin.y * s - std::floor(origin.y * s)));
        if (backgroundColour.getAlpha() != 0)
        {
            ig.setColour(backgroundColour);
            ig.fillAll();
        }
        labels.clear();
        marks.clear();
        paintGrid(ig);
        drawEdgeLines(ig);
    }

    if (g.isClipEmpty())
        return;
    juce::Graphics::ScopedSaveState state(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    // With edges on whole pixels this undoes the scale exactly: 100 units at scale 2 are 200
    // pixels drawn at 0.5. The image then maps one to one and low resampling quality costs
    // nothing.
    g.drawImageTransformed(*cachedBackground, juce::AffineTransform::scale(w / (float) iw, h / (float) ih));
}

// Turns an axis value into a rectangle and an optional label box and queues both; nothing is drawn
// yet, and g merely supplies the pixel scale. The placement code selects the edge or direction.
// For codes 0 to 3, 11 and 13 the length is the size of a tick; for the others, which draw lines
// across the display, it is the amount by which the line is shortened.
void GraphDisplay::addAxisMark(juce::Graphics& g, DisplayAxis* axis, float value, const juce::String& text,
                               const float& length, const int& placement, const juce::Colour& colour)
{
    // Written as a negation so that a NaN value is dropped too.
    if (axis == nullptr || ! ((double) value >= axis->minimum && (double) value <= axis->maximum))
        return;

    const double v = value;
    float p = 0.0f;
    axis->valuesToPixels(&v, &p, 1);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Snaps to physical pixels so thin marks look alike: 10.7 becomes 10 at scale 1 and 10.5 at
    // scale 2. Other scales keep the exact position.
    if (scale == 1.0f)
        p = std::floor(p);
    else if (scale == 2.0f)
        p = std::floor(2.0f * p) / 2.0f;

    // Without a plot area of its own the whole component counts.
    const auto area = plotArea.getWidth() > 0.0f ? plotArea : getLocalBounds().toFloat();
    const float ax = area.getX(), ay = area.getY(), aw = area.getWidth(), ah = area.getHeight();
    const float extent = isAlongHorizontalAxis(placement) ? aw : ah;
    // Marks within one pixel of either end are dropped, so on an extent of 200 a value at exactly
    // 0 or 200 gets neither line nor label.
    if (! (p > 1.0f && p < extent - 1.0f) || placement < 0 || placement > 13)
        return;

    const auto W = (float) getWidth();
    const float S = labelSize;
    const float L = length;
    // Mixes 60 % of the display background into the colour, so long grid lines stay fainter than
    // ticks and labels.
    const auto D = colour.interpolatedWith(findColorFor(this, ids::dispbackground.toString()), 0.6f);
    const float axisEnd = std::max(axis->pixelStart, axis->pixelEnd);

    juce::Rectangle<float> mark, box;
    juce::Colour markColour = colour;
    int justification = leftJustified;
    bool hasLabel = true;
    switch (placement)
    {
        case 0:
            mark = { 0.0f, p, L, 0.375f };
            box = { 0.0f, p + 0.5f, S, 10.0f };
            justification = rightJustified;
            break;
        case 1:
            // The label box reaches 10.5 px below the mark; this close to the bottom the mark is
            // left out together with its label.
            if (! (p < axisEnd - 8.0f))
                return;
            mark = { W - L, p, L, 0.375f };
            box = { W - S, p + 0.5f, S, 10.0f };
            break;
        case 2:
            mark = { p, 0.0f, 0.375f, L };
            box = { p + 1.0f, 5.0f, 32.0f, 10.0f };
            break;
        case 3:
            mark = { p, ah - L, 0.375f, L };
            box = { p + 2.0f, ah - 14.0f, 32.0f, 10.0f };
            break;
        case 4:
        case 6:
            // Keeps lines out of the label column of width S at the right, and for code 6 at the
            // left too: with W = 400 and S = 30, code 6 accepts 32 < p < 370.
            if (! (p < W - S) || (placement == 6 && ! (p > S + 2.0f)))
                return;
            mark = { p, 0.0f, 0.75f, ah - L };
            markColour = D;
            box = { p + 2.0f, ah - 10.0f, 32.0f, 10.0f };
            break;
        case 5:
        case 7:
            if (placement == 7 && ! (p > S + 2.0f && p < W - S))
                return;
            mark = { p, ay, 0.4f, ah - L };
            markColour = D;
            box = { p + 2.0f, ah - 10.0f, 32.0f, 10.0f };
            break;
        case 8:
            if (! (p < axisEnd - 8.0f))
                return;
            mark = { 0.0f, std::floor(p - 0.5f), W - L, 0.75f };
            markColour = D;
            box = { W - S - 2.0f, p + 0.5f, S, 10.0f };
            justification = rightJustified;
            break;
        case 9:
            mark = { ax, p - 0.1f, aw - L, 0.4f };
            markColour = D;
            // This placement ignores any text it is given.
            hasLabel = false;
            break;
        case 10:
            if (! (p < axisEnd - 8.0f))
                return;
            // Starts beyond the left label column, so the line does not cross the labels placed
            // there by code 0.
            mark = { S + 2.0f, std::floor(p - 0.5f), W - L - S - 2.0f, 0.75f };
            markColour = D;
            box = { W - S - 2.0f, p + 0.5f, S, 10.0f };
            justification = rightJustified;
            break;
        case 11:
            mark = { p, ah - L, 0.375f, L };
            box = { p + 2.0f, ah - 10.0f, 32.0f, 10.0f };
            break;
        case 12:
            if (! (p < axisEnd - 8.0f))
                return;
            mark = { S + 2.0f, p, W - L - S - 2.0f, 0.75f };
            markColour = D;
            box = { W - S - 2.0f, p + 0.5f, S, 10.0f };
            justification = rightJustified;
            break;
        case 13:
            mark = { W - L, p, L, 0.375f };
            box = { W - S - 0.5f, p + 0.5f, S, 10.0f };
            justification = rightJustified;
            break;
        default: return;
    }

    marks.push_back({ mark, markColour });
    if (hasLabel && text.isNotEmpty())
        labels.push_back({ box, text, justification, colour });
}

// The order matters: the background fills the whole area and must come first, and labels come last
// so that no grid line crosses their text.
void GraphDisplay::drawEdgeLines(juce::Graphics& g)
{
    paintBackground(g);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (leftEdgeLine || topEdgeLine || rightEdgeLine || bottomEdgeLine)
    {
        // Each strip is 2.5 px thick but lies 2 px outside the component, leaving 0.5 px visible.
        // Filling them as one path paints the corners once; separate translucent fills would
        // darken them.
        juce::Path strips;
        if (leftEdgeLine)
            strips.addRectangle(-2.0f, 0.0f, 2.5f, h);
        if (topEdgeLine)
            strips.addRectangle(0.0f, -2.0f, w, 2.5f);
        if (rightEdgeLine)
            strips.addRectangle(w - 0.5f, 0.0f, 2.5f, h);
        if (bottomEdgeLine)
            strips.addRectangle(0.0f, h - 0.5f, w, 2.5f);
        g.setColour(findColorFor(this, ids::dispruler.toString()).withAlpha((juce::uint8) 26));
        g.fillPath(strips);
    }

    for (const auto& mark : marks)
    {
        g.setColour(mark.colour);
        g.fillRect(mark.area);
    }

    g.setFont(makeRegularFont10());
    for (const auto& label : labels)
    {
        g.setColour(label.colour);
        g.drawText(label.text, label.area, juce::Justification(label.justification), false);
    }
}

void GraphDisplay::applyRoundedClip(juce::Graphics& g)
{
    if (! clipToRoundedCorners)
        return;
    juce::Path clip;
    addRoundedRectanglePath(clip, 0.0f, 0.0f, (float) getWidth(), (float) getHeight(), cornerSize, cornerSize,
                            roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight);
    // The clip stays on g until its saved state is restored, so it must be applied before the
    // drawing it should limit.
    g.reduceClipRegion(clip);
}

} // namespace dvfx
