/*
 * Checks when an aligned buffer keeps its storage and when it must move, how the separate allocate
 * and free functions treat the caller's pointer, and whether a two-lane double vector computes the
 * same as its scalar form. Reuse of storage is proved by comparing the data pointer before and
 * after a resize, and reading old values back shows that the contents stayed with it.
 */
#include "dvfx/dsp/AlignedBuffer.h"
#include "dvfx/dsp/Simd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace
{

bool isAligned (const void* p, int alignment)
{
    // A remainder of zero means aligned: address 4160 is 65 · 64, so it passes for 64 but fails
    // for 128.
    return reinterpret_cast<std::uintptr_t> (p) % static_cast<std::uintptr_t> (alignment) == 0;
}

TEST (AlignedBuffer, GrowsOnAlignmentAndKeepsStorageWhenShrinking)
{
    for (int alignment : { 16, 64, 128 })
    {
        dvfx::AlignedBuffer<double> buffer (alignment);
        EXPECT_EQ (buffer.data, nullptr);

        buffer.resize (100);
        // This has to come before the alignment check, because a null address leaves remainder 0
        // and would pass it.
        ASSERT_NE (buffer.data, nullptr);
        EXPECT_TRUE (isAligned (buffer.data, alignment));
        EXPECT_EQ (buffer.size, 100);
        EXPECT_EQ (buffer.capacity, 100);

        // Values that differ by index let buffer[99] prove later that shrinking to 10 and growing
        // back to 100 lost nothing.
        for (int i = 0; i < 100; ++i)
            buffer[i] = i;

        auto* before = buffer.data;
        buffer.resize (10);                      // smaller: same storage, contents kept
        EXPECT_EQ (buffer.data, before);
        EXPECT_EQ (buffer.size, 10);
        EXPECT_EQ (buffer.capacity, 100);
        buffer.resize (100);                     // back within the capacity: still kept
        EXPECT_EQ (buffer.data, before);
        EXPECT_EQ (buffer[99], 99.0);

        buffer.resize (1000);                    // beyond the capacity: new, zeroed storage
        EXPECT_TRUE (isAligned (buffer.data, alignment));
        EXPECT_EQ (buffer.capacity, 1000);
        // Growth past the capacity does not carry the old values 0 to 99 over.
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (buffer[i], 0.0);
    }
}

TEST (AlignedBuffer, EdgeSizesAndInvalidAlignment)
{
    dvfx::AlignedBuffer<float> buffer (48);      // not a power of two: falls back to 64
    EXPECT_EQ (buffer.alignment, 64);

    buffer.resize (0);
    EXPECT_EQ (buffer.size, 0);
    buffer.resize (-5);
    EXPECT_EQ (buffer.size, 0);

    buffer.reserve (4096);
    EXPECT_EQ (buffer.size, 0);
    EXPECT_GE (buffer.capacity, 4096);
    auto* reserved = buffer.data;
    buffer.resize (4096);
    EXPECT_EQ (buffer.data, reserved);           // no allocation within the reserved capacity
    EXPECT_TRUE (isAligned (buffer.data, 64));
}

TEST (AlignedFree, ReleasesThroughTheOwningPointer)
{
    double* block = static_cast<double*> (dvfx::alignedAllocate (sizeof (double) * 7, 64));
    EXPECT_TRUE (isAligned (block, 64));
    // The last of the seven doubles, so the whole requested size is touched.
    block[6] = 1.0;
    dvfx::alignedFree (block);
    EXPECT_EQ (block, nullptr);
    dvfx::alignedFree (block);                   // null: nothing happens
}

TEST (Simd, VectorAndScalarFormsGiveIdenticalResults)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> u (-3.0, 3.0);

    for (int k = 0; k < 200; ++k)
    {
        const double a0 = u (rng), a1 = u (rng), b0 = u (rng), b1 = u (rng), c = u (rng);
        using S = dvfx::simd::Double2Scalar;
        using V = dvfx::simd::Double2;

        // The lanes follow different formulas, c·a0 + b0 - a1·b1 and c·a1 + b1 - b0·a0, so swapped
        // lanes would show. The comparisons below are exact, with no tolerance.
        const auto s = S::broadcast (c) * S::make (a0, a1) + S::make (b0, b1) - S::make (a1, b0) * S::make (b1, a0);
        const auto v = V::broadcast (c) * V::make (a0, a1) + V::make (b0, b1) - V::make (a1, b0) * V::make (b1, a0);
        ASSERT_EQ (s.lo(), v.lo());
        ASSERT_EQ (s.hi(), v.hi());
        ASSERT_EQ (s.sum(), v.sum());

        double stored[2];
        v.store (stored);
        ASSERT_EQ (V::load (stored).hi(), v.hi());
    }
}

} // namespace
