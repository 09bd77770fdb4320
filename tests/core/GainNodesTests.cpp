/*
 * Runs the audio gain and cable gain nodes on constant input, so that each output sample shows
 * directly the gain it got. Most tests build a small graph with the node between input and output,
 * process a first block to get past the fade in, then change a parameter and check the following
 * samples. Two ramps add up in the expected lengths: a parameter glides to its target over 0.05 s,
 * and a shorter ramp per sample follows it. State carries over from block to block, so the order
 * of the calls in a test matters.
 */
#include "dvfx/core/GainNodes.h"

#include "core/GraphTestNodes.h"

#include <gtest/gtest.h>

#include <cmath>

using dvfx::AudioGainProc;
using dvfx::CableGainProc;
using graphtest::Owner;

namespace
{
// A graph with one gain node, number 20, wired channel by channel from node 1 (the graph's input)
// to node 2 (its output). The constructor leaves it prepared and its pins committed, ready for
// block().
struct GainGraph
{
    explicit GainGraph(bool stereo, bool connectInput = true, double rate = 44100.0, int block = 256)
        : owner(stereo), graph(&owner, rate)
    {
        gain = new AudioGainProc(&graph);
        graph.addNode(gain, 20);
        const int channels = stereo ? 2 : 1;
        for (int ch = 0; ch < channels; ++ch)
        {
            // Without this connection the node still feeds the output, which lets a test see what
            // it sends when nothing comes in.
            if (connectInput)
                graph.addConnection(1, ch, 20, ch);
            graph.addConnection(20, ch, 2, ch);
        }
        graph.setRateAndBufferSizeDetails(rate, block);
        graph.prepareToPlay(rate, block);
        graph.commitConnectedPins();
    }

    // Processes a block of a constant value on every channel; returns the output channels.
    std::vector<std::vector<double>> block(int n, double value = 1.0)
    {
        // The graph works in place: this buffer carries the input in and the output back. It has
        // as many channels as the graph has inputs, so the graph must not have more outputs than
        // that.
        juce::AudioBuffer<double> b(graph.getTotalNumInputChannels(), n);
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill(b.getWritePointer(ch), value, n);
        juce::MidiBuffer midi;
        graph.processBlock(b, midi);
        std::vector<std::vector<double>> out(static_cast<size_t>(graph.getTotalNumOutputChannels()));
        for (int ch = 0; ch < graph.getTotalNumOutputChannels(); ++ch)
            out[static_cast<size_t>(ch)].assign(b.getReadPointer(ch), b.getReadPointer(ch) + n);
        return out;
    }

    // Declared before the graph, whose constructor gets its address.
    Owner owner;
    AudioProcessorGraphTS graph;
    AudioGainProc* gain = nullptr;
};
} // namespace

TEST(GainNodesTest, NewAudioGainFadesInFromSilenceOverOneMillisecond)
{
    GainGraph g(true);
    const auto out = g.block(128);
    // L = 44 samples at 44.1 kHz: sample i has gain (i + 1) / 44 until it reaches 1.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_NEAR(out[static_cast<size_t>(ch)][static_cast<size_t>(i)], juce::jmin(1.0, (i + 1) / 44.0), 1e-12) << i;
}

TEST(GainNodesTest, GainInDecibelsReachesItsLinearValue)
{
    struct Case
    {
        double db;
        double linear;
    };
    // The linear values are 10^(dB / 20): -20 gives 0.1, -60 gives 0.001.
    const Case cases[] = { { -6.0206, 0.5 }, { 0.0, 1.0 }, { 6.0206, 2.0 }, { -20.0, 0.1 }, { -60.0, 0.001 } };
    for (const auto& c : cases)
    {
        GainGraph g(false);
        g.gain->setParameter(0, c.db);  // before the first block: taken at once
        // Its output is dropped because the first 44 samples are still fading in.
        g.block(256);
        const auto out = g.block(64)[0];
        // The fixed 1e-7 keeps the tolerance usable at small gains, where the relative part is
        // tiny: 1e-9 at a gain of 0.001.
        for (const double v : out)
            ASSERT_NEAR(v, c.linear, 1e-6 * c.linear + 1e-7) << c.db;
    }
}

TEST(GainNodesTest, TargetJumpRampsOverFiftyMilliseconds)
{
    GainGraph g(false, true, 44100.0, 512);
    // Completes the fade in, so the ramp below starts from a steady gain of 1.
    g.block(512);
    g.gain->setParameter(0, -20.0);
    std::vector<double> out;
    for (int b = 0; b < 8; ++b)
    {
        const auto channels = g.block(512);
        out.insert(out.end(), channels[0].begin(), channels[0].end());
    }

    // Moving during the 0.05 s ramp (2205 samples plus the final step), settled after it.
    EXPECT_LT(out[1000], 0.9);
    // A gain that jumped at once would read 0.1 here, and one that had not moved would read 1.
    EXPECT_GT(out[1000], 0.15);
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_LE(out[i], out[i - 1] + 1e-12) << i;
    // The sum is 2281, so the last 1815 of the 4096 collected samples must have settled.
    for (size_t i = 2205 + 32 + 44; i < out.size(); ++i)
        ASSERT_NEAR(out[i], 0.1, 1e-6) << i;
}

