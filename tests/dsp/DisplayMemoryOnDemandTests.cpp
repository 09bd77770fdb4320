// The display nodes with memory on demand: a capture or an analyzer holds memory only while it is
// shown, the memory it gets has the layout a node recording from its preparation has, and what it
// records from then on reads out exactly as what that node records from the same moment.

#include "core/GraphTestNodes.h"
#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/dsp/FrequencyAnalyzerProc.h"
#include "dvfx/dsp/SignalDisplayProc.h"
#include "product/definitions/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

namespace ids = dvfx::ids;
using Points = std::vector<dvfx::SignalCapture::Point>;

template <typename Node>
void connectAll(Node& node)
{
    for (int c = 0; c < node.getTotalNumInputChannels(); ++c)
        node.markInputPinPending(c);
    node.commitPendingPins();
}

// Feeds the same blocks of odd sizes to every node, channel c of sample t a sine of its own
// period, the graph's block time following the samples.
struct Feeder
{
    void run(std::initializer_list<juce::AudioProcessor*> nodes, double seconds)
    {
        const int sizes[] = { 480, 31, 512, 7, 256 };
        const auto end = position + (int64_t) (seconds * rate);
        juce::MidiBuffer midi;
        while (position < end)
        {
            const int n = sizes[(size_t) (blockIndex++ % 5)];
            juce::AudioBuffer<double> buffer(channels, n);
            for (auto* node : nodes)
            {
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample(c, i, 0.7 * std::sin(2.0 * M_PI * (double) (position + i) / (40.0 + 13.0 * c)));
                graph.setBlockTime((double) position / rate);
                node->processBlock(buffer, midi);
            }
            position += n;
        }
    }

    AudioProcessorGraphTS& graph;
    double rate;
    int channels;
    int64_t position = 0;
    int blockIndex = 0;
};

bool samePoints(const Points& a, const Points& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].time != b[i].time || a[i].value != b[i].value)
            return false;
    return true;
}

TEST(SignalDisplayMemoryOnDemand, AShownCaptureRecordsAsOneThatRecordsFromThePreparation)
{
    constexpr double rate = 48000.0;
    graphtest::Owner owner { true };
    AudioProcessorGraphTS graph(&owner, rate);
    dvfx::SignalDisplayProc always(&graph), onDemand(&graph);
    onDemand.setMemoryOnDemand(true);
    for (auto* node : { &always, &onDemand })
    {
        node->prepareToPlay(rate, 512);
        connectAll(*node);
    }
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FALSE(onDemand.getCapture(k).isRecording()) << k;
        EXPECT_EQ(onDemand.getCapture(k).getNumLevels(), 0) << k;
    }

    // Not shown: nothing is recorded, but the times follow the clock.
    Feeder feed { graph, rate, 8 };
    feed.run({ &always, &onDemand }, 0.2);
    EXPECT_FALSE(onDemand.getCapture(3).newData.load());
    EXPECT_EQ(onDemand.getCapture(3).latestTime.load(), always.getCapture(3).latestTime.load());
    Points out;
    EXPECT_FALSE(onDemand.getCapture(3).readRange(out, 0.0, 0.1));

    // Shown: the output's capture gets the levels of the layout, the others stay empty. The
    // capture that records all along starts afresh at the same moment.
    onDemand.setCapturesShown({ false, false, false, true });
    auto& reference = always.getCapture(3);
    reference.configure(reference.getHistory(), reference.getDisplaySpan(), reference.getSampleRate(), reference.getDisplayPoints());
    auto& shown = onDemand.getCapture(3);
    ASSERT_EQ(shown.getNumLevels(), reference.getNumLevels());
    for (int i = 0; i < shown.getNumLevels(); ++i)
    {
        EXPECT_EQ(shown.getLevel(i)->getRingLength(), reference.getLevel(i)->getRingLength()) << i;
        EXPECT_EQ(shown.getLevel(i)->getSamplesPerEntry(), reference.getLevel(i)->getSamplesPerEntry()) << i;
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(onDemand.getCapture(k).isRecording()) << k;

    feed.run({ &always, &onDemand }, 1.3);
    const double latest = reference.latestTime.load();
    for (const double window : { 0.004, 0.1, 1.0, 5.25 })
    {
        Points a, b;
        const bool served = reference.readRange(a, latest - window, latest);
        EXPECT_EQ(shown.readRange(b, latest - window, latest), served) << window;
        EXPECT_TRUE(samePoints(a, b)) << window;
    }
    EXPECT_TRUE(shown.newData.load());

    // No longer shown: the memory goes, blocks keep only the times.
    onDemand.setCapturesShown({});
    EXPECT_FALSE(shown.isRecording());
    EXPECT_FALSE(shown.readRange(out, latest - 0.1, latest));
    feed.run({ &onDemand }, 0.05);
    EXPECT_GT(shown.latestTime.load(), latest);

    // A new rate rebuilds the memory of a shown capture for it and gives none to the others.
    onDemand.setCapturesShown({ false, false, true, false });
    onDemand.prepareToPlay(96000.0, 512);
    EXPECT_EQ(onDemand.getCapture(2).getNumLevels(), 11);
    EXPECT_EQ(onDemand.getCapture(2).getLevel(0)->getRingLength(), 576001);
    EXPECT_EQ(onDemand.getCapture(3).getNumLevels(), 0);

    // Memory on demand switched off: every capture records again.
    onDemand.setMemoryOnDemand(false);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(onDemand.getCapture(k).isRecording()) << k;
}

