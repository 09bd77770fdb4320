/*
 * Feeds display nodes a sine by hand and calls the controllers' update() where the product has a
 * timer pass, then checks what lands in the value tree. ScopeRig gives a capture node and a period
 * detector the same signal and keeps a running sample position, so the clock moves forward across
 * recordings. AnalyzerRig holds four spectrum taps. Input pins have to be connected before a node
 * is fed, and a tap learns of its switch in update(), so spectrum tests update, feed and update
 * again. Oscilloscope points are read under the controller's lock.
 */
#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/dsp/FrequencyAnalyzerProc.h"
#include "dvfx/dsp/SignalDisplayProc.h"
#include "dvfx/dsp/WavelengthDetectProc.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FrequencyAnalyzerController.h"
#include "product/processor/OscilloscopeController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{

namespace ids = dvfx::ids;

constexpr double rate = 44100.0;

// Feeds blocks of a 441 Hz sine (period 100 samples) to a node, the graph's block time following
// the samples from `startSample` on.
void feed(AudioProcessorGraphTS& graph, juce::AudioProcessor& node, int numChannels, int64_t startSample, int numBlocks,
          int blockSize = 512, double amplitude = 0.8)
{
    juce::AudioBuffer<double> buffer(numChannels, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        // The cast comes before the multiplication, so long runs are counted in 64 bits.
        const int64_t t0 = startSample + (int64_t) b * blockSize;
        // The buffer is refilled for each block because processing works in place. The phase comes
        // from the absolute sample number, so blocks join without a jump: the second block of 512
        // starts at sample 512, which is 12 samples into a period.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(c, i, amplitude * std::sin(2.0 * M_PI * (double) (t0 + i) / 100.0));
        // Set before the block is processed, so the node finds the time of the block's first
        // sample.
        graph.setBlockTime((double) t0 / rate);
        node.processBlock(buffer, midi);
    }
}

// Replaces the input pins instead of adding to them: pins from an earlier call are cleared, the
// new ones are marked, and the commit hands them over together.
template <typename Node>
void connectOnly(Node& node, std::initializer_list<int> channels)
{
    node.clearAllPins();
    for (int c : channels)
        node.markInputPinPending(c);
    node.commitPendingPins();
}

struct ScopeRig
{
    ScopeRig()
    {
        scope.prepareToPlay(rate, 512);
        detector.prepareToPlay(rate, 512);
        controller.captureNode = &scope;
        controller.periodDetector = &detector;
        // Comes after both node pointers are set, since the setup and the later property changes
        // act on these nodes.
        controller.setupData(tree, [this] { ++routing; });
        // The read-out runs, as in the timer pass while the oscilloscope is shown.
        controller.update();
    }

    // Records `blocks` blocks into the captures whose input pins are given; the detector listens
    // to the same signal.
    void record(std::initializer_list<int> pins, int blocks)
    {
        // In the pin lists used below, pin 0 feeds capture 0, pin 4 capture 2 and pin 6 capture 3,
        // so the first pin of capture k is 2k.
        connectOnly(scope, pins);
        feed(graph, scope, 8, position, blocks);
        connectOnly(detector, { 0 });
        feed(graph, detector, 2, position, blocks);
        // Advanced after both nodes were fed, so that they hear identical samples at identical
        // block times.
        position += (int64_t) blocks * 512;
    }

    double timestamp() const { return (double) tree.getProperty(ids::timestamp); }

    AudioProcessorGraphTS graph { nullptr, rate };
    dvfx::SignalDisplayProc scope { &graph };
    dvfx::WavelengthDetectProc detector { &graph };
    juce::ValueTree tree { ids::signaldisplay };
    // Declared after the nodes and the tree, so it is destroyed while they still exist.
    dvfx::OscilloscopeController controller;
    int routing = 0;
    int64_t position = 0;
};

