#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/PluginComponent.h"
#include "dvfx/gui/RadioButtonsEnumHelperVT.h"
#include "dvfx/gui/TextButtonVT.h"
#include "dvfx/gui/dvKnob2.h"

#include <array>

namespace dvfx
{
class PluginEditor;
}

// The panel of one LFO (227 x 108), bound to a child of "lfolist": four waveform buttons ("type"),
// free or tempo-synced rate ("syncmode"), and knobs for the rate ("freq", in Hz or as a ratio to
// the beat), smoothing, phase ("offset") and amplitude. Controls carry the host parameter indices
// 75 + 6i to 80 + 6i of LFO i. Every write goes through the processor's undo manager. Message
// thread only.
class LFOView : public juce::Component, public dvfx::PluginComponent
{
public:
    enum Waveform
    {
        sine = 0,
        triangle,
        square,
        randomHold,
        numWaveforms
    };

    explicit LFOView(dvfx::PluginEditor& editor);
    ~LFOView() override;

    void resized() override;

    // Binds the controls to the LFO's node (LFO A is index 0, B index 1); an invalid node leaves
    // them writing nothing.
    void attachToData(int lfoIndex, juce::ValueTree lfoNode);
    // Follows "syncmode": 1 shows the rate as a ratio ("ratio", unit ":"), else in Hz ("freq").
    void updateFrequencyKnob(const juce::var& syncMode);

    dvfx::TextButtonVT& getFreeButton() noexcept { return freeButton; }
    dvfx::TextButtonVT& getSyncButton() noexcept { return syncButton; }
    dvfx::IconButtonVT& getWaveformButton(int waveform) noexcept { return *waveformButtons[(size_t) waveform]; }
    dvfx::dvKnob2& getFrequencyKnob() noexcept { return frequencyKnob; }
    dvfx::dvKnob2& getAmplitudeKnob() noexcept { return amplitudeKnob; }
    dvfx::dvKnob2& getSmoothingKnob() noexcept { return smoothingKnob; }
    dvfx::dvKnob2& getPhaseKnob() noexcept { return phaseKnob; }
    juce::Label& getFrequencyCaption() noexcept { return frequencyCaption; }

private:
    dvfx::DataTree nodeTree;
    dvfx::TextButtonVT freeButton { {} };
    dvfx::TextButtonVT syncButton { {} };
    juce::Label frequencyCaption { "new label" };
    dvfx::dvKnob2 frequencyKnob { "lfo freq" };
    juce::Label amplitudeCaption { "new label" };
    dvfx::dvKnob2 amplitudeKnob { "lfo amp" };
    juce::Label smoothingCaption { "new label" };
    dvfx::dvKnob2 smoothingKnob { "smoothing" };
    juce::Label phaseCaption { "new label" };
    dvfx::dvKnob2 phaseKnob { "lfo phase" };
    std::array<std::unique_ptr<dvfx::IconButtonVT>, numWaveforms> waveformButtons;
    juce::Label typeCaption { "new label" };
    // The groups come after their buttons, which must outlive them.
    dvfx::RadioButtonsEnumHelperVT syncGroup;
    dvfx::RadioButtonsEnumHelperVT typeGroup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LFOView)
};
