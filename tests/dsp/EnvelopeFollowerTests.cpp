/*
 * Checks an envelope follower node by feeding it synthetic signals and comparing output, latency
 * and peak read-out with values worked out by hand. Follower connects, prepares and drives one
 * node; its run() cuts a signal into blocks and joins the outputs, and the node's state carries on
 * from one call to the next. Modes are set by number: 0 is peak, 1 RMS, 2 the transient gate and 3
 * a scaled copy of the input. In peak and RMS mode the expected output is the level in dB above
 * the threshold times 0.025, resting on the node's default threshold of -40 dB.
 */
#include "core/AllocationCounter.h"
#include "dvfx/dsp/EnvelopeFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using dvfx::EnvFollowerProc;

namespace
{
struct Follower
{
    explicit Follower(double rate = 44100.0, int block = 512, AudioProcessorGraphTS* graph = nullptr) : node(graph), blockSize(block)
    {
        // Pins are only marked here and take effect with the commit. A node with no committed
        // output leaves its block untouched, as the metering test shows, so this has to come
        // before any audio.
        node.markInputPinPending(0);
        node.markOutputPinPending(0);
        node.commitPendingPins();
        node.prepareToPlay(rate, block);
    }

    // Runs `total` samples of a signal through the node; returns the output.
    std::vector<double> run(const std::function<double(int)>& signal, int total, int from = 0)
    {
        std::vector<double> out;
        juce::MidiBuffer midi;
        // The last block is shorter when total is not a multiple of blockSize: 1500 samples in
        // blocks of 512 run as 512, 512 and 476. `from` shifts only the signal's index, so a later
        // call can continue an earlier one.
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min(blockSize, total - start);
            juce::AudioBuffer<double> b(2, n);
            b.clear();
            for (int i = 0; i < n; ++i)
                b.setSample(0, i, signal(from + start + i));
            node.processBlock(b, midi);
            out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + n);
        }
        return out;
    }

    EnvFollowerProc node;
    int blockSize;
};

double constant(double v, int)
{
    return v;
}
} // namespace

TEST(EnvFollowerTest, FullScaleSineInPeakModeSettlesAtOne)
{
    Follower f;
    EXPECT_EQ(f.node.getName(), "dynamics");
    // A period of 100 samples lands exactly on +1 and -1 (samples 25 and 75), so the true peak is
    // 0 dB. That is 40 dB above the threshold, and 40 * 0.025 = 1.0.
    const auto out = f.run([](int i) { return std::sin(2.0 * M_PI * i / 100.0); }, 44100);
    // The first half second is left out, as the detector is still settling there.
    for (size_t i = 22050; i < out.size(); ++i)
        ASSERT_NEAR(out[i], 1.0, 1e-4) << i;
}

TEST(EnvFollowerTest, LevelAboveThresholdThroughKneeAndRange)
{
    // A constant level L dB in peak mode gives x = L - threshold above it; output by knee and range.
    struct Case
    {
        double levelDb, kneeDb, rangeDb;
        double expected;
    };
    // Output per dB above the threshold: 40 dB make 1.0.
    const double s = 0.025;
    // The knee reaches half its width to either side of the threshold. With a 10 dB knee, x = -3
    // gives (2)^2 * 0.05 = 0.2 dB, and at x = 5 the curve gives 5 dB, where it meets the straight
    // line.
    const Case cases[] = {
        { -20.0, 10.0, 60.0, 20.0 * s },             // well above the knee
        { -40.0, 10.0, 60.0, 25.0 * (0.5 / 10) * s },  // at the threshold: (0 + 5)^2 * q
        { -43.0, 10.0, 60.0, 4.0 * (0.5 / 10) * s },   // inside the knee: (-3 + 5)^2 * q
        { -46.0, 10.0, 60.0, 0.0 },                    // below the knee
        { -39.0, 0.0, 60.0, 1.0 * s },                 // hard corner
        { -41.0, 0.0, 60.0, 0.0 },
        { 0.0, 10.0, 20.0, 20.0 * s },                 // capped by the range
        { 0.0, 10.0, 60.0, 40.0 * s },                 // 60 is unlimited
        { -200.0, 10.0, 60.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        // A fresh node per case keeps the level of one case from leaking into the next.
        Follower f;
        f.node.setParameter(EnvFollowerProc::kneeDb, c.kneeDb);
        f.node.setParameter(EnvFollowerProc::rangeDb, c.rangeDb);
        const double v = std::pow(10.0, c.levelDb / 20.0);
        const auto out = f.run([v](int i) { return constant(v, i); }, 4096);
        EXPECT_NEAR(out.back(), c.expected, 2e-5) << c.levelDb << " dB, knee " << c.kneeDb << ", range " << c.rangeDb;
    }
}

TEST(EnvFollowerTest, SilenceGivesZeroInEveryMode)
{
    for (const int mode : { 0, 1, 2, 3 })
    {
        Follower f;
        f.node.setParameter(EnvFollowerProc::mode, mode);
        // Silence has no finite level in dB, so the result must come out as an exact zero, not as
        // minus infinity or a tiny residue.
        for (const double v : f.run([](int) { return 0.0; }, 2048))
            ASSERT_EQ(v, 0.0) << mode;
    }
}

TEST(EnvFollowerTest, ThruModeScalesTheInputOnly)
{
    Follower f;
    f.node.setParameter(EnvFollowerProc::mode, 3);
    f.node.setParameter(EnvFollowerProc::amount, 2.5);
    // Threshold and attack are moved away from their defaults to show that neither touches the
    // output in this mode.
    f.node.setParameter(EnvFollowerProc::thresholdDb, 0.0);
    f.node.setParameter(EnvFollowerProc::attackMs, 50.0);
    const auto signal = [](int i) { return 0.3 * std::sin(0.01 * i); };
    const auto out = f.run(signal, 1500);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], 2.5 * signal(static_cast<int>(i)), 1e-12);
}

