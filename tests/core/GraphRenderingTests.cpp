#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/GraphRenderingOps.h"
#include "dvfx/core/SampleSanitiser.h"
#include "dvfx/dsp/EnvelopeFollower.h"

#include "core/AllocationCounter.h"
#include "core/GraphTestNodes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

using graphtest::DelayNode;
using graphtest::FnNode;
using graphtest::Owner;

namespace
{
void prepare(AudioProcessorGraphTS& g, double rate = 44100.0, int block = 512)
{
    g.setRateAndBufferSizeDetails(rate, block);
    g.prepareToPlay(rate, block);
    g.commitConnectedPins();
}

// Runs the graph over a signal in blocks; returns channel 0 (and 1 when present) of the output.
std::vector<std::vector<double>> render(AudioProcessorGraphTS& g, const std::vector<double>& input, int blockSize, int channels)
{
    std::vector<std::vector<double>> out(static_cast<size_t>(channels));
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += static_cast<size_t>(blockSize))
    {
        const int n = static_cast<int>(std::min(input.size() - start, static_cast<size_t>(blockSize)));
        juce::AudioBuffer<double> buffer(juce::jmax(channels, g.getTotalNumInputChannels()), n);
        buffer.clear();
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(ch, i, input[start + static_cast<size_t>(i)]);
        midi.clear();
        g.processBlock(buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                out[static_cast<size_t>(ch)].push_back(buffer.getSample(ch, i));
    }
    return out;
}

std::vector<double> ramp(int n)
{
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = std::sin(0.01 * i) + 0.001 * i;
    return v;
}

FnNode::Fn scaleBy(double factor)
{
    return [factor](juce::AudioBuffer<double>& b, juce::MidiBuffer&) {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            juce::FloatVectorOperations::multiply(b.getWritePointer(ch), factor, b.getNumSamples());
    };
}
} // namespace

TEST(GraphRenderingTest, DelayChannelOpDelaysInPlaceAcrossBlocks)
{
    GraphRenderingOps::RenderSequence op;
    ASSERT_TRUE(op.addDelay(1, 3, true));
    GraphRenderingOps::MidiBuffers midi;
    juce::AudioBuffer<double> buffer(2, 5);
    buffer.clear();
    buffer.setSample(1, 0, 1.0);
    buffer.getWritePointer(0);  // the rendering buffer is no longer marked clear
    op.perform(buffer, midi, 5);
    const double expected[] = { 0, 0, 0, 1, 0 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(buffer.getSample(1, i), expected[i]) << i;

    // The line keeps its content: an impulse at the end of a block comes out in the next one.
    buffer.clear();
    buffer.setSample(1, 4, 2.0);
    op.perform(buffer, midi, 5);
    buffer.clear();
    op.perform(buffer, midi, 5);
    EXPECT_EQ(buffer.getSample(1, 2), 2.0);
}

TEST(GraphRenderingTest, InputToOutputPassesThroughWithoutLatency)
{
    Owner owner(true);
    AudioProcessorGraphTS g(&owner, 44100.0);
    g.addConnection(1, 0, 2, 0);
    g.addConnection(1, 1, 2, 1);
    prepare(g);
    EXPECT_EQ(g.getLatencySamples(), 0);

    const auto in = ramp(1500);
    const auto out = render(g, in, 512, 2);
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[static_cast<size_t>(ch)][i], in[i]) << ch << " " << i;
}

TEST(GraphRenderingTest, ChannelsAreReusedAndCopiedOnlyWhenStillNeeded)
{
    struct Case
    {
        const char* name;
        bool fanOut;
        int channels, ops;
    };
    // IO only: the output reads the input node's channels directly (zero channel + 2 inputs;
    // MIDI clear and three process operations). Fan-out: the first reader gets a copy (into the
    // input node's unused second channel, already released), the second
    // works in place, and the output mixes one into the other.
    for (const auto c : { Case { "io only", false, 3, 4 }, Case { "fan-out", true, 3, 8 } })
    {
        AudioProcessorGraphTS g(nullptr, 44100.0);
        if (c.fanOut)
        {
            g.addNode(new FnNode(&g, 1, 1), 10);
            g.addNode(new FnNode(&g, 1, 1), 11);
            g.addConnection(1, 0, 10, 0);
            g.addConnection(1, 0, 11, 0);
            g.addConnection(10, 0, 2, 0);
            g.addConnection(11, 0, 2, 0);
        }
        else
        {
            g.addConnection(1, 0, 2, 0);
        }
        prepare(g, 44100.0, 64);
        EXPECT_EQ(g.getNumRenderingChannels(), c.channels) << c.name;
        EXPECT_EQ(g.getNumRenderOps(), c.ops) << c.name;

        const auto in = ramp(200);
        const auto out = render(g, in, 64, 1)[0];
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], (c.fanOut ? 2.0 : 1.0) * in[i]) << c.name;
    }
}

