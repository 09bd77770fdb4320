#include "dvfx/dsp/SignalCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{

using Points = std::vector<dvfx::SignalCapture::Point>;

// Pushes samples [first, first + count) of gen in blocks of the given sizes (cycled), as the
// display node does: block time from the sample index, latest time at the block's end.
template <typename Gen>
void pushSamples (dvfx::SignalCapture& cap, int64_t& position, int64_t count, std::initializer_list<int> blockSizes, Gen gen)
{
    std::vector<float> block;
    auto size = blockSizes.begin();
    const double dt = cap.getSamplePeriod();
    while (count > 0)
    {
        const int n = (int) std::min<int64_t> (*size, count);
        block.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
            block[(size_t) i] = gen (position + i);
        const double start = (double) position * dt;
        if (cap.getFinestLevel()->push (block.data(), n, start, dt))
            cap.newData = true;
        position += n;
        count -= n;
        cap.latestTime = (double) position * dt;
        if (++size == blockSizes.end())
            size = blockSizes.begin();
    }
}

float ramp (int64_t t)
{
    return (float) t;
}

TEST (SignalCapture, LevelsAsTheDisplayNodeConfiguresThem)
{
    struct Case
    {
        double rate;
        float span;
        std::vector<int> ringLengths;
        int finestSamplesPerEntry;
    };
    const Case cases[] = {
        // Construction's configuration at 44.1 kHz: 640 samples over 350 points, two per entry.
        { 44100.0, 640.0f / 44100.0f, { 132301, 66151, 33076, 16539, 8270, 4136, 2069, 1035, 518 }, 2 },
        // Prepared at a rate: 350 / rate, one sample per entry.
        { 44100.0, 350.0f / 44100.0f, { 264601, 132301, 66151, 33076, 16539, 8270, 4136, 2069, 1035, 518 }, 1 },
        { 48000.0, 350.0f / 48000.0f, { 288001, 144001, 72001, 36001, 18001, 9001, 4501, 2251, 1126, 564 }, 1 },
        { 96000.0, 350.0f / 96000.0f, { 576001, 288001, 144001, 72001, 36001, 18001, 9001, 4501, 2251, 1126, 564 }, 1 },
    };
    for (const auto& c : cases)
    {
        dvfx::SignalCapture cap (44100.0, 1e-6);
        cap.configure (6.0f, c.span, c.rate, 350);
        ASSERT_EQ (cap.getNumLevels(), (int) c.ringLengths.size()) << c.rate;
        int samples = c.finestSamplesPerEntry;
        for (int i = 0; i < cap.getNumLevels(); ++i)
        {
            const auto* level = cap.getLevel (i);
            EXPECT_EQ (level->getRingLength(), c.ringLengths[(size_t) i]) << c.rate << " level " << i;
            EXPECT_EQ (level->getSamplesPerEntry(), samples) << c.rate << " level " << i;
            EXPECT_EQ (level->getItemsPerEntry(), i == 0 ? c.finestSamplesPerEntry : 2);
            EXPECT_EQ (level->hasMaximumRing(), samples >= 2);
            EXPECT_EQ (level->getNewestTime(), -1.0);
            samples *= 2;
        }
        EXPECT_EQ (cap.getSampleRate(), c.rate);
    }
}

