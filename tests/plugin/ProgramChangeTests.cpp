// A MIDI program change sent to the built plug-in chooses a preset of the current preset's folder;
// the plug-in loads it later on its own timer, never inside the block that carried the change.

#include "plugin/PluginTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace
{

// Points the plug-in's data folder at a fresh folder for the lifetime of the object.
class DataFolderOverride
{
public:
    DataFolderOverride()
    {
        if (const char* value = std::getenv("FENWARP_DATAPATH"))
            previous = std::string(value);
        folder.createDirectory();
        ::setenv("FENWARP_DATAPATH", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~DataFolderOverride()
    {
        if (previous)
            ::setenv("FENWARP_DATAPATH", previous->c_str(), 1);
        else
            ::unsetenv("FENWARP_DATAPATH");
        folder.deleteRecursively();
    }

    juce::File presets() const { return folder.getChildFile("Presets"); }

private:
    juce::File folder { juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("fenwarp-data-" + juce::Uuid().toString()) };
    std::optional<std::string> previous;
};

// Records whether a parameter's value reached the host while a flag was set.
struct ChangeWatcher : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override
    {
        if (insideBlock.load())
            changedInsideBlock = true;
    }
    void parameterGestureChanged(int, bool) override {}

    std::atomic<bool> insideBlock { false };
    std::atomic<bool> changedInsideBlock { false };
};

// The plug-in's own state chunk inside what the VST3 host stores: the component state, in which the
// format wrapper may append data of its own after the chunk's XML.
std::unique_ptr<juce::XmlElement> pluginChunkOf(const juce::MemoryBlock& hostState)
{
    const auto host = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
    if (host == nullptr || host->getChildByName("IComponent") == nullptr)
        return nullptr;
    juce::MemoryBlock component;
    if (! component.fromBase64Encoding(host->getChildByName("IComponent")->getAllSubText()))
        return nullptr;
    const auto text = component.toString();
    const auto end = text.indexOf("</plugindata>");
    if (end < 0)
        return nullptr;
    return juce::parseXML(text.substring(0, end + (int) std::strlen("</plugindata>")));
}

// What the VST3 host stores, with the plug-in's component state replaced by `chunk`.
juce::MemoryBlock hostStateWith(const juce::MemoryBlock& hostState, const juce::MemoryBlock& chunk)
{
    auto host = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock result;
    if (host == nullptr || host->getChildByName("IComponent") == nullptr)
        return result;
    host->getChildByName("IComponent")->deleteAllTextElements();
    host->getChildByName("IComponent")->addTextElement(chunk.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary(*host, result);
    return result;
}

TEST(BuiltPluginProgramChange, LoadsThePresetOfThatNumberOnALaterTimerTick)
{
    const DataFolderOverride data;
    fwhost::PluginHost::Options options;
    options.sampleRate = 48000.0;
    options.blockSize = 256;
    auto host = fwtest::loadBuiltPlugin(options);
    ASSERT_NE(host, nullptr);
    auto* plugin = host->getInstance();
    const int mixIndex = host->findParameter("Dry Wet Mix");
    ASSERT_GE(mixIndex, 0);
    auto* mix = plugin->getParameters()[mixIndex];

    // Three presets that differ in their mix, and nothing else in the folder.
    juce::MemoryBlock hostState;
    plugin->getStateInformation(hostState);
    const auto state = pluginChunkOf(hostState);
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state->getChildByName("params"), nullptr);
    ASSERT_TRUE(data.presets().createDirectory());
    data.presets().getChildFile("Init.fwrppreset").deleteFile();
    const std::pair<const char*, double> presets[] { { "Alpha", 10.0 }, { "Beta", 40.0 }, { "Gamma", 70.0 } };
    for (const auto& [name, percent] : presets)
    {
        state->getChildByName("params")->setAttribute("drywetmix", percent);
        state->getChildByName("params")->setAttribute("progname", name);
        ASSERT_TRUE(state->writeTo(data.presets().getChildFile(juce::String(name) + ".fwrppreset")));
    }

    // The host restores Alpha: the current preset's folder is the one above.
    juce::MemoryBlock alpha;
    ASSERT_TRUE(data.presets().getChildFile("Alpha.fwrppreset").loadFileAsData(alpha));
    const auto restore = hostStateWith(hostState, alpha);
    ASSERT_GT(restore.getSize(), 0u);
    plugin->setStateInformation(restore.getData(), (int) restore.getSize());
    fwhost::PluginHost::pumpMessages(200);
    const float alphaValue = mix->getValue();
    ASSERT_NEAR(alphaValue, 0.1f, 1e-4f);

    ChangeWatcher watcher;
    mix->addListener(&watcher);
    juce::AudioBuffer<float> block(2, options.blockSize);

    const std::pair<int, float> changes[] { { 2, 0.7f }, { 0, 0.1f }, { 1, 0.4f } }; // Alpha, Beta, Gamma
    for (const auto& [program, expected] : changes)
    {
        const float before = mix->getValue();
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::programChange(1, program), 17);
        block.clear();
        const double start = juce::Time::getMillisecondCounterHiRes();
        watcher.insideBlock = true;
        host->processBlock(block, midi);
        watcher.insideBlock = false;
        // A load needs a timer tick and the fade to the dry path (0.05 s of audio, not sent yet)
        // or 0.25 s without audio: right after the block the old preset still plays.
        if (juce::Time::getMillisecondCounterHiRes() - start < 200.0)
        {
            EXPECT_EQ(mix->getValue(), before) << "program " << program;
        }

        bool loaded = false;
        for (int i = 0; i < 400 && ! loaded; ++i)
        {
            juce::MidiBuffer none;
            block.clear();
            host->processBlock(block, none);
            fwhost::PluginHost::pumpMessages(10);
            loaded = std::abs(mix->getValue() - expected) < 1e-4f;
        }
        EXPECT_TRUE(loaded) << "program " << program << ": mix " << mix->getValue();
        EXPECT_FALSE(watcher.changedInsideBlock.load()) << "program " << program;
    }
    mix->removeListener(&watcher);
}

} // namespace
