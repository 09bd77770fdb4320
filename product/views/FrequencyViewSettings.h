#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/PluginComponent.h"
#include "dvfx/gui/RadioButtonsEnumHelperVT.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace dvfx
{
class PluginEditor;
}

// The spectrum analyzer's options, shown in a call-out box by the frequency section: FFT size
// ("analyzerresolution" 0..3: 4k to 32k points), tilt of the drawn spectrum ("analyzertilt" 0..3:
// 0, 3, 4.5 or 6 dB per octave) and decay ("analyzerdecay": frozen, 10, 30 or 120 dB per
// second) of the "analyzer" child, each written through the processor's undo manager. Three
// columns of four buttons with their headings, 120 x 86. A value that none of the buttons stands
// for (a preset may store any decay rate) leaves its column without a lit button.
class FrequencyViewSettings : public juce::Component, public dvfx::PluginComponent
{
public:
    explicit FrequencyViewSettings(dvfx::PluginEditor* editor);
    ~FrequencyViewSettings() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    static constexpr float decayRates[4] { 0.0f, 10.0f, 30.0f, 120.0f };

    // The buttons come first: the choices and the tree binding listen to them and go before them.
    std::array<juce::TextButton, 4> fftButtons, tiltButtons, decayButtons;
    juce::Label resolutionLabel, tiltLabel, decayLabel;
    dvfx::RadioButtonsEnumHelperVT resolutionChoice, tiltChoice;
    dvfx::DataTree analyzerData;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FrequencyViewSettings)
};
