// The eight-lane kernels on processors with AVX2 but without AVX-512F (see WideKernelsPaired.h).
// The kernels' bodies (WideKernelsEight.inl) are written on the AVX-512F intrinsics; here each of
// those the bodies use is a function of the same meaning over a pair of 256-bit vectors (lanes 0-3
// in lo, 4-7 in hi), and the bodies are included with the intrinsics' names and types mapped onto
// these. Masks stay eight bits (__mmask8), as the bodies compute with them. Only moves, IEEE
// arithmetic and comparisons of the same predicates: each lane gets the bits of the AVX-512F form.
// Built with AVX2 and without contraction into fused multiply-adds; every helper has internal
// linkage (see WideKernelsAvx.cpp).

#include "dvfx/shapers/ShaperTables.h"
#include "dvfx/shapers/WideKernelsPaired.h"

#if defined(__AVX2__)
 #include <immintrin.h>
#endif

namespace dvfx::wideKernels
{
#if defined(__AVX2__)
extern const bool builtWithAvx2 = true;

namespace paired
{
namespace
{
    struct Lanes8d
    {
        __m256d lo, hi;
    };
    struct Lanes8i
    {
        __m256i lo, hi;
    };

    /** All ones in the lanes whose bit is set, for each of the 16 nibbles. */
    struct NibbleMasks
    {
        alignas (32) long long lanes[16][4];
    };
    constexpr NibbleMasks makeNibbleMasks() noexcept
    {
        NibbleMasks m {};
        for (int n = 0; n < 16; ++n)
            for (int j = 0; j < 4; ++j)
                m.lanes[n][j] = (n >> j) & 1 ? -1LL : 0LL;
        return m;
    }
    constexpr NibbleMasks nibbleMasks = makeNibbleMasks();

    inline __m256i laneMaskI (unsigned nibble) noexcept
    {
        return _mm256_load_si256 (reinterpret_cast<const __m256i*> (nibbleMasks.lanes[nibble & 15u]));
    }
    inline __m256d laneMask (unsigned nibble) noexcept { return _mm256_castsi256_pd (laneMaskI (nibble)); }

    inline __mmask8 bitsOf (__m256d lo, __m256d hi) noexcept
    {
        return (__mmask8) (_mm256_movemask_pd (lo) | (_mm256_movemask_pd (hi) << 4));
    }

    // Arithmetic and comparisons.
    inline Lanes8d add8 (Lanes8d a, Lanes8d b) noexcept { return { _mm256_add_pd (a.lo, b.lo), _mm256_add_pd (a.hi, b.hi) }; }
    inline Lanes8d sub8 (Lanes8d a, Lanes8d b) noexcept { return { _mm256_sub_pd (a.lo, b.lo), _mm256_sub_pd (a.hi, b.hi) }; }
    inline Lanes8d mul8 (Lanes8d a, Lanes8d b) noexcept { return { _mm256_mul_pd (a.lo, b.lo), _mm256_mul_pd (a.hi, b.hi) }; }
    inline Lanes8d div8 (Lanes8d a, Lanes8d b) noexcept { return { _mm256_div_pd (a.lo, b.lo), _mm256_div_pd (a.hi, b.hi) }; }
    inline Lanes8d min8 (Lanes8d a, Lanes8d b) noexcept { return { _mm256_min_pd (a.lo, b.lo), _mm256_min_pd (a.hi, b.hi) }; }
    /** The quotient where the mask is set, +0 elsewhere. */
    inline Lanes8d maskzDiv8 (__mmask8 m, Lanes8d a, Lanes8d b) noexcept
    {
        return { _mm256_and_pd (laneMask (m), _mm256_div_pd (a.lo, b.lo)), _mm256_and_pd (laneMask (m >> 4u), _mm256_div_pd (a.hi, b.hi)) };
    }
    template <int predicate>
    inline __mmask8 cmpMask8 (Lanes8d a, Lanes8d b) noexcept
    {
        return bitsOf (_mm256_cmp_pd (a.lo, b.lo, predicate), _mm256_cmp_pd (a.hi, b.hi, predicate));
    }
    /** b where the mask is set, a elsewhere. */
    inline Lanes8d blend8 (__mmask8 m, Lanes8d a, Lanes8d b) noexcept
    {
        return { _mm256_blendv_pd (a.lo, b.lo, laneMask (m)), _mm256_blendv_pd (a.hi, b.hi, laneMask (m >> 4u)) };
    }

