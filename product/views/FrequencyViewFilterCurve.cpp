// The band overlay's curve: computing the response with the live modulation, drawing it, and the
// overlay's own paint (bandwidth shading, the marker on the curve, the axis-lock line).

#include "product/views/FrequencyViewFilter.h"

#include "dvfx/core/SmoothedParams.h"
#include "dvfx/dsp/FilterFactory.h"
#include "dvfx/dsp/FilterProc.h"
#include "dvfx/gui/CurvePaths.h"
#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "product/views/BandLimits.h"
#include "product/views/FrequencyView.h"

#include <cmath>

namespace ids = dvfx::ids;
using namespace bandlimits;

namespace
{
// The recent modulation range of one of the node's parameter slots (zeros when it is unusable).
std::pair<float, float> modulationRange(dvfx::FilterProc& node, int slot)
{
    auto& slots = node.getSmoothedParams();
    // A slot the node lacks, like a range holding NaN or infinity below, ends as { 0, 0 }. In
    // update() that becomes an offset of 0, so the curve falls back to the band's stored setting.
    if (slot >= slots.size())
        return { 0.0f, 0.0f };
    const auto range = slots[slot].modulationReadout.read();
    const float lo = range.minimum, hi = range.maximum;
    if (! std::isfinite(lo) || ! std::isfinite(hi))
        return { 0.0f, 0.0f };
    return { lo, hi };
}

// Writes a filter parameter only when it changes, marking the filter for a new design.
void setIfChanged(double& member, double value, dvfx::Filter& filter)
{
    // Exact comparison is enough here: an unchanged setting without modulation computes to the
    // same double each time, so the filter stays unmarked and update() can skip the coefficient
    // design.
    if (member != value)
    {
        member = value;
        filter.dirty = true;
    }
}
} // namespace

