#pragma once

#include "dvfx/gui/GraphDisplay.h"

namespace dvfx
{

// The graph display for anything plotted over frequency: a logarithmic frequency axis across
// (30..21000 Hz) and two linear level axes upwards, the main one labelled at the right (-40..40)
// and a second one labelled at the left (-80..0). Its grid gets denser the fewer octaves fit into
// the width. Owners change the axis ranges directly (then updateScale() and drop the cached grid).
class FreqDisplay : public GraphDisplay
{
public:
    FreqDisplay();

    void resized() override;
    void paint(juce::Graphics& g) override;
    void paintGrid(juce::Graphics& g) override;

    // Queues the level grid of `axis`: majors of 1, 2, 5, 10, 20 or 50 units, the first at least
    // 24 px apart, labelled with their magnitude, and minor ticks between them unless `majorOnly`.
    void drawLevelGrid(juce::Graphics& g, DisplayAxisLinear* axis, const int& placement, bool majorOnly);
    // Queues the frequency lines at d x 10, 100, 1000, 10000 Hz with the multipliers d and labels
    // that the number of octaves per hundredth of the width allows.
    void drawFrequencyGrid(juce::Graphics& g);
    // Queues one frequency tick (at the bottom edge) or grid line (with `gridLines`).
    void drawFrequencyLine(juce::Graphics& g, float frequency, bool labelled);

    // The label of a frequency line: "30", "200", "1k", "1.5k", "20k".
    static juce::String frequencyLabel(float frequency);

    DisplayAxisLinear levelAxis;
    DisplayAxisLinear leftLevelAxis;
    DisplayAxisLogarithmic frequencyAxis;
    bool gridLines = false;
    // With gridLines, frequency lines are kept out of the left label column.
    bool keepLabelColumnFree = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FreqDisplay)
};

} // namespace dvfx
