/*
 * Lays a draggable level control over a live meter, with optional range and knee markers. The
 * slider holds a position from 0 to 1 while the bound property holds a level on the meter's axis:
 * valueChanged() converts level to position, and the onValueChange lambda converts back. Painting
 * computes the marker pixels; mouseDown() picks a marker from them, so hit testing refers to the
 * last paint, and mouseDrag() moves the marker picked. Set up and lay out the meter before
 * binding, because both conversions use its axis span.
 */
#include "dvfx/gui/MeterSliderVT.h"

#include "dvfx/gui/ValueWidgetRules.h"
#include "product/definitions/ColourIds.h"

#include <cmath>

namespace dvfx
{
namespace
{
// Reach, in pixels along the level axis, within which a marker can be grabbed.
constexpr float catchDistance = 5.0f;
} // namespace

MeterSliderVT::MeterSliderVT()
{
    setSliderStyle(juce::Slider::LinearBarVertical);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 80, 20);
    setRange(0.0, 1.0, 0.0);
    setOpaque(false);
    meter = std::make_unique<MeterVT>();
    meter->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(*meter);
    // Until a valid tree is attached, a change moves the slider only. On an axis from -60 to 0,
    // position 0.75 is written as 60 * 0.75 - 60 = -15.
    onValueChange = [this] {
        if (tree.isValid())
            boundValue = span() * getValue() + lowEnd();
    };
}

MeterSliderVT::~MeterSliderVT()
{
    boundValue.removeListener(this);
}

void MeterSliderVT::attachToProperty(juce::ValueTree newTree, const juce::Identifier& newProperty,
                                     juce::UndoManager* newUndoManager)
{
    tree = newTree;
    property = newProperty;
    undoManager = newUndoManager;
    // With the listener taken off first, rebinding causes no callback; the direct valueChanged()
    // call below then shows the current level at once instead of at the next change.
    boundValue.removeListener(this);
    boundValue.referTo(tree.getPropertyAsValue(property, undoManager, false));
    boundValue.addListener(this);
    valueChanged(boundValue);
}

void MeterSliderVT::valueChanged(juce::Value&)
{
    // The reverse conversion: level -15 on -60..0 gives (-15 + 60) / 60 = 0.75. A notification
    // here would write the level just read back into the property through the undo manager.
    setValue(((double) (float) boundValue.getValue() - lowEnd()) / span(), juce::dontSendNotification);
    // The markers follow the bound level, which can still change while the position stays pinned
    // at 0 or 1.
    repaint();
}

void MeterSliderVT::resized()
{
    juce::Slider::resized();
    if (meter == nullptr) // the slider lays itself out while it is being constructed
        return;
    // The meter is inset by 1 px at both ends of the level axis; paintOverChildren() adds this
    // offset back to the marker positions.
    const int w = getWidth();
    const int h = getHeight();
    if (horizontal)
        meter->setBounds(1, 0, std::max(0, w - 2), h);
    else
        meter->setBounds(0, 1, w, std::max(0, h - 2));
}

void MeterSliderVT::paint(juce::Graphics&) {}

void MeterSliderVT::paintOverChildren(juce::Graphics& g)
{
    if (! isEnabled())
        return;

    // The order must match the Marker enum, whose values index markerPositions. Level -20 with
    // extent 10 and knee 6 gives -20, -10, -23 and -17.
    const auto x = (double) (float) boundValue.getValue();
    const double levels[4] { x, x + rangeExtent, x - kneeWidth * 0.5, x + kneeWidth * 0.5 };
    meter->meterAxis.valuesToPixels(levels, markerPositions, 4);
    const auto offset = (float) (horizontal ? meter->getX() : meter->getY());
    for (auto& position : markerPositions)
        position += offset;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // A line across the slider at `position` along the level axis.
    const auto across = [&](float position, float thickness) {
        if (horizontal)
            g.drawLine(position, 0.0f, position, h, thickness);
        else
            g.drawLine(0.0f, position, w, position, thickness);
    };

    if (kneeWidth > 0.0f)
    {
        // Which edge has the smaller coordinate depends on the axis direction, so the band starts
        // at the minimum and takes the absolute distance as its size.
        const float from = std::min(markerPositions[lowerKneeEdge], markerPositions[upperKneeEdge]);
        const float size = std::abs(markerPositions[upperKneeEdge] - markerPositions[lowerKneeEdge]);
        g.setColour(findColorFor(this, ids::sliderhandlearea.toString()));
        if (horizontal)
            g.fillRect(juce::Rectangle<float>(from, 0.0f, size, h));
        else
            g.fillRect(juce::Rectangle<float>(0.0f, from, w, size));
    }

    g.setColour(findColorFor(this, ids::handle.toString()));
    const float valuePosition = markerPositions[valueLine];
    const float rangePosition = markerPositions[rangeLine];
    across(valuePosition, 1.5f);

    // An extent of 0 puts both lines on the same pixel, and one that covers the whole span leaves
    // no range to mark.
    if (valuePosition == rangePosition || (double) rangeExtent >= span())
        return;
    if (rangePosition <= (horizontal ? w : h))
        across(rangePosition, 0.6f);
    if (rangeExtent < 60.0f)
    {
        if (horizontal)
        {
            g.drawLine(valuePosition, 0.5f, rangePosition, 0.5f, 0.6f);
            g.drawLine(valuePosition, h - 0.5f, rangePosition, h - 0.5f, 0.6f);
        }
        else
        {
            g.drawLine(0.5f, valuePosition, 0.5f, rangePosition, 0.6f);
            g.drawLine(w - 0.5f, valuePosition, w - 0.5f, rangePosition, 0.6f);
        }
    }
}