    // Loads, stores and constants.
    inline Lanes8d load8 (const double* p) noexcept { return { _mm256_load_pd (p), _mm256_load_pd (p + 4) }; }
    inline Lanes8d loadu8 (const double* p) noexcept { return { _mm256_loadu_pd (p), _mm256_loadu_pd (p + 4) }; }
    inline void store8 (double* p, Lanes8d a) noexcept
    {
        _mm256_store_pd (p, a.lo);
        _mm256_store_pd (p + 4, a.hi);
    }
    inline void storeu8 (double* p, Lanes8d a) noexcept
    {
        _mm256_storeu_pd (p, a.lo);
        _mm256_storeu_pd (p + 4, a.hi);
    }
    /** The lanes of the mask from p (their places only are read), +0 in the others. */
    inline Lanes8d maskzLoadu8 (__mmask8 m, const double* p) noexcept
    {
        return { _mm256_maskload_pd (p, laneMaskI (m)), _mm256_maskload_pd (p + 4, laneMaskI (m >> 4u)) };
    }
    inline void maskStoreu8 (double* p, __mmask8 m, Lanes8d a) noexcept
    {
        _mm256_maskstore_pd (p, laneMaskI (m), a.lo);
        _mm256_maskstore_pd (p + 4, laneMaskI (m >> 4u), a.hi);
    }
    inline Lanes8d setzero8() noexcept { return { _mm256_setzero_pd(), _mm256_setzero_pd() }; }
    inline Lanes8d set1_8 (double v) noexcept { return { _mm256_set1_pd (v), _mm256_set1_pd (v) }; }
    inline Lanes8d set8 (double e7, double e6, double e5, double e4, double e3, double e2, double e1, double e0) noexcept
    {
        return { _mm256_set_pd (e3, e2, e1, e0), _mm256_set_pd (e7, e6, e5, e4) };
    }
    inline Lanes8d setr8 (double e0, double e1, double e2, double e3, double e4, double e5, double e6, double e7) noexcept
    {
        return set8 (e7, e6, e5, e4, e3, e2, e1, e0);
    }
    inline Lanes8i setEpi64_8 (long long e7, long long e6, long long e5, long long e4, long long e3, long long e2, long long e1, long long e0) noexcept
    {
        return { _mm256_set_epi64x (e3, e2, e1, e0), _mm256_set_epi64x (e7, e6, e5, e4) };
    }
    inline Lanes8i set1Epi64_8 (long long v) noexcept { return { _mm256_set1_epi64x (v), _mm256_set1_epi64x (v) }; }
    inline Lanes8d insertHigh8 (Lanes8d a, __m256d b) noexcept { return { a.lo, b }; }
    inline Lanes8d widened8 (__m256d a) noexcept { return { a, _mm256_setzero_pd() }; }

