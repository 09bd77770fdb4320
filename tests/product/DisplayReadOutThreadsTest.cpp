// The display nodes with memory on demand and their controllers on two threads: one processes the
// capture node, the period detector and the four spectrum taps block after block (counting its
// allocations), the other switches captures and taps, changes the resolution and runs the
// read-outs, starting and stopping them, as the processor's timer pass does. The processing
// thread must allocate nothing; under ThreadSanitizer a memory hand-over that is not guarded
// shows as a race.

#include "core/AllocationCounter.h"
#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/dsp/FrequencyAnalyzerProc.h"
#include "dvfx/dsp/SignalDisplayProc.h"
#include "dvfx/dsp/WavelengthDetectProc.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FrequencyAnalyzerController.h"
#include "product/processor/OscilloscopeController.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace
{
namespace ids = dvfx::ids;

template <typename Node>
void connectAll(Node& node)
{
    for (int c = 0; c < node.getTotalNumInputChannels(); ++c)
        node.markInputPinPending(c);
    node.commitPendingPins();
}

TEST(DisplayReadOutThreads, ReadOutsStartAndStopWhileAnotherThreadProcessesWhichAllocatesNothing)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    AudioProcessorGraphTS graph(nullptr, rate);

    dvfx::SignalDisplayProc scope(&graph);
    dvfx::WavelengthDetectProc detector(&graph);
    std::array<std::unique_ptr<dvfx::FrequencyAnalyzerProc>, 4> taps;
    scope.setMemoryOnDemand(true);
    scope.prepareToPlay(rate, blockSize);
    connectAll(scope);
    detector.prepareToPlay(rate, blockSize);
    connectAll(detector);
    for (auto& tap : taps)
    {
        tap = std::make_unique<dvfx::FrequencyAnalyzerProc>(&graph);
        tap->setMemoryOnDemand(true);
        tap->prepareToPlay(rate, blockSize);
        connectAll(*tap);
    }

    juce::ValueTree scopeTree(ids::signaldisplay), analyzerTree(ids::analyzer);
    dvfx::OscilloscopeController scopeController;
    scopeController.captureNode = &scope;
    scopeController.periodDetector = &detector;
    scopeController.setupData(scopeTree, [] {});
    dvfx::FrequencyAnalyzerController analyzerController;
    for (size_t i = 0; i < taps.size(); ++i)
        analyzerController.analyzers[i] = taps[i].get();
    analyzerController.setupData(analyzerTree, [] {});

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<size_t> allocations { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<double> eight(8, blockSize), two(2, blockSize);
        juce::MidiBuffer midi;
        int64_t position = 0;
        while (! stop.load())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const double x = 0.6 * std::sin(2.0 * M_PI * 220.0 * (double) (position + i) / rate);
                for (int c = 0; c < 8; ++c)
                    eight.setSample(c, i, x * (1.0 + 0.1 * c));
                for (int c = 0; c < 2; ++c)
                    two.setSample(c, i, x);
            }
            graph.setBlockTime((double) position / rate);
            position += blockSize;
            {
                const fwtest::AllocationCounter counter;
                scope.processBlock(eight, midi);
                detector.processBlock(two, midi);
                for (auto& tap : taps)
                    tap->processBlock(two, midi);
                allocations.fetch_add(counter.count());
            }
            blocks.fetch_add(1);
        }
    });

    // Timer passes a few blocks apart.
    const auto passes = [&](int count, const std::function<void()>& pass) {
        for (int i = 0; i < count; ++i)
        {
            const int seen = blocks.load();
            while (blocks.load() < seen + 3)
                std::this_thread::yield();
            pass();
        }
    };
    bool scopePublished = false, spectrumPublished = false;
    const juce::Identifier captureSwitches[] { ids::envenabled, ids::env2enabled, ids::preenabled, ids::postenabled };
    const juce::Identifier tapSwitches[] { ids::analyzerpreenabled, ids::analyzerpostenabled, ids::analyzerdynaenabled, ids::analyzerdynbenabled };
    for (int round = 0; round < 8; ++round)
    {
        // The oscilloscope shown, with one or two captures switched on.
        for (int k = 0; k < 4; ++k)
            scopeTree.setProperty(captureSwitches[k], k == round % 4 || k == 3 - round % 3, nullptr);
        analyzerController.stopReadOut();
        int pass = 0;
        passes(8, [&] {
            // One pass in the middle stops the read-out and starts it again at once.
            if (pass++ == 3)
                scopeController.stopReadOut();
            scopeController.update();
            analyzerController.stopReadOut(); // not shown: nothing changes for the taps
        });
        scopePublished = scopePublished || (double) scopeTree.getProperty(ids::timestamp) > 0.0;

        // The spectrum shown, at one resolution, then at the next.
        scopeController.stopReadOut();
        for (int k = 0; k < 4; ++k)
            analyzerTree.setProperty(tapSwitches[k], k == round % 4 || k == 1, nullptr);
        analyzerTree.setProperty(ids::analyzerresolution, round % 4, nullptr);
        passes(4, [&] { analyzerController.update(); });
        analyzerTree.setProperty(ids::analyzerresolution, (round + 1) % 4, nullptr);
        passes(8, [&] { analyzerController.update(); });
        spectrumPublished = spectrumPublished || analyzerTree.getChildWithName(ids::anlzdatapost).hasProperty(ids::vd);
    }
    analyzerController.stopReadOut();
    scopeController.stopReadOut();
    passes(2, [] {});
    stop = true;
    audio.join();

    EXPECT_TRUE(scopePublished);
    EXPECT_TRUE(spectrumPublished);
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(scope.getCapture(k).isRecording()) << k;
    for (auto& tap : taps)
        EXPECT_FALSE(tap->getAnalyzer().getEngine(0).hasMemory());
    if (fwtest::AllocationCounter::isAvailable())
    {
        EXPECT_EQ(allocations.load(), 0u);
    }
}

} // namespace