void MeterSliderVT::mouseDown(const juce::MouseEvent& e)
{
    const float c = horizontal ? e.position.x : e.position.y;
    // The value line wins within the catch distance, then the range line, then the knee edges;
    // a press far from every marker takes the value line too.
    int choice = upperKneeEdge;
    // Candidates run from lowest to highest priority, and a later one wins within 5 px even if it
    // is further away: with distances of 1 to the range line and 4 to the value line, the value
    // line is taken. Markers of zero extent or width coincide with the value line and lose to it
    // on the tie.
    float nearest = std::abs(markerPositions[upperKneeEdge] - c);
    for (const int candidate : { lowerKneeEdge, rangeLine, valueLine })
    {
        const float distance = std::abs(markerPositions[candidate] - c);
        if (distance <= catchDistance || distance <= nearest)
        {
            choice = candidate;
            nearest = distance;
        }
    }
    if (nearest > catchDistance)
        choice = valueLine;
    grabbedMarker = choice;

    lastDragPosition = e.getPosition();
    isDragging = true;
    // The drag starts at the grabbed marker's own position in slider units, so the marker does not
    // jump to the pointer.
    dragValue = (double) (float) getValue();
    const double halfKnee = (double) kneeWidth * 0.5 / span();
    if (choice == rangeLine)
        dragValue += (double) rangeExtent / span();
    else if (choice == lowerKneeEdge)
        dragValue -= halfKnee;
    else if (choice == upperKneeEdge)
        dragValue += halfKnee;
}

void MeterSliderVT::mouseDrag(const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    const auto position = e.getPosition();
    // Movement to the right and upwards both count as increase, whatever the orientation. On a 200
    // px slider, 10 px add 0.05, or 0.005 with Ctrl. The sum in dragValue is not limited to 0..1.
    const int step = (position.x - lastDragPosition.x) + (lastDragPosition.y - position.y);
    lastDragPosition = position;
    if (step == 0)
        return;

    const bool fine = e.mods.isCtrlDown();
    const auto length = (double) (horizontal ? getWidth() : getHeight());
    dragValue += (double) step / length * (fine ? 0.1 : 1.0);

    switch (grabbedMarker)
    {
        case valueLine:
            setValue(snapValue(dragValue, fine ? juce::Slider::velocityDrag : juce::Slider::absoluteDrag),
                     juce::sendNotificationAsync);
            break;
        case rangeLine:
            // The distance from the value line is turned back into level units; dragging past the
            // value line reports 0.
            if (onRangeExtentDrag)
                onRangeExtentDrag(std::max((dragValue - getValue()) * span(), 0.0));
            break;
        case lowerKneeEdge:
        case upperKneeEdge:
            // Either edge gives half the width, on whichever side of the value it lies: 0.05 away
            // on a span of 60 reports a width of 6.
            if (onKneeWidthDrag)
                onKneeWidthDrag(std::abs(dragValue - getValue()) * span() * 2.0);
            break;
        default: break;
    }
}

void MeterSliderVT::mouseUp(const juce::MouseEvent&)
{
    isDragging = false;
    grabbedMarker = noMarker;
}

void MeterSliderVT::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || e.eventTime == lastWheelEventTime)
        return;
    lastWheelEventTime = e.eventTime;
    // Only wheel movement along the slider's own axis counts; equal deltas are taken as vertical.
    if ((std::abs(wheel.deltaX) > std::abs(wheel.deltaY)) != horizontal || e.mods.isAnyMouseButtonDown())
        return;

    const double v = getValue();
    const float d = horizontal ? -wheel.deltaX : wheel.deltaY;
    // The change is in slider position, not in level; the synchronous notification writes the
    // property before this handler returns.
    const double delta = valuewidget::wheelChange(*this, d, wheel.isReversed, e.mods.isCtrlDown());
    if (delta != 0.0)
        setValue(snapValue(v + delta, juce::Slider::notDragging), juce::sendNotificationSync);
}

} // namespace dvfx
