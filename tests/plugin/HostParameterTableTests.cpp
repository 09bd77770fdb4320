// The built plug-in's host-parameter table as a host sees it.

#include "plugin/PluginTestSupport.h"

namespace
{

TEST(BuiltPluginParameters, UnboundParametersAreNamedByTheirIndex)
{
    auto host = fwtest::loadBuiltPlugin();
    ASSERT_NE(host, nullptr);
    const auto& params = host->getInstance()->getParameters();

    // The VST3 wrapper may append parameters of its own after the plug-in's table. Index 0 is the
    // host's bypass; no other feature binds a parameter yet.
    ASSERT_GE(params.size(), 112);
    EXPECT_EQ(params[0]->getName(64), "Bypass");
    for (int i = 1; i < 112; ++i)
        EXPECT_EQ(params[i]->getName(64), "reserve" + juce::String(i)) << i;
}

TEST(BuiltPluginParameters, TheHostToolListsTheTable)
{
    const auto result = fwtest::runHost({ "--plugin", fwtest::builtBundle().getFullPathName(), "--info" });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.contains("Bypass")) << result.output;
    EXPECT_TRUE(result.output.contains("reserve1")) << result.output;
    EXPECT_TRUE(result.output.contains("reserve111")) << result.output;
}

} // namespace
