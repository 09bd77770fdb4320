/*
 * Turns mouse gestures on the ring into a value and passes every gesture on to the listener, if
 * one is set. A press stores the start value and mouse position, each drag step adds its movement
 * to a running sum and works the value out afresh from the start, and the release ends the drag.
 * Painting reads the same value and drag flag, so the handlers that change them ask for a repaint.
 */
#include "product/views/GraphRotaryHandle.h"

#include "dvfx/gui/GraphDragHandle.h"

namespace
{
// Each of red, green and blue half-way to white; alpha kept.
juce::Colour halfWayToWhite(juce::Colour c)
{
    // Halves the distance to 255, dropping the fraction: 0 becomes 127, 255 stays 255.
    const auto lift = [](juce::uint8 v) { return (juce::uint8) (255.0f - (float) (255 - v) * 0.5f); };
    return juce::Colour(lift(c.getRed()), lift(c.getGreen()), lift(c.getBlue()), c.getAlpha());
}
} // namespace

GraphRotaryHandle::GraphRotaryHandle()
{
    setSize(36, 36);
}

GraphRotaryHandle::~GraphRotaryHandle() = default;

void GraphRotaryHandle::mouseMove(const juce::MouseEvent& e)
{
    if (listener != nullptr)
        listener->graphHandleMouseMove(this, e);
}

void GraphRotaryHandle::mouseEnter(const juce::MouseEvent& e)
{
    hovered = true;
    if (listener != nullptr)
        listener->graphHandleMouseEnter(this, e);
}

void GraphRotaryHandle::mouseExit(const juce::MouseEvent& e)
{
    hovered = false;
    if (listener != nullptr)
        listener->graphHandleMouseExit(this, e);
}

void GraphRotaryHandle::mouseDown(const juce::MouseEvent& e)
{
    // Adding the ring's own position gives parent's coordinates, so a ring that is moved during
    // the drag does not count as mouse movement.
    lastMousePosition = e.getPosition() + getPosition();
    accumulatedMovement = {};
    dragging = true;
    startValue = value;
    repaint();
    if (listener != nullptr)
        listener->graphHandlePressed(this, lastMousePosition.x, lastMousePosition.y);
}

void GraphRotaryHandle::mouseDrag(const juce::MouseEvent& e)
{
    const auto position = e.getPosition() + getPosition();
    auto dx = (float) (position.x - lastMousePosition.x);
    auto dy = (float) (position.y - lastMousePosition.y);
    // Scaling each step rather than the sum lets Ctrl change in mid-drag without a jump.
    if (e.mods.isCtrlDown())
    {
        dx *= 0.05f;
        dy *= 0.05f;
    }
    accumulatedMovement += { dx, dy };

    constexpr float perPixel = 1.0f / 150.0f;
    // From 0.5, 30 pixels right and 15 up give 0.5 + 0.2 + 0.1 = 0.8; y grows downwards, hence the
    // minus.
    value = (float) (startValue + (double) (accumulatedMovement.x * perPixel) - (double) (accumulatedMovement.y * perPixel));
    lastMousePosition = position;

    // The listener may delete this ring during the call; the pointer then turns null and no member
    // is touched.
    const juce::Component::SafePointer<GraphRotaryHandle> alive(this);
    if (listener != nullptr)
        listener->graphHandleMoved(this, { (double) value, (double) value });
    if (alive != nullptr)
        repaint();
}

void GraphRotaryHandle::mouseUp(const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<GraphRotaryHandle> alive(this);
    if (listener != nullptr)
        listener->graphHandleReleased(this, e);
    if (alive == nullptr)
        return;
    // Cleared after the callback, so the listener still sees the drag as running.
    dragging = false;
    repaint();
}

void GraphRotaryHandle::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Never handed on to the parent: the ring lies over the graph, whose wheel means something else.
    if (! isEnabled() || e.eventTime == lastWheelEventTime)
        return;
    // An event with the same time as the last one is dropped, so a wheel step that arrives twice
    // is reported once.
    lastWheelEventTime = e.eventTime;
    if (listener != nullptr)
        listener->graphHandleMouseWheelMove(this, e, wheel);
}

void GraphRotaryHandle::paint(juce::Graphics& g)
{
    const float v = juce::jlimit(0.0f, 1.0f, value);
    // With the default angles a value of 0.25 gives -0.3 pi, 54 degrees left of the top.
    const float angle = startAngle + (endAngle - startAngle) * v;
    const auto c = centre - getPosition().toFloat();

    const juce::PathStrokeType thin(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType thick(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (v < 1.0f)
    {
        juce::Path rest;
        rest.addCentredArc(c.x, c.y, radius, radius, 0.0f, angle, endAngle, true);
        g.setColour(halfWayToWhite(colour));
        g.strokePath(rest, thin);
    }
    if (v > 0.0f)
    {
        juce::Path done;
        done.addCentredArc(c.x, c.y, radius, radius, 0.0f, startAngle, angle, true);
        g.setColour(juce::Colour(0xffffa500));
        g.strokePath(done, thick);
    }

    const float dot = dragging ? 7.0f : 6.0f;
    // Angle 0 gives (0, -1), a dot straight above the centre.
    const auto at = c + juce::Point<float>(std::sin(angle), -std::cos(angle)) * radius;
    g.setColour(colour);
    g.fillEllipse(at.x - dot * 0.5f, at.y - dot * 0.5f, dot, dot);
}
