#pragma once

#include <algorithm>
#include <vector>

namespace dvfx
{

// A delay of a whole number of samples on a ring buffer whose length is a power of two. After
// every (re)start it answers exactly `delay` samples of silence before the delayed signal, whatever
// the ring held. A delay of 0 passes samples through untouched.
template <typename Sample>
class BasicDelayLine
{
public:
    // Sets the delay in samples (negative counts as 0). Changing it restarts the line; setting the
    // current delay again changes nothing. Resizing keeps surviving samples and zeroes new ones;
    // it allocates only when the ring grows beyond the capacity reserved so far.
    void setDelay(int newDelay)
    {
        newDelay = std::max(0, newDelay);
        if (newDelay == delay)
            return;

        delay = newDelay;
        if (delay > 0)
        {
            buffer.resize((size_t) delay);
            buffer.resize(nextPowerOfTwo(delay));
            mask = (int) buffer.size() - 1;
        }
        else
        {
            buffer.clear();
            mask = 0;
        }
        restart();
    }

    int getDelay() const noexcept { return delay; }
    int getRingLength() const noexcept { return (int) buffer.size(); }

    // Makes room for delays up to maxDelay without further allocation.
    void reserve(int maxDelay) { buffer.reserve(nextPowerOfTwo(std::max(1, maxDelay))); }

    // The line answers `delay` samples of silence again, from the start of the ring.
    void restart() noexcept
    {
        pending = delay;
        writeIndex = 0;
    }

    // Delays n samples in place.
    void process(Sample* samples, int n) noexcept
    {
        if (delay == 0 || n <= 0)
            return;

        int i = 0;
        const int silent = std::min(pending, n);
        for (; i < silent; ++i)
        {
            buffer[(size_t) writeIndex] = samples[i];
            samples[i] = Sample(0);
            writeIndex = (writeIndex + 1) & mask;
        }
        pending -= silent;

        // A stretch at least as long as the delay, with a short delay: the stretch moves up by the
        // delay as one copy, the ring's samples fill the gap and the stretch's last samples go
        // into the ring where the sample-by-sample loop would leave them (the ring's older
        // entries are never read again).
        if (const int rest = n - i; rest >= delay && delay <= maxShortDelay)
        {
            Sample* x = samples + i;
            Sample last[maxShortDelay];
            std::copy (x + rest - delay, x + rest, last);
            std::copy_backward (x, x + rest - delay, x + rest);
            for (int t = 0; t < delay; ++t)
                x[t] = buffer[(size_t) ((writeIndex - delay + t) & mask)];
            for (int t = 0; t < delay; ++t)
                buffer[(size_t) ((writeIndex + rest - delay + t) & mask)] = last[t];
            writeIndex = (writeIndex + rest) & mask;
            return;
        }

        for (; i < n; ++i)
        {
            const Sample delayed = buffer[(size_t) ((writeIndex - delay) & mask)];
            buffer[(size_t) writeIndex] = samples[i];
            writeIndex = (writeIndex + 1) & mask;
            samples[i] = delayed;
        }
    }

    // Takes n samples in (silence when samples is null) as process does, without putting the
    // delayed ones out: the line ends in the state process leaves it in. Only the last `delay`
    // samples are written, as no older entry of the ring is read again.
    void push(const Sample* samples, int n) noexcept
    {
        if (delay == 0 || n <= 0)
            return;
        pending -= std::min(pending, n);
        const int kept = std::min(n, delay);
        writeIndex = (writeIndex + n - kept) & mask;
        for (int t = 0; t < kept; ++t)
        {
            buffer[(size_t) writeIndex] = samples != nullptr ? samples[n - kept + t] : Sample(0);
            writeIndex = (writeIndex + 1) & mask;
        }
    }

private:
    static constexpr int maxShortDelay = 64;

    static size_t nextPowerOfTwo(int n) noexcept
    {
        size_t size = 1;
        while (size < (size_t) n)
            size <<= 1;
        return size;
    }

    int delay = 0;
    int mask = 0;
    int pending = 0;
    int writeIndex = 0;
    std::vector<Sample> buffer;
};

// The delay line for blocks of doubles used by the graph's nodes.
using DelayLine = BasicDelayLine<double>;
// The same for single-precision blocks (the block path's dry copy of float host blocks).
using DelayLineFloat = BasicDelayLine<float>;

} // namespace dvfx