// Runs in stages that depend on their order: match the filter to the type, place the handles,
// leave if nothing is newer, write the modulated settings into the filter, design it, then query
// it and rebuild the paths. The handles are refreshed even when the curve is not.
void FrequencyViewFilter::update(bool force)
{
    // The settings below are written into the existing filter object, so a type change has to
    // replace that object first.
    if (filter != nullptr && filter->typeIndex != readInt(band.getProperty(ids::type)))
        replaceFilterForType();

    updateHandles();

    const double timestamp = (double) band.getProperty(ids::timestamp);
    // The negated comparison also leaves on a NaN timestamp. Since lastTimestamp starts at -1, a
    // band whose timestamp reads 0 still gets its first curve.
    if (! force && ! (timestamp > lastTimestamp))
        return;
    lastTimestamp = timestamp;

    auto* processor = dynamic_cast<FenwarpAudioProcessor*>(&view.editor.getPluginProcessor());
    auto* node = processor != nullptr ? processor->getFilterProcForTree(band.getValueTree()) : nullptr;
    const auto* factory = getFactory();
    // If the node, the filter or the factory is missing, the paths of the previous pass stay as
    // they are and are only repainted.
    if (node != nullptr && filter != nullptr && factory != nullptr)
    {
        const int bits = (int) factory->getPrototype(clampedType())->getFlags();

        double rate = (double) view.editor.getTreeChild(ids::params).getProperty(ids::samplerate, 44100.0);
        // A new rate needs its design here, because setIfChanged marks the filter only when a
        // setting differs. With the same frequency and gain at a new rate, nothing further down
        // would ask for new coefficients.
        if (rate != filter->sampleRate)
        {
            if (! (rate > 0.0) || ! std::isfinite(rate))
                rate = 44100.0;
            filter->setSampleRate(rate);
            filter->dirty = false;
            filter->updateCoefficients();
            filter->resetState();
        }

        // One extreme of each modulation range wide enough to be seen (the bits of the corner
        // counter choose which); otherwise the larger offset.
        int k = 0;
        // Turns a modulation range into one offset. k counts only the visible ranges, so each
        // takes its own bit of cornerCounter, in the order of the calls. With two visible ranges
        // and a counter of 2 (binary 10), the first gets its maximum and the second its minimum.
        const auto pick = [this, &k](std::pair<float, float> range, double pixelsPerUnit) {
            const auto [lo, hi] = range;
            // More than 12 pixels of travel counts as visible. So does a narrower range centred on
            // zero, such as -0.3 to 0.3: neither extreme is the larger offset there, so the
            // fallback would show the same side every time.
            const bool visible = std::abs((double) (hi - lo) * pixelsPerUnit) > 12.0
                                 || (hi - lo > 0.01f && std::abs(hi + lo) < 0.01f);
            if (! visible)
                return std::abs(lo) > std::abs(hi) ? lo : hi;
            modulated = true;
            const float chosen = ((cornerCounter >> k) & 1u) != 0 ? lo : hi;
            ++k;
            return chosen;
        };
        const double perOctave = view.frequencyAxis.scale;
        const double perDb = view.gainAxis.scale;

        // A tone stack takes gain and its three tone controls; the other types take frequency,
        // gain, bandwidth, slope and poles.
        if ((bits & toneStack) == 0)
        {
            // The offset is in semitones while the axis scale is per octave, hence the division by
            // 12. An offset of 12 doubles the frequency, 1000 to 2000. The stored value is limited
            // before the shift and the result again after it, as modulation can push a valid
            // setting out of range.
            const float semitones = pick(modulationRange(*node, dvfx::FilterProc::frequencyNote), perOctave / 12.0);
            const double f = limitedFrequency((double) limitedFrequency(band.getProperty(ids::freq))
                                              * std::exp2((double) semitones / 12.0));
            const double g = limitedGain((double) limitedGain(band.getProperty(ids::gain))
                                         + pick(modulationRange(*node, dvfx::FilterProc::gainDb), perDb));
            const double bw = limitedBandwidth((double) limitedBandwidth(band.getProperty(ids::bw))
                                               + pick(modulationRange(*node, dvfx::FilterProc::bandwidthOctaves), perOctave));
            const double slope = (double) limitedSlope(band.getProperty(ids::slope))
                                 + pick(modulationRange(*node, dvfx::FilterProc::slopeDb), perDb);
            setIfChanged(filter->frequency, f, *filter);
            setIfChanged(filter->gain, g, *filter);
            setIfChanged(filter->bandwidth, bw, *filter);
            setIfChanged(filter->slope, slope, *filter);
            filter->setOrder((double) band.getProperty(ids::poles));
        }
        else
        {
            const double g = limitedGain((double) limitedGain(band.getProperty(ids::gain))
                                         + pick(modulationRange(*node, dvfx::FilterProc::gainDb), perDb));
            setIfChanged(filter->gain, g, *filter);
            const std::pair<const juce::Identifier*, int> tones[] { { &ids::bass, dvfx::FilterProc::bassValue },
                                                                    { &ids::middle, dvfx::FilterProc::midValue },
                                                                    { &ids::treble, dvfx::FilterProc::trebleValue } };
            double* members[] { &filter->bass, &filter->mid, &filter->treble };
            for (int t = 0; t < 3; ++t)
            {
                const float lo = dvfx::pr::toneControl.getMinimum(), hi = dvfx::pr::toneControl.getMaximum();
                const float v = limited((double) band.getProperty(*tones[t].first), lo, hi, 0.5f * (lo + hi));
                const float m = pick(modulationRange(*node, tones[t].second), 4.0 * perDb);
                // The filter takes the tone as a fraction of the control's range: on a range of 0
                // to 10, a setting of 5 with an offset of 2.5 gives 0.75.
                setIfChanged(*members[t], (double) ((v + m - lo) / (hi - lo)), *filter);
            }
        }

        // force designs the coefficients even when no setting differed from the last pass.
        if (filter->dirty || force)
        {
            filter->updateCoefficients();
            filter->dirty = false;
        }

        // The query overwrites the list it is given: a fresh copy every time.
        frequencies = view.frequencyPoints;
        response.resize(frequencies.size());
        if (! frequencies.empty())
            filter->getMagnitudes(frequencies);
        // By now the list holds the filter's levels instead of frequencies. The path builder
        // expects a minimum and a maximum per point, so a single curve passes the same level as
        // both.
        for (size_t i = 0; i < response.size(); ++i)
        {
            const float db = limitedLevel(frequencies[i]);
            response[i] = { db, db };
        }

        outlinePath.clear();
        areaPath.clear();
        centrePath.clear();
        dvfx::buildMinMaxBandPaths(response, outlinePath, areaPath, centrePath, view, 0.75f);
    }
    // The overlay is transparent, so repainting it also redraws the view beneath, whose paint
    // calls drawResponse() with the new paths.
    repaint();
}

juce::Colour FrequencyViewFilter::getPositionColour()
{
    const double position = (double) band.getProperty(ids::position);
    // Written as a negated range test so that NaN is caught too and gets the grey, before the cast
    // to int.
    if (! (position >= 0.0 && position <= 7.0))
        return juce::Colour(0xff808080);
    return view.getColor(ids::filterPositionColour((int) position).toString());
}