TEST(EnvFollowerTest, LookAheadLatencyAndDetectorDelay)
{
    struct Case
    {
        double rate, lookaheadMs;
        int latency, detectorDelay;
    };
    // Latency is 50 ms rounded up to whole samples, whatever the look-ahead, except that a
    // look-ahead of 0 gives none. The detector delay is what the look-ahead leaves of it: 2205 -
    // 441 = 1764 at 44100 Hz. At 44100.5 Hz, 2205.025 rounds up to 2206 and the delay to 1765.
    const Case cases[] = {
        { 44100.0, 50.0, 2205, 0 },   { 44100.0, 10.0, 2205, 1764 }, { 44100.0, 0.0, 0, 0 },
        { 44100.5, 10.0, 2206, 1765 }, { 48000.0, 20.0, 2400, 1440 }, { 44100.0, 80.0, 2205, 0 },  // beyond 50 ms: no negative delay
    };
    for (const auto& c : cases)
    {
        AudioProcessorGraphTS graph(nullptr, c.rate);
        Follower f(c.rate, 512, &graph);
        f.node.setParameter(EnvFollowerProc::mode, 3);
        f.node.setParameter(EnvFollowerProc::lookaheadMs, c.lookaheadMs);
        // Thru mode passes the delayed detector input straight on, so the place of the single 1.0
        // in the output is the detector delay.
        const auto out = f.run([](int i) { return i == 0 ? 1.0 : 0.0; }, 4096);
        EXPECT_EQ(f.node.getLatencySamples(), c.latency) << c.rate << " " << c.lookaheadMs;
        EXPECT_EQ(graph.isLatencyChangeRequested(), c.latency != 0);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], static_cast<int>(i) == c.detectorDelay ? 1.0 : 0.0) << c.rate << " " << c.lookaheadMs << " sample " << i;
    }
}

TEST(EnvFollowerTest, TransientGateOpensOnAStepAndClosesOnASteadySignal)
{
    Follower f;
    f.node.setParameter(EnvFollowerProc::mode, 2);
    // Without a release time the final zero depends on the gate closing, not on a decay that is
    // still running.
    f.node.setParameter(EnvFollowerProc::releaseMs, 0.0);
    const auto out = f.run([](int i) { return i < 1000 ? 0.0 : 0.5; }, 44100);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], 0.0);
    EXPECT_GT(out[1001], 0.5);  // open at once: about 34 dB above the threshold
    EXPECT_EQ(out.back(), 0.0);  // closed once the slow smoother has caught up
}

TEST(EnvFollowerTest, RmsLevelIsKeptThroughWindowChangesAndAZeroWindow)
{
    Follower f;
    f.node.setParameter(EnvFollowerProc::mode, 1);
    f.node.setParameter(EnvFollowerProc::releaseMs, 0.0);
    const auto sine = [](int i) { return std::sin(2.0 * M_PI * i / 441.0); };  // windows are whole periods
    const double expected = (20.0 * std::log10(std::sqrt(0.5)) + 40.0) * 0.025;  // rms of a unit sine
    auto out = f.run(sine, 8820);
    EXPECT_NEAR(out.back(), expected, 1e-4);

    // At 44100 Hz, 10, 20 and 100 ms are 441, 882 and 4410 samples: 1, 2 and 10 periods, so the
    // RMS has no ripple. The 2000 ms window is longer than the one-second run, so it is checked
    // only for finite values, as is the zero window. Every run starts at a multiple of 441, which
    // keeps the sine's phase continuous.
    for (const double ms : { 100.0, 10.0, 0.0, 2000.0, 20.0 })
    {
        f.node.setParameter(EnvFollowerProc::windowMs, ms);
        out = f.run(sine, 4410 * 10, 8820);
        for (const double v : out)
            ASSERT_TRUE(std::isfinite(v)) << ms;
        if (ms >= 10.0 && ms <= 100.0)
        {
            EXPECT_NEAR(out.back(), expected, 1e-4) << ms;
        }
    }
}