TEST(OscilloscopeController, SetupWritesDefaultsAndRaisesOneRoutingRequestPerSwitch)
{
    ScopeRig rig;
    // Still the default although the rig has already run one pass: the output capture is on but
    // has recorded nothing, so there is nothing to publish.
    EXPECT_EQ(rig.timestamp(), -1.0);
    EXPECT_FALSE((bool) rig.tree.getProperty(ids::preenabled));
    EXPECT_TRUE((bool) rig.tree.getProperty(ids::postenabled));
    EXPECT_FALSE((bool) rig.tree.getProperty(ids::envenabled));
    EXPECT_FALSE((bool) rig.tree.getProperty(ids::env2enabled));
    EXPECT_EQ((double) rig.tree.getProperty(ids::duration), 0.1);
    EXPECT_EQ((double) rig.tree.getProperty(ids::yscale), 1.0);
    // One request for each of the four switches; duration and y scale add none.
    EXPECT_EQ(rig.routing, 4);
    EXPECT_TRUE(rig.detector.isEnabled());

    // Capture numbering: 0 follower A, 1 follower B, 2 input, 3 output.
    const std::pair<juce::Identifier, int> switches[] { { ids::envenabled, 0 }, { ids::env2enabled, 1 },
                                                        { ids::preenabled, 2 }, { ids::postenabled, 3 } };
    for (const auto& [property, capture] : switches)
    {
        // Toggling from the current state covers both directions: the output goes from on to off,
        // the other three from off to on.
        const bool was = rig.controller.isCaptureEnabled(capture);
        const int before = rig.routing;
        rig.tree.setProperty(property, ! was, nullptr);
        EXPECT_EQ(rig.controller.isCaptureEnabled(capture), ! was) << property.toString();
        EXPECT_EQ(rig.routing - before, 1) << property.toString();
    }
}

TEST(OscilloscopeController, PeriodDetectionBelowTwoTenthsOfASecond)
{
    ScopeRig rig;
    // The limit itself is excluded: 0.1999 detects, 0.2 does not. Expected results alternate, so a
    // duration that had no effect would fail the next check.
    const std::pair<double, bool> cases[] { { 0.1999, true }, { 0.2, false }, { 0.01, true }, { 3.0, false }, { 0.1, true } };
    for (const auto& [duration, active] : cases)
    {
        rig.tree.setProperty(ids::duration, duration, nullptr);
        EXPECT_EQ(rig.detector.isEnabled(), active) << duration;
    }
}

TEST(OscilloscopeController, ThePeriodDetectorListensOnlyWhileTheReadOutRuns)
{
    ScopeRig rig;
    // Sends three blocks (1536 samples) to the detector whether it is enabled or not, and tells
    // from its write position whether it took any.
    const auto detectorMoves = [&rig] {
        const int before = rig.detector.getDetector().getWritePosition();
        rig.record({ 6 }, 3);
        return rig.detector.getDetector().getWritePosition() != before;
    };
    ASSERT_TRUE(detectorMoves());

    // Not shown (or the editor closed): the detector takes no blocks, even when a shorter
    // duration asks for period sync meanwhile.
    rig.controller.stopReadOut();
    EXPECT_FALSE(rig.detector.isEnabled());
    EXPECT_FALSE(detectorMoves());
    rig.tree.setProperty(ids::duration, 0.05, nullptr);
    EXPECT_FALSE(detectorMoves());

    // Shown again: the next pass switches it on; a long duration keeps it off.
    rig.controller.update();
    EXPECT_TRUE(detectorMoves());
    rig.tree.setProperty(ids::duration, 1.0, nullptr);
    rig.controller.stopReadOut();
    rig.controller.update();
    EXPECT_FALSE(detectorMoves());
}

TEST(OscilloscopeController, SyncedWindowEndsAtTheOutputCapturesAlignedTime)
{
    ScopeRig rig;
    // Twenty blocks are 10240 samples, about 102 periods of the sine.
    rig.record({ 6, 7 }, 20);
    ASSERT_GT(rig.detector.getPeriod(), 1e-3); // the detector found the 100-sample period

    rig.controller.update();
    auto& output = rig.scope.getCapture(3);
    // The pass has handed the detected period to the capture. The expected value is about 2.27 ms,
    // and the tolerance of 1e-6 s is about 0.04 samples.
    EXPECT_NEAR(output.syncPeriod.load(), 100.0 / rate, 1e-6);
    EXPECT_EQ(rig.timestamp(), output.syncAnchor.load());
    // A cleared flag shows that the pass has read the capture.
    EXPECT_FALSE(output.newData.load());

    // Later windows end a whole number of signal periods after this one.
    const double first = rig.timestamp();
    // Seven blocks are 3584 samples or 35.84 periods. A window that simply followed the newest
    // sample would be 0.84 of a period off and fail the whole-number check.
    rig.record({ 6, 7 }, 7);
    rig.controller.update();
    // (The detector refines its period between the two passes, hence the tolerance.)
    const double periods = (rig.timestamp() - first) / output.syncPeriod.load();
    EXPECT_GT(periods, 1.0);
    EXPECT_NEAR(periods, std::round(periods), 1e-3);

    // getPoints returns a reference into the controller, so the lock is held for as long as the
    // points are read.
    const juce::ScopedLock lock(rig.controller.getLock());
    const auto& points = rig.controller.getPoints(3);
    ASSERT_FALSE(points.empty());
    EXPECT_LE(points.back().time, rig.timestamp() + 1e-9);
    // The window is 0.1 s long; 5 % and another 10 ms of slack allow points up to 0.115 s before
    // its end.
    EXPECT_GE(points.front().time, rig.timestamp() - 1.05 * 0.1 - 0.01);
}

