/*
 * Wraps KissFFT's real transforms for power-of-two sizes, with plans and the spectrum buffer
 * allocated once in the constructor so that the transforms themselves allocate nothing. Spectra
 * are interleaved real and imaginary floats, `numBins` pairs long.
 */
#include "dvfx/platform/RealFFT.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace dvfx
{

namespace
{
constexpr std::align_val_t bufferAlignment { 64 };

void* allocateAligned (std::size_t bytes)
{
    return ::operator new (std::max<std::size_t> (bytes, 1), bufferAlignment);
}

void freeAligned (void* p) noexcept
{
    if (p != nullptr)
        ::operator delete (p, bufferAlignment);
}
} // namespace

// One KissFFT real-transform plan in memory of our own (64-byte aligned): the library lays its
// state, twiddles and scratch out inside the block we hand it, so it never allocates itself.
struct RealFFT::Plan
{
    void* memory = nullptr;
    kiss_fftr_cfg cfg = nullptr;

    Plan (int n, bool inverse)
    {
        std::size_t bytes = 0;
        kiss_fftr_alloc (n, inverse ? 1 : 0, nullptr, &bytes); // size query only
        memory = allocateAligned (bytes);
        std::size_t available = bytes;
        cfg = kiss_fftr_alloc (n, inverse ? 1 : 0, memory, &available);
        if (cfg == nullptr)
        {
            // A throwing constructor does not run `~Plan`, so the block is released here.
            freeAligned (memory);
            throw std::bad_alloc();
        }
    }

    ~Plan() { freeAligned (memory); }

    Plan (const Plan&) = delete;
    Plan& operator= (const Plan&) = delete;
};

int RealFFT::validSize (int n) noexcept
{
    if (n <= minSize)
        return minSize;
    if (n >= maxSize)
        return maxSize;

    // Finds the doublings on either side of n and takes the nearer, the lower on a tie: with
    // `lower` at 64, 96 gives 64 and 97 gives 128.
    int lower = minSize;
    while (lower * 2 <= n)
        lower *= 2;
    const int upper = lower * 2;
    return (n - lower <= upper - n) ? lower : upper;
}

RealFFT::RealFFT (int requestedSize, Directions directions)
    : size (validSize (requestedSize)), numBins (size / 2 + 1), scale (1.0f / (float) size)
{
    try
    {
        forwardPlan = new Plan (size, false);
        if (directions == Directions::forwardAndInverse)
            inversePlan = new Plan (size, true);
        // Allocated last, so no later step can throw and the handler below need not free it.
        packed = static_cast<float*> (allocateAligned (sizeof (float) * 2 * (std::size_t) numBins));
        std::fill (packed, packed + 2 * numBins, 0.0f);
    }
    catch (...)
    {
        delete forwardPlan;
        delete inversePlan;
        throw;
    }
}

RealFFT::~RealFFT()
{
    delete forwardPlan;
    delete inversePlan;
    freeAligned (packed);
}

void RealFFT::forward (const float* input) noexcept
{
    forward (input, packed);
}

void RealFFT::forward (const float* input, float* packedOutput) noexcept
{
    static_assert (sizeof (kiss_fft_cpx) == 2 * sizeof (float), "packed layout is interleaved float pairs");
    // The plan holds scratch memory that this call writes, so one object must not transform on two
    // threads at once.
    kiss_fftr (forwardPlan->cfg, input, reinterpret_cast<kiss_fft_cpx*> (packedOutput));
    // The library leaves these exactly 0 already; state it so callers can rely on it.
    packedOutput[1] = 0.0f;
    // The imaginary part of the last bin: for size 1024 there are 513 bins and this is index 1025.
    packedOutput[2 * numBins - 1] = 0.0f;
}

void RealFFT::inverse (const float* packedInput, float* output) noexcept
{
    if (inversePlan == nullptr)
    {
        std::fill (output, output + size, 0.0f);
        return;
    }
    // KissFFT does not normalise, so `forward` followed by this yields the input times `size`;
    // `scale` holds the factor that undoes it and is not applied here.
    kiss_fftri (inversePlan->cfg, reinterpret_cast<const kiss_fft_cpx*> (packedInput), output);
}

} // namespace dvfx
