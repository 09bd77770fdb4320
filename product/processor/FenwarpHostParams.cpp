// The host-parameter table of the features beyond the global parameters (indices 11 to 111). Each
// index is bound here to its feature's property, range and names, so that the host sees the whole
// table from the start; the feature's controller binds the same index again when it attaches
// (binding an index twice rebinds the same parameter). Properties that live in child trees the
// controllers create (filter bands, wavefold breakpoints) are bound to no tree until then.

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

    // Harmonic engine: level and phase of harmonics 1 to 8, then the clip stages.
    const auto harmonic = child(ids::harmonic);
    for (int h = 1; h <= 8; ++h)
    {
        bind(harmonic, "h" + juce::String(h), pr::levelDb, "Harmonic Level " + juce::String(h), "HarmLev" + juce::String(h), 9 + 2 * h);
        bind(harmonic, "p" + juce::String(h), pr::phase, "Harmonic Phase " + juce::String(h), "HarmPhs" + juce::String(h), 10 + 2 * h);
    }
    bind(harmonic, ids::clippreenabled, pr::clipType, "Harmonic Pre-Clip", "HarmPreC", 27);
    bind(harmonic, ids::clippreknee, pr::knee, "Harmonic Pre-Clip Knee", "HarmPreK", 28);
    bind(harmonic, ids::clippostenabled, pr::clipType, "Harmonic Post-Clip", "HarmPosC", 29);
    bind(harmonic, ids::clippostknee, pr::knee, "Harmonic Post-Clip Knee", "HarmPosK", 30);

    const auto tube = child(ids::tube);
    bind(tube, ids::tubedistortion, pr::percent, "Tube Distortion", "TubeDist", 31);
    bind(tube, ids::tubefloor, pr::percent, "Tube Floor", "TubeFlr", 32);
    bind(tube, ids::clippostenabled, pr::clipType, "Tube Clip", "TubeClip", 33);
    bind(tube, ids::clippostknee, pr::knee, "Tube Clip Knee", "TubeClKn", 34);

    const auto saturation = child(ids::saturation);
    bind(saturation, ids::type, pr::saturationType, "Saturation Type", "SatType", 35);
    bind(saturation, ids::drive, pr::saturationDrive, "Saturation Drive", "SatDrive", 36);
    bind(saturation, ids::floorpos, pr::saturationFloor, "Saturation Floor +", "SatFlr+", 37);
    bind(saturation, ids::floorneg, pr::saturationFloor, "Saturation Floor -", "SatFlr_", 38);
    bind(saturation, ids::floorlink, pr::onOff, "Saturation Floor Link", "SatFlLnk", 39);
    bind(saturation, ids::softkneepos, pr::knee, "Saturation Knee +", "SatKnee+", 40);
    bind(saturation, ids::softkneeneg, pr::knee, "Saturation Knee -", "SatKnee-", 41);
    bind(saturation, ids::softkneelink, pr::onOff, "Saturation Knee Link", "SatKnLnk", 42);

    const auto steps = child(ids::steps);
    bind(steps, ids::steps_n, pr::stepsN, "Steps 2^n", "Step2n", 43);
    bind(steps, ids::stepsslope, pr::stepsSlope, "Steps Slope", "StepSlp", 44);
    bind(steps, ids::stepsskew, pr::stepsSkew, "Steps Skew", "StepSkew", 45);
    bind(steps, ids::clippostknee, pr::knee, "Steps Clip Knee", "StepClpKn", 46);

    // Wavefold breakpoints are children of the breakpoint list; bound by their controller.
    const auto wavefold = child(ids::wavefold);
    for (int k = 1; k <= 8; ++k)
    {
        bind({}, ids::xp, pr::wavefoldX, "Wavefold X" + juce::String(k), "WvefldX" + juce::String(k), 45 + 2 * k);
        bind({}, ids::yp, pr::wavefoldY, "Wavefold Y" + juce::String(k), "WvefldY" + juce::String(k), 46 + 2 * k);
    }
    bind(wavefold, ids::asym, pr::wavefoldSymmetry, "Wavefold Asym", "Wvfldasy", 63);
    bind(wavefold, ids::clippostknee, pr::knee, "Wavefold Clip Knee", "Wvfldclk", 64);

    // Indices 65 to 111 (macro knobs, envelope follower A, LFOs, filter bands) are bound by their
    // controllers during the data setup.
}