TEST(GraphRenderingTest, ParallelPathsOfDifferentLatencyAreAligned)
{
    // in -> delay(6) -> out and in -> scale(2) -> out: the direct path is delayed to match.
    AudioProcessorGraphTS g(nullptr, 44100.0);
    g.addNode(new DelayNode(&g, 1, 6), 10);
    g.addNode(new FnNode(&g, 1, 1, scaleBy(2.0)), 11);
    g.addConnection(1, 0, 10, 0);
    g.addConnection(1, 0, 11, 0);
    g.addConnection(10, 0, 2, 0);
    g.addConnection(11, 0, 2, 0);
    prepare(g, 44100.0, 256);
    EXPECT_EQ(g.getLatencySamples(), 6);

    const auto in = ramp(1000);
    const auto out = render(g, in, 100, 1)[0];
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], i < 6 ? 0.0 : 3.0 * in[i - 6], 1e-12) << i;
}

TEST(GraphRenderingTest, LongerPathDecidesLatencyOfSeriesAndParallelDelays)
{
    struct Case
    {
        int first, second, parallel;
        int latency;
    };
    const Case cases[] = { { 6, 0, 3, 6 }, { 2, 5, 9, 9 }, { 0, 0, 0, 0 }, { 145, 7, 150, 152 } };
    for (const auto& c : cases)
    {
        // in -> d1 -> d2 -> out, in -> d3 -> out: both arrive with the larger latency.
        AudioProcessorGraphTS g(nullptr, 44100.0);
        g.addNode(new DelayNode(&g, 1, c.first), 10);
        g.addNode(new DelayNode(&g, 1, c.second), 11);
        g.addNode(new DelayNode(&g, 1, c.parallel), 12);
        g.addConnection(1, 0, 10, 0);
        g.addConnection(10, 0, 11, 0);
        g.addConnection(11, 0, 2, 0);
        g.addConnection(1, 0, 12, 0);
        g.addConnection(12, 0, 2, 0);
        prepare(g, 44100.0, 128);
        EXPECT_EQ(g.getLatencySamples(), c.latency);

        std::vector<double> impulse(600, 0.0);
        impulse[0] = 1.0;
        const auto out = render(g, impulse, 128, 1)[0];
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], static_cast<int>(i) == c.latency ? 2.0 : 0.0) << "latency " << c.latency << " sample " << i;
    }
}

TEST(GraphRenderingTest, ConnectionGainIsAppliedExactlyOnce)
{
    struct Case
    {
        const char* name;
        bool delayOnSummedSource;
    };
    for (const auto c : { Case { "fan-out and mix", false }, Case { "with a delay on a summed source", true } })
    {
        // in --0.5--> A (x1) --> out, in --0.5--> B (x1) --0.5--> out, in --0.5--> out.
        AudioProcessorGraphTS g(nullptr, 44100.0);
        if (c.delayOnSummedSource)
            g.addNode(new DelayNode(&g, 1, 4), 10);
        else
            g.addNode(new FnNode(&g, 1, 1), 10);
        g.addNode(new FnNode(&g, 1, 1), 11);
        g.addConnection(1, 0, 10, 0, 0.5);
        g.addConnection(1, 0, 11, 0, 0.5);
        g.addConnection(1, 0, 2, 0, 0.5);
        g.addConnection(10, 0, 2, 0);
        g.addConnection(11, 0, 2, 0, 0.5);
        prepare(g, 44100.0, 128);

        const int d = c.delayOnSummedSource ? 4 : 0;
        EXPECT_EQ(g.getLatencySamples(), d) << c.name;
        const auto in = ramp(700);
        const auto out = render(g, in, 128, 1)[0];
        for (size_t i = 0; i < in.size(); ++i)
        {
            const double x = static_cast<int>(i) < d ? 0.0 : in[i - static_cast<size_t>(d)];
            ASSERT_NEAR(out[i], (0.5 + 0.25 + 0.5) * x, 1e-12) << c.name << " " << i;
        }
    }
}

