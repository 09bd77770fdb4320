// The product's state hooks as a host sees them through the state chunk.

#include "core/UserFolderSandbox.h"
#include "dvfx/platform/Clock.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
namespace ids = dvfx::ids;

// A clock the tests set by hand. A thread that marks itself as the audio thread sees the time stand
// still at `audioNow`, so that the message thread can find the audio idle while blocks still come.
std::atomic<double> fakeNow { 1000.0 };
std::atomic<double> audioNow { 1000.0 };
thread_local bool onAudioThread = false;
double fakeClock() noexcept
{
    return onAudioThread ? audioNow.load() : fakeNow.load();
}

class ScopedFakeClock
{
public:
    ScopedFakeClock() : previous(dvfx::platform::setSecondsClock(&fakeClock)) {}
    ~ScopedFakeClock() { dvfx::platform::setSecondsClock(previous); }

private:
    dvfx::platform::SecondsClock previous;
};

void playBlock(FenwarpAudioProcessor& processor, int samples)
{
    juce::AudioBuffer<float> block(4, samples);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock(block, midi);
}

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

// After audio has run, a restore re-prepares the graph only once no block has come for more than
// 0.25 s, at the rate the processor knows (44100 Hz when it knows none).
TEST_F(ProcessorStateHooks, ARestoreAfterIdleAudioRePreparesAtTheKnownRate)
{
    const ScopedFakeClock clock;
    struct Case
    {
        double rate; // 0: the host never told one
        double idleSeconds;
        bool reprepared;
        double expectedRate;
    };
    const Case cases[] { { 48000.0, 0.1, false, 48000.0 }, { 48000.0, 0.2501, true, 48000.0 },
                         { 96000.0, 3.0, true, 96000.0 }, { 0.0, 0.1, false, 0.0 }, { 0.0, 0.3, true, 44100.0 } };
    for (const auto& c : cases)
    {
        FenwarpAudioProcessor processor;
        juce::MemoryBlock chunk;
        processor.getStateInformation(chunk);

        const double prepareRate = c.rate > 0.0 ? c.rate : 48000.0;
        processor.setRateAndBufferSizeDetails(prepareRate, 256);
        processor.prepareToPlay(prepareRate, 256);
        if (c.rate == 0.0)
            processor.setRateAndBufferSizeDetails(0.0, 256); // the rate is forgotten, the graph keeps its own
        fakeNow = 1000.0;
        for (int i = 0; i < 40; ++i) // past the fade-in of the first blocks
            playBlock(processor, 256);
        ASSERT_TRUE(processor.getGraph().isRunning());

        fakeNow = 1000.0 + c.idleSeconds;
        processor.setStateInformation(chunk.getData(), (int) chunk.getSize());
        const auto what = "rate " + std::to_string(c.rate) + ", idle " + std::to_string(c.idleSeconds);
        EXPECT_EQ(! processor.getGraph().isRunning(), c.reprepared) << what;
        if (c.reprepared)
        {
            EXPECT_EQ(processor.getGraph().getSampleRate(), c.expectedRate) << what;
        }
        EXPECT_FALSE(processor.getGraph().isRebuildHeld()) << what;
    }
}

// A block that arrives while a restore re-prepares the graph waits for the preparation: blocks keep
// coming on another thread while every restore finds the audio idle.
TEST_F(ProcessorStateHooks, ARePreparationAfterARestoreExcludesABlockArrivingMeanwhile)
{
    const ScopedFakeClock clock;
    FenwarpAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);

    audioNow = 1000.0;
    fakeNow = 2000.0;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    std::thread audio([&] {
        onAudioThread = true;
        juce::AudioBuffer<float> block(4, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    block.setSample(ch, i, std::sin(0.05f * (float) i));
            block.clear(2, 0, 256);
            block.clear(3, 0, 256);
            processor.processBlock(block, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite(block.getSample(ch, i)))
                        ++nonFinite;
            ++blocks;
        }
    });

    int reprepared = 0;
    for (int i = 0; i < 100; ++i)
    {
        processor.setStateInformation(chunk.getData(), (int) chunk.getSize());
        reprepared += processor.getGraph().isRunning() ? 0 : 1;
        // Let blocks arrive between the restores.
        for (const int seen = blocks.load(); blocks.load() < seen + 2;)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_GT(reprepared, 0);
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_FALSE(processor.getGraph().isRebuildHeld());
}

// A stored choice value between steps is taken as the step it shows, as a host value is: the
// restored instance shows that step, holds it, and sounds exactly as one restored with the step.
TEST_F(ProcessorStateHooks, AStoredChoiceBetweenStepsIsRestoredAsTheStepItShows)
{
    struct Case
    {
        const char* node; // a child of the root; a band of "filters" by its number
        const juce::Identifier& property;
        double between;
        double step;
        int shaperType; // the engine that makes the value heard
        int hostIndex;
    };
    const Case cases[] = {
        { "params", ids::shapertype, 2.6, 3.0, -1, 1 },
        { "params", ids::renderquality, 2.6, 3.0, 0, 2 },
        { "saturation", ids::type, 0.6, 1.0, 2, 35 },
        { "tube", ids::clippostenabled, 0.6, 1.0, 1, 33 },
        { "0", ids::position, 2.7, 3.0, 0, 90 },
    };

    const auto findNode = [](juce::ValueTree root, const juce::String& name) {
        if (name.containsOnly("0123456789"))
            return root.getChildWithName(ids::filters).getChild(name.getIntValue());
        return root.getChildWithName(juce::Identifier(name));
    };
    // A new instance restored from its own state with the case's values, then 50 blocks of a sine.
    const auto render = [&](const Case& c, double value, juce::String& shown, double& held) {
        FenwarpAudioProcessor processor;
        processor.setPlayConfigDetails(2, 2, 48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
        juce::MemoryBlock chunk;
        processor.getStateInformation(chunk);
        auto state = dvfx::PluginProcessor::parseStateChunk(chunk.getData(), (int) chunk.getSize());
        if (c.shaperType >= 0)
            state.getChildWithName(ids::params).setProperty(ids::shapertype, c.shaperType, nullptr);
        auto band = state.getChildWithName(ids::filters).getChild(0);
        band.setProperty(ids::enabled, true, nullptr);
        band.setProperty(ids::gain, 12.0, nullptr);
        findNode(state, c.node).setProperty(c.property, value, nullptr);
        juce::MemoryOutputStream out;
        state.writeToStream(out);
        processor.setStateInformation(out.getData(), (int) out.getDataSize());

        auto* param = processor.getHostParam(c.hostIndex);
        shown = param->getText(param->getValue(), 0);
        held = (double) findNode(processor.getPluginData(), c.node).getProperty(c.property);

        juce::AudioBuffer<float> output(2, 50 * 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < 50; ++b)
        {
            juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), 2, b * 256, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    block.setSample(ch, i, 1.5f * std::sin(0.03f * (float) (b * 256 + i)));
            processor.processBlock(block, midi);
        }
        return output;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.node) + " " + c.property.toString());
        juce::String stepText, betweenText;
        double stepHeld = 0.0, betweenHeld = 0.0;
        const auto exact = render(c, c.step, stepText, stepHeld);
        const auto between = render(c, c.between, betweenText, betweenHeld);
        EXPECT_EQ(betweenText, stepText);
        EXPECT_EQ(betweenHeld, c.step);
        int differing = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < exact.getNumSamples(); ++i)
                differing += exact.getSample(ch, i) != between.getSample(ch, i) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "samples that differ from the step's output";
    }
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
