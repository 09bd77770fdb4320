/*
 * Replaces samples whose exponent bits are all zeros or all ones with +0.0 and clamps the rest, in
 * place or while converting between float and double. Each public function passes one index from
 * its widest lanes down to a loop over single samples, so a later loop starts where the one before
 * stopped. The paths apply the same rule, so the path a sample takes does not show in its value.
 * limit must not be negative, since -limit is the lower bound.
 */
#include "dvfx/core/SampleSanitiser.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define DVFX_SANITISE_SSE2 1
#endif

// Sixteen lanes where the processor has AVX-512F (asked at run time; this file is built for the
// baseline instruction set, the wide functions name their target).
#if ! defined(DVFX_SIMD_SCALAR) && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
 #include <immintrin.h>
 #define DVFX_SANITISE_WIDE 1
 // A function with this target may run only after hasWideLanes() has said yes, as its instructions
 // fault on a processor without them.
 #define DVFX_SANITISE_WIDE_TARGET __attribute__ ((target ("avx512f")))
#endif

namespace dvfx
{

namespace
{
template <typename Sample, typename Bits>
inline Sample sanitiseOne(Sample x, Bits exponentMask, Sample limit) noexcept
{
    Bits bits;
    std::memcpy(&bits, &x, sizeof(bits));
    const Bits exponent = bits & exponentMask;
    // -0.0 and denormals have exponent 0, infinities and NaNs the full mask: the float NaN
    // 0x7FC00000 masked with 0x7F800000 gives the mask itself. NaNs have to go here, since both
    // comparisons below are false for them and would let them through.
    if (exponent == 0 || exponent == exponentMask)
        return Sample(0);
    return x < -limit ? -limit : (x > limit ? limit : x);
}
#if DVFX_SANITISE_SSE2
// Four single-precision samples sanitised: zero where the exponent bits are all zeros or all ones,
// else clamped (maximum with -limit, then minimum with +limit).
inline __m128 sanitiseFour(__m128 x, __m128i mask, __m128 lo, __m128 hi) noexcept
{
    const __m128i exponent = _mm_and_si128(_mm_castps_si128(x), mask);
    const __m128i bad = _mm_or_si128(_mm_cmpeq_epi32(exponent, _mm_setzero_si128()), _mm_cmpeq_epi32(exponent, mask));
    const __m128 clamped = _mm_min_ps(_mm_max_ps(x, lo), hi);
    // Bad lanes are all ones, so the and-not clears them to +0.0 whatever the clamp made of them.
    return _mm_andnot_ps(_mm_castsi128_ps(bad), clamped);
}
#endif

// Both conversions judge the single-precision value, so the float mask serves for double data too.
constexpr std::uint32_t floatExponentMask = 0x7F800000u;

#if DVFX_SANITISE_WIDE
bool hasWideLanes() noexcept
{
    // Asked once, at the first call. __builtin_cpu_init comes first, as __builtin_cpu_supports
    // reads what it sets up.
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") != 0;
    }();
    return supported;
}

// Sixteen single-precision samples as sanitiseSamples leaves them: the same comparisons of the
// exponent bits, the same clamp (maximum with -limit, then minimum with +limit), zero where the
// exponent is all zeros or all ones.
DVFX_SANITISE_WIDE_TARGET inline __m512 sanitiseSixteen(__m512 x, __m512i mask, __m512 lo, __m512 hi) noexcept
{
    const __m512i exponent = _mm512_and_si512(_mm512_castps_si512(x), mask);
    const __mmask16 good = (__mmask16) (_mm512_cmpneq_epi32_mask(exponent, _mm512_setzero_si512())
                                        & _mm512_cmpneq_epi32_mask(exponent, mask));
    return _mm512_maskz_mov_ps(good, _mm512_min_ps(_mm512_max_ps(x, lo), hi));
}

// The whole groups of sixteen samples; gives how many samples it converted.
DVFX_SANITISE_WIDE_TARGET int convertSanitisedWide(double* dest, const float* source, int n, float limit) noexcept
{
    const __m512i mask = _mm512_set1_epi32((int) floatExponentMask);
    const __m512 hi = _mm512_set1_ps(limit);
    const __m512 lo = _mm512_set1_ps(-limit);
    int i = 0;
    for (; i + 16 <= n; i += 16)
    {
        // The casts change no bits. They are there because AVX-512F extracts a 256-bit half as
        // four doubles, while the form for eight floats needs AVX-512DQ.
        const __m512d y = _mm512_castps_pd(sanitiseSixteen(_mm512_loadu_ps(source + i), mask, lo, hi));
        _mm512_storeu_pd(dest + i, _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_castpd512_pd256(y))));
        _mm512_storeu_pd(dest + i + 8, _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(y, 1))));
    }
    return i;
}

