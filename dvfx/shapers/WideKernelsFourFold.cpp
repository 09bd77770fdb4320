// The wave folder's batch kernels in four lanes on 256-bit vectors (AVX2), for processors without
// AVX-512F (see WideKernelsFour.h). A batch's tables are built with one ramp step per lane, four
// steps at a time, as the eight-lane form builds eight; a step's second antiderivatives look its
// segments' entries up in its tables' rows, two registers each, by 32-bit word permutes; the
// quotient passes take each place's neighbours before it by 128-bit lane moves. Each lane does the
// two-lane form's IEEE operations in their order (the unit is built without contraction into fused
// multiply-adds), so the results are its bits. Every helper has internal linkage (see
// WideKernelsAvx.cpp).

#include "dvfx/shapers/WideKernelsFour.h"

#include <algorithm>

#if defined(__AVX2__)
 #include <immintrin.h>
#endif

namespace dvfx::wideKernels::four
{
#if defined(__AVX2__)
namespace
{
    using V = __m256d;

    inline V bc (double v) noexcept { return _mm256_set1_pd (v); }
    inline V signBits() noexcept { return _mm256_set1_pd (-0.0); }
    inline V absOf (V a) noexcept { return _mm256_andnot_pd (signBits(), a); }
    /** a where keep is set, -a elsewhere (the sign bit flipped). */
    inline V negateWhereNot (V keep, V a) noexcept { return _mm256_xor_pd (a, _mm256_andnot_pd (keep, signBits())); }
    /** b where the mask is set, a elsewhere. */
    inline V blend (V mask, V a, V b) noexcept { return _mm256_blendv_pd (a, b, mask); }
    inline V greater (V a, V b) noexcept { return _mm256_cmp_pd (a, b, _CMP_GT_OS); }
    /** The lanes that are not negative (a NaN or -0 lane is not). */
    inline V notNegative (V x) noexcept { return _mm256_cmp_pd (x, _mm256_setzero_pd(), _CMP_NLT_US); }
    /** Two pairs from p, loaded pair by pair as the callers stored them (a load wider than the
        stores it reads would wait for them to complete). */
    inline V twoPairs (const double* p) noexcept { return _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (p)), _mm_loadu_pd (p + 2), 1); }
    /** The lane masks of lo and hi as the eight-lane forms' mask bits: lo's lanes 0-3, then hi's. */
    inline unsigned bitsOf (V lo, V hi) noexcept { return (unsigned) (_mm256_movemask_pd (lo) | (_mm256_movemask_pd (hi) << 4)); }
    /** The place before each of a's two: before's second, a's first. */
    inline V oneBack (V a, V before) noexcept { return _mm256_permute2f128_pd (before, a, 0x21); }

    /** Rows r[0..3] to columns: c[k] lane j is r[j] lane k. */
    inline void transposed (const V* r, V* c) noexcept
    {
        const V t0 = _mm256_unpacklo_pd (r[0], r[1]), t1 = _mm256_unpackhi_pd (r[0], r[1]);
        const V t2 = _mm256_unpacklo_pd (r[2], r[3]), t3 = _mm256_unpackhi_pd (r[2], r[3]);
        c[0] = _mm256_permute2f128_pd (t0, t2, 0x20);
        c[1] = _mm256_permute2f128_pd (t1, t3, 0x20);
        c[2] = _mm256_permute2f128_pd (t0, t2, 0x31);
        c[3] = _mm256_permute2f128_pd (t1, t3, 0x31);
    }

    /** All ones in the first n lanes. */
    inline __m256i firstLanes (int n) noexcept
    {
        const __m256i index = _mm256_setr_epi64x (0, 1, 2, 3);
        return _mm256_cmpgt_epi64 (_mm256_set1_epi64x (n), index);
    }

    /** The lanes (two per place) of the places base .. base + 3 that lie in from .. to - 1. */
    inline unsigned placeLanes (int base, int from, int to) noexcept
    {
        const int first = std::clamp (from - base, 0, 4), end = std::clamp (to - base, 0, 4);
        return end > first ? ((1u << (2 * end)) - 1u) & ~((1u << (2 * first)) - 1u) : 0u;
    }

    //==============================================================================================
    // One table per lane (a ramp step in each): the segment search and the entries by lane blends.

    /** The segment of a in each lane's table (startX: the segments' starts), as the two-lane form's
        three comparisons find it: node 4; node 6 above it or node 2; the odd node between (the
        bits 4, 2 and 1 of the segment). */
    inline void segmentOfLanes (const V* startX, V a, V& upper, V& middle, V& lower) noexcept
    {
        upper = greater (a, startX[4]);
        middle = greater (a, blend (upper, startX[2], startX[6]));
        lower = greater (a, blend (upper, blend (middle, startX[1], startX[3]), blend (middle, startX[5], startX[7])));
    }

    /** Entry p of t in each lane, p the segment segmentOfLanes found. */
    inline V entryOf (const V* t, V upper, V middle, V lower) noexcept
    {
        const V low = blend (middle, blend (lower, t[0], t[1]), blend (lower, t[2], t[3]));
        const V high = blend (middle, blend (lower, t[4], t[5]), blend (lower, t[6], t[7]));
        return blend (upper, low, high);
    }

    //==============================================================================================
    // One table for all lanes: a segment's entry from its row in memory by 32-bit word permutes of
    // its two halves.

    /** The rows of the tables the second antiderivative reads (eight entries each). */
    struct FoldRows
    {
        const double* nodeX;
        const double* cubic;
        const double* halfY;
        const double* integral1;
        const double* integral2;
    };

    /** Entry s of a row in each lane: words holds the entry's two 32-bit words within its half
        (bits 1 and 0 of s), upper is bit 2. */
    inline V entryOf (const double* row, __m256i words, V upper) noexcept
    {
        const V lo = _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (_mm256_loadu_pd (row)), words));
        const V hi = _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (_mm256_loadu_pd (row + 4)), words));
        return blend (upper, lo, hi);
    }

    /** The second antiderivative of n vectors of four arguments each, x[i] into r[i]; symmetric:
        negative lanes mirrored by sign-bit flips. The segment by the two-lane form's three
        comparisons (node 4; node 6 above it or node 2; the odd node between), then the cubic in
        d = a - start, in the two-lane form's order. */
    template <bool symmetric, size_t n>
    inline void foldAntiderivative2Of (const FoldRows& t, const V* x, V* r) noexcept
    {
        V sign[n], a[n], upper[n], d[n], acc[n];
        __m256i words[n];
        for (size_t i = 0; i < n; ++i)
        {
            if constexpr (symmetric)
            {
                sign[i] = _mm256_andnot_pd (notNegative (x[i]), signBits());
                a[i] = _mm256_xor_pd (x[i], sign[i]);
            }
            else
                a[i] = x[i];
        }
        {
            const double* nodes = t.nodeX;
            const V n1 = _mm256_broadcast_sd (nodes + 1), n2 = _mm256_broadcast_sd (nodes + 2), n3 = _mm256_broadcast_sd (nodes + 3);
            const V n4 = _mm256_broadcast_sd (nodes + 4), n5 = _mm256_broadcast_sd (nodes + 5), n6 = _mm256_broadcast_sd (nodes + 6);
            const V n7 = _mm256_broadcast_sd (nodes + 7);
            for (size_t i = 0; i < n; ++i)
            {
                upper[i] = greater (a[i], n4);
                const V middle = greater (a[i], blend (upper[i], n2, n6));
                const V lower = greater (a[i], blend (upper[i], blend (middle, n1, n3), blend (middle, n5, n7)));
                words[i] = _mm256_or_si256 (_mm256_or_si256 (_mm256_and_si256 (_mm256_castpd_si256 (middle), _mm256_set1_epi32 (4)),
                                                             _mm256_and_si256 (_mm256_castpd_si256 (lower), _mm256_set1_epi32 (2))),
                                            _mm256_setr_epi32 (0, 1, 0, 1, 0, 1, 0, 1));
                d[i] = _mm256_sub_pd (a[i], entryOf (t.nodeX, words[i], upper[i]));
            }
        }
        for (size_t i = 0; i < n; ++i)
            acc[i] = _mm256_mul_pd (entryOf (t.cubic, words[i], upper[i]), d[i]);
        for (size_t i = 0; i < n; ++i)
            acc[i] = _mm256_mul_pd (_mm256_add_pd (acc[i], entryOf (t.halfY, words[i], upper[i])), d[i]);
        for (size_t i = 0; i < n; ++i)
            acc[i] = _mm256_mul_pd (_mm256_add_pd (acc[i], entryOf (t.integral1, words[i], upper[i])), d[i]);
        for (size_t i = 0; i < n; ++i)
        {
            acc[i] = _mm256_add_pd (acc[i], entryOf (t.integral2, words[i], upper[i]));
            if constexpr (symmetric)
                r[i] = _mm256_xor_pd (acc[i], sign[i]);
            else
                r[i] = acc[i];
        }
    }

    template <bool symmetric>
    int foldPairsOfMode (const FoldSegments& table, const double* args, double* values, int numPairs) noexcept
    {
        const FoldRows t { table.nodeX, table.cubic, table.halfY, table.integral1, table.integral2 };
        int j = 0;
        for (; j + 3 < numPairs; j += 4)
        {
            const V x[2] { twoPairs (args + 2 * j), twoPairs (args + 2 * j + 4) };
            V r[2];
            foldAntiderivative2Of<symmetric, 2> (t, x, r);
            _mm256_storeu_pd (values + 2 * j, r[0]);
            _mm256_storeu_pd (values + 2 * j + 4, r[1]);
        }
        if (j + 1 < numPairs)
        {
            const V x = twoPairs (args + 2 * j);
            V r;
            foldAntiderivative2Of<symmetric, 1> (t, &x, &r);
            _mm256_storeu_pd (values + 2 * j, r);
            j += 2;
        }
        return j;
    }

    template <bool symmetric>
    void foldStepsOfMode (const FoldStepTable* tables, const double* args, double* values, int numSteps, int groupsPerStep) noexcept
    {
        for (int k = 0; k < numSteps; ++k)
        {
            const FoldStepTable& table = tables[k];
            const FoldRows t { table.nodeX, table.cubic, table.halfY, table.integral1, table.integral2 };
            for (int g = 0; g < groupsPerStep; ++g)
            {
                const int at = 8 * (k * groupsPerStep + g);
                const V x[2] { twoPairs (args + at), twoPairs (args + at + 4) };
                V r[2];
                foldAntiderivative2Of<symmetric, 2> (t, x, r);
                _mm256_store_pd (values + at, r[0]);
                _mm256_store_pd (values + at + 4, r[1]);
            }
        }
    }

    //==============================================================================================
    // The tables of a batch, four steps at a time.

    /** The segments of four steps (first .. first + 3), one step per lane: entry p of each array
        is segment p, its start, its width and its rise (end y less start y). */
    struct FoldLines
    {
        V startX[8], startY[8], width[8], rise[8];
    };

    // The first part of the folder's table build (WaveFoldBreakpoints::updateSegments), the
    // segments before their slopes: the same operations, entry by entry, in the same order.
    template <bool symmetric>
    inline void foldLinesOfSteps (const FoldStepCoordinates& co, int first, int count, FoldLines& lines) noexcept
    {
        V x[8], y[8];
        for (int i = 0; i < 8; ++i)
        {
            x[i] = _mm256_load_pd (co.x[i] + first);
            y[i] = _mm256_load_pd (co.y[i] + first);
        }
        const V zero = _mm256_setzero_pd();
        for (int p = 0; p < 8; ++p)
        {
            V endX, endY;
            if constexpr (symmetric)
            {
                // Node 0 is the origin, node p > 0 breakpoint p - 1; segment p ends at breakpoint p.
                lines.startX[p] = p == 0 ? zero : x[p - 1];
                lines.startY[p] = p == 0 ? zero : y[p - 1];
                endX = x[p];
                endY = y[p];
            }
            else
            {
                lines.startX[p] = x[p];
                lines.startY[p] = p == 0 && count == 0 ? x[0] : y[p];
                endX = x[p < 7 ? p + 1 : 7];
                endY = y[p < 7 ? p + 1 : 7];
            }
            lines.width[p] = _mm256_sub_pd (endX, lines.startX[p]);
            lines.rise[p] = _mm256_sub_pd (endY, lines.startY[p]);
        }
    }

    /** The slope of a segment from its rise and width; a segment without width has none (+0). */
    inline V foldSlope (V rise, V width) noexcept { return _mm256_and_pd (greater (width, _mm256_setzero_pd()), _mm256_div_pd (rise, width)); }

    /** The first segment that continues the one before it (in place of its own line). */
    inline int firstContinuedSegment (int count, bool symmetric) noexcept
    {
        const int first = symmetric ? count : count - 1;
        return first > 0 ? first : 0;
    }

    /** Stores the entries of four steps (lane k: step k) into their tables. */
    inline void storeByStep (const V* entries, FoldStepTable* tables, double (FoldStepTable::*column)[8]) noexcept
    {
        V c[4];
        for (int h = 0; h < 2; ++h)
        {
            transposed (entries + 4 * h, c);
            for (int k = 0; k < 4; ++k)
                _mm256_store_pd ((tables[k].*column) + 4 * h, c[k]);
        }
    }

    // The folder's table build (WaveFoldBreakpoints::updateSegments, order 2) for four steps, one
    // per lane: the same operations, entry by entry, in the same order. Each table is stored as
    // soon as it is complete.
    template <bool symmetric>
    void foldTablesOfSteps (const FoldStepCoordinates& co, int first, int count, FoldStepTable* tables) noexcept
    {
        FoldLines lines;
        foldLinesOfSteps<symmetric> (co, first, count, lines);
        const V zero = _mm256_setzero_pd();
        const V* startX = lines.startX;
        const V* startY = lines.startY;
        const V* width = lines.width;
        const int firstContinued = firstContinuedSegment (count, symmetric);
        V slope[8];
        for (int p = 0; p < 8; ++p)
            slope[p] = foldSlope (lines.rise[p], width[p]);
        for (int p = firstContinued; p < 8; ++p)
            slope[p] = p > 0 ? slope[p - 1] : bc (1.0);
        // Free mode: both antiderivatives anchored at 0, with the segment of 0 by the three
        // comparisons and each evaluated there as the two-lane form evaluates it.
        V upper = zero, middle = zero, lower = zero;
        V d = zero, slopeAtZero = zero, cubicAtZero = zero, halfYAtZero = zero;
        if constexpr (! symmetric)
        {
            segmentOfLanes (startX, zero, upper, middle, lower);
            d = _mm256_sub_pd (zero, entryOf (startX, upper, middle, lower));
            slopeAtZero = entryOf (slope, upper, middle, lower);
        }
        storeByStep (startX, tables, &FoldStepTable::nodeX);
        storeByStep (slope, tables, &FoldStepTable::slope);
        const V sixth = bc (1.0 / 6.0), half = bc (0.5);
        V part2[8], integral1[8];
        {
            V cubic[8], halfY[8];
            integral1[0] = zero;
            for (int p = 0; p < 8; ++p)
            {
                const V dy = _mm256_mul_pd (slope[p], width[p]);
                halfY[p] = _mm256_mul_pd (startY[p], half);
                if (p < 7)
                    integral1[p + 1] = _mm256_add_pd (integral1[p], _mm256_mul_pd (_mm256_add_pd (startY[p], _mm256_mul_pd (dy, half)), width[p]));
                part2[p] = _mm256_mul_pd (_mm256_add_pd (halfY[p], _mm256_mul_pd (dy, sixth)), width[p]);
                cubic[p] = _mm256_mul_pd (slope[p], sixth);
            }
            if constexpr (! symmetric)
            {
                const V atZero = _mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (slopeAtZero, d), half),
                                                                              entryOf (startY, upper, middle, lower)),
                                                               d),
                                                entryOf (integral1, upper, middle, lower));
                for (int p = 0; p < 8; ++p)
                    integral1[p] = _mm256_sub_pd (integral1[p], atZero);
                cubicAtZero = entryOf (cubic, upper, middle, lower);
                halfYAtZero = entryOf (halfY, upper, middle, lower);
            }
            storeByStep (cubic, tables, &FoldStepTable::cubic);
            storeByStep (halfY, tables, &FoldStepTable::halfY);
        }
        storeByStep (startY, tables, &FoldStepTable::nodeY);
        V integral2[8];
        integral2[0] = zero;
        for (int p = 0; p < 7; ++p)
            integral2[p + 1] = _mm256_add_pd (integral2[p], _mm256_mul_pd (_mm256_add_pd (integral1[p], part2[p]), width[p]));
        if constexpr (! symmetric)
        {
            const V c1 = entryOf (integral1, upper, middle, lower), c0 = entryOf (integral2, upper, middle, lower);
            const V atZero = _mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (cubicAtZero, d), halfYAtZero), d), c1), d), c0);
            for (int p = 0; p < 8; ++p)
                integral2[p] = _mm256_sub_pd (integral2[p], atZero);
        }
        storeByStep (integral1, tables, &FoldStepTable::integral1);
        storeByStep (integral2, tables, &FoldStepTable::integral2);
    }

    // The folder's plain value (WaveFoldBreakpoints::value) of the samples of up to four steps of
    // each channel, sample k with the segments of step k (lane k), in place. Each lane divides only
    // for the slope of its sample's segment: the rise and width of a continued segment are those
    // of the one it continues (rise and width 1 for the unit slope), so its quotient is that
    // segment's slope.
    template <bool symmetric>
    void foldValuesOfSteps (const FoldStepCoordinates& co, int first, int count, double* const* channels, int numChannels, int from, int n) noexcept
    {
        FoldLines lines;
        foldLinesOfSteps<symmetric> (co, first, count, lines);
        const int firstContinued = firstContinuedSegment (count, symmetric);
        V* rise = lines.rise;
        V* width = lines.width;
        if (firstContinued == 0)
        {
            rise[0] = bc (1.0);
            width[0] = bc (1.0);
        }
        for (int p = 1; p < 8; ++p)
            if (p >= firstContinued)
            {
                rise[p] = rise[p - 1];
                width[p] = width[p - 1];
            }
        const __m256i steps = firstLanes (n);
        for (int c = 0; c < numChannels; ++c)
        {
            double* samples = channels[c] + from + first;
            const V x = _mm256_maskload_pd (samples, steps);
            const V keep = symmetric ? notNegative (x) : _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
            const V a = negateWhereNot (keep, x);
            V upper, middle, lower;
            segmentOfLanes (lines.startX, a, upper, middle, lower);
            const V slope = foldSlope (entryOf (rise, upper, middle, lower), entryOf (width, upper, middle, lower));
            const V v = _mm256_add_pd (_mm256_mul_pd (slope, _mm256_sub_pd (a, entryOf (lines.startX, upper, middle, lower))),
                                       entryOf (lines.startY, upper, middle, lower));
            _mm256_maskstore_pd (samples, steps, negateWhereNot (keep, v));
        }
    }

    /** The check of a quotient num / den of the recurrence: |den| > threshold and |num| > |scale| threshold. */
    inline V wellConditioned (V den, V num, V scale, V threshold) noexcept
    {
        return _mm256_and_pd (greater (absOf (den), threshold), greater (absOf (num), _mm256_mul_pd (absOf (scale), threshold)));
    }
} // namespace