TEST (SignalCapture, WindowPicksTheCoarsestLevelWithAnEntryPerPoint)
{
    struct Case
    {
        double rate;
        double window;
        int samplesPerEntry;
    };
    const Case cases[] = {
        { 44100.0, 0.1, 8 },      // q = 13
        { 44100.0, 5.25, 512 },   // q = 662: the coarsest level
        { 44100.0, 0.005, 1 },    // fewer samples than points: the finest level
        { 44100.0, 350.0 / 44100.0 * 4.0, 4 },
        { 48000.0, 0.1, 8 },      // q = 14
        { 48000.0, 0.05, 4 },     // q = 7
        { 48000.0, 5.0, 512 },    // q = 686
    };
    for (const auto& c : cases)
    {
        dvfx::SignalCapture cap (c.rate, 1e-6);
        cap.configure (6.0f, (float) (350.0 / c.rate), c.rate, 350);
        int64_t position = 0;
        pushSamples (cap, position, (int64_t) (6.0 * c.rate), { 512 }, ramp);

        const double latest = cap.latestTime.load();
        Points out;
        ASSERT_TRUE (cap.readRange (out, latest - c.window, latest)) << c.rate << " " << c.window;
        const double spacing = out.size() > 1 ? out[1].time - out[0].time : 0.0;
        EXPECT_NEAR (spacing * c.rate, c.samplesPerEntry, 1e-6) << c.rate << " " << c.window;
        EXPECT_NEAR ((double) out.size(), c.window * c.rate / c.samplesPerEntry, 1.0) << c.rate << " " << c.window;
    }
}

TEST (SignalCapture, EntriesHoldTheMinimumAndMaximumOfTheirSamplesAtTheirTime)
{
    // On a ramp, the value of sample k is k: an entry starting at time t holds t * rate up to
    // t * rate + samples per entry - 1, on every level, whatever the block sizes.
    const double rate = 44100.0;
    for (const float span : { 350.0f / 44100.0f, 640.0f / 44100.0f })
    {
        dvfx::SignalCapture cap (rate, 1e-6);
        cap.configure (1.0f, span, rate, 350);
        int64_t position = 0;
        pushSamples (cap, position, 30000, { 1, 7, 64, 333, 2 }, ramp);

        const double latest = cap.latestTime.load();
        for (const double window : { 0.005, 0.03, 0.1, 0.4 })
        {
            Points out;
            ASSERT_TRUE (cap.readRange (out, latest - window, latest - 1.0 / rate));
            ASSERT_FALSE (out.empty());
            const double spe = out.size() > 1 ? (out[1].time - out[0].time) * rate : 1.0;
            for (const auto& p : out)
            {
                const double first = p.time * rate;
                ASSERT_NEAR (p.value.getStart(), first, 1e-3) << window;
                ASSERT_NEAR (p.value.getEnd(), first + std::round (spe) - 1.0, 1e-3) << window;
            }
            // The window ends at the newest completed entry; the one still being gathered may
            // hold up to an entry's samples more.
            EXPECT_NEAR (out.back().time, latest - 1.0 / rate, 2.0 * spe / rate + 1e-9);
        }
    }
}

TEST (SignalCapture, EveryLevelReadsTheExtremesOfItsOwnSamplesBackToTheEdgeOfItsRing)
{
    // 3 s at 1 kHz, one sample per finest entry: rings of 3001, 1501, 751 and 376 entries. Only the
    // finest level keeps a ring; the coarser ones combine their entries from it when read, up to
    // the oldest entry the coarsest one holds (376 entries of 8 samples: 3.008 s back).
    const double rate = 1000.0;
    dvfx::SignalCapture cap (rate, 1e-6);
    cap.configure (3.0f, 350.0f / 1000.0f, rate, 350);
    ASSERT_EQ (cap.getNumLevels(), 4);
    EXPECT_EQ (cap.getLevel (3)->getRingLength(), 376);

    std::mt19937 rng (11);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    std::vector<float> signal (7 * 1000 + 3);
    for (auto& x : signal)
        x = noise (rng);
    // The newest samples stand out: an old entry combined from ring slots already written over
    // would show them.
    for (size_t k = signal.size() - 16; k < signal.size(); ++k)
        signal[k] = 50.0f + (float) k;
    int64_t position = 0;
    pushSamples (cap, position, (int64_t) signal.size(), { 97, 3, 250 }, [&] (int64_t t) { return signal[(size_t) t]; });

    const double latest = cap.latestTime.load();
    for (const double window : { 0.2, 0.9, 1.7, 2.9, 3.0 })
    {
        Points out;
        ASSERT_TRUE (cap.readRange (out, latest - window, latest - 0.001)) << window;
        ASSERT_FALSE (out.empty()) << window;
        const auto spe = (int64_t) std::lround (out.size() > 1 ? (out[1].time - out[0].time) * rate : 1.0);
        for (const auto& p : out)
        {
            const auto first = (int64_t) std::lround (p.time * rate);
            ASSERT_GE (first, 0);
            ASSERT_LE (first + spe, (int64_t) signal.size());
            const auto [lo, hi] = std::minmax_element (signal.begin() + first, signal.begin() + first + spe);
            ASSERT_EQ (p.value.getStart(), *lo) << window << " at " << p.time;
            ASSERT_EQ (p.value.getEnd(), *hi) << window << " at " << p.time;
        }
        // The longest windows reach back to the coarsest ring's oldest entries.
        if (window >= 3.0)
        {
            EXPECT_EQ (spe, 8);
            EXPECT_LT (out.front().time, latest - 2.99);
        }
    }
    Points out;
    EXPECT_FALSE (cap.readRange (out, latest - 3.01, latest)) << "further back than the coarsest ring holds";
}

