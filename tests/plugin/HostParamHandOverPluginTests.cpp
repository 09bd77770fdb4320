// Host automation of the built plug-in reaching its data tree: after a timer tick in real-time
// processing, before the next block in offline rendering.

#include "plugin/PluginTestSupport.h"

#include <cstdlib>

namespace
{

// The per-user settings file of the sandboxed process, with the timer slowed to one tick per
// second so that "before a tick" and "after a tick" can be told apart. Restored afterwards.
class SlowTimerSettings
{
public:
    SlowTimerSettings()
    {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        file = juce::File(config != nullptr ? config : "").getChildFile("Dovetronic/Fenwarp/Fenwarp.settings");
        hadFile = file.existsAsFile();
        if (hadFile)
            previous = file.loadFileAsString();
        file.getParentDirectory().createDirectory();
        file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<PROPERTIES><VALUE name=\"guirate\" val=\"1\"/></PROPERTIES>\n");
    }

    ~SlowTimerSettings()
    {
        if (hadFile)
            file.replaceWithText(previous);
        else
            file.deleteFile();
    }

private:
    juce::File file;
    bool hadFile = false;
    juce::String previous;
};

// The "bypass" property of the instance's "params" as its saved state shows it (-1 when absent).
// The host keeps the plug-in's own state chunk (XML text, possibly followed by the wrapper's
// private data) base64-encoded inside its container.
int savedBypass(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation(saved);
    const auto container = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    if (container == nullptr || container->getChildByName("IComponent") == nullptr)
        return -1;

    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding(container->getChildByName("IComponent")->getAllSubText());
    auto text = chunk.toString();
    text = text.fromFirstOccurrenceOf("<?xml", true, false);
    text = text.upToLastOccurrenceOf("</plugindata>", true, false);

    const auto state = juce::ValueTree::fromXml(text);
    const auto params = state.getChildWithName("params");
    if (! params.hasProperty("bypass"))
        return -1;
    return static_cast<bool>(params.getProperty("bypass")) ? 1 : 0;
}

TEST(BuiltPluginHandOver, HostAutomationReachesTheTreeAtATimerTickOrBeforeAnOfflineBlock)
{
    struct Case
    {
        const char* what;
        bool offline;
        int bypassAfterOneBlock;
    };
    const Case cases[] = { { "real-time", false, 0 }, { "offline", true, 1 } };

    for (const auto& c : cases)
    {
        const SlowTimerSettings settings;
        fwhost::PluginHost::Options options;
        options.nonRealtime = c.offline;
        options.blockSize = 256;
        auto host = fwtest::loadBuiltPlugin(options);
        ASSERT_NE(host, nullptr);
        auto& plugin = *host->getInstance();
        const int bypassIndex = host->findParameter("Bypass");
        ASSERT_GE(bypassIndex, 0);
        ASSERT_EQ(savedBypass(plugin), 0) << c.what;

        plugin.getParameters()[bypassIndex]->setValueNotifyingHost(1.0f);
        juce::AudioBuffer<float> block(2, 256);
        block.clear();
        juce::MidiBuffer midi;
        host->processBlock(block, midi);
        EXPECT_EQ(savedBypass(plugin), c.bypassAfterOneBlock) << c.what;

        fwhost::PluginHost::pumpMessages(1300); // at least one tick of the slowed timer
        EXPECT_EQ(savedBypass(plugin), 1) << c.what;
    }
}

} // namespace