TEST(EnvFollowerTest, MonoSumOfTheSecondInputWhenConnected)
{
    for (const bool second : { false, true })
    {
        EnvFollowerProc node(nullptr);
        node.markInputPinPending(0);
        if (second)
            node.markInputPinPending(1);
        node.markOutputPinPending(0);
        node.commitPendingPins();
        node.setParameter(EnvFollowerProc::mode, 3);
        node.prepareToPlay(44100.0, 64);
        juce::AudioBuffer<double> b(2, 64);
        juce::FloatVectorOperations::fill(b.getWritePointer(0), 0.2, 64);
        // Channel 1 is filled in both passes, so the pin alone decides: (0.2 + 0.6) / 2 = 0.4 with
        // it, 0.2 without it.
        juce::FloatVectorOperations::fill(b.getWritePointer(1), 0.6, 64);
        juce::MidiBuffer midi;
        node.processBlock(b, midi);
        EXPECT_NEAR(b.getSample(0, 10), second ? 0.4 : 0.2, 1e-12);
    }
}

TEST(EnvFollowerTest, PeakReadOutAndMetering)
{
    EnvFollowerProc node(nullptr);
    node.prepareToPlay(44100.0, 64);
    juce::MidiBuffer midi;
    const auto block = [&](double v) {
        juce::AudioBuffer<double> b(2, 64);
        juce::FloatVectorOperations::fill(b.getWritePointer(0), v, 64);
        b.setSample(0, 5, -v);
        node.processBlock(b, midi);
        return b.getSample(0, 0);
    };

    // Without a connected output and without metering the block is left alone.
    EXPECT_EQ(block(0.5), 0.5);
    EXPECT_EQ(node.getParameterValue(EnvFollowerProc::peakReadout), 0.0);

    // Metering makes the node process although no output is connected. The peak holds the largest
    // value since the last read-out, so 0.5 survives the quieter block, and only the block after
    // the read lowers it to 0.25.
    node.setMeteringRequested(true);
    block(0.5);
    block(0.25);
    EXPECT_NEAR(node.readPeak(), 0.5, 1e-12);
    block(0.25);
    EXPECT_NEAR(node.readPeak(), 0.25, 1e-12);  // replaced after the read-out
    node.setParameter(EnvFollowerProc::peakReadout, 9.0);  // the read-out is the node's own
    EXPECT_NEAR(node.getParameterValue(EnvFollowerProc::peakReadout), 0.25, 1e-12);
}

// A block longer than the prepared size gives in every mode what the same samples give in blocks
// of the prepared size, the block's peak included, and allocates nothing.
TEST(EnvFollowerTest, BlocksLongerThanPreparedMatchPreparedBlocksWithoutAllocating)
{
    constexpr int prepared = 256, n = 5000;
    // Bursts of a tone with silence between them, so that the transient gate opens and closes.
    const auto signal = [](int i) { return (i / 700) % 2 == 0 ? 0.8 * std::sin(0.05 * i) : 0.01 * std::sin(0.05 * i); };

    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE(mode);
        Follower inBlocks(48000.0, prepared), inOne(48000.0, prepared);
        for (auto* f : { &inBlocks, &inOne })
        {
            f->node.setParameter(EnvFollowerProc::mode, mode);
            f->node.setParameter(EnvFollowerProc::attackMs, 2.0);
            f->node.setParameter(EnvFollowerProc::lookaheadMs, 3.0);
            // Both nodes get the same parameters and a second prepare before any audio, which
            // leaves the block length as the only difference between them.
            f->node.prepareToPlay(48000.0, prepared);
        }
        const auto expected = inBlocks.run(signal, n);

        juce::AudioBuffer<double> block(2, n);
        block.clear();
        for (int i = 0; i < n; ++i)
            block.setSample(0, i, signal(i));
        juce::MidiBuffer midi;
        {
            // The counter's scope holds nothing but the long block, so the buffers the test itself
            // builds are not counted.
            const fwtest::AllocationCounter count;
            inOne.node.processBlock(block, midi);
            if (fwtest::AllocationCounter::isAvailable())
            {
                EXPECT_EQ(count.count(), 0u);
            }
        }
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(block.getSample(0, i), expected[(size_t) i]) << i;
        // Neither peak has been read before, so inBlocks holds its maximum over all 20 blocks,
        // which must equal the peak of the single long one.
        EXPECT_EQ(inOne.node.readPeak(), inBlocks.node.readPeak());
    }
}
