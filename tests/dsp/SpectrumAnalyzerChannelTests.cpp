#include "dvfx/dsp/SpectrumAnalyzerChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{

constexpr double rate = 44100.0;

// Feeds `samples` samples of gen(sampleIndex) in blocks of blockSize; `position` counts the
// samples fed so far and sets each block's time.
void feed (dvfx::SpectrumAnalyzerChannel& ch, int64_t& position, int64_t samples, int blockSize,
           const std::function<float (int64_t)>& gen)
{
    std::vector<float> block ((size_t) blockSize);
    while (samples > 0)
    {
        const int n = (int) std::min<int64_t> (blockSize, samples);
        for (int i = 0; i < n; ++i)
            block[(size_t) i] = gen (position + i);
        ch.update (block.data(), n, (double) position / rate);
        position += n;
        samples -= n;
    }
}

std::function<float (int64_t)> sineOnBin (int bin, int fftSize, float amplitude = 1.0f)
{
    return [=] (int64_t t) {
        return amplitude * (float) std::sin (2.0 * M_PI * (double) bin * (double) (t % fftSize) / (double) fftSize);
    };
}

float db (float power)
{
    return 10.0f * std::log10 (power);
}

// Level of the Nuttall window's spectrum k bins away from a sine exactly on a bin, relative to the
// peak: coefficient a_k / 2 over a_0.
float nuttallLeakageDb (int k)
{
    const double a[] = { 0.355768, 0.487396, 0.144232, 0.012604 };
    return (float) (20.0 * std::log10 (a[k] / (2.0 * a[0])));
}

TEST (SpectrumAnalyzerChannel, ConstructedWithTheDefaults)
{
    dvfx::SpectrumAnalyzerChannel ch;
    EXPECT_EQ (ch.getFFTSize(), 4096);
    EXPECT_EQ (ch.getHop(), 2205);
    EXPECT_EQ (ch.getSampleRate(), 44100.0);
    EXPECT_FLOAT_EQ (ch.decay, 20.0f);
    EXPECT_FALSE (ch.hasNewSpectrum());

    std::vector<float> curve (400);
    double time = -1.0;
    ch.readCurve (20.0, 20000.0, curve.data(), 400, &time);
    for (float v : curve)
        ASSERT_NEAR (v, -160.0f, 0.01f);
    EXPECT_EQ (time, 0.0);
}

class SpectrumAnalyzerSizes : public ::testing::TestWithParam<int>
{
};

INSTANTIATE_TEST_SUITE_P (AllSizes, SpectrumAnalyzerSizes, ::testing::Values (4096, 8192, 16384, 32768));

TEST_P (SpectrumAnalyzerSizes, FullScaleSineOnABinReadsZeroDecibelsWithTheWindowsLeakage)
{
    const int n = GetParam();
    const int bin = n / 40 + 3;
    dvfx::SpectrumAnalyzerChannel ch;
    ch.setRate (rate, 20.0);
    ch.setFFTSize (n);
    ch.decay = 2000.0f; // the held spectrum is then the latest analysis alone

    int64_t position = 0;
    feed (ch, position, 2 * n + 3 * ch.getHop(), 512, sineOnBin (bin, n));

    const float* s = ch.getHeldSpectrum();
    EXPECT_NEAR (db (s[bin]), 0.0f, 0.01f);
    for (int k = 1; k <= 3; ++k)
    {
        EXPECT_NEAR (db (s[bin - k]), nuttallLeakageDb (k), 0.05f) << k;
        EXPECT_NEAR (db (s[bin + k]), nuttallLeakageDb (k), 0.05f) << k;
    }
    // The four-term window has no leakage four or more bins away.
    EXPECT_LT (db (s[bin + 6]), -100.0f);
    EXPECT_TRUE (ch.takeNewSpectrum());
    EXPECT_FALSE (ch.takeNewSpectrum());
}

