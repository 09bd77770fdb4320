/*
 * These tests edit a processor graph's nodes and connections, then check its bookkeeping and the
 * audio and MIDI it renders. A graph starts with its own input, output and MIDI nodes under the
 * ids 1, 2 and 3, and test nodes join it by id. Connections set pending pins on the nodes at once,
 * while the rendering sequence changes through a preparation or a rebuild. The later tests
 * therefore follow one order: reserve room, add nodes, set rate and block size, prepare, then
 * change the routing and process blocks. Allocation counters surround just the steps that must not
 * touch the heap.
 */
#include "dvfx/core/AudioProcessorGraphTS.h"

#include "core/AllocationCounter.h"
#include "core/GraphTestNodes.h"

#include <gtest/gtest.h>

using graphtest::FnNode;
using graphtest::Owner;

namespace
{
// Lists the ids in the graph's own storage order, so the comparisons below check the order of the
// nodes as well as their presence.
std::vector<uint32_t> nodeIds(const AudioProcessorGraphTS& g)
{
    std::vector<uint32_t> ids;
    for (int i = 0; i < g.getNumNodes(); ++i)
        ids.push_back(g.getNode(i)->nodeId);
    return ids;
}
} // namespace

TEST(AudioProcessorGraphTSTest, ConstructionGivesChannelLayoutAndIoNodes)
{
    struct Case
    {
        bool stereo;
        int ins, outs;
    };
    // The graph takes its width from the owner and has twice as many inputs as outputs: 2 in and 1
    // out in mono, 4 in and 2 out in stereo.
    for (const auto c : { Case { false, 2, 1 }, Case { true, 4, 2 } })
    {
        Owner owner(c.stereo);
        AudioProcessorGraphTS g(&owner, 48000.0);
        EXPECT_EQ(g.isStereo(), c.stereo);
        EXPECT_EQ(g.getTotalNumInputChannels(), c.ins);
        EXPECT_EQ(g.getTotalNumOutputChannels(), c.outs);
        EXPECT_EQ(g.getBlockSize(), 1024);
        EXPECT_EQ(g.getSampleRate(), 48000.0);
        // The expected order is that of storage, not of the numbers: the MIDI input with id 3
        // comes first.
        EXPECT_EQ(nodeIds(g), (std::vector<uint32_t> { 3, 1, 2 }));
        EXPECT_EQ(g.getNodeForId(1)->getProcessor()->getName(), "Audio Input");
        EXPECT_EQ(g.getNodeForId(2)->getProcessor()->getName(), "Audio Output");
        EXPECT_EQ(g.getNodeForId(3)->getProcessor()->getName(), "Midi Input");
        EXPECT_EQ(g.getNodeForId(1)->getProcessor()->getTotalNumOutputChannels(), c.ins);
        EXPECT_EQ(g.getNodeForId(2)->getProcessor()->getTotalNumInputChannels(), c.outs);
        EXPECT_EQ(g.getName(), "Audio Graph");
    }

    // Without an owner to ask, the graph falls back to mono; several tests below rely on a null
    // owner being accepted.
    AudioProcessorGraphTS noOwner(nullptr, 44100.0);
    EXPECT_FALSE(noOwner.isStereo());
}

