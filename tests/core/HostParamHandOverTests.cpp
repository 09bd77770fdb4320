// The processor's host-parameter hand-over driven as a host and an editor drive it: host
// automation queued and written into the tree by the timer pass (or before each block in
// offline rendering), tree changes reported to the host inside change gestures.

#include "core/HostParamTestSupport.h"
#include "dvfx/core/HostParamChanges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{

using fwtest::HostRecorder;

const juce::Identifier gain { "gain" }, mix { "mix" }, drive { "drive" };

class HandOverProcessor : public fwtest::HostParamTestProcessor
{
public:
    HandOverProcessor()
    {
        gainParam = addHostParam(node, gain, &range, "Gain", "Gain", 5);
        mixParam = addHostParam(node, mix, &range, "Mix", "Mix", 3);
        driveParam = addHostParam(node, drive, &range, "Drive", "Drive", 9);
    }

    size_t pendingCount()
    {
        const juce::SpinLock::ScopedLockType lock(hostParamChanges->pendingLock);
        return hostParamChanges->pending.size();
    }

    // One block as a host sends it.
    void block()
    {
        juce::AudioBuffer<float> audio(2, 64);
        audio.clear();
        juce::MidiBuffer midi;
        processBlock(audio, midi);
    }

    dvfx::ParameterRange range { { 0.0f, 10.0f }, {} };
    dvfx::HostParam* gainParam = nullptr;
    dvfx::HostParam* mixParam = nullptr;
    dvfx::HostParam* driveParam = nullptr;
};

// Records every write of the node's properties: property name and value.
struct TreeWrites : juce::ValueTree::Listener
{
    explicit TreeWrites(juce::ValueTree n) : node(std::move(n)) { node.addListener(this); }
    ~TreeWrites() override { node.removeListener(this); }

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override
    {
        writes.push_back({ property.toString(), static_cast<double>(tree.getProperty(property)) });
    }

    juce::ValueTree node;
    std::vector<std::pair<juce::String, double>> writes;
};

class HandOver : public ::testing::Test
{
protected:
    void TearDown() override
    {
        dvfx::PluginProcessor::HostParamChanges::isMouseButtonDown = [] { return false; };
    }

