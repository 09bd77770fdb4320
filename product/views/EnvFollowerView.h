#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/DragLabelVT.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/MeterSliderVT.h"
#include "dvfx/gui/PluginComponent.h"
#include "dvfx/gui/RadioButtonsEnumHelperVT.h"
#include "dvfx/gui/dvKnob2.h"

#include <array>

namespace dvfx
{
class PluginEditor;
}

// The panel of one envelope follower (227 x 108), bound to "dynamics" (A, index 0) or "dynamics2"
// (B, index 1): detection mode, threshold (a meter slider over the detector's input level, with its
// knee and range drawn and draggable, and a drag label), soft knee, range, analysis window,
// look-ahead, attack, release, output amplification, and the sidechain and pre-listen switches.
// In "thru" mode the controls that do not act are disabled, from the moment the panel is bound.
// Panel A tags its controls with host parameter indices 67 to 74; panel B has none. Every write
// goes through the processor's undo manager. Message thread only.
class EnvFollowerView : public juce::Component, public dvfx::PluginComponent
{
public:
    enum Mode
    {
        peak = 0,
        rms,
        trans,
        thru,
        numModes
    };

    explicit EnvFollowerView(dvfx::PluginEditor& editor);
    ~EnvFollowerView() override;

    void resized() override;

    // Binds every control to the follower's node; index 0 also tags the host parameters.
    void attachToData(int index, juce::ValueTree node);

    // The periodic step of the level meter's held peak (the main window calls it every tick).
    void stepLevelMeter();

    // The meter level in dB of a linear amplitude (-1000 for 0 and below).
    static double levelInDb(double amplitude) noexcept;

    juce::TextButton& getSidechainButton() noexcept { return sidechainButton; }
    dvfx::IconButtonVT& getListenButton() noexcept { return listenButton; }
    dvfx::MeterSliderVT& getLevelMeter() noexcept { return levelMeter; }
    dvfx::DragLabelVT& getThreshold() noexcept { return threshold; }
    dvfx::DragLabelVT& getSoftKnee() noexcept { return softKnee; }
    dvfx::DragLabelVT& getRange() noexcept { return range; }
    dvfx::DragLabelVT& getWindow() noexcept { return window; }
    dvfx::DragLabelVT& getLookahead() noexcept { return lookahead; }
    juce::TextButton& getModeButton(int mode) noexcept { return modeButtons[(size_t) mode]; }
    dvfx::dvKnob2& getAttackKnob() noexcept { return attackKnob; }
    dvfx::dvKnob2& getReleaseKnob() noexcept { return releaseKnob; }
    dvfx::dvKnob2& getOutputKnob() noexcept { return outputKnob; }
    // The captions, in the order thresh, knee, range, size, ahead, at, rel, out.
    juce::Label& getCaption(int index) noexcept { return captions[(size_t) index]; }

private:
    void applyMode(const juce::var& mode);

    dvfx::DataTree nodeTree;
    juce::TextButton sidechainButton { "buttonSideChain" };
    dvfx::IconButtonVT listenButton { "buttonExtListen" };
    dvfx::MeterSliderVT levelMeter;
    dvfx::DragLabelVT threshold { "threshold" };
    dvfx::DragLabelVT softKnee { "softknee" };
    dvfx::DragLabelVT range { "Range" };
    dvfx::DragLabelVT window { "window" };
    dvfx::DragLabelVT lookahead { "lookahead" };
    std::array<juce::TextButton, numModes> modeButtons;
    dvfx::dvKnob2 attackKnob { "attack" };
    dvfx::dvKnob2 releaseKnob { "release" };
    dvfx::dvKnob2 outputKnob { "out" };
    std::array<juce::Label, 8> captions;
    // After the mode buttons, which must outlive it.
    dvfx::RadioButtonsEnumHelperVT modeGroup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EnvFollowerView)
};