TEST(AudioProcessorGraphTSTest, NodeIdAllocationAndReplacement)
{
    AudioProcessorGraphTS g(nullptr, 44100.0);

    // A node has no id (-1) until the graph takes it. Ids 1 to 3 belong to the graph's own nodes,
    // so the first automatic id is 4.
    auto* a = new FnNode(&g, 1, 1);
    EXPECT_EQ(a->getNodeId(), -1);
    EXPECT_EQ(a->getName(), "NodeProc");
    ASSERT_NE(g.addNode(a), nullptr);
    EXPECT_EQ(a->getNodeId(), 4);

    EXPECT_EQ(g.addNode(a), nullptr) << "a processor can be in the graph only once";
    EXPECT_EQ(g.addNode(nullptr), nullptr);
    // The graph refuses itself as a node, just as it refuses null and a processor it already
    // holds.
    EXPECT_EQ(g.addNode(&g), nullptr);

    // An explicit id moves the automatic numbering past itself: after 300 the next id is 301,
    // although 5 to 299 are free.
    ASSERT_NE(g.addNode(new FnNode(&g, 1, 1), 300), nullptr);
    auto* b = new FnNode(&g, 1, 1);
    EXPECT_EQ(g.addNode(b)->nodeId, 301u);

    // Replacing the node under 300 removes its connections too.
    ASSERT_TRUE(g.addConnection(1, 0, 300, 0));
    ASSERT_TRUE(g.addConnection(300, 0, 2, 0));
    ASSERT_TRUE(g.addConnection(1, 0, 301, 0));
    auto* replacement = new FnNode(&g, 1, 1);
    // Two of the three connections touch node 300 and go with the old node; the one from 1 to 301
    // must survive, which leaves a count of 1.
    ASSERT_NE(g.addNode(replacement, 300), nullptr);
    EXPECT_EQ(g.getNodeForId(300)->getProcessor(), replacement);
    EXPECT_EQ(g.getNumConnections(), 1);
    EXPECT_NE(g.getConnectionBetween(1, 0, 301, 0), nullptr);
    // Reusing 300 does not set the numbering back, so the next automatic id is 302 and cannot
    // collide with 301.
    EXPECT_EQ(g.addNode(new FnNode(&g, 1, 1))->nodeId, 302u);

    // The replacement is appended rather than put into the old slot: 300 now stands behind 301.
    EXPECT_EQ(nodeIds(g), (std::vector<uint32_t> { 3, 1, 2, 4, 301, 300, 302 }));
    EXPECT_TRUE(g.removeNode(4));
    EXPECT_FALSE(g.removeNode(4));
    EXPECT_EQ(g.getNodeForId(4), nullptr);
    EXPECT_FALSE(g.disconnectNode(77));
}

TEST(AudioProcessorGraphTSTest, ConnectionsAreValidatedAndKeptSorted)
{
    Owner owner(true);
    AudioProcessorGraphTS g(&owner, 44100.0);
    g.addNode(new FnNode(&g, 2, 2), 10);
    g.addNode(new FnNode(&g, 1, 1), 11);

    // One attempted connection and whether the graph must take it; the text is printed when the
    // expectation fails.
    struct Case
    {
        uint32_t src;
        int srcCh;
        uint32_t dst;
        int dstCh;
        bool accepted;
        const char* why;
    };
    // The rows run in order on one graph, so later rows depend on earlier ones: the second is
    // refused because the first was accepted. The limits follow from the node sizes: the stereo
    // input node has channels 0 to 3, so 3 is accepted and 4 is not, and node 10 has inputs 0 and
    // 1, so 2 is refused.
    const Case cases[] = {
        { 1, 0, 10, 0, true, "plain audio" },
        { 1, 0, 10, 0, false, "duplicate" },
        { 10, 1, 2, 1, true, "to the output" },
        { 11, 0, 10, 1, true, "added out of order" },
        { 1, 3, 11, 0, true, "last input channel of a stereo graph" },
        { 1, 0, 1, 0, false, "node to itself" },
        { 3, 4096, 2, 0, false, "MIDI to audio" },
        { 1, 0, 2, 4096, false, "audio to MIDI" },
        { 3, 4096, 10, 4096, false, "destination takes no MIDI" },
        { 10, 4096, 2, 4096, false, "source makes no MIDI" },
        { 99, 0, 10, 0, false, "missing source" },
        { 1, 0, 99, 0, false, "missing destination" },
        { 1, 4, 10, 0, false, "source channel beyond its outputs" },
        { 1, 0, 10, 2, false, "destination channel beyond its inputs" },
        { 1, -1, 10, 0, false, "negative source channel" },
        { 1, 0, 10, -1, false, "negative destination channel" },
    };

    for (const auto& c : cases)
    {
        // Comparing with the count before the call shows that a refused connection leaves nothing
        // behind.
        const int before = g.getNumConnections();
        EXPECT_EQ(g.addConnection(c.src, c.srcCh, c.dst, c.dstCh), c.accepted) << c.why;
        EXPECT_EQ(g.getNumConnections(), before + (c.accepted ? 1 : 0)) << c.why;
    }

    // Sorted by source, destination, source channel, destination channel.
    for (int i = 1; i < g.getNumConnections(); ++i)
    {
        const auto a = g.getConnection(i - 1);
        const auto b = g.getConnection(i);
        const auto key = [](const AudioProcessorGraphTS::Connection& c) {
            return std::make_tuple(c.sourceNodeId, c.destNodeId, c.sourceChannelIndex, c.destChannelIndex);
        };
        // A strict comparison proves the order and also that no two connections are equal.
        EXPECT_LT(key(a), key(b));
    }
    ASSERT_NE(g.getConnectionBetween(11, 0, 10, 1), nullptr);
    EXPECT_EQ(g.getConnectionBetween(11, 0, 10, 1)->gain, 1.0);
    // The lookup needs both channels to match, not just the pair of nodes.
    EXPECT_EQ(g.getConnectionBetween(11, 0, 10, 0), nullptr);

    // Node 10 is an end of three of the four accepted connections; only the one from 1 to 11 is
    // left.
    EXPECT_TRUE(g.disconnectNode(10));
    EXPECT_EQ(g.getNumConnections(), 1);
}

