/*
 * Connects one LFO's tree properties to its node, converting units on the way: a rate in Hz
 * becomes a note number, percentages become fractions and the type a whole number. The node must
 * be stored before attachToData runs. Six links also serve host parameters, while the host-time
 * switch follows a second, global tree and has none.
 */
#include "product/processor/LFOController.h"

#include "dvfx/dsp/Lfo.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

#include <cmath>

namespace dvfx
{

double LFOController::rateToNote(double hz) noexcept
{
    // A state may carry 0, a negative or a non-number rate; its logarithm must not reach the node.
    const double lowest = static_cast<double>(pr::lfoFreq.getMinimum());
    const double highest = static_cast<double>(pr::lfoFreq.getMaximum());
    // The negated test also catches NaN, for which > is false, and sends it to the lowest rate.
    // Positive infinity passes it and is caught by the next test; a finite rate above the range
    // stays as it is.
    if (! (hz > lowest))
        hz = lowest;
    else if (! std::isfinite(hz))
        hz = highest;
    constexpr double log2Of440 = 8.78135971352466;
    return 69.0 + 12.0 * (std::log2(hz) - log2Of440);
}

void LFOController::attachToData(int index, juce::ValueTree tree, PluginProcessor* processor)
{
    jassert(node != nullptr);
    data.setTree(tree, nullptr);

    const juce::String letter = index == 0 ? "A" : "B";
    const juce::String name = "Lfo " + letter;
    const juce::String shortName = "Lfo" + letter;
    const int base = 6 * index;

    // The callbacks hold this copy of the pointer, so storing another node later does not redirect
    // them.
    auto* lfo = node;
    links[0].attach(processor, tree, ids::type, &pr::lfoType, name + " Type", shortName + "Type", 75 + base,
                    [lfo](double v) { lfo->setParameter(LfoProc::shape, std::trunc(v)); });
    links[1].attach(processor, tree, ids::freq, &pr::lfoFreq, name + " Freq", shortName + "Freq", 76 + base,
                    [lfo](double v) { lfo->setParameter(LfoProc::rate, rateToNote(v)); });
    links[2].attach(processor, tree, ids::amp, &pr::lfoAmp, name + " Amp", shortName + "Amp", 78 + base,
                    [lfo](double v) { lfo->setParameter(LfoProc::amplitude, v * 0.01); });
    links[3].attach(processor, tree, ids::offset, &pr::percent, name + " Phase", shortName + "Phas", 79 + base,
                    [lfo](double v) { lfo->setParameter(LfoProc::phase, v * 0.01); });
    // Smoothing takes 77 (83 for LFO B), between rate and amplitude, so link order and host index
    // order differ.
    links[4].attach(processor, tree, ids::smoothing, &pr::percent, name + " Smooth", shortName + "Smth", 77 + base,
                    [lfo](double v) { lfo->setParameter(LfoProc::smoothing, v * 0.01); });
    links[5].attach(processor, tree, ids::syncmode, &pr::lfoSync, name + " Sync", shortName + "Sync", 80 + base,
                    [lfo](double v) { lfo->setParameter(LfoProc::sync, v); });

    globalData.setTree(findAncestorOfType(tree, ids::plugindata).getChildWithName(ids::globalparams), nullptr);
    globalData.addPropertyCallback(ids::hosttimesync,
                                   [lfo](const juce::var& v) { lfo->setHostTimeSync(static_cast<bool>(v)); });
}

} // namespace dvfx
