// The product processor on the audio thread after preparation: routing rebuilds (plain and inside
// the clean switch) allocate nothing there, and a clean switch completes through the timer pass
// (real time) or within the blocks themselves (offline).

#include "core/AllocationCounter.h"
#include "core/UserFolderSandbox.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

namespace
{
namespace ids = dvfx::ids;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

class ProcessorRealtimeTest : public ::testing::Test
{
public:
    fwtest::UserFolderSandbox sandbox;
    FenwarpAudioProcessor processor;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
    double phase = 0.0;
    int blocksRun = 0;

    void prepare(bool offline)
    {
        processor.setNonRealtime(offline);
        processor.setPlayConfigDetails(2, 2, rate, blockSize);
        processor.prepareToPlay(rate, blockSize);
    }

    juce::ValueTree child(const juce::Identifier& type) { return processor.getPluginData().getChildWithName(type); }

    // Runs blocks of a sine; with a timer, the timer pass follows every fifth block (about 27 ms),
    // outside the counted part. Gives the allocations made inside the blocks.
    size_t run(int blocks, bool timer)
    {
        size_t allocations = 0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < blockSize; ++k)
                    block.setSample(c, k, (float) (0.5 * std::sin(phase + 2.0 * juce::MathConstants<double>::pi * 220.0 * k / rate)));
            phase += 2.0 * juce::MathConstants<double>::pi * 220.0 * blockSize / rate;
            {
                const fwtest::AllocationCounter counter;
                processor.processBlock(block, midi);
                allocations += counter.count();
            }
            if (timer && ++blocksRun % 5 == 0)
                processor.periodicUpdate();
        }
        return allocations;
    }

    bool settled() { return ! processor.isRoutingDirty() && ! processor.getBypass().forcedBypass.load(); }
};

TEST_F(ProcessorRealtimeTest, RoutingRebuildsAndCleanSwitchesAllocateNothingInTheBlocks)
{
    if (! fwtest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";
    prepare(false);
    run(40, true); // warm-up

    struct Change
    {
        const char* what;
        bool clean;
        std::function<void(ProcessorRealtimeTest&)> apply;
        uint32_t src, dst; // a connection the new routing has
        int srcChannel, dstChannel;
    };
    const auto setParam = [](const juce::Identifier& id, juce::var v) {
        return [id, v](ProcessorRealtimeTest& t) { t.processor.getParams().setProperty(id, v, nullptr); };
    };
    const Change changes[] = {
        { "modulation rule added", false,
          [](ProcessorRealtimeTest& t) {
              juce::ValueTree rule(ids::cable);
              rule.setProperty(ids::enabled, true, nullptr);
              rule.setProperty(ids::source, 110 * 256, nullptr);
              rule.setProperty(ids::target, 131 * 256 + 2, nullptr);
              rule.setProperty(ids::amp, 10.0, nullptr);
              t.child(ids::cablelist).appendChild(rule, nullptr);
          },
          300, 131, 0, 2 },
        { "pre analyzer tap", false, [](ProcessorRealtimeTest& t) { t.child(ids::analyzer).setProperty(ids::analyzerpreenabled, true, nullptr); },
          130, 250, 0, 0 },
        { "shaper type tube", true, setParam(ids::shapertype, 1), 130, 100, 0, 0 },
        { "shaper type wavefold", true, setParam(ids::shapertype, 4), 130, 104, 1, 1 },
        { "quality max", true, setParam(ids::renderquality, 3), 130, 104, 0, 0 },
        { "quality naive", true, setParam(ids::renderquality, 2), 130, 104, 0, 0 },
        { "linear phase", true, setParam(ids::linphaseprocessing, true), 130, 104, 0, 0 },
        { "band A at the input", true, [](ProcessorRealtimeTest& t) { t.child(ids::filters).getChild(0).setProperty(ids::position, 0, nullptr); },
          130, 200, 0, 0 },
        { "sidechain on follower A", true, [](ProcessorRealtimeTest& t) { t.child(ids::dynamics).setProperty(ids::sidechain, true, nullptr); },
          1, 137, 2, 0 },
        { "output phase", true, setParam(ids::outputphase, true), 132, 131, 0, 0 },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.what);
        change.apply(*this);
        EXPECT_TRUE(processor.isRoutingDirty());
        EXPECT_EQ(processor.isCleanSwitchPending(), change.clean);
        // Fade out (50 ms), the switch at the next timer pass, fade in (50 ms) and a margin.
        EXPECT_EQ(run(60, true), 0u);
        EXPECT_TRUE(settled());
        EXPECT_NE(processor.getGraph().getConnectionBetween(change.src, change.srcChannel, change.dst, change.dstChannel), nullptr);
    }
}

