#include "dvfx/dsp/EnvelopeDetectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dvfx
{

float fastLog2(float x) noexcept
{
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    const uint32_t mantissaBits = (bits & 0xC07FFFFFu) | 0x40000000u;
    float a = 0.0f;
    std::memcpy(&a, &mantissaBits, sizeof(a));
    const float e = static_cast<float>(static_cast<int>((bits >> 23) & 0xFFu) - 128);
    return (0.7114995f * a * a + 2.1369512f * a - 2.8286488f) / (0.12113383f * a * a + 1.4033582f * a + 1.0f) + e;
}

double fastGainToDb(double x) noexcept
{
    if (! (x > 0.0))
        return -1000.0;
    return static_cast<double>(fastLog2(static_cast<float>(x))) * 6.0205999132796;
}

//==============================================================================
void SlidingMaximum::reserve(int maxWindow)
{
    // A block step stores W + 1 samples before it drops the oldest.
    const int slots = std::max(0, maxWindow) + 1;
    if (slots > capacity)
        grow(slots);
}

void SlidingMaximum::grow(int slots)
{
    // Left uninitialised: only the slots a window uses are ever written or read.
    std::unique_ptr<double[]> larger(new double[static_cast<size_t>(slots)]);
    const int stored = outputCount + inputCount;
    for (int k = 0; k < stored; ++k)
        larger[static_cast<size_t>(k)] = ring[static_cast<size_t>(slotAfter(oldest, k))];
    ring = std::move(larger);
    capacity = slots;
    oldest = 0;
}

void SlidingMaximum::setWindow(int samples)
{
    window = std::max(0, samples);
    reserve(window);
}

void SlidingMaximum::reset() noexcept
{
    oldest = 0;
    outputCount = 0;
    inputCount = 0;
}

int SlidingMaximum::slotAfter(int index, int steps) const noexcept
{
    const int slot = index + steps;
    return slot >= capacity ? slot - capacity : slot;
}

void SlidingMaximum::push(double value) noexcept
{
    ring[static_cast<size_t>(slotAfter(oldest, outputCount + inputCount))] = value;
    inputMaximum = inputCount == 0 ? value : std::max(value, inputMaximum);
    ++inputCount;
}

void SlidingMaximum::refill() noexcept
{
    // Newest first, so the oldest entry ends on top of the output stack: each slot becomes the
    // maximum of its sample and every newer one.
    double below = 0.0;
    for (int k = inputCount - 1; k >= 0; --k)
    {
        double& slot = ring[static_cast<size_t>(slotAfter(oldest, k))];
        below = k == inputCount - 1 ? slot : std::max(slot, below);
        slot = below;
    }
    outputCount = inputCount;
    inputCount = 0;
}

double SlidingMaximum::currentMaximum() const noexcept
{
    if (outputCount == 0)
        return inputMaximum;
    const double outputMaximum = ring[static_cast<size_t>(oldest)];
    if (inputCount == 0)
        return outputMaximum;
    return std::max(inputMaximum, outputMaximum);
}

void SlidingMaximum::dropOldest() noexcept
{
    if (outputCount == 0)
        refill();
    if (outputCount > 0)
    {
        oldest = slotAfter(oldest, 1);
        --outputCount;
    }
}

void SlidingMaximum::process(double* data, int count) noexcept
{
    if (count <= 0 || window <= 0)
        return;

    int i = 0;
    const int stored = outputCount + inputCount;
    const int surplus = stored - window;

    if (surplus < 0)
    {
        // Fill phase: let W samples in before any is dropped.
        const int fill = std::min(count, -surplus);
        for (; i < fill; ++i)
        {
            push(data[i]);
            data[i] = currentMaximum();
        }
    }
    else
    {
        // The window shrank: drop the oldest entries first.
        for (int k = 0; k < surplus; ++k)
            dropOldest();
    }

    for (; i < count; ++i)
    {
        push(data[i]);
        data[i] = currentMaximum();
        dropOldest();
    }
}

//==============================================================================
RunningRms::RunningRms(int initialWindow)
    : ring(static_cast<size_t>(std::max(1, initialWindow)), 0),
      perSampleScale(scale / std::max(1, initialWindow)),
      fillCountdown(std::max(1, initialWindow))
{
}

void RunningRms::reserve(int maxWindow)
{
    const auto room = static_cast<size_t>(std::max(1, maxWindow));
    if (ring.capacity() < room)
        ring.reserve(room);
}

void RunningRms::setWindow(int samples)
{
    const int w = std::max(1, samples);
    if (w == static_cast<int>(ring.size()))
        return;

    ring.resize(static_cast<size_t>(w), 0);
    fillAverage = accumulator / w;
    accumulator = static_cast<int64_t>(w) * fillAverage;
    fillCountdown = w;
    writeIndex = 0;
    perSampleScale = scale / w;
}

void RunningRms::reset() noexcept
{
    accumulator = 0;
    fillAverage = 0;
    fillCountdown = static_cast<int>(ring.size());
}

void RunningRms::process(double* data, int count) noexcept
{
    // Squares are limited just below the largest expected one before they are quantised: a window
    // full of them then still sums below 2^63 (samples reach +-1000 after the block path's clamp,
    // which would otherwise overflow the integer conversion).
    constexpr double limit = largestSquare - 1.0;
    const int length = static_cast<int>(ring.size());

    for (int i = 0; i < count; ++i)
    {
        double square = data[i] * data[i];
        if (! (square <= limit))
            square = std::isnan(square) ? 0.0 : limit;

        const auto q = static_cast<int64_t>(square * perSampleScale);

        // The leaving square goes out before the new one comes in: a full window already sums
        // close to 2^63, so adding first could overflow in between.
        if (fillCountdown > 0)
        {
            --fillCountdown;
            accumulator -= fillAverage;
        }
        else
        {
            accumulator -= ring[static_cast<size_t>(writeIndex)];
        }
        accumulator += q;

        ring[static_cast<size_t>(writeIndex)] = q;
        if (++writeIndex >= length)
            writeIndex = 0;

        data[i] = std::sqrt(static_cast<double>(std::max<int64_t>(0, accumulator)) * inverseScale);
    }
}

//==============================================================================
AttackReleaseSmoother::AttackReleaseSmoother()
    : attackCoefficient(std::pow(0.1, 1.0 / 100.0)), releaseCoefficient(std::pow(0.1, 1.0 / 1000.0))
{
}

void AttackReleaseSmoother::setTimes(int attackSamples, int releaseSamples)
{
    if (attackSamples == attack && releaseSamples == release)
        return;
    attack = attackSamples;
    release = releaseSamples;
    attackCoefficient = std::pow(0.1, 1.0 / std::max(1, attack));
    releaseCoefficient = std::pow(0.1, 1.0 / std::max(1, release));
}

void AttackReleaseSmoother::process(double* data, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const double v = std::abs(data[i]);
        const double c = state < v ? attackCoefficient : releaseCoefficient;
        state = (state - v) * c + v;
        data[i] = state;
    }
}

} // namespace dvfx
