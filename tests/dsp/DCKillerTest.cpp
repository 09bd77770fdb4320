#include "core/AllocationCounter.h"
#include "dvfx/dsp/DCKiller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{

using dvfx::DCKillerProc;

// Runs a signal through the node in blocks of the given size (both channels get the signal, the
// second one negated).
std::vector<double> run(DCKillerProc& dc, const std::vector<double>& in, int block)
{
    std::vector<double> out(in.size());
    juce::AudioBuffer<double> buf(2, block);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < in.size(); start += (size_t) block)
    {
        const int n = (int) std::min((size_t) block, in.size() - start);
        buf.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            buf.setSample(0, i, in[start + (size_t) i]);
            buf.setSample(1, i, -in[start + (size_t) i]);
        }
        dc.processBlock(buf, midi);
        for (int i = 0; i < n; ++i)
        {
            out[start + (size_t) i] = buf.getSample(0, i);
            EXPECT_EQ(buf.getSample(1, i), -buf.getSample(0, i));
        }
    }
    return out;
}

// The first-order high pass the node designs, in closed form: H(z) = g (1 - z^-1) / (1 - a z^-1)
// with a = exp(-2 pi fc / fs) and g matching the analogue magnitude just above DC.
struct HighPassReference
{
    HighPassReference(double fc, double fs)
    {
        const double p = fc / fs, x0 = 1e-4;
        a = std::exp(-2.0 * std::numbers::pi * p);
        const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi * x0);
        const double analog = x0 / std::hypot(x0, p);
        g = analog / std::abs((1.0 - w) / (1.0 - a * w));
    }
    double a = 0, g = 0;
};

TEST(DCKiller, ConstantInputFromTheFirstBlockStartsAtZero)
{
    DCKillerProc dc(nullptr);
    dc.setCutoff(20.0);
    dc.prepareToPlay(48000.0, 256);
    const auto out = run(dc, std::vector<double>(4800, 0.5), 256);
    for (double y : out)
        ASSERT_LT(std::abs(y), 1e-12);
}

TEST(DCKiller, StepDecaysLikeTheFirstOrderHighPass)
{
    const double fs = 48000.0, fc = 5.0;
    DCKillerProc dc(nullptr);
    dc.setCutoff(fc);
    dc.prepareToPlay(fs, 500);
    std::vector<double> in(20000, 0.0);
    for (size_t i = 1000; i < in.size(); ++i)
        in[i] = 0.8;
    const auto out = run(dc, in, 500);
    const HighPassReference ref(fc, fs);
    for (size_t k = 0; k < 19000; k += 97)
        ASSERT_NEAR(out[1000 + k], 0.8 * ref.g * std::pow(ref.a, (double) k), 1e-9) << k;
    // One time constant (fs / (2 pi fc) samples) takes the step down to 1/e.
    const auto tau = (size_t) std::lround(fs / (2.0 * std::numbers::pi * fc));
    EXPECT_NEAR(out[1000 + tau] / out[1000], std::exp(-1.0), 1e-3);
}

// A block longer than the prepared size is filtered and faded to its end, in one call that
// allocates nothing.
TEST(DCKiller, BlocksLongerThanPreparedAreFilteredToTheEndWithoutAllocating)
{
    const double fs = 48000.0, fc = 5.0;
    const int prepared = 64, n = 20000;
    const HighPassReference ref(fc, fs);

    DCKillerProc dc(nullptr);
    dc.setCutoff(fc);
    dc.prepareToPlay(fs, prepared);
    juce::AudioBuffer<double> block(2, n);
    juce::MidiBuffer midi;
    const auto fill = [&](double level) {
        for (int i = 0; i < n; ++i)
            block.setSample(0, i, i < 1000 ? 0.0 : level);
        block.copyFrom(1, 0, block, 0, 0, n);
    };

    // A step at sample 1000 decays like the first-order high pass right to the block's end.
    fill(0.8);
    {
        const fwtest::AllocationCounter count;
        dc.processBlock(block, midi);
        if (fwtest::AllocationCounter::isAvailable())
        {
            EXPECT_EQ(count.count(), 0u);
        }
    }
    for (int k = 0; k < n - 1000; k += 97)
        ASSERT_NEAR(block.getSample(0, 1000 + k), 0.8 * ref.g * std::pow(ref.a, (double) k), 1e-9) << k;

    // Switched off, the next long block fades to the unfiltered signal over the whole 0.2 s
    // (9600 samples), along 6m^5 - 15m^4 + 10m^3, and passes it unfiltered after that. The
    // filtered signal it fades from: a node prepared for the whole block, fed the same two blocks.
    DCKillerProc reference(nullptr);
    reference.setCutoff(fc);
    reference.prepareToPlay(fs, n);
    juce::AudioBuffer<double> again(2, n);
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < n; ++i)
            again.setSample(0, i, i < 1000 ? 0.0 : 0.8);
        again.copyFrom(1, 0, again, 0, 0, n);
        reference.processBlock(again, midi);
    }

    dc.setCutoff(0.0);
    fill(0.8);
    {
        const fwtest::AllocationCounter count;
        dc.processBlock(block, midi);
        if (fwtest::AllocationCounter::isAvailable())
        {
            EXPECT_EQ(count.count(), 0u);
        }
    }
    const int fade = 9600;
    for (int j = 0; j < n; j += 37)
    {
        const double m = std::min(1.0, (double) j / fade);
        const double w = m * m * m * (m * (m * 6 - 15) + 10);
        const double in = j < 1000 ? 0.0 : 0.8;
        ASSERT_NEAR(block.getSample(0, j), again.getSample(0, j) + w * (in - again.getSample(0, j)), 1e-12) << j;
    }
}

