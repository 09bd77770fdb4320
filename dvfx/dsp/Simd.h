#pragma once

// A two-lane double-precision vector: SSE2 on x86-64, plain scalar code elsewhere (or when
// DVFX_SIMD_SCALAR is defined). Both forms do the same IEEE operations lane by lane, so results
// agree exactly; only the instructions differ.

#if ! defined(DVFX_SIMD_SCALAR) && (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64))
 #define DVFX_SIMD_SSE2 1
 #include <emmintrin.h>
#else
 #define DVFX_SIMD_SSE2 0
#endif

namespace dvfx::simd
{

/** Portable two-lane vector, always available (also used to check the vector form). */
struct Double2Scalar
{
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
    Double2Scalar& operator+= (Double2Scalar b) noexcept { *this = *this + b; return *this; }
};

#if DVFX_SIMD_SSE2
/** SSE2 two-lane vector; `load` needs no particular alignment. */
struct Double2Sse2
{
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
    Double2Sse2& operator+= (Double2Sse2 b) noexcept { v = _mm_add_pd (v, b.v); return *this; }
};

using Double2 = Double2Sse2;
#else
using Double2 = Double2Scalar;
#endif

} // namespace dvfx::simd
