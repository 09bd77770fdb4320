/*
 * Draws a two-ended range as a scroll bar and turns mouse input into changes of its two values.
 * Each paint() recomputes the hit areas and valuePerPixel from size and values; mouseDown() picks
 * the grabbed part from those areas and mouseDrag() moves that part by pixel steps until mouseUp()
 * clears it. The second class links the values to a value tree: slider notifications write the
 * node, and node changes set the slider without a notification, which ends the loop.
 */
#include "dvfx/gui/GrabRangeSlider.h"

#include "dvfx/core/ParameterRange.h"
#include "dvfx/gui/PathShapes.h"
#include "product/definitions/Identifiers.h"

#include <cmath>

namespace dvfx
{
namespace
{
// A handle rectangle with two rounded corners (radius `radius`); nothing when it has no area.
void fillHandle(juce::Graphics& g, juce::Rectangle<float> r, float radius, bool topLeft, bool topRight,
                bool bottomLeft, bool bottomRight)
{
    // The negated test also turns away NaN sizes, which a plain "<= 0" test would let through.
    if (! (r.getWidth() > 0.0f && r.getHeight() > 0.0f))
        return;
    juce::Path path;
    addRoundedRectanglePath(path, r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, topLeft, topRight,
                            bottomLeft, bottomRight);
    g.fillPath(path);
}
} // namespace

GrabRangeSlider::GrabRangeSlider(const juce::String& name) : juce::Slider(name)
{
    setSize(600, 400);
    setSliderStyle(juce::Slider::TwoValueHorizontal);
    // A JUCE slider starts with a text box at its left, which would cover the rail and take its
    // clicks; this slider shows its values only as the bar.
    setTextBoxStyle(juce::Slider::NoTextBox, false, 80, 20);
    setRange(0.0, 1.0, 0.0);
    setMinAndMaxValues(0.25, 0.75, juce::dontSendNotification);
}

// Maps values to pixels so that the narrowest range still leaves a bar to grab: at a gap of
// minWidth the handles start 2 t apart, 1.2 t of it bar. For 200 x 10 px and minWidth 0.1,
// usableLength is 200 - 20 - 8 = 172 and valuePerPixel 0.9 / 172. The values 0.25 and 0.75 then
// give a = 47.8 and b = 144.2, and a maximum of 1 puts its handle at 192..200. The length must
// exceed 2.8 times the thickness for usableLength to be positive.
std::pair<float, float> GrabRangeSlider::updateGeometry()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const float t = thickness = horizontal ? h : w;
    const float length = horizontal ? w : h;
    const float handle = 0.8f * t;

    barOffset = 2.0f * t;
    usableLength = length - 2.0f * t - handle;
    valuePerPixel = (1.0f - minWidth) / usableLength;

    const float a = (float) getMinValue() / valuePerPixel;
    const float b = ((float) getMaxValue() - minWidth) / valuePerPixel + 2.0f * t;

    if (horizontal)
    {
        minHandleArea = { a, 0.0f, handle, t };
        maxHandleArea = { b, 0.0f, handle, t };
        barArea = { a + handle, 0.0f, b - a - handle, t };
        beforeArea = { 0.0f, 0.0f, a, t };
        afterArea = { b + handle, 0.0f, w - b - handle, t };
    }
    else
    {
        // a and b count from the bottom, while a rectangle needs its top edge, hence the flip by
        // the height less one handle.
        const float ya = h - handle - a;
        const float yb = h - handle - b;
        minHandleArea = { 0.0f, ya, t, handle };
        maxHandleArea = { 0.0f, yb, t, handle };
        barArea = { 0.0f, yb + handle, t, ya - yb - handle };
        beforeArea = { 0.0f, ya + handle, t, h - ya - handle };
        afterArea = { 0.0f, 0.0f, t, yb };
    }
    return { a, b };
}

