#pragma once

#include "dvfx/core/DataTree.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace dvfx
{

class PluginProcessor;

// The editor the host holds. It owns the product's editor (the content, laid out once at its
// design size) as its only child and shows it scaled: its own size is the design size times the
// global setting "guiscale" (percent; 25..800 accepted, anything else 100, missing or 0 also 100),
// followed while it is open. When the host resizes the window the content is scaled by the larger
// of the two size ratios (so other proportions cut the content off in one direction); "guiscale"
// is never written here. Message thread only.
class ScalablePluginEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    ScalablePluginEditor(PluginProcessor& owner, std::unique_ptr<juce::AudioProcessorEditor> content);
    ~ScalablePluginEditor() override;

    void resized() override;
    // Keys that reach the outer editor (it has the focus while no control of the content does)
    // go to the content.
    bool keyPressed(const juce::KeyPress& key) override;
    int getControlParameterIndex(juce::Component& component) override;

    juce::AudioProcessorEditor* getContent() const noexcept { return content.get(); }
    // Puts `replacement` in place of the content (deleting the old one) and scales it as the
    // content was. The base size stays.
    void replaceContent(std::unique_ptr<juce::AudioProcessorEditor> replacement);
    // The scale from "guiscale" as a factor (0 before the first value).
    float getScale() const noexcept { return scale; }
    int getBaseWidth() const noexcept { return baseWidth; }
    int getBaseHeight() const noexcept { return baseHeight; }

private:
    void timerCallback() override;
    void applyScale(const juce::var& value);
    juce::Rectangle<int> scaledBounds() const;
    // Hosts whose VST3 windows are sized by the host only.
    bool isHostSizedVst3() const;

    juce::PluginHostType::HostType hostType;
    DataTree settings;
    std::unique_ptr<juce::AudioProcessorEditor> content;
    int baseWidth = 0;
    int baseHeight = 0;
    float scale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScalablePluginEditor)
};

} // namespace dvfx