int foldAntiderivative2 (const FoldSegments& table, bool symmetric, const double* args, double* values, int numPairs) noexcept
{
    return symmetric ? foldPairsOfMode<true> (table, args, values, numPairs) : foldPairsOfMode<false> (table, args, values, numPairs);
}

void foldStepsAntiderivative2 (const FoldStepTable* tables, bool symmetric, const double* args, double* values, int numSteps, int groupsPerStep) noexcept
{
    if (symmetric)
        foldStepsOfMode<true> (tables, args, values, numSteps, groupsPerStep);
    else
        foldStepsOfMode<false> (tables, args, values, numSteps, groupsPerStep);
}

void foldStepTables (const FoldStepCoordinates& coordinates, int count, bool symmetric, FoldStepTable* tables, int numSteps) noexcept
{
    // Only the steps in use: nothing reads the tables of the lanes past them.
    for (int first = 0; first < numSteps; first += 4)
    {
        if (symmetric)
            foldTablesOfSteps<true> (coordinates, first, count, tables + first);
        else
            foldTablesOfSteps<false> (coordinates, first, count, tables + first);
    }
}

void foldStepValues (const FoldStepCoordinates& coordinates, int count, bool symmetric, double* const* channels, int numChannels, int from,
                     int numSteps) noexcept
{
    for (int first = 0; first < numSteps; first += 4)
    {
        const int n = std::min (4, numSteps - first);
        if (symmetric)
            foldValuesOfSteps<true> (coordinates, first, count, channels, numChannels, from, n);
        else
            foldValuesOfSteps<false> (coordinates, first, count, channels, numChannels, from, n);
    }
}

