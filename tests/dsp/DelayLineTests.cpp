// The power-of-two ring-buffer delay.

#include "dvfx/dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

double signalAt(int j)
{
    return std::sin(0.37 * j) + 0.001 * j;
}

// Runs samples first..first+count-1 of the test signal through the line in blocks of `block`.
std::vector<double> run(dvfx::DelayLine& line, int first, int count, int block)
{
    std::vector<double> out;
    for (int start = first; start < first + count; start += block)
    {
        const int n = std::min(block, first + count - start);
        std::vector<double> samples((size_t) n);
        for (int k = 0; k < n; ++k)
            samples[(size_t) k] = signalAt(start + k);
        line.process(samples.data(), n);
        out.insert(out.end(), samples.begin(), samples.end());
    }
    return out;
}

TEST(DelayLine, RingLengthIsThePowerOfTwoAtOrAboveTheDelay)
{
    struct Case
    {
        int delay;
        int ring;
    };
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 5, 8 }, { 8, 8 }, { 9, 16 }, { 150, 256 }, { -3, 0 } };
    for (const auto& c : cases)
    {
        dvfx::DelayLine line;
        line.setDelay(c.delay);
        EXPECT_EQ(line.getRingLength(), c.ring) << c.delay;
        EXPECT_EQ(line.getDelay(), std::max(0, c.delay));
    }
}

TEST(DelayLine, OutputsTheDelayInSilenceThenTheDelayedInput)
{
    {
        dvfx::DelayLine line;
        line.setDelay(5);
        std::vector<double> block = { 1, 2, 3, 4, 5, 6, 7 };
        line.process(block.data(), 7);
        EXPECT_EQ(block, (std::vector<double> { 0, 0, 0, 0, 0, 1, 2 }));
    }

    struct Case
    {
        int delay;
        int block;
    };
    // Blocks shorter and longer than the delay, at and around the longest delay a block moves as
    // one copy (64), and beyond.
    const Case cases[] = { { 1, 1 },    { 5, 3 },     { 6, 37 },   { 8, 8 },    { 7, 7 },     { 64, 64 },
                           { 64, 63 },  { 64, 65 },   { 65, 100 }, { 145, 64 }, { 150, 1 },   { 150, 151 }, { 255, 100 } };
    for (const auto& c : cases)
    {
        dvfx::DelayLine line;
        line.setDelay(c.delay);
        const auto out = run(line, 0, 1000, c.block);
        for (int j = 0; j < 1000; ++j)
            ASSERT_EQ(out[(size_t) j], j < c.delay ? 0.0 : signalAt(j - c.delay)) << c.delay << "/" << c.block << " at " << j;
    }

    // Block lengths that change from block to block, below and above the delay.
    for (int delay : { 3, 7, 64 })
    {
        dvfx::DelayLine line;
        line.setDelay(delay);
        const int lengths[] = { 1, 70, 2, 9, 64, 5, 130 };
        for (int start = 0, b = 0; start < 1500; start += lengths[b % 7], ++b)
        {
            const int n = lengths[b % 7];
            std::vector<double> x((size_t) n);
            for (int k = 0; k < n; ++k)
                x[(size_t) k] = signalAt(start + k);
            line.process(x.data(), n);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(x[(size_t) k], start + k < delay ? 0.0 : signalAt(start + k - delay)) << delay << " at " << start + k;
        }
    }
}

TEST(DelayLine, ChangingTheDelayRestartsWithSilenceAndTheSameDelayDoesNot)
{
    dvfx::DelayLine line;
    line.setDelay(6);
    run(line, 0, 300, 17);

    line.setDelay(6); // unchanged: the signal simply continues
    auto out = run(line, 300, 50, 7);
    for (int k = 0; k < 50; ++k)
        ASSERT_EQ(out[(size_t) k], signalAt(300 + k - 6)) << k;

    for (const int next : { 145, 3, 64 })
    {
        line.setDelay(next);
        out = run(line, 1000, 400, 33);
        for (int k = 0; k < 400; ++k)
            ASSERT_EQ(out[(size_t) k], k < next ? 0.0 : signalAt(1000 + k - next)) << next << " at " << k;
    }

    line.setDelay(0);
    out = run(line, 2000, 10, 10);
    EXPECT_EQ(out[3], signalAt(2003));

    line.setDelay(4);
    line.process(out.data(), 0);
    out = run(line, 3000, 6, 6);
    EXPECT_EQ(out[3], 0.0);
    EXPECT_EQ(out[4], signalAt(3000));
}

TEST(DelayLine, RestartAnswersSilenceAgainWhateverTheRingHolds)
{
    dvfx::BasicDelayLine<float> line;
    line.setDelay(3);
    std::vector<float> block(20, 1.0f);
    line.process(block.data(), 20);
    line.restart();
    std::vector<float> next = { 5, 6, 7, 8, 9 };
    line.process(next.data(), 5);
    EXPECT_EQ(next, (std::vector<float> { 0, 0, 0, 5, 6 }));
}

TEST(DelayLine, PushedSamplesComeOutLaterAsIfProcessed)
{
    // Blocks taken in without their output (push), some of them silence, among processed ones:
    // every processed block puts out the delayed signal (silence where silence was pushed), as a
    // line that processed everything does. Blocks shorter and longer than the delay, the ring's
    // wrap, a restart's pending silence and the long-delay path are all crossed.
    for (const int delay : { 1, 6, 64, 65, 200 })
    {
        SCOPED_TRACE(delay);
        dvfx::DelayLine pushed, reference;
        pushed.setDelay(delay);
        reference.setDelay(delay);
        const int blocks[] = { 3, 500, 1, 7, 64, 130, 2, 333, 5, 512, 40 };
        int position = 0, index = 0;
        for (const int n : blocks)
        {
            const bool push = index % 2 == 1, silence = index % 4 == 3;
            ++index;
            std::vector<double> samples((size_t) n), copy;
            for (int k = 0; k < n; ++k)
                samples[(size_t) k] = silence ? 0.0 : signalAt(position + k);
            position += n;
            copy = samples;
            reference.process(copy.data(), n);
            if (push)
            {
                pushed.push(silence ? nullptr : samples.data(), n);
                continue;
            }
            pushed.process(samples.data(), n);
            ASSERT_EQ(samples, copy) << "block " << index;
        }
    }
}

} // namespace
