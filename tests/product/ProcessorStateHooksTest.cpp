// The product's state hooks as a host sees them through the state chunk.

#include "core/UserFolderSandbox.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
namespace ids = dvfx::ids;

juce::String chunkText(FenwarpAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    return chunk.toString();
}

class ProcessorStateHooks : public ::testing::Test
{
protected:
    fwtest::UserFolderSandbox sandbox;
};

TEST_F(ProcessorStateHooks, RunTimeItemsNeverReachAStoredState)
{
    FenwarpAudioProcessor processor;
    auto& root = processor.getPluginData();
    root.getChildWithName(ids::signaldisplay).setProperty(ids::timestamp, 12.5, nullptr);
    root.getChildWithName(ids::dynamics).setProperty(ids::sidechainlisten, true, nullptr);
    root.getChildWithName(ids::analyzer).getChildWithName(ids::anlzdatapost).setProperty(ids::timestamp, 3.0, nullptr);

    const auto text = chunkText(processor);
    for (const char* item : { "inputmeter", "outputmeter", "shaperminmax", "sidechainlisten", "anlzdatapre", "anlzdatapost",
                              "anlzdatadyna", "anlzdatadynb" })
        EXPECT_FALSE(text.contains(item)) << item;
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    const auto scope = xml->getChildByName("signaldisplay");
    ASSERT_NE(scope, nullptr);
    EXPECT_FALSE(scope->hasAttribute("timestamp"));
    EXPECT_TRUE(scope->hasAttribute("duration"));
}

TEST_F(ProcessorStateHooks, RestoreReplacesListsSwitchesListeningOffAndPreparesWhenIdle)
{
    FenwarpAudioProcessor source;
    auto sourceRules = source.getPluginData().getChildWithName(ids::cablelist);
    juce::ValueTree rule(ids::cable);
    rule.setProperty(ids::enabled, true, nullptr);
    rule.setProperty(ids::source, 110 * 256, nullptr);
    rule.setProperty(ids::target, 200 * 256 + 2, nullptr);
    rule.setProperty(ids::amp, 50.0, nullptr);
    sourceRules.appendChild(rule, nullptr);
    juce::MemoryBlock chunk;
    source.getStateInformation(chunk);

    // A stored state that carries listening (written by hand) ends with it off.
    auto xml = juce::parseXML(chunk.toString());
    ASSERT_NE(xml, nullptr);
    xml->getChildByName("dynamics2")->setAttribute("sidechainlisten", 1);
    const auto text = xml->toString();

    FenwarpAudioProcessor target; // never prepared: no sample rate known, no audio ever
    auto rules = target.getPluginData().getChildWithName(ids::cablelist);
    for (int i = 0; i < 3; ++i)
        rules.appendChild(rule.createCopy(), nullptr);

    target.setStateInformation(text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    EXPECT_EQ(target.getPluginData().getChildWithName(ids::cablelist).getNumChildren(), 1);
    EXPECT_FALSE((bool) target.getPluginData().getChildWithName(ids::dynamics2).getProperty(ids::sidechainlisten));
    EXPECT_TRUE(target.getGraph().isPrepared());
    EXPECT_EQ(target.getGraph().getSampleRate(), 44100.0);
    EXPECT_FALSE(target.getGraph().isRebuildHeld());
}

TEST_F(ProcessorStateHooks, VersionCheck)
{
    const std::pair<const char*, bool> cases[] { { "1.2.7", true }, { "0.9.0", true }, { "1.2", true }, { "", true },
                                                 { "1.2.8", false }, { "2.0", false } };
    for (const auto& [version, accepted] : cases)
    {
        FenwarpAudioProcessor processor;
        auto state = processor.getPluginData().createCopy();
        state.setProperty(ids::version, version, nullptr);
        EXPECT_EQ(processor.isStateCompatible(state), accepted) << version;
    }
}

} // namespace
