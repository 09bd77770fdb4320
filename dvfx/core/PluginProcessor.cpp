#include "dvfx/core/PluginProcessor.h"

namespace dvfx
{

PluginProcessor::PluginProcessor(int numHostParams)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)
                               .withInput("Sidechain", juce::AudioChannelSet::stereo(), true))
{
    for (int i = 0; i < numHostParams; ++i)
    {
        const auto name = "reserve" + juce::String(i);
        addParameter(new juce::AudioParameterFloat(juce::ParameterID(name, 1), name, 0.0f, 1.0f, 0.0f));
    }
}

PluginProcessor::~PluginProcessor() = default;

void PluginProcessor::prepareToPlay(double, int) {}

void PluginProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    midi.clear();
}

} // namespace dvfx
