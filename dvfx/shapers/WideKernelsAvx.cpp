// The wide kernels, built with AVX, the eight-lane ones for AVX-512F (see WideKernels.h). Only
// plain declarations are included here, and every helper has internal linkage: no inline function
// of a shared header may be compiled in an AVX form, where the linker could pick it for code that
// runs on any processor.
// Each function repeats the two-lane form's operations in their order; the tests compare the two
// bit for bit.

#include "dvfx/shapers/ShaperTables.h"
#include "dvfx/shapers/WideKernels.h"
#include "dvfx/shapers/WideKernelsFour.h"
#include "dvfx/shapers/WideKernelsPaired.h"

#if defined(__AVX__)
 #include <immintrin.h>
 #include <utility>
#endif

namespace dvfx::wideKernels
{
#if defined(__AVX__)
/** The build holds the four-lane kernels. */
extern const bool builtWithAvx = true;

namespace
{
  #include "dvfx/shapers/WideKernelsSoftKnee.inl"

    // The eight-lane form (AVX-512F): the same operations on 512-bit vectors, lane masks in mask
    // registers, and the table's coefficients looked up by column (two-register permutes of 16
    // entries each, the interval's bit 4 choosing between them) instead of gathered row by row.
  #define DVFX_EIGHT_LANES __attribute__ ((target ("avx512f")))
  #define DVFX_EIGHT_LANES_FOLD
  // g++ 12's AVX-512 intrinsics start some results from an undefined vector, which its
  // uninitialised-value warning reports at every use.
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Wuninitialized"
  #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

  #include "dvfx/shapers/WideKernelsEight.inl"

