// The built VST3 loaded and driven by the headless host, and the host tool's own error handling.

#include "plugin/PluginTestSupport.h"

namespace
{

TEST(BuiltPlugin, LoadsAndReportsItsIdentity)
{
    auto host = fwtest::loadBuiltPlugin();
    ASSERT_NE(host, nullptr);
    auto* plugin = host->getInstance();
    EXPECT_EQ(plugin->getName(), "Fenwarp");
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_NEAR(plugin->getTailLengthSeconds(), 0.1, 1e-9);
}

TEST(BuiltPlugin, EveryHostParameterIsBound)
{
    auto host = fwtest::loadBuiltPlugin();
    ASSERT_NE(host, nullptr);
    const auto& params = host->getInstance()->getParameters();
    // The VST3 wrapper may append parameters of its own after the product's 112.
    ASSERT_GE(params.size(), 112);
    for (int i = 0; i < 112; ++i)
        EXPECT_FALSE(params[i]->getName(256).startsWith("reserve")) << "index " << i;
}

TEST(BuiltPlugin, RendersTheDemoSignalToFiniteAudio)
{
    auto host = fwtest::loadBuiltPlugin();
    ASSERT_NE(host, nullptr);
    auto audio = fwhost::makeDemoSignal(48000.0, 1.0, 2);
    const auto before = fwhost::measure(audio);
    host->process(audio);
    const auto after = fwhost::measure(audio);
    EXPECT_EQ(after.nonFinite, 0);
    EXPECT_GT(before.rms, 0.01);
    EXPECT_LE(after.peak, 1000.0f);
}

TEST(HostTool, RendersTheDemoIntoAWavFile)
{
    juce::TemporaryFile out(".wav");
    const auto result = fwtest::runHost({ "--plugin", fwtest::builtBundle().getFullPathName(), "--render", "--demo",
                                          "--seconds", "0.5", "--out", out.getFile().getFullPathName() });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.contains("rendered:")) << result.output;

    juce::AudioBuffer<float> written;
    double rate = 0.0;
    ASSERT_TRUE(fwhost::readAudioFile(out.getFile(), written, rate).isEmpty());
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(written.getNumSamples(), 24000);
    EXPECT_EQ(written.getNumChannels(), 2);
}

struct HostToolFailure
{
    const char* what;
    juce::StringArray args;
    const char* message;
};

TEST(HostTool, FailsClearlyOnBadInput)
{
    const auto bundle = fwtest::builtBundle().getFullPathName();
    juce::TemporaryFile notWav(".wav");
    ASSERT_TRUE(notWav.getFile().replaceWithText("this is not audio"));

    const std::vector<HostToolFailure> cases = {
        { "missing plug-in", { "--plugin", "/nonexistent/Nothing.vst3", "--info" }, "plug-in not found" },
        { "not a plug-in", { "--plugin", notWav.getFile().getFullPathName(), "--info" }, "not a loadable VST3" },
        { "bad WAV", { "--plugin", bundle, "--render", "--in", notWav.getFile().getFullPathName() }, "not a readable audio file" },
        { "missing WAV", { "--plugin", bundle, "--render", "--in", "/nonexistent/in.wav" }, "input file not found" },
        { "unknown parameter", { "--plugin", bundle, "--set", "No Such Parameter=1" }, "unknown parameter" },
        { "no plug-in given", { "--info" }, "--plugin is required" },
        { "bad block size", { "--plugin", bundle, "--block", "zero" }, "--block needs" },
        { "demo with settings", { "--plugin", bundle, "--demo-suite", "/tmp", "--set", "Input Gain=6" }, "--demo-suite sets up its own" },
    };

    for (const auto& c : cases)
    {
        const auto result = fwtest::runHost(c.args);
        EXPECT_NE(result.exitCode, 0) << c.what;
        EXPECT_TRUE(result.output.contains(c.message)) << c.what << ": " << result.output;
    }
}

} // namespace