TEST(OscilloscopeController, UnsyncedWindowEndsAtTheNewestSampleOfTheLastCaptureSwitchedOn)
{
    ScopeRig rig;
    // A duration of 0.2 s or more turns period sync off, so the window end is no longer moved to a
    // period boundary.
    rig.tree.setProperty(ids::duration, 0.5, nullptr);
    rig.tree.setProperty(ids::envenabled, true, nullptr);
    rig.record({ 0 }, 30); // follower A's capture first
    rig.record({ 6 }, 60); // then the output's, later on the clock

    rig.controller.update();
    const auto& output = rig.scope.getCapture(3);
    // The position is now 46080, so the newest sample is number 46079. latestTime lies one sample
    // period past the newest sample, which is why a period is subtracted.
    EXPECT_EQ(rig.timestamp(), output.latestTime.load() - output.getSamplePeriod());
    EXPECT_LT(rig.scope.getCapture(0).latestTime.load(), output.latestTime.load());
}

TEST(OscilloscopeController, NoSwitchOnWritesZeroAndReadsNothing)
{
    ScopeRig rig;
    rig.record({ 6 }, 10);
    rig.tree.setProperty(ids::postenabled, false, nullptr);
    rig.controller.update();
    // Zero, not the default -1, marks a pass that found no switch on.
    EXPECT_EQ(rig.timestamp(), 0.0);
    // The flag stays raised because nothing read the capture, although it holds ten blocks.
    EXPECT_TRUE(rig.scope.getCapture(3).newData.load());
    const juce::ScopedLock lock(rig.controller.getLock());
    EXPECT_TRUE(rig.controller.getPoints(3).empty());
}

TEST(OscilloscopeController, ACaptureThatNeverRecordedSuspendsPublishing)
{
    ScopeRig rig;
    rig.record({ 6 }, 20);
    rig.controller.update();
    const double published = rig.timestamp();
    ASSERT_GT(published, 0.0);

    // The input capture is switched on but the routing has not fed it yet.
    rig.tree.setProperty(ids::preenabled, true, nullptr);
    rig.record({ 6 }, 5);
    rig.controller.update();
    // Exactly the old value, even though the output capture received five more blocks: one enabled
    // capture without a recording holds back the whole display.
    EXPECT_EQ(rig.timestamp(), published);

    // Once it delivers points, publishing resumes.
    rig.record({ 4, 6 }, 20);
    rig.controller.update();
    EXPECT_GT(rig.timestamp(), published);
}

//==================================================================================================
struct AnalyzerRig
{
    AnalyzerRig()
    {
        for (size_t i = 0; i < taps.size(); ++i)
        {
            taps[i] = std::make_unique<dvfx::FrequencyAnalyzerProc>(&graph);
            taps[i]->prepareToPlay(rate, 512);
            controller.analyzers[i] = taps[i].get();
        }
        // Comes last because it passes the default resolution and decay on to the taps; one not
        // yet entered in the array would miss them.
        controller.setupData(tree, [this] { ++routing; });
    }

    AudioProcessorGraphTS graph { nullptr, rate };
    std::array<std::unique_ptr<dvfx::FrequencyAnalyzerProc>, 4> taps;
    juce::ValueTree tree { ids::analyzer };
    dvfx::FrequencyAnalyzerController controller;
    int routing = 0;
};

// Copies a published curve out of the tree as floats, so the result does not depend on later
// passes. A child that was never published gives an empty vector.
std::vector<float> curveOf(const juce::ValueTree& child)
{
    const auto* block = child.getProperty(ids::vd).getBinaryData();
    if (block == nullptr)
        return {};
    std::vector<float> values(block->getSize() / sizeof(float));
    std::memcpy(values.data(), block->getData(), block->getSize());
    return values;
}

