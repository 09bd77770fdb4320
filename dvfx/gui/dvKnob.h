#pragma once

#include "dvfx/core/ParameterRange.h"
#include "dvfx/gui/BorderlessPopup.h"
#include "dvfx/gui/ValueWidgetRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace dvfx
{

// The rotary knob: a JUCE slider on the normalised range 0..1 with its own painting, dragging,
// wheel, tick snapping and a small value label below it. The position p maps to the angle
// p * 240 - 120 degrees (0 up, clockwise). Mouse rules: a drag right or up raises the value
// (250 px for the whole range, 2500 px with Ctrl); the wheel moves 0.15 of the range per wheel
// unit (x 0.05 with Ctrl), once per event time stamp, never while a button is held, and is never
// passed to the parents; Shift snaps to the nearest tick; a double-click opens the popup value
// editor. Bound to the data tree it is a dvKnobVT, and the product creates dvKnob2 (which draws
// to its size); this base draws at a fixed size with its caption on top.
class dvKnob : public juce::Slider, public juce::Label::Listener, public BorderlessPopupListener
{
public:
    explicit dvKnob(const juce::String& name);
    ~dvKnob() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    double snapValue(double attemptedValue, DragMode dragMode) override;

    void labelTextChanged(juce::Label*) override {}
    void popupClosed(BorderlessPopup*) override {}

    juce::Label& getValueLabel() noexcept { return valueLabel; }
    const juce::String& getUnitText() const noexcept { return unitText; }
    const juce::String& getCaptionText() const noexcept { return captionText; }
    bool isHovered() const noexcept { return isMouseOver; }

    // Normalised position where the value arc starts; owners may set it before painting.
    float arcOrigin = 0.0f;

protected:
    // Where and how large the dial is drawn.
    struct DialGeometry
    {
        juce::Point<float> centre;
        float radius = 13.5f;
        juce::Colour trackColour;
        float tickStart = 12.5f;     // tick lines run from this radius ...
        float majorTickEnd = 17.1f;  // ... to this one for major ticks
        float minorTickEnd = 16.5f;  // ... and to this one for minor ticks
        float tickLow = -0.0001f;    // ticks outside these normalised values are not drawn
        float tickHigh = 1.0001f;
    };

    // The label's text colour from the palette, dimmed when disabled; returns it.
    juce::Colour updateLabelColour();
    // Track, ticks, value arc and (when enabled) the handle dot.
    void paintDial(juce::Graphics& g, const DialGeometry& geometry);
    void setHover(bool over);
    // Opens the popup value editor over the knob; nothing without a plug-in editor above it.
    void openValueEditor(const juce::String& title, const juce::String& text, juce::Label::Listener* listener);

    juce::String unitText;
    juce::String captionText;
    juce::Label valueLabel;
    valuewidget::DragState dragState;
    bool isMouseOver = false;
    std::vector<ParameterRange::Tick> ticks;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(dvKnob)
};

} // namespace dvfx