TEST(GraphRenderingTest, UnconnectedInputsReadSilence)
{
    // A node whose input has no connection gets a cleared channel, never stale data.
    AudioProcessorGraphTS g(nullptr, 44100.0);
    std::vector<double> seen;
    g.addNode(new FnNode(&g, 1, 1, scaleBy(1.0)), 9);
    g.addNode(new FnNode(&g, 2, 1,
                         [&seen](juce::AudioBuffer<double>& b, juce::MidiBuffer&) {
                             for (int i = 0; i < b.getNumSamples(); ++i)
                                 seen.push_back(b.getSample(0, i));
                         }),
              10);
    g.addConnection(1, 0, 9, 0);
    g.addConnection(9, 0, 2, 0);
    g.addConnection(10, 0, 2, 0);
    prepare(g, 44100.0, 64);
    const auto in = ramp(300);
    const auto out = render(g, in, 64, 1)[0];
    ASSERT_EQ(seen.size(), in.size());
    for (const double v : seen)
        ASSERT_EQ(v, 0.0);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i]);
}

namespace
{
// A node type that declares its block does nothing while it has no connection; its block counts
// its calls and would write a mark into its channel.
struct IdleWhileUnconnectedNode : FnNode
{
    explicit IdleWhileUnconnectedNode(AudioProcessorGraphTS* g)
        : FnNode(g, 1, 1, [](juce::AudioBuffer<double>& b, juce::MidiBuffer&) { juce::FloatVectorOperations::fill(b.getWritePointer(0), 7.0, b.getNumSamples()); })
    {
        idleWhileUnconnected = true;
    }
};

// Records its input and then leaves a mark in the channel (which the next user must not see).
FnNode::Fn recordThenMark(std::vector<double>& seen)
{
    return [&seen](juce::AudioBuffer<double>& b, juce::MidiBuffer&) {
        for (int i = 0; i < b.getNumSamples(); ++i)
            seen.push_back(b.getSample(0, i));
        juce::FloatVectorOperations::fill(b.getWritePointer(0), 5.0, b.getNumSamples());
    };
}
} // namespace

TEST(GraphRenderingTest, UnconnectedIdleNodesAreLeftOutWhileEveryOtherNodeStillReadsSilence)
{
    // In list order after the audio path: a node that is not idle without connections (it runs),
    // an idle one (it does not), and another that is not idle. All three get the same freed
    // channel; the last one's input must be cleared although the idle node's clear is skipped.
    AudioProcessorGraphTS g(nullptr, 44100.0);
    std::vector<double> firstSeen, lastSeen;
    auto* path = new FnNode(&g, 1, 1, scaleBy(2.0));
    auto* first = new FnNode(&g, 1, 1, recordThenMark(firstSeen));
    auto* idle = new IdleWhileUnconnectedNode(&g);
    auto* last = new FnNode(&g, 1, 1, recordThenMark(lastSeen));
    g.addNode(path, 9);
    g.addNode(first, 10);
    g.addNode(idle, 11);
    g.addNode(last, 12);
    g.addConnection(1, 0, 9, 0);
    g.addConnection(9, 0, 2, 0);
    prepare(g, 44100.0, 64);

    const auto in = ramp(200);
    const auto out = render(g, in, 64, 1)[0];
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], 2.0 * in[i]);
    EXPECT_EQ(first->blocks, 4);
    EXPECT_EQ(last->blocks, 4);
    EXPECT_EQ(idle->blocks, 0);
    ASSERT_EQ(lastSeen.size(), in.size());
    for (const double v : firstSeen)
        ASSERT_EQ(v, 0.0);
    for (const double v : lastSeen)
        ASSERT_EQ(v, 0.0);

    // Connected, the idle node runs; its output reaches the graph's output.
    g.addConnection(1, 0, 11, 0);
    g.addConnection(11, 0, 2, 0);
    ASSERT_TRUE(g.rebuildIfPending());
    g.commitConnectedPins();
    const auto mixed = render(g, in, 64, 1)[0];
    EXPECT_EQ(idle->blocks, 4);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(mixed[i], 2.0 * in[i] + 7.0);

    // Disconnected again, it is left out again.
    g.removeAllConnections();
    g.addConnection(1, 0, 9, 0);
    g.addConnection(9, 0, 2, 0);
    ASSERT_TRUE(g.rebuildIfPending());
    g.commitConnectedPins();
    lastSeen.clear();
    render(g, in, 64, 1);
    EXPECT_EQ(idle->blocks, 4);
    for (const double v : lastSeen)
        ASSERT_EQ(v, 0.0);
}

