/*
 * Checks a sliding maximum, a running RMS, an attack and release smoother and a fast
 * gain-to-decibel conversion against hand-worked numbers, brute-force sums and closed forms. The
 * three detectors overwrite the block they are given and carry their state into the next call, so
 * a test that compares with the input copies it first. Window changes are made between blocks on a
 * detector that already holds samples. Random input comes from fixed seeds, so a failure repeats.
 */
#include "dvfx/dsp/EnvelopeDetectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <vector>

using dvfx::AttackReleaseSmoother;
using dvfx::RunningRms;
using dvfx::SlidingMaximum;

TEST(SlidingMaximumTest, WindowOfFourOnEmptyStacks)
{
    SlidingMaximum m;
    m.setWindow(4);
    std::vector<double> x { 1, 5, 2, 0, 0, 0, 0, 0 };
    m.process(x.data(), static_cast<int>(x.size()));
    // A window of 4 spans five samples, the current one and the four before it: the 5 at index 1
    // still wins at index 5, and the 2 takes over at index 6. The first output is 1 because only
    // samples already fed count.
    EXPECT_EQ(x, (std::vector<double> { 1, 5, 5, 5, 5, 5, 2, 0 }));
}

TEST(SlidingMaximumTest, MatchesABruteForceWindowThroughWindowChanges)
{
    // Reference: the stored samples in a deque; shrink drops the oldest before the block, a larger
    // window lets new samples in before any is dropped. Windows beyond the reserved room make the
    // detector grow while it holds samples (its ring wrapped by then).
    struct Case
    {
        const char* name;
        int reserved;
        std::vector<int> windows;
    };
    const Case cases[] = {
        { "room reserved up front", 64, { 4, 4, 1, 16, 64, 3, 0, 9, 9, 33, 2 } },
        { "growing past the room while holding samples", 0, { 3, 5, 2, 40, 7, 120, 1, 121, 6 } },
    };
    for (const auto& c : cases)
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        std::uniform_int_distribution<int> blockLength(0, 70);

        SlidingMaximum m;
        m.reserve(c.reserved);
        std::deque<double> stored;
        for (const int w : c.windows)
        {
            m.setWindow(w);
            for (int b = 0; b < 4; ++b)
            {
                std::vector<double> x(static_cast<size_t>(blockLength(rng)));
                for (auto& v : x)
                    v = value(rng);
                auto expected = x;
                // A window of 0 passes the block through and stores none of it, so the samples
                // held from the window of 3 are still there when 9 follows. An empty block changes
                // nothing either, not even trimming to a smaller window.
                if (w > 0 && ! x.empty())
                {
                    while (static_cast<int>(stored.size()) > w)
                        stored.pop_front();
                    for (auto& v : expected)
                    {
                        stored.push_back(v);
                        double mx = -1e300;
                        for (const double s : stored)
                            mx = std::max(mx, s);
                        v = mx;
                        // Dropping after the maximum is taken lets it see w + 1 samples, while at
                        // most w stay stored for the next one.
                        if (static_cast<int>(stored.size()) > w)
                            stored.pop_front();
                    }
                }
                m.process(x.data(), static_cast<int>(x.size()));
                ASSERT_EQ(x, expected) << c.name << ", window " << w;
            }
        }
    }
}

TEST(RunningRmsTest, ConstantSignalAndWindowChange)
{
    RunningRms rms(100);
    std::vector<double> x(300, 0.5);
    rms.process(x.data(), 300);
    // The sum is divided by the full window from the start, as if silence came before: sqrt(0.25 /
    // 100) = 0.05.
    EXPECT_NEAR(x[0], 0.05, 1e-12);
    for (int i = 0; i < 99; ++i)
        EXPECT_NEAR(x[static_cast<size_t>(i)], 0.5 * std::sqrt((i + 1) / 100.0), 1e-9) << i;
    for (int i = 99; i < 300; ++i)
        ASSERT_NEAR(x[static_cast<size_t>(i)], 0.5, 1e-9) << i;

    // Growing to 400 or 800 must not ramp up from silence as a new detector does; 0.5 is expected
    // from the first sample after each change.
    for (const int w : { 50, 400, 1, 800 })
    {
        rms.setWindow(w);
        std::vector<double> y(1000, 0.5);
        rms.process(y.data(), 1000);
        for (const double v : y)
            ASSERT_NEAR(v, 0.5, 1e-9) << "window " << w;
    }
}

