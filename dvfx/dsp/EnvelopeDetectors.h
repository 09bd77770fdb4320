#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace dvfx
{

// log2 without a logarithm call: mantissa scaled into [2, 4), rational fit plus the exponent.
// Error below 6e-6 against log2; 0 at x = 1.
float fastLog2(float x) noexcept;

// Level in dB from fastLog2; -1000 for x <= 0.
double fastGainToDb(double x) noexcept;

// Largest value of the current sample and the W samples before it, in place (amortised constant
// time: two stacks, an input stack the samples are pushed onto and an output stack the oldest are
// popped from, refilled from the input stack whenever it runs empty).
//
// Both stacks live in one ring of W + 1 doubles: the oldest samples form the output stack (each
// slot holding the running maximum of its entry and every newer one of that stack, so its top, the
// oldest, carries the stack's maximum), the newer ones the input stack (the samples themselves;
// the running maximum of the whole input stack is kept apart, as only its top's is ever read).
class SlidingMaximum
{
public:
    // Room for windows up to maxWindow, so that later window changes do not allocate.
    void reserve(int maxWindow);
    // W >= 0; 0 leaves blocks unchanged. Grows the ring only beyond every earlier window.
    void setWindow(int samples);
    int getWindow() const noexcept { return window; }
    void process(double* data, int count) noexcept;
    // Empties both stacks (capacity kept).
    void reset() noexcept;

private:
    void grow(int slots);
    int slotAfter(int index, int steps) const noexcept;
    void push(double value) noexcept;
    void refill() noexcept;
    double currentMaximum() const noexcept;
    void dropOldest() noexcept;

    int window = 0;
    std::unique_ptr<double[]> ring;
    int capacity = 0;
    int oldest = 0;        // slot of the output stack's top (the oldest stored sample)
    int outputCount = 0;   // entries of the output stack, from `oldest` on
    int inputCount = 0;    // entries of the input stack, after the output stack
    double inputMaximum = 0.0;
};

// Moving root-mean-square over a window, in place. The squares are quantised into 64-bit integers
// so that the running sum stays exact over any length of run.
class RunningRms
{
public:
    static constexpr double largestSquare = 65536.0;
    static constexpr double scale = 140737488355328.0;  // 2^47 = 2^63 / 65536
    static constexpr double inverseScale = 1.0 / 140737488355328.0;

    explicit RunningRms(int initialWindow = 800);

    // Room for windows up to maxWindow, so that later window changes do not allocate.
    void reserve(int maxWindow);
    // W >= 1 (smaller values count as 1). The mean square carries over without a jump.
    void setWindow(int samples);
    int getWindow() const noexcept { return static_cast<int>(ring.size()); }
    void process(double* data, int count) noexcept;
    // Accumulator and fill average 0, fill countdown = window (the ring itself is not cleared).
    void reset() noexcept;

private:
    int64_t accumulator = 0;
    std::vector<int64_t> ring;
    double perSampleScale;
    int writeIndex = 0;
    int fillCountdown;
    int64_t fillAverage = 0;
};

// One-pole smoothing of magnitudes with separate rise and fall times: a count of n samples closes
// 90 % of a step in n samples.
class AttackReleaseSmoother
{
public:
    AttackReleaseSmoother();
    void setTimes(int attackSamples, int releaseSamples);
    void process(double* data, int count) noexcept;
    void reset() noexcept { state = 0.0; }

    int getAttack() const noexcept { return attack; }
    int getRelease() const noexcept { return release; }

private:
    int attack = 100;
    int release = 1000;
    double attackCoefficient;
    double releaseCoefficient;
    double state = 0.0;
};

} // namespace dvfx
