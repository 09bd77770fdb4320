// The product processor driven as a host drives it: blocks of both precisions, a clean switch of the
// shaper engine under a running signal, empty blocks and the host's play head.

#include "core/UserFolderSandbox.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{
namespace ids = dvfx::ids;

template <typename Sample>
juce::AudioBuffer<Sample> sine(int channels, int length, double frequency, double rate, double amplitude)
{
    juce::AudioBuffer<Sample> audio(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < length; ++k)
            audio.setSample(c, k, (Sample) (amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * frequency * k / rate)));
    return audio;
}

// Runs audio[start, end) in blocks; timerPass, when given, runs after every fifth block (the
// message thread's timer, about every 27 ms at 256 samples and 48 kHz).
template <typename Sample>
void runInBlocks(juce::AudioProcessor& processor, juce::AudioBuffer<Sample>& audio, int start, int end, int block,
                 const std::function<void()>& timerPass = {})
{
    juce::MidiBuffer midi;
    int count = 0;
    for (int pos = start; pos < end; pos += block)
    {
        const int n = std::min(block, end - pos);
        juce::AudioBuffer<Sample> part(audio.getArrayOfWritePointers(), audio.getNumChannels(), pos, n);
        processor.processBlock(part, midi);
        if (timerPass && ++count % 5 == 0)
            timerPass();
    }
}

double largestStep(const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    double step = 0.0;
    for (int k = std::max(1, from); k < to; ++k)
        step = std::max(step, (double) std::abs(audio.getSample(channel, k) - audio.getSample(channel, k - 1)));
    return step;
}

struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

class ProcessorBlockTest : public ::testing::Test
{
protected:
    fwtest::UserFolderSandbox sandbox;
};

TEST_F(ProcessorBlockTest, ShaperSwitchFadesWithoutAClickAndEndsOnTheNewEngine)
{
    constexpr double rate = 48000.0;
    FenwarpAudioProcessor processor;
    processor.setPlayConfigDetails(2, 2, rate, 256);
    processor.prepareToPlay(rate, 256);

    const int length = 48000;
    auto audio = sine<float>(2, length, 220.0, rate, 0.5);
    const auto input = audio;
    const double ownStep = largestStep(input, 0, 0, length);

    runInBlocks(processor, audio, 0, 9600, 256);
    ASSERT_FALSE(processor.getBypass().forcedBypass.load());

    processor.getParams().setProperty(ids::shapertype, 1, nullptr); // tube
    EXPECT_TRUE(processor.isCleanSwitchPending());
    runInBlocks(processor, audio, 9600, length, 256, [&processor] { processor.periodicUpdate(); });

    // The fade out, the switch and the fade in happened: nothing pending, no forced bypass.
    EXPECT_FALSE(processor.isRoutingDirty());
    EXPECT_FALSE(processor.getBypass().forcedBypass.load());
    auto& graph = processor.getGraph();
    EXPECT_NE(graph.getConnectionBetween(130, 0, 100, 0), nullptr);
    EXPECT_EQ(graph.getConnectionBetween(130, 0, 103, 0), nullptr);

    // No sample-to-sample jump beyond what the sine itself makes (with room for the engines'
    // different gain), and the output is not silent at the end.
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_LT(largestStep(audio, c, 9600, length), 2.0 * ownStep) << c;
        EXPECT_GT(largestStep(audio, c, length - 4800, length), 0.2 * ownStep) << c;
    }
}

TEST_F(ProcessorBlockTest, OfflineTheSwitchWaitsForARebuildAnotherThreadRuns)
{
    // The fade to the dry path ends while another thread (as the timer pass does) holds the
    // graph's rebuild claim. Offline the block waits for it and makes the switch itself, so the
    // render goes on with the new engine without any timer pass; in real time the output stays
    // dry until a later chance.
    for (const bool offline : { true, false })
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        constexpr double rate = 48000.0;
        FenwarpAudioProcessor processor;
        processor.setPlayConfigDetails(2, 2, rate, 256);
        processor.setNonRealtime(offline);
        processor.prepareToPlay(rate, 256);

        auto audio = sine<float>(2, 24000, 220.0, rate, 0.5);
        runInBlocks(processor, audio, 0, 4800, 256);
        auto& graph = processor.getGraph();
        auto& fader = processor.getBypass();
        ASSERT_TRUE(graph.claimRebuild());
        std::thread holder([&] {
            while (! fader.hasReachedDry())
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            graph.releaseRebuild();
        });
        processor.getParams().setProperty(ids::shapertype, 1, nullptr); // tube
        runInBlocks(processor, audio, 4800, 24000, 256);
        holder.join();

        EXPECT_EQ(processor.isRoutingDirty(), ! offline);
        EXPECT_EQ(fader.forcedBypass.load(), ! offline);
        EXPECT_EQ(graph.getConnectionBetween(130, 0, 100, 0) != nullptr, offline) << "the tube engine";

        // Offline the last second is shaped; held dry it is the input, delayed.
        double difference = 0.0;
        const auto input = sine<float>(2, 24000, 220.0, rate, 0.5);
        const int latency = processor.getLatencySamples();
        for (int k = 14400; k < 24000; ++k)
            difference = std::max(difference, (double) std::abs(audio.getSample(0, k) - input.getSample(0, k - latency)));
        if (offline)
            EXPECT_GT(difference, 0.01);
        else
            EXPECT_LT(difference, 1e-6);
    }
}

