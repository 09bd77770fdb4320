// The built plug-in as a host sees the product: its parameter table, its latency per quality and
// the demo rendered through every shaper engine.

#include "plugin/PluginTestSupport.h"

namespace
{

// Expected name of the host parameter at an index. Four runs with a regular pattern are computed,
// and the remaining indices come from the map at the end. The table test compares the plug-in's
// own names with these, so an inserted, removed or reordered parameter shows up as a mismatch.
juce::String nameAt(int index)
{
    const juce::String harmonic[] = { "Level ", "Phase " };
    // Level and phase alternate for eight harmonics: index 14 is offset 3, so 3 % 2 picks "Phase "
    // and 3 / 2 + 1 gives 2, "Harmonic Phase 2".
    if (index >= 11 && index <= 26)
        return "Harmonic " + harmonic[(index - 11) % 2] + juce::String((index - 11) / 2 + 1);
    // The same pairing for eight X/Y points: index 50 gives "Wavefold Y2".
    if (index >= 47 && index <= 62)
        return juce::String("Wavefold ") + ((index - 47) % 2 == 0 ? "X" : "Y") + juce::String((index - 47) / 2 + 1);
    // Two blocks of six, A from 75 and B from 81: index 82 is offset 7, and 7 % 6 = 1 gives "Lfo B
    // Freq".
    if (index >= 75 && index <= 86)
    {
        const juce::String suffix[] = { " Type", " Freq", " Smooth", " Amp", " Phase", " Sync" };
        return juce::String("Lfo ") + (index < 81 ? "A" : "B") + suffix[(index - 75) % 6];
    }
    // Blocks of eight, one letter each: index 111 is offset 23, so 23 / 8 = 2 gives C and 23 % 8 =
    // 7 gives "Filter C Slope". The run starts at 88 because 87 is a single knob kept in the map.
    if (index >= 88)
    {
        const juce::String suffix[] = { " Enabled", " Type", " Pos", " Freq", " Gain", " BW", " Poles", " Slope" };
        return "Filter " + juce::String::charToString((juce::juce_wchar) ('A' + (index - 88) / 8)) + suffix[(index - 88) % 8];
    }
    static const std::map<int, juce::String> named = {
        { 0, "Bypass" }, { 1, "Shaper Type" }, { 2, "Quality" }, { 3, "Input Gain" }, { 4, "Input Phase" },
        { 5, "DC Kill Freq" }, { 6, "Dry Wet Mix" }, { 7, "Solo Direct" }, { 8, "Solo Shaped" }, { 9, "OutputGain" },
        { 10, "Output Phase" }, { 27, "Harmonic Pre-Clip" }, { 28, "Harmonic Pre-Clip Knee" },
        { 29, "Harmonic Post-Clip" }, { 30, "Harmonic Post-Clip Knee" }, { 31, "Tube Distortion" },
        { 32, "Tube Floor" }, { 33, "Tube Clip" }, { 34, "Tube Clip Knee" }, { 35, "Saturation Type" },
        { 36, "Saturation Drive" }, { 37, "Saturation Floor +" }, { 38, "Saturation Floor -" },
        { 39, "Saturation Floor Link" }, { 40, "Saturation Knee +" }, { 41, "Saturation Knee -" },
        { 42, "Saturation Knee Link" }, { 43, "Steps 2^n" }, { 44, "Steps Slope" }, { 45, "Steps Skew" },
        { 46, "Steps Clip Knee" }, { 63, "Wavefold Asym" }, { 64, "Wavefold Clip Knee" }, { 65, "Knob A" },
        { 66, "Knob B" }, { 67, "Dynamics Mode" }, { 68, "Dynamics Threshold" }, { 69, "Dynamics Window" },
        { 70, "Dynamics Attack" }, { 71, "Dynamics Release" }, { 72, "Dynamics Softknee" }, { 73, "Dynamics Amp" },
        { 74, "Dynamics Lookahead" }, { 87, "Knob C" },
    };
    // An index that neither a run nor the map covers throws here, which fails the test instead of
    // comparing with an empty name.
    return named.at(index);
}

TEST(ProductPlugin, PublishesTheWholeParameterTableByName)
{
    auto host = fwtest::loadBuiltPlugin();
    ASSERT_NE(host, nullptr);
    const auto& params = host->getInstance()->getParameters();
    // Must stop the test when the table is too short, since the loop below indexes up to 111.
    ASSERT_GE(params.size(), 112);
    for (int i = 0; i < 112; ++i)
    {
        const auto name = params[i]->getName(256);
        EXPECT_EQ(name, nameAt(i)) << "index " << i;
        EXPECT_FALSE(name.startsWith("reserve")) << "index " << i;
    }
}

// Delay of the loudest output sample after an impulse.
int impulseDelay(fwhost::PluginHost& host, int length)
{
    juce::AudioBuffer<float> audio(2, length);
    audio.clear();
    audio.setSample(0, 0, 0.5f);
    audio.setSample(1, 0, 0.5f);
    host.process(audio);
    int best = 0;
    // Only the left channel is searched. The strict comparison keeps the earliest of equal peaks,
    // and an all-zero output gives 0. The length has to exceed the expected delay for the peak to
    // be found.
    for (int k = 1; k < length; ++k)
        if (std::abs(audio.getSample(0, k)) > std::abs(audio.getSample(0, best)))
            best = k;
    return best;
}

TEST(ProductPlugin, ReportedLatencyPerQualityIsTheMeasuredDelay)
{
    struct Case
    {
        const char* quality;
        int qualityIndex;
        bool linearPhase;
        int latency;
    };
    // The index is the number stored in the state for that quality and doesn't follow the order of
    // the names: "higher" is 0 and "high" is 1. Only the linear-phase cases use it.
    const std::vector<Case> cases = {
        { "naive", 2, false, 0 }, { "high", 1, false, 6 }, { "higher", 0, false, 6 }, { "max", 3, false, 7 },
        { "high", 1, true, 145 }, { "higher", 0, true, 147 }, { "max", 3, true, 150 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.quality) + (c.linearPhase ? " linear" : ""));
        // A state with the wanted quality: the direct path alone carries the impulse, so the
        // measured delay is the compensated latency of the whole graph.
        auto host = fwtest::loadBuiltPlugin();
        // Each case loads its own instance, so no setting or buffered audio carries over from the
        // previous one.
        ASSERT_NE(host, nullptr);
        // An empty string means the assignment was accepted; otherwise it holds the error.
        ASSERT_TRUE(host->setParameterFromAssignment(juce::String("Quality=") + c.quality).isEmpty());
        ASSERT_TRUE(host->setParameterFromAssignment("Solo Direct=on").isEmpty());
        ASSERT_TRUE(host->setParameterFromAssignment("DC Kill Freq=@0").isEmpty());
        auto* plugin = host->getInstance();
        if (c.linearPhase)
        {
            // Linear phase has no host parameter; it comes with a state. The host keeps the
            // plug-in's chunk base64-coded in its own XML.
            juce::MemoryBlock state;
            plugin->getStateInformation(state);
            auto hostXml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int) state.getSize());
            ASSERT_NE(hostXml, nullptr);
            auto* component = hostXml->getChildByName("IComponent");
            ASSERT_NE(component, nullptr);
            juce::MemoryBlock chunk;
            ASSERT_TRUE(chunk.fromBase64Encoding(component->getAllSubText()));
            const auto text = chunk.toString();
            const int end = text.indexOf("</plugindata>");
            ASSERT_GT(end, 0);
            // 13 is the length of "</plugindata>", so the cut keeps the closing tag and drops
            // whatever follows the root element.
            auto xml = juce::parseXML(text.substring(0, end + 13));
            ASSERT_NE(xml, nullptr);
            auto* params = xml->getChildByName("params");
            ASSERT_NE(params, nullptr);
            // The whole setting comes with the state (queued host changes may not have reached
            // the state yet, and the restore replaces them).
            params->setAttribute("linphaseprocessing", 1);
            params->setAttribute("renderquality", c.qualityIndex);
            params->setAttribute("solodirect", 1);
            params->setAttribute("dckillerfreq", 0.4);
            const auto changed = xml->toString();
            juce::MemoryBlock changedChunk(changed.toRawUTF8(), changed.getNumBytesAsUTF8());
            // The old text has to go first, because reading the element joins all its text and
            // would run both encodings together.
            component->deleteAllTextElements();
            component->addTextElement(changedChunk.toBase64Encoding());
            juce::MemoryBlock changedState;
            // Reverses the unpacking above: the edited chunk sits in the host's XML again, in the
            // binary form that the plug-in's restore call takes.
            juce::AudioProcessor::copyXmlToBinary(*hostXml, changedState);
            plugin->setStateInformation(changedState.getData(), (int) changedState.getSize());
        }

        // Let the changes reach the tree (on the plug-in's timer), the fade and the switch run,
        // then measure; a loaded machine may need more ticks.
        for (int i = 0, settled = 0; i < 200 && settled < 10; ++i)
        {
            fwhost::PluginHost::pumpMessages(20);
            juce::AudioBuffer<float> silence(2, 4800);
            silence.clear();
            host->process(silence);
            // The first ten passes never count, since the reported latency may already match
            // before the switch has happened. The earliest exit is therefore after 20 passes,
            // about 400 ms of messages and 96000 samples. If the value never matches, the loop
            // ends after 200 passes and the checks below report it.
            if (plugin->getLatencySamples() == c.latency && i >= 10)
                ++settled;
        }
        EXPECT_EQ(plugin->getLatencySamples(), c.latency);
        // The reported figure must also be the real one: a host compensates by the reported value,
        // so a difference would shift the audio against other tracks.
        EXPECT_EQ(impulseDelay(*host, 4096), c.latency);
    }
}