    static void pumpMessages(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    // Lets the settings mirror deliver its pending messages (which re-apply the timer rate), then
    // stops the timer so that only the test's own ticks drain.
    static void stopTimerPass(juce::Timer& timer)
    {
        pumpMessages(30);
        timer.stopTimer();
    }
};

TEST_F(HandOver, TwoHostChangesBeforeADrainWriteTheLastValueOnceWithoutEcho)
{
    HandOverProcessor processor;
    TreeWrites tree(processor.node);
    HostRecorder host;
    processor.addListener(&host);

    processor.gainParam->setValueNotifyingHost(0.2f);
    processor.gainParam->setValueNotifyingHost(0.7f);
    EXPECT_EQ(processor.pendingCount(), 1u);
    EXPECT_TRUE(tree.writes.empty()) << "nothing reaches the tree before the drain";
    const auto hostEventsBefore = host.events.size();

    processor.timerCallback();
    ASSERT_EQ(tree.writes.size(), 1u);
    EXPECT_EQ(tree.writes[0].first, "gain");
    EXPECT_DOUBLE_EQ(tree.writes[0].second, static_cast<double>(0.7f * 10.0f));
    EXPECT_EQ(host.events.size(), hostEventsBefore) << "the tree write is not reported back to the host";
    EXPECT_EQ(processor.pendingCount(), 0u);

    processor.timerCallback();
    EXPECT_EQ(tree.writes.size(), 1u) << "a drained change is not written again";
    processor.removeListener(&host);
}

TEST_F(HandOver, ChangesOfSeveralParametersAreWrittenInAddressOrder)
{
    HandOverProcessor processor;
    TreeWrites tree(processor.node);

    processor.gainParam->setValue(0.5f); // index 5
    processor.mixParam->setValue(0.3f);  // index 3
    processor.timerCallback();

    ASSERT_EQ(tree.writes.size(), 2u);
    const bool gainFirst = std::less<const void*>()(processor.gainParam, processor.mixParam);
    EXPECT_EQ(tree.writes[0].first, gainFirst ? "gain" : "mix");
    EXPECT_EQ(tree.writes[1].first, gainFirst ? "mix" : "gain");
    EXPECT_DOUBLE_EQ(static_cast<double>(processor.node[gain]), 5.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(processor.node[mix]), 3.0);
}

TEST_F(HandOver, ATreeChangeOpensOneGestureThatTheTimerClosesOnceLetGo)
{
    HandOverProcessor processor;
    processor.markInitialStateLoaded();
    HostRecorder host;
    processor.addListener(&host);

    // A widget drag: three writes of the bound property.
    for (double v : { 1.0, 2.0, 3.0 })
        processor.node.setProperty(gain, v, nullptr);
    EXPECT_EQ(host.count("begin", 5), 1);
    EXPECT_EQ(host.count("value", 5), 3);
    EXPECT_EQ(host.events.front().what, "begin") << "the gesture opens before the first value";

    // Ticks measure 0, 0.033, 0.066 and 0.099 s since the change: the fifth tick closes.
    for (int tick = 1; tick <= 4; ++tick)
    {
        processor.timerCallback();
        EXPECT_EQ(host.count("end"), 0) << "tick " << tick;
    }
    processor.timerCallback();
    EXPECT_EQ(host.count("end", 5), 1);

    // A held mouse button keeps the gesture open, whatever the time.
    dvfx::PluginProcessor::HostParamChanges::isMouseButtonDown = [] { return true; };
    processor.node.setProperty(gain, 4.0, nullptr);
    EXPECT_EQ(host.count("begin", 5), 2);
    for (int tick = 0; tick < 10; ++tick)
        processor.timerCallback();
    EXPECT_EQ(host.count("end", 5), 1);
    dvfx::PluginProcessor::HostParamChanges::isMouseButtonDown = [] { return false; };
    processor.timerCallback();
    EXPECT_EQ(host.count("end", 5), 2);
    processor.removeListener(&host);
}

TEST_F(HandOver, GesturesOfSeveralParametersCloseTogetherAfterTheLastChange)
{
    HandOverProcessor processor;
    processor.markInitialStateLoaded();
    HostRecorder host;
    processor.addListener(&host);

    processor.node.setProperty(gain, 1.0, nullptr);
    processor.timerCallback();
    processor.timerCallback(); // 0.066 s of timer time later
    processor.node.setProperty(mix, 1.0, nullptr);
    for (int tick = 1; tick <= 4; ++tick)
        processor.timerCallback();
    EXPECT_EQ(host.count("end"), 0) << "the change of mix keeps the gesture of gain open too";
    processor.timerCallback();
    EXPECT_EQ(host.count("end", 5), 1);
    EXPECT_EQ(host.count("end", 3), 1);
    EXPECT_EQ(host.events.back().what, "end");
    processor.removeListener(&host);
}

TEST_F(HandOver, NoGestureBeforeTheInitialStateOrWhileAPresetLoads)
{
    struct Case
    {
        const char* what;
        bool initialStateLoaded;
        bool loadingPreset;
        int gestures;
    };
    const Case cases[] = {
        { "before the initial state", false, false, 0 },
        { "while a preset file loads", true, true, 0 },
        { "running normally", true, false, 1 },
    };
    for (const auto& c : cases)
    {
        HandOverProcessor processor;
        if (c.initialStateLoaded)
            processor.markInitialStateLoaded();
        processor.setLoadingPresetFile(c.loadingPreset);
        HostRecorder host;
        processor.addListener(&host);

        processor.node.setProperty(gain, 2.0, nullptr);
        processor.node.setProperty(gain, 3.0, nullptr);
        EXPECT_EQ(host.count("value", 5), 2) << c.what << ": values reach the host regardless";
        EXPECT_EQ(host.count("begin"), c.gestures) << c.what;
        processor.removeListener(&host);
    }
}

TEST_F(HandOver, DestroyingTheProcessorEndsOpenGestures)
{
    HostRecorder host;
    {
        HandOverProcessor processor;
        processor.markInitialStateLoaded();
        processor.addListener(&host);
        processor.node.setProperty(gain, 2.0, nullptr);
        processor.node.setProperty(drive, 2.0, nullptr);
        EXPECT_EQ(host.count("begin"), 2);
        EXPECT_EQ(host.count("end"), 0);
    }
    EXPECT_EQ(host.count("end", 5), 1);
    EXPECT_EQ(host.count("end", 9), 1);
}

TEST_F(HandOver, OfflineBlocksSeeHostChangesMadeBeforeThem)
{
    struct Case
    {
        const char* what;
        bool offline;
        double seenByBlock;
    };
    const Case cases[] = { { "offline rendering", true, 5.0 }, { "real-time processing", false, -1.0 } };
    for (const auto& c : cases)
    {
        HandOverProcessor processor;
        stopTimerPass(processor);
        processor.setNonRealtime(c.offline);
        processor.prepareToPlay(48000.0, 64);

        processor.gainParam->setValueNotifyingHost(0.5f);
        processor.block();
        ASSERT_EQ(processor.seenInBlock.size(), 1u);
        EXPECT_EQ(processor.seenInBlock[0], c.seenByBlock) << c.what;

        processor.timerCallback(); // the timer pass drains in both cases
        EXPECT_DOUBLE_EQ(static_cast<double>(processor.node[gain]), 5.0) << c.what;
    }
}

TEST_F(HandOver, TheRunningTimerBringsHostAutomationIntoTheTree)
{
    HandOverProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    processor.gainParam->setValueNotifyingHost(0.3f);
    processor.block(); // real-time blocks leave the queue to the timer
    EXPECT_FALSE(processor.node.hasProperty(gain));

    // The timer ticks every 33 ms at the default rate.
    for (int waited = 0; waited < 2000 && ! processor.node.hasProperty(gain); waited += 10)
        pumpMessages(10);
    EXPECT_DOUBLE_EQ(static_cast<double>(processor.node[gain]), static_cast<double>(0.3f * 10.0f));
}

TEST_F(HandOver, OfflineWithAnEditorPostsTheWritesAndLaterChangesWait)
{
    HandOverProcessor processor;
    stopTimerPass(processor);
    processor.setNonRealtime(true);
    processor.prepareToPlay(48000.0, 64);
    processor.getParams().setProperty("editorsopen", 1, nullptr); // as an opening editor does

    processor.gainParam->setValue(0.5f);
    processor.block();
    EXPECT_EQ(processor.seenInBlock.back(), -1.0) << "the write goes to the message thread";

    processor.mixParam->setValue(0.2f);
    processor.block(); // the earlier application is outstanding: nothing is taken
    processor.timerCallback();
    EXPECT_EQ(processor.pendingCount(), 1u);

    pumpMessages(50);
    EXPECT_DOUBLE_EQ(static_cast<double>(processor.node[gain]), 5.0);
    EXPECT_FALSE(processor.node.hasProperty(mix));

    processor.block();
    pumpMessages(50);
    EXPECT_DOUBLE_EQ(static_cast<double>(processor.node[mix]), 2.0);
}

TEST_F(HandOver, APostedApplicationNeverRunsAfterTheProcessorIsGone)
{
    juce::ValueTree node;
    TreeWrites* writes = nullptr;
    {
        HandOverProcessor processor;
        stopTimerPass(processor);
        node = processor.node;
        writes = new TreeWrites(node);
        processor.setNonRealtime(true);
        processor.prepareToPlay(48000.0, 64);
        processor.getParams().setProperty("editorsopen", 1, nullptr);
        processor.gainParam->setValue(0.5f);
        processor.block(); // posts the application
    }
    pumpMessages(50);
    EXPECT_TRUE(writes->writes.empty());
    delete writes;
}

TEST_F(HandOver, NothingIsDrainedWhileAPresetFileLoads)
{
    HandOverProcessor processor;
    stopTimerPass(processor);
    processor.setNonRealtime(true);
    processor.prepareToPlay(48000.0, 64);

    processor.setLoadingPresetFile(true);
    processor.gainParam->setValue(0.5f);
    processor.timerCallback();
    processor.block();
    EXPECT_FALSE(processor.node.hasProperty(gain));
    EXPECT_EQ(processor.pendingCount(), 1u);

    processor.setLoadingPresetFile(false);
    processor.block();
    EXPECT_EQ(processor.seenInBlock.back(), 5.0);
}

// A parameter on an invalid node has no property to keep a value in: it ignores the host (no
// queue entry, no value, no node change) and tells the host nothing.
TEST_F(HandOver, AParameterOnAnInvalidNodeIgnoresTheHostAndReportsNothing)
{
    HandOverProcessor processor;
    TreeWrites tree(processor.node);
    auto* orphan = processor.addHostParam(juce::ValueTree(), gain, &processor.range, "Orphan", "Orphan", 20);
    ASSERT_NE(orphan, nullptr);
    int actions = 0;
    orphan->setHostAction([&actions](double) { ++actions; });
    HostRecorder host;
    processor.addListener(&host);

    orphan->setValue(0.4f);
    EXPECT_EQ(processor.pendingCount(), 0u);
    EXPECT_FLOAT_EQ(orphan->getPlainValue(), 0.0f);
    processor.timerCallback();
    EXPECT_TRUE(tree.writes.empty());
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(host.events.empty());
    processor.removeListener(&host);
}

// A host value is mapped once, where it enters: a stepped range holds the step the value shows,
// the host action gets that step at once, the tree gets it at the hand-over, and nothing is
// reported back to the host (a host in touch or latch mode would record it as user input).
TEST_F(HandOver, AHostValueIsTakenAsTheStepItShowsAndNeverReportedBack)
{
    HandOverProcessor processor;
    const dvfx::ParameterRangeStrings choices({ "a", "b", "c", "d", "e" });
    const dvfx::ParameterRangeOnOff onOff;
    const juce::Identifier kind { "kind" }, enabled { "enabled" };
    auto* choice = processor.addHostParam(processor.node, kind, &choices, "Kind", "Kind", 30);
    auto* toggle = processor.addHostParam(processor.node, enabled, &onOff, "On", "On", 31);
    std::vector<double> actions;
    for (auto* p : { choice, toggle, processor.gainParam })
        p->setHostAction([&actions](double v) { actions.push_back(v); });
    processor.markInitialStateLoaded();
    HostRecorder host;
    processor.addListener(&host);

    struct Case
    {
        dvfx::HostParam* param;
        float sent;
        double stored;   // what the nodes and the tree get
        float hostValue; // what the parameter tells the host it holds
        bool changes;    // whether it is a change at all
    };
    const Case cases[] = {
        { choice, 0.6f, 2.0, 0.5f, true },
        { choice, 0.55f, 2.0, 0.5f, false }, // the same step again: nothing happens
        { choice, 0.75f, 3.0, 0.75f, true },
        { toggle, 0.0001f, 1.0, 1.0f, true },
        { toggle, 0.0f, 0.0, 0.0f, true },
        { processor.gainParam, 0.123f, static_cast<double>(0.123f * 10.0f), 0.123f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.param->getName(0) + " " + juce::String(c.sent));
        actions.clear();
        c.param->setValue(c.sent);
        if (c.changes)
        {
            ASSERT_EQ(actions.size(), 1u);
            EXPECT_DOUBLE_EQ(actions[0], c.stored);
        }
        else
        {
            EXPECT_TRUE(actions.empty());
        }
        processor.timerCallback();
        EXPECT_DOUBLE_EQ(static_cast<double>(processor.node[c.param->getProperty()]), c.stored);
        EXPECT_FLOAT_EQ(c.param->getValue(), c.hostValue);
    }
    EXPECT_TRUE(host.events.empty()) << "reported back to the host";
    processor.removeListener(&host);
}

// A restore wins over host changes made before it that the tree has not received: they are
// dropped, each parameter takes the restored value (passing it to the nodes, and telling the
// host), and no later hand-over brings them back. A save holds every host change made before it.
TEST_F(HandOver, ARestoreDropsEarlierHostChangesAndASaveHoldsThem)
{
    HandOverProcessor processor;
    stopTimerPass(processor);
    processor.node.setProperty(gain, 1.0, nullptr);
    processor.node.setProperty(mix, 2.0, nullptr);
    processor.addHostParam(processor.node, gain, &processor.range, "Gain", "Gain", 5);
    processor.addHostParam(processor.node, mix, &processor.range, "Mix", "Mix", 3);
    // What the nodes get: the host action at once, and (as a controller's tree callback) each tree
    // change.
    std::vector<double> gainActions;
    processor.gainParam->setHostAction([&gainActions](double v) { gainActions.push_back(v); });
    struct NodeSide : juce::ValueTree::Listener
    {
        std::vector<double>& log;
        explicit NodeSide(std::vector<double>& l) : log(l) {}
        void valueTreePropertyChanged(juce::ValueTree& t, const juce::Identifier& p) override
        {
            if (p == gain)
                log.push_back(static_cast<double>(t.getProperty(p)));
        }
    } nodeSide(gainActions);
    processor.node.addListener(&nodeSide);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);

