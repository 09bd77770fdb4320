// The host-parameter table of the features beyond the global parameters and the engines (indices 65
// to 111; the engine controllers bind 11 to 64). Each index is bound here to its feature's property, range and names, so that the host sees the whole
// table from the start; the feature's controller binds the same index again when it attaches
// (binding an index twice rebinds the same parameter). Properties that live in child trees the
// controllers create (filter bands) are bound to no tree until then.

#include "product/processor/FenwarpAudioProcessor.h"

#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

namespace ids = dvfx::ids;

void FenwarpAudioProcessor::allocateFeatureHostParams()
{
    using namespace dvfx;
    auto& root = getPluginData();
    const auto child = [&root](const juce::Identifier& type) { return root.getChildWithName(type); };
    const auto bind = [this](const juce::ValueTree& tree, const juce::Identifier& property, const ParameterRange& range,
                             const juce::String& name, const juce::String& shortName, int index) {
        addHostParam(tree, property, &range, name, shortName, index);
    };

    // Indices 11 to 64 belong to the engine controllers, which bind them when they attach.

    const auto knobs = child(ids::knobs);
    bind(knobs, ids::knob1val, pr::unitRange, "Knob A", "KnobA", 65);
    bind(knobs, ids::knob2val, pr::unitRange, "Knob B", "KnobB", 66);
    bind(knobs, ids::knob3val, pr::unitRange, "Knob C", "KnobC", 87);

    // Envelope follower A only; follower B has no host parameters.
    const auto dynamics = child(ids::dynamics);
    bind(dynamics, ids::dynamode, pr::dynamicsMode, "Dynamics Mode", "DynaMode", 67);
    bind(dynamics, ids::threshold, pr::envThreshold, "Dynamics Threshold", "DynaThrs", 68);
    bind(dynamics, ids::windowtime, pr::envWindowTime, "Dynamics Window", "DynaWin", 69);
    bind(dynamics, ids::attack, pr::envAttack, "Dynamics Attack", "DynaAtk", 70);
    bind(dynamics, ids::release, pr::envRelease, "Dynamics Release", "DynaRel", 71);
    bind(dynamics, ids::softknee, pr::envSoftKnee, "Dynamics Softknee", "DynaSftK", 72);
    bind(dynamics, ids::amp, pr::envAmp, "Dynamics Amp", "DynaAmp", 73);
    bind(dynamics, ids::lookahead, pr::envLookahead, "Dynamics Lookahead", "DynLkahd", 74);

    const auto lfoList = child(ids::lfolist);
    for (int i = 0; i < 2; ++i)
    {
        const auto lfo = lfoList.getChild(i);
        const juce::String letter = i == 0 ? "A" : "B";
        const juce::String name = "Lfo " + letter;
        const juce::String shortName = "Lfo" + letter;
        const int base = 75 + 6 * i;
        bind(lfo, ids::type, pr::lfoType, name + " Type", shortName + "Type", base);
        bind(lfo, ids::freq, pr::lfoFreq, name + " Freq", shortName + "Freq", base + 1);
        bind(lfo, ids::smoothing, pr::percent, name + " Smooth", shortName + "Smth", base + 2);
        bind(lfo, ids::amp, pr::lfoAmp, name + " Amp", shortName + "Amp", base + 3);
        bind(lfo, ids::offset, pr::percent, name + " Phase", shortName + "Phas", base + 4);
        bind(lfo, ids::syncmode, pr::lfoSync, name + " Sync", shortName + "Sync", base + 5);
    }

    // Filter bands A, B, C: eight each, in the order of an ordinary (not tone-stack) band.
    for (int b = 0; b < 3; ++b)
    {
        const juce::String letter = juce::String::charToString((juce::juce_wchar) ('A' + b));
        const juce::String name = "Filter " + letter;
        const juce::String shortName = "Filt" + letter;
        const int base = 88 + 8 * b;
        bind({}, ids::enabled, pr::onOff, name + " Enabled", shortName + "Ena", base);
        bind({}, ids::type, pr::filterType, name + " Type", shortName + "Typ", base + 1);
        bind({}, ids::position, pr::filterPosition, name + " Pos", shortName + "Pos", base + 2);
        bind({}, ids::freq, pr::filterFreq, name + " Freq", shortName + "Frq", base + 3);
        bind({}, ids::gain, pr::filterGain, name + " Gain", shortName + "Gn", base + 4);
        bind({}, ids::bw, pr::filterBandwidth, name + " BW", shortName + "BW", base + 5);
        bind({}, ids::poles, pr::filterPoles, name + " Poles", shortName + "Pls", base + 6);
        bind({}, ids::slope, pr::filterSlope, name + " Slope", shortName + "Slp", base + 7);
    }
}