void GrabRangeSlider::paint(juce::Graphics& g)
{
    // Refreshing the geometry here keeps the hit areas equal to what is on screen.
    const auto [a, b] = updateGeometry();
    const float t = thickness;
    const float handle = 0.8f * t;
    // Half the drawn handle thickness of t - 3, so the outer ends become semicircles.
    const float radius = (t - 3.0f) * 0.5f;
    const auto colourOf = [this](int part) { return grabbedPart == part ? grabbedColour : handleColour; };

    g.setColour(railColour);
    g.fillRoundedRectangle(getLocalBounds().toFloat().reduced((t - 1.1f) * 0.5f), 0.55f);

    if (horizontal)
    {
        g.setColour(colourOf(minHandle));
        fillHandle(g, { a + 0.75f, 1.25f, handle - 1.125f, t - 3.0f }, radius, true, false, true, false);
        g.setColour(colourOf(bar));
        // The insets leave 0.75 px between the bar and each handle: the lower handle ends at a +
        // handle - 0.375 and the bar starts at a + handle + 0.375.
        g.fillRect(juce::Rectangle<float>(a + handle + 0.375f, 2.25f, b - a - handle - 0.75f, t - 5.0f));
        g.setColour(colourOf(maxHandle));
        fillHandle(g, { b + 0.375f, 1.25f, handle - 1.125f, t - 3.0f }, radius, false, true, false, true);
    }
    else
    {
        const auto h = (float) getHeight();
        const float ya = h - handle - a;
        const float yb = h - handle - b;
        g.setColour(colourOf(maxHandle));
        fillHandle(g, { 1.25f, yb + 0.75f, t - 3.0f, handle - 1.125f }, radius, true, true, false, false);
        g.setColour(colourOf(bar));
        g.fillRect(juce::Rectangle<float>(2.25f, yb + handle + 0.375f, t - 5.0f, ya - yb - handle - 0.75f));
        g.setColour(colourOf(minHandle));
        fillHandle(g, { 1.25f, ya + 0.375f, t - 3.0f, handle - 1.125f }, radius, false, false, true, true);
    }
}

// Replaces JUCE's own press handling, so the slider style does not decide what is grabbed. A press
// outside the five areas leaves grabbedPart at none, and the drag that follows changes nothing.
void GrabRangeSlider::mouseDown(const juce::MouseEvent& e)
{
    grabbedPart = none;
    lastDragPosition = e.getPosition();
    const auto p = e.position;
    const double min = getMinValue();
    const double max = getMaxValue();
    const double d = max - min;

    if (minHandleArea.contains(p))
        grabbedPart = minHandle;
    else if (maxHandleArea.contains(p))
        grabbedPart = maxHandle;
    else if (barArea.contains(p))
        grabbedPart = bar;
    else if (beforeArea.contains(p))
    {
        grabbedPart = pageTowardsMinimum;
        // Clamping the new minimum and adding d keeps the width: 0.5..0.7 pages to 0.34..0.54, and
        // 0.1..0.3 stops at 0..0.2.
        const double newMin = std::max(0.0, min - 0.8 * d);
        setMinAndMaxValues(newMin, newMin + d, juce::sendNotificationAsync);
    }
    else if (afterArea.contains(p))
    {
        grabbedPart = pageTowardsMaximum;
        // Mirrors the case above: the maximum is clamped to 1 and the minimum follows at distance
        // d.
        const double newMax = std::min(1.0, max + 0.8 * d);
        setMinAndMaxValues(newMax - d, newMax, juce::sendNotificationAsync);
    }
}

void GrabRangeSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    const auto position = e.getPosition();
    // Upward movement raises the values of a vertical slider although pixel y falls.
    const int step = horizontal ? position.x - lastDragPosition.x : lastDragPosition.y - position.y;
    // Stored even when a limit stops the movement, so the range follows at once when the pointer
    // turns back.
    lastDragPosition = position;
    if (step == 0)
        return;

    // With Ctrl held the drag is ten times finer: at 0.00523 per pixel, 10 px move by 0.0052
    // instead of 0.0523.
    const double ds = (double) step * (double) valuePerPixel * (e.mods.isCtrlDown() ? 0.1 : 1.0);
    const double min = getMinValue();
    const double max = getMaxValue();
    switch (grabbedPart)
    {
        case minHandle:
        {
            const double v = min + ds;
            // The moving end stops minWidth short of the other one and does not push it: with a
            // maximum of 0.75 and minWidth 0.1, a drag to 0.7 ends at 0.65.
            const double limit = max - (double) minWidth;
            setMinValue(limit >= v ? std::max(v, 0.0) : limit, juce::sendNotificationAsync, false);
            break;
        }
        case maxHandle:
        {
            const double v = max + ds;
            setMaxValue(v > 1.0 ? 1.0 : std::max(v, min + (double) minWidth), juce::sendNotificationAsync, false);
            break;
        }
        case bar:
        {
            const double d = max - min;
            // At either end the range stops with its width intact: 0.05..0.35 dragged by -0.1
            // becomes 0..0.3.
            if (min + ds < 0.0)
                setMinAndMaxValues(0.0, d, juce::sendNotificationAsync);
            else if (max + ds > 1.0)
                setMinAndMaxValues(1.0 - d, 1.0, juce::sendNotificationAsync);
            else
                setMinAndMaxValues(min + ds, max + ds, juce::sendNotificationAsync);
            break;
        }
        // A press on the free rail pages once; dragging on from there has no effect.
        default: break;
    }
}

void GrabRangeSlider::mouseUp(const juce::MouseEvent&)
{
    if (grabbedPart == none)
        return;
    // This handler does not run JUCE's own, so the hook is called by hand, after paging clicks
    // too. grabbedPart is still set while it runs.
    stoppedDragging();
    grabbedPart = none;
}

void GrabRangeSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Two events with the same time stamp count as one, so a wheel event delivered twice scrolls
    // once.
    if (e.eventTime == lastWheelEventTime)
        return;
    lastWheelEventTime = e.eventTime;
    if (getRange().isEmpty() || e.mods.isAnyMouseButtonDown())
        return;

    // The stronger direction wins, with the horizontal one reversed; a delta of 0.2 scrolls by
    // 0.03 of the length.
    const double q = (std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? -wheel.deltaX : wheel.deltaY) * 0.15;
    const double min = getMinValue();
    const double max = getMaxValue();
    double lowProportion = valueToProportionOfLength(min) + q;
    double highProportion = valueToProportionOfLength(max) + q;
    if (lowProportion < 0.0)
    {
        // Pushes both ends back inside: 0.02..0.3 scrolled by -0.05 has its lower end raised from
        // -0.03 to 0.
        highProportion -= lowProportion;
        lowProportion = 0.0;
    }
    if (highProportion > 1.0)
        lowProportion -= highProportion - 1.0;

    // One shift, taken from the corrected lower end, is applied to both values; in the example it
    // is -0.02 and gives 0..0.28.
    const double shift = proportionOfLengthToValue(lowProportion) - min;
    if (shift == 0.0)
        return;

    const int previous = grabbedPart;
    // Listeners called synchronously below can recognise a wheel change by this value; the former
    // part is restored afterwards.
    grabbedPart = wheelInProgress;
    if (shift > 0.0)
    {
        // The leading end moves first because nudging is off: raising the minimum of 0.1..0.2 by
        // 0.15 first would stop it at the old maximum of 0.2.
        setMaxValue(snapValue(max + shift, juce::Slider::notDragging), juce::sendNotificationSync, false);
        setMinValue(snapValue(min + shift, juce::Slider::notDragging), juce::sendNotificationSync, false);
    }
    else
    {
        setMinValue(snapValue(min + shift, juce::Slider::notDragging), juce::sendNotificationSync, false);
        setMaxValue(snapValue(max + shift, juce::Slider::notDragging), juce::sendNotificationSync, false);
    }
    grabbedPart = previous;
}

//==================================================================================================
GrabRangeSliderVT::GrabRangeSliderVT(const juce::String& name) : GrabRangeSlider(name) {}

// Also runs for a slider that was never attached; removing an unregistered listener does nothing
// in JUCE.
GrabRangeSliderVT::~GrabRangeSliderVT()
{
    node.removeListener(this);
    removeListener(this);
}

void GrabRangeSliderVT::attachToNode(juce::ValueTree newNode, const ParameterRange* newRange,
                                     juce::UndoManager* newUndoManager)
{
    // Unusable arguments leave an existing binding as it is.
    if (! newNode.isValid() || ! newNode.hasProperty(ids::min) || ! newNode.hasProperty(ids::max) || newRange == nullptr)
        return;
    range = newRange;
    undoManager = newUndoManager;
    // Must precede the assignment, since a ValueTree with listeners carries them over to the tree
    // it is assigned.
    node.removeListener(this);
    node = newNode;
    // Measured on the slider's 0..1 scale, not in plain parameter units.
    minWidth = (float) node.getProperty(ids::minwidth, 0.1f);
    // Set without a notification, so attaching does not write converted values back into the node.
    setMinAndMaxValues(range->convertTo0to1((float) node[ids::min]), range->convertTo0to1((float) node[ids::max]),
                       juce::dontSendNotification);
    addListener(this);
    node.addListener(this);
}

void GrabRangeSliderVT::sliderValueChanged(juce::Slider* slider)
{
    if (slider != this || range == nullptr || ! node.isValid())
        return;
    // Both values are read before either is written: the first write moves the slider through the
    // node change, which would otherwise hand the second write a stale value.
    const double newMin = range->convertFrom0to1((float) getMinValue());
    const double newMax = range->convertFrom0to1((float) getMaxValue());
    node.setProperty(ids::min, newMin, undoManager);
    node.setProperty(ids::max, newMax, undoManager);
}

void GrabRangeSliderVT::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier&)
{
    // A ValueTree also reports changes in its child trees; those are ignored.
    if (tree != node || range == nullptr)
        return;
    double newMin = range->convertTo0to1((float) node[ids::min]);
    double newMax = range->convertTo0to1((float) node[ids::max]);
    // Converting to plain values and back loses a little precision. Differences below 0.0001 keep
    // the slider's own value, so 0.25 does not become 0.25003 under the user's hand.
    if (std::abs(newMin - getMinValue()) < 0.0001)
        newMin = getMinValue();
    if (std::abs(newMax - getMaxValue()) < 0.0001)
        newMax = getMaxValue();
    // A notification here would reach sliderValueChanged() and write the node again.
    setMinAndMaxValues(newMin, newMax, juce::dontSendNotification);
}

} // namespace dvfx
