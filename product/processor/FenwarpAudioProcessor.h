#pragma once

#include "dvfx/core/PluginProcessor.h"

// The product's processor.
class FenwarpAudioProcessor : public dvfx::PluginProcessor
{
public:
    static constexpr int numHostParams = 112;

    FenwarpAudioProcessor();
    ~FenwarpAudioProcessor() override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    double getTailLengthSeconds() const override { return 0.1; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FenwarpAudioProcessor)
};
