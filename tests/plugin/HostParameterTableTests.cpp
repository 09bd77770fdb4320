// The built plug-in's host-parameter table as a host sees it.

#include "plugin/PluginTestSupport.h"

namespace
{

TEST(BuiltPluginParameters, IndexZeroIsTheHostBypass)
{
    auto host = fwtest::loadBuiltPlugin();
    ASSERT_NE(host, nullptr);
    const auto& params = host->getInstance()->getParameters();

    // The VST3 wrapper may append parameters of its own after the plug-in's table.
    ASSERT_GE(params.size(), 112);
    EXPECT_EQ(params[0]->getName(64), "Bypass");
    EXPECT_EQ(host->getInstance()->getBypassParameter(), params[0]);
}

TEST(BuiltPluginParameters, TheHostToolListsTheTable)
{
    const auto result = fwtest::runHost({ "--plugin", fwtest::builtBundle().getFullPathName(), "--info" });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.contains("Bypass")) << result.output;
    EXPECT_TRUE(result.output.contains("Shaper Type")) << result.output;
    EXPECT_TRUE(result.output.contains("Filter C Slope")) << result.output;
    EXPECT_FALSE(result.output.contains("reserve")) << result.output;
}

} // namespace