DVFX_SANITISE_WIDE_TARGET int convertSanitisedWide(float* dest, const double* source, int n, float limit) noexcept
{
    const __m512i mask = _mm512_set1_epi32((int) floatExponentMask);
    const __m512 hi = _mm512_set1_ps(limit);
    const __m512 lo = _mm512_set1_ps(-limit);
    int i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const __m256 low = _mm512_cvtpd_ps(_mm512_loadu_pd(source + i));
        const __m256 high = _mm512_cvtpd_ps(_mm512_loadu_pd(source + i + 8));
        // The cast to 512 bits leaves the upper half undefined until the insert fills it with
        // high.
        const __m512 x = _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(low)), _mm256_castps_pd(high), 1));
        _mm512_storeu_ps(dest + i, sanitiseSixteen(x, mask, lo, hi));
    }
    return i;
}
#endif
} // namespace

// dest and source must not overlap, as the wider results would run over samples not yet read. With
// n = 37 and both vector paths in use, the wide lanes take samples 0 to 31, SSE2 takes 32 to 35
// and the last loop takes 36.
void convertSanitised(double* dest, const float* source, int n, float limit) noexcept
{
    int i = 0;
#if DVFX_SANITISE_WIDE
    if (hasWideLanes())
        i = convertSanitisedWide(dest, source, n, limit);
#endif
#if DVFX_SANITISE_SSE2
    const __m128i mask = _mm_set1_epi32((int) floatExponentMask);
    const __m128 hi = _mm_set1_ps(limit);
    const __m128 lo = _mm_set1_ps(-limit);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = sanitiseFour(_mm_loadu_ps(source + i), mask, lo, hi);
        _mm_storeu_pd(dest + i, _mm_cvtps_pd(x));
        // _mm_cvtps_pd reads the lower two lanes, so the upper two are moved down first.
        _mm_storeu_pd(dest + i + 2, _mm_cvtps_pd(_mm_movehl_ps(x, x)));
    }
#endif
    for (; i < n; ++i)
        dest[i] = (double) sanitiseOne(source[i], floatExponentMask, limit);
}

// Sanitised after narrowing, so the float value decides: 1e300 becomes infinity and then 0, not
// limit, and 1e-40 becomes a float denormal and then 0.
void convertSanitised(float* dest, const double* source, int n, float limit) noexcept
{
    int i = 0;
#if DVFX_SANITISE_WIDE
    if (hasWideLanes())
        i = convertSanitisedWide(dest, source, n, limit);
#endif
#if DVFX_SANITISE_SSE2
    const __m128i mask = _mm_set1_epi32((int) floatExponentMask);
    const __m128 hi = _mm_set1_ps(limit);
    const __m128 lo = _mm_set1_ps(-limit);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(source + i)), _mm_cvtpd_ps(_mm_loadu_pd(source + i + 2)));
        _mm_storeu_ps(dest + i, sanitiseFour(x, mask, lo, hi));
    }
#endif
    for (; i < n; ++i)
        dest[i] = sanitiseOne((float) source[i], floatExponentMask, limit);
}

void sanitiseSamples(float* samples, int n, std::uint32_t exponentMask, float limit) noexcept
{
    int i = 0;
#if DVFX_SANITISE_SSE2
    const __m128i mask = _mm_set1_epi32((int) exponentMask);
    const __m128 hi = _mm_set1_ps(limit);
    const __m128 lo = _mm_set1_ps(-limit);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(samples + i, sanitiseFour(_mm_loadu_ps(samples + i), mask, lo, hi));
#endif
    for (; i < n; ++i)
        samples[i] = sanitiseOne(samples[i], exponentMask, limit);
}

void sanitiseSamples(double* samples, int n, std::uint64_t exponentMask, double limit) noexcept
{
    int i = 0;
#if DVFX_SANITISE_SSE2
    const __m128i mask = _mm_set1_epi64x((long long) exponentMask);
    const __m128d hi = _mm_set1_pd(limit);
    const __m128d lo = _mm_set1_pd(-limit);
    for (; i + 2 <= n; i += 2)
    {
        const __m128d x = _mm_loadu_pd(samples + i);
        const __m128i exponent = _mm_and_si128(_mm_castpd_si128(x), mask);
        // 64-bit equality from 32-bit compares (SSE2 has no 64-bit compare): both halves equal.
        const __m128i eqZero32 = _mm_cmpeq_epi32(exponent, _mm_setzero_si128());
        const __m128i eqMask32 = _mm_cmpeq_epi32(exponent, mask);
        // With the standard mask the lower half of exponent is zero, so for 1.0
        // (0x3FF0000000000000) the lower compare is true and the upper false. Combining each half
        // with its swapped neighbour makes both false and keeps the sample; without it the lower
        // half of ordinary values would be cleared.
        const __m128i eqZero = _mm_and_si128(eqZero32, _mm_shuffle_epi32(eqZero32, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i eqMask = _mm_and_si128(eqMask32, _mm_shuffle_epi32(eqMask32, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i bad = _mm_or_si128(eqZero, eqMask);
        const __m128d clamped = _mm_min_pd(_mm_max_pd(x, lo), hi);
        _mm_storeu_pd(samples + i, _mm_andnot_pd(_mm_castsi128_pd(bad), clamped));
    }
#endif
    // Takes the odd last sample, or the whole block in a build without SSE2.
    for (; i < n; ++i)
        samples[i] = sanitiseOne(samples[i], exponentMask, limit);
}

} // namespace dvfx