std::array<dvfx::FrequencyAnalyzerProc*, 4> asPostTap(dvfx::FrequencyAnalyzerProc& tap)
{
    return { nullptr, &tap, nullptr, nullptr };
}

juce::ValueTree analyzerTree()
{
    juce::ValueTree analyzer(ids::analyzer);
    juce::ValueTree range(ids::freqrange);
    range.setProperty(ids::min, 20.0, nullptr);
    range.setProperty(ids::max, 20000.0, nullptr);
    analyzer.appendChild(range, nullptr);
    for (const auto& id : { ids::anlzdatapost, ids::anlzdatapost1 })
        analyzer.appendChild(juce::ValueTree(id), nullptr);
    return analyzer;
}

juce::var curveOf(const juce::ValueTree& tree)
{
    return tree.getChildWithName(ids::anlzdatapost).getProperty(ids::vd);
}

TEST(SpectrumMemoryOnDemand, AShownAnalyzerHoldsMemoryForItsSizeAloneAndPublishesAsOneWithFullMemory)
{
    constexpr double rate = 44100.0;
    graphtest::Owner owner { true };
    AudioProcessorGraphTS graph(&owner, rate);
    dvfx::FrequencyAnalyzerProc onDemand(&graph);
    onDemand.setMemoryOnDemand(true);
    onDemand.prepareToPlay(rate, 512);
    connectAll(onDemand);
    auto& engine = onDemand.getAnalyzer().getEngine(0);
    const std::array<bool, 4> postOn { false, true, false, false }, allOff {};

    // Not shown: no memory, nothing analysed or published.
    Feeder feed { graph, rate, 2 };
    feed.run({ &onDemand }, 0.3);
    EXPECT_FALSE(engine.hasMemory());
    EXPECT_EQ(engine.getHeldSpectrum(), nullptr);
    auto tree = analyzerTree();
    dvfx::updateFrequencyAnalyzers(tree, asPostTap(onDemand), allOff);
    EXPECT_FALSE(engine.hasMemory());

    // Shown: the first engine gets memory for 8192 alone, the second none. A tap with memory for
    // every size, prepared now, hears the same blocks from here on.
    EXPECT_EQ(dvfx::updateFrequencyAnalyzers(tree, asPostTap(onDemand), postOn), 0);
    EXPECT_EQ(engine.getMemoryCapacity(), 8192);
    EXPECT_EQ(engine.getFFTSize(), 8192);
    EXPECT_FALSE(onDemand.getAnalyzer().getEngine(1).hasMemory());

    dvfx::FrequencyAnalyzerProc full(&graph);
    full.prepareToPlay(rate, 512);
    connectAll(full);
    EXPECT_EQ(full.getAnalyzer().getEngine(0).getMemoryCapacity(), 32768);
    auto fullTree = analyzerTree();

    const auto publishBoth = [&] {
        EXPECT_EQ(dvfx::updateFrequencyAnalyzers(fullTree, asPostTap(full), postOn), 1);
        EXPECT_EQ(dvfx::updateFrequencyAnalyzers(tree, asPostTap(onDemand), postOn), 1);
        ASSERT_NE(curveOf(tree).getBinaryData(), nullptr);
        EXPECT_EQ(*curveOf(tree).getBinaryData(), *curveOf(fullTree).getBinaryData());
        EXPECT_EQ((double) tree.getChildWithName(ids::anlzdatapost).getProperty(ids::timestamp),
                  (double) fullTree.getChildWithName(ids::anlzdatapost).getProperty(ids::timestamp));
    };
    feed.run({ &full, &onDemand }, 0.7);
    publishBoth();

    // A new size: the next pass replaces the memory with memory for that size; both restart at
    // the next block.
    full.getAnalyzer().setFFTSize(32768);
    onDemand.getAnalyzer().setFFTSize(32768);
    dvfx::updateFrequencyAnalyzers(tree, asPostTap(onDemand), postOn);
    EXPECT_EQ(engine.getMemoryCapacity(), 32768);
    feed.run({ &full, &onDemand }, 1.0);
    EXPECT_EQ(engine.getFFTSize(), 32768);
    publishBoth();

    // Switched off, or the read-out ended: the memory goes.
    dvfx::updateFrequencyAnalyzers(tree, asPostTap(onDemand), allOff);
    EXPECT_FALSE(engine.hasMemory());
    dvfx::updateFrequencyAnalyzers(tree, asPostTap(onDemand), postOn);
    EXPECT_TRUE(engine.hasMemory());
    dvfx::releaseFrequencyAnalyzers(asPostTap(onDemand));
    EXPECT_FALSE(engine.hasMemory());
    feed.run({ &onDemand }, 0.3);
    EXPECT_FALSE(engine.hasNewSpectrum());
}

} // namespace