namespace
{
// A node type that never reads its audio input; its block writes nothing either (what a node
// that writes only connected outputs does while none of its outputs is connected).
struct InputUnreadNode : FnNode
{
    explicit InputUnreadNode(AudioProcessorGraphTS* g) : FnNode(g, 1, 1) { audioInputsUnread = true; }
};
} // namespace

TEST(GraphRenderingTest, InputsOfANodeThatReadsNoneAreClearedOnlyWhereItsOutputIsRead)
{
    // After the audio path: a node that leaves a mark in the freed channel, the node that reads no
    // input, and a plain node that must read silence. With the second node's output unread, its
    // input is not cleared (one operation fewer than for a plain node in its place); with its
    // output feeding the last node, the channel they share is cleared, and the last node reads
    // silence, not the mark.
    for (const bool outputRead : { false, true })
    {
        std::vector<double> markerSeen, lastSeen;
        int opsWithPlainNode = 0;
        for (const bool unread : { false, true })
        {
            AudioProcessorGraphTS g(nullptr, 44100.0);
            markerSeen.clear();
            lastSeen.clear();
            g.addNode(new FnNode(&g, 1, 1, scaleBy(2.0)), 9);
            g.addNode(new FnNode(&g, 1, 1, recordThenMark(markerSeen)), 10);
            g.addNode(unread ? new InputUnreadNode(&g) : new FnNode(&g, 1, 1), 11);
            g.addNode(new FnNode(&g, 1, 1, recordThenMark(lastSeen)), 12);
            g.addConnection(1, 0, 9, 0);
            g.addConnection(9, 0, 2, 0);
            if (outputRead)
                g.addConnection(11, 0, 12, 0);
            prepare(g, 44100.0, 64);

            const auto in = ramp(200);
            const auto out = render(g, in, 64, 1)[0];
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ(out[i], 2.0 * in[i]);
            ASSERT_EQ(lastSeen.size(), in.size());
            for (const double v : lastSeen)
                ASSERT_EQ(v, 0.0) << outputRead << unread;
            if (! unread)
                opsWithPlainNode = g.getNumRenderOps();
            else
                EXPECT_EQ(g.getNumRenderOps(), opsWithPlainNode - (outputRead ? 0 : 1)) << outputRead;
        }
    }
}

namespace
{
// A connected node whose type tells at every block whether its block would do nothing; when it
// runs, it writes a mark into its channel.
struct IdleWhenToldNode : FnNode
{
    explicit IdleWhenToldNode(AudioProcessorGraphTS* g)
        : FnNode(g, 1, 1, [](juce::AudioBuffer<double>& b, juce::MidiBuffer&) { juce::FloatVectorOperations::fill(b.getWritePointer(0), 7.0, b.getNumSamples()); })
    {
        idleCheckedEveryBlock = true;
    }

    bool isIdleNow() const noexcept override { return idle; }

    bool idle = false;
};
} // namespace

TEST(GraphRenderingTest, ConnectedNodesThatSayTheyAreIdleAreLeftOutBlockByBlock)
{
    // input -> x2 -> node -> output. Left out, the node's channel keeps its input, so the output is
    // the doubled input; run, it is the node's mark; suspended, its step still clears the channel.
    AudioProcessorGraphTS g(nullptr, 44100.0);
    auto* node = new IdleWhenToldNode(&g);
    g.addNode(new FnNode(&g, 1, 1, scaleBy(2.0)), 9);
    g.addNode(node, 10);
    g.addConnection(1, 0, 9, 0);
    g.addConnection(9, 0, 10, 0);
    g.addConnection(10, 0, 2, 0);
    prepare(g, 44100.0, 64);
    const auto in = ramp(128);

    struct Case
    {
        bool idle, suspended;
        int blocksRun;      // of the node, over the two blocks
        double mark, gain;  // expected output: mark + gain * input
    };
    for (const auto& c : { Case { false, false, 2, 7.0, 0.0 }, Case { true, false, 0, 0.0, 2.0 }, Case { false, false, 2, 7.0, 0.0 },
                           Case { true, true, 0, 0.0, 0.0 }, Case { false, true, 0, 0.0, 0.0 } })
    {
        SCOPED_TRACE(testing::Message() << "idle " << c.idle << ", suspended " << c.suspended);
        node->idle = c.idle;
        node->suspendProcessing(c.suspended);
        const int before = node->blocks;
        const auto out = render(g, in, 64, 1)[0];
        EXPECT_EQ(node->blocks - before, c.blocksRun);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], c.mark + c.gain * in[i]) << i;
    }
}

