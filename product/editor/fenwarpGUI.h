#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/PluginEditor.h"
#include "dvfx/gui/RadioButtonsEnumHelperVT.h"

#include <memory>

class EnvLFOSection;
class FenwarpAudioProcessor;
class FilterView;
class FrequencySection;
class GlobalSettingsPane;
class ModulationView;
class OscilloscopeSection;

namespace dvfx
{
class GUIBlocker;
class IconButtonVT;
class MeterVT;
class PresetSection;
class ScalablePluginEditor;
class ShaperSection;
class TextButtonVT;
class dvKnob2;
class dvStompleTabButton;
class fenwarpFilterFactory;
} // namespace dvfx

// The product's editor content, laid out at its design size of 684 x 312 pixels (the scalable
// editor around it shows it at the "guiscale" size): the header with the settings buttons, the
// title, the preset bar, undo, redo and the enable button; the input column (meter, gain, phase,
// quality, linear phase); the shaper section; the filter and dynamics/LFO sections; the wide-view
// tabs with the view that "widescopetab" selects (spectrum, oscilloscope or modulation rules; the
// other two stay built but detached); and the output column (mix, solos, DC kill, output gain,
// output phase, output meter). The settings pane opens over a dimming blocker.
//
// Every control writes "params" through the processor's undo manager. A change of
// "guicolorscheme" rebuilds the whole window with the new colours, asynchronously (the old window
// is never deleted inside its own listener call, and the posted job refers to it only through a
// safe pointer), with the settings pane open again when it was. Message thread only.
class fenwarpGUI : public dvfx::PluginEditor, public juce::ChangeListener
{
public:
    static constexpr int designWidth = 684;
    static constexpr int designHeight = 312;

    explicit fenwarpGUI(FenwarpAudioProcessor& owner);
    ~fenwarpGUI() override;

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    dvfx::FilterFactory* getFilterFactory() override;
    void openWebsite() override;
    void closeSettingsOverlay() override;
    void periodicUpdate() override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // Opens the settings overlay: the blocker over the whole window and the pane centred above it.
    void showGlobalSettings();
    bool isSettingsPaneShowing() const;

    // The product's colours, each only where the palette (a scheme) has not set it.
    void addDefaultColors();
    static void addDefaultColors(dvfx::ColorPalette& palette);

    // The maker's product page.
    static juce::String getProductPageAddress();

    //==============================================================================================
    // The parts, for the editor's tests and the sections that need each other.
    GlobalSettingsPane& getSettingsPane() const noexcept { return *settingsPane; }
    dvfx::GUIBlocker* getBlocker() const noexcept { return blocker.get(); }
    dvfx::PresetSection& getPresetBar() const noexcept { return *presetBar; }
    juce::Component& getViewContainer() const noexcept { return *viewContainer; }
    dvfx::ShaperSection& getShaperSection() const noexcept { return *shaperSection; }
    FilterView& getFilterSection() const noexcept { return *filterSection; }
    EnvLFOSection& getEnvLfoSection() const noexcept { return *envLfoSection; }
    FrequencySection& getFrequencySection() const noexcept { return *frequencySection; }
    OscilloscopeSection& getOscilloscopeSection() const noexcept { return *oscilloscopeSection; }
    ModulationView& getModulationView() const noexcept { return *modulationView; }
    dvfx::IconButtonVT& getUndoButton() const noexcept { return *undoButton; }
    dvfx::IconButtonVT& getRedoButton() const noexcept { return *redoButton; }
    dvfx::IconButtonVT& getSettingsButton() const noexcept { return *settingsButton; }
    juce::TextButton& getLargeSettingsButton() const noexcept { return *settingsButtonLarge; }
    dvfx::IconButtonVT& getEnableButton() const noexcept { return *enableButton; }
    dvfx::IconButtonVT& getSoloDirectButton() const noexcept { return *soloDirect; }
    dvfx::IconButtonVT& getSoloShapedButton() const noexcept { return *soloShaped; }
    dvfx::TextButtonVT& getInputPhaseButton() const noexcept { return *inputPhase; }
    dvfx::TextButtonVT& getOutputPhaseButton() const noexcept { return *outputPhase; }
    dvfx::TextButtonVT& getLinearPhaseButton() const noexcept { return *linearPhase; }
    // Quality buttons in value order: higher (0), high (1), naive (2), max (3).
    juce::TextButton& getQualityButton(int value) const;
    // Tab buttons: spectrum (0), signal (1), modulation (2).
    dvfx::dvStompleTabButton& getTabButton(int value) const;
    dvfx::dvKnob2& getInputGainKnob() const noexcept { return *inputGain; }
    dvfx::dvKnob2& getOutputGainKnob() const noexcept { return *outputGain; }
    dvfx::dvKnob2& getMixKnob() const noexcept { return *mixKnob; }
    dvfx::dvKnob2& getDcKillKnob() const noexcept { return *dcKillKnob; }
    dvfx::MeterVT& getInputMeter() const noexcept { return *inputMeter; }
    dvfx::MeterVT& getOutputMeter() const noexcept { return *outputMeter; }
    juce::Label& getTitleLabel() const noexcept { return *title; }

private:
    // The job posted on a scheme change: builds a new window for the processor, opens its
    // settings pane when the old one showed it, and hands it to the outer editor in place of the
    // old window (which that deletes). Does nothing when the outer editor or the old window is gone.
    static void rebuildEditor(bool paneWasShowing, juce::Component::SafePointer<dvfx::ScalablePluginEditor> outer,
                              FenwarpAudioProcessor* processor, juce::Component::SafePointer<fenwarpGUI> oldWindow);

