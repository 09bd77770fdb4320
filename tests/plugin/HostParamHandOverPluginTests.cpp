// Host changes of the built plug-in's parameters as a DAW makes them: they reach the sound in the
// next block and the saved state at once, whether or not the plug-in's message thread has run
// (its timer is slowed to one tick per second here); a restore wins over the changes made before
// it; between-step values are processed as the step they show and never reported back.

#include "plugin/PluginTestSupport.h"

#include <atomic>
#include <cmath>

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

fwhost::PluginHost::Options hostOptions(bool offline = false)
{
    fwhost::PluginHost::Options options;
    options.sampleRate = rate;
    options.blockSize = blockSize;
    options.nonRealtime = offline;
    return options;
}

// A steady two-tone signal (440 Hz and 1250 Hz, -12 dBFS each), continuous across blocks.
struct Tones
{
    juce::int64 position = 0;

    void fill(juce::AudioBuffer<float>& block)
    {
        for (int k = 0; k < block.getNumSamples(); ++k)
        {
            const double t = (double) (position + k) / rate;
            const double x = 0.25 * std::sin(juce::MathConstants<double>::twoPi * 440.0 * t)
                             + 0.25 * std::sin(juce::MathConstants<double>::twoPi * 1250.0 * t);
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.setSample(c, k, (float) x);
        }
        position += block.getNumSamples();
    }
};

// `seconds` of the tones through the host, in blocks; the output of the whole stretch.
juce::AudioBuffer<float> render(fwhost::PluginHost& host, Tones& tones, double seconds)
{
    const int blocks = juce::jmax(1, (int) std::lround(seconds * rate / blockSize));
    juce::AudioBuffer<float> out(2, blocks * blockSize);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        tones.fill(block);
        host.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom(c, b * blockSize, block, c, 0, blockSize);
    }
    return out;
}

double rms(const juce::AudioBuffer<float>& audio, int start, int length)
{
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int k = start; k < start + length; ++k)
            sum += (double) audio.getSample(c, k) * (double) audio.getSample(c, k);
    return std::sqrt(sum / (audio.getNumChannels() * length));
}

juce::AudioBuffer<float> slice(const juce::AudioBuffer<float>& audio, int start, int length)
{
    juce::AudioBuffer<float> out(audio.getNumChannels(), length);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        out.copyFrom(c, 0, audio, c, start, length);
    return out;
}

void set(fwhost::PluginHost& host, const juce::String& assignment)
{
    const auto error = host.setParameterFromAssignment(assignment);
    ASSERT_TRUE(error.isEmpty()) << error;
}

// The plug-in chunk's value of one property ("params" when `child` is empty), or a void var.
juce::var chunkValue(fwhost::PluginHost& host, const juce::String& child, const juce::Identifier& property)
{
    const auto state = fwtest::chunkTree(host.getPluginChunk());
    auto node = state.getChildWithName("params");
    if (child.isNotEmpty())
        node = state.getChildWithName(child);
    return node.getProperty(property);
}