TEST(GraphRenderingTest, EnvelopeFollowerWithoutOutgoingConnectionRunsOnlyWhileMetered)
{
    // The follower's input is connected, nothing leaves it: it has nothing to do unless its meter
    // is asked for, and then the sequence must run it.
    AudioProcessorGraphTS g(nullptr, 44100.0);
    auto* follower = new dvfx::EnvFollowerProc(&g);
    g.addNode(follower, 9);
    g.addConnection(1, 0, 9, 0);
    g.addConnection(1, 0, 2, 0);
    prepare(g, 44100.0, 64);
    const std::vector<double> in(128, 0.5);

    render(g, in, 64, 1);
    EXPECT_EQ(follower->readPeak(), 0.0);
    follower->setMeteringRequested(true);
    const auto out = render(g, in, 64, 1)[0];
    EXPECT_NEAR(follower->readPeak(), 0.5, 1e-12);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], 0.5);
}

TEST(GraphRenderingTest, MidiReachesNodesWithoutMidiConnectionsAndHostGetsNoneBack)
{
    Owner owner(true);
    AudioProcessorGraphTS g(&owner, 44100.0);
    std::vector<int> received[2];
    for (int k = 0; k < 2; ++k)
        g.addNode(new FnNode(&g, 1, 1,
                             [&received, k](juce::AudioBuffer<double>&, juce::MidiBuffer& midi) {
                                 for (const auto m : midi)
                                     received[k].push_back(m.samplePosition);
                             }),
                  static_cast<uint32_t>(10 + k));
    g.addConnection(1, 0, 10, 0);
    g.addConnection(10, 0, 11, 0);
    g.addConnection(11, 0, 2, 0);
    prepare(g, 44100.0, 256);

    juce::AudioBuffer<double> buffer(4, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 17);
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 255);
    g.processBlock(buffer, midi);

    for (const auto& r : received)
        EXPECT_EQ(r, (std::vector<int> { 0, 17, 255 }));
    EXPECT_TRUE(midi.isEmpty());

    // The next block without MIDI delivers none.
    received[0].clear();
    received[1].clear();
    g.processBlock(buffer, midi);
    EXPECT_TRUE(received[0].empty());
    EXPECT_TRUE(received[1].empty());
}

TEST(GraphRenderingTest, TwoNodeCycleRendersAndTheBackConnectionCarriesSilence)
{
    // 10 -> 11 -> 10: by the insertion rule 11 (added last, feeding 10) runs first, so the
    // connection 10 -> 11 comes from a node later in the order and carries silence.
    AudioProcessorGraphTS g(nullptr, 44100.0);
    std::vector<double> seenBy10, seenBy11;
    g.addNode(new FnNode(&g, 2, 1,
                         [&seenBy10](juce::AudioBuffer<double>& b, juce::MidiBuffer&) {
                             for (int i = 0; i < b.getNumSamples(); ++i)
                                 seenBy10.push_back(b.getSample(1, i));
                         }),
              10);
    g.addNode(new FnNode(&g, 1, 1,
                         [&seenBy11](juce::AudioBuffer<double>& b, juce::MidiBuffer&) {
                             for (int i = 0; i < b.getNumSamples(); ++i)
                                 seenBy11.push_back(b.getSample(0, i));
                             juce::FloatVectorOperations::add(b.getWritePointer(0), 1.0, b.getNumSamples());
                         }),
              11);
    g.addConnection(1, 0, 10, 0);
    g.addConnection(10, 0, 11, 0);
    g.addConnection(11, 0, 10, 1);
    g.addConnection(10, 0, 2, 0);
    prepare(g, 44100.0, 64);

    const auto in = ramp(200);
    const auto out = render(g, in, 64, 1)[0];
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i]);
    ASSERT_EQ(seenBy11.size(), in.size());
    for (const double v : seenBy11)
        ASSERT_EQ(v, 0.0);  // the back connection
    for (const double v : seenBy10)
        ASSERT_EQ(v, 1.0);  // 11's output of this block reaches 10
}

