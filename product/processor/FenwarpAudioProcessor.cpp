#include "product/processor/FenwarpAudioProcessor.h"

FenwarpAudioProcessor::FenwarpAudioProcessor()
    : dvfx::PluginProcessor(numHostParams)
{
}

FenwarpAudioProcessor::~FenwarpAudioProcessor() = default;

bool FenwarpAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const int in = layouts.getMainInputChannels();
    const int out = layouts.getMainOutputChannels();
    const int side = layouts.inputBuses.size() > 1 ? layouts.getNumChannels(true, 1) : 0;
    return in >= 1 && in <= 2 && out >= 1 && out <= 2 && out >= in && side <= 2;
}

juce::AudioProcessorEditor* FenwarpAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}