    // Bits.
    inline Lanes8i castPdSi8 (Lanes8d a) noexcept { return { _mm256_castpd_si256 (a.lo), _mm256_castpd_si256 (a.hi) }; }
    inline Lanes8d castSiPd8 (Lanes8i a) noexcept { return { _mm256_castsi256_pd (a.lo), _mm256_castsi256_pd (a.hi) }; }
    inline Lanes8i and8 (Lanes8i a, Lanes8i b) noexcept { return { _mm256_and_si256 (a.lo, b.lo), _mm256_and_si256 (a.hi, b.hi) }; }
    inline Lanes8i or8 (Lanes8i a, Lanes8i b) noexcept { return { _mm256_or_si256 (a.lo, b.lo), _mm256_or_si256 (a.hi, b.hi) }; }
    inline Lanes8i xor8 (Lanes8i a, Lanes8i b) noexcept { return { _mm256_xor_si256 (a.lo, b.lo), _mm256_xor_si256 (a.hi, b.hi) }; }
    /** ~a & b. */
    inline Lanes8i andnot8 (Lanes8i a, Lanes8i b) noexcept { return { _mm256_andnot_si256 (a.lo, b.lo), _mm256_andnot_si256 (a.hi, b.hi) }; }
    inline Lanes8i addEpi64_8 (Lanes8i a, Lanes8i b) noexcept { return { _mm256_add_epi64 (a.lo, b.lo), _mm256_add_epi64 (a.hi, b.hi) }; }
    template <int shift>
    inline Lanes8i slliEpi64_8 (Lanes8i a) noexcept
    {
        return { _mm256_slli_epi64 (a.lo, shift), _mm256_slli_epi64 (a.hi, shift) };
    }
    /** The lanes where a & b has a bit set. */
    inline __mmask8 testEpi64Mask8 (Lanes8i a, Lanes8i b) noexcept
    {
        const __m256i zero = _mm256_setzero_si256();
        const __mmask8 zeros = bitsOf (_mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (a.lo, b.lo), zero)),
                                       _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (a.hi, b.hi), zero)));
        return (__mmask8) ~zeros;
    }
    /** a where the mask is set, 0 elsewhere. */
    inline Lanes8i maskzMovEpi64_8 (__mmask8 m, Lanes8i a) noexcept
    {
        return { _mm256_and_si256 (laneMaskI (m), a.lo), _mm256_and_si256 (laneMaskI (m >> 4u), a.hi) };
    }

    // Conversions.
    inline __m256i cvttpdEpi32_8 (Lanes8d a) noexcept { return _mm256_set_m128i (_mm256_cvttpd_epi32 (a.hi), _mm256_cvttpd_epi32 (a.lo)); }
    inline Lanes8i cvtepi32Epi64_8 (__m256i n) noexcept
    {
        return { _mm256_cvtepi32_epi64 (_mm256_castsi256_si128 (n)), _mm256_cvtepi32_epi64 (_mm256_extracti128_si256 (n, 1)) };
    }
    inline Lanes8d cvtepi32Pd8 (__m256i n) noexcept
    {
        return { _mm256_cvtepi32_pd (_mm256_castsi256_si128 (n)), _mm256_cvtepi32_pd (_mm256_extracti128_si256 (n, 1)) };
    }

    // Lane moves.
    /** Entries (index bits 0-2) of the eight lanes of a, for four lanes of indices: each half's
        entries by a permute of its 32-bit words, index bit 2 choosing the half. */
    inline __m256d entriesOf (__m256i index, Lanes8d a) noexcept
    {
        const __m256i twice = _mm256_slli_epi64 (index, 1);
        const __m256i words = _mm256_or_si256 (twice, _mm256_slli_epi64 (_mm256_add_epi64 (twice, _mm256_set1_epi64x (1)), 32));
        const __m256d fromLo = _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (a.lo), words));
        const __m256d fromHi = _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (a.hi), words));
        return _mm256_blendv_pd (fromLo, fromHi, _mm256_castsi256_pd (_mm256_slli_epi64 (index, 61)));
    }
    /** Lane j: a's entry index[j] (bits 0-2). */
    inline Lanes8d permutexvar8 (Lanes8i index, Lanes8d a) noexcept { return { entriesOf (index.lo, a), entriesOf (index.hi, a) }; }
    /** Lane j: src where the mask is clear, a's entry index[j] where it is set. */
    inline Lanes8d maskPermutexvar8 (Lanes8d src, __mmask8 m, Lanes8i index, Lanes8d a) noexcept
    {
        return blend8 (m, src, permutexvar8 (index, a));
    }
    /** Lane j: entry index[j] (bits 0-3) of a then b. */
    inline Lanes8d permutex2var8 (Lanes8d a, Lanes8i index, Lanes8d b) noexcept
    {
        const auto half = [&] (__m256i i) {
            return _mm256_blendv_pd (entriesOf (i, a), entriesOf (i, b), _mm256_castsi256_pd (_mm256_slli_epi64 (i, 60)));
        };
        return { half (index.lo), half (index.hi) };
    }
    inline Lanes8d unpacklo8 (Lanes8d a, Lanes8d b) noexcept { return { _mm256_unpacklo_pd (a.lo, b.lo), _mm256_unpacklo_pd (a.hi, b.hi) }; }
    inline Lanes8d unpackhi8 (Lanes8d a, Lanes8d b) noexcept { return { _mm256_unpackhi_pd (a.lo, b.lo), _mm256_unpackhi_pd (a.hi, b.hi) }; }
    /** 128-bit blocks: the result's blocks 0 and 1 from a, 2 and 3 from b, two bits of the
        selector each. */
    template <int selector>
    inline Lanes8d shuffleBlocks8 (Lanes8d a, Lanes8d b) noexcept
    {
        return { _mm256_permute2f128_pd (a.lo, a.hi, (selector & 3) | (((selector >> 2) & 3) << 4)),
                 _mm256_permute2f128_pd (b.lo, b.hi, ((selector >> 4) & 3) | (((selector >> 6) & 3) << 4)) };
    }
    /** Lanes shift entries of b then a (b's lanes first) down by count lanes. */
    template <int count>
    inline Lanes8i alignr8 (Lanes8i a, Lanes8i b) noexcept
    {
        static_assert (count == 2 || count == 4 || count == 6);
        if constexpr (count == 4)
            return { b.hi, a.lo };
        else if constexpr (count == 2)
            return { _mm256_permute2x128_si256 (b.lo, b.hi, 0x21), _mm256_permute2x128_si256 (b.hi, a.lo, 0x21) };
        else
            return { _mm256_permute2x128_si256 (b.hi, a.lo, 0x21), _mm256_permute2x128_si256 (a.lo, a.hi, 0x21) };
    }
} // namespace