struct RateCase
{
    double sampleRate;
    int rampLength;
    double fadeLength;
};

TEST(DCKiller, RampAndFadeLengthsFollowTheSampleRate)
{
    for (const auto& c : { RateCase { 44100.0, 882, 8820.0 }, RateCase { 48000.0, 960, 9600.0 }, RateCase { 96000.0, 1920, 19200.0 },
                           RateCase { 4.0, 1, 1.0 } })
    {
        DCKillerProc dc(nullptr);
        dc.prepareToPlay(c.sampleRate, 64);
        EXPECT_EQ(dc.getRampLength(), c.rampLength) << c.sampleRate;
        EXPECT_EQ(dc.getFadeLength(), c.fadeLength) << c.sampleRate;
    }
}

// Switching off fades to the unfiltered signal over 0.2 s along 6m^5 - 15m^4 + 10m^3, the filter
// keeping its design; switching on fades back.
TEST(DCKiller, SwitchingOffAndOnCrossFadesWithSmoothstep)
{
    const double fs = 48000.0;
    const int fade = 9600, block = 333;
    std::vector<double> in(40000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3 + 0.5 * std::sin(0.01 * (double) i);

    DCKillerProc reference(nullptr), dc(nullptr);
    for (auto* node : { &reference, &dc })
    {
        node->setCutoff(20.0);
        node->prepareToPlay(fs, block);
    }
    const auto filtered = run(reference, in, block);

    // Same signal, the cutoff set to 0 at the block starting at sample 9990.
    std::vector<double> out;
    std::vector<double> head(in.begin(), in.begin() + 9990), tail(in.begin() + 9990, in.end());
    out = run(dc, head, block);
    dc.setCutoff(0.0);
    const auto rest = run(dc, tail, block);
    out.insert(out.end(), rest.begin(), rest.end());

    for (size_t i = 0; i < 9990; ++i)
        ASSERT_EQ(out[i], filtered[i]);
    for (int j = 0; j < fade; j += 37)
    {
        const double m = (double) j / fade;
        const double w = m * m * m * (m * (m * 6 - 15) + 10);
        const size_t i = 9990 + (size_t) j;
        ASSERT_NEAR(out[i], filtered[i] + w * (in[i] - filtered[i]), 1e-12) << j;
    }
    for (size_t i = 9990 + fade; i < out.size(); ++i)
        ASSERT_EQ(out[i], in[i]);
    EXPECT_EQ(dc.getMix(), 1.0);

    // Back on: the fade returns to the filtered signal, which the filter kept computing.
    dc.setCutoff(20.0);
    std::vector<double> more(20000);
    for (size_t i = 0; i < more.size(); ++i)
        more[i] = 0.3 + 0.5 * std::sin(0.01 * (double) (i + in.size()));
    const auto back = run(dc, more, block);
    const auto backReference = run(reference, more, block);
    EXPECT_EQ(dc.getMix(), 0.0);
    const size_t half = (size_t) fade / 2;
    EXPECT_NEAR(back[half], 0.5 * (backReference[half] + more[half]), 1e-12);
    for (size_t i = (size_t) fade; i < back.size(); ++i)
        ASSERT_EQ(back[i], backReference[i]);
}

// A cutoff of 0 (what the bottom of the DC-kill setting, "off", stands for) passes the signal
// untouched, whether or not the filter ever ran.
TEST(DCKiller, CutoffZeroPassesTheSignalUntouched)
{
    for (bool everOn : { false, true })
    {
        DCKillerProc dc(nullptr);
        if (everOn)
            dc.setCutoff(10.0);
        dc.prepareToPlay(44100.0, 128);
        dc.setCutoff(0.0);
        dc.prepareToPlay(44100.0, 128);
        std::vector<double> in(1000);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = 0.25 + std::sin(0.3 * (double) i);
        EXPECT_EQ(run(dc, in, 128), in) << everOn;
    }
}

} // namespace
