// The routing hand-over between threads: the message thread changes the routing inputs in the
// tree (rules, taps, bands, engine, quality) and runs the timer pass, which does the clean
// switches while the output is held on the dry path, while another thread processes blocks that
// rebuild the routing from the captured inputs and fade back in after each switch. Built into the
// ThreadSanitizer run, where a read of the tree from the audio thread, an unguarded hand-over of
// the inputs, or a switch that sets up nodes while a block runs them, is reported as a race.

#include "core/UserFolderSandbox.h"
#include "product/processor/SineBlocks.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
namespace ids = dvfx::ids;

TEST(ProcessorRoutingThreads, RoutingChangesOnTheMessageThreadWhileAnotherThreadProcesses)
{
    fwtest::UserFolderSandbox sandbox;
    FenwarpAudioProcessor processor;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    processor.setPlayConfigDetails(2, 2, rate, blockSize);
    processor.prepareToPlay(rate, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio([&] {
        fwtest::SineBlocks sine(blockSize, 220.0, rate);
        while (! stop.load())
        {
            if (! sine.processNext(processor))
                finite.store(false);
            blocks.fetch_add(1);
        }
    });

    auto& params = processor.getParams();
    auto data = processor.getPluginData();
    auto cables = data.getChildWithName(ids::cablelist);
    auto band = data.getChildWithName(ids::filters).getChild(0);
    auto analyzer = data.getChildWithName(ids::analyzer);
    for (int i = 0; i < 300; ++i)
    {
        switch (i % 6)
        {
            case 0:
            {
                juce::ValueTree rule(ids::cable);
                rule.setProperty(ids::enabled, true, nullptr);
                rule.setProperty(ids::source, 110 * 256, nullptr);
                rule.setProperty(ids::target, 131 * 256 + 2, nullptr);
                rule.setProperty(ids::amp, 10.0, nullptr);
                cables.appendChild(rule, nullptr);
                break;
            }
            case 1: analyzer.setProperty(ids::analyzerpreenabled, (i / 6) % 2 == 0, nullptr); break;
            case 2: band.setProperty(ids::position, (i / 6) % 8, nullptr); break;
            case 3: params.setProperty(ids::shapertype, (i / 6) % 5, nullptr); break;
            case 4: params.setProperty(ids::renderquality, (i / 6) % 4, nullptr); break;
            default: cables.removeAllChildren(nullptr); break;
        }
        processor.periodicUpdate();
        const int seen = blocks.load();
        while (blocks.load() < seen + 2 && i % 10 == 0)
            std::this_thread::yield();
    }
    // Let the last switch finish (and enough blocks run alongside) before stopping.
    for (int i = 0; i < 1000 && (processor.isRoutingDirty() || processor.getBypass().forcedBypass.load() || blocks.load() <= 100); ++i)
    {
        processor.periodicUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop.store(true);
    audio.join();

    EXPECT_TRUE(finite.load());
    EXPECT_GT(blocks.load(), 100);
    EXPECT_FALSE(processor.isRoutingDirty());
    EXPECT_FALSE(processor.getBypass().isDryHoldClaimed());
    // The last engine chosen (wavefold) is the one in the signal path.
    const auto& graph = processor.getGraph();
    const auto feedsAudio = [&graph](uint32_t node) {
        for (int i = 0; i < graph.getNumConnections(); ++i)
            if (const auto c = graph.getConnection(i); c.destNodeId == node && c.destChannelIndex == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(feedsAudio(FenwarpAudioProcessor::wavefoldId));
    EXPECT_FALSE(feedsAudio(FenwarpAudioProcessor::tubeId));
    EXPECT_FALSE(feedsAudio(FenwarpAudioProcessor::harmonicId));
}

} // namespace