TEST(GraphRenderingTest, DenseCyclicGraphOfFortyNodesBuildsAndRenders)
{
    // Every node feeds the next two and the one before it: many cycles and exponentially many paths.
    AudioProcessorGraphTS g(nullptr, 44100.0);
    constexpr uint32_t first = 10, count = 40;
    for (uint32_t i = 0; i < count; ++i)
        g.addNode(new FnNode(&g, 3, 1), first + i);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (i + 1 < count)
            g.addConnection(first + i, 0, first + i + 1, 0);
        if (i + 2 < count)
            g.addConnection(first + i, 0, first + i + 2, 1);
        if (i > 0)
            g.addConnection(first + i, 0, first + i - 1, 2);
    }
    g.addConnection(1, 0, first, 0);
    g.addConnection(first + count - 1, 0, 2, 0);

    prepare(g, 44100.0, 64);
    const auto in = ramp(128);
    const auto out = render(g, in, 64, 1)[0];
    ASSERT_EQ(out.size(), in.size());
    for (const double v : out)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(GraphRenderingTest, RenderOrderPutsSourcesBeforeTheNodesTheyFeed)
{
    // Added in reverse order of the signal flow: the build still processes sources first.
    AudioProcessorGraphTS g(nullptr, 44100.0);
    std::vector<uint32_t> processed;
    for (const uint32_t id : { 12u, 11u, 10u })
        g.addNode(new FnNode(&g, 1, 1, [&processed, id](juce::AudioBuffer<double>&, juce::MidiBuffer&) { processed.push_back(id); }),
                  id);
    g.addConnection(1, 0, 10, 0);
    g.addConnection(10, 0, 11, 0);
    g.addConnection(11, 0, 12, 0);
    g.addConnection(12, 0, 2, 0);
    prepare(g, 44100.0, 64);
    render(g, ramp(64), 64, 1);
    EXPECT_EQ(processed, (std::vector<uint32_t> { 10, 11, 12 }));
}

TEST(GraphRenderingTest, ChangesTakeEffectAtTheNextRebuild)
{
    AudioProcessorGraphTS g(nullptr, 44100.0);
    auto* a = new FnNode(&g, 1, 1, scaleBy(2.0));
    g.addNode(a, 10);
    g.addConnection(1, 0, 10, 0);
    g.addConnection(10, 0, 2, 0);
    prepare(g, 44100.0, 64);
    EXPECT_EQ(render(g, { 1.0 }, 64, 1)[0][0], 2.0);

    // Removed, but the running sequence still holds and processes it until the rebuild.
    EXPECT_TRUE(g.removeNode(10));
    EXPECT_TRUE(g.isRebuildPending());
    EXPECT_EQ(render(g, { 1.0 }, 64, 1)[0][0], 2.0);
    EXPECT_TRUE(g.rebuildIfPending());
    EXPECT_EQ(render(g, { 1.0 }, 64, 1)[0][0], 0.0);
}

TEST(GraphRenderingTest, LatencyChangeRequestAndDeferredRemoval)
{
    AudioProcessorGraphTS g(nullptr, 44100.0);
    struct Removable : FnNode
    {
        using FnNode::FnNode;
        bool isReadyForRemoval() override { return ready; }
        bool ready = false;
    };
    auto* node = new Removable(&g, 1, 1);
    node->fn = [node, &g](juce::AudioBuffer<double>&, juce::MidiBuffer&) {
        node->setLatencySamples(5);
        g.requestLatencyChange();
    };
    g.addNode(node, 10);
    g.addConnection(1, 0, 10, 0);
    g.addConnection(10, 0, 2, 0);
    prepare(g, 44100.0, 64);
    EXPECT_EQ(g.getLatencySamples(), 0);

    render(g, ramp(64), 64, 1);
    EXPECT_FALSE(g.isLatencyChangeRequested());
    EXPECT_TRUE(g.isRebuildPending());
    EXPECT_TRUE(g.isRunning());
    g.rebuildIfPending();
    EXPECT_EQ(g.getLatencySamples(), 5);

    g.deferredRemoval.push_back(node);
    EXPECT_EQ(g.removeNodesReadyForRemoval(), 0);
    EXPECT_NE(g.getNodeForId(10), nullptr);
    node->ready = true;
    EXPECT_EQ(g.removeNodesReadyForRemoval(), 1);
    EXPECT_EQ(g.getNodeForId(10), nullptr);
    EXPECT_TRUE(g.deferredRemoval.empty());
}

TEST(GraphRenderingTest, SinglePrecisionBlocksRunTheSameSequence)
{
    AudioProcessorGraphTS g(nullptr, 44100.0);
    g.addNode(new DelayNode(&g, 1, 3), 10);
    g.addConnection(1, 0, 10, 0);
    g.addConnection(10, 0, 2, 0);
    g.addConnection(1, 0, 2, 0, 0.5);
    prepare(g, 44100.0, 64);

    // The double-only node does nothing in single precision; the delayed direct path still works.
    juce::AudioBuffer<float> buffer(2, 8);
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    juce::MidiBuffer midi;
    g.processBlock(buffer, midi);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(buffer.getSample(0, i), i == 0 ? 1.0f : (i == 3 ? 0.5f : 0.0f)) << i;
}

