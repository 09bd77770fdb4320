#pragma once

#include <juce_core/juce_core.h>

// The vocabulary of the data tree: node types, properties, events, settings keys and editor-side
// tags. Every constant is named exactly like its text (dvfx::ids::steps_n is "steps_n"), so the
// name seen in code is the name stored in states, presets and settings files.
//
// The constants are C++17 inline variables: one object per name in the whole module, and every
// source file that includes this header sees them initialised before its own static objects, so
// even static initialisers elsewhere may copy or compare them safely.
//
// Each group is also kept as a list macro so that the whole vocabulary can be walked (tests check
// its spelling rules through it).

// Node types of an instance's tree.
#define FENWARP_IDS_TREE(X)                                                                        \
    X(plugindata) X(params) X(shaperminmax) X(globalparams) X(guievents)                           \
    X(analyzer) X(freqrange) X(gainrange)                                                          \
    X(anlzdatapre) X(anlzdatapost) X(anlzdatadyna) X(anlzdatadynb)                                 \
    X(anlzdatapre1) X(anlzdatapost1) X(anlzdatadyna1) X(anlzdatadynb1)                             \
    X(signaldisplay) X(filters) X(filter) X(lfolist) X(lfo) X(knobs)                               \
    X(dynamics) X(dynamics2) X(cablelist) X(cable)                                                 \
    X(harmonic) X(tube) X(saturation) X(steps) X(wavefold)                                         \
    X(breakpointlist) X(breakpoint) X(proxy)

// Root properties of a saved state.
#define FENWARP_IDS_STATE(X) X(magic) X(version) X(pluginversion)

// Properties of "params" (and "min"/"max" of "shaperminmax", shared with the range nodes).
#define FENWARP_IDS_PARAMS(X)                                                                      \
    X(bypass) X(progname) X(presetdesc) X(presetundotimestamp) X(shapertype) X(renderquality)      \
    X(linphaseprocessing) X(inputgain) X(outputgain) X(inputphase) X(outputphase) X(drywetmix)     \
    X(solodirect) X(soloshaped) X(deltamode) X(dckillerfreq) X(widescopetab) X(visibleenvlfotab)   \
    X(testsignal) X(inputmeter) X(outputmeter) X(timestamp) X(samplerate) X(numinch) X(numoutch)   \
    X(wrappertype) X(editorsopen) X(min) X(max)

// Keys of "globalparams", mirrored to the per-user settings file.
#define FENWARP_IDS_GLOBAL(X)                                                                      \
    X(tooltips) X(cycleallpresets) X(guiscale) X(tuning) X(guicolorscheme) X(guirate) X(midich)    \
    X(hosttimesync) X(initpresetcreated) X(lastexportfolder)

// Events appended to "guievents" and their properties.
#define FENWARP_IDS_EVENTS(X) X(midipresetchange) X(val) X(loadprogram) X(filepath) X(exportprogram)

// Spectrum analyzer settings and published spectra.
#define FENWARP_IDS_ANALYZER(X)                                                                    \
    X(analyzerpreenabled) X(analyzerpostenabled) X(analyzerdynaenabled) X(analyzerdynbenabled)     \
    X(analyzerresolution) X(analyzerdecay) X(analyzertilt) X(filterviewrange) X(minwidth) X(vd)

// Oscilloscope.
#define FENWARP_IDS_SCOPE(X)                                                                       \
    X(preenabled) X(postenabled) X(envenabled) X(env2enabled) X(duration) X(yscale)

// Filter bands.
#define FENWARP_IDS_FILTER(X)                                                                      \
    X(visibletab) X(enabled) X(type) X(position) X(freq) X(gain) X(bw) X(poles) X(slope)           \
    X(bass) X(middle) X(treble) X(selected) X(nam)

// LFOs ("type" and "freq" are shared with the filter bands).
#define FENWARP_IDS_LFO(X) X(amp) X(offset) X(smoothing) X(syncmode)

// Macro knobs.
#define FENWARP_IDS_KNOBS(X) X(knob1val) X(knob2val) X(knob3val) X(knob1name) X(knob2name) X(knob3name)

// Envelope followers ("amp" is shared with the LFOs).
#define FENWARP_IDS_DYNAMICS(X)                                                                    \
    X(dynamode) X(threshold) X(range) X(softknee) X(attack) X(release) X(windowtime) X(lookahead)  \
    X(sidechain) X(sidechainlisten) X(insignal)

// Modulation rules ("enabled" and "amp" are shared).
#define FENWARP_IDS_CABLE(X) X(source) X(target)

// Shaper engines.
#define FENWARP_IDS_SHAPERS(X)                                                                     \
    X(h1) X(h2) X(h3) X(h4) X(h5) X(h6) X(h7) X(h8)                                                \
    X(p1) X(p2) X(p3) X(p4) X(p5) X(p6) X(p7) X(p8)                                                \
    X(clippreenabled) X(clippreknee) X(clippostenabled) X(clippostknee)                            \
    X(tubedistortion) X(tubefloor) X(steps_n) X(stepsslope) X(stepsskew)                           \
    X(drive) X(softkneepos) X(softkneeneg) X(softkneelink) X(floorpos) X(floorneg) X(floorlink)    \
    X(asym) X(xp) X(yp)

// Editor-side tags: a component property and a band property that only the spectrum view reads.
#define FENWARP_IDS_EDITOR(X) X(parameterid) X(stereomode)

// Every name of the data-tree vocabulary.
#define FENWARP_IDS_PROPERTIES(X)                                                                  \
    FENWARP_IDS_TREE(X) FENWARP_IDS_STATE(X) FENWARP_IDS_PARAMS(X) FENWARP_IDS_GLOBAL(X)           \
    FENWARP_IDS_EVENTS(X) FENWARP_IDS_ANALYZER(X) FENWARP_IDS_SCOPE(X) FENWARP_IDS_FILTER(X)       \
    FENWARP_IDS_LFO(X) FENWARP_IDS_KNOBS(X) FENWARP_IDS_DYNAMICS(X) FENWARP_IDS_CABLE(X)           \
    FENWARP_IDS_SHAPERS(X) FENWARP_IDS_EDITOR(X)

#define FENWARP_DEFINE_IDENTIFIER(name) inline const juce::Identifier name { #name };

namespace dvfx::ids
{

FENWARP_IDS_PROPERTIES(FENWARP_DEFINE_IDENTIFIER)

// "color" and "id" name both colour-scheme file entries and general items; declared here so that
// the colour vocabulary and the rest of the system share them.
FENWARP_DEFINE_IDENTIFIER(color)
FENWARP_DEFINE_IDENTIFIER(id)

// Indexed forms for loops: knobs A to C are index 0 to 2, harmonics 1 to 8 are index 0 to 7.
inline constexpr int numKnobs = 3;
inline constexpr int numHarmonics = 8;

inline const juce::Identifier knobValues[numKnobs] { knob1val, knob2val, knob3val };
inline const juce::Identifier knobNames[numKnobs] { knob1name, knob2name, knob3name };
inline const juce::Identifier harmonicLevels[numHarmonics] { h1, h2, h3, h4, h5, h6, h7, h8 };
inline const juce::Identifier harmonicPhases[numHarmonics] { p1, p2, p3, p4, p5, p6, p7, p8 };

} // namespace dvfx::ids