// The parameter steps of a batch, four coordinates at a time, one per lane: the vector of step
// at + j is the one of the step before plus the increments, so that every coordinate adds its
// increment as often and in the same order as the steps one after the other do (the steps past the
// last one repeat it); then the steps' vectors are turned into the coordinates' rows by step.
void foldStepCoordinates (FoldStepCoordinates& co, double* ramps, int at, int m) noexcept
{
    const int earlier = at > 1 ? at - 1 : 0; // the steps recorded before, kept (rare)
    for (int h = 0; h < 2; ++h)
    {
        double (*rows)[8] = h == 0 ? co.x : co.y;
        for (int q = 0; q < 2; ++q)
        {
            // Four ramps of three doubles each (current, target, increment).
            double* ramp = ramps + 24 * h + 12 * q;
            const V increment = _mm256_setr_pd (ramp[2], ramp[5], ramp[8], ramp[11]);
            V v = _mm256_setr_pd (ramp[0], ramp[3], ramp[6], ramp[9]);
            V steps[8];
            for (int k = 0; k < 8; ++k)
            {
                if (k >= at && k < at + m)
                    v = _mm256_add_pd (v, increment);
                steps[k] = v;
            }
            for (int s = 0; s < 8; s += 4)
            {
                V c[4];
                transposed (steps + s, c);
                const V kept = _mm256_castsi256_pd (firstLanes (earlier - s));
                for (int j = 0; j < 4; ++j)
                {
                    double* row = rows[4 * q + j] + s;
                    _mm256_store_pd (row, earlier > s ? blend (kept, c[j], _mm256_load_pd (row)) : c[j]);
                }
            }
            // The currents end at the last step's values.
            alignas (32) double last[4];
            _mm256_store_pd (last, v);
            for (int j = 0; j < 4; ++j)
                ramp[3 * j] = last[j];
        }
    }
}

