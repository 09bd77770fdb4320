#include "product/processor/FenwarpAudioProcessor.h"

#include "dvfx/core/HostParam.h"
#include "dvfx/core/ParameterRange.h"
#include "dvfx/core/StateTree.h"

namespace
{
const dvfx::ParameterRangeOnOff& bypassRange()
{
    static const dvfx::ParameterRangeOnOff range;
    return range;
}
} // namespace

FenwarpAudioProcessor::FenwarpAudioProcessor()
    : dvfx::PluginProcessor(numHostParams)
{
    saveStateAsXml = true;
    setupData();
    loadInitialState();

    if (getBypass().forcedBypass.load())
        getBypass().fadeInRequested.store(true);
}

FenwarpAudioProcessor::~FenwarpAudioProcessor() = default;

void FenwarpAudioProcessor::setupData()
{
    const auto setMissing = [](juce::ValueTree& tree, const juce::Identifier& key, const juce::var& value) {
        if (! tree.hasProperty(key))
            tree.setProperty(key, value, nullptr);
    };

    auto& global = getGlobalParams();
    setMissing(global, "midich", 0);
    setMissing(global, "cycleallpresets", false);
    setMissing(global, "hosttimesync", true);

    auto& p = getParams();
    setMissing(p, "progname", "Init");
    setMissing(p, "presetdesc", juce::String());
    setMissing(p, "bypass", false);
    addHostParam(p, "bypass", &bypassRange(), "Bypass", "Bypass", 0);
}

bool FenwarpAudioProcessor::isStateCompatible(const juce::ValueTree& stored)
{
    // States written by a newer version may hold what this one cannot represent.
    return dvfx::parseVersionNumber(stored.getProperty("version").toString()) <= dvfx::parseVersionNumber("1.2.7");
}

void FenwarpAudioProcessor::handleGuiEvent(juce::ValueTree& event)
{
    dvfx::PluginProcessor::handleGuiEvent(event);
    if (event.hasType("midipresetchange"))
        loadPresetByIndex((int) event.getProperty("val"));
}

juce::AudioProcessorParameter* FenwarpAudioProcessor::getBypassParameter() const
{
    return getHostParam(0);
}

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