    processor.gainParam->setValue(0.7f);
    processor.mixParam->setValue(0.9f);
    juce::MemoryBlock withChanges;
    processor.getStateInformation(withChanges);
    const auto savedTree = dvfx::PluginProcessor::parseStateChunk(withChanges.getData(), (int) withChanges.getSize());
    EXPECT_DOUBLE_EQ(static_cast<double>(savedTree.getChildWithName("node").getProperty(gain)), static_cast<double>(0.7f * 10.0f));
    EXPECT_DOUBLE_EQ(static_cast<double>(savedTree.getChildWithName("node").getProperty(mix)), static_cast<double>(0.9f * 10.0f));

    processor.gainParam->setValue(0.3f); // after the save: only the restore may undo it
    HostRecorder host;
    processor.addListener(&host);
    gainActions.clear();
    processor.setStateInformation(saved.getData(), (int) saved.getSize());
    processor.timerCallback();
    processor.removeListener(&host);

    EXPECT_DOUBLE_EQ(static_cast<double>(processor.node[gain]), 1.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(processor.node[mix]), 2.0);
    EXPECT_FLOAT_EQ(processor.gainParam->getPlainValue(), 1.0f);
    EXPECT_FLOAT_EQ(processor.mixParam->getPlainValue(), 2.0f);
    ASSERT_FALSE(gainActions.empty());
    EXPECT_DOUBLE_EQ(gainActions.back(), 1.0) << "the nodes get the restored value";
    EXPECT_GE(host.count("value", 5), 1);
    EXPECT_EQ(processor.pendingCount(), 0u);
    processor.node.removeListener(&nodeSide);
}

