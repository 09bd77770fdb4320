#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{
class GraphHandleListener;
}

// A 36 x 36 ring laid around a handle of a graph display and turned by dragging like a knob: 150
// pixels to the right or upwards span the whole normalised range 0..1 (with Ctrl a twentieth of
// that). It draws a 216 degree arc, the part up to the value in orange, and a dot at the value's
// angle. It knows nothing of data trees: it reports press, drag (both coordinates of the position
// carry the new value), release, hover and wheel to its listener, and its owner converts and
// writes the value and sets it back. A drag may carry the value outside 0..1; paint clamps it.
// The owner sets colour, value, centre (in the parent's coordinates), listener and bounds.
// Message thread only.
class GraphRotaryHandle : public juce::Component
{
public:
    GraphRotaryHandle();
    ~GraphRotaryHandle() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;

    static constexpr float radius = 11.5f;

    juce::Colour colour { 0xff000000 };
    juce::Point<int> lastMousePosition;   // parent's coordinates
    juce::Point<float> accumulatedMovement;
    double startValue = 0.0;
    bool dragging = false;
    bool hovered = false;
    float startAngle = -0.6f * juce::MathConstants<float>::pi; // 0 is straight up, clockwise
    float endAngle = 0.6f * juce::MathConstants<float>::pi;
    dvfx::GraphHandleListener* listener = nullptr;
    float value = 0.5f;
    juce::Point<float> centre;            // parent's coordinates
    juce::Time lastWheelEventTime;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GraphRotaryHandle)
};