// The bodies' names onto the pairs (after <immintrin.h>, which some builds give as macros).
#undef _mm512_add_pd
#undef _mm512_sub_pd
#undef _mm512_mul_pd
#undef _mm512_div_pd
#undef _mm512_min_pd
#undef _mm512_maskz_div_pd
#undef _mm512_cmp_pd_mask
#undef _mm512_mask_blend_pd
#undef _mm512_load_pd
#undef _mm512_loadu_pd
#undef _mm512_store_pd
#undef _mm512_storeu_pd
#undef _mm512_maskz_loadu_pd
#undef _mm512_mask_storeu_pd
#undef _mm512_setzero_pd
#undef _mm512_set1_pd
#undef _mm512_set_pd
#undef _mm512_setr_pd
#undef _mm512_set_epi64
#undef _mm512_set1_epi64
#undef _mm512_insertf64x4
#undef _mm512_castpd256_pd512
#undef _mm512_castpd_si512
#undef _mm512_castsi512_pd
#undef _mm512_and_si512
#undef _mm512_or_si512
#undef _mm512_xor_si512
#undef _mm512_andnot_si512
#undef _mm512_add_epi64
#undef _mm512_slli_epi64
#undef _mm512_test_epi64_mask
#undef _mm512_maskz_mov_epi64
#undef _mm512_cvttpd_epi32
#undef _mm512_cvtepi32_epi64
#undef _mm512_cvtepi32_pd
#undef _mm512_permutexvar_pd
#undef _mm512_mask_permutexvar_pd
#undef _mm512_permutex2var_pd
#undef _mm512_unpacklo_pd
#undef _mm512_unpackhi_pd
#undef _mm512_shuffle_f64x2
#undef _mm512_alignr_epi64
#define __m512d Lanes8d
#define __m512i Lanes8i
#define _mm512_add_pd add8
#define _mm512_sub_pd sub8
#define _mm512_mul_pd mul8
#define _mm512_div_pd div8
#define _mm512_min_pd min8
#define _mm512_maskz_div_pd maskzDiv8
#define _mm512_cmp_pd_mask(a, b, predicate) cmpMask8<predicate> (a, b)
#define _mm512_mask_blend_pd blend8
#define _mm512_load_pd load8
#define _mm512_loadu_pd loadu8
#define _mm512_store_pd store8
#define _mm512_storeu_pd storeu8
#define _mm512_maskz_loadu_pd maskzLoadu8
#define _mm512_mask_storeu_pd maskStoreu8
#define _mm512_setzero_pd setzero8
#define _mm512_set1_pd set1_8
#define _mm512_set_pd set8
#define _mm512_setr_pd setr8
#define _mm512_set_epi64 setEpi64_8
#define _mm512_set1_epi64 set1Epi64_8
#define _mm512_insertf64x4(a, b, one) insertHigh8 (a, b)
#define _mm512_castpd256_pd512 widened8
#define _mm512_castpd_si512 castPdSi8
#define _mm512_castsi512_pd castSiPd8
#define _mm512_and_si512 and8
#define _mm512_or_si512 or8
#define _mm512_xor_si512 xor8
#define _mm512_andnot_si512 andnot8
#define _mm512_add_epi64 addEpi64_8
#define _mm512_slli_epi64(a, shift) slliEpi64_8<shift> (a)
#define _mm512_test_epi64_mask testEpi64Mask8
#define _mm512_maskz_mov_epi64 maskzMovEpi64_8
#define _mm512_cvttpd_epi32 cvttpdEpi32_8
#define _mm512_cvtepi32_epi64 cvtepi32Epi64_8
#define _mm512_cvtepi32_pd cvtepi32Pd8
#define _mm512_permutexvar_pd permutexvar8
#define _mm512_mask_permutexvar_pd maskPermutexvar8
#define _mm512_permutex2var_pd permutex2var8
#define _mm512_unpacklo_pd unpacklo8
#define _mm512_unpackhi_pd unpackhi8
#define _mm512_shuffle_f64x2(a, b, selector) shuffleBlocks8<selector> (a, b)
#define _mm512_alignr_epi64(a, b, count) alignr8<count> (a, b)
#define DVFX_EIGHT_LANES