// Pin masks hold one bit per channel, with channel k in bit k. Adding a connection changes the
// pending mask, and the active mask follows on commit.
TEST(AudioProcessorGraphTSTest, PendingPinsBecomeActiveOnlyOnCommit)
{
    AudioProcessorGraphTS g(nullptr, 44100.0);
    auto* a = new FnNode(&g, 3, 2);
    auto* b = new FnNode(&g, 2, 1);
    g.addNode(a, 10);
    g.addNode(b, 11);

    EXPECT_TRUE(g.addConnection(1, 0, 10, 2));
    EXPECT_TRUE(g.addConnection(10, 1, 11, 0));
    EXPECT_FALSE(g.addConnection(10, 1, 11, 0));  // duplicate: pins stay, counts do not grow
    EXPECT_TRUE(g.addConnection(10, 1, 11, 1));

    // Input channel 2 gives 0b100 and output channel 1 gives 0b10. Output 1 feeds both inputs of
    // b, yet counts as one connected output, because pins are counted and not connections.
    EXPECT_EQ(a->getPendingInputPins(), 0b100u);
    EXPECT_EQ(a->getPendingOutputPins(), 0b10u);
    EXPECT_EQ(a->getNumConnectedInputs(), 1);
    EXPECT_EQ(a->getNumConnectedOutputs(), 1);
    EXPECT_EQ(b->getPendingInputPins(), 0b11u);
    EXPECT_EQ(b->getNumConnectedInputs(), 2);
    EXPECT_EQ(a->getActiveInputPins(), 0u);
    EXPECT_EQ(b->getActiveInputPins(), 0u);

    g.commitConnectedPins();
    EXPECT_EQ(a->getActiveInputPins(), 0b100u);
    EXPECT_EQ(a->getActiveOutputPins(), 0b10u);
    EXPECT_EQ(b->getActiveInputPins(), 0b11u);
    EXPECT_TRUE(b->isInputPinActive(1));
    EXPECT_FALSE(b->isInputPinActive(2));

    // Removing the connections clears the active masks as well, without a commit, unlike the
    // additions above.
    g.removeAllConnections();
    EXPECT_EQ(g.getNumConnections(), 0);
    for (auto* n : { a, b })
    {
        EXPECT_EQ(n->getActiveInputPins(), 0u);
        EXPECT_EQ(n->getActiveOutputPins(), 0u);
        EXPECT_EQ(n->getPendingInputPins(), 0u);
        EXPECT_EQ(n->getNumConnectedInputs(), 0);
        EXPECT_EQ(n->getNumConnectedOutputs(), 0);
    }
}

