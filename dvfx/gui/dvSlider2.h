#pragma once

#include "dvfx/core/ParameterRange.h"
#include "dvfx/gui/BorderlessPopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace dvfx
{

// The editor's linear slider on the normalised range 0..1: a thin track with ticks, a fill line
// from `fillOrigin` to the value and a round thumb (or a numbered badge), vertical or horizontal,
// with an optional value label under it. A click jumps the value to the pointer and a drag follows
// it (with Ctrl 20 times slower); the wheel moves it along the slider's own direction; Shift snaps
// to the nearest tick; a double-click opens the popup value editor, whose text arrives as a text
// change of `valueLabel`. Entering it with the left button held (a drag sweeping in from a
// neighbour inside a drag-distribution container) starts a JUCE slider press on it, leaving it
// with the button held ends that press.
//
// The owner sets `vertical`, `inverted`, `numberedHandle`, `handleText` and `fillOrigin` directly
// and then lays the slider out and repaints it. Message thread only.
class dvSlider2 : public juce::Slider, public BorderlessPopupListener
{
public:
    explicit dvSlider2(const juce::String& name);

    // Shows or hides `valueLabel` under the track.
    void setShowLabel(bool show);
    // The pixel coordinate along the slider's axis of the normalised position p (the minimum is
    // at the bottom of a vertical and at the left of a horizontal slider, unless inverted).
    float positionForProportion(float p) const;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    double snapValue(double attemptedValue, juce::Slider::DragMode dragMode) override;
    void popupClosed(BorderlessPopup*) override {}

    bool vertical = true;
    bool inverted = false;
    bool showLabel = false;
    bool numberedHandle = false;
    float trackLength = 100.0f;
    float trackStart = 0.0f;
    juce::Point<float> lastDragPosition;
    juce::Point<float> dragPosition;
    bool isDragging = false;
    juce::Time lastWheelEventTime;
    float fillOrigin = 0.0f;
    juce::String unitText;
    juce::String valueText;
    juce::Label valueLabel;
    juce::String handleText;
    std::vector<ParameterRange::Tick> ticks;

private:
    // The slider value for a pointer position (q along the track, flipped by the orientation).
    double valueAt(juce::Point<float> position) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(dvSlider2)
};

} // namespace dvfx