// Tree changes made inside a TreeAccess scope are reported to the host once the scope has let go
// of the tree's lock: a host call that waits on the host's own threads never runs under it.
TEST_F(HandOver, TreeChangesInsideATreeAccessScopeReachTheHostAfterIt)
{
    HandOverProcessor processor;
    processor.markInitialStateLoaded();
    HostRecorder host;
    processor.addListener(&host);
    {
        const dvfx::PluginProcessor::TreeAccess access(processor);
        processor.node.setProperty(gain, 4.0, nullptr);
        processor.node.setProperty(gain, 6.0, nullptr);
        EXPECT_TRUE(host.events.empty());
    }
    ASSERT_EQ(host.count("value", 5), 1);
    EXPECT_EQ(host.count("begin", 5), 1);
    for (const auto& e : host.events)
    {
        if (e.what == "value")
        {
            EXPECT_FLOAT_EQ(e.value, 0.6f);
        }
    }

    host.events.clear();
    processor.node.setProperty(gain, 2.0, nullptr); // outside a scope: at once
    EXPECT_EQ(host.count("value", 5), 1);
    processor.removeListener(&host);
}

// Binding an index again to the property it already mirrors keeps a host change that has not yet
// reached the tree; the next drain writes it.
TEST_F(HandOver, RebindingToTheSamePropertyKeepsAWaitingHostChange)
{
    HandOverProcessor processor;
    TreeWrites tree(processor.node);
    processor.gainParam->setValue(0.7f);
    processor.addHostParam(processor.node, gain, &processor.range, "Gain", "Gain", 5);
    EXPECT_FLOAT_EQ(processor.gainParam->getPlainValue(), 7.0f);
    processor.timerCallback();
    ASSERT_EQ(tree.writes.size(), 1u);
    EXPECT_DOUBLE_EQ(tree.writes[0].second, static_cast<double>(0.7f * 10.0f));

    // Another property is a new binding: the value is that property's.
    processor.node.setProperty(mix, 2.0, nullptr);
    processor.addHostParam(processor.node, mix, &processor.range, "Gain", "Gain", 5);
    EXPECT_FLOAT_EQ(processor.gainParam->getPlainValue(), 2.0f);
}