namespace
{
// Both quotient passes take each step's places group by group: the divided difference of the
// values (f, or the first quotients) one place back over its span of arguments, one place back
// for the first quotients, two (the group half before) halved for the second. Each place's
// neighbours before it come by lane moves across the step's groups (the places before a step's
// first group are zeros; what they give is never read).
template <int back>
bool stepQuotients (const double* args, const double* in, double* out, unsigned char* ok, double threshold, int numSteps, int groupsPerStep,
                    int places, int lastPlaces) noexcept
{
    const V t = bc (threshold), half = bc (0.5);
    unsigned failed = 0;
    for (int k = 0; k < numSteps; ++k)
    {
        V uBefore = _mm256_setzero_pd(), inBefore = uBefore;
        for (int i = 0, g = k * groupsPerStep; i < groupsPerStep; ++i, ++g)
        {
            const V u0 = twoPairs (args + 8 * g), u1 = twoPairs (args + 8 * g + 4);
            const V e0 = _mm256_load_pd (in + 8 * g), e1 = _mm256_load_pd (in + 8 * g + 4);
            V span0, span1;
            if constexpr (back == 1)
            {
                span0 = _mm256_sub_pd (u0, oneBack (u0, uBefore));
                span1 = _mm256_sub_pd (u1, oneBack (u1, u0));
            }
            else
            {
                span0 = _mm256_mul_pd (_mm256_sub_pd (u0, uBefore), half);
                span1 = _mm256_mul_pd (_mm256_sub_pd (u1, u0), half);
            }
            const V d0 = _mm256_sub_pd (e0, oneBack (e0, inBefore)), d1 = _mm256_sub_pd (e1, oneBack (e1, e0));
            _mm256_store_pd (out + 8 * g, _mm256_div_pd (d0, span0));
            _mm256_store_pd (out + 8 * g + 4, _mm256_div_pd (d1, span1));
            const unsigned read = placeLanes (4 * i, back, k + 1 < numSteps ? places : lastPlaces);
            const unsigned passed = (bitsOf (wellConditioned (span0, d0, e0, t), wellConditioned (span1, d1, e1, t)) | ~read) & 0xFFu;
            ok[g] = (unsigned char) passed;
            failed |= ~passed & 0xFFu;
            uBefore = u1;
            inBefore = e1;
        }
    }
    return failed == 0;
}
} // namespace

bool stepFirstQuotients (const double* args, const double* values, double* d1, unsigned char* ok, double threshold, int numSteps,
                         int groupsPerStep, int places, int lastPlaces) noexcept
{
    return stepQuotients<1> (args, values, d1, ok, threshold, numSteps, groupsPerStep, places, lastPlaces);
}

bool stepSecondQuotients (const double* args, const double* d1, double* q, unsigned char* ok, double threshold, int numSteps,
                          int groupsPerStep, int places, int lastPlaces) noexcept
{
    return stepQuotients<2> (args, d1, q, ok, threshold, numSteps, groupsPerStep, places, lastPlaces);
}
#endif
} // namespace dvfx::wideKernels::four