TEST (SpectrumAnalyzerChannel, HeldPeakFallsTwentyDecibelsPerSecondOfAudio)
{
    dvfx::SpectrumAnalyzerChannel ch;
    ch.setRate (rate, 20.0);
    ch.setFFTSize (4096);
    ch.decay = 20.0f;
    const int bin = 200;
    int64_t position = 0;
    feed (ch, position, 22050, 441, sineOnBin (bin, 4096));
    feed (ch, position, 8820, 441, [] (int64_t) { return 0.0f; }); // the ring holds silence only now

    const int hop = ch.getHop();
    const float start = db (ch.getHeldSpectrum()[bin]);
    feed (ch, position, 20 * hop, 441, [] (int64_t) { return 0.0f; }); // one second: 20 analyses
    const float oneSecond = db (ch.getHeldSpectrum()[bin]);
    feed (ch, position, 40 * hop, 441, [] (int64_t) { return 0.0f; });
    const float threeSeconds = db (ch.getHeldSpectrum()[bin]);

    EXPECT_NEAR (oneSecond - start, -20.0f, 0.05f);
    EXPECT_NEAR (threeSeconds - start, -60.0f, 0.15f);
}

TEST (SpectrumAnalyzerChannel, DecayZeroKeepsTheMaximumAndFastDecayStopsAnnouncing)
{
    struct Case
    {
        float decay;
        bool stillAnnounced;
        float expectedDb;
    };
    for (const auto c : { Case { 0.0f, true, 0.0f }, Case { 1000.0f, false, -150.0f } })
    {
        dvfx::SpectrumAnalyzerChannel ch;
        ch.decay = c.decay;
        int64_t position = 0;
        feed (ch, position, 11025, 256, sineOnBin (100, 4096));
        feed (ch, position, 2 * 44100, 256, [] (int64_t) { return 0.0f; });
        ch.takeNewSpectrum();
        feed (ch, position, 44100, 256, [] (int64_t) { return 0.0f; });

        EXPECT_EQ (ch.takeNewSpectrum(), c.stillAnnounced) << c.decay;
        if (c.stillAnnounced)
        {
            EXPECT_NEAR (db (ch.getHeldSpectrum()[100]), c.expectedDb, 1e-4f);
        }
        else
        {
            EXPECT_LT (db (ch.getHeldSpectrum()[100]), c.expectedDb);
        }
    }
}

TEST (SpectrumAnalyzerChannel, SizeAndRateChangesRestartAtMinus160Decibels)
{
    struct Case
    {
        const char* name;
        std::function<void (dvfx::SpectrumAnalyzerChannel&)> change;
    };
    const Case cases[] = {
        { "size 4096 to 32768", [] (auto& c) { c.setFFTSize (32768); } },
        { "size 4096 to 8192", [] (auto& c) { c.setFFTSize (8192); } },
        { "sample rate", [] (auto& c) { c.setRate (48000.0, 20.0); } },
        { "update rate", [] (auto& c) { c.setRate (44100.0, 10.0); } },
    };
    for (const auto& c : cases)
    {
        dvfx::SpectrumAnalyzerChannel ch;
        int64_t position = 0;
        feed (ch, position, 22050, 512, sineOnBin (100, 4096));
        c.change (ch);
        EXPECT_EQ (ch.getHopCounter(), 0) << c.name;
        EXPECT_EQ (ch.getWritePosition(), 0) << c.name;

        std::vector<float> curve (400);
        ch.readCurve (20.0, 20000.0, curve.data(), 400, nullptr);
        for (float v : curve)
            ASSERT_NEAR (v, -160.0f, 0.01f) << c.name;
    }
}

TEST (SpectrumAnalyzerChannel, UnchangedOrInvalidSettingsKeepTheSpectrum)
{
    dvfx::SpectrumAnalyzerChannel ch;
    int64_t position = 0;
    feed (ch, position, 22050, 512, sineOnBin (100, 4096));
    const float before = ch.getHeldSpectrum()[100];

    ch.setFFTSize (4096);
    ch.setRate (44100.0, 20.0);
    ch.setRate (0.0, 20.0);
    ch.setRate (44100.0, -1.0);
    ch.setRate (std::nan (""), 20.0);
    EXPECT_EQ (ch.getHeldSpectrum()[100], before);
    EXPECT_EQ (ch.getHop(), 2205);

    // Sizes outside 4096..32768 or not a power of two take the nearest valid size.
    ch.setFFTSize (1000);
    EXPECT_EQ (ch.getFFTSize(), 4096);
    ch.setFFTSize (1 << 20);
    EXPECT_EQ (ch.getFFTSize(), 32768);
    ch.setFFTSize (20000);
    EXPECT_EQ (ch.getFFTSize(), 16384);
}

