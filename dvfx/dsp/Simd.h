#pragma once

// A two-lane double-precision vector and a four-lane single-precision one: SSE2 on x86-64, plain
// scalar code elsewhere (or when DVFX_SIMD_SCALAR is defined). Both forms do the same IEEE
// operations lane by lane, so results agree exactly; only the instructions differ.
//
// Comparisons give a lane mask (Mask2); `select` picks lanes by it and `bits` packs it into an int
// (bit 0: low lane, bit 1: high lane), so that a kernel can branch once for both lanes. Every
// comparison is false for a NaN lane, as the scalar operator is.

#include <bit>
#include <cmath>
#include <cstdint>

#if ! defined(DVFX_SIMD_SCALAR) && (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64))
 #define DVFX_SIMD_SSE2 1
 #include <emmintrin.h>
#else
 #define DVFX_SIMD_SSE2 0
#endif

// Forces a small kernel function into its caller's loop, so that the compiler can interleave the
// evaluations of successive samples (it otherwise keeps the larger two-lane table functions out of
// line and every sample waits for a call).
#if defined(__GNUC__) || defined(__clang__)
 #define DVFX_ALWAYS_INLINE inline __attribute__ ((always_inline))
 #define DVFX_NOINLINE __attribute__ ((noinline))
#elif defined(_MSC_VER)
 #define DVFX_ALWAYS_INLINE __forceinline
 #define DVFX_NOINLINE __declspec (noinline)
#else
 #define DVFX_ALWAYS_INLINE inline
 #define DVFX_NOINLINE
#endif
// DVFX_NOINLINE keeps a rarely taken path (a kernel's fallbacks) out of its caller's loop, so that
// the loop's common path stays small enough for its values to live in registers.

namespace dvfx::simd
{

/** Lane mask of the portable vector. */
struct Mask2Scalar
{
    bool lane[2];

    static Mask2Scalar none() noexcept { return { { false, false } }; }
    static Mask2Scalar all() noexcept { return { { true, true } }; }
    int bits() const noexcept { return (lane[0] ? 1 : 0) | (lane[1] ? 2 : 0); }
    friend Mask2Scalar operator& (Mask2Scalar a, Mask2Scalar b) noexcept { return { { a.lane[0] && b.lane[0], a.lane[1] && b.lane[1] } }; }
    friend Mask2Scalar operator| (Mask2Scalar a, Mask2Scalar b) noexcept { return { { a.lane[0] || b.lane[0], a.lane[1] || b.lane[1] } }; }
    /** Lanes set here and clear in b. */
    Mask2Scalar andNot (Mask2Scalar b) const noexcept { return { { lane[0] && ! b.lane[0], lane[1] && ! b.lane[1] } }; }
};

/** Portable two-lane vector, always available (also used to check the vector form). */
struct Double2Scalar
{
    using Mask = Mask2Scalar;

    double lane[2];

    static Double2Scalar broadcast (double v) noexcept        { return { { v, v } }; }
    static Double2Scalar make (double lo, double hi) noexcept { return { { lo, hi } }; }
    static Double2Scalar load (const double* p) noexcept      { return { { p[0], p[1] } }; }
    void store (double* p) const noexcept                     { p[0] = lane[0]; p[1] = lane[1]; }
    double lo() const noexcept                                { return lane[0]; }
    double hi() const noexcept                                { return lane[1]; }
    double sum() const noexcept                               { return lane[0] + lane[1]; }

    friend Double2Scalar operator+ (Double2Scalar a, Double2Scalar b) noexcept { return { { a.lane[0] + b.lane[0], a.lane[1] + b.lane[1] } }; }
    friend Double2Scalar operator- (Double2Scalar a, Double2Scalar b) noexcept { return { { a.lane[0] - b.lane[0], a.lane[1] - b.lane[1] } }; }
    friend Double2Scalar operator* (Double2Scalar a, Double2Scalar b) noexcept { return { { a.lane[0] * b.lane[0], a.lane[1] * b.lane[1] } }; }
    friend Double2Scalar operator/ (Double2Scalar a, Double2Scalar b) noexcept { return { { a.lane[0] / b.lane[0], a.lane[1] / b.lane[1] } }; }
    friend Double2Scalar operator- (Double2Scalar a) noexcept { return { { -a.lane[0], -a.lane[1] } }; }
    Double2Scalar& operator+= (Double2Scalar b) noexcept { *this = *this + b; return *this; }

    friend Mask operator> (Double2Scalar a, Double2Scalar b) noexcept { return { { a.lane[0] > b.lane[0], a.lane[1] > b.lane[1] } }; }
    friend Mask operator< (Double2Scalar a, Double2Scalar b) noexcept { return { { a.lane[0] < b.lane[0], a.lane[1] < b.lane[1] } }; }
    friend Mask operator>= (Double2Scalar a, Double2Scalar b) noexcept { return { { a.lane[0] >= b.lane[0], a.lane[1] >= b.lane[1] } }; }
    friend Mask operator<= (Double2Scalar a, Double2Scalar b) noexcept { return { { a.lane[0] <= b.lane[0], a.lane[1] <= b.lane[1] } }; }
    friend Mask operator== (Double2Scalar a, Double2Scalar b) noexcept { return { { a.lane[0] == b.lane[0], a.lane[1] == b.lane[1] } }; }