TEST(ProductPlugin, RendersTheDemoThroughEveryShaperType)
{
    // Declared as a juce::String, not auto, so that it can be appended to the literal in the
    // assignment below.
    for (const juce::String type : { "harmonic", "tube", "saturation", "steps", "wavefold" })
    {
        SCOPED_TRACE(type);
        auto host = fwtest::loadBuiltPlugin();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(host->setParameterFromAssignment("Shaper Type=" + type).isEmpty());
        // Alternates messages and silent audio so that the new type can be taken over before the
        // demo signal is rendered.
        for (int i = 0; i < 5; ++i)
        {
            fwhost::PluginHost::pumpMessages(20);
            juce::AudioBuffer<float> silence(2, 4800);
            silence.clear();
            host->process(silence);
        }
        auto audio = fwhost::makeDemoSignal(48000.0, 1.0, 2);
        host->process(audio);
        const auto stats = fwhost::measure(audio);
        EXPECT_EQ(stats.nonFinite, 0);
        // A wide bound that catches a runaway output, not a check of the level.
        EXPECT_LE(stats.peak, 1000.0f);
        // Index 1 is "Shaper Type"; its text confirms that the rendering ended with the requested
        // engine still selected.
        EXPECT_EQ(host->getInstance()->getParameters()[1]->getCurrentValueAsText(), type);
    }
}

} // namespace