  #pragma GCC diagnostic pop
  #undef DVFX_EIGHT_LANES_FOLD
  #undef DVFX_EIGHT_LANES
} // namespace

int foldAntiderivative2 (const FoldSegments& table, bool symmetric, const double* args, double* values, int numPairs) noexcept
{
    return eightLanesNative ? foldEightLanes (table, symmetric, args, values, numPairs) : four::foldAntiderivative2 (table, symmetric, args, values, numPairs);
}

bool staircaseFirstPass (StaircaseChunk& c, const double* left, const double* right, int count) noexcept
{
    return eightLanesNative ? staircaseFirstPassEight (c, left, right, count) : paired::staircaseFirstPass (c, left, right, count);
}

void staircaseSecondPass (StaircaseChunk& c, double* left, double* right, int count) noexcept
{
    if (eightLanesNative)
        staircaseSecondPassEight (c, left, right, count);
    else
        paired::staircaseSecondPass (c, left, right, count);
}

bool staircaseStepsFirstPass (StaircaseSteps& c, int numSteps, int groupsPerStep) noexcept
{
    return eightLanesNative ? staircaseStepsFirstPassEight (c, numSteps, groupsPerStep) : paired::staircaseStepsFirstPass (c, numSteps, groupsPerStep);
}

void staircaseStepsSecondPass (StaircaseSteps& c, int numSteps, int groupsPerStep) noexcept
{
    if (eightLanesNative)
        staircaseStepsSecondPassEight (c, numSteps, groupsPerStep);
    else
        paired::staircaseStepsSecondPass (c, numSteps, groupsPerStep);
}

void foldStepTables (const FoldStepCoordinates& coordinates, int count, bool symmetric, FoldStepTable* tables, int numSteps) noexcept
{
    if (eightLanesNative)
        foldTablesEightSteps (coordinates, count, symmetric, tables);
    else
        four::foldStepTables (coordinates, count, symmetric, tables, numSteps);
}

void foldStepsAntiderivative2 (const FoldStepTable* tables, bool symmetric, const double* args, double* values, int numSteps, int groupsPerStep) noexcept
{
    if (eightLanesNative)
        foldStepsEightLanes (tables, symmetric, args, values, numSteps, groupsPerStep);
    else
        four::foldStepsAntiderivative2 (tables, symmetric, args, values, numSteps, groupsPerStep);
}

bool stepFirstQuotients (const double* args, const double* values, double* d1, unsigned char* ok, double threshold, int numSteps,
                         int groupsPerStep, int places, int lastPlaces) noexcept
{
    if (eightLanesNative)
        return stepFirstQuotientsEight (args, values, d1, ok, threshold, numSteps, groupsPerStep, places, lastPlaces);
    return four::stepFirstQuotients (args, values, d1, ok, threshold, numSteps, groupsPerStep, places, lastPlaces);
}

bool stepSecondQuotients (const double* args, const double* d1, double* q, unsigned char* ok, double threshold, int numSteps,
                          int groupsPerStep, int places, int lastPlaces) noexcept
{
    if (eightLanesNative)
        return stepSecondQuotientsEight (args, d1, q, ok, threshold, numSteps, groupsPerStep, places, lastPlaces);
    return four::stepSecondQuotients (args, d1, q, ok, threshold, numSteps, groupsPerStep, places, lastPlaces);
}

void foldStepCoordinates (FoldStepCoordinates& coordinates, double* ramps, int at, int m) noexcept
{
    if (eightLanesNative)
        foldStepCoordinatesEight (coordinates, ramps, at, m);
    else
        four::foldStepCoordinates (coordinates, ramps, at, m);
}

void foldStepValues (const FoldStepCoordinates& coordinates, int count, bool symmetric, double* const* channels, int numChannels, int from,
                     int numSteps) noexcept
{
    if (eightLanesNative)
        foldStepValuesEight (coordinates, count, symmetric, channels, numChannels, from, numSteps);
    else
        four::foldStepValues (coordinates, count, symmetric, channels, numChannels, from, numSteps);
}

bool chunkFirstQuotients (const QuotientHistory& before, const double* args, const double* values, double* d1, unsigned char* ok, double threshold,
                          int numGroups) noexcept
{
    if (eightLanesNative)
        return chunkFirstQuotientsEight (before, args, values, d1, ok, threshold, numGroups);
    return paired::chunkFirstQuotients (before, args, values, d1, ok, threshold, numGroups);
}

bool chunkSecondQuotients (const QuotientHistory& before, const double* args, const double* d1, double* q, unsigned char* ok, double threshold,
                           int numGroups) noexcept
{
    if (eightLanesNative)
        return chunkSecondQuotientsEight (before, args, d1, q, ok, threshold, numGroups);
    return paired::chunkSecondQuotients (before, args, d1, q, ok, threshold, numGroups);
}

int softKneeTanhValues (const SoftKneeValueConstants& k, double g, double* x, int n, int* rest) noexcept
{
    return eightLanesNative ? softKneeTanhValuesEight (k, g, x, n, rest) : paired::softKneeTanhValues (k, g, x, n, rest);
}

void softKneeTanhAntiderivative2 (const SoftKneeConstants& k, const double* args, double* values, int numPairs) noexcept
{
    // (The paired form's table lookups cost more than the four-lane form's: only the native one.)
    // The four lanes take the AVX2 form wherever the eight lanes run (AVX2 is there).
    const int done = eightLanes && eightLanesNative ? softKneeTanhEightLanes (k, args, values, numPairs) : 0;
    if (eightLanes)
        four::softKneeTanhAntiderivative2 (k, args + 2 * done, values + 2 * done, numPairs - done);
    else
        overPairs (args + 2 * done, values + 2 * done, numPairs - done, [&k] (__m256d x) { return softKneeAntiderivative2 (k, x); });
}

//==================================================================================================
// Resampling: the allpass halfband stages of a stereo pair in four lanes, lanes 0 and 1 channel 0's
// branches 0 and 1, lanes 2 and 3 channel 1's. Each lane does the two-lane stage's operations
// (y = a v + s, then s = v - a y, section by section), so each channel keeps its own bits.
namespace
{
    /** Lanes 0 and 1 from lo, lanes 2 and 3 from hi. */
    inline __m256d joined (__m128d lo, __m128d hi) noexcept { return _mm256_insertf128_pd (_mm256_castpd128_pd256 (lo), hi, 1); }

    /** Each channel's value in both of its branches' lanes. */
    inline __m256d inBothBranches (const double* c0, const double* c1) noexcept { return joined (_mm_loaddup_pd (c0), _mm_loaddup_pd (c1)); }

    /** Each channel's pair (earlier, later) in the order a decimation feeds its branches: the later
        sample to branch 0, the earlier one to branch 1. */
    inline __m256d laterFirst (const double* c0, const double* c1) noexcept
    {
        return _mm256_permute_pd (joined (_mm_loadu_pd (c0), _mm_loadu_pd (c1)), 0x5);
    }

