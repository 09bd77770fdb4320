// Host automation of every shaper engine's parameters on the built plug-in: each automated value
// changes what the engine renders, and the output stays finite.

#include "plugin/PluginTestSupport.h"

#include <cmath>

namespace
{

// Renders one second of the demo signal through an engine after applying the assignments (host
// parameter name = value text) the way a host automates: set, then let timer ticks and blocks run
// so that the values reach the engine and any routing switch has faded back in.
juce::AudioBuffer<float> renderEngine(const juce::String& engine, const juce::StringArray& assignments)
{
    auto host = fwtest::loadBuiltPlugin();
    if (host == nullptr)
        return {};
    EXPECT_TRUE(host->setParameterFromAssignment("Shaper Type=" + engine).isEmpty());
    for (const auto& a : assignments)
        EXPECT_TRUE(host->setParameterFromAssignment(a).isEmpty()) << a;
    for (int i = 0; i < 6; ++i)
    {
        fwhost::PluginHost::pumpMessages(20);
        juce::AudioBuffer<float> silence(2, 4800);
        silence.clear();
        host->process(silence);
    }
    auto audio = fwhost::makeDemoSignal(48000.0, 1.0, 2);
    host->process(audio);
    return audio;
}

TEST(EngineAutomation, EveryEnginesAutomatedParametersChangeTheSound)
{
    struct Case
    {
        const char* engine;
        juce::StringArray assignments;
    };
    const std::vector<Case> cases {
        { "harmonic", { "Harmonic Level 3=0" } },
        { "harmonic", { "Harmonic Pre-Clip=dist", "Harmonic Level 1=12" } },
        { "tube", { "Tube Distortion=100" } },
        { "tube", { "Tube Clip=clip", "Tube Clip Knee=@0.3" } },
        { "saturation", { "Saturation Drive=24" } },
        { "saturation", { "Saturation Type=clip" } },
        { "steps", { "Steps 2^n=1" } },
        { "steps", { "Steps Slope=3" } },
        { "wavefold", { "Wavefold Y2=-1" } },
        { "wavefold", { "Wavefold Asym=asym", "Wavefold Y1=-1.5" } },
    };

    std::map<juce::String, juce::AudioBuffer<float>> baselines;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.engine) + ": " + c.assignments.joinIntoString(", "));
        if (baselines.count(c.engine) == 0)
            baselines[c.engine] = renderEngine(c.engine, {});
        const auto& baseline = baselines[c.engine];
        const auto automated = renderEngine(c.engine, c.assignments);
        ASSERT_EQ(automated.getNumSamples(), baseline.getNumSamples());
        ASSERT_GT(automated.getNumSamples(), 0);

        const auto stats = fwhost::measure(automated);
        EXPECT_EQ(stats.nonFinite, 0);
        EXPECT_GT(stats.rms, 0.0);
        EXPECT_GT(fwtest::relativeDifference(baseline, automated), 0.01);
    }
}

} // namespace
