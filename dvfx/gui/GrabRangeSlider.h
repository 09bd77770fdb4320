#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

class ParameterRange;

// A two-value slider on 0..1 drawn like a scroll bar: a thin rail, a grab bar with a handle at
// each end and free rail before and after it. Dragging a handle moves that end, dragging the bar
// moves the whole range, a click on the free rail pages the range towards it by 80 % of its width,
// and the wheel scrolls it. The range never gets narrower than `minWidth`. The owner sets the
// colours, `horizontal` and the JUCE slider style (TwoValueVertical for a vertical one, whose
// minimum is at the bottom) before the first paint. The hit areas come from the last paint: a
// click before the first paint hits nothing. Message thread only.
class GrabRangeSlider : public juce::Slider
{
public:
    explicit GrabRangeSlider(const juce::String& name);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;

    enum Part
    {
        none = 0,
        minHandle = 1,
        maxHandle = 2,
        bar = 3,
        pageTowardsMinimum = 4,
        pageTowardsMaximum = 5,
        wheelInProgress = 6
    };

    juce::Colour railColour { 0xffc8c8c8 };
    juce::Colour handleColour { juce::Colour::greyLevel(0.25f) };
    juce::Colour grabbedColour { 0xffc86400 };
    bool horizontal = true;
    juce::Rectangle<float> beforeArea, minHandleArea, barArea, maxHandleArea, afterArea;
    float usableLength = 0.0f;
    float valuePerPixel = 0.0f;
    float minWidth = 0.1f;
    float barOffset = 0.0f;
    float thickness = 0.0f;
    int grabbedPart = none;
    juce::Point<int> lastDragPosition;
    juce::Time lastWheelEventTime;

private:
    // Computes the hit areas from the size and the two values; returns the positions a (minimum
    // end) and b (maximum handle) along the length.
    std::pair<float, float> updateGeometry();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GrabRangeSlider)
};

// Binds a GrabRangeSlider to the properties "min" and "max" of a value-tree node through a
// parameter range: the slider shows the range's normalised positions, user changes write "min"
// and then "max" (plain values) with the undo manager, and changes of the node move the slider.
// The node and the range must outlive the slider.
class GrabRangeSliderVT : public GrabRangeSlider, public juce::Slider::Listener, public juce::ValueTree::Listener
{
public:
    explicit GrabRangeSliderVT(const juce::String& name);
    ~GrabRangeSliderVT() override;

    // Does nothing unless the node is valid and holds "min" and "max". Takes the minimum width
    // from "minwidth" (0.1 when absent).
    void attachToNode(juce::ValueTree node, const ParameterRange* range, juce::UndoManager* undoManager);

    void sliderValueChanged(juce::Slider* slider) override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    juce::ValueTree node;
    const ParameterRange* range = nullptr;
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GrabRangeSliderVT)
};

} // namespace dvfx