void FrequencyViewFilter::drawResponse(juce::Graphics& g)
{
    if (! band.isValid())
        return;
    if (readInt(band.getProperty(ids::position)) == 6)
    {
        // The inverse response the band applies at the output: mirrored about 0 dB.
        juce::Graphics::ScopedSaveState saved(g);
        // Maps y to height + 1 - y: in a view 400 high, 100 lands on 301 and 200.5 stays in place.
        // The saved state ends with this block, so the normal curve after it is drawn upright.
        g.addTransform(juce::AffineTransform(1.0f, 0.0f, 0.0f, 0.0f, -1.0f, (float) view.getHeight() + 1.0f));
        drawPaths(g, view.getColor(ids::filteroutput.toString()), true);
    }
    drawPaths(g, getPositionColour(), false);
}

void FrequencyViewFilter::drawPaths(juce::Graphics& g, juce::Colour c, bool mirrored)
{
    if (! isBandEnabled())
        c = c.withSaturation(c.getSaturation() * 0.5f);

    const bool selected = isSelected();
    // Opacity of the filled area only; the outline keeps the colour's own alpha. Selection takes
    // precedence over hovering, and the mirror is fainter still: an opaque colour on a selected
    // band gives 0.5 * 0.75 = 0.375, or 96 of 255.
    float a = c.getFloatAlpha();
    if (selected)
        a *= 0.5f;
    else if (hovered)
        a *= 0.25f;
    if (mirrored)
        a *= 0.75f;

    if (selected || hovered)
    {
        g.setColour(c.withAlpha((juce::uint8) juce::roundToInt(juce::jlimit(0.0f, 1.0f, a) * 255.0f)));
        g.fillPath(areaPath);
    }
    g.setColour(c);
    // The mirror gets a thin centre line only when its area is not filled; for a selected or
    // hovered band the fill alone shows it.
    if (! mirrored)
        g.fillPath(outlinePath);
    else if (! selected && ! hovered)
        g.strokePath(centrePath, juce::PathStrokeType(0.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void FrequencyViewFilter::paint(juce::Graphics& g)
{
    // update() sets the flag and painting clears it, so repaints without a new curve do not skip a
    // combination. Two visible ranges go through max/max, min/max, max/min and min/min as the
    // counter runs from 0 to 3.
    if (modulated)
    {
        modulated = false;
        ++cornerCounter;
    }

    if (lowerEdge != nullptr && upperEdge != nullptr)
    {
        const float x0 = lowerEdge->drawnPosition.x, x1 = upperEdge->drawnPosition.x;
        g.setColour(view.getColor(isBandEnabled() ? ids::bandwidthfill.toString() : ids::bandwithfilldisabled.toString()));
        // The edges may stand in either order, so the left side is the smaller x and the width is
        // the absolute distance.
        g.fillRect(juce::Rectangle<float>(juce::jmin(x0, x1), 0.0f, std::abs(x1 - x0), (float) getHeight()));
    }

    const auto centre = bandHandle->drawnPosition;
    if (filter != nullptr)
    {
        const int ownFlags = (int) filter->getFlags();
        // The marker uses the filter's own values, which include modulation, while the handle
        // stands at its drawn position. The line between the two shows how far modulation has
        // moved the band.
        juce::Point<float> p { view.frequencyAxis.valueToPixel(filter->frequency),
                               view.gainAxis.valueToPixel(filter->gain + (double) toneOffset) };
        // A type without a frequency has no meaningful x on the axis, so its marker stays in line
        // with the handle.
        if ((typeFlags() & noFrequency) != 0)
            p.x = centre.x;
        if (std::isfinite(p.x) && std::isfinite(p.y))
        {
            g.setColour(view.getColor(ids::handle.toString()));
            g.drawLine({ centre, p }, 0.5f);
            g.fillRoundedRectangle(p.x - 1.5f, p.y - 1.5f, 3.0f, 3.0f, 3.0f);
            if ((ownFlags & markerLeft) != 0)
                g.drawLine({ p, { 0.0f, p.y } }, 0.5f);
            if ((ownFlags & markerRight) != 0)
                g.drawLine({ p, { (float) getWidth(), p.y } }, 0.5f);
        }
    }

    // The line runs along the axis that is still free: horizontal while only frequency may change,
    // vertical while only gain may.
    if (axisLock == 1)
    {
        g.setColour(juce::Colour(0xffff0000));
        g.drawLine(0.0f, centre.y, (float) getWidth(), centre.y, 0.375f);
    }
    else if (axisLock == 2)
    {
        g.setColour(juce::Colour(0xffff0000));
        g.drawLine(centre.x, 0.0f, centre.x, (float) getHeight(), 0.375f);
    }
}