    /** Lanes whose 64 bits are the same (unlike ==: -0 and +0 differ, a NaN equals its own bits). */
    friend Mask sameBits (Double2Scalar a, Double2Scalar b) noexcept
    {
        return { { std::bit_cast<std::uint64_t> (a.lane[0]) == std::bit_cast<std::uint64_t> (b.lane[0]),
                   std::bit_cast<std::uint64_t> (a.lane[1]) == std::bit_cast<std::uint64_t> (b.lane[1]) } };
    }

    /** a < b ? a : b and a > b ? a : b lane by lane (with a NaN: b). */
    friend Double2Scalar min (Double2Scalar a, Double2Scalar b) noexcept
    {
        return { { a.lane[0] < b.lane[0] ? a.lane[0] : b.lane[0], a.lane[1] < b.lane[1] ? a.lane[1] : b.lane[1] } };
    }
    friend Double2Scalar max (Double2Scalar a, Double2Scalar b) noexcept
    {
        return { { a.lane[0] > b.lane[0] ? a.lane[0] : b.lane[0], a.lane[1] > b.lane[1] ? a.lane[1] : b.lane[1] } };
    }

    /** floor of lanes in [0, 2^31) (other lanes: unspecified). */
    friend Double2Scalar floorOfSmallNonNegative (Double2Scalar a) noexcept { return { { std::floor (a.lane[0]), std::floor (a.lane[1]) } }; }

    /** |a| (the sign bit cleared, as std::fabs). */
    friend Double2Scalar abs (Double2Scalar a) noexcept { return { { std::fabs (a.lane[0]), std::fabs (a.lane[1]) } }; }
    /** The magnitude of mag with the sign bit of sgn, as std::copysign. */
    friend Double2Scalar copySign (Double2Scalar mag, Double2Scalar sgn) noexcept
    {
        return { { std::copysign (mag.lane[0], sgn.lane[0]), std::copysign (mag.lane[1], sgn.lane[1]) } };
    }
    /** a where the mask is set, b elsewhere. */
    friend Double2Scalar select (Mask m, Double2Scalar a, Double2Scalar b) noexcept
    {
        return { { m.lane[0] ? a.lane[0] : b.lane[0], m.lane[1] ? a.lane[1] : b.lane[1] } };
    }
    /** Both lanes truncated to int (lanes that fit an int). */
    friend void truncateToInts (Double2Scalar a, int& lo, int& hi) noexcept
    {
        lo = static_cast<int> (a.lane[0]);
        hi = static_cast<int> (a.lane[1]);
    }
    /** a where the mask is set, -a elsewhere (select (m, a, -a)). */
    friend Double2Scalar negateWhereNot (Mask m, Double2Scalar a) noexcept
    {
        return { { m.lane[0] ? a.lane[0] : -a.lane[0], m.lane[1] ? a.lane[1] : -a.lane[1] } };
    }
};

/** Portable four-lane single-precision vector (the multiply-accumulate of the single-precision FIRs). */
struct Float4Scalar
{
    float lane[4];

    static Float4Scalar zero() noexcept                 { return { { 0.0f, 0.0f, 0.0f, 0.0f } }; }
    static Float4Scalar load (const float* p) noexcept  { return { { p[0], p[1], p[2], p[3] } }; }
    void store (float* p) const noexcept                { for (int j = 0; j < 4; ++j) p[j] = lane[j]; }

    friend Float4Scalar operator+ (Float4Scalar a, Float4Scalar b) noexcept
    {
        return { { a.lane[0] + b.lane[0], a.lane[1] + b.lane[1], a.lane[2] + b.lane[2], a.lane[3] + b.lane[3] } };
    }
    friend Float4Scalar operator* (Float4Scalar a, Float4Scalar b) noexcept
    {
        return { { a.lane[0] * b.lane[0], a.lane[1] * b.lane[1], a.lane[2] * b.lane[2], a.lane[3] * b.lane[3] } };
    }
};

#if DVFX_SIMD_SSE2
/** SSE four-lane single-precision vector; `load` needs no particular alignment. */
struct Float4Sse
{
    __m128 v;

    static Float4Sse zero() noexcept                { return { _mm_setzero_ps() }; }
    static Float4Sse load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    void store (float* p) const noexcept            { _mm_storeu_ps (p, v); }