    /** Two decimated vectors (each channel's value in both of its lanes) as the next decimation's
        input: the later one to branch 0, the earlier one to branch 1. */
    inline __m256d laterFirst (__m256d earlier, __m256d later) noexcept { return _mm256_blend_pd (earlier, later, 0x5); }

    inline void storeHalves (double* c0, double* c1, __m256d v) noexcept
    {
        _mm_storeu_pd (c0, _mm256_castpd256_pd128 (v));
        _mm_storeu_pd (c1, _mm256_extractf128_pd (v, 1));
    }

    /** The first branch's output of each channel in both of its lanes, and the second's. */
    inline __m256d firstBranch (__m256d v) noexcept { return _mm256_unpacklo_pd (v, v); }
    inline __m256d secondBranch (__m256d v) noexcept { return _mm256_unpackhi_pd (v, v); }

    /** One stage of both channels, its coefficients and states held in registers for a block. */
    template <int Sections>
    struct AllpassLanes
    {
        explicit AllpassLanes (const AllpassStagePair& p) noexcept : states { p.states[0], p.states[1] }
        {
            for (int i = 0; i < Sections; ++i)
            {
                a[i] = joined (_mm_load_pd (p.coefficients[0] + 2 * i), _mm_load_pd (p.coefficients[1] + 2 * i));
                s[i] = joined (_mm_load_pd (p.states[0] + 2 * i), _mm_load_pd (p.states[1] + 2 * i));
            }
        }

        void store() const noexcept
        {
            for (int i = 0; i < Sections; ++i)
            {
                _mm_store_pd (states[0] + 2 * i, _mm256_castpd256_pd128 (s[i]));
                _mm_store_pd (states[1] + 2 * i, _mm256_extractf128_pd (s[i], 1));
            }
        }

        inline __m256d run (__m256d v) noexcept
        {
            for (int i = 0; i < Sections; ++i)
            {
                const __m256d y = _mm256_add_pd (_mm256_mul_pd (a[i], v), s[i]);
                s[i] = _mm256_sub_pd (v, _mm256_mul_pd (a[i], y));
                v = y;
            }
            return v;
        }

        /** The decimation of a pair fed by laterFirst: the two branches' mean, each channel's in
            both of its lanes. */
        inline __m256d decimate (__m256d laterEarlier) noexcept
        {
            const __m256d v = run (laterEarlier);
            return _mm256_mul_pd (_mm256_hadd_pd (v, v), bc (0.5));
        }

        __m256d a[(unsigned) Sections], s[(unsigned) Sections];
        double* states[2];
    };

    using Stage10 = AllpassLanes<5>;
    using Stage4 = AllpassLanes<2>;

    // The stages of each factor: up() writes the factor outputs of one base-rate sample per channel,
    // down() reads the factor inputs of one; the order of the stages' calls is the two-lane form's.
    struct Lanes2
    {
        static constexpr int factor = 2;
        Stage10 a10;

        explicit Lanes2 (const AllpassStagePair* s) noexcept : a10 (s[0]) {}
        inline void up (__m256d x, double* o0, double* o1) noexcept { storeHalves (o0, o1, a10.run (x)); }
        inline __m256d down (const double* i0, const double* i1) noexcept { return a10.decimate (laterFirst (i0, i1)); }
        void store() const noexcept { a10.store(); }
    };

    struct Lanes4
    {
        static constexpr int factor = 4;
        Stage10 a10;
        Stage4 a4;

        explicit Lanes4 (const AllpassStagePair* s) noexcept : a10 (s[0]), a4 (s[1]) {}
        inline void up (__m256d x, double* o0, double* o1) noexcept
        {
            const __m256d h = a10.run (x);
            storeHalves (o0, o1, a4.run (firstBranch (h)));
            storeHalves (o0 + 2, o1 + 2, a4.run (secondBranch (h)));
        }
        inline __m256d down (const double* i0, const double* i1) noexcept
        {
            const __m256d h0 = a4.decimate (laterFirst (i0, i1));
            const __m256d h1 = a4.decimate (laterFirst (i0 + 2, i1 + 2));
            return a10.decimate (laterFirst (h0, h1));
        }
        void store() const noexcept
        {
            a10.store();
            a4.store();
        }
    };