// A host change made while the hand-over writes the parameter's older value into the tree reaches
// the nodes at once, and the tree's callbacks then pass the older value on after it. The nodes end
// with the newest value before the next pass, given outside the hand-over's scope, where what the
// value asks for (a clean switch) is asked for.
TEST_F(HandOver, AHostChangeDuringItsOwnTreeWriteIsNotOverwrittenInTheNodes)
{
    HandOverProcessor processor;
    stopTimerPass(processor);
    double nodeValue = 0.0;
    bool writtenInsideTheHandOver = false;
    // The host's thread below is joined before the tree's thread goes on: no lock needed.
    const auto writeNode = [&](double v) {
        nodeValue = v;
        writtenInsideTheHandOver = processor.isApplyingHostChangesOnThisThread();
    };
    processor.gainParam->setHostAction(writeNode);

    // A controller's tree callback: the host's thread changes the parameter again just before the
    // callback passes the tree's value to the node.
    struct Controller : juce::ValueTree::Listener
    {
        std::function<void(double)> onWrite;
        void valueTreePropertyChanged(juce::ValueTree& t, const juce::Identifier& p) override
        {
            if (p == gain)
                onWrite(static_cast<double>(t.getProperty(p)));
        }
    } controller;
    bool hostMoved = false;
    controller.onWrite = [&](double v) {
        if (! hostMoved)
        {
            hostMoved = true;
            std::thread([&processor] { processor.gainParam->setValue(0.9f); }).join();
        }
        writeNode(v);
    };
    juce::ValueTree controllerView(processor.node);
    controllerView.addListener(&controller);

    processor.gainParam->setValue(0.4f);
    processor.timerCallback();
    ASSERT_TRUE(hostMoved);
    EXPECT_DOUBLE_EQ(static_cast<double>(processor.node[gain]), static_cast<double>(0.4f * 10.0f));
    EXPECT_DOUBLE_EQ(nodeValue, static_cast<double>(0.9f * 10.0f)) << "the older tree value overwrote the host's";
    EXPECT_FALSE(writtenInsideTheHandOver);

    processor.timerCallback();
    EXPECT_DOUBLE_EQ(static_cast<double>(processor.node[gain]), static_cast<double>(0.9f * 10.0f));
    EXPECT_DOUBLE_EQ(nodeValue, static_cast<double>(0.9f * 10.0f));
    controllerView.removeListener(&controller);
}

TEST_F(HandOver, ConcurrentHostChangesAreNeverLost)
{
    HandOverProcessor processor;
    stopTimerPass(processor);
    dvfx::HostParam* params[] = { processor.gainParam, processor.mixParam, processor.driveParam };
    const juce::Identifier ids[] = { gain, mix, drive };

    constexpr int changes = 20000;
    std::atomic<bool> go { false };
    std::vector<std::thread> automation;
    for (int t = 0; t < 3; ++t)
    {
        automation.emplace_back([&, t] {
            while (! go.load())
                std::this_thread::yield();
            for (int i = 1; i <= changes; ++i)
                params[t]->setValue(static_cast<float>(i % 100) / 100.0f);
            params[t]->setValue(0.125f * static_cast<float>(t + 1)); // the final value
        });
    }
    go = true;
    for (int tick = 0; tick < 300; ++tick)
        processor.timerCallback();
    for (auto& thread : automation)
        thread.join();
    processor.timerCallback();

    for (int t = 0; t < 3; ++t)
        EXPECT_DOUBLE_EQ(static_cast<double>(processor.node[ids[t]]), 1.25 * (t + 1)) << ids[t].toString();
    EXPECT_EQ(processor.pendingCount(), 0u);
}

} // namespace
