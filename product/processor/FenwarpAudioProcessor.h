#pragma once

#include "dvfx/core/PluginProcessor.h"

// The product's processor. For now a pass-through on top of the processor base: it narrows the bus
// layouts, writes the product's global defaults and keeps its state as XML.
class FenwarpAudioProcessor : public dvfx::PluginProcessor
{
public:
    static constexpr int numHostParams = 112;

    FenwarpAudioProcessor();
    ~FenwarpAudioProcessor() override;

    void releaseResources() override {}
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool isStateCompatible(const juce::ValueTree& stored) override;
    void handleGuiEvent(juce::ValueTree& event) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    double getTailLengthSeconds() const override { return 0.1; }

private:
    void setupData();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FenwarpAudioProcessor)
};
