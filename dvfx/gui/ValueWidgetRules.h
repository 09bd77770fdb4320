#pragma once

#include "dvfx/core/ParameterRange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace juce
{
class AudioProcessorEditor;
}

namespace dvfx
{

// The rules that the value widgets (knob, slider, drag label) share: the reset click, tick
// snapping, the wheel, typed values and the start text of the popup value editor. Message thread.
namespace valuewidget
{

// Alt held, or the right button with Ctrl held: the click resets a bound widget.
bool isResetClick(const juce::MouseEvent& e);

// The range's ticks with their values moved to the normalised 0..1 scale, levels kept.
std::vector<ParameterRange::Tick> normalisedTicks(const ParameterRange& range);

// While Shift is held (the current modifier keys) and there are ticks: the value of the tick
// nearest to `value`, of any level (the first of equally near ticks). Otherwise `value`.
double snapToTick(const std::vector<ParameterRange::Tick>& ticks, double value);

// `value` limited to the range, whichever of its limits is the larger.
double clampToRange(const ParameterRange& range, double value);

// A typed text read by the range and limited to it; nothing for text that the range reads as
// not-a-number, so that no non-finite value reaches the tree (an infinity is limited like any
// other value out of range).
std::optional<double> readTypedValue(const ParameterRange& range, const juce::String& text);

// The text the popup value editor starts with for `value`: the text of a value label within
// 0.001 of its normalised position; else the range's text when it reads back within 0.00001;
// else the number with 6 significant digits, trailing zeros trimmed.
juce::String editorTextForValue(const ParameterRange& range, double value);

// The nearest parent of `c` that is a plug-in editor (the parent of popup value editors), or null.
juce::AudioProcessorEditor* findEditorParent(juce::Component& c);

// Pointer drags and wheel turns of the rotary-style widgets (knob, drag label): a drag right or
// up raises the value by 0.004 of the normalised range per pixel (0.0004 with Ctrl); the value
// the drag accumulates is not clamped, so after pushing past an end the pointer has to come back
// by the overshoot before the value moves again.
class DragState
{
public:
    void begin(const juce::MouseEvent& e, double sliderValue);
    void end() noexcept { dragging = false; }
    bool isDragging() const noexcept { return dragging; }

    // The new accumulated value for a drag event, or nothing when the pointer did not move along
    // the drag direction.
    std::optional<float> dragTo(const juce::MouseEvent& e);

    // Whether a wheel event is taken: not a repeat of the last event's time stamp (the time is
    // stored otherwise), vertical more than horizontal, and no mouse button held.
    bool takeWheel(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);

private:
    float dragValue = 0.0f;
    juce::Point<int> lastDragPosition;
    bool dragging = false;
    juce::Time lastWheelEventTime;
};

// The change of `slider`'s value for a wheel movement `delta` along its axis: 0.15 of the
// normalised length per wheel unit, limited to the slider's range, turned round when the wheel
// reports reversed direction, times 0.05 with `fine`.
double wheelChange(juce::Slider& slider, float delta, bool reversed, bool fine);

// A drag event on a rotary-style widget (enabled, with a drag in progress): the slider takes the
// snapped accumulated value with an asynchronous change message (the slider limits it to its
// range). Ctrl means the fine mode.
void dragSlider(juce::Slider& slider, DragState& state, const juce::MouseEvent& e);

// A wheel event on a rotary-style widget (enabled): when taken, the slider moves by wheelChange
// along the vertical wheel axis, snapped, with a synchronous change message.
void turnSlider(juce::Slider& slider, DragState& state, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);

} // namespace valuewidget
} // namespace dvfx