TEST_F(ProcessorBlockTest, FloatAndDoubleBlocksGiveTheSameOutput)
{
    constexpr double rate = 44100.0;
    const int length = 20000;
    FenwarpAudioProcessor single, wide;
    for (auto* p : { &single, &wide })
    {
        p->setPlayConfigDetails(2, 2, rate, 512);
        p->setProcessingPrecision(p == &wide ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
        p->prepareToPlay(rate, 512);
    }

    auto f = sine<float>(4, length, 1000.0, rate, 0.9);
    auto d = sine<double>(4, length, 1000.0, rate, 0.9);
    runInBlocks(single, f, 0, length, 333);
    runInBlocks(wide, d, 0, length, 333);

    double peak = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < length; ++k)
        {
            ASSERT_NEAR(f.getSample(c, k), d.getSample(c, k), 1e-5) << c << " " << k;
            peak = std::max(peak, std::abs(d.getSample(c, k)));
        }
    EXPECT_GT(peak, 0.5); // the comparison is of a real signal
}

TEST_F(ProcessorBlockTest, AnEmptyBlockChangesNothing)
{
    FenwarpAudioProcessor processor;
    processor.setPlayConfigDetails(2, 2, 48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    auto audio = sine<double>(4, 512, 300.0, 48000.0, 0.5);
    runInBlocks(processor, audio, 0, 512, 256);
    const double time = processor.getProcessedTime();
    EXPECT_NEAR(time, 512 / 48000.0, 1e-12);

    juce::AudioBuffer<double> empty(4, 0);
    juce::MidiBuffer midi;
    processor.processDouble(empty, midi);
    processor.processBlock(empty, midi);
    EXPECT_EQ(processor.getProcessedTime(), time);
}

TEST_F(ProcessorBlockTest, PlayHeadDefaultsAndSubBlockShift)
{
    FenwarpAudioProcessor processor;
    processor.setPlayConfigDetails(2, 2, 48000.0, 1024);
    processor.prepareToPlay(48000.0, 1024);

    juce::AudioPlayHead::CurrentPositionInfo info;
    EXPECT_FALSE(FenwarpAudioProcessor::getSubBlockPosition(0, processor, info));
    EXPECT_EQ(info.bpm, 120.0);
    EXPECT_EQ(info.timeSigNumerator, 4);
    EXPECT_EQ(info.timeSigDenominator, 4);
    EXPECT_FALSE(info.isPlaying);

    FakePlayHead head;
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm(90.0);
    position.setPpqPosition(4.0);
    position.setTimeInSeconds(2.0);
    position.setTimeInSamples(96000);
    position.setIsPlaying(true);
    head.info = position;
    processor.setPlayHead(&head);

    struct Case
    {
        int offset;
        double seconds, ppq;
        int64_t samples;
    };
    for (const Case c : { Case { 0, 2.0, 4.0, 96000 }, Case { 512, 2.0 + 512 / 48000.0, 4.0 + 1.5 * 512 / 48000.0, 96512 } })
    {
        ASSERT_TRUE(FenwarpAudioProcessor::getSubBlockPosition(c.offset, processor, info));
        EXPECT_DOUBLE_EQ(info.timeInSeconds, c.seconds);
        EXPECT_DOUBLE_EQ(info.ppqPosition, c.ppq);
        EXPECT_EQ(info.timeInSamples, c.samples);
        EXPECT_EQ(info.bpm, 90.0);
        EXPECT_EQ(info.timeSigNumerator, 4); // not given by the host
        EXPECT_TRUE(info.isPlaying);
    }

    // A host block of 2048 runs as two sub-blocks; the graph sees the second one's start.
    auto audio = sine<double>(4, 2048, 300.0, 48000.0, 0.5);
    juce::MidiBuffer midi;
    processor.processBlock(audio, midi);
    EXPECT_DOUBLE_EQ(processor.getGraph().transport.timeInSeconds, 2.0 + 1024 / 48000.0);
    EXPECT_EQ(processor.getGraph().transport.timeInSamples, 96000 + 1024);

    processor.setPlayHead(nullptr);
    processor.processBlock(audio, midi);
    EXPECT_EQ(processor.getGraph().transport.bpm, 120.0);
    EXPECT_EQ(processor.getGraph().transport.timeInSeconds, 0.0);
}

TEST_F(ProcessorBlockTest, TimerPassPublishesTimeAndOnlyWithAnEditorTheMeters)
{
    FenwarpAudioProcessor processor;
    processor.setPlayConfigDetails(2, 2, 48000.0, 480);
    processor.prepareToPlay(48000.0, 480);
    auto audio = sine<double>(4, 4800, 300.0, 48000.0, 0.5);
    runInBlocks(processor, audio, 0, 4800, 480);

    auto& params = processor.getParams();
    processor.periodicUpdate();
    EXPECT_NEAR((double) params[ids::timestamp], 0.1, 1e-9);
    EXPECT_EQ((double) params[ids::inputmeter], -100.0);

    params.setProperty(ids::editorsopen, 1, nullptr);
    processor.periodicUpdate();
    EXPECT_NEAR((double) params[ids::inputmeter], 20.0 * std::log10(0.5), 0.05);
    EXPECT_LT((double) params[ids::outputmeter], 3.0);
    EXPECT_GT((double) params[ids::outputmeter], -20.0);
    auto range = params.getChildWithName(ids::shaperminmax);
    EXPECT_LT((double) range[ids::min], -0.3);
    EXPECT_GT((double) range[ids::max], 0.3);

    // Silence: the meters fall to -1000 once a block without signal has been measured.
    juce::AudioBuffer<double> silence(4, 4800);
    silence.clear();
    runInBlocks(processor, silence, 0, 4800, 480);
    processor.periodicUpdate();
    EXPECT_EQ((double) params[ids::inputmeter], -1000.0);

    // With the editor closed nothing is measured: reopened, the first pass reads silence and no
    // signal range, and the blocks after it measure again.
    params.setProperty(ids::editorsopen, 0, nullptr);
    processor.periodicUpdate();
    runInBlocks(processor, audio, 0, 4800, 480);
    params.setProperty(ids::editorsopen, 1, nullptr);
    processor.periodicUpdate();
    EXPECT_EQ((double) params[ids::inputmeter], -1000.0);
    EXPECT_EQ((double) range[ids::min], 0.0);
    EXPECT_EQ((double) range[ids::max], 0.0);
    runInBlocks(processor, audio, 0, 4800, 480);
    processor.periodicUpdate();
    EXPECT_NEAR((double) params[ids::inputmeter], 20.0 * std::log10(0.5), 0.05);
    EXPECT_LT((double) range[ids::min], -0.3);
    EXPECT_GT((double) range[ids::max], 0.3);
    params.setProperty(ids::editorsopen, 0, nullptr);
}

} // namespace

