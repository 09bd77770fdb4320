/*
 * Tracks the smallest and largest sample over successive blocks, across all channels. Each channel
 * is reduced to a range, the ranges are merged into one for the block, and that either replaces
 * the caller's running pair or widens it. The running state belongs to the caller, who sets reset
 * to start afresh.
 */
#include "dvfx/shapers/AdaaSignalRange.h"

#include "dvfx/dsp/Simd.h"

#include <algorithm>

namespace dvfx
{
namespace
{
    // Smallest and largest of n > 0 samples, four running pairs side by side (a pass over the
    // oversampled block at the cost of its loads).
    juce::Range<double> minAndMax (const double* x, int n) noexcept
    {
        using V = simd::Double2;
        double lo = x[0], hi = x[0];
        int i = 0;
        if (n >= 8)
        {
            V mn[4], mx[4];
            for (int k = 0; k < 4; ++k)
                mn[k] = mx[k] = V::load (x + 2 * k);
            // The first eight samples already seeded the pairs. With n = 19 this loop takes
            // samples 8 to 15 and leaves 16 to 18 to the scalar loop.
            for (i = 8; i + 8 <= n; i += 8)
                for (int k = 0; k < 4; ++k)
                {
                    const V v = V::load (x + i + 2 * k);
                    mn[k] = min (mn[k], v);
                    mx[k] = max (mx[k], v);
                }
            const V a = min (min (mn[0], mn[1]), min (mn[2], mn[3])), b = max (max (mx[0], mx[1]), max (mx[2], mx[3]));
            lo = std::min (a.lo(), a.hi());
            hi = std::max (b.lo(), b.hi());
        }
        for (; i < n; ++i)
        {
            lo = std::min (lo, x[i]);
            hi = std::max (hi, x[i]);
        }
        return { lo, hi };
    }
} // namespace

void updateSignalRange (const juce::AudioBuffer<double>& buffer, bool& reset, double& minimum, double& maximum) noexcept
{
    const int channels = buffer.getNumChannels();
    // Leaves a pending reset set, so the next block with channels still starts the range.
    if (channels < 1)
        return;

    auto channelRange = [&buffer] (int ch) {
        // A cleared or empty buffer counts as silence, which also keeps minAndMax to its n > 0
        // condition.
        if (buffer.hasBeenCleared() || buffer.getNumSamples() <= 0)
            return juce::Range<double> (0.0, 0.0);
        return minAndMax (buffer.getReadPointer (ch), buffer.getNumSamples());
    };

    auto block = channelRange (0);
    double lo = block.getStart(), hi = block.getEnd();
    for (int ch = 1; ch < channels; ++ch)
    {
        const auto r = channelRange (ch);
        lo = std::min (lo, r.getStart());
        hi = std::max ({ hi, r.getEnd(), lo });
    }

    if (reset)
    {
        minimum = lo;
        maximum = hi;
        reset = false;
    }
    else
    {
        // The range only grows until the next reset: -0.5..0.25 with a block of -0.2..0.75 becomes
        // -0.5..0.75.
        minimum = std::min (minimum, lo);
        maximum = std::max ({ maximum, hi, minimum });
    }
}
} // namespace dvfx