// A single-precision processor taking MIDI (the graph converts around its blocks) that counts the
// events it receives and halves its audio.
struct SinglePrecisionMidiNode : Owner
{
    SinglePrecisionMidiNode() : Owner(false) {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        events += midi.getNumEvents();
        buffer.applyGain(0.5f);
    }
    using Owner::processBlock;
    int events = 0;
};

// MIDI fanned out to two nodes (one copied buffer) and single-precision nodes in a double-precision
// graph: the blocks after preparation allocate nothing, and both nodes get every event.
TEST(GraphRenderingTest, MidiFanOutAndSinglePrecisionNodesAllocateNothingPerBlock)
{
    if (! fwtest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";
    AudioProcessorGraphTS g(nullptr, 44100.0);
    auto* a = new SinglePrecisionMidiNode();
    auto* b = new SinglePrecisionMidiNode();
    g.addNode(a, 10);
    g.addNode(b, 11);
    ASSERT_TRUE(g.addConnection(3, 4096, 10, 4096));
    ASSERT_TRUE(g.addConnection(3, 4096, 11, 4096));
    g.addConnection(1, 0, 10, 0);
    g.addConnection(10, 0, 11, 0);
    g.addConnection(11, 0, 2, 0);
    prepare(g, 44100.0, 256);

    juce::AudioBuffer<double> buffer;
    buffer.setSize(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);
    size_t allocations = 0;
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        buffer.setSample(0, 5, 1.0);
        midi.clear();
        for (int e = 0; e < 8; ++e)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, e), e * 30);
        const fwtest::AllocationCounter counter;
        g.processBlock(buffer, midi);
        allocations += counter.count();
        EXPECT_DOUBLE_EQ(buffer.getSample(0, 5), 0.25) << block;
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(a->events, 32);
    EXPECT_EQ(b->events, 32);
}

namespace
{
// The graphs of the single-precision block tests: the input's main pair through a delay to the
// output (one path); besides it, the input's first main and first sidechain channel through a
// scaling node into the same outputs, its second one weighted by secondGain (two paths the output
// sums); or both nodes unconnected (no path). Prepared for blocks of 96.
enum class Paths
{
    one,
    twoSummed,
    none
};

void buildPaths(AudioProcessorGraphTS& g, Paths paths, double secondGain)
{
    g.addNode(new DelayNode(&g, 2, 3), 10);
    g.addNode(new FnNode(&g, 2, 2, scaleBy(1.0 / 3.0)), 11);
    if (paths != Paths::none)
    {
        g.addConnection(1, 0, 10, 0);
        g.addConnection(1, 1, 10, 1);
        g.addConnection(10, 0, 2, 0);
        g.addConnection(10, 1, 2, 1);
    }
    if (paths == Paths::twoSummed)
    {
        g.addConnection(1, 0, 11, 0);
        g.addConnection(1, 2, 11, 1); // a sidechain channel
        g.addConnection(11, 0, 2, 0);
        g.addConnection(11, 1, 2, 1, secondGain);
    }
    prepare(g, 48000.0, 96);
}
} // namespace