TEST(GainNodesTest, PhaseInversionRampsThroughZero)
{
    GainGraph g(true);
    g.block(256);
    g.gain->setPhaseInvert(true);
    g.gain->setGainDb(0, 0.0);
    const auto out = g.block(256);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& o = out[static_cast<size_t>(ch)];
        double largestStep = 0.0;
        bool nearZero = false;
        for (size_t i = 1; i < o.size(); ++i)
        {
            largestStep = std::max(largestStep, std::abs(o[i] - o[i - 1]));
            // From 1 to -1 in 44 samples each step is 2 / 44, so some sample must come within half
            // a step of zero. A plain sign flip would fail here and exceed the largest step.
            nearZero = nearZero || std::abs(o[i]) <= 1.0 / 44.0;
        }
        EXPECT_LE(largestStep, 2.0 / 44.0 + 1e-12);
        EXPECT_TRUE(nearZero);
        EXPECT_NEAR(o.back(), -1.0, 1e-12);
        // The ramp has 44 samples, so index 43 is the first with the full inverted gain.
        EXPECT_NEAR(o[43], -1.0, 1e-12);
    }
    // The next block keeps the inverted gain (no ramp back).
    EXPECT_NEAR(g.block(64)[0][0], -1.0, 1e-12);
}

TEST(GainNodesTest, UnconnectedInputGivesSilence)
{
    GainGraph g(true, false);
    for (int b = 0; b < 3; ++b)
    {
        // The input is 0.75 rather than 0, so samples left in the shared buffer would show up in
        // the output.
        const auto channels = g.block(256, 0.75);
        for (const auto& ch : channels)
            for (const double v : ch)
                ASSERT_EQ(v, 0.0);
    }
}

TEST(GainNodesTest, MonoGraphLeavesSecondChannelAlone)
{
    // Without a stereo graph only channel 0 is scaled; a node without connections does nothing.
    AudioGainProc node(nullptr);
    // No graph marks the pins here, so the test does it; the marks count once they are committed,
    // as the idle node below shows by contrast.
    node.markInputPinPending(0);
    node.markOutputPinPending(0);
    node.commitPendingPins();
    node.prepareToPlay(44100.0, 64);
    juce::AudioBuffer<double> b(3, 64);
    for (int ch = 0; ch < 3; ++ch)
        juce::FloatVectorOperations::fill(b.getWritePointer(ch), 1.0, 64);
    juce::MidiBuffer midi;
    node.processBlock(b, midi);
    EXPECT_NEAR(b.getSample(0, 63), 1.0, 1e-12);
    // The fade in runs without a graph as well: the first sample has 1 / 44 of the gain.
    EXPECT_NEAR(b.getSample(0, 0), 1.0 / 44.0, 1e-12);
    EXPECT_EQ(b.getSample(1, 0), 1.0);

    AudioGainProc idle(nullptr);
    idle.prepareToPlay(44100.0, 64);
    juce::FloatVectorOperations::fill(b.getWritePointer(0), 0.3, 64);
    idle.processBlock(b, midi);
    // A node that processed the block would have faded this first sample down to 0.3 / 44.
    EXPECT_EQ(b.getSample(0, 0), 0.3);
}

TEST(GainNodesTest, PeakIsKeptUntilTheMeterResetsIt)
{
    GainGraph g(true);
    g.block(256, 0.5);
    // The fade approaches 0.5 from below, so the peak must not overshoot it.
    EXPECT_LE(g.gain->getPeak(), 0.5);
    EXPECT_NEAR(g.gain->getPeak(), 0.5, 1e-12);
    g.block(256, 0.25);
    EXPECT_NEAR(g.gain->getPeak(), 0.5, 1e-12);  // raised only
    g.gain->requestPeakReset();
    g.block(256, 0.25);
    EXPECT_NEAR(g.gain->getPeak(), 0.25, 1e-12);  // replaced after the read
}