TEST(RunningRmsTest, MatchesTheMeanSquareOfTheWindow)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    constexpr int w = 37;
    RunningRms rms(w);
    std::vector<double> signal(2000);
    for (auto& v : signal)
        v = value(rng);
    auto out = signal;
    for (size_t start = 0; start < out.size(); start += 150)
        rms.process(out.data() + start, static_cast<int>(std::min<size_t>(150, out.size() - start)));

    for (size_t i = w; i < signal.size(); ++i)
    {
        double sum = 0.0;
        // Here the window is exactly w samples including the current one, one fewer than the
        // sliding maximum spans.
        for (size_t k = i + 1 - w; k <= i; ++k)
            sum += signal[k] * signal[k];
        ASSERT_NEAR(out[i], std::sqrt(sum / w), 1e-9) << i;
    }
}

TEST(RunningRmsTest, ExtremeSamplesNeverOverflow)
{
    struct Case
    {
        int window;
        double sample;
    };
    const Case cases[] = { { 1, 1000.0 }, { 1, -1000.0 }, { 800, 1000.0 }, { 2, 255.99 }, { 5, std::numeric_limits<double>::infinity() } };
    for (const auto& c : cases)
    {
        RunningRms rms(c.window);
        std::vector<double> x(2000, c.sample);
        rms.process(x.data(), 2000);
        for (const double v : x)
        {
            ASSERT_TRUE(std::isfinite(v)) << c.window << " " << c.sample;
            ASSERT_LE(v, 256.0);
        }
        // The mean square tops out at 65535, so 1000 and infinity read about 255.998, while 255.99
        // squares to about 65530.9 and passes unchanged. The 2000 samples fill even the window of
        // 800.
        EXPECT_NEAR(x.back(), std::min(std::abs(c.sample), std::sqrt(65535.0)), 1e-6);
    }

    RunningRms rms(4);
    std::vector<double> x { std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0, 1.0, 1.0, 1.0 };
    rms.process(x.data(), 6);
    EXPECT_NEAR(x[3], std::sqrt(3.0 / 4.0), 1e-9);  // the NaN counted as silence
    // The NaN must not linger in the sum once it has left the window.
    EXPECT_NEAR(x[5], 1.0, 1e-9);
}

TEST(AttackReleaseSmootherTest, CountClosesNinetyPercentOfAStep)
{
    struct Case
    {
        int attack, release;
        int riseSamples, fallSamples;  // samples to reach 90 % (a count of 0 or 1 acts as 1)
    };
    const Case cases[] = { { 0, 0, 1, 1 }, { 10, 100, 10, 100 }, { 441, 1, 441, 1 } };
    for (const auto& c : cases)
    {
        AttackReleaseSmoother s;
        s.setTimes(c.attack, c.release);
        std::vector<double> x(static_cast<size_t>(c.riseSamples), 1.0);
        s.process(x.data(), c.riseSamples);
        EXPECT_NEAR(x.back(), 0.9, 1e-9);
        std::vector<double> y(static_cast<size_t>(c.fallSamples), -0.0);
        s.process(y.data(), c.fallSamples);
        // The fall starts from the 0.9 the rise reached, and closing 90 % of that leaves 0.09. The
        // input is negative zero, which has to act as plain zero.
        EXPECT_NEAR(y.back(), 0.09, 1e-9);
    }

    AttackReleaseSmoother s;
    s.setTimes(0, 0);
    std::vector<double> x { -1.0 };
    s.process(x.data(), 1);
    EXPECT_NEAR(x[0], 0.9, 1e-12);  // magnitudes are smoothed
}

TEST(FastGainToDbTest, KnownValuesAndErrorBound)
{
    EXPECT_NEAR(dvfx::fastGainToDb(1.0), 0.0, 1e-5);
    EXPECT_NEAR(dvfx::fastGainToDb(2.0), 6.0205999132796, 1e-5);
    EXPECT_EQ(dvfx::fastGainToDb(0.0), -1000.0);
    EXPECT_EQ(dvfx::fastGainToDb(-0.5), -1000.0);
    // Steps by a constant factor, about 0.12 dB, from -120 dB to +60 dB. The reference rounds x to
    // float first, so that rounding is not counted as error.
    for (double x = 1e-6; x < 1e3; x *= 1.0137)
        ASSERT_NEAR(dvfx::fastGainToDb(x), 20.0 * std::log10(static_cast<double>(static_cast<float>(x))), 4e-5) << x;
}