TEST(FrequencyAnalyzerController, SetupWritesDefaultsRangesAndEmptyDataChildren)
{
    AnalyzerRig rig;
    auto& t = rig.tree;
    EXPECT_EQ((int) t.getProperty(ids::analyzertilt), 0);
    EXPECT_EQ((double) t.getProperty(ids::filterviewrange), 20.0);
    EXPECT_EQ((int) t.getProperty(ids::analyzerresolution), 1);
    EXPECT_EQ((double) t.getProperty(ids::analyzerdecay), 10.0);
    EXPECT_EQ(rig.routing, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rig.controller.isAnalyzerEnabled(i), i == 1) << i;

    const juce::Identifier children[] { ids::freqrange,     ids::gainrange,    ids::anlzdatapre,  ids::anlzdatapost,
                                        ids::anlzdatapre1,  ids::anlzdatapost1, ids::anlzdatadyna, ids::anlzdatadyna1,
                                        ids::anlzdatadynb, ids::anlzdatadynb1 };
    // The order matters as well as the number: the checks below address the two ranges as children
    // 0 and 1 and the curves as 2 to 9.
    ASSERT_EQ(t.getNumChildren(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(t.getChild(i).getType(), children[i]) << i;
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(t.getChild(i).getNumProperties(), 0) << i;
    EXPECT_EQ((double) t.getChild(0).getProperty(ids::min), 50.0);
    EXPECT_EQ((double) t.getChild(0).getProperty(ids::max), 15000.0);
    EXPECT_EQ((double) t.getChild(1).getProperty(ids::min), -80.0);
    EXPECT_EQ((double) t.getChild(1).getProperty(ids::max), 0.0);
    // This is the float 0.2 widened to double; a plain 0.2 would fail the exact comparison.
    EXPECT_EQ((double) t.getChild(1).getProperty(ids::minwidth), 0.20000000298023224);

    for (const auto& tap : rig.taps)
    {
        EXPECT_EQ(tap->getAnalyzer().getFFTSize(), 8192);
        EXPECT_EQ(tap->getAnalyzer().getDecayRate(), 10.0f);
    }
}

TEST(FrequencyAnalyzerController, ResolutionAndDecayReachEveryTap)
{
    AnalyzerRig rig;
    // The size is 4096 doubled once per step, so resolution 2 gives 16384. Values outside 0 to 3
    // are clamped: 7 acts as 3 and -2 as 0.
    const std::pair<int, int> sizes[] { { 0, 4096 }, { 1, 8192 }, { 2, 16384 }, { 3, 32768 }, { 7, 32768 }, { -2, 4096 } };
    for (const auto& [resolution, size] : sizes)
    {
        rig.tree.setProperty(ids::analyzerresolution, resolution, nullptr);
        for (const auto& tap : rig.taps)
            EXPECT_EQ(tap->getAnalyzer().getFFTSize(), size) << resolution;
    }
    for (const double decay : { 0.0, 3.5, 60.0 })
    {
        rig.tree.setProperty(ids::analyzerdecay, decay, nullptr);
        for (const auto& tap : rig.taps)
            EXPECT_EQ(tap->getAnalyzer().getDecayRate(), (float) decay);
    }
}

TEST(FrequencyAnalyzerController, UpdatePublishesOnlySwitchedOnTapsAsFourHundredLevels)
{
    AnalyzerRig rig;
    auto& pre = *rig.taps[0];
    auto& post = *rig.taps[1];
    connectOnly(pre, { 0 });
    connectOnly(post, { 0 });

    // Post on (the default) hears a sine; pre is off although its input carries signal. The first
    // pass hands the switches to the taps.
    rig.controller.update();
    // 200 blocks are 102400 samples, 12.5 times the default transform length of 8192.
    feed(rig.graph, post, 2, 0, 200);
    feed(rig.graph, pre, 2, 0, 200);
    rig.controller.update();

    const auto curve = curveOf(rig.tree.getChildWithName(ids::anlzdatapost));
    // 1600 bytes are 400 floats of four bytes.
    ASSERT_EQ(curve.size() * sizeof(float), 1600u);
    // Besides the floor of -200 dB this catches NaN, for which the comparison is false.
    for (const float v : curve)
        ASSERT_GE(v, -200.0f);
    EXPECT_TRUE(rig.tree.getChildWithName(ids::anlzdatapost).hasProperty(ids::timestamp));
    EXPECT_FALSE(rig.tree.getChildWithName(ids::anlzdatapre).hasProperty(ids::vd));
    EXPECT_FALSE(pre.getAnalyzer().isEnabled());

    // A faint signal (-140 dB) on a switched-on tap: still 1600 bytes and nothing below -200 dB.
    rig.tree.setProperty(ids::analyzerpreenabled, true, nullptr);
    rig.controller.update(); // hands the switch to the tap
    // Starts at sample 102400, where the first feed ended, so the block time does not jump back.
    feed(rig.graph, pre, 2, 200 * 512, 200, 512, 1.0e-7);
    rig.controller.update();
    const auto quiet = curveOf(rig.tree.getChildWithName(ids::anlzdatapre));
    ASSERT_EQ(quiet.size(), 400u);
    for (const float v : quiet)
        ASSERT_GE(v, -200.0f);
}

} // namespace