TEST(BuiltPluginHandOver, EveryHostChangeReachesTheSoundInTheNextBlock)
{
    struct Case
    {
        const char* what;
        juce::StringArray setup; // applied to both instances through a restored state
        const char* change;      // applied to one instance through the host
        double levelRatio;       // steady output level changed / unchanged; 0: only "differs"
    };
    const Case cases[] = {
        { "input gain", {}, "Input Gain=12", std::pow(10.0, 12.0 / 20.0) },
        { "output gain", {}, "OutputGain=-20", 0.1 },
        { "dry/wet mix", { "Harmonic Level 2=0" }, "Dry Wet Mix=0", 0.0 },
        { "band frequency", { "Filter A Enabled=on", "Filter A Gain=12" }, "Filter A Freq=440", 0.0 },
        { "harmonic level", {}, "Harmonic Level 3=0", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fwtest::SlowTimerSettings slowTimer;
        auto changed = fwtest::loadBuiltPlugin(hostOptions());
        auto unchanged = fwtest::loadBuiltPlugin(hostOptions());
        ASSERT_TRUE(changed != nullptr && unchanged != nullptr);

        // The set-up reaches both through a state (a restore applies it at once).
        for (const auto& s : c.setup)
            set(*changed, s);
        const auto setupChunk = changed->getPluginChunk();
        ASSERT_TRUE(changed->setPluginChunk(setupChunk).isEmpty());
        ASSERT_TRUE(unchanged->setPluginChunk(setupChunk).isEmpty());

        Tones a, b;
        render(*changed, a, 0.3);
        render(*unchanged, b, 0.3);

        set(*changed, c.change);
        const auto first = render(*changed, a, 0.5);
        const auto reference = render(*unchanged, b, 0.5);

        // The first block after the change already carries it (its ramp has begun) ...
        EXPECT_GT(fwtest::relativeDifference(slice(reference, 0, blockSize), slice(first, 0, blockSize)), 1.0e-4);
        // ... and once the ramps are over the steady output is the changed one.
        const int tail = 9600;
        const int start = first.getNumSamples() - tail;
        if (c.levelRatio > 0.0)
            EXPECT_NEAR(rms(first, start, tail) / rms(reference, start, tail), c.levelRatio, 0.03 * c.levelRatio);
        else
            EXPECT_GT(fwtest::relativeDifference(slice(reference, start, tail), slice(first, start, tail)), 0.05);
    }
}

TEST(BuiltPluginHandOver, AShaperTypeChangeCompletesItsSwitchWithoutTheMessageThread)
{
    const fwtest::SlowTimerSettings slowTimer;
    auto switched = fwtest::loadBuiltPlugin(hostOptions());
    auto tube = fwtest::loadBuiltPlugin(hostOptions());
    ASSERT_TRUE(switched != nullptr && tube != nullptr);
    set(*tube, "Shaper Type=tube");
    ASSERT_TRUE(tube->setPluginChunk(tube->getPluginChunk()).isEmpty());
    ASSERT_EQ((int) chunkValue(*tube, {}, "shapertype"), 1);

    Tones a, b;
    render(*switched, a, 0.2);
    render(*tube, b, 0.2);
    set(*switched, "Shaper Type=tube");
    // Fade out, switch, fade in: 0.05 s each way; then the two instances run the same engine.
    const auto out = render(*switched, a, 0.8);
    const auto reference = render(*tube, b, 0.8);
    const int tail = 9600;
    EXPECT_LT(fwtest::relativeDifference(slice(reference, out.getNumSamples() - tail, tail),
                                         slice(out, out.getNumSamples() - tail, tail)),
              1.0e-3);
}

TEST(BuiltPluginHandOver, TheSavedStateHoldsAHostChangeAtOnce)
{
    for (const bool offline : { false, true })
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        const fwtest::SlowTimerSettings slowTimer;
        auto host = fwtest::loadBuiltPlugin(hostOptions(offline));
        ASSERT_NE(host, nullptr);

        set(*host, "OutputGain=-20");
        set(*host, "Filter B Freq=2000");
        EXPECT_NEAR((double) chunkValue(*host, {}, "outputgain"), -20.0, 1.0e-3);
        const auto filters = fwtest::chunkTree(host->getPluginChunk()).getChildWithName("filters");
        EXPECT_NEAR((double) filters.getChild(1).getProperty("freq"), 2000.0, 0.5);
    }
}

TEST(BuiltPluginHandOver, ARestoreWinsOverEveryHostChangeMadeBeforeIt)
{
    for (const bool offline : { false, true })
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        const fwtest::SlowTimerSettings slowTimer;
        auto host = fwtest::loadBuiltPlugin(hostOptions(offline));
        ASSERT_NE(host, nullptr);
        auto& plugin = *host->getInstance();
        Tones tones;
        render(*host, tones, 0.1);

        juce::MemoryBlock saved;
        plugin.getStateInformation(saved);
        const auto savedChunk = host->getPluginChunk();
        std::vector<float> savedValues;
        for (int i = 0; i < 112; ++i)
            savedValues.push_back(plugin.getParameters()[i]->getValue());

        juce::Random random(4711);
        for (int i = 1; i < 112; ++i)
            plugin.getParameters()[i]->setValueNotifyingHost(random.nextFloat());
        plugin.setStateInformation(saved.getData(), (int) saved.getSize());

        // Blocks and a tick of the plug-in's timer: nothing of the earlier changes may come back.
        render(*host, tones, 0.2);
        fwhost::PluginHost::pumpMessages(1300);
        render(*host, tones, 0.2);
        fwhost::PluginHost::pumpMessages(100);

        for (int i = 0; i < 112; ++i)
            EXPECT_NEAR(plugin.getParameters()[i]->getValue(), savedValues[(size_t) i], 1.0e-6f)
                << plugin.getParameters()[i]->getName(64);
        EXPECT_EQ(host->getPluginChunk().toString(), savedChunk.toString());
    }
}