namespace
{
TEST_F(ProcessorBlockTest, MidiControllersReachTheMidiNodeThroughTheGraph)
{
    // A rule from controller 1 (MIDI node output 0) to the output gain's modulation input, which
    // adds 40 dB per unit: a controller at 127 makes the output about 100 times louder.
    const auto rms = [](bool sendController) {
        FenwarpAudioProcessor processor;
        processor.setPlayConfigDetails(2, 2, 48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
        juce::ValueTree rule(dvfx::ids::cable);
        rule.setProperty(dvfx::ids::enabled, true, nullptr);
        rule.setProperty(dvfx::ids::source, 275 * 256 + 0, nullptr);
        rule.setProperty(dvfx::ids::target, 131 * 256 + 2, nullptr);
        rule.setProperty(dvfx::ids::amp, 100.0, nullptr);
        processor.getPluginData().getChildWithName(dvfx::ids::cablelist).appendChild(rule, nullptr);

        auto audio = sine<float>(4, 48000, 300.0, 48000.0, 0.005);
        double sum = 0.0;
        for (int pos = 0; pos < 48000; pos += 256)
        {
            if (pos == 256 * 4)
                processor.prepareToPlay(48000.0, 256); // builds the render sequence with the rule
            juce::MidiBuffer midi;
            if (sendController && pos >= 256 * 8)
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), 0);
            const int n = std::min(256, 48000 - pos);
            juce::AudioBuffer<float> part(audio.getArrayOfWritePointers(), 4, pos, n);
            processor.processBlock(part, midi);
            if (pos >= 24000)
                for (int k = 0; k < n; ++k)
                    sum += (double) part.getSample(0, k) * part.getSample(0, k);
        }
        return std::sqrt(sum / 24000.0);
    };
    const double plain = rms(false);
    const double modulated = rms(true);
    ASSERT_GT(plain, 1e-4);
    EXPECT_GT(modulated / plain, 30.0);
    EXPECT_LT(modulated / plain, 300.0);
}
} // namespace

