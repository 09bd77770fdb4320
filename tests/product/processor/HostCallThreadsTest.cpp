// The product processor called as hosts call it from threads of their own: preparation, state and
// program-name operations from a thread the message thread waits for, and host automation of
// every parameter from the processing thread while the message thread runs its passes over the
// tree (also with an editor open). Run under ThreadSanitizer by the threaded stage of CI.

#include "core/UserFolderSandbox.h"
#include "product/processor/SineBlocks.h"
#include "dvfx/core/HostParam.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <vector>
#include <thread>

namespace
{
namespace ids = dvfx::ids;

constexpr double rate = 48000.0;
constexpr int blockSize = 128;

// Runs `call` on another thread while this (the message) thread waits for it without running its
// message loop, as a host that blocks its message thread on a worker does. True when it finished
// in time; otherwise the message loop runs until it does, so that the test can end.
bool finishesWhileTheMessageThreadWaits(const std::function<void()>& call)
{
    std::packaged_task<void()> task(call);
    auto done = task.get_future();
    std::thread worker(std::move(task));
    const bool inTime = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    worker.join();
    return inTime;
}

TEST(HostCallThreads, HostCallsFromAnotherThreadNeverWaitForTheMessageThread)
{
    fwtest::UserFolderSandbox sandbox;
    FenwarpAudioProcessor processor;
    processor.setPlayConfigDetails(2, 2, rate, blockSize);
    juce::MemoryBlock state;
    processor.getStateInformation(state);

    struct Case
    {
        const char* what;
        std::function<void()> call;
    };
    juce::String name;
    const Case cases[] = {
        { "prepareToPlay", [&] { processor.prepareToPlay(rate, blockSize); } },
        { "getStateInformation", [&] { processor.getStateInformation(state); } },
        { "setStateInformation", [&] { processor.setStateInformation(state.getData(), (int) state.getSize()); } },
        { "changeProgramName", [&] { processor.changeProgramName(0, "Elsewhere"); } },
        { "getProgramName", [&] { name = processor.getProgramName(0); } },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(finishesWhileTheMessageThreadWaits(c.call)) << c.what;
    EXPECT_EQ(name, "Elsewhere");
}

// The host is told of a new latency, of a renamed program and of ended change gestures only once
// the tree's lock is let go. A host takes such a report over under a lock of its own, which its
// engine thread may hold while it is inside a host call that takes the tree's lock (here a save):
// told with the tree's lock held, the message thread would wait for the engine thread and the
// engine thread for it. (A real host would hang; here the wait gives up after two seconds.)
TEST(HostCallThreads, TheHostIsToldOfChangesAfterTheTreesLockIsLetGo)
{
    fwtest::UserFolderSandbox sandbox;
    FenwarpAudioProcessor processor;
    processor.setPlayConfigDetails(2, 2, rate, blockSize);
    processor.prepareToPlay(rate, blockSize);

    struct EngineHost : juce::AudioProcessorListener
    {
        explicit EngineHost(FenwarpAudioProcessor& p) : processor(p) {}
        FenwarpAudioProcessor& processor;
        std::mutex engineLock;
        std::thread engine;
        std::atomic<bool> holding { false };
        int reports = 0;
        int stalled = 0;
        bool watchGestures = false;

        // The engine thread saves the state while it holds the host's lock; the report waits for
        // that lock. One engine thread at a time: once a report stalled, later ones stall too.
        void takeOver()
        {
            ++reports;
            if (! engine.joinable())
            {
                holding.store(false);
                engine = std::thread([this] {
                    const std::lock_guard<std::mutex> lock(engineLock);
                    holding.store(true);
                    juce::MemoryBlock state;
                    processor.getStateInformation(state);
                });
                while (! holding.load())
                    std::this_thread::yield();
            }
            if (takesEngineLockWithin(std::chrono::seconds(2)))
            {
                engineLock.unlock();
                finish();
            }
            else
            {
                ++stalled;
            }
        }
        // Polls rather than waits with a deadline, which ThreadSanitizer does not follow.
        bool takesEngineLockWithin(std::chrono::seconds limit)
        {
            const auto until = std::chrono::steady_clock::now() + limit;
            while (! engineLock.try_lock())
            {
                if (std::chrono::steady_clock::now() >= until)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        }
        // The engine thread ends once the tree's lock is free.
        void finish()
        {
            if (engine.joinable())
                engine.join();
        }

        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged || details.programChanged)
                takeOver();
        }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override
        {
            if (watchGestures)
                takeOver();
        }
    } host(processor);
    processor.addListener(&host);

    const auto setPlain = [&](int index, float plain) {
        auto* param = processor.getHostParam(index);
        auto tree = param->getTree();
        tree.setProperty(param->getProperty(), plain, nullptr);
    };
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool gestures;
    };
    const Case cases[] = {
        { "latency",
          [&] {
              auto* quality = processor.getHostParam(2);
              quality->setValue(quality->getRange().convertTo0to1(3.0f)); // "max"
              fwtest::SineBlocks sine(blockSize, 330.0, rate);
              for (int b = 0; b < 60; ++b)
                  sine.processNext(processor);
          },
          false },
        { "program name", [&] { processor.changeProgramName(0, "Renamed"); }, false },
        // A value set as the editor sets it opens a gesture; timer passes end it 0.1 s later.
        { "gesture end",
          [&] {
              setPlain(2, 1.0f);
              for (int tick = 0; tick < 5; ++tick)
                  processor.timerCallback();
          },
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        host.reports = host.stalled = 0;
        host.watchGestures = c.gestures;
        c.change();
        processor.timerCallback();
        host.finish();
        EXPECT_GE(host.reports, 1);
        EXPECT_EQ(host.stalled, 0) << "the host was told with the tree's lock held";
    }
    host.watchGestures = false;
    processor.removeListener(&host);
}

// The processing thread automates every host parameter (random values, a few every block, all of
// them over a run) and processes, while the message thread runs timer passes, saves the state and
// reads the tree; half of the run with the editor-open flag set, so that the display passes run
// too. The output stays finite, and once the automation stops the tree holds the last values.
TEST(HostCallThreads, HostAutomationOfEveryParameterWhileTheMessageThreadRuns)
{
    fwtest::UserFolderSandbox sandbox;
    FenwarpAudioProcessor processor;
    processor.setPlayConfigDetails(2, 2, rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
    const int numParams = FenwarpAudioProcessor::numHostParams;

    for (const bool editorOpen : { false, true })
    {
        SCOPED_TRACE(editorOpen ? "editor open" : "no editor");
        processor.getParams().setProperty(ids::editorsopen, editorOpen ? 1 : 0, nullptr);

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::atomic<bool> finite { true };
        std::thread audio([&] {
            std::mt19937 rng(editorOpen ? 7 : 11);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            fwtest::SineBlocks sine(blockSize, 330.0, rate);
            int next = 1; // the bypass (0) stays off, so that the wet path runs
            while (! stop.load())
            {
                for (int i = 0; i < 6; ++i, next = next % (numParams - 1) + 1)
                    processor.getHostParam(next)->setValue(unit(rng));
                if (! sine.processNext(processor))
                    finite.store(false);
                blocks.fetch_add(1);
            }
        });

        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        juce::MemoryBlock saved;
        while (std::chrono::steady_clock::now() < until || blocks.load() < 200)
        {
            processor.timerCallback();
            processor.getStateInformation(saved);
            const dvfx::PluginProcessor::TreeAccess access(processor);
            EXPECT_TRUE(processor.getPluginData().getChildWithName(ids::filters).isValid());
        }
        stop.store(true);
        audio.join();

        EXPECT_TRUE(finite.load());
        // After the last hand-over the tree holds what every bound parameter holds.
        processor.timerCallback();
        for (int i = 1; i < numParams; ++i)
        {
            auto* param = processor.getHostParam(i);
            if (! param->getTree().isValid())
                continue;
            EXPECT_NEAR((double) param->getTree().getProperty(param->getProperty()), (double) param->getPlainValue(),
                        1.0e-6 * std::max(1.0, std::abs((double) param->getPlainValue())))
                << param->getName(64);
        }
    }
}

} // namespace