TEST(GainNodesTest, WithoutAMeterTheOutputIsTheSameAndThePeakReadsZero)
{
    // At unity gain, at -6 dB and inverted: the output does not depend on whether the meter is
    // asked for; without it the peak reads 0, and once asked for again it measures from there.
    struct Case
    {
        const char* what;
        double gainDb;
        bool invert;
    };
    for (const auto& c : { Case { "unity", 0.0, false }, Case { "-6 dB", -6.0, false }, Case { "inverted", 0.0, true } })
    {
        SCOPED_TRACE(c.what);
        GainGraph metered(true), unmetered(true);
        for (auto* g : { &metered, &unmetered })
        {
            g->gain->setParameter(0, c.gainDb);
            g->gain->setPhaseInvert(c.invert);
        }
        // Set before the first block, so the unmetered node has no peak from an earlier one.
        unmetered.gain->setMeteringRequested(false);
        // The fade in, the smoothing to the gain, then the steady gain.
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(metered.block(256, 0.7), unmetered.block(256, 0.7)) << "block " << i;
        EXPECT_EQ(unmetered.gain->getPeak(), 0.0);
        // The peak is a magnitude, so the inverted case also expects +0.7; at -6 dB it is about
        // 0.351.
        EXPECT_NEAR(metered.gain->getPeak(), 0.7 * std::pow(10.0, c.gainDb / 20.0), 1e-6);

        unmetered.gain->setMeteringRequested(true);
        // This node still holds the peak of the 0.7 input, which 0.3 could not replace without a
        // reset. The other one starts from 0 and needs none.
        metered.gain->requestPeakReset();
        metered.block(256, 0.3);
        unmetered.block(256, 0.3);
        EXPECT_EQ(unmetered.gain->getPeak(), metered.gain->getPeak());
        EXPECT_NEAR(unmetered.gain->getPeak(), 0.3 * std::pow(10.0, c.gainDb / 20.0), 1e-6);
    }
}

TEST(GainNodesTest, ParameterIndicesOutsideTheSlotsAreIgnored)
{
    GainGraph g(false);
    // Slot 0 is the one in use; the list tries the index below it, those right after it and one
    // far beyond.
    for (const int index : { -1, 1, 2, 4096 })
    {
        g.gain->setParameter(index, -40.0);
        dvfx::CableGainProc cable(nullptr);
        cable.setParameter(index, 5.0);
        EXPECT_EQ(cable.getParams().getTarget(0), 0.0f);
    }
    g.block(256);
    // Had one of the writes reached slot 0, -40 dB would give 0.01 here instead of 1.
    EXPECT_NEAR(g.block(16)[0][0], 1.0, 1e-9);
}

TEST(GainNodesTest, CableGainMovesSmoothlyToANewAmount)
{
    AudioProcessorGraphTS graph(nullptr, 44100.0);
    auto* cable = new CableGainProc(&graph);
    graph.addNode(cable, 300);
    graph.addConnection(1, 0, 300, 0);
    graph.addConnection(300, 0, 2, 0);
    graph.setRateAndBufferSizeDetails(44100.0, 512);
    graph.prepareToPlay(44100.0, 512);
    graph.commitConnectedPins();

    juce::MidiBuffer midi;
    std::vector<double> out;
    // Appends to out, so samples are numbered across blocks and a jump at a block border is caught
    // too.
    const auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<double> buffer(2, 512);
            juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 1.0, 512);
            graph.processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 512);
        }
    };

    run(1);
    for (const double v : out)
        ASSERT_EQ(v, 0.0);  // gain 0 at construction

    // Makes index 0 the first sample after the change of the amount.
    out.clear();
    cable->setParameter(0, 1.0);
    run(8);
    // The slot reaches 1 after 0.05 s; the per-sample ramp (441 samples) follows within one more.
    for (size_t i = 1; i < out.size(); ++i)
    {
        ASSERT_GE(out[i], out[i - 1] - 1e-12) << i;
        // 1 / 441 is the steepest step of a ramp from 0 to 1 over 441 samples, 0.01 s at this
        // rate.
        ASSERT_LE(out[i] - out[i - 1], 1.0 / 441.0 + 1e-9) << i;
    }
    EXPECT_GT(out[100], 0.0);
    // Sample 2000 lies before the end of the 2205 samples of the glide, so the amount must still
    // be below 1.
    EXPECT_LT(out[2000], 1.0);
    for (size_t i = 2205 + 32 + 441; i < out.size(); ++i)
        ASSERT_NEAR(out[i], 1.0, 1e-9) << i;
}

TEST(GainNodesTest, VeryLowSampleRateBlockCompletes)
{
    // At 300 Hz one millisecond is 0.3 of a sample and 0.05 s is 15 samples, so the ramps are tiny
    // and the change to 0 dB ends well inside a block of 64.
    GainGraph g(false, true, 300.0, 64);
    g.gain->setParameter(0, -6.0206);
    g.block(64);
    g.gain->setParameter(0, 0.0);
    const auto out = g.block(64)[0];
    ASSERT_EQ(out.size(), 64u);
    EXPECT_NEAR(out.back(), 1.0, 1e-6);
}
