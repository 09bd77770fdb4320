/*
 * Chooses which level and frequency values get a mark or label and passes them to addAxisMark,
 * which places and queues them. resized() ties the axes to the component's edges; paint() goes
 * through paintGraph(), which calls paintGrid() back, either for the screen or for a cached image.
 * With caching on, a changed range or gridLines shows up after the cached image has been dropped.
 */
#include "dvfx/gui/FreqDisplay.h"

#include <cmath>
#include <cstdio>

namespace dvfx
{
namespace
{
// floor((d - floor(d)) * 10 + 0.5): the first decimal of d, rounded.
int roundedFirstDecimal(double d) noexcept
{
    // The result can be 10 as well as 0 to 9: 1.96 gives floor(9.6 + 0.5) = 10. Callers test it
    // for zero or evenness, so they must allow for that.
    return (int) std::floor((d - std::floor(d)) * 10.0 + 0.5);
}

juce::String fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}
} // namespace

FreqDisplay::FreqDisplay()
{
    setSize(400, 200);
    levelAxis.minimum = -40.0;
    levelAxis.maximum = 40.0;
    leftLevelAxis.minimum = -80.0;
    leftLevelAxis.maximum = 0.0;
    frequencyAxis.minimum = 30.0;
    frequencyAxis.maximum = 21000.0;
    // setSize() above has already run resized() with the earlier ranges, so the scales must be
    // computed again for these.
    levelAxis.updateScale();
    leftLevelAxis.updateScale();
    frequencyAxis.updateScale();
    setOpaque(true);
    xAxis = &frequencyAxis;
    yAxis = &levelAxis;
}

void FreqDisplay::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    for (auto* axis : { &levelAxis, &leftLevelAxis })
    {
        // Pixel y grows downwards, so the minimum sits at the bottom: at height 200, level 0 of
        // -40..40 lies at y = 100.
        axis->pixelStart = h;
        axis->pixelEnd = 0.0f;
        axis->updateScale();
    }
    frequencyAxis.pixelStart = 0.0f;
    frequencyAxis.pixelEnd = w;
    frequencyAxis.updateScale();
}

void FreqDisplay::paint(juce::Graphics& g)
{
    paintGraph(g);
}

void FreqDisplay::paintGrid(juce::Graphics& g)
{
    drawLevelGrid(g, &leftLevelAxis, 0, false);
    if (gridLines)
        drawLevelGrid(g, &levelAxis, 10, true);
    else
        drawLevelGrid(g, &levelAxis, 1, false);
    drawFrequencyGrid(g);
}

void FreqDisplay::drawLevelGrid(juce::Graphics& g, DisplayAxisLinear* axis, const int& placement, bool majorOnly)
{
    if (axis == nullptr)
        return;
    // At height 200 a range of 80 gives 2.5 px per unit, so 24 px are 9.6 units and the major step
    // becomes 10 with minors of 5.
    const auto pixelsPerUnit = (float) ((double) getHeight() / (axis->maximum - axis->minimum));
    const float unitsFor24px = 24.0f / pixelsPerUnit;

    static constexpr float majorSteps[] = { 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f };
    static constexpr float minorSteps[] = { 0.5f, 0.5f, 1.0f, 5.0f, 5.0f, 10.0f };
    // Falls back to steps of 50 when no entry reaches 24 px, as with 30 px for a range of 80.
    int step = 5;
    for (int i = 0; i < 6; ++i)
        if (majorSteps[i] >= unitsFor24px)
        {
            step = i;
            break;
        }
    const float major = majorSteps[step];
    const float minor = minorSteps[step];
    const int n = (int) std::round(major / minor);

    const float axisEnd = std::max(axis->pixelStart, axis->pixelEnd);
    // Starting on a multiple of the major step keeps labels round. A start below the minimum, such
    // as -50 for -45, is dropped by addAxisMark.
    auto v = (float) (std::floor(axis->minimum / (double) major) * (double) major);
    int counter = 0;
    // A float step that no longer moves v would never end the loop.
    for (int guard = 0; (double) v < axis->maximum && guard < 100000; ++guard)
    {
        if (counter == 0)
        {
            juce::String text;
            // Within 8 px of the bottom the label would not fit, so the mark goes without text.
            if (axis->valueToPixel(v) < axisEnd - 8.0f)
                text = juce::String(juce::roundToInt(std::abs(v)));
            addAxisMark(g, axis, v, text, majorOnly ? 0.0f : 11.0f, placement, labelColour);
            counter = n;
        }
        else if (! majorOnly)
        {
            // The counter runs down from n, so with four minors per major the value 2 is the
            // halfway tick, drawn longer.
            addAxisMark(g, axis, v, {}, (n == 4 && counter == 2) ? 6.0f : 3.0f, placement, labelColour);
        }
        --counter;
        v += minor;
    }
}

void FreqDisplay::drawFrequencyGrid(juce::Graphics& g)
{
    // Octaves per 100 pixels: about 9.45 octaves across 400 px give 2.36, which labels the
    // multipliers 1 and 5.
    const double c = frequencyAxis.log2Span / (0.01 * (double) getWidth());

    const auto queue = [this, &g](float d, bool labelled) {
        for (const float decade : { 10.0f, 100.0f, 1000.0f, 10000.0f })
            drawFrequencyLine(g, d * decade, labelled);
    };

    if (c > 0.5)
    {
        for (int d = 1; d <= 9; ++d)
        {
            bool labelled = true;
            if (c > 4.0)
                labelled = d == 1;
            else if (c > 2.0)
                labelled = d == 1 || d == 5;
            else if (c > 0.8)
                labelled = d <= 3 || d == 5;
            queue((float) d, labelled);
        }
    }
    else if (c > 0.2)
    {
        for (int half = 2; half <= 19; ++half)
        {
            const float d = (float) half * 0.5f;
            queue(d, roundedFirstDecimal(d) == 0);
        }
    }
    else
    {
        // Adding 0.1f drifts, so the label test rounds; a value just below a whole number yields
        // 10, which is even like 0 and keeps its label.
        for (float d = 1.0f; d < 10.0f; d += 0.1f)
            queue(d, roundedFirstDecimal(d) % 2 == 0);
    }
}

juce::String FreqDisplay::frequencyLabel(float frequency)
{
    if (frequency < 1000.0f)
        return fixed(frequency, 0);
    const double k = (double) frequency * 0.001;
    // 1500 Hz gives k = 1.5 and "1.5k"; 2000 Hz has a zero decimal and gives "2k".
    return fixed(k, roundedFirstDecimal(k) != 0 ? 1 : 0) + "k";
}

void FreqDisplay::drawFrequencyLine(juce::Graphics& g, float frequency, bool labelled)
{
    const auto text = labelled ? frequencyLabel(frequency) : juce::String();
    if (! gridLines)
        addAxisMark(g, &frequencyAxis, frequency, text, labelled ? 12.0f : 3.0f, 3, labelColour);
    else
        addAxisMark(g, &frequencyAxis, frequency, text, labelled ? 0.0f : 10.0f, keepLabelColumnFree ? 6 : 4,
                    labelColour);
}

} // namespace dvfx