TEST(BuiltPluginHandOver, BypassRoundTripsThroughTheControllerState)
{
    const fwtest::SlowTimerSettings slowTimer;
    auto host = fwtest::loadBuiltPlugin(hostOptions());
    ASSERT_NE(host, nullptr);
    auto& plugin = *host->getInstance();
    auto* bypass = plugin.getParameters()[host->findParameter("Bypass")];

    bypass->setValueNotifyingHost(1.0f);
    juce::MemoryBlock saved;
    plugin.getStateInformation(saved);
    bypass->setValueNotifyingHost(0.0f);
    Tones tones;
    render(*host, tones, 0.1);
    plugin.setStateInformation(saved.getData(), (int) saved.getSize());
    fwhost::PluginHost::pumpMessages(100);

    EXPECT_EQ(bypass->getValue(), 1.0f) << "the host's (controller's) view";
    EXPECT_TRUE((bool) chunkValue(*host, {}, "bypass")) << "the plug-in's own state";
}

// Counts what the plug-in reports to the host for one parameter.
struct ReportCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { ++values; }
    void parameterGestureChanged(int, bool starting) override
    {
        if (starting)
            ++gestures;
    }
    std::atomic<int> values { 0 }, gestures { 0 };
};

TEST(BuiltPluginHandOver, BetweenStepValuesAreProcessedAsTheirStepAndNeverReportedBack)
{
    struct Case
    {
        const char* parameter;
        float between; // a host value between steps
        float step;    // the step it shows
    };
    const Case cases[] = {
        { "Shaper Type", 0.0001f, 0.0f },
        { "Quality", 0.3333333f, 1.0f / 3.0f },
        { "Input Phase", 0.9998f, 1.0f },
        { "Solo Direct", 0.0001f, 1.0f },
        { "Tube Clip", 0.61f, 0.6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parameter);
        const fwtest::SlowTimerSettings slowTimer;
        auto between = fwtest::loadBuiltPlugin(hostOptions());
        auto exact = fwtest::loadBuiltPlugin(hostOptions());
        ASSERT_TRUE(between != nullptr && exact != nullptr);
        // Both start from a state in which the parameter is elsewhere, on the tube engine.
        set(*between, "Shaper Type=tube");
        set(*between, "Quality=max");
        set(*between, "Tube Distortion=100");
        const auto start = between->getPluginChunk();
        ASSERT_TRUE(between->setPluginChunk(start).isEmpty());
        ASSERT_TRUE(exact->setPluginChunk(start).isEmpty());

        const int index = between->findParameter(c.parameter);
        ASSERT_GE(index, 0);
        EXPECT_EQ(between->getInstance()->getParameters()[index]->getText(c.between, 64),
                  between->getInstance()->getParameters()[index]->getText(c.step, 64));
        ReportCounter reports;
        between->getInstance()->getParameters()[index]->addListener(&reports);

        Tones a, b;
        render(*between, a, 0.05);
        render(*exact, b, 0.05);
        between->getInstance()->getParameters()[index]->setValue(c.between);
        exact->getInstance()->getParameters()[index]->setValue(c.step);
        const auto outBetween = render(*between, a, 0.5);
        const auto outExact = render(*exact, b, 0.5);
        fwhost::PluginHost::pumpMessages(1300); // a tick of the plug-in's timer
        render(*between, a, 0.05);
        fwhost::PluginHost::pumpMessages(100);

        EXPECT_EQ(fwtest::relativeDifference(outExact, outBetween), 0.0) << "bit-identical output";
        EXPECT_EQ(reports.values.load(), 0);
        EXPECT_EQ(reports.gestures.load(), 0);
        between->getInstance()->getParameters()[index]->removeListener(&reports);
    }
}

} // namespace