TEST (SpectrumAnalyzerChannel, AnalysesEveryHopWithTheTimeOfTheStretchEnd)
{
    dvfx::SpectrumAnalyzerChannel ch;
    std::vector<float> block (1000, 0.25f);
    double time = 0.0;
    const double t0 = 10.0;

    // 1000-sample blocks: the first analysis completes 2205 samples in, inside the third block.
    ch.update (block.data(), 1000, t0);
    ch.update (block.data(), 1000, t0 + 1000 / rate);
    EXPECT_FALSE (ch.hasNewSpectrum());
    ch.update (block.data(), 1000, t0 + 2000 / rate);
    EXPECT_TRUE (ch.takeNewSpectrum());
    std::vector<float> curve (4);
    ch.readCurve (100.0, 1000.0, curve.data(), 4, &time);
    EXPECT_NEAR (time, t0 + 2000 / rate + 205 / rate, 1e-12);
    EXPECT_EQ (ch.getHopCounter(), 795);

    // A block longer than several hops analyses several times; the time is that of the last.
    std::vector<float> big (3 * 2205, 0.25f);
    ch.update (big.data(), (int) big.size(), 20.0);
    ch.readCurve (100.0, 1000.0, curve.data(), 4, &time);
    EXPECT_NEAR (time, 20.0 + (2 * 2205 + 1410) / rate, 1e-12);
    EXPECT_EQ (ch.getHopCounter(), 795);

    ch.update (block.data(), 0, 30.0);
    ch.update (block.data(), -5, 30.0);
    EXPECT_EQ (ch.getHopCounter(), 795);
}

TEST (SpectrumAnalyzerChannel, CurveSplitsIntoInterpolatedAndAveragedPoints)
{
    dvfx::SpectrumAnalyzerChannel ch;
    ch.decay = 2000.0f;
    const int bin = 100;
    int64_t position = 0;
    feed (ch, position, 3 * 4096, 512, sineOnBin (bin, 4096));
    const double binHz = rate / 4096.0;

    // A single point exactly on the sine's bin: the cubic B-spline through bins 99..102 at t = 0,
    // (y99 + 4 y100 + y101) / 6 with y100 = 0 dB and y99 = y101 the window's leakage.
    float one = 0.0f;
    ch.readCurve (bin * binHz, bin * binHz, &one, 1, nullptr);
    EXPECT_NEAR (one, 2.0f * nuttallLeakageDb (1) / 6.0f, 0.02f);

    // 20 Hz to 40 kHz at 44.1 kHz: points above half the sample rate cover no bin.
    const int m = 400;
    std::vector<float> curve ((size_t) m);
    ch.readCurve (20.0, 40000.0, curve.data(), m, nullptr);
    const double r = std::pow (40000.0 / 20.0, 1.0 / (m - 1));
    for (int i = 0; i < m; ++i)
    {
        const double f = 20.0 * std::pow (r, i);
        if (f > 22050.0 * std::sqrt (r) * 1.001)
        {
            EXPECT_EQ (curve[(size_t) i], -200.0f) << f;
        }
        else if (f < 22000.0)
        {
            EXPECT_GT (curve[(size_t) i], -200.0f) << f;
        }
    }

    // Averaged points: the point whose bins include the sine's bin holds its power spread over
    // the bins it covers (the mean of the window's seven-bin line shape and empty bins).
    ch.setFFTSize (8192);
    ch.decay = 2000.0f;
    feed (ch, position, 3 * 8192, 512, sineOnBin (2000, 8192));
    const double f2000 = 2000.0 * rate / 8192.0;
    float pts[3] {};
    ch.readCurve (f2000 / 1.5, f2000 * 1.5, pts, 3, nullptr); // r = 1.5: every point averages
    // The middle point covers bins round(2000 / sqrt 1.5) .. round(2000 * sqrt 1.5) - 1.
    const int lo = (int) std::round (2000.0 / std::sqrt (1.5));
    const int hi = (int) std::round (2000.0 * std::sqrt (1.5));
    double sum = 0.0;
    for (int k = -3; k <= 3; ++k)
        sum += k == 0 ? 1.0 : std::pow (10.0, nuttallLeakageDb (std::abs (k)) / 10.0);
    EXPECT_NEAR (pts[1], 10.0 * std::log10 (sum / (hi - lo)), 0.05);
}

