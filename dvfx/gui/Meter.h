#pragma once

#include "dvfx/gui/GraphDisplay.h"

namespace dvfx
{

// A bar meter on a graph display: one bar (two side by side when `stereo`) grows from the rest
// level towards the current level, a thin line shows the peak, held for `holdTime` seconds and
// then falling back towards the rest level at `decayPerSecond`, and labelled marks along an edge
// form the scale. The owner steps the peak fall with updateDecay() from its timer. Message thread
// only.
//
// The members are public: owners configure a meter by setting them and then calling resized()
// (the axis follows `horizontal` and the range only then). The first range value sits at the top
// (vertical) or right end (horizontal), the second at the bottom or left end: (0, -60) is an
// ordinary upward meter, (0, 60) one that grows downwards (leftwards) from 0. Whoever changes
// marks, text, range or colours drops the cached grid (setRange and setText do it themselves).
class Meter : public GraphDisplay, public juce::SettableTooltipClient
{
public:
    struct Mark
    {
        float value = 0.0f;
        juce::String text;
        float length = 0.0f; // tick length in px
    };

    Meter();

    // Stores the range, decay and rest level, puts both levels at the rest level (the peaks stay),
    // lays the meter out again, drops the cached grid and repaints.
    void setRange(float rangeStart, float rangeEnd, float decayPerSecond, float restLevel);
    // The caption drawn at the top ("dB").
    void setText(const juce::String& caption);
    // Appends a scale mark; drop the cached grid when the meter was painted already.
    void addMark(float value, const juce::String& text, float length);
    // Channel 1's level, limited to the axis range (NaN counts as its minimum). A level further
    // from the rest level than the current peak takes a new peak.
    void setLevel(float value);
    // One step of the peak fall for both channels (channel 2 only when stereo).
    void updateDecay();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void paintGrid(juce::Graphics& g) override;

    DisplayAxisLinear meterAxis;
    bool stereo = false;
    std::vector<Mark> marks;
    bool horizontal = false;
    float rangeStart = 0.0f;
    float rangeEnd = -60.0f;
    float decayPerSecond = 120.0f;
    float restLevel = -60.0f;
    float holdTime = 0.5f;
    float level[2] { -60.0f, -60.0f };
    double peakTime[2] { -1.0, -1.0 };
    float peakStart[2] { 0.0f, 0.0f };
    float peak[2] { 0.0f, 0.0f };
    juce::Colour barColour { 0xffff0000 };
    juce::String text;
    bool zones = false;
    float lowZoneEnd = 0.0f;
    float highZoneStart = 0.0f;
    juce::Colour lowColour;
    juce::Colour midColour;
    juce::Colour highColour;

protected:
    // Sets the level of channel 0 or 1 (see setLevel).
    void setChannelLevel(int channel, float value);

private:
    void paintBar(juce::Graphics& g, int channel, float bandStart, float bandEnd);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Meter)
};

// A meter fed from a data-tree property: the level that the processor publishes into the tree
// moves the bar without further code.
class MeterVT : public Meter, public juce::Value::Listener
{
public:
    MeterVT() = default;
    ~MeterVT() override;

    // Shows the property of `tree` as channel 1 (mono), read through a juce::Value without undo
    // manager; updates arrive asynchronously.
    void attachToProperty(const juce::ValueTree& tree, const juce::Identifier& property);

    void valueChanged(juce::Value& value) override;

    juce::ValueTree tree;
    juce::Value levelValue;
    juce::Value levelValue2;
};

} // namespace dvfx
