/*
 * Feeds synthetic signals to the period detector and checks the period it reports, the marker it
 * gives when there is none, and its intake counters. The detector collects samples and analyses a
 * 4096-sample frame once per hop, where the hop is the sample rate divided by the analyses per
 * second; getPeriod then returns the latest result in seconds. One test goes below it, to the
 * normalised difference curve from which a period can be read.
 */
#include "dvfx/dsp/PeriodDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{

// Prepares a detector as the period-detector node does (10 analyses per second) and feeds it
// `seconds` of gen(sampleIndex) in blocks of 512.
double detect (double rate, double seconds, const std::function<float (int64_t)>& gen)
{
    // The sample index runs on across blocks, so the signal has no seams. One second at 44.1 kHz
    // is 86 blocks of 512 and a last one of 68.
    dvfx::WavelengthDetector det;
    det.setRate (rate, 10.0);
    det.allocateBuffers();
    std::vector<float> block (512);
    int64_t t = 0;
    for (int64_t left = (int64_t) (seconds * rate); left > 0;)
    {
        const int n = (int) std::min<int64_t> (512, left);
        for (int i = 0; i < n; ++i)
            block[(size_t) i] = gen (t + i);
        det.pushSamples (block.data(), n);
        t += n;
        left -= n;
    }
    return det.getPeriod();
}

TEST (WavelengthDetector, FindsThePeriodOfPeriodicSignals)
{
    struct Case
    {
        const char* name;
        double rate;
        std::function<float (int64_t)> gen;
        double periodSamples;
        double toleranceSamples;
    };
    // Both generators capture by value, because the function they return outlives the call's
    // parameters.
    const auto sine = [] (double periodSamples, float amplitude = 0.8f) {
        return [=] (int64_t t) { return amplitude * (float) std::sin (2.0 * M_PI * (double) t / periodSamples); };
    };
    const auto square = [] (int periodSamples) {
        return [=] (int64_t t) { return (t % periodSamples) < periodSamples / 2 ? 0.5f : -0.5f; };
    };
    // Periods and tolerances are in samples. At 48 kHz the hop is 4800, more than the 4096-sample
    // frame, so some samples fall out of analysis. In the last case the stronger harmonic repeats
    // every 150 samples, but the fundamental is inverted there; both repeat only at 300, which
    // must win.
    const Case cases[] = {
        { "441 Hz sine at 44.1 kHz", 44100.0, sine (100.0), 100.0, 0.02 },
        { "square of period 200", 44100.0, square (200), 200.0, 0.02 },
        { "square of period 200 at 48 kHz (hop longer than the frame)", 48000.0, square (200), 200.0, 0.02 },
        { "500 Hz sine at 48 kHz", 48000.0, sine (96.0), 96.0, 0.02 },
        { "1 kHz sine: a fractional period", 44100.0, sine (44.1), 44.1, 0.1 },
        { "quiet 60 Hz sine", 44100.0, sine (735.0, 1e-4f), 735.0, 0.5 },
        { "sine with a DC offset", 44100.0, [] (int64_t t) { return 0.5f + 0.3f * (float) std::sin (2.0 * M_PI * (double) t / 150.0); }, 150.0, 0.05 },
        { "fundamental with a strong second harmonic", 44100.0,
          [] (int64_t t) {
              const double p = 2.0 * M_PI * (double) t / 300.0;
              return (float) (0.3 * std::sin (p) + 0.6 * std::sin (2.0 * p));
          },
          300.0, 0.1 },
    };
    for (const auto& c : cases)
    {
        const double period = detect (c.rate, 1.0, c.gen);
        // The detector reports seconds; multiplying by the rate gives samples.
        EXPECT_NEAR (period * c.rate, c.periodSamples, c.toleranceSamples) << c.name;
    }
}