    struct Lanes8
    {
        static constexpr int factor = 8;
        Stage10 a10;
        Stage4 a4, a4b;

        explicit Lanes8 (const AllpassStagePair* s) noexcept : a10 (s[0]), a4 (s[1]), a4b (s[2]) {}
        inline void up (__m256d x, double* o0, double* o1) noexcept
        {
            const __m256d h = a10.run (x);
            const __m256d q0 = a4.run (firstBranch (h));
            const __m256d q1 = a4.run (secondBranch (h));
            storeHalves (o0, o1, a4b.run (firstBranch (q0)));
            storeHalves (o0 + 2, o1 + 2, a4b.run (secondBranch (q0)));
            storeHalves (o0 + 4, o1 + 4, a4b.run (firstBranch (q1)));
            storeHalves (o0 + 6, o1 + 6, a4b.run (secondBranch (q1)));
        }
        inline __m256d down (const double* i0, const double* i1) noexcept
        {
            const __m256d q0 = a4b.decimate (laterFirst (i0, i1));
            const __m256d q1 = a4b.decimate (laterFirst (i0 + 2, i1 + 2));
            const __m256d q2 = a4b.decimate (laterFirst (i0 + 4, i1 + 4));
            const __m256d q3 = a4b.decimate (laterFirst (i0 + 6, i1 + 6));
            const __m256d h0 = a4.decimate (laterFirst (q0, q1));
            const __m256d h1 = a4.decimate (laterFirst (q2, q3));
            return a10.decimate (laterFirst (h0, h1));
        }
        void store() const noexcept
        {
            a10.store();
            a4.store();
            a4b.store();
        }
    };

    /** The stages of Lanes over a block of n base-rate samples: upwards from src at the base rate
        into dst, or downwards from src at the higher rate into dst. */
    template <class Lanes, bool up>
    void resampleLanes (const AllpassStagePair* stages, const double* const* src, double* const* dst, int n) noexcept
    {
        Lanes lanes (stages);
        for (int i = 0; i < n; ++i)
        {
            if constexpr (up)
            {
                lanes.up (inBothBranches (src[0] + i, src[1] + i), dst[0] + Lanes::factor * i, dst[1] + Lanes::factor * i);
            }
            else
            {
                const __m256d y = lanes.down (src[0] + Lanes::factor * i, src[1] + Lanes::factor * i);
                _mm_store_sd (dst[0] + i, _mm256_castpd256_pd128 (y));
                _mm_store_sd (dst[1] + i, _mm256_extractf128_pd (y, 1));
            }
        }
        lanes.store();
    }

    template <bool up>
    void resamplePair (const AllpassStagePair* stages, int factor, const double* const* src, double* const* dst, int n) noexcept
    {
        switch (factor)
        {
            case 2: resampleLanes<Lanes2, up> (stages, src, dst, n); break;
            case 4: resampleLanes<Lanes4, up> (stages, src, dst, n); break;
            default: resampleLanes<Lanes8, up> (stages, src, dst, n); break;
        }
    }
} // namespace

void allpassUpsamplePair (const AllpassStagePair* stages, int factor, const double* const* src, double* const* dst, int n) noexcept
{
    resamplePair<true> (stages, factor, src, dst, n);
}

void allpassDownsamplePair (const AllpassStagePair* stages, int factor, const double* const* src, double* const* dst, int n) noexcept
{
    resamplePair<false> (stages, factor, src, dst, n);
}

void clipLikeVectorOperations (double* samples, int n, double low, double high) noexcept
{
    // minpd and maxpd give their second operand where either is not a number, as in JUCE's SSE2
    // loop, max (min (s, hi), lo): a not-a-number becomes high.
    const __m256d lo = bc (low), hi = bc (high);
    const int whole = n - n % 2;
    int i = 0;
    for (; i + 4 <= whole; i += 4)
        _mm256_storeu_pd (samples + i, _mm256_max_pd (_mm256_min_pd (_mm256_loadu_pd (samples + i), hi), lo));
    if (i < whole)
        _mm_storeu_pd (samples + i, _mm_max_pd (_mm_min_pd (_mm_loadu_pd (samples + i), _mm256_castpd256_pd128 (hi)), _mm256_castpd256_pd128 (lo)));
    if (whole < n)
    {
        // jmax (jmin (x, high), low).
        const double x = samples[whole], limited = high < x ? high : x;
        samples[whole] = limited < low ? low : limited;
    }
}

//==================================================================================================
// The chain's correction: the fixed sections of a stereo biquad cascade, two per four-lane vector.
namespace
{
  // The cascade's step and its parts go into the loops that call them, so that the sections'
  // vectors stay in registers.
  #define DVFX_CASCADE_INLINE __attribute__ ((always_inline))