TEST (SignalCapture, WindowAcrossTheRingsWrapComesOutInTimeOrder)
{
    const double rate = 1000.0;
    dvfx::SignalCapture cap (rate, 1e-6);
    cap.configure (1.0f, 350.0f / 1000.0f, rate, 350); // finest ring: 1001 single samples
    ASSERT_EQ (cap.getLevel (0)->getRingLength(), 1001);

    int64_t position = 0;
    pushSamples (cap, position, 2102, { 100, 37 }, ramp); // wrapped twice; write index 100
    ASSERT_EQ (cap.getLevel (0)->getWriteIndex(), 100);

    // 0.3 s at 1 kHz is fewer samples than points: the finest level, entries 801 .. 1000, 0 .. 98.
    Points out;
    const double latest = cap.latestTime.load();
    ASSERT_TRUE (cap.readRange (out, latest - 0.3, latest - 0.0015));
    ASSERT_EQ (out.size(), 299u);
    for (size_t j = 0; j < out.size(); ++j)
    {
        ASSERT_NEAR (out[j].value.getStart(), out[j].time * rate, 1e-6) << j;
        if (j > 0)
        {
            ASSERT_EQ (out[j].value.getStart(), out[j - 1].value.getStart() + 1.0f) << j;
        }
    }
    EXPECT_EQ (out.front().value.getStart(), 1802.0f);
    EXPECT_EQ (out.back().value.getStart(), 2100.0f);
}

TEST (SignalCapture, RangesNeverRunBackwards)
{
    std::mt19937 rng (3);
    std::normal_distribution<float> noise (0.0f, 0.7f);
    dvfx::SignalCapture cap (44100.0, 1e-6);
    cap.configure (6.0f, 640.0f / 44100.0f, 44100.0, 350);
    int64_t position = 0;
    pushSamples (cap, position, 4 * 44100, { 97, 480, 1 }, [&] (int64_t t) { return t % 5000 == 0 ? std::nanf ("") : noise (rng); });

    const double latest = cap.latestTime.load();
    for (const double window : { 0.002, 0.01, 0.1, 1.0, 3.9 })
    {
        Points out;
        ASSERT_TRUE (cap.readRange (out, latest - window, latest));
        for (const auto& p : out)
        {
            ASSERT_LE (p.value.getStart(), p.value.getEnd()) << window;
            ASSERT_FALSE (std::isnan (p.value.getStart()));
        }
    }
}