// Walks through the rebuild flag: unprepared, prepared, held, released. Before preparation a
// change needs no mark, since prepareToPlay builds the sequence from whatever connections exist by
// then.
TEST(AudioProcessorGraphTSTest, ChangesMarkRebuildOnlyWhilePrepared)
{
    AudioProcessorGraphTS g(nullptr, 44100.0);
    g.addNode(new FnNode(&g, 1, 1), 10);
    g.addConnection(1, 0, 10, 0);
    EXPECT_FALSE(g.isRebuildPending());

    g.prepareToPlay(44100.0, 512);
    EXPECT_TRUE(g.isPrepared());
    EXPECT_TRUE(g.isSettled());

    g.addConnection(10, 0, 2, 0);
    EXPECT_TRUE(g.isRebuildPending());
    // While held, the rebuild is refused but stays pending, so the same call succeeds once the
    // hold is lifted.
    g.setRebuildHeld(true);
    EXPECT_FALSE(g.rebuildIfPending());
    g.setRebuildHeld(false);
    EXPECT_TRUE(g.rebuildIfPending());
    EXPECT_TRUE(g.isSettled());

    g.releaseResources();
    EXPECT_FALSE(g.isPrepared());
    g.addNode(new FnNode(&g, 1, 1));
    EXPECT_FALSE(g.isRebuildPending());
    // Clearing marks a rebuild even in an unprepared graph, unlike the node added just before.
    g.clear();
    EXPECT_TRUE(g.isRebuildPending());
}

// Input and output are connected here, so the untouched sample and note show that the block was
// passed over for lack of preparation, not for lack of a route.
TEST(AudioProcessorGraphTSTest, BlockBeforePrepareIsLeftUnchanged)
{
    AudioProcessorGraphTS g(nullptr, 44100.0);
    g.addConnection(1, 0, 2, 0);
    juce::AudioBuffer<double> buffer(2, 64);
    buffer.clear();
    buffer.setSample(0, 5, 0.5);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 3);

    g.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getSample(0, 5), 0.5);
    EXPECT_EQ(midi.getNumEvents(), 1);
}

namespace
{
// Counts its preparations and releases.
struct PreparationCounter : graphtest::FnNode
{
    using FnNode::FnNode;
    void prepareToPlay(double, int) override { ++prepares; }
    void releaseResources() override { ++releases; }
    int prepares = 0, releases = 0;
};
} // namespace

