// The built VST3 loaded and driven by the headless host, and the host tool's own error handling.

#include "plugin/PluginTestSupport.h"

namespace
{

TEST(BuiltPlugin, LoadsAndReportsItsIdentity)
{
    auto host = fwtest::loadBuiltPlugin();
    // The load gives a null pointer on failure, so this stops the test before the pointer is used
    // below.
    ASSERT_NE(host, nullptr);
    auto* plugin = host->getInstance();
    EXPECT_EQ(plugin->getName(), "Fenwarp");
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    // The tail is a double given in seconds, so it is compared within a tiny tolerance rather than
    // for exact equality.
    EXPECT_NEAR(plugin->getTailLengthSeconds(), 0.1, 1e-9);
}

// A parameter counts as bound when its name no longer starts with "reserve", so a slot left on
// such a placeholder name fails here with its index.
TEST(BuiltPlugin, EveryHostParameterIsBound)
{
    auto host = fwtest::loadBuiltPlugin();
    ASSERT_NE(host, nullptr);
    const auto& params = host->getInstance()->getParameters();
    // The VST3 wrapper may append parameters of its own after the product's 112.
    ASSERT_GE(params.size(), 112);
    // The loop stops at index 111, so parameters the wrapper appends may have any name. The size
    // check above has to abort first, or a shorter list would be indexed past its end.
    for (int i = 0; i < 112; ++i)
        EXPECT_FALSE(params[i]->getName(256).startsWith("reserve")) << "index " << i;
}

TEST(BuiltPlugin, RendersTheDemoSignalToFiniteAudio)
{
    auto host = fwtest::loadBuiltPlugin();
    ASSERT_NE(host, nullptr);
    auto audio = fwhost::makeDemoSignal(48000.0, 1.0, 2);
    // process() overwrites the buffer with its output, so the input has to be measured before the
    // call.
    const auto before = fwhost::measure(audio);
    host->process(audio);
    const auto after = fwhost::measure(audio);
    EXPECT_EQ(after.nonFinite, 0);
    // The input must be audible, or a finite output would prove nothing more than that silence
    // passes through.
    EXPECT_GT(before.rms, 0.01);
    // A loose ceiling that catches a runaway output; it does not pin the level.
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
    // readAudioFile returns an error text, so an empty string means the file was read.
    ASSERT_TRUE(fwhost::readAudioFile(out.getFile(), written, rate).isEmpty());
    EXPECT_EQ(rate, 48000.0);
    // 0.5 s at 48000 Hz is 24000 samples: the render adds nothing for latency or tail.
    EXPECT_EQ(written.getNumSamples(), 24000);
    EXPECT_EQ(written.getNumChannels(), 2);
}

// One failing command line: `what` labels it in the test output, and `message` is a part of the
// tool's output that must appear, not the whole of it.
struct HostToolFailure
{
    const char* what;
    juce::StringArray args;
    const char* message;
};

TEST(HostTool, FailsClearlyOnBadInput)
{
    const auto bundle = fwtest::builtBundle().getFullPathName();
    // This one text file serves three cases below: as a plug-in, as an input WAV and as a state.
    // The temporary files are deleted when these objects go out of scope, so they have to outlive
    // the loop over the cases.
    juce::TemporaryFile notWav(".wav");
    ASSERT_TRUE(notWav.getFile().replaceWithText("this is not audio"));
    juce::TemporaryFile emptyState(".fwrppreset"), otherProduct(".fwrppreset"), newer(".fwrppreset");
    ASSERT_TRUE(emptyState.getFile().replaceWithText(""));
    // Both documents are well-formed XML, so the refusal has to come from their attributes: here
    // the wrong magic, below the right magic with a version above the plug-in's own.
    ASSERT_TRUE(otherProduct.getFile().replaceWithText("<?xml version=\"1.0\"?><plugindata magic=\"Other\" version=\"0.9.0\"/>"));
    ASSERT_TRUE(newer.getFile().replaceWithText("<?xml version=\"1.0\"?><plugindata magic=\"Fenwarp\" version=\"99.0.0\"/>"));

    // Each message is specific enough to tell its failure from the others. "tap" is a prefix of
    // the valid "tape", so that case also shows that an abbreviated choice is refused and that the
    // valid values are listed. The newer-state case quotes the plug-in's current version and has
    // to change along with it.
    const std::vector<HostToolFailure> cases = {
        { "missing plug-in", { "--plugin", "/nonexistent/Nothing.vst3", "--info" }, "plug-in not found" },
        { "not a plug-in", { "--plugin", notWav.getFile().getFullPathName(), "--info" }, "not a loadable VST3" },
        { "bad WAV", { "--plugin", bundle, "--render", "--in", notWav.getFile().getFullPathName() }, "not a readable audio file" },
        { "missing WAV", { "--plugin", bundle, "--render", "--in", "/nonexistent/in.wav" }, "input file not found" },
        { "unknown parameter", { "--plugin", bundle, "--set", "No Such Parameter=1" }, "unknown parameter" },
        { "unknown choice", { "--plugin", bundle, "--info", "--set", "Harmonic Post-Clip=tap" }, "not a value of Harmonic Post-Clip: tap (its values: off," },
        { "number for a choice", { "--plugin", bundle, "--info", "--set", "Quality=2" }, "not a value of Quality: 2" },
        { "no number", { "--plugin", bundle, "--info", "--set", "Input Gain=loud" }, "not a value of Input Gain: loud" },
        { "not finite", { "--plugin", bundle, "--info", "--set", "Input Gain=nan" }, "not a value of Input Gain: nan" },
        { "missing state file", { "--plugin", bundle, "--state", "/nonexistent/state.fwrppreset", "--info" }, "state file not found" },
        { "empty state file", { "--plugin", bundle, "--state", emptyState.getFile().getFullPathName(), "--info" }, "is empty" },
        { "state of no plug-in", { "--plugin", bundle, "--state", notWav.getFile().getFullPathName(), "--info" }, "not a state of Fenwarp" },
        { "state of another product", { "--plugin", bundle, "--state", otherProduct.getFile().getFullPathName(), "--info" }, "not a state of Fenwarp" },
        { "state of a newer version", { "--plugin", bundle, "--state", newer.getFile().getFullPathName(), "--render", "--demo", "--seconds", "0.1" }, "newer than Fenwarp 1.2.7" },
        { "no plug-in given", { "--info" }, "--plugin is required" },
        { "bad block size", { "--plugin", bundle, "--block", "zero" }, "--block needs" },
        { "demo with settings", { "--plugin", bundle, "--demo-suite", "/tmp", "--set", "Input Gain=6" }, "--demo-suite sets up its own" },
    };

    for (const auto& c : cases)
    {
        const auto result = fwtest::runHost(c.args);
        // These are EXPECTs, so one failing case does not keep the rest from running.
        EXPECT_NE(result.exitCode, 0) << c.what;
        EXPECT_TRUE(result.output.contains(c.message)) << c.what << ": " << result.output;
    }
}

// RMS in dB of a rendered WAV file; a large negative number when it cannot be read.
double renderedLevelDb(const juce::File& wav)
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    // With -1000 for an unreadable file the comparisons below fail: two unreadable renders differ
    // by 0 dB, not by -20.
    if (fwhost::readAudioFile(wav, audio, rate).isNotEmpty())
        return -1000.0;
    return juce::Decibels::gainToDecibels(fwhost::measure(audio).rms, -1000.0);
}