namespace
{
// Records the program numbers of the "midipresetchange" events the timer pass posts.
struct ProgramEvents : juce::ValueTree::Listener
{
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree& child) override
    {
        if (child.hasType(dvfx::ids::midipresetchange))
            programs.push_back((int) child.getProperty(dvfx::ids::val));
    }
    std::vector<int> programs;
};

TEST_F(ProcessorBlockTest, AProgramChangeWhileTheOutputIsHeldDryIsNotLost)
{
    // Held dry by the processor's own bypass (a preset load or a clean switch waiting), and by the
    // host's bypass parameter.
    for (const bool hostBypass : { false, true })
    {
        SCOPED_TRACE(hostBypass ? "host bypass" : "forced bypass");
        FenwarpAudioProcessor processor;
        processor.setPlayConfigDetails(2, 2, 48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
        ProgramEvents events;
        processor.getGuiEvents().addListener(&events);

        if (hostBypass)
            processor.getBypassParameter()->setValueNotifyingHost(1.0f);
        else
            processor.getBypass().forcedBypass.store(true);
        juce::AudioBuffer<float> block(4, 256);
        juce::MidiBuffer none;
        for (int i = 0; i < 20 && ! processor.getBypass().hasReachedDry(); ++i)
        {
            block.clear();
            processor.processBlock(block, none);
        }
        ASSERT_TRUE(processor.getBypass().hasReachedDry());

        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::programChange(1, 5), 100);
        block.clear();
        processor.processBlock(block, midi);
        processor.periodicUpdate();
        EXPECT_EQ(events.programs, std::vector<int> { 5 });
        processor.getGuiEvents().removeListener(&events);
    }
}
} // namespace

namespace
{
// A host change reaches the sound in the next block in every mode, whether or not the editor is
// open (the editor-open flag) and without any timer pass.
TEST(ProcessorHostChanges, TheBlockAfterAHostChangeCarriesIt)
{
    fwtest::UserFolderSandbox sandbox;
    for (const bool offline : { false, true })
        for (const bool editorOpen : { false, true })
        {
            SCOPED_TRACE(juce::String(offline ? "offline" : "real time") + (editorOpen ? ", editor open" : ""));
            FenwarpAudioProcessor p;
            p.setNonRealtime(offline);
            p.setPlayConfigDetails(2, 2, 48000.0, 256);
            p.prepareToPlay(48000.0, 256);
            p.getParams().setProperty(ids::editorsopen, editorOpen ? 1 : 0, nullptr);

            // A 750 Hz sine at 0.25: exactly four periods per block. Gives the block's last
            // quarter's RMS.
            juce::AudioBuffer<float> block(2, 256);
            juce::MidiBuffer midi;
            const auto run = [&] {
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < 256; ++k)
                        block.setSample(c, k, (float) (0.25 * std::sin(2.0 * juce::MathConstants<double>::pi * k / 64.0)));
                p.processBlock(block, midi);
                double sum = 0.0;
                for (int k = 192; k < 256; ++k)
                    sum += (double) block.getSample(0, k) * block.getSample(0, k);
                return (float) std::sqrt(sum / 64.0);
            };
            for (int b = 0; b < 40; ++b)
                run();
            const float before = run();
            ASSERT_NEAR(before, 0.25f / std::sqrt(2.0f), 2.0e-3f);

            auto* outputGain = p.getHostParam(9);
            outputGain->setValue(outputGain->getRange().convertTo0to1(-20.0f));
            EXPECT_LT(run(), 0.99f * before) << "the first block after the change";
            for (int b = 0; b < 40; ++b) // the gain ramp
                run();
            EXPECT_NEAR(run(), 0.1f * before, 2.0e-4f);
        }
}
} // namespace