    /** Which steps a call is for: those before every section has started, or the others. */
    template <bool before>
    struct StepsBeforeStart
    {
        static constexpr bool value = before;
    };

    /** The sections of a cascade two per vector: lanes 0 and 1 section k = 2 j on channels 0 and
        1, lanes 2 and 3 section 2 j + 1. At step t section k takes sample t - 2 k: its input is
        the output its predecessor put out two steps before, which that one has long finished, so
        the sections of one step wait for nothing of that step. A section waits for its first
        sample with its history untouched; past its last sample it runs on (its successor still
        reads its outputs two steps back), its history as it was after the last sample written
        out then. The lanes of a missing last section (an odd count) are never read. */
    template <int Count>
    struct CascadeLanes
    {
        static constexpr int groups = (Count + 1) / 2;
        static constexpr int lag = 2 * (Count - 1);

        CascadeLanes (const CascadeCoefficients* c, const CascadeHistory* h0, const CascadeHistory* h1) noexcept
        {
            for (int j = 0; j < groups; ++j)
            {
                const int k0 = 2 * j, k1 = 2 * j + 1;
                const bool second = k1 < Count;
                const auto coefficient = [&] (double CascadeCoefficients::*m)
                { return _mm256_set_pd (second ? c[k1].*m : 0.0, second ? c[k1].*m : 0.0, c[k0].*m, c[k0].*m); };
                const auto history = [&] (double CascadeHistory::*m)
                { return _mm256_set_pd (second ? h1[k1].*m : 0.0, second ? h0[k1].*m : 0.0, h1[k0].*m, h0[k0].*m); };
                b0[j] = coefficient (&CascadeCoefficients::b0);
                b1[j] = coefficient (&CascadeCoefficients::b1);
                b2[j] = coefficient (&CascadeCoefficients::b2);
                a1[j] = coefficient (&CascadeCoefficients::a1);
                a2[j] = coefficient (&CascadeCoefficients::a2);
                x1[j] = history (&CascadeHistory::x1);
                x2[j] = history (&CascadeHistory::x2);
                y1[j] = history (&CascadeHistory::y1);
                y2[j] = history (&CascadeHistory::y2);
                lagOf[j] = _mm256_set_pd (2.0 * k1, 2.0 * k1, 2.0 * k0, 2.0 * k0);
            }
        }

        /** Writes out the history of section k. */
        void store (int k, CascadeHistory* h0, CascadeHistory* h1) const noexcept
        {
            alignas (32) double v[4][4];
            const int j = k / 2, lane = 2 * (k % 2);
            _mm256_store_pd (v[0], x1[j]);
            _mm256_store_pd (v[1], x2[j]);
            _mm256_store_pd (v[2], y1[j]);
            _mm256_store_pd (v[3], y2[j]);
            h0[k] = { v[0][lane], v[1][lane], v[2][lane], v[3][lane] };
            h1[k] = { v[0][lane + 1], v[1][lane + 1], v[2][lane + 1], v[3][lane + 1] };
        }

        /** One step: input holds the step's input sample of each channel (lanes 0 and 1). Before
            step lag (starting) only the sections that have started take a sample. */
        template <bool starting>
        DVFX_CASCADE_INLINE void step (__m128d input, int t) noexcept
        {
            __m256d in[(unsigned) groups];
            inputs (input, in);
            for (int j = 0; j < groups; ++j)
            {
                const __m256d y = outputs (j, in[j]);
                if constexpr (starting)
                {
                    const __m256d started = _mm256_cmp_pd (bc ((double) t), lagOf[j], _CMP_GE_OQ);
                    x2[j] = _mm256_blendv_pd (x2[j], x1[j], started);
                    x1[j] = _mm256_blendv_pd (x1[j], in[j], started);
                    y2[j] = _mm256_blendv_pd (y2[j], y1[j], started);
                    y1[j] = _mm256_blendv_pd (y1[j], y, started);
                }
                else
                {
                    x2[j] = x1[j];
                    x1[j] = in[j];
                    y2[j] = y1[j];
                    y1[j] = y;
                }
            }
        }

