/*
 * Shows a level as a bar with a peak line, upright or lying, for one or two channels. New levels
 * are clamped to the axis range and may raise the peak; updateDecay has to be called repeatedly
 * for the peak to fall back. Painting turns values into pixels through meterAxis, which resized
 * derives from the range and the component's size, so a new range must go through resized too.
 * MeterVT feeds the same level path from a property of a value tree.
 */
#include "dvfx/gui/Meter.h"

#include "dvfx/platform/Clock.h"

#include <cmath>

namespace dvfx
{

Meter::Meter()
{
    resized();
    dropCachedBackground();
    repaint();
}

// The order of the two ends sets the direction of the axis, so a start above the end is valid; see
// resized. The axis is rebuilt here because a new range changes it even when the size stays the
// same.
void Meter::setRange(float newRangeStart, float newRangeEnd, float newDecayPerSecond, float newRestLevel)
{
    rangeStart = newRangeStart;
    rangeEnd = newRangeEnd;
    decayPerSecond = newDecayPerSecond;
    restLevel = newRestLevel;
    level[0] = level[1] = restLevel;
    resized();
    dropCachedBackground();
    repaint();
}

void Meter::setText(const juce::String& caption)
{
    text = caption;
    dropCachedBackground();
}

void Meter::addMark(float value, const juce::String& markText, float length)
{
    marks.push_back({ value, markText, length });
}

void Meter::setLevel(float value)
{
    setChannelLevel(0, value);
}

// The channel indexes the arrays directly, so it must be 0 or 1. The clamp uses the axis limits,
// so the range should be set before levels arrive.
void Meter::setChannelLevel(int channel, float value)
{
    const auto low = (float) meterAxis.minimum;
    const auto high = (float) meterAxis.maximum;
    // NaN is replaced by the lower limit, because it would pass through the clamp and then differ
    // from every stored level.
    const float v = std::isnan(value) ? low : juce::jlimit(low, high, value);
    if (v != level[channel])
    {
        level[channel] = v;
        repaint();
    }
    // Peaks are compared by distance from the rest level, so the meter works to both sides of it.
    // With rest at 0 and a peak of 3, a level of -5 becomes the new peak. An equal distance does
    // not restart the hold time.
    if (std::abs(v - restLevel) > std::abs(peak[channel] - restLevel))
    {
        peak[channel] = peakStart[channel] = v;
        peakTime[channel] = platform::highResolutionSeconds();
        repaint();
    }
}

void Meter::updateDecay()
{
    const double now = platform::highResolutionSeconds();
    for (int channel = 0; channel < (stereo ? 2 : 1); ++channel)
    {
        const auto sincePeak = (float) (now - peakTime[channel]);
        // The peak stands still until the hold time has passed.
        if (! (sincePeak > holdTime))
            continue;
        // The fall is worked out from where the peak began and the whole time since, not from the
        // last step, so it does not depend on how often this is called. With a start of 0, rest at
        // -60, a hold of 1 second and a decay of 20 per second, the peak is at -30 after 2.5
        // seconds.
        const float amount = (sincePeak - holdTime) * decayPerSecond;
        const float start = peakStart[channel];
        // A peak below the rest level climbs instead of falling, and either way it stops at rest.
        const float fallen = start > restLevel ? std::max(start - amount, restLevel) : std::min(start + amount, restLevel);
        if (fallen != peak[channel])
        {
            peak[channel] = fallen;
            repaint();
        }
    }
}

void Meter::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // With no height the axis keeps its former values.
    if (getHeight() == 0)
        return;

    const float a = rangeStart;
    const float b = rangeEnd;
    if (b >= a)
    {
        meterAxis.minimum = a;
        meterAxis.maximum = std::max(a, b);
        // Equal ends would leave an axis of no extent, so it is widened by 0.01.
        if (! (meterAxis.maximum - meterAxis.minimum > 0.0))
            meterAxis.maximum = (double) a + 0.01;
        // The first value at the top (or right end), the upper end at the bottom (or left end).
        meterAxis.pixelStart = horizontal ? w : 0.0f;
        meterAxis.pixelEnd = horizontal ? 0.0f : h;
    }
    else
    {
        // A range from 0 to -60 comes here: the minimum is -60 and the maximum 0. Lying, the
        // values grow from left to right; upright, they grow from bottom to top.
        meterAxis.minimum = b;
        meterAxis.maximum = a;
        if (! (meterAxis.maximum - meterAxis.minimum > 0.0))
            meterAxis.maximum = (double) b + 0.01;
        meterAxis.pixelStart = horizontal ? 0.0f : h;
        meterAxis.pixelEnd = horizontal ? w : 0.0f;
    }
    // Runs last, once both limits and both pixel ends have their new values.
    meterAxis.updateScale();
}