// After preparation, connection changes within the reserved room and blocks of up to the prepared
// size (the host buffer carrying input and output channels) allocate nothing.
TEST(AudioProcessorGraphTSTest, RoutingChangesAndBlocksAfterPreparationAllocateNothing)
{
    // Without a working counter the count would stay 0 and the test would pass without checking
    // anything.
    if (! fwtest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";
    Owner owner(true);
    AudioProcessorGraphTS g(&owner, 48000.0);
    // The room must be reserved before counting starts. A round needs six connections at most
    // (three for each of two channels), far below 64.
    g.reserveConnections(64);
    EXPECT_GE(g.getConnectionCapacity(), 64);
    g.addNode(new FnNode(&g, 2, 2, [](auto& b, auto&) { b.applyGain(0.5); }), 10);
    g.addNode(new FnNode(&g, 2, 2), 11);
    g.setRateAndBufferSizeDetails(48000.0, 256);
    g.prepareToPlay(48000.0, 256);

    // Sized by setSize (as a host's buffer would be reused): it shrinks and grows back in place.
    juce::AudioBuffer<double> block;
    block.setSize(4, 256);
    juce::MidiBuffer midi;
    // Channel c holds 0.25 * (c + 1), so the four channels carry 0.25, 0.5, 0.75 and 1.0 and can
    // be told apart in the result.
    const auto fill = [&block] {
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < block.getNumSamples(); ++k)
                block.setSample(c, k, 0.25 * (c + 1));
    };

    for (int round = 0; round < 8; ++round)
    {
        // A new counter in each round starts again from zero, so a failure names the round that
        // allocated.
        const fwtest::AllocationCounter counter;
        g.removeAllConnections();
        // Alternate between a chain through 10 and one through both nodes, added out of order.
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE(g.addConnection(10, ch, round % 2 == 0 ? 2u : 11u, ch));
            EXPECT_TRUE(g.addConnection(1, ch, 10, ch));
            if (round % 2 == 1)
            {
                EXPECT_TRUE(g.addConnection(11, ch, 2, ch));
            }
        }
        EXPECT_NE(g.getConnectionBetween(1, 1, 10, 1), nullptr);
        // In odd rounds this cuts the chain just built through 11; in even rounds 11 has no
        // connections. The result is ignored for that reason.
        g.disconnectNode(11);
        for (const int n : { 256, 1, 100 })
        {
            // The last argument makes the buffer keep its memory when it shrinks; otherwise the
            // test's own buffer could allocate and spoil the count.
            block.setSize(4, n, false, false, true);
            fill();
            g.processBlock(block, midi);
        }
        EXPECT_EQ(counter.count(), 0u) << round;
    }

    // The last sequence built still runs: 10 halves the input on the way to the output.
    g.removeAllConnections();
    for (int ch = 0; ch < 2; ++ch)
    {
        g.addConnection(1, ch, 10, ch);
        g.addConnection(10, ch, 2, ch);
    }
    g.rebuildIfPending();
    block.setSize(4, 256, false, false, true);
    fill();
    g.processBlock(block, midi);
    // Input 0 is 0.25 and input 1 is 0.5, both halved by node 10. Channel 2 went in as 0.75 and
    // must come back as silence.
    EXPECT_DOUBLE_EQ(block.getSample(0, 10), 0.125);
    EXPECT_DOUBLE_EQ(block.getSample(1, 10), 0.25);
    EXPECT_DOUBLE_EQ(block.getSample(2, 10), 0.0); // only the outputs come back
}

namespace
{
// Adds a note of its own to its MIDI (a source) or counts the events it receives (a sink).
struct MidiNode : dvfx::NodeProc
{
    // The sign of the note number picks the role: negative for a sink, zero or above for a source.
    // The node has no audio channels.
    MidiNode(AudioProcessorGraphTS* g, int noteNumber) : dvfx::NodeProc(g, 0, 0), note(noteNumber) {}

    bool acceptsMidi() const override { return note < 0; }
    bool producesMidi() const override { return note >= 0; }
    void processBlock(juce::AudioBuffer<double>&, juce::MidiBuffer& midi) override
    {
        if (note >= 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.5f), 0);
        else
            received = midi.getNumEvents();
    }
    using dvfx::NodeProc::processBlock;

    const int note;
    // Stays -1 until the sink's first block, which tells "never run" from "run without events"
    // (0).
    int received = -1;
};
} // namespace