namespace
{
namespace kernels
{
  #include "dvfx/shapers/WideKernelsEight.inl"
} // namespace kernels
} // namespace

#undef DVFX_EIGHT_LANES

int softKneeTanhValues (const SoftKneeValueConstants& k, double g, double* x, int n, int* rest) noexcept
{
    return kernels::softKneeTanhValuesEight (k, g, x, n, rest);
}

bool staircaseFirstPass (StaircaseChunk& c, const double* left, const double* right, int count) noexcept
{
    return kernels::staircaseFirstPassEight (c, left, right, count);
}

void staircaseSecondPass (StaircaseChunk& c, double* left, double* right, int count) noexcept
{
    kernels::staircaseSecondPassEight (c, left, right, count);
}

bool staircaseStepsFirstPass (StaircaseSteps& c, int numSteps, int groupsPerStep) noexcept
{
    return kernels::staircaseStepsFirstPassEight (c, numSteps, groupsPerStep);
}

void staircaseStepsSecondPass (StaircaseSteps& c, int numSteps, int groupsPerStep) noexcept
{
    kernels::staircaseStepsSecondPassEight (c, numSteps, groupsPerStep);
}

bool chunkFirstQuotients (const QuotientHistory& before, const double* args, const double* values, double* d1, unsigned char* ok, double threshold,
                          int numGroups) noexcept
{
    return kernels::chunkFirstQuotientsEight (before, args, values, d1, ok, threshold, numGroups);
}

bool chunkSecondQuotients (const QuotientHistory& before, const double* args, const double* d1, double* q, unsigned char* ok, double threshold,
                           int numGroups) noexcept
{
    return kernels::chunkSecondQuotientsEight (before, args, d1, q, ok, threshold, numGroups);
}

} // namespace paired
#else
extern const bool builtWithAvx2 = false;
#endif
} // namespace dvfx::wideKernels