TEST (SpectrumAnalyzerChannel, DegenerateCurveRangesGiveFiniteLevels)
{
    dvfx::SpectrumAnalyzerChannel ch;
    int64_t position = 0;
    feed (ch, position, 22050, 512, sineOnBin (100, 4096));

    struct Case
    {
        double lo, hi;
        int points;
        bool allFloor;
    };
    const Case cases[] = {
        { 1000.0, 1000.0, 400, false }, // equal limits
        { 1000.0, 5000.0, 1, false },   // one point
        { 5000.0, 100.0, 400, false },  // falling range
        { 1000.0, 1000.0, 1, false },
        { 0.0, 20000.0, 400, true },    // no logarithmic range from 0 Hz
        { -20.0, 20000.0, 400, true },
        { 20.0, std::nan (""), 400, true },
        { 20.0, INFINITY, 400, true },
        { 1e-300, 1e300, 400, false },
        { 1e6, 1e7, 50, true },         // all above half the sample rate
    };
    for (const auto& c : cases)
    {
        std::vector<float> curve ((size_t) c.points, 12345.0f);
        ch.readCurve (c.lo, c.hi, curve.data(), c.points, nullptr);
        for (float v : curve)
        {
            ASSERT_TRUE (std::isfinite (v)) << c.lo << " " << c.hi << " " << c.points;
            ASSERT_GE (v, -200.0f);
            ASSERT_LE (v, 1.0f);
            if (c.allFloor)
            {
                ASSERT_EQ (v, -200.0f) << c.lo << " " << c.hi;
            }
        }
    }
    ch.readCurve (20.0, 20000.0, nullptr, 400, nullptr);
    float untouched = 5.0f;
    ch.readCurve (20.0, 20000.0, &untouched, 0, nullptr);
    EXPECT_EQ (untouched, 5.0f);
}

TEST (SpectrumAnalyzerChannel, NonFiniteInputDoesNotStickInTheHeldSpectrum)
{
    dvfx::SpectrumAnalyzerChannel ch;
    ch.decay = 2000.0f;
    int64_t position = 0;
    feed (ch, position, 4410, 512, [] (int64_t t) { return t == 3000 ? std::nanf ("") : 0.1f; });
    feed (ch, position, 3 * 4096, 512, sineOnBin (100, 4096));
    for (int k = 0; k < ch.getNumBins(); ++k)
        ASSERT_TRUE (std::isfinite (ch.getHeldSpectrum()[k])) << k;
    EXPECT_NEAR (db (ch.getHeldSpectrum()[100]), 0.0f, 0.01f);
}

// The audio thread's intake (with size changes) and the message thread's read-out run at the same
// time. Under ThreadSanitizer this shows that every value they share is handed over safely.
TEST (SpectrumAnalyzerChannelConcurrency, IntakeAndReadOutRunTogether)
{
    dvfx::SpectrumAnalyzerChannel ch;
    std::atomic<bool> stop { false };
    std::atomic<int> curvesRead { 0 };
    std::atomic<bool> badValue { false };

    std::thread reader ([&] {
        std::vector<float> curve (400);
        while (! stop.load())
        {
            ch.takeNewSpectrum();
            double t = 0.0;
            ch.readCurve (20.0, 20000.0, curve.data(), 400, &t);
            for (float v : curve)
                if (! std::isfinite (v) || v < -200.0f || v > 1.0f)
                    badValue = true;
            ++curvesRead;
        }
    });

    const int sizes[] = { 4096, 32768, 8192, 16384 };
    std::vector<float> block (512);
    int64_t position = 0;
    for (int b = 0; b < 1500; ++b)
    {
        if (b % 50 == 0)
            ch.setFFTSize (sizes[(b / 50) % 4]);
        for (int i = 0; i < 512; ++i, ++position)
            block[(size_t) i] = (float) std::sin (0.05 * (double) position);
        ch.update (block.data(), 512, (double) position / rate);
        if (b > 1000 && curvesRead.load() > 50)
            break;
    }
    stop = true;
    reader.join();
    EXPECT_FALSE (badValue.load());
    EXPECT_GT (curvesRead.load(), 0);
}

} // namespace