// Every tap, sidechain and listening on, bands in both paths and sixteen rules: the routing stays
// within the connections the graph reserved, so rebuilding it never grows the list.
TEST_F(ProcessorRealtimeTest, TheLargestRoutingFitsTheReservedConnections)
{
    auto& graph = processor.getGraph();
    const int capacity = graph.getConnectionCapacity();
    EXPECT_GE(capacity, FenwarpAudioProcessor::maxConnections);

    processor.getParams().setProperty(ids::numoutch, 2, nullptr);
    processor.getParams().setProperty(ids::shapertype, 4, nullptr);
    const int positions[] = { 6, 5, 7 };
    for (int b = 0; b < 3; ++b)
        child(ids::filters).getChild(b).setProperty(ids::position, positions[b], nullptr);
    for (const auto& tree : { ids::dynamics, ids::dynamics2 })
    {
        child(tree).setProperty(ids::sidechain, true, nullptr);
        child(tree).setProperty(ids::sidechainlisten, true, nullptr);
    }
    for (const auto& property : { ids::preenabled, ids::postenabled, ids::envenabled, ids::env2enabled })
        child(ids::signaldisplay).setProperty(property, true, nullptr);
    for (const auto& property : { ids::analyzerpreenabled, ids::analyzerpostenabled, ids::analyzerdynaenabled, ids::analyzerdynbenabled })
        child(ids::analyzer).setProperty(property, true, nullptr);
    for (int n = 0; n < 16; ++n)
    {
        juce::ValueTree rule(ids::cable);
        rule.setProperty(ids::enabled, true, nullptr);
        rule.setProperty(ids::source, 110 * 256, nullptr);
        rule.setProperty(ids::target, 104 * 256 + 2 + n, nullptr);
        rule.setProperty(ids::amp, 10.0, nullptr);
        child(ids::cablelist).appendChild(rule, nullptr);
    }
    processor.updateRouting();

    EXPECT_GT(graph.getNumConnections(), 75); // everything above is in the routing
    EXPECT_NE(graph.getConnectionBetween(300 + 15, 0, 104, 17), nullptr);
    EXPECT_LE(graph.getNumConnections(), FenwarpAudioProcessor::maxConnections);
    EXPECT_EQ(graph.getConnectionCapacity(), capacity);
}

// In both modes the switch completes at the end of the fade out, within the blocks, without the
// timer pass (the message thread); in real time it allocates nothing there.
TEST_F(ProcessorRealtimeTest, ACleanSwitchCompletesWithinTheBlocksWithoutTheTimerPass)
{
    for (const bool offline : { false, true })
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        FenwarpAudioProcessor p;
        p.setNonRealtime(offline);
        p.setPlayConfigDetails(2, 2, rate, blockSize);
        p.prepareToPlay(rate, blockSize);
        juce::AudioBuffer<float> audio(2, blockSize);
        juce::MidiBuffer noMidi;
        const auto blocks = [&](int count) {
            size_t allocations = 0;
            for (int b = 0; b < count; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < blockSize; ++k)
                        audio.setSample(c, k, 0.25f);
                const fwtest::AllocationCounter counter;
                p.processBlock(audio, noMidi);
                allocations += counter.count();
            }
            return allocations;
        };
        blocks(10);
        for (const auto& [type, quality, engine] : { std::tuple { 2, 1, 101u }, std::tuple { 4, 3, 104u }, std::tuple { 1, 2, 100u } })
        {
            p.getParams().setProperty(ids::shapertype, type, nullptr);
            p.getParams().setProperty(ids::renderquality, quality, nullptr);
            const auto allocations = blocks(40); // fade out, switch, fade in
            if (! offline && fwtest::AllocationCounter::isAvailable())
            {
                EXPECT_EQ(allocations, 0u) << "engine " << engine;
            }
            EXPECT_FALSE(p.isRoutingDirty());
            EXPECT_FALSE(p.getBypass().forcedBypass.load());
            EXPECT_FALSE(p.getBypass().hasReachedDry());
            EXPECT_NE(p.getGraph().getConnectionBetween(130, 0, engine, 0), nullptr);
            // The dry path follows the new latency at once; the host is told from the message
            // thread (offline at once).
            const int latency = quality == 2 ? 0 : (quality == 3 ? 7 : 6);
            EXPECT_EQ(p.getProcessingLatency(), latency);
            if (! offline)
                p.periodicUpdate();
            EXPECT_EQ(p.getLatencySamples(), latency);
        }
    }
}

} // namespace

namespace
{
// A host change that changes a node's latency (the follower's look-ahead, feeding a modulation
// rule) realigns the paths within the blocks, without the timer pass and without allocating.
TEST(ProcessorLatencyChange, ALookAheadSetByTheHostRealignsThePathsWithinTheBlocks)
{
    fwtest::UserFolderSandbox sandbox;
    FenwarpAudioProcessor p;
    p.setPlayConfigDetails(2, 2, rate, blockSize);
    p.prepareToPlay(rate, blockSize);
    juce::ValueTree rule(ids::cable);
    rule.setProperty(ids::enabled, true, nullptr);
    rule.setProperty(ids::source, (int) FenwarpAudioProcessor::followerAId * 256, nullptr);
    rule.setProperty(ids::target, (int) FenwarpAudioProcessor::outputGainId * 256 + 2, nullptr);
    rule.setProperty(ids::amp, 10.0, nullptr);
    p.getPluginData().getChildWithName(ids::cablelist).appendChild(rule, nullptr);

    juce::AudioBuffer<float> audio(2, blockSize);
    juce::MidiBuffer midi;
    const auto blocks = [&](int count) {
        size_t allocations = 0;
        for (int b = 0; b < count; ++b)
        {
            audio.clear();
            const fwtest::AllocationCounter counter;
            p.processBlock(audio, midi);
            allocations += counter.count();
        }
        return allocations;
    };
    blocks(20);
    const int before = p.getProcessingLatency();

    auto* lookahead = p.getHostParam(74); // "Dynamics Lookahead"
    lookahead->setValue(lookahead->getRange().convertTo0to1(10.0f));
    const auto allocations = blocks(20);
    if (fwtest::AllocationCounter::isAvailable())
    {
        EXPECT_EQ(allocations, 0u);
    }
    // The audio path waits for the follower's 50 ms look-ahead where the rule meets it.
    EXPECT_LT(before, (int) (0.05 * rate));
    EXPECT_GE(p.getProcessingLatency(), (int) (0.05 * rate));
    EXPECT_FALSE(p.getGraph().isRebuildPending());
    p.periodicUpdate();
    EXPECT_EQ(p.getLatencySamples(), p.getProcessingLatency());
}
} // namespace
