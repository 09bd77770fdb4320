/*
 * Turns pointer and wheel input into a value between 0 and 1 and draws that value as a track,
 * ticks, fill line and handle. `resized` works out `trackStart` and `trackLength`, which both the
 * drawing (`positionForProportion`) and the hit test (`valueAt`) read, so a change to either
 * mapping must be mirrored in the other. Presses and drags become a track position, then a value,
 * pass through `snapValue` and end in `setValue`; the wheel adds a step to the current value
 * instead. `mouseDown` must come before `mouseDrag`, which ignores movement until `isDragging` is
 * set.
 */
#include "dvfx/gui/dvSlider2.h"

#include "dvfx/gui/Fonts.h"
#include "dvfx/gui/GraphDragHandle.h"
#include "dvfx/gui/PluginComponent.h"
#include "dvfx/gui/PopupValueEditor.h"
#include "dvfx/gui/ValueWidgetRules.h"
#include "product/definitions/ColourIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace dvfx
{

dvSlider2::dvSlider2(const juce::String& name) : juce::Slider(name)
{
    setSize(20, 200);
    setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 80, 20);
    // An interval of 0 leaves the value continuous, so JUCE does no rounding of its own and
    // `snapValue` alone decides on steps.
    setRange(0.0, 1.0, 0.0);

    valueLabel.setVisible(showLabel);
    valueLabel.setFont(makeRegularFont13());
    valueLabel.setBorderSize({ 0, 0, 0, 0 });
    valueLabel.setJustificationType(juce::Justification::centred);
    // Clicks on the label fall through to the slider, so the label's area also drags and opens the
    // popup editor.
    valueLabel.setInterceptsMouseClicks(false, false);
    // `addChildComponent` leaves the visibility chosen above alone, where `addAndMakeVisible`
    // would show the label regardless of `showLabel`.
    addChildComponent(valueLabel);
}

void dvSlider2::setShowLabel(bool show)
{
    if (show != showLabel)
    {
        showLabel = show;
        valueLabel.setVisible(show);
        // The flag has to be set before this call, because `resized` reads it to shorten the track
        // by the label's 14 pixels.
        resized();
        repaint();
    }
    setTextBoxStyle(juce::Slider::NoTextBox, false, 80, 20);
}

float dvSlider2::positionForProportion(float p) const
{
    // Pixels grow downwards, so an upright slider is flipped unless inverted. With a height of 200
    // and neither label nor badge, the track starts at 4 and is 192 long, and p = 0.25 lands at
    // 0.75 * 192 + 4 = 148.
    if (inverted != vertical)
        p = 1.0f - p;
    return juce::jlimit(0.0f, 1.0f, p) * trackLength + trackStart;
}

void dvSlider2::resized()
{
    juce::Slider::resized();
    const int w = getWidth();
    const int h = getHeight();
    valueLabel.setBounds((w - 38) / 2, h < 14 ? (h - 14) / 2 : h - 14, 38, 14);
    // The margin at both ends keeps the handle inside the component: the round thumb has a radius
    // of at most 3.5 pixels, and the badge gets 6.
    trackStart = numberedHandle ? 6.0f : 4.0f;
    trackLength = (float) (vertical ? h : w) - 2.0f * trackStart - (showLabel ? 14.0f : 0.0f);
}