    void toggleSoloDirect();
    void toggleSoloShaped();
    void toggleBypass();
    void showWideView(const juce::var& tab);
    void setupMeter(dvfx::MeterVT& meter, const juce::Identifier& property);
    std::unique_ptr<juce::Label> makeSmallLabel(const juce::String& text);

    FenwarpAudioProcessor& fenwarpProcessor;

    // Children, in the order of creation (which is their order on screen, later ones on top).
    std::unique_ptr<juce::Label> antialiasLabel;
    std::unique_ptr<dvfx::dvKnob2> mixKnob;
    std::unique_ptr<juce::Component> viewContainer;
    std::unique_ptr<dvfx::ShaperSection> shaperSection;
    std::unique_ptr<dvfx::IconButtonVT> settingsButton;
    std::unique_ptr<juce::TextButton> settingsButtonLarge;
    std::unique_ptr<juce::Label> title;
    std::unique_ptr<dvfx::PresetSection> presetBar;
    std::unique_ptr<dvfx::IconButtonVT> undoButton;
    std::unique_ptr<dvfx::IconButtonVT> redoButton;
    std::unique_ptr<juce::TextButton> qualityHigher;
    std::unique_ptr<juce::TextButton> qualityHigh;
    std::unique_ptr<juce::TextButton> qualityNaive;
    std::unique_ptr<dvfx::dvKnob2> inputGain;
    std::unique_ptr<juce::Label> inputLabel;
    std::unique_ptr<dvfx::dvKnob2> outputGain;
    std::unique_ptr<juce::Label> outputLabel;
    std::unique_ptr<juce::Label> dcKillLabel;
    std::unique_ptr<FilterView> filterSection;
    std::unique_ptr<EnvLFOSection> envLfoSection;
    std::unique_ptr<dvfx::dvKnob2> dcKillKnob;
    std::unique_ptr<dvfx::IconButtonVT> soloDirect;
    std::unique_ptr<dvfx::IconButtonVT> soloShaped;
    std::unique_ptr<dvfx::dvStompleTabButton> tabSpectrum;
    std::unique_ptr<dvfx::dvStompleTabButton> tabSignal;
    std::unique_ptr<dvfx::dvStompleTabButton> tabModulation;
    std::unique_ptr<dvfx::IconButtonVT> enableButton;
    std::unique_ptr<dvfx::TextButtonVT> inputPhase;
    std::unique_ptr<juce::Label> mixLabel;
    std::unique_ptr<juce::Label> dirLabel;
    std::unique_ptr<juce::Label> shpLabel;
    std::unique_ptr<dvfx::TextButtonVT> outputPhase;
    std::unique_ptr<dvfx::MeterVT> inputMeter;
    std::unique_ptr<dvfx::MeterVT> outputMeter;
    std::unique_ptr<juce::TextButton> qualityMax;
    std::unique_ptr<dvfx::TextButtonVT> linearPhase;

    // The wide views; only the selected one is a child (of the view container).
    std::unique_ptr<ModulationView> modulationView;
    std::unique_ptr<OscilloscopeSection> oscilloscopeSection;
    std::unique_ptr<FrequencySection> frequencySection;

    // The groups stop listening to their buttons when deleted: they go before the buttons.
    std::unique_ptr<dvfx::RadioButtonsEnumHelperVT> qualityGroup;
    std::unique_ptr<dvfx::RadioButtonsEnumHelperVT> tabGroup;
    std::unique_ptr<dvfx::GUIBlocker> blocker;
    std::unique_ptr<GlobalSettingsPane> settingsPane;
    std::unique_ptr<dvfx::fenwarpFilterFactory> filterFactory;
    dvfx::DataTree paramsTree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(fenwarpGUI)
};
