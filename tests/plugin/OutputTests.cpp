// What the built plug-in outputs where a host can see faults most easily: the bypassed dry path
// with a mono input on a stereo output (with and without a sidechain), and silence after the
// engines and qualities have been switched through.

#include "plugin/PluginTestSupport.h"

#include <cmath>

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

TEST(BuiltPluginOutput, BypassedMonoInputReachesBothOutputs)
{
    for (const bool sidechain : { false, true })
    {
        SCOPED_TRACE(sidechain ? "with a sidechain" : "without a sidechain");
        fwhost::PluginHost::Options options;
        options.sampleRate = rate;
        options.blockSize = blockSize;
        options.inputChannels = 1;
        options.outputChannels = 2;
        options.enableSidechain = sidechain;
        auto host = fwtest::loadBuiltPlugin(options);
        ASSERT_NE(host, nullptr);
        auto& plugin = *host->getInstance();
        ASSERT_EQ(plugin.getMainBusNumInputChannels(), 1);
        ASSERT_EQ(plugin.getMainBusNumOutputChannels(), 2);
        fwhost::PluginHost::pumpMessages(200); // the host learns the latency from the plug-in's message
        const int latency = plugin.getLatencySamples();
        ASSERT_GT(latency, 0);
        plugin.getParameters()[host->findParameter("Bypass")]->setValueNotifyingHost(1.0f);

        // The host's buffer: the main input on channel 0, then the sidechain (a different signal);
        // without a sidechain channel 1 is output only and holds what the host left there.
        const int channels = juce::jmax(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> io(channels, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> input;
        bool checked = false;
        for (int b = 0; b < 80; ++b) // 0.43 s: the fade to the dry path takes 0.05 s
        {
            for (int k = 0; k < blockSize; ++k)
            {
                const double t = (double) (b * blockSize + k) / rate;
                const float x = (float) (0.5 * std::sin(juce::MathConstants<double>::twoPi * 330.0 * t));
                input.push_back(x);
                io.setSample(0, k, x);
                for (int c = 1; c < channels; ++c)
                    io.setSample(c, k, sidechain ? (float) (0.3 * std::sin(2.0 * (double) k * c)) : 1.0e6f * (float) (k % 7 + 1));
            }
            plugin.processBlock(io, midi);
            if (b < 40)
                continue;
            checked = true;
            for (int k = 0; k < blockSize; ++k)
            {
                const int n = b * blockSize + k - latency;
                const float expected = n >= 0 ? input[(size_t) n] : 0.0f;
                ASSERT_EQ(io.getSample(0, k), expected) << "left, block " << b << " sample " << k;
                ASSERT_EQ(io.getSample(1, k), expected) << "right, block " << b << " sample " << k;
            }
        }
        EXPECT_TRUE(checked);
    }
}

TEST(BuiltPluginOutput, SilenceStaysExactlySilentAfterEverySwitch)
{
    fwhost::PluginHost::Options options;
    options.sampleRate = rate;
    options.blockSize = blockSize;
    auto host = fwtest::loadBuiltPlugin(options);
    ASSERT_NE(host, nullptr);

    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    const auto run = [&](double seconds) {
        juce::int64 nonZero = 0;
        for (int b = 0; b < (int) (seconds * rate / blockSize); ++b)
        {
            block.clear();
            host->processBlock(block, midi);
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < blockSize; ++k)
                    nonZero += block.getSample(c, k) != 0.0f ? 1 : 0;
        }
        return nonZero;
    };

    for (const char* engine : { "harmonic", "tube", "saturation", "steps", "wavefold" })
        for (const char* quality : { "naive", "high", "higher", "max" })
        {
            SCOPED_TRACE(juce::String(engine) + ", " + quality);
            ASSERT_TRUE(host->setParameterFromAssignment(juce::String("Shaper Type=") + engine).isEmpty());
            ASSERT_TRUE(host->setParameterFromAssignment(juce::String("Quality=") + quality).isEmpty());
            fwhost::PluginHost::pumpMessages(60); // wherever the plug-in takes the changes over
            run(0.3);
            EXPECT_EQ(run(0.2), 0) << "samples that are not exactly zero";
        }
}

} // namespace