// The result must equal the marker exactly. The NaN at 44000 lies in the last frame of the second,
// samples 40004 to 44099, so a period found in the earlier, clean sine has to be replaced.
TEST (WavelengthDetector, SignalsWithoutAPeriodGiveNoPeriod)
{
    struct Case
    {
        const char* name;
        std::function<float (int64_t)> gen;
    };
    const Case cases[] = {
        { "silence", [] (int64_t) { return 0.0f; } },
        { "constant", [] (int64_t) { return 0.7f; } },
        { "negative constant", [] (int64_t) { return -0.25f; } },
        { "NaN everywhere", [] (int64_t) { return std::nanf (""); } },
        { "one NaN in the frame", [] (int64_t t) { return t == 44000 ? std::nanf ("") : 0.5f * (float) std::sin (0.1 * (double) t); } },
    };
    for (const auto& c : cases)
    {
        const double period = detect (44100.0, 1.0, c.gen);
        EXPECT_EQ (period, dvfx::WavelengthDetector::noPeriod) << c.name;
    }

    // After a periodic stretch, silence returns to no period once the ring holds silence only.
    dvfx::WavelengthDetector det;
    det.setRate (44100.0, 10.0);
    // 4410 is exactly one hop, so each push ends in an analysis, and it exceeds the frame of 4096,
    // so the silent push leaves nothing of the sine.
    std::vector<float> block (4410);
    for (int i = 0; i < 4410; ++i)
        block[(size_t) i] = (float) std::sin (2.0 * M_PI * i / 100.0);
    det.pushSamples (block.data(), 4410);
    EXPECT_NEAR (det.getPeriod() * 44100.0, 100.0, 0.02);
    std::fill (block.begin(), block.end(), 0.0f);
    det.pushSamples (block.data(), 4410);
    EXPECT_EQ (det.getPeriod(), dvfx::WavelengthDetector::noPeriod);
}

TEST (WavelengthDetector, NormalisedDifferenceDipsAtThePeriod)
{
    // The cumulative-mean-normalised difference is 1 at lag 0, falls below 0.1 at the period of a
    // pure sine and stays finite everywhere.
    dvfx::AutocorrelationFFT ac;
    // The size has to be set before analyse, which fills the curve read below.
    ac.setSize (4096);
    std::vector<float> x (4096);
    for (int t = 0; t < 4096; ++t)
        x[(size_t) t] = (float) std::sin (2.0 * M_PI * t / 100.0);
    // The result is in cycles per sample, so its reciprocal is the period in samples.
    const float f = ac.analyse (x.data());
    EXPECT_NEAR (1.0 / f, 100.0, 0.02);
    const float* c = ac.getNormalisedDifference();
    EXPECT_EQ (c[0], 1.0f);
    EXPECT_LT (c[100], 0.1f);
    // At half a period the sine is inverted and the difference is at its largest, well above its
    // running mean; dividing by that mean gives more than 1.
    EXPECT_GT (c[50], 1.0f);
    for (int tau = 0; tau < 2048; ++tau)
        ASSERT_TRUE (std::isfinite (c[tau])) << tau;
}

TEST (WavelengthDetector, RateAndHopAsTheNodeSetsThem)
{
    dvfx::WavelengthDetector det;
    EXPECT_EQ (det.getFrameLength(), 4096);
    EXPECT_EQ (det.getHop(), 2205);
    EXPECT_EQ (det.getPeriod(), 1e-6);

    struct Case
    {
        double rate, analyses;
        int hop;
    };
    // One detector goes through all the cases. The 100 samples pushed first are fewer than any hop
    // in use, so the counter and write position are nonzero until setRate clears them.
    for (const auto c : { Case { 44100.0, 10.0, 4410 }, Case { 48000.0, 10.0, 4800 }, Case { 96000.0, 10.0, 9600 }, Case { 8000.0, 20.0, 400 } })
    {
        std::vector<float> block (100, 0.5f);
        det.pushSamples (block.data(), 100);
        det.setRate (c.rate, c.analyses);
        EXPECT_EQ (det.getHop(), c.hop);
        EXPECT_EQ (det.getHopCounter(), 0);
        EXPECT_EQ (det.getWritePosition(), 0);
        EXPECT_EQ (det.getSampleRate(), c.rate);
    }

    // Invalid rates are ignored: the hop never becomes 0 (which would stall the intake).
    det.setRate (0.0, 10.0);
    det.setRate (44100.0, 0.0);
    det.setRate (44100.0, std::nan (""));
    // 400 is the hop of the last valid case, 8000 / 20.
    EXPECT_EQ (det.getHop(), 400);
    // 100 / 1000 is a tenth of a sample, so the hop is held at its minimum of 1. The counter then
    // returns to 0 after every sample; an empty push and a null block must leave it there.
    det.setRate (100.0, 1000.0);
    EXPECT_EQ (det.getHop(), 1);
    std::vector<float> block (64, 0.0f);
    det.pushSamples (block.data(), 64);
    det.pushSamples (block.data(), 0);
    det.pushSamples (nullptr, 10);
    EXPECT_EQ (det.getHopCounter(), 0);
}

} // namespace