TEST (SignalCapture, WindowsThatCannotBeServedAnswerFalse)
{
    Points out { dvfx::SignalCapture::Point { 1.0, { 0.0f, 1.0f } } };
    const Points before = out;
    const auto unchanged = [&] { return out.size() == before.size() && out[0].time == before[0].time; };

    dvfx::SignalCapture unconfigured;
    EXPECT_FALSE (unconfigured.readRange (out, 0.0, 0.1));

    dvfx::SignalCapture cap (44100.0, 1e-6);
    cap.configure (1.0f, 350.0f / 44100.0f, 44100.0, 350);
    EXPECT_FALSE (cap.readRange (out, 0.0, 0.1)) << "nothing captured yet";
    EXPECT_TRUE (unchanged());

    int64_t position = 0;
    pushSamples (cap, position, 3 * 44100, { 512 }, ramp);
    const double latest = cap.latestTime.load();

    // One second of history: the coarsest level (64 samples per entry) holds 691 entries, about
    // 1.003 s; the level of 4 samples per entry 11026 entries. A start further back is gone.
    EXPECT_TRUE (cap.readRange (out, latest - 1.0, latest));
    EXPECT_FALSE (cap.readRange (out, latest - 1.01, latest)) << "longer than the coarsest level holds";
    out = before;
    EXPECT_FALSE (cap.readRange (out, latest - 1.1, latest - 1.05)) << "start further back than its level holds";
    EXPECT_FALSE (cap.readRange (out, latest - 0.1, latest - 0.2)) << "end before start";
    EXPECT_FALSE (cap.readRange (out, -1e300, latest));
    EXPECT_FALSE (cap.readRange (out, std::nan (""), latest));
    EXPECT_TRUE (unchanged());

    // A zero-length window inside the history: true and empty.
    EXPECT_TRUE (cap.readRange (out, latest - 0.01, latest - 0.01));
    EXPECT_TRUE (out.empty());
    EXPECT_TRUE (cap.readRange (out, latest - 0.2, latest));
    EXPECT_FALSE (out.empty());
}

TEST (SignalCapture, ConfigureDiscardsTheHistoryAndSurvivesBadValues)
{
    dvfx::SignalCapture cap (44100.0, 1e-6);
    cap.configure (6.0f, 350.0f / 44100.0f, 44100.0, 350);
    int64_t position = 0;
    pushSamples (cap, position, 10000, { 512 }, ramp);
    cap.configure (6.0f, 350.0f / 44100.0f, 44100.0, 350);
    Points out;
    EXPECT_FALSE (cap.readRange (out, 0.0, 0.1));

    struct Case
    {
        float history, span;
        double rate;
        int points;
    };
    for (const auto c : { Case { 6.0f, 0.0f, 44100.0, 350 }, Case { 6.0f, 0.01f, 44100.0, 0 }, Case { 6.0f, 0.01f, 44100.0, 1 },
                          Case { -1.0f, 0.01f, 44100.0, 350 }, Case { 1.0f, 0.01f, 10.0, 350 }, Case { 6.0f, NAN, 44100.0, 350 } })
    {
        cap.configure (c.history, c.span, c.rate, c.points); // returns: no endless level loop
        EXPECT_GE (cap.getSampleRate(), 1000.0);
        for (int i = 0; i < cap.getNumLevels(); ++i)
            EXPECT_GE (cap.getLevel (i)->getSamplesPerEntry(), 1);
    }
}

// The audio thread pushes while the message thread reads windows: under ThreadSanitizer this
// shows that the ring values, write index and times are handed over safely.
TEST (SignalCaptureConcurrency, PushAndReadRunTogether)
{
    dvfx::SignalCapture cap (44100.0, 1e-6);
    cap.configure (6.0f, 640.0f / 44100.0f, 44100.0, 350);
    std::atomic<bool> stop { false };
    std::atomic<bool> backwards { false };
    std::atomic<int> reads { 0 };

    std::thread reader ([&] {
        Points out;
        while (! stop.load())
        {
            cap.newData = false;
            const double latest = cap.latestTime.load();
            const juce::ScopedLock sl (cap.getLock());
            for (const double window : { 0.01, 0.5 })
                if (cap.readRange (out, latest - window, latest))
                    for (const auto& p : out)
                        if (p.value.getStart() > p.value.getEnd())
                            backwards = true;
            ++reads;
        }
    });

    int64_t position = 0;
    for (int b = 0; b < 400 || reads.load() < 20; ++b)
        pushSamples (cap, position, 441, { 441 }, [] (int64_t t) { return (float) std::sin (0.01 * (double) t); });
    stop = true;
    reader.join();
    EXPECT_FALSE (backwards.load());
}

} // namespace