// The graph keeps MIDI buffers for a few more than its sequence holds at once. A sequence that
// needs more is not built on the audio thread (the running one stays, the rebuild stays pending,
// nothing is allocated) but by the next rebuild that may allocate, and then every source's MIDI
// arrives.
TEST(AudioProcessorGraphTSTest, ASequenceNeedingMoreMidiBuffersThanReservedWaitsForARebuildThatMayAllocate)
{
    if (! fwtest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";
    Owner owner(true);
    AudioProcessorGraphTS g(&owner, 48000.0);
    g.reserveConnections(128);
    constexpr int sources = 40;
    auto* sink = new MidiNode(&g, -1);
    g.addNode(sink, 100);
    for (int i = 0; i < sources; ++i)
        g.addNode(new MidiNode(&g, 20 + i), 10 + (uint32_t) i);
    for (int ch = 0; ch < 2; ++ch)
        g.addConnection(1, ch, 2, ch);
    g.setRateAndBufferSizeDetails(48000.0, 256);
    // Preparing before the MIDI connections exist sizes the buffers for a sequence without them;
    // the 40 sources connected next then exceed the reserve.
    g.prepareToPlay(48000.0, 256);

    // Every source held until the sink has read it: one buffer each.
    for (int i = 0; i < sources; ++i)
        ASSERT_TRUE(g.addConnection(10 + (uint32_t) i, AudioProcessorGraphTS::midiChannelIndex, 100, AudioProcessorGraphTS::midiChannelIndex));
    juce::AudioBuffer<double> block(4, 256);
    block.clear();
    juce::MidiBuffer midi;
    {
        // The inner scope ends the counting before the rebuild below, which is allowed to
        // allocate.
        const fwtest::AllocationCounter counter;
        EXPECT_FALSE(g.rebuildIfPending(false));
        g.processBlock(block, midi);
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_TRUE(g.isRebuildPending());
    // Either -1 or 0 is right here: the old sequence may run the sink without MIDI or not at all,
    // but no source may reach it yet.
    EXPECT_LE(sink->received, 0);

    EXPECT_TRUE(g.rebuildIfPending(true));
    g.processBlock(block, midi);
    // Each source adds one event per block, so 40 events mean that none was lost or overwritten in
    // a shared buffer.
    EXPECT_EQ(sink->received, sources);
}

// A re-preparation prepares every node again; at an unchanged rate and block size without
// releasing it first (it keeps its memory), after a change of either through a release.
TEST(AudioProcessorGraphTSTest, RepreparationKeepsNodesWhoseConfigurationStays)
{
    AudioProcessorGraphTS g(nullptr, 48000.0);
    auto* node = new PreparationCounter(&g, 1, 1);
    g.addNode(node, 10);
    g.addConnection(1, 0, 10, 0);
    g.addConnection(10, 0, 2, 0);
    g.setRateAndBufferSizeDetails(48000.0, 256);
    g.prepareToPlay(48000.0, 256);
    ASSERT_EQ(node->prepares, 1);
    ASSERT_EQ(node->releases, 0);

    struct Case
    {
        double rate;
        int block;
        int prepares, releases;
    };
    // The counts are running totals, so the order of the rows matters. Starting from one
    // preparation, the unchanged setup adds a preparation only (2, 0), the new block size adds a
    // release too (3, 1), so does the new rate (4, 2), and the last row again changes nothing (5,
    // 2).
    for (const auto c : { Case { 48000.0, 256, 2, 0 }, Case { 48000.0, 512, 3, 1 }, Case { 44100.0, 512, 4, 2 }, Case { 44100.0, 512, 5, 2 } })
    {
        g.setRateAndBufferSizeDetails(c.rate, c.block);
        g.reprepare();
        EXPECT_EQ(node->prepares, c.prepares) << c.rate << " " << c.block;
        EXPECT_EQ(node->releases, c.releases) << c.rate << " " << c.block;
        EXPECT_TRUE(g.isPrepared());
    }

    // prepareToPlay keeps its meaning: every node is released and prepared afresh.
    g.prepareToPlay(44100.0, 512);
    // Rate and block size are those of the last row, yet the releases rise from 2 to 3:
    // prepareToPlay does not take the shortcut of reprepare.
    EXPECT_EQ(node->prepares, 6);
    EXPECT_EQ(node->releases, 3);

    // The re-prepared sequence renders.
    juce::AudioBuffer<double> block(2, 512);
    block.clear();
    block.setSample(0, 3, 0.5);
    juce::MidiBuffer midi;
    g.processBlock(block, midi);
    EXPECT_EQ(block.getSample(0, 3), 0.5);
    EXPECT_GT(node->blocks, 0);
}
