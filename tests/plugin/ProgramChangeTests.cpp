// A MIDI program change sent to the built plug-in chooses a preset of the current preset's folder;
// the plug-in loads it later on its own timer, never inside the block that carried the change.

#include "plugin/PluginTestSupport.h"

#include <atomic>

namespace
{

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

TEST(BuiltPluginProgramChange, LoadsThePresetOfThatNumberOnALaterTimerTick)
{
    const fwtest::DataFolderOverride data;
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
    const auto chunk = fwtest::chunkTree(host->getPluginChunk());
    ASSERT_TRUE(chunk.isValid());
    const auto state = chunk.createXml();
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
    ASSERT_TRUE(host->setPluginChunk(alpha).isEmpty());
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
