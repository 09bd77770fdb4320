/*
 * Drives a mixer node with no graph behind it and checks that its stereo output is the cross-fade
 * direct * (1 - m) + shaped * m. MixerHarness feeds it test signals that depend only on the
 * absolute sample index, so a test can compute the expected value of any output sample. Gain ramps
 * lie between a setting and the sound, so tests of the steady mix run one block first and judge
 * the next.
 */
#include "dvfx/shapers/NLPassthroughMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using dvfx::NLPassthroughMixerProc;

struct MixerHarness
{
    explicit MixerHarness(double mix, double fs = 44100.0, int block = 512)
    {
        // There is no graph to connect the node, so its pins are marked and committed here. The
        // mix is set before prepareToPlay; the first block then runs at that value with only the
        // gain ramps to wait for.
        for (int ch = 0; ch < 4; ++ch)
            node.markInputPinPending(ch);
        node.markOutputPinPending(0);
        node.commitPendingPins();
        node.setParameter(0, mix);
        node.prepareToPlay(fs, block);
    }

    static double direct(int i) { return std::sin(0.01 * i); }
    static double shaped(int i) { return 0.5 * std::cos(0.033 * i) + 0.1; }

    // One block of n samples starting at sample `at`; gives channels 0 and 1.
    std::pair<std::vector<double>, std::vector<double>> block(int at, int n)
    {
        juce::AudioBuffer<double> buf(5, n);
        buf.clear();
        for (int i = 0; i < n; ++i)
        {
            // The right channels are the left ones negated, so swapped sides show as a wrong sign.
            // `at` only positions the signals; the node's ramps simply run on from the previous
            // call.
            buf.setSample(0, i, direct(at + i));
            buf.setSample(1, i, -direct(at + i));
            buf.setSample(2, i, shaped(at + i));
            buf.setSample(3, i, -shaped(at + i));
        }
        juce::MidiBuffer midi;
        node.processBlock(buf, midi);
        std::vector<double> l((size_t) n), r((size_t) n);
        for (int i = 0; i < n; ++i)
            l[(size_t) i] = buf.getSample(0, i), r[(size_t) i] = buf.getSample(1, i);
        return { l, r };
    }

    NLPassthroughMixerProc node { nullptr };
};

// The gains start at 0 and rise linearly over 10 ms, 441 samples here. Sample i has gain (i + 1) /
// 441, which is 1/441 at i = 0 and 1 at i = 440, so from 441 on the shaped input must come through
// bit for bit.
TEST(NLPassthroughMixer, FirstBlockFadesInFromSilenceOver441Samples)
{
    MixerHarness h(1.0);
    const auto [l, r] = h.block(0, 600);
    for (int i = 0; i < 441; ++i)
        ASSERT_NEAR(l[(size_t) i], MixerHarness::shaped(i) * (i + 1) / 441.0, 1e-12) << i;
    for (int i = 441; i < 600; ++i)
        ASSERT_EQ(l[(size_t) i], MixerHarness::shaped(i));
    EXPECT_EQ(r[599], -MixerHarness::shaped(599));
}

