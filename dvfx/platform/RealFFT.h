#pragma once

#include <cstddef>

namespace dvfx
{

// Single-precision real FFT of one power-of-two size.
//
// The forward transform turns N real samples into N/2 + 1 complex bins stored as interleaved
// (real, imaginary) float pairs: bin 0 (DC) first, bin N/2 (half the sample rate) last, the
// imaginary parts of both being 0. Neither direction scales; the inverse of a forward transform
// returns N times the input (multiply by getScale()).
//
// All memory (the transform plans and the packed-complex buffer, each 64-byte aligned) is taken in
// the constructor; forward() and inverse() allocate nothing and may run on the audio thread. One
// object must not be used by two threads at the same time (the plans carry scratch memory).
class RealFFT
{
public:
    enum class Directions
    {
        forwardOnly,
        forwardAndInverse
    };

    // size: a power of two from minSize to maxSize; any other value is replaced by the nearest
    // power of two in that range.
    explicit RealFFT (int size, Directions directions = Directions::forwardAndInverse);
    ~RealFFT();

    RealFFT (const RealFFT&) = delete;
    RealFFT& operator= (const RealFFT&) = delete;

    static constexpr int minSize = 2;
    static constexpr int maxSize = 1 << 20;

    // The nearest power of two within minSize..maxSize (the size a constructor given n uses).
    static int validSize (int n) noexcept;

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return numBins; }
    float getScale() const noexcept { return scale; }
    bool hasInverse() const noexcept { return inversePlan != nullptr; }

    // Forward transform of getSize() floats into the object's packed-complex buffer.
    void forward (const float* input) noexcept;

    // Forward transform into a caller's buffer of 2 * getNumBins() floats.
    void forward (const float* input, float* packedOutput) noexcept;

    // Inverse transform of 2 * getNumBins() packed floats into getSize() floats, unscaled. The
    // packed input is not modified. Without an inverse plan (Directions::forwardOnly) the output
    // is zeroed.
    void inverse (const float* packedInput, float* output) noexcept;

    // The packed-complex buffer that forward (input) writes: 2 * getNumBins() floats.
    float* getPacked() noexcept { return packed; }
    const float* getPacked() const noexcept { return packed; }

private:
    struct Plan;

    int size = 0;
    int numBins = 0;
    float scale = 0.0f;
    Plan* forwardPlan = nullptr;
    Plan* inversePlan = nullptr;
    float* packed = nullptr;
};

} // namespace dvfx
