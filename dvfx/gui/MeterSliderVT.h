#pragma once

#include "dvfx/gui/Meter.h"
#include "dvfx/gui/PluginComponent.h"

#include <functional>
#include <memory>

namespace dvfx
{

// A slider drawn over a level meter: the meter child shows a live level, the slider's value is a
// level on the same scale (the range of the meter's meterAxis), drawn as a line across the meter,
// for example a threshold over the input level. Two markers can be shown with it: a range line at
// `rangeExtent` from the value, joined to it by a bracket, and a knee band of `kneeWidth` centred on
// the value. Dragging the value line writes the bound property through the undo manager; dragging
// a marker only reports the new extent or width to the owner's callbacks. Message thread only.
//
// The owner sets `horizontal`, `kneeWidth`, `rangeExtent` and the callbacks directly (repainting
// after marker changes), and binds and configures `meter` (range, level property) itself.
class MeterSliderVT : public juce::Slider, public juce::Value::Listener, public PluginComponent
{
public:
    MeterSliderVT();
    ~MeterSliderVT() override;

    // Binds the value to the property; changes of the tree arrive asynchronously.
    void attachToProperty(juce::ValueTree tree, const juce::Identifier& property, juce::UndoManager* undoManager);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void valueChanged(juce::Value& value) override;
    using juce::Slider::valueChanged;

    enum Marker
    {
        valueLine = 0,
        rangeLine = 1,
        lowerKneeEdge = 2,
        upperKneeEdge = 3,
        noMarker = 4
    };

    std::unique_ptr<MeterVT> meter;
    // Called with the new range extent (never below 0) while the range line is dragged.
    std::function<void(double)> onRangeExtentDrag;
    // Called with the new knee width (twice the distance from the value) while a knee edge is dragged.
    std::function<void(double)> onKneeWidthDrag;
    // Pixel positions along the level axis from the last paint: value, range, lower and upper knee.
    float markerPositions[4] {};
    int grabbedMarker = noMarker;
    bool isDragging = false;
    double dragValue = 0.0;
    juce::Time lastWheelEventTime;
    juce::Point<int> lastDragPosition;
    bool horizontal = false;
    juce::UndoManager* undoManager = nullptr;
    juce::ValueTree tree;
    juce::Identifier property;
    juce::Value boundValue;
    float kneeWidth = 0.0f;
    float rangeExtent = 0.0f;

private:
    double lowEnd() const { return meter->meterAxis.minimum; }
    double span() const { return meter->meterAxis.maximum - meter->meterAxis.minimum; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeterSliderVT)
};

} // namespace dvfx