// A setting and a state reach the rendered audio in real time and offline; a state is either the
// plug-in's own chunk (a preset file) or what a host stores for it.
TEST(HostTool, SettingsAndStatesReachTheRenderInBothModes)
{
    const auto bundle = fwtest::builtBundle().getFullPathName();
    juce::TemporaryFile chunk(".fwrppreset"), hostState(".state"), out(".wav");
    {
        // Both state files come from this one instance after the same change, and it is gone
        // before the tool runs, so the setting can reach a render only through the command line or
        // a file.
        auto host = fwtest::loadBuiltPlugin();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(host->setParameterFromAssignment("OutputGain=-20").isEmpty());
        ASSERT_TRUE(chunk.getFile().replaceWithData(host->getPluginChunk().getData(), host->getPluginChunk().getSize()));
        juce::MemoryBlock stored;
        host->getInstance()->getStateInformation(stored);
        ASSERT_TRUE(hostState.getFile().replaceWithData(stored.getData(), stored.getSize()));
    }

    for (const bool offline : { false, true })
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        // Every run writes to the same output file, so its level is read before the next run
        // starts. The exit code is checked as well, since the file could still hold the previous
        // run's audio.
        const auto render = [&](const juce::StringArray& extra) {
            juce::StringArray args { "--plugin", bundle, "--render", "--demo", "--seconds", "1", "--out", out.getFile().getFullPathName() };
            if (offline)
                args.add("--offline");
            args.addArray(extra);
            const auto result = fwtest::runHost(args);
            EXPECT_EQ(result.exitCode, 0) << result.output;
            return renderedLevelDb(out.getFile());
        };
        // The reference is rendered in the same mode, so the demo's own level need not be known: a
        // plain render at -15 dB would call for -35 dB with the setting.
        const double plain = render({});
        EXPECT_NEAR(render({ "--set", "OutputGain=-20" }) - plain, -20.0, 0.2);
        EXPECT_NEAR(render({ "--state", chunk.getFile().getFullPathName() }) - plain, -20.0, 0.2);
        EXPECT_NEAR(render({ "--state", hostState.getFile().getFullPathName() }) - plain, -20.0, 0.2);
    }
}