    friend Float4Sse operator+ (Float4Sse a, Float4Sse b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Float4Sse operator* (Float4Sse a, Float4Sse b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
};

/** Lane mask of the SSE2 vector: all bits of a lane set or clear. */
struct Mask2Sse2
{
    __m128d m;

    static Mask2Sse2 none() noexcept { return { _mm_setzero_pd() }; }
    static Mask2Sse2 all() noexcept { return { _mm_castsi128_pd (_mm_set1_epi32 (-1)) }; }
    int bits() const noexcept { return _mm_movemask_pd (m); }
    friend Mask2Sse2 operator& (Mask2Sse2 a, Mask2Sse2 b) noexcept { return { _mm_and_pd (a.m, b.m) }; }
    friend Mask2Sse2 operator| (Mask2Sse2 a, Mask2Sse2 b) noexcept { return { _mm_or_pd (a.m, b.m) }; }
    Mask2Sse2 andNot (Mask2Sse2 b) const noexcept { return { _mm_andnot_pd (b.m, m) }; }
};

/** SSE2 two-lane vector; `load` needs no particular alignment. */
struct Double2Sse2
{
    using Mask = Mask2Sse2;

    __m128d v;

    static Double2Sse2 broadcast (double x) noexcept        { return { _mm_set1_pd (x) }; }
    static Double2Sse2 make (double lo, double hi) noexcept { return { _mm_set_pd (hi, lo) }; }
    static Double2Sse2 load (const double* p) noexcept      { return { _mm_loadu_pd (p) }; }
    void store (double* p) const noexcept                   { _mm_storeu_pd (p, v); }
    double lo() const noexcept                              { return _mm_cvtsd_f64 (v); }
    double hi() const noexcept                              { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    double sum() const noexcept                             { return lo() + hi(); }

    friend Double2Sse2 operator+ (Double2Sse2 a, Double2Sse2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend Double2Sse2 operator- (Double2Sse2 a, Double2Sse2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend Double2Sse2 operator* (Double2Sse2 a, Double2Sse2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend Double2Sse2 operator/ (Double2Sse2 a, Double2Sse2 b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
    friend Double2Sse2 operator- (Double2Sse2 a) noexcept { return { _mm_xor_pd (a.v, signBits()) }; }
    Double2Sse2& operator+= (Double2Sse2 b) noexcept { v = _mm_add_pd (v, b.v); return *this; }

    friend Mask operator> (Double2Sse2 a, Double2Sse2 b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
    friend Mask operator< (Double2Sse2 a, Double2Sse2 b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
    friend Mask operator>= (Double2Sse2 a, Double2Sse2 b) noexcept { return { _mm_cmpge_pd (a.v, b.v) }; }
    friend Mask operator<= (Double2Sse2 a, Double2Sse2 b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }
    friend Mask operator== (Double2Sse2 a, Double2Sse2 b) noexcept { return { _mm_cmpeq_pd (a.v, b.v) }; }

    friend Mask sameBits (Double2Sse2 a, Double2Sse2 b) noexcept
    {
        // 32-bit halves compared, then each half and its neighbour combined: a lane is all ones
        // when both halves of its 64 bits agree.
        const __m128i e = _mm_cmpeq_epi32 (_mm_castpd_si128 (a.v), _mm_castpd_si128 (b.v));
        return { _mm_castsi128_pd (_mm_and_si128 (e, _mm_shuffle_epi32 (e, _MM_SHUFFLE (2, 3, 0, 1)))) };
    }

    friend Double2Sse2 min (Double2Sse2 a, Double2Sse2 b) noexcept { return { _mm_min_pd (a.v, b.v) }; }
    friend Double2Sse2 max (Double2Sse2 a, Double2Sse2 b) noexcept { return { _mm_max_pd (a.v, b.v) }; }

    friend Double2Sse2 floorOfSmallNonNegative (Double2Sse2 a) noexcept
    {
        // Truncation is floor for non-negative lanes; the conversion holds lanes below 2^31.
        return { _mm_cvtepi32_pd (_mm_cvttpd_epi32 (a.v)) };
    }

    friend Double2Sse2 abs (Double2Sse2 a) noexcept { return { _mm_andnot_pd (signBits(), a.v) }; }
    friend Double2Sse2 copySign (Double2Sse2 mag, Double2Sse2 sgn) noexcept
    {
        const __m128d s = signBits();
        return { _mm_or_pd (_mm_andnot_pd (s, mag.v), _mm_and_pd (s, sgn.v)) };
    }
    friend Double2Sse2 select (Mask m, Double2Sse2 a, Double2Sse2 b) noexcept
    {
        return { _mm_or_pd (_mm_and_pd (m.m, a.v), _mm_andnot_pd (m.m, b.v)) };
    }
    /** Both lanes truncated to int in one conversion (lanes that fit an int). */
    friend void truncateToInts (Double2Sse2 a, int& lo, int& hi) noexcept
    {
        const __m128i i = _mm_cvttpd_epi32 (a.v);
        lo = _mm_cvtsi128_si32 (i);
        hi = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (i, 1));
    }
    /** select (m, a, -a) in two operations: the sign bit flipped where the mask is clear. */
    friend Double2Sse2 negateWhereNot (Mask m, Double2Sse2 a) noexcept
    {
        return { _mm_xor_pd (a.v, _mm_andnot_pd (m.m, signBits())) };
    }

private:
    static __m128d signBits() noexcept { return _mm_set1_pd (-0.0); }
};

using Double2 = Double2Sse2;
using Float4 = Float4Sse;
#else
using Double2 = Double2Scalar;
using Float4 = Float4Scalar;
#endif

} // namespace dvfx::simd