        /** Step T of the steps before every section has started, with T known when compiled:
            each group's lanes take the step or keep their history by a fixed blend (the same
            values as step<true>). */
        template <int T>
        DVFX_CASCADE_INLINE void startingStep (__m128d input) noexcept
        {
            __m256d in[(unsigned) groups];
            inputs (input, in);
            [&]<int... J> (std::integer_sequence<int, J...>) DVFX_CASCADE_INLINE
            { (startingGroup<T, J> (in[J]), ...); } (std::make_integer_sequence<int, groups> {});
        }

        template <int T, int J>
        DVFX_CASCADE_INLINE void startingGroup (__m256d in) noexcept
        {
            // Lanes 0 and 1 hold section 2 J, which starts at step 4 J; lanes 2 and 3 section
            // 2 J + 1, from step 4 J + 2.
            constexpr int started = (T >= 4 * J ? 0x3 : 0) | (T >= 4 * J + 2 ? 0xc : 0);
            if constexpr (started != 0)
            {
                const __m256d y = outputs (J, in);
                x2[J] = _mm256_blend_pd (x2[J], x1[J], started);
                x1[J] = _mm256_blend_pd (x1[J], in, started);
                y2[J] = _mm256_blend_pd (y2[J], y1[J], started);
                y1[J] = _mm256_blend_pd (y1[J], y, started);
            }
        }

        /** Each group's input of a step: section 0 takes input, every other section the output
            its predecessor put out two steps before. */
        DVFX_CASCADE_INLINE void inputs (__m128d input, __m256d* in) const noexcept
        {
            in[0] = _mm256_permute2f128_pd (_mm256_castpd128_pd256 (input), y2[0], 0x20);
            for (int j = 1; j < groups; ++j)
                in[j] = _mm256_permute2f128_pd (y2[j - 1], y2[j], 0x21);
        }

        /** Group j's outputs of a step from its input and history. */
        DVFX_CASCADE_INLINE __m256d outputs (int j, __m256d in) const noexcept
        {
            return _mm256_sub_pd (_mm256_sub_pd (_mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (b0[j], in), _mm256_mul_pd (b1[j], x1[j])),
                                                                _mm256_mul_pd (b2[j], x2[j])),
                                                 _mm256_mul_pd (a1[j], y1[j])),
                                  _mm256_mul_pd (a2[j], y2[j]));
        }

        /** The last section's latest output, channel 0 low. */
        DVFX_CASCADE_INLINE __m128d output() const noexcept
        {
            const __m256d v = y1[groups - 1];
            return (Count - 1) % 2 == 0 ? _mm256_castpd256_pd128 (v) : _mm256_extractf128_pd (v, 1);
        }

