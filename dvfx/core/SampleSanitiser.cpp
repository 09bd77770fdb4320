#include "dvfx/core/SampleSanitiser.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define DVFX_SANITISE_SSE2 1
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
    if (exponent == 0 || exponent == exponentMask)
        return Sample(0);
    return x < -limit ? -limit : (x > limit ? limit : x);
}
} // namespace

void sanitiseSamples(float* samples, int n, std::uint32_t exponentMask, float limit) noexcept
{
    int i = 0;
#if DVFX_SANITISE_SSE2
    const __m128i mask = _mm_set1_epi32((int) exponentMask);
    const __m128i zero = _mm_setzero_si128();
    const __m128 hi = _mm_set1_ps(limit);
    const __m128 lo = _mm_set1_ps(-limit);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_loadu_ps(samples + i);
        const __m128i exponent = _mm_and_si128(_mm_castps_si128(x), mask);
        const __m128i bad = _mm_or_si128(_mm_cmpeq_epi32(exponent, zero), _mm_cmpeq_epi32(exponent, mask));
        const __m128 clamped = _mm_min_ps(_mm_max_ps(x, lo), hi);
        _mm_storeu_ps(samples + i, _mm_andnot_ps(_mm_castsi128_ps(bad), clamped));
    }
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
        const __m128i eqZero = _mm_and_si128(eqZero32, _mm_shuffle_epi32(eqZero32, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i eqMask = _mm_and_si128(eqMask32, _mm_shuffle_epi32(eqMask32, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i bad = _mm_or_si128(eqZero, eqMask);
        const __m128d clamped = _mm_min_pd(_mm_max_pd(x, lo), hi);
        _mm_storeu_pd(samples + i, _mm_andnot_pd(_mm_castsi128_pd(bad), clamped));
    }
#endif
    for (; i < n; ++i)
        samples[i] = sanitiseOne(samples[i], exponentMask, limit);
}

} // namespace dvfx