// A single-precision block rendered in double precision gives the values of converting the block
// to double, rendering that and converting the result back: through one path to the output,
// through two paths that the output node sums, and with nothing reaching the output. Channels
// past the graph's outputs come back cleared, and no block allocates.
TEST(GraphRenderingTest, SinglePrecisionBlockRenderedInDoubleMatchesConvertingAroundTheRender)
{
    const auto build = [](AudioProcessorGraphTS& g, Paths paths) { buildPaths(g, paths, 0.7); };

    for (const auto paths : { Paths::one, Paths::twoSummed, Paths::none })
    {
        Owner ownerA(true), ownerB(true);
        AudioProcessorGraphTS mixed(&ownerA, 48000.0), reference(&ownerB, 48000.0);
        build(mixed, paths);
        build(reference, paths);

        // The host block has the four input channels (main pair, sidechain pair); blocks of
        // several lengths, the last one shorter than the prepared size.
        juce::AudioBuffer<float> single(4, 96);
        juce::AudioBuffer<double> wide(4, 96);
        juce::MidiBuffer midi;
        int at = 0;
        for (const int n : { 96, 31, 96, 7 })
        {
            juce::AudioBuffer<float> hostBlock(single.getArrayOfWritePointers(), 4, n);
            juce::AudioBuffer<double> wideBlock(wide.getArrayOfWritePointers(), 4, n);
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    // Values that single precision rounds, of both signs.
                    const float x = (float) (std::sin(0.137 * (at + i) + ch) * (ch + 1) / 2.9);
                    hostBlock.setSample(ch, i, x);
                    wideBlock.setSample(ch, i, (double) x);
                }
            at += n;

            size_t allocations = 0;
            {
                const fwtest::AllocationCounter counter;
                midi.clear();
                mixed.processBlockInDouble(hostBlock, midi);
                allocations = counter.count();
            }
            midi.clear();
            reference.processBlock(wideBlock, midi);
            EXPECT_EQ(allocations, 0u);

            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float expected = ch < 2 ? (float) wideBlock.getSample(ch, i) : 0.0f;
                    ASSERT_EQ(hostBlock.getSample(ch, i), expected) << (int) paths << " ch " << ch << " at " << at - n + i;
                }
        }
    }
}

// Sanitising on the way (the input node's and the output's conversions) gives the bits of
// sanitising the host block, rendering it and sanitising the result: with non-finite, denormal
// and out-of-range inputs, through one path, through two paths that the output sums beyond the
// limit, and with nothing reaching the output; every channel of the block comes back sanitised.
// A graph that is not prepared renders nothing and says so, leaving the block as it was.
TEST(GraphRenderingTest, SanitisingOnTheWayMatchesSanitisingAroundTheRender)
{
    constexpr float limit = 1000.0f;
    const auto build = [](AudioProcessorGraphTS& g, Paths paths) { buildPaths(g, paths, 3.5); };
    using L = std::numeric_limits<float>;
    const float awkward[] = { L::quiet_NaN(), L::infinity(), -L::infinity(), L::denorm_min(), -L::denorm_min(), 1e6f, -2000.0f,
                              999.9f, -0.0f, 0.0f, 1000.0f, -1000.0f, 400.0f, -700.0f, 1e-39f, 0.3f, -0.45f };
    const auto sameBits = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };

    for (const auto paths : { Paths::one, Paths::twoSummed, Paths::none })
    {
        Owner ownerA(true), ownerB(true);
        AudioProcessorGraphTS fused(&ownerA, 48000.0), reference(&ownerB, 48000.0);
        build(fused, paths);
        build(reference, paths);

        juce::AudioBuffer<float> a(4, 96), b(4, 96);
        juce::MidiBuffer midi;
        int at = 0;
        for (const int n : { 96, 31, 96, 7 })
        {
            juce::AudioBuffer<float> fusedBlock(a.getArrayOfWritePointers(), 4, n), referenceBlock(b.getArrayOfWritePointers(), 4, n);
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const int k = at + i + 5 * ch;
                    const float x = k % 3 == 0 ? awkward[(size_t) k % std::size(awkward)] : (float) (std::sin(0.137 * k) * 1500.0);
                    fusedBlock.setSample(ch, i, x);
                    referenceBlock.setSample(ch, i, x);
                }
            at += n;

            midi.clear();
            EXPECT_TRUE(fused.processBlockInDoubleSanitising(fusedBlock, midi, limit));
            for (int ch = 0; ch < 4; ++ch)
                dvfx::sanitiseSamples(referenceBlock.getWritePointer(ch), n, limit);
            midi.clear();
            reference.processBlockInDouble(referenceBlock, midi);
            for (int ch = 0; ch < 4; ++ch)
                dvfx::sanitiseSamples(referenceBlock.getWritePointer(ch), n, limit);

            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(sameBits(fusedBlock.getSample(ch, i), referenceBlock.getSample(ch, i)))
                        << (int) paths << " ch " << ch << " at " << at - n + i << ": " << fusedBlock.getSample(ch, i) << " vs "
                        << referenceBlock.getSample(ch, i);
        }
    }

    Owner owner(true);
    AudioProcessorGraphTS unprepared(&owner, 48000.0);
    juce::AudioBuffer<float> block(2, 16);
    for (int i = 0; i < 16; ++i)
        block.setSample(0, i, 1e6f);
    block.clear(1, 0, 16);
    juce::MidiBuffer midi;
    EXPECT_FALSE(unprepared.processBlockInDoubleSanitising(block, midi, limit));
    EXPECT_EQ(block.getSample(0, 3), 1e6f);
}