        __m256d b0[(unsigned) groups], b1[(unsigned) groups], b2[(unsigned) groups], a1[(unsigned) groups], a2[(unsigned) groups];
        __m256d x1[(unsigned) groups], x2[(unsigned) groups], y1[(unsigned) groups], y2[(unsigned) groups];
        __m256d lagOf[(unsigned) groups];
    };

    template <int Count>
    void cascadeLanes (const CascadeCoefficients* c, CascadeHistory* h0, CascadeHistory* h1, double* left, double* right, int n) noexcept
    {
        if (n <= 0)
            return;
        using Lanes = CascadeLanes<Count>;
        constexpr int lag = Lanes::lag;
        Lanes lanes (c, h0, h1);
        // Step t: the input sample t if there is one, the output sample t - lag if there is one,
        // and the histories of the sections whose last sample this was.
        const auto fullStep = [&] (auto starting, int t) DVFX_CASCADE_INLINE
        {
            lanes.template step<decltype (starting)::value> (t < n ? _mm_set_pd (right[t], left[t]) : _mm_setzero_pd(), t);
            const int i = t - lag;
            if (i >= 0)
            {
                const __m128d y = lanes.output();
                _mm_storel_pd (left + i, y);
                _mm_storeh_pd (right + i, y);
            }
            for (int k = 0; k < Count; ++k)
                if (t == 2 * k + n - 1)
                    lanes.store (k, h0, h1);
        };
        using Starting = StepsBeforeStart<true>;
        using Running = StepsBeforeStart<false>;
        const int steps = n + lag;
        int t = 0;
        if (n > lag)
        {
            // Before every section has started there is no output yet and no section at its last
            // sample: the steps take their blends as constants. (In a block no longer than the
            // lag, sections reach their last sample, and steps run past the input, within the
            // first lag steps: the general loop below takes those.)
            [&]<int... T> (std::integer_sequence<int, T...>) DVFX_CASCADE_INLINE
            { (lanes.template startingStep<T> (_mm_set_pd (right[T], left[T])), ...); } (std::make_integer_sequence<int, lag> {});
            t = lag;
        }
        for (; t < lag && t < steps; ++t)
            fullStep (Starting {}, t);
        // Every section at work, none at its last sample.
        for (; t < n - 1; ++t)
        {
            lanes.template step<false> (_mm_set_pd (right[t], left[t]), t);
            const __m128d y = lanes.output();
            _mm_storel_pd (left + t - lag, y);
            _mm_storeh_pd (right + t - lag, y);
        }
        for (; t < steps; ++t)
            fullStep (Running {}, t);
    }
  #undef DVFX_CASCADE_INLINE
} // namespace

void cascadeStereo (const CascadeCoefficients* sections, CascadeHistory* history0, CascadeHistory* history1, int count, double* left, double* right, int n) noexcept
{
    switch (count)
    {
        case 1: cascadeLanes<1> (sections, history0, history1, left, right, n); break;
        case 2: cascadeLanes<2> (sections, history0, history1, left, right, n); break;
        case 3: cascadeLanes<3> (sections, history0, history1, left, right, n); break;
        case 4: cascadeLanes<4> (sections, history0, history1, left, right, n); break;
        case 5: cascadeLanes<5> (sections, history0, history1, left, right, n); break;
        default: cascadeLanes<6> (sections, history0, history1, left, right, n); break;
    }
}
#else
extern const bool builtWithAvx = false;

void softKneeTanhAntiderivative2 (const SoftKneeConstants&, const double*, double*, int) noexcept {}
int softKneeTanhValues (const SoftKneeValueConstants&, double, double*, int, int*) noexcept { return 0; }
int foldAntiderivative2 (const FoldSegments&, bool, const double*, double*, int) noexcept { return 0; }
bool staircaseFirstPass (StaircaseChunk&, const double*, const double*, int) noexcept { return false; }
void staircaseSecondPass (StaircaseChunk&, double*, double*, int) noexcept {}
bool staircaseStepsFirstPass (StaircaseSteps&, int, int) noexcept { return false; }
void staircaseStepsSecondPass (StaircaseSteps&, int, int) noexcept {}
void foldStepTables (const FoldStepCoordinates&, int, bool, FoldStepTable*, int) noexcept {}
void foldStepsAntiderivative2 (const FoldStepTable*, bool, const double*, double*, int, int) noexcept {}
void foldStepValues (const FoldStepCoordinates&, int, bool, double* const*, int, int, int) noexcept {}
void foldStepCoordinates (FoldStepCoordinates&, double*, int, int) noexcept {}
bool stepFirstQuotients (const double*, const double*, double*, unsigned char*, double, int, int, int, int) noexcept { return false; }
bool stepSecondQuotients (const double*, const double*, double*, unsigned char*, double, int, int, int, int) noexcept { return false; }
bool chunkFirstQuotients (const QuotientHistory&, const double*, const double*, double*, unsigned char*, double, int) noexcept { return false; }
bool chunkSecondQuotients (const QuotientHistory&, const double*, const double*, double*, unsigned char*, double, int) noexcept { return false; }

void allpassUpsamplePair (const AllpassStagePair*, int, const double* const*, double* const*, int) noexcept {}
void allpassDownsamplePair (const AllpassStagePair*, int, const double* const*, double* const*, int) noexcept {}
void cascadeStereo (const CascadeCoefficients*, CascadeHistory*, CascadeHistory*, int, double*, double*, int) noexcept {}
void clipLikeVectorOperations (double*, int, double, double) noexcept {}
#endif
} // namespace dvfx::wideKernels