// --info prints the latency of the prepared plug-in, with the settings given.
TEST(HostTool, InfoPrintsTheLatencyOfThePreparedPlugin)
{
    const auto bundle = fwtest::builtBundle().getFullPathName();
    // Quality name and expected latency in samples.
    const std::pair<const char*, int> cases[] { { "high", 6 }, { "max", 7 }, { "naive", 0 } };
    for (const auto& [quality, latency] : cases)
    {
        const auto result = fwtest::runHost({ "--plugin", bundle, "--info", "--set", juce::String("Quality=") + quality });
        EXPECT_EQ(result.exitCode, 0) << result.output;
        // The words around the number keep an expected 6 from matching 16 or 60.
        EXPECT_TRUE(result.output.contains("latency: " + juce::String(latency) + " samples")) << quality << ": " << result.output;
    }
}

// --set reads a value as the parameter's own text, a named value in any case, a number with or
// without its unit, or the text of a special value.
TEST(HostTool, SetReadsTheTextsOfAValue)
{
    const auto bundle = fwtest::builtBundle().getFullPathName();
    // The assignment as typed, then the tab-separated name and value that --info must print. The
    // value comes back in the parameter's own form: STEPS as steps, and 6 dB with the number
    // directly after the tab.
    const std::pair<const char*, const char*> cases[] {
        { "Shaper Type=STEPS", "\tShaper Type\tsteps" },
        { "Harmonic Post-Clip=Tape", "\tHarmonic Post-Clip\ttape" },
        { "Input Gain=6 dB", "\tInput Gain\t6" },
        { "Dry Wet Mix=50", "\tDry Wet Mix\t50" },
        { "Saturation Knee +=\u221e", "\tSaturation Knee +\t\u221e" },
    };
    for (const auto& [assignment, line] : cases)
    {
        // The infinity sign takes several bytes in UTF-8, and a juce::String made from a plain
        // char pointer expects ASCII, so the encoding is stated here and for the expected line.
        const auto result = fwtest::runHost({ "--plugin", bundle, "--info", "--set", juce::CharPointer_UTF8(assignment) });
        EXPECT_EQ(result.exitCode, 0) << assignment << ": " << result.output;
        // Only the failure message is cut to 2000 characters; the search covers the full output.
        EXPECT_TRUE(result.output.contains(juce::CharPointer_UTF8(line))) << assignment << ": " << result.output.substring(0, 2000);
    }
}

} // namespace
