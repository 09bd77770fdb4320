#include "dvfx/shapers/AdaaSignalRange.h"

#include <gtest/gtest.h>

#include <cmath>

using dvfx::updateSignalRange;

namespace
{
juce::AudioBuffer<double> block (std::initializer_list<std::initializer_list<double>> channels)
{
    juce::AudioBuffer<double> b ((int) channels.size(), (int) channels.begin()->size());
    int ch = 0;
    for (const auto& c : channels)
    {
        int i = 0;
        for (double v : c)
            b.setSample (ch, i++, v);
        ++ch;
    }
    return b;
}
} // namespace

TEST (SignalRange, FirstBlockAfterResetReplacesLaterBlocksWiden)
{
    bool reset = true;
    double lo = -5.0, hi = 5.0; // stale values from before the reset

    auto a = block ({ { 0.2, 0.5, 0.3 }, { -0.1, 0.4, 0.0 } });
    updateSignalRange (a, reset, lo, hi);
    EXPECT_FALSE (reset);
    EXPECT_EQ (lo, -0.1);
    EXPECT_EQ (hi, 0.5);

    auto b = block ({ { 0.1, 0.9, 0.2 }, { 0.3, 0.3, 0.3 } });
    updateSignalRange (b, reset, lo, hi);
    EXPECT_EQ (lo, -0.1);
    EXPECT_EQ (hi, 0.9);

    // A positive-only block after a reset: the range is that block's, not widened to 0.
    reset = true;
    auto c = block ({ { 0.6, 0.7 }, { 0.65, 0.8 } });
    updateSignalRange (c, reset, lo, hi);
    EXPECT_EQ (lo, 0.6);
    EXPECT_EQ (hi, 0.8);
}

TEST (SignalRange, ClearBufferCountsAsZero)
{
    juce::AudioBuffer<double> silent (2, 16);
    silent.clear();
    bool reset = true;
    double lo = 3.0, hi = 4.0;
    updateSignalRange (silent, reset, lo, hi);
    EXPECT_EQ (lo, 0.0);
    EXPECT_EQ (hi, 0.0);

    auto loud = block ({ { -0.5, 0.25 } });
    updateSignalRange (loud, reset, lo, hi);
    EXPECT_EQ (lo, -0.5);
    EXPECT_EQ (hi, 0.25);

    juce::AudioBuffer<double> none;
    updateSignalRange (none, reset, lo, hi);
    EXPECT_EQ (lo, -0.5);
    EXPECT_EQ (hi, 0.25);
}

// Every length and every position of the extremes: the smallest and the largest sample are found
// wherever they sit (head, the stretches taken eight at a time, the tail).
TEST (SignalRange, ExtremesAreFoundAtEveryPositionAndLength)
{
    for (int n = 1; n <= 40; ++n)
        for (int at = 0; at < n; ++at)
        {
            juce::AudioBuffer<double> b (1, n);
            for (int i = 0; i < n; ++i)
                b.setSample (0, i, 0.25 * std::sin (0.7 * i));
            b.setSample (0, (at + 1) % n, -2.0);
            b.setSample (0, at, 3.0); // n = 1: the one sample is both
            bool reset = true;
            double lo = 0.0, hi = 0.0;
            updateSignalRange (b, reset, lo, hi);
            EXPECT_EQ (hi, 3.0) << "n " << n << " at " << at;
            EXPECT_EQ (lo, n == 1 ? 3.0 : -2.0) << "n " << n << " at " << at;
        }
}
