#pragma once

#include "dvfx/gui/PluginEditor.h"

class FenwarpAudioProcessor;

// The product's editor content, laid out at its design size of 684 x 312 pixels (the scalable
// editor around it shows it at the "guiscale" size). It adds the product's colours to the palette
// and owns the preset manager. For now its only child is JUCE's generic parameter editor, so that
// every host parameter stays reachable.
class fenwarpGUI : public dvfx::PluginEditor
{
public:
    static constexpr int designWidth = 684;
    static constexpr int designHeight = 312;

    explicit fenwarpGUI(FenwarpAudioProcessor& owner);
    ~fenwarpGUI() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    // The product's colours, each only where the palette (a scheme) has not set it.
    void addDefaultColors();
    static void addDefaultColors(dvfx::ColorPalette& palette);

private:
    std::unique_ptr<juce::GenericAudioProcessorEditor> parameterEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(fenwarpGUI)
};