TEST(NLPassthroughMixer, OutputIsTheLinearCrossFade)
{
    struct Case
    {
        double setting, m;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Settings outside 0 to 1 are clamped, and NaN acts as 0, which is direct only.
    for (const auto& c : { Case { 0.0, 0.0 }, Case { 1.0, 1.0 }, Case { 0.5, 0.5 }, Case { 0.25, 0.25 }, Case { 1.7, 1.0 },
                           Case { -0.3, 0.0 }, Case { nan, 0.0 } })
    {
        MixerHarness h(c.setting);
        h.block(0, 512);
        const auto [l, r] = h.block(512, 300);
        for (int i = 0; i < 300; ++i)
        {
            const double expected = MixerHarness::direct(512 + i) * (1.0 - c.m) + MixerHarness::shaped(512 + i) * c.m;
            ASSERT_NEAR(l[(size_t) i], expected, 1e-12) << c.setting;
            ASSERT_NEAR(r[(size_t) i], -expected, 1e-12) << c.setting;
        }
    }
}

// With both gain ramps finished, each output sample is the direct sample scaled by its gain (1 - m)
// plus the shaped sample scaled by its gain (m), each product rounded and then the sum, to the
// last bit (a pair with a gain of exactly 1 passes unchanged).
TEST(NLPassthroughMixer, SteadyMixIsTheRoundedSumOfTheScaledPairsBitForBit)
{
    for (const double m : { 0.0, 1.0, 0.3, 0.71 })
    {
        MixerHarness h(m);
        h.block(0, 512);
        const auto [l, r] = h.block(512, 257);
        ASSERT_EQ(h.node.getDirectGain().remaining, 0.0);
        ASSERT_NEAR(h.node.getShapedGain().currentGain, m, 1e-7);
        for (int i = 0; i < 257; ++i)
        {
            const double d = MixerHarness::direct(512 + i), s = MixerHarness::shaped(512 + i);
            // The gains are read from the node because they match m only to within 1e-7, too
            // coarse for a bit-exact comparison.
            const double scaledDirect = d * h.node.getDirectGain().currentGain, scaledShaped = s * h.node.getShapedGain().currentGain;
            ASSERT_EQ(l[(size_t) i], scaledDirect + scaledShaped) << m << " " << i;
            ASSERT_EQ(r[(size_t) i], -scaledDirect - scaledShaped) << m << " " << i;
        }
    }
}

// A new mix value arrives through the slot's 0.05 s ramp; each step restarts the 10 ms gain ramps,
// and once both have finished the output is the new cross-fade.
TEST(NLPassthroughMixer, NewMixValueGlidesToTheNewCrossFade)
{
    MixerHarness h(0.0);
    h.block(0, 512);
    h.node.setParameter(0, 1.0);
    const auto [l, r] = h.block(512, 512);
    EXPECT_NEAR(l[0], MixerHarness::direct(512), 1e-3); // still mostly direct
    EXPECT_GT(h.node.getShapedGain().targetGain, 0.0);
    EXPECT_LT(h.node.getShapedGain().targetGain, 0.5);
    // The parameter ramp takes 2205 samples at 44.1 kHz and the last gain ramp 441 more, 2646 in
    // all; these eight blocks and the one above make 4608.
    for (int at = 1024; at < 1024 + 512 * 8; at += 512)
        h.block(at, 512);
    EXPECT_EQ(h.node.getShapedGain().currentGain, 1.0);
    EXPECT_EQ(h.node.getDirectGain().currentGain, 0.0);
}

TEST(NLPassthroughMixer, SettingsToMix)
{
    struct Case
    {
        double percent;
        bool soloDirect, soloShaped;
        double m;
    };
    // One solo alone overrides the percentage: direct gives 0, shaped gives 1. Both together
    // cancel out, so 30 percent stays 0.3.
    for (const auto& c : { Case { 30, false, false, 0.3 }, Case { 30, true, true, 0.3 }, Case { 30, true, false, 0.0 },
                           Case { 30, false, true, 1.0 }, Case { 150, false, false, 1.0 }, Case { -5, false, false, 0.0 } })
        EXPECT_DOUBLE_EQ(NLPassthroughMixerProc::mixForSettings(c.percent, c.soloDirect, c.soloShaped), c.m);
}

TEST(NLPassthroughMixer, RampLengthFollowsTheSampleRate)
{
    // The length is 10 ms in whole samples: at 150 Hz, 1.5 becomes 1.
    for (auto [fs, len] : { std::pair { 44100.0, 441.0 }, { 48000.0, 480.0 }, { 150.0, 1.0 } })
    {
        MixerHarness h(0.5, fs);
        EXPECT_EQ(h.node.getDirectGain().length, len) << fs;
    }
}

} // namespace
