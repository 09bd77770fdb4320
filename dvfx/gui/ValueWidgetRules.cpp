/*
 * Holds the arithmetic behind pointer, wheel and typed input for the value widgets. Drag steps add
 * up in DragState, pass through the slider's snapValue and end in setValue, while wheel turns
 * start from the slider's current value. Text takes two routes: readTypedValue turns it into a
 * plain value, and editorTextForValue turns a plain value back into text.
 */
#include "dvfx/gui/ValueWidgetRules.h"

#include "dvfx/core/NumberFormat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace dvfx::valuewidget
{

bool isResetClick(const juce::MouseEvent& e)
{
    return e.mods.isAltDown() || (e.mods.isRightButtonDown() && e.mods.isCtrlDown());
}

std::vector<ParameterRange::Tick> normalisedTicks(const ParameterRange& range)
{
    std::vector<ParameterRange::Tick> ticks = range.getTicks();
    for (auto& tick : ticks)
        tick.value = range.convertTo0to1(tick.value);
    return ticks;
}

double snapToTick(const std::vector<ParameterRange::Tick>& ticks, double value)
{
    if (ticks.empty() || ! juce::ModifierKeys::currentModifiers.isShiftDown())
        return value;
    const ParameterRange::Tick* best = nullptr;
    double bestDistance = 0.0;
    for (const auto& tick : ticks)
    {
        const double distance = std::abs((double) tick.value - value);
        if (best == nullptr || distance < bestDistance)
        {
            best = &tick;
            bestDistance = distance;
        }
    }
    return best->value;
}

double clampToRange(const ParameterRange& range, double value)
{
    const double low = std::min(range.getMinimum(), range.getMaximum());
    const double high = std::max(range.getMinimum(), range.getMaximum());
    return std::min(std::max(value, low), high);
}

std::optional<double> readTypedValue(const ParameterRange& range, const juce::String& text)
{
    const double value = range.getValueForText(text);
    // This test has to precede the limiting: comparisons with NaN are false, so std::max and
    // std::min would hand it on unchanged.
    if (std::isnan(value))
        return std::nullopt;
    return clampToRange(range, value);
}

juce::String editorTextForValue(const ParameterRange& range, double value)
{
    const float normalised = range.convertTo0to1((float) value);
    for (const auto& label : range.getValueLabels())
        if (std::abs(label.normalised - normalised) <= 0.001f)
            return label.text;

    // Display text may be rounded. If 1.23456 shows as 1.23, reading it back misses by 0.00456,
    // and confirming the unchanged text would alter the value; the number itself is used in that
    // case.
    const juce::String text = range.getTextForValue((float) value);
    if (std::abs((double) range.getValueForText(text) - value) <= 0.00001)
        return text;
    return formatNumber(value, 6, true, true);
}

juce::AudioProcessorEditor* findEditorParent(juce::Component& c)
{
    return c.findParentComponentOfClass<juce::AudioProcessorEditor>();
}

//==================================================================================================
void DragState::begin(const juce::MouseEvent& e, double sliderValue)
{
    lastDragPosition = e.getPosition();
    dragging = true;
    dragValue = (float) sliderValue;
}

std::optional<float> DragState::dragTo(const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    // Both axes count, with y negated because screen y grows downwards: 3 px right and 2 px up
    // give 5, which adds 0.02 to the value, while 3 px right and 3 px down cancel out.
    const int step = (position.x - lastDragPosition.x) + (lastDragPosition.y - position.y);
    lastDragPosition = position;
    if (step == 0)
        return std::nullopt;
    dragValue += (float) step * (e.mods.isCtrlDown() ? 0.0004f : 0.004f);
    return dragValue;
}

bool DragState::takeWheel(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.eventTime == lastWheelEventTime)
        return false;
    lastWheelEventTime = e.eventTime;
    if (std::abs(wheel.deltaX) > std::abs(wheel.deltaY))
        return false;
    return ! e.mods.isAnyMouseButtonDown();
}

double wheelChange(juce::Slider& slider, float delta, bool reversed, bool fine)
{
    const double value = slider.getValue();
    // The step is taken in proportion of length, so a skewed slider moves evenly along its track.
    // On a linear 0..1 slider at 0.95 a delta of 1 aims at 1.1, is limited to 1 and yields a
    // change of 0.05.
    const double position = juce::jlimit(0.0, 1.0, slider.valueToProportionOfLength(value) + (double) delta * 0.15);
    double change = slider.proportionOfLengthToValue(position) - value;
    if (reversed)
        change = -change;
    if (fine)
        change *= 0.05;
    return change;
}

void dragSlider(juce::Slider& slider, DragState& state, const juce::MouseEvent& e)
{
    // Only the slider gets the snapped value. The accumulator stays unsnapped, so small steps with
    // Shift held add up until another tick is nearer.
    if (const auto value = state.dragTo(e))
        slider.setValue(slider.snapValue(*value, e.mods.isCtrlDown() ? juce::Slider::velocityDrag : juce::Slider::absoluteDrag),
                        juce::sendNotificationAsync);
}

void turnSlider(juce::Slider& slider, DragState& state, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! state.takeWheel(e, wheel))
        return;
    const double change = wheelChange(slider, wheel.deltaY, wheel.isReversed, e.mods.isCtrlDown());
    // A zero change leaves the slider alone; otherwise Shift could snap it to a tick although the
    // wheel moved it nowhere.
    if (change != 0.0)
        slider.setValue(slider.snapValue(slider.getValue() + change, juce::Slider::notDragging), juce::sendNotificationSync);
}

} // namespace dvfx::valuewidget