void dvSlider2::paint(juce::Graphics& g)
{
    const bool enabled = isEnabled();
    const auto colour = [this](const juce::Identifier& id) { return findColorFor(this, id.toString()); };
    valueLabel.setColour(juce::Label::textColourId, colour(ids::textmain).withAlpha((juce::uint8) (enabled ? 255 : 128)));

    const float cx = (float) getWidth() * 0.5f;
    const float cy = (float) getHeight() * 0.5f;
    const auto onTrack = [this, cx, cy](float p) {
        const float along = positionForProportion(p);
        return vertical ? juce::Point<float>(cx, along) : juce::Point<float>(along, cy);
    };
    const double span = getMaximum() - getMinimum();
    // An empty range would divide by zero, so it puts the thumb at the minimum.
    const auto proportion = (float) (span > 0.0 ? (getValue() - getMinimum()) / span : 0.0);
    const auto thumb = onTrack(proportion);

    g.setColour(colour(ids::backgroundbottom));
    juce::Path track;
    track.startNewSubPath(onTrack(0.0f));
    track.lineTo(onTrack(1.0f));
    g.strokePath(track, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    for (const auto& tick : ticks)
    {
        // The small tolerance keeps end ticks that rounding has pushed just outside 0..1;
        // `positionForProportion` then clamps them onto the track.
        if (tick.level > 1 || ! std::isfinite(tick.value) || tick.value < -0.0001f || tick.value > 1.0001f)
            continue;
        const float pos = positionForProportion(tick.value);
        const float thickness = tick.level == 0 ? 1.5f : 0.75f;
        if (vertical)
            g.drawLine(cx + 2.5f, pos, cx - 2.5f, pos, thickness);
        else
            g.drawLine(pos, cy + 2.5f, pos, cy - 2.5f, thickness);
    }

    juce::Path fill;
    fill.startNewSubPath(onTrack(fillOrigin));
    fill.lineTo(thumb);
    g.setColour(colour(enabled ? ids::selectionmain : ids::selectiondisabled));
    g.strokePath(fill, juce::PathStrokeType(3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

    // A disabled slider keeps its track, ticks and fill but shows no handle.
    if (! enabled)
        return;
    const auto handle = colour(ids::handle);
    if (numberedHandle)
        drawHandleBadge(g, thumb, handleText, handle, colour(ids::dispbackground));
    else
    {
        const float diameter = isMouseButtonDown() ? 7.0f : 6.0f;
        g.setColour(handle);
        g.fillEllipse(juce::Rectangle<float>(diameter, diameter).withCentre(thumb));
    }
}

double dvSlider2::valueAt(juce::Point<float> position) const
{
    const float along = vertical ? position.y : position.x;
    const float q = juce::jlimit(0.0f, 1.0f, (along - trackStart) / trackLength);
    // Exact inverse of the flip in `positionForProportion`: y = 148 in the example there gives q =
    // 0.75 and, for an upright slider, the value 0.25.
    return vertical == inverted ? q : 1.0f - q;
}

void dvSlider2::mouseDown(const juce::MouseEvent& e)
{
    // JUCE's own drag code is bypassed here, so snapping has to be called by hand.
    setValue(snapValue(valueAt(e.position), juce::Slider::absoluteDrag), juce::sendNotificationAsync);
    lastDragPosition = dragPosition = e.position;
    isDragging = true;
}

void dvSlider2::mouseDrag(const juce::MouseEvent& e)
{
    if (! isDragging)
        return;
    // `dragPosition` is a virtual pointer that gathers scaled movement, so pressing or releasing
    // Ctrl halfway causes no jump; 40 pixels with Ctrl move it by 2. It is neither clamped nor
    // snapped, so small movements still add up while the value sits on a tick.
    dragPosition += (e.position - lastDragPosition) * (e.mods.isCtrlDown() ? 0.05f : 1.0f);
    setValue(snapValue(valueAt(dragPosition), juce::Slider::absoluteDrag), juce::sendNotificationAsync);
    lastDragPosition = e.position;
}

void dvSlider2::mouseUp(const juce::MouseEvent&)
{
    isDragging = false;
}

void dvSlider2::mouseEnter(const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter(e);
    if (e.mods.isLeftButtonDown())
        juce::Slider::mouseDown(e);
}

void dvSlider2::mouseExit(const juce::MouseEvent& e)
{
    juce::Slider::mouseExit(e);
    if (e.mods.isLeftButtonDown())
        juce::Slider::mouseUp(e);
}

void dvSlider2::mouseDoubleClick(const juce::MouseEvent&)
{
    if (! isEnabled() || getParentComponent() == nullptr)
        return;
    // `getBounds` is relative to the parent, which is why the parent is required above and is the
    // source of the conversion into the editor's coordinates.
    auto* editor = valuewidget::findEditorParent(*this);
    if (editor == nullptr)
        return;
    PopupValueEditor::launch(getName() + " " + unitText, valueLabel.getText(),
                             editor->getLocalArea(getParentComponent(), getBounds()), editor, nullptr, &valueLabel);
}

void dvSlider2::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Wheel events this slider does not take are not passed on to the parent either.
    if (! isEnabled() || e.eventTime == lastWheelEventTime)
        return;
    // Remembered before the direction test, so a second delivery of the same event is dropped even
    // when the first one was not used.
    lastWheelEventTime = e.eventTime;
    const bool mainlyHorizontal = std::abs(wheel.deltaX) > std::abs(wheel.deltaY);
    // Equal deltas count as vertical movement, so a horizontal slider ignores them.
    if (mainlyHorizontal == vertical || e.mods.isAnyMouseButtonDown())
        return;
    const double v = getValue();
    const double delta = valuewidget::wheelChange(*this, vertical ? wheel.deltaY : wheel.deltaX, wheel.isReversed,
                                                  e.mods.isCtrlDown());
    if (delta != 0.0)
        setValue(snapValue(v + delta, juce::Slider::notDragging), juce::sendNotificationSync);
}

double dvSlider2::snapValue(double attemptedValue, juce::Slider::DragMode)
{
    // The drag mode is ignored: clicks, drags and wheel steps share one snapping rule.
    return valuewidget::snapToTick(ticks, attemptedValue);
}

} // namespace dvfx
