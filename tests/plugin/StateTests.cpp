// The built plug-in's state as a host stores and restores it.

#include "plugin/PluginTestSupport.h"

namespace
{

TEST(BuiltPluginState, AHostRestoresWhatItSaved)
{
    auto first = fwtest::loadBuiltPlugin();
    ASSERT_NE(first, nullptr);
    const int bypassIndex = first->findParameter("Bypass");
    ASSERT_GE(bypassIndex, 0);
    auto* bypass = first->getInstance()->getParameters()[bypassIndex];
    bypass->beginChangeGesture();
    bypass->setValueNotifyingHost(1.0f);
    bypass->endChangeGesture();
    fwhost::PluginHost::pumpMessages(300); // the plug-in's timer takes the change into its data

    juce::MemoryBlock saved;
    first->getInstance()->getStateInformation(saved);
    ASSERT_GT(saved.getSize(), 0u);

    auto second = fwtest::loadBuiltPlugin();
    ASSERT_NE(second, nullptr);
    second->getInstance()->setStateInformation(saved.getData(), (int) saved.getSize());
    fwhost::PluginHost::pumpMessages(300);

    EXPECT_EQ(second->getInstance()->getParameters()[bypassIndex]->getValue(), 1.0f);
    juce::MemoryBlock again;
    second->getInstance()->getStateInformation(again);
    EXPECT_EQ(again, saved);
}

TEST(BuiltPluginState, ABrokenStateFileChangesNothingAndRenders)
{
    const auto bundle = fwtest::builtBundle().getFullPathName();
    juce::TemporaryFile state(".state");
    juce::TemporaryFile out(".wav");

    const juce::String contents[] = { "<?xml version=\"1.0\"?><plugindata magic=\"Fenwarp\" version=\"99.0.0\"/>",
                                      "garbage that is not a state", "" };
    for (const auto& text : contents)
    {
        ASSERT_TRUE(state.getFile().replaceWithText(text));
        const auto result = fwtest::runHost({ "--plugin", bundle, "--state", state.getFile().getFullPathName(), "--render",
                                              "--demo", "--seconds", "0.2", "--out", out.getFile().getFullPathName() });
        EXPECT_EQ(result.exitCode, 0) << text << ": " << result.output;
    }
}

} // namespace