void Meter::paintGrid(juce::Graphics& g)
{
    const int placement = horizontal ? 11 : 13;
    for (const auto& mark : marks)
        addAxisMark(g, &meterAxis, mark.value, mark.text, mark.length, placement, labelColour);

    if (text.isEmpty())
        return;
    const auto w = (float) getWidth();
    const float boxHeight = std::min((float) getHeight(), 9.0f);
    if (horizontal)
    {
        const float boxWidth = std::min(w, 20.0f);
        // A lying meter has its caption in the rightmost 20 pixels, an upright one across the top.
        labels.push_back({ { w - boxWidth, 0.0f, boxWidth, boxHeight }, text, juce::Justification::right, labelColour });
    }
    else
        labels.push_back({ { 0.0f, 0.0f, w, boxHeight }, text, juce::Justification::centred, labelColour });
}

void Meter::paint(juce::Graphics& g)
{
    applyRoundedClip(g);
    paintGraph(g);

    // Thickness is measured across the bar. Two channels share it evenly: a stereo meter 20 pixels
    // thick has its bands at 0 to 10 and 10 to 20.
    const auto thickness = (float) (horizontal ? getHeight() : getWidth());
    if (stereo)
    {
        paintBar(g, 0, 0.0f, thickness * 0.5f);
        paintBar(g, 1, thickness * 0.5f, thickness);
    }
    else
        paintBar(g, 0, 0.0f, thickness);
}

void Meter::paintBar(juce::Graphics& g, int channel, float bandStart, float bandEnd)
{
    const float rest = meterAxis.valueToPixel(restLevel);
    const float levelPixel = meterAxis.valueToPixel(level[channel]);
    const float peakPixel = meterAxis.valueToPixel(peak[channel]);

    // The two pixels may come in either order, since the axis can run both ways and a level can
    // lie on either side of rest. Sorting them keeps the rectangle's size from being negative.
    const auto segment = [&](float p1, float p2, juce::Colour colour) {
        const float from = std::min(p1, p2);
        const float to = std::max(p1, p2);
        g.setColour(colour);
        if (horizontal)
            g.fillRect(juce::Rectangle<float>(from, bandStart, to - from, bandEnd - bandStart));
        else
            g.fillRect(juce::Rectangle<float>(bandStart, from, bandEnd - bandStart, to - from));
    };

    juce::Colour peakColour = barColour.withAlpha((juce::uint8) 255);
    if (! zones)
        segment(rest, levelPixel, barColour.withAlpha((juce::uint8) 153));
    else
    {
        const auto zoneColour = [](juce::Colour c) { return c.withAlpha((juce::uint8) 166); };
        const float low = meterAxis.valueToPixel(lowZoneEnd);
        const float high = meterAxis.valueToPixel(highZoneStart);
        const float v = level[channel];
        // The bar is built from adjoining pieces, one for each zone it reaches. With rest at -60,
        // zone limits at -20 and -6 and a level of -3, it is drawn from -60 to -20, on to -6 and
        // on to -3. A level exactly on a limit belongs to the lower zone. This relies on rest
        // lying below both limits and on the limits being in rising order.
        if (v <= lowZoneEnd)
            segment(rest, levelPixel, zoneColour(lowColour));
        else if (v <= highZoneStart)
        {
            segment(rest, low, zoneColour(lowColour));
            segment(low, levelPixel, zoneColour(midColour));
        }
        else
        {
            segment(rest, low, zoneColour(lowColour));
            segment(low, high, zoneColour(midColour));
            segment(high, levelPixel, zoneColour(highColour));
        }
        const float p = peak[channel];
        // The peak line has the single colour of the zone the peak is in, with the same rule at
        // the limits as the bar.
        peakColour = p > highZoneStart ? highColour : (p > lowZoneEnd ? midColour : lowColour);
    }

    g.setColour(peakColour);
    if (horizontal)
        g.drawLine(peakPixel, bandStart, peakPixel, bandEnd, 1.7f);
    else
        g.drawLine(bandStart, peakPixel, bandEnd, peakPixel, 1.7f);
}

//==================================================================================================
MeterVT::~MeterVT()
{
    // Both values are released whether or not the second was in use; removing a listener that was
    // not added does nothing.
    levelValue.removeListener(this);
    levelValue2.removeListener(this);
}

void MeterVT::attachToProperty(const juce::ValueTree& newTree, const juce::Identifier& property)
{
    // One property feeds one channel, so the meter becomes mono and valueChanged no longer acts on
    // levelValue2.
    stereo = false;
    repaint();
    tree = newTree;
    // The listener is off while the source is swapped, because referTo itself notifies registered
    // listeners.
    levelValue.removeListener(this);
    // No undo manager is passed, and the last argument asks for asynchronous updates, so several
    // quick changes to the property may arrive as one call.
    levelValue.referTo(tree.getPropertyAsValue(property, nullptr, false));
    levelValue.addListener(this);
}

void MeterVT::valueChanged(juce::Value& value)
{
    // The callback receives a copy of the value, so the channel is found by comparing sources, not
    // addresses.
    if (value.refersToSameSourceAs(levelValue))
        setChannelLevel(0, (float) value.getValue());
    else if (stereo && value.refersToSameSourceAs(levelValue2))
        setChannelLevel(1, (float) value.getValue());
}

} // namespace dvfx
