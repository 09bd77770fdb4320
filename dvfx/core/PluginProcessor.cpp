#include "dvfx/core/PluginProcessor.h"

#include "dvfx/core/GlobalSettings.h"
#include "dvfx/core/NumberFormat.h"
#include "dvfx/platform/Clock.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace dvfx
{

namespace
{
namespace ids
{
const juce::Identifier pluginData { "plugindata" };
const juce::Identifier guiEvents { "guievents" };
const juce::Identifier params { "params" };
const juce::Identifier globalParams { "globalparams" };
const juce::Identifier wrapperType { "wrappertype" };
const juce::Identifier presetDesc { "presetdesc" };
const juce::Identifier sampleRate { "samplerate" };
const juce::Identifier numInCh { "numinch" };
const juce::Identifier numOutCh { "numoutch" };
const juce::Identifier progName { "progname" };
const juce::Identifier tooltips { "tooltips" };
const juce::Identifier cycleAllPresets { "cycleallpresets" };
const juce::Identifier guiScale { "guiscale" };
const juce::Identifier tuning { "tuning" };
const juce::Identifier guiColorScheme { "guicolorscheme" };
const juce::Identifier guiRate { "guirate" };
} // namespace ids

constexpr int largestPreparedBlock = 1024;

// A host parameter that no feature has bound: it keeps its value at 0 and ignores the host.
class ReservedHostParameter final : public juce::AudioProcessorParameter
{
public:
    explicit ReservedHostParameter(int index) : name("reserve" + juce::String(index)) {}

    float getValue() const override { return 0.0f; }
    void setValue(float) override {}
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName(int maximumLength) const override { return name.substring(0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    juce::String getText(float value, int) const override { return juce::String(value, 2); }
    float getValueForText(const juce::String& text) const override { return text.getFloatValue(); }

private:
    juce::String name;
};

// Host calls that touch the data tree may come from a thread other than the message thread (on
// Linux the plug-in's message thread is JUCE's own until the host attaches its run loop). Such
// calls hold the message-manager lock, so that the timer pass and the settings mirror never run
// against the tree at the same time. On the message thread this does nothing.
class MessageThreadAccess
{
public:
    MessageThreadAccess()
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;
};

// Reads a settings value as a number: text that is not a number reads as 0.
float readNumber(const juce::var& value)
{
    if (value.isString())
        return value.toString().getFloatValue();
    return static_cast<float>(static_cast<double>(value));
}
} // namespace

//==================================================================================================
PluginProcessor::PluginProcessor(int numHostParams)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)
                               .withInput("Sidechain", juce::AudioChannelSet::stereo(), true))
{
    undoManager = std::make_unique<juce::UndoManager>(1, 1);

    pluginData = juce::ValueTree(ids::pluginData);
    pluginData.addListener(this);

    setupBaseData();

    hostParams.reserve((size_t) juce::jmax(0, numHostParams));
    for (int i = 0; i < numHostParams; ++i)
    {
        auto* param = new ReservedHostParameter(i);
        hostParams.push_back(param);
        addParameter(param);
    }

    std::srand(static_cast<unsigned int>(static_cast<std::uint64_t>(platform::highResolutionTicks()) & 0xffffffffu));

    valueTreePropertyChanged(globalParams, ids::guiRate);
}

PluginProcessor::~PluginProcessor()
{
    const MessageThreadAccess access;
    stopTimer();
    globalSettings.reset();
    pluginData.removeListener(this);
}

void PluginProcessor::setupBaseData()
{
    guiEvents = juce::ValueTree(ids::guiEvents);
    pluginData.appendChild(guiEvents, nullptr);

    params = juce::ValueTree(ids::params);
    pluginData.appendChild(params, nullptr);

    params.setProperty(ids::wrapperType, (int) wrapperType, nullptr);
    params.setProperty(ids::presetDesc, juce::String(), nullptr);

    globalParams = juce::ValueTree(ids::globalParams);
    pluginData.appendChild(globalParams, nullptr);

    globalSettings = std::make_unique<GlobalSettings>(pluginData);

    const auto setDefault = [this](const juce::Identifier& key, const juce::var& value) {
        if (! globalParams.hasProperty(key))
            globalParams.setProperty(key, value, nullptr);
    };
    setDefault(ids::tooltips, true);
    setDefault(ids::cycleAllPresets, false);
    setDefault(ids::guiScale, 125.0);
    setDefault(ids::tuning, 440.0);
    setDefault(ids::guiColorScheme, "bright");
    setDefault(ids::guiRate, 30.0);

    valueTreePropertyChanged(globalParams, ids::tuning);
}

//==================================================================================================
void PluginProcessor::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    if (maximumBlockSize > largestPreparedBlock)
    {
        prepareToPlay(sampleRate, largestPreparedBlock);
        return;
    }

    const MessageThreadAccess access;
    auto* input = getBus(true, 0);
    auto* output = getBus(false, 0);
    params.setProperty(ids::sampleRate, sampleRate, nullptr);
    params.setProperty(ids::wrapperType, (int) wrapperType, nullptr);
    params.setProperty(ids::numInCh, input != nullptr ? input->getNumberOfChannels() : 0, nullptr);
    params.setProperty(ids::numOutCh, output != nullptr ? output->getNumberOfChannels() : 0, nullptr);

    prepareProcessing(sampleRate, maximumBlockSize);
}

void PluginProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    if (buffer.getNumSamples() > 0)
        processDouble(buffer, midi);
}

void PluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (buffer.getNumSamples() > 0)
        processFloat(buffer, midi);
}

void PluginProcessor::processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    if (getBypassParameter() != nullptr)
        processBlock(buffer, midi);
}

void PluginProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (getBypassParameter() != nullptr)
        processBlock(buffer, midi);
}

//==================================================================================================
int PluginProcessor::getNumPrograms()
{
    return 1;
}

const juce::String PluginProcessor::getProgramName(int)
{
    const MessageThreadAccess access;
    return params.getProperty(ids::progName).toString().replaceCharacter('\\', '|');
}

void PluginProcessor::changeProgramName(int, const juce::String& newName)
{
    const MessageThreadAccess access;
    params.setProperty(ids::progName, newName.replaceCharacter('|', '\\'), nullptr);
}

void PluginProcessor::getStateInformation(juce::MemoryBlock&) {}

void PluginProcessor::setStateInformation(const void*, int) {}

//==================================================================================================
void PluginProcessor::prepareProcessing(double, int) {}

void PluginProcessor::processDouble(juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

void PluginProcessor::processFloat(juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

void PluginProcessor::loadStateFromFile(const juce::File&) {}

void PluginProcessor::handleGuiEvent(juce::ValueTree&) {}

void PluginProcessor::reprepareIfIdle() {}

bool PluginProcessor::isProcessingStable()
{
    return true;
}

void PluginProcessor::prepareStateForSaving(juce::ValueTree&) {}

void PluginProcessor::afterStateMerged(juce::ValueTree&) {}

void PluginProcessor::afterStateRestored() {}

bool PluginProcessor::isStateCompatible(const juce::ValueTree&)
{
    return true;
}

void PluginProcessor::periodicUpdate()
{
    if (loadingPresetFile.load())
        return;

    if (programNameChanged)
    {
        programNameChanged = false;
        updateHostDisplay(ChangeDetails().withProgramChanged(true));
    }

    if (pendingPresetFile != juce::File())
    {
        const double now = platform::highResolutionSeconds();
        if (now - lastBlockTime.load() >= 0.25)
        {
            const auto file = pendingPresetFile;
            pendingPresetFile = juce::File();
            loadStateFromFile(file);
        }
    }
}

//==================================================================================================
void PluginProcessor::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == globalParams)
    {
        if (property == ids::tuning)
        {
            const float value = readNumber(tree.getProperty(property));
            const float pitch = std::isnan(value) || value < 400.0f ? 400.0f : (value > 500.0f ? 500.0f : value);
            referencePitch.store(pitch, std::memory_order_relaxed);
            referencePitchLog2.store(std::log2((double) pitch), std::memory_order_relaxed);
        }
        else if (property == ids::guiRate)
        {
            const float value = readNumber(tree.getProperty(property));
            const float rate = std::isnan(value) || value < 1.0f ? 1.0f : (value > 250.0f ? 250.0f : value);
            startTimer(juce::jmax(1, (int) (1000.0f / rate)));
        }
    }
    else if (tree == params && property == ids::progName)
    {
        programNameChanged = true;
    }
}

void PluginProcessor::valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child)
{
    // Only the root's own event list dispatches: an event list anywhere else in the tree (for
    // example inside a restored state) is never acted upon.
    if (parent != guiEvents)
        return;

    auto event = child;
    handleGuiEvent(event);
    parent.removeChild(child, nullptr);
}

void PluginProcessor::timerCallback()
{
    periodicUpdate();
    elapsedSeconds += getTimerInterval() * 0.001;
}

} // namespace dvfx
