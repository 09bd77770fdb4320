// The eight-lane kernels' bodies, written on the AVX-512F intrinsics. Included twice: by
// WideKernelsAvx.cpp with AVX-512F as the functions' target, and by WideKernelsPaired.cpp over
// pairs of 256-bit vectors (AVX2) that stand in for the intrinsics, the same operations lane for
// lane. The including file opens the anonymous namespace and defines DVFX_EIGHT_LANES, and
// DVFX_EIGHT_LANES_FOLD where it takes the wave folder's kernels too (the 512-bit forms only: the
// folder has four-lane forms of its own for the other processors, WideKernelsFour.h).
// (No include guard: each translation unit includes it once, inside its own namespace.)

    DVFX_EIGHT_LANES inline __m512d bc8 (double v) noexcept { return _mm512_set1_pd (v); }
    DVFX_EIGHT_LANES inline __m512i signBits8() noexcept { return _mm512_set1_epi64 ((long long) 0x8000000000000000ull); }
    DVFX_EIGHT_LANES inline __m512d abs8 (__m512d a) noexcept
    {
        return _mm512_castsi512_pd (_mm512_andnot_si512 (signBits8(), _mm512_castpd_si512 (a)));
    }
    DVFX_EIGHT_LANES inline __m512d flipSigns (__m512d a, __m512i bits) noexcept
    {
        return _mm512_castsi512_pd (_mm512_xor_si512 (_mm512_castpd_si512 (a), bits));
    }
    /** a where the mask is set, -a elsewhere. */
    DVFX_EIGHT_LANES inline __m512d negateWhereNot8 (__mmask8 m, __m512d a) noexcept
    {
        return flipSigns (a, _mm512_maskz_mov_epi64 ((__mmask8) ~m, signBits8()));
    }

    /** Four pairs from args + 2 j, loaded pair by pair. */
    DVFX_EIGHT_LANES inline __m512d fourPairs (const double* p) noexcept
    {
        const __m256d lo = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (p)), _mm_loadu_pd (p + 2), 1);
        const __m256d hi = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (p + 4)), _mm_loadu_pd (p + 6), 1);
        return _mm512_insertf64x4 (_mm512_castpd256_pd512 (lo), hi, 1);
    }

    /** ifSet in the lanes of the mask, otherwise elsewhere. */
    DVFX_EIGHT_LANES inline __m512d pick8 (__mmask8 m, double ifSet, double otherwise) noexcept
    {
        return _mm512_mask_blend_pd (m, bc8 (otherwise), bc8 (ifSet));
    }

    /** Entry n of a 32-entry column for each lane. */
    DVFX_EIGHT_LANES inline __m512d lookUp (const double* column, __m512i n, __mmask8 upperHalf) noexcept
    {
        const __m512d lo = _mm512_permutex2var_pd (_mm512_load_pd (column), n, _mm512_load_pd (column + 8));
        const __m512d hi = _mm512_permutex2var_pd (_mm512_load_pd (column + 16), n, _mm512_load_pd (column + 24));
        return _mm512_mask_blend_pd (upperHalf, lo, hi);
    }
    /** lookUp where no lane's interval lies in the upper half. */
    DVFX_EIGHT_LANES inline __m512d lookUpLower (const double* column, __m512i n) noexcept
    {
        return _mm512_permutex2var_pd (_mm512_load_pd (column), n, _mm512_load_pd (column + 8));
    }

    DVFX_EIGHT_LANES inline __m512d tanhAntiderivative2x8 (__m512d u) noexcept
    {
        const auto& t = tanhColumns.c;
        const __m512i sign = signBits8();
        const __m512d a = abs8 (u);
        const __mmask8 inTable = _mm512_cmp_pd_mask (a, bc8 (18.6), _CMP_LT_OS);
        const __m256i n32 = _mm512_cvttpd_epi32 (_mm512_min_pd (_mm512_mul_pd (a, bc8 (1.6666666666666667)), bc8 ((double) (shaperTables::tanhAntiderivative2Intervals - 1))));
        const __m512i n = _mm512_cvtepi32_epi64 (n32);
        const __mmask8 upperHalf = _mm512_test_epi64_mask (n, _mm512_set1_epi64 (16));
        // (Lambdas would not take the target of this function: the steps are written out.) Small
        // arguments, the usual case, have all their intervals in the lower half of the table, and
        // then one permute per coefficient finds them.
        __m512d c[14];
        if (upperHalf == 0)
            for (int k = 0; k < 14; ++k)
                c[k] = lookUpLower (t[k], n);
        else
            for (int k = 0; k < 14; ++k)
                c[k] = lookUp (t[k], n, upperHalf);
        const __m512d x = _mm512_sub_pd (a, c[13]);
        const __m512d x2 = _mm512_mul_pd (x, x);
        const __m512d x4 = _mm512_mul_pd (x2, x2);
        const __m512d x8 = _mm512_mul_pd (x4, x4);
        const __m512d p0 = _mm512_add_pd (c[0], _mm512_mul_pd (c[1], x)), p1 = _mm512_add_pd (c[2], _mm512_mul_pd (c[3], x));
        const __m512d p2 = _mm512_add_pd (c[4], _mm512_mul_pd (c[5], x)), p3 = _mm512_add_pd (c[6], _mm512_mul_pd (c[7], x));
        const __m512d p4 = _mm512_add_pd (c[8], _mm512_mul_pd (c[9], x)), p5 = _mm512_add_pd (c[10], _mm512_mul_pd (c[11], x));
        const __m512d q0 = _mm512_add_pd (p0, _mm512_mul_pd (p1, x2)), q1 = _mm512_add_pd (p2, _mm512_mul_pd (p3, x2));
        const __m512d q2 = _mm512_add_pd (p4, _mm512_mul_pd (p5, x2));
        const __m512d r0 = _mm512_add_pd (q0, _mm512_mul_pd (q1, x4)), r1 = _mm512_add_pd (q2, _mm512_mul_pd (c[12], x4));
        const __m512d poly = _mm512_add_pd (r0, _mm512_mul_pd (r1, x8));
        const __m512d asymptote = _mm512_add_pd (_mm512_mul_pd (_mm512_sub_pd (_mm512_mul_pd (a, bc8 (0.5)), bc8 (0.693147180559945)), a), bc8 (0.411233516712052));
        const __m512d magnitude = _mm512_mask_blend_pd (inTable, asymptote, poly);
        return _mm512_castsi512_pd (_mm512_or_si512 (_mm512_andnot_si512 (sign, _mm512_castpd_si512 (magnitude)), _mm512_and_si512 (sign, _mm512_castpd_si512 (u))));
    }

    DVFX_EIGHT_LANES inline __m512d softKneeAntiderivative2x8 (const SoftKneeConstants& k, __m512d x) noexcept
    {
        const __mmask8 upper = _mm512_cmp_pd_mask (x, bc8 (k.u0), _CMP_GT_OS);
        const __mmask8 middle = (__mmask8) (_mm512_cmp_pd_mask (x, bc8 (-k.l0), _CMP_GE_OS) & ~upper);
        const __m512d linear = _mm512_mul_pd (_mm512_mul_pd (x, x), _mm512_mul_pd (x, bc8 (0.16666666666666666)));
        if (k.mirrored)
        {
            const __m512d y = negateWhereNot8 (upper, x);
            const __m512d fromStart = _mm512_sub_pd (y, bc8 (k.u0));
            const __m512d s2 = tanhAntiderivative2x8 (_mm512_mul_pd (fromStart, bc8 (k.invWidthU)));
            const __m512d side = _mm512_add_pd (_mm512_add_pd (_mm512_mul_pd (bc8 (k.widthUCube), s2), _mm512_mul_pd (_mm512_mul_pd (bc8 (k.halfU0), y), fromStart)),
                                                bc8 (k.u0Cube6));
            return _mm512_mask_blend_pd (middle, negateWhereNot8 (upper, side), linear);
        }
        const __m512d y = negateWhereNot8 (upper, x);
        const __m512d fromStart = _mm512_sub_pd (y, pick8 (upper, k.u0, k.l0));
        const __m512d s2 = tanhAntiderivative2x8 (_mm512_mul_pd (fromStart, pick8 (upper, k.invWidthU, k.invWidthL)));
        const __m512d side = _mm512_add_pd (_mm512_add_pd (_mm512_mul_pd (pick8 (upper, k.widthUCube, k.widthLCube), s2),
                                                           _mm512_mul_pd (_mm512_mul_pd (pick8 (upper, k.halfU0, k.halfL0), y), fromStart)),
                                            pick8 (upper, k.u0Cube6, k.l0Cube6));
        return _mm512_mask_blend_pd (middle, negateWhereNot8 (upper, side), linear);
    }

    /** Groups of four pairs, each loaded pair by pair (as overPairs); returns the pairs done. */
    DVFX_EIGHT_LANES inline int softKneeTanhEightLanes (const SoftKneeConstants& k, const double* args, double* values, int numPairs) noexcept
    {
        int j = 0;
        for (; j + 3 < numPairs; j += 4)
        {
            _mm512_storeu_pd (values + 2 * j, softKneeAntiderivative2x8 (k, fourPairs (args + 2 * j)));
        }
        return j;
    }

    // The soft-knee clip's plain value on tanh with an input gain (SaturateSoftkneeFnc::value of
    // g x, with tanhFast), eight samples at a time: the region tests as lane masks, both sides'
    // arguments from the same operations as the scalar branches, and tanhFast's exponential
    // polynomial in every lane. The lanes whose tanh argument is below 0.55 in magnitude (or not
    // a number), where tanhFast calls the library's tanh, are left to the caller: they hold g x
    // and their places are listed in rest.
    DVFX_EIGHT_LANES int softKneeTanhValuesEight (const SoftKneeValueConstants& k, double g, double* x, int n, int* rest) noexcept
    {
        const __m512d gain = bc8 (g), u0 = bc8 (k.u0), l0 = bc8 (k.l0), negativeL0 = bc8 (-k.l0);
        const __m512d widthU = bc8 (k.widthU), widthL = bc8 (k.widthL), invWidthU = bc8 (k.invWidthU), invWidthL = bc8 (k.invWidthL);
        const __m512d one = bc8 (1.0), shift = bc8 (6755399441055744.0);
        const __m512i sign = signBits8();
        int numRest = 0;
        for (int i = 0; i < n; i += 8)
        {
            const __mmask8 lanes = n - i >= 8 ? (__mmask8) 0xFF : (__mmask8) ((1u << (n - i)) - 1u);
            const __m512d u = _mm512_mul_pd (gain, _mm512_maskz_loadu_pd (lanes, x + i));
            const __mmask8 upper = _mm512_cmp_pd_mask (u, u0, _CMP_GT_OQ);
            const __mmask8 middle = (__mmask8) (_mm512_cmp_pd_mask (u, negativeL0, _CMP_GE_OQ) & ~upper);
            const __m512d t = _mm512_mask_blend_pd (upper, _mm512_mul_pd (_mm512_sub_pd (flipSigns (u, sign), l0), invWidthL),
                                                    _mm512_mul_pd (_mm512_sub_pd (u, u0), invWidthU));
            const __m512d a = abs8 (t);
            const __mmask8 polynomial = _mm512_cmp_pd_mask (a, bc8 (0.55), _CMP_GE_OQ);
            const __mmask8 saturated = _mm512_cmp_pd_mask (a, bc8 (19.1), _CMP_GE_OQ);
            const __m512d y = _mm512_mul_pd (bc8 (2.0), a);
            const __m512d kf = _mm512_sub_pd (_mm512_add_pd (_mm512_mul_pd (y, bc8 (1.4426950408889634)), shift), shift);
            const __m512d r = _mm512_sub_pd (_mm512_sub_pd (y, _mm512_mul_pd (kf, bc8 (6.93147180369123816490e-01))),
                                             _mm512_mul_pd (kf, bc8 (1.90821492927058770002e-10)));
            const __m512d r2 = _mm512_mul_pd (r, r), r4 = _mm512_mul_pd (r2, r2), r8 = _mm512_mul_pd (r4, r4);
            const __m512d p0 = _mm512_add_pd (one, r), p1 = _mm512_add_pd (bc8 (0.5), _mm512_mul_pd (r, bc8 (0.16666666666666666)));
            const __m512d p2 = _mm512_add_pd (bc8 (0.041666666666666664), _mm512_mul_pd (r, bc8 (0.008333333333333333)));
            const __m512d p3 = _mm512_add_pd (bc8 (0.001388888888888889), _mm512_mul_pd (r, bc8 (1.984126984126984e-04)));
            const __m512d p4 = _mm512_add_pd (bc8 (2.48015873015873e-05), _mm512_mul_pd (r, bc8 (2.755731922398589e-06)));
            const __m512d p5 = _mm512_add_pd (bc8 (2.755731922398589e-07), _mm512_mul_pd (r, bc8 (2.505210838544172e-08)));
            const __m512d p6 = _mm512_add_pd (bc8 (2.08767569878681e-09), _mm512_mul_pd (r, bc8 (1.6059043836821613e-10)));
            const __m512d e = _mm512_add_pd (_mm512_add_pd (_mm512_add_pd (p0, _mm512_mul_pd (p1, r2)), _mm512_mul_pd (_mm512_add_pd (p2, _mm512_mul_pd (p3, r2)), r4)),
                                             _mm512_mul_pd (_mm512_add_pd (_mm512_add_pd (p4, _mm512_mul_pd (p5, r2)), _mm512_mul_pd (p6, r4)), r8));
            // 2^k from the whole number k (exact in the conversion; the other lanes' garbage is
            // not used).
            const __m512i exponent = _mm512_slli_epi64 (_mm512_add_epi64 (_mm512_cvtepi32_epi64 (_mm512_cvttpd_epi32 (kf)), _mm512_set1_epi64 (1023)), 52);
            const __m512d scaled = _mm512_mul_pd (e, _mm512_castsi512_pd (exponent));
            const __m512d magnitude = _mm512_mask_blend_pd (saturated, _mm512_sub_pd (one, _mm512_div_pd (bc8 (2.0), _mm512_add_pd (scaled, one))), one);
            // copysign (magnitude, t): the magnitude is positive.
            const __m512d s = _mm512_castsi512_pd (_mm512_or_si512 (_mm512_castpd_si512 (magnitude), _mm512_and_si512 (_mm512_castpd_si512 (t), sign)));
            const __m512d sideU = _mm512_add_pd (u0, _mm512_mul_pd (widthU, s));
            const __m512d sideL = flipSigns (_mm512_add_pd (l0, _mm512_mul_pd (widthL, s)), sign);
            const __mmask8 left = (__mmask8) (lanes & ~middle & ~polynomial);
            const __m512d v = _mm512_mask_blend_pd ((__mmask8) (middle | left), _mm512_mask_blend_pd (upper, sideL, sideU), u);
            _mm512_mask_storeu_pd (x + i, lanes, v);
            for (unsigned bits = left; bits != 0; bits &= bits - 1)
                rest[numRest++] = i + __builtin_ctz (bits);
        }
        return numRest;
    }

#if defined(DVFX_EIGHT_LANES_FOLD)
    /** Eight values loaded one by one. */
    DVFX_EIGHT_LANES inline __m512d byElement (const double* e) noexcept
    {
        return _mm512_set_pd (e[7], e[6], e[5], e[4], e[3], e[2], e[1], e[0]);
    }

    /** The wave folder's tables, one vector each (entry k in lane k). */
    struct FoldVectors
    {
        __m512d nodeX, cubic, halfY, integral1, integral2;
    };

    /** The second antiderivative of eight arguments: the segment by the two-lane form's three
        comparisons (node 4; node 6 above it or node 2; the odd node between), each table's entry
        by a permute, then the cubic in d = a - start. */
    DVFX_EIGHT_LANES inline __m512d foldAntiderivative2Raw (const FoldVectors& t, __m512d a) noexcept
    {
        const __m512i four = _mm512_set1_epi64 (4), two = _mm512_set1_epi64 (2), one = _mm512_set1_epi64 (1);
        const __mmask8 upper = _mm512_cmp_pd_mask (a, _mm512_permutexvar_pd (four, t.nodeX), _CMP_GT_OS);
        const __m512i upperIndex = _mm512_maskz_mov_epi64 (upper, four);
        const __mmask8 middle = _mm512_cmp_pd_mask (a, _mm512_permutexvar_pd (_mm512_add_epi64 (upperIndex, two), t.nodeX), _CMP_GT_OS);
        const __m512i upperMiddle = _mm512_add_epi64 (upperIndex, _mm512_maskz_mov_epi64 (middle, two));
        const __mmask8 lower = _mm512_cmp_pd_mask (a, _mm512_permutexvar_pd (_mm512_add_epi64 (upperMiddle, one), t.nodeX), _CMP_GT_OS);
        const __m512i segment = _mm512_add_epi64 (upperMiddle, _mm512_maskz_mov_epi64 (lower, one));
        const __m512d d = _mm512_sub_pd (a, _mm512_permutexvar_pd (segment, t.nodeX));
        const __m512d c3 = _mm512_permutexvar_pd (segment, t.cubic), c2 = _mm512_permutexvar_pd (segment, t.halfY);
        const __m512d c1 = _mm512_permutexvar_pd (segment, t.integral1), c0 = _mm512_permutexvar_pd (segment, t.integral2);
        return _mm512_add_pd (_mm512_mul_pd (_mm512_add_pd (_mm512_mul_pd (_mm512_add_pd (_mm512_mul_pd (c3, d), c2), d), c1), d), c0);
    }

    /** The second antiderivative of eight arguments in either mode. */
    DVFX_EIGHT_LANES inline __m512d foldAntiderivative2x8 (const FoldVectors& t, bool symmetric, __m512d x) noexcept
    {
        if (! symmetric)
            return foldAntiderivative2Raw (t, x);
        // Negative lanes mirrored by sign-bit flips (a NaN or -0 lane is not negative).
        const __mmask8 keep = (__mmask8) ~_mm512_cmp_pd_mask (x, _mm512_setzero_pd(), _CMP_LT_OS);
        return negateWhereNot8 (keep, foldAntiderivative2Raw (t, negateWhereNot8 (keep, x)));
    }

    DVFX_EIGHT_LANES int foldEightLanes (const FoldSegments& table, bool symmetric, const double* args, double* values, int numPairs) noexcept
    {
        // A ramp step has just rebuilt the tables (the first three pair by pair, the antiderivatives
        // one by one): each is loaded in the pieces it was stored in, so that no load waits for the
        // stores.
        const FoldVectors t { fourPairs (table.nodeX), fourPairs (table.cubic), fourPairs (table.halfY), byElement (table.integral1),
                              byElement (table.integral2) };
        int j = 0;
        for (; j + 3 < numPairs; j += 4)
            _mm512_storeu_pd (values + 2 * j, foldAntiderivative2x8 (t, symmetric, fourPairs (args + 2 * j)));
        return j;
    }

    /** Entry p of t, one table per lane: the segment the three comparisons found (upper, middle
        and lower as the bits 4, 2 and 1 of the segment), by lane blends. */
    DVFX_EIGHT_LANES inline __m512d entryOf (const __m512d* t, __mmask8 upper, __mmask8 middle, __mmask8 lower) noexcept
    {
        const __m512d low = _mm512_mask_blend_pd (middle, _mm512_mask_blend_pd (lower, t[0], t[1]), _mm512_mask_blend_pd (lower, t[2], t[3]));
        const __m512d high = _mm512_mask_blend_pd (middle, _mm512_mask_blend_pd (lower, t[4], t[5]), _mm512_mask_blend_pd (lower, t[6], t[7]));
        return _mm512_mask_blend_pd (upper, low, high);
    }

    /** Rows r[0..7] to columns: c[k] lane p is r[p] lane k. */
    DVFX_EIGHT_LANES inline void transposed (const __m512d* r, __m512d* c) noexcept
    {
        __m512d t[8], u[8];
        for (int i = 0; i < 8; i += 2)
        {
            t[i] = _mm512_unpacklo_pd (r[i], r[i + 1]);     // r[i]_0 r[i+1]_0 r[i]_2 r[i+1]_2 ...
            t[i + 1] = _mm512_unpackhi_pd (r[i], r[i + 1]); // r[i]_1 r[i+1]_1 r[i]_3 r[i+1]_3 ...
        }
        for (int i = 0; i < 8; i += 4)
        {
            u[i] = _mm512_shuffle_f64x2 (t[i], t[i + 2], 0x88);     // entries 0 and 4 of rows i .. i + 3
            u[i + 1] = _mm512_shuffle_f64x2 (t[i + 1], t[i + 3], 0x88); // 1 and 5
            u[i + 2] = _mm512_shuffle_f64x2 (t[i], t[i + 2], 0xdd); // 2 and 6
            u[i + 3] = _mm512_shuffle_f64x2 (t[i + 1], t[i + 3], 0xdd); // 3 and 7
        }
        for (int k = 0; k < 4; ++k)
        {
            c[k] = _mm512_shuffle_f64x2 (u[k], u[k + 4], 0x88);
            c[k + 4] = _mm512_shuffle_f64x2 (u[k], u[k + 4], 0xdd);
        }
    }

    // The parameter steps of a batch (WaveShapeProcessor::stepBatchParameters), eight coordinates
    // at a time, one per lane: the vector of step at + j is the one of the step before plus the
    // increments, so that every coordinate adds its increment as often and in the same order as
    // the steps one after the other do (the steps past the last one repeat it); then the steps'
    // vectors are turned into the coordinates' rows by step. A coordinate whose increment is zero
    // adds it at every step, which changes no bit after the first addition (x + 0 is no -0, and
    // x + -0 is x).
    DVFX_EIGHT_LANES void foldStepCoordinatesEight (FoldStepCoordinates& co, double* ramps, int at, int m) noexcept
    {
        const __mmask8 earlier = (__mmask8) (at > 1 ? (1u << (at - 1)) - 1u : 0u); // recorded before (rare)
        // Eight ramps of three doubles each (current, target, increment) in three vectors: the
        // currents at 0, 3, .. 21, the increments at 2, 5, .. 23.
        const __m512i currentsLow = _mm512_set_epi64 (0, 0, 15, 12, 9, 6, 3, 0), currentsHigh = _mm512_set_epi64 (5, 2, 0, 0, 0, 0, 0, 0);
        const __m512i incrementsLow = _mm512_set_epi64 (0, 0, 0, 14, 11, 8, 5, 2), incrementsHigh = _mm512_set_epi64 (7, 4, 1, 0, 0, 0, 0, 0);
        for (int h = 0; h < 2; ++h)
        {
            double* ramp = ramps + 24 * h;
            const __m512d r0 = _mm512_loadu_pd (ramp), r1 = _mm512_loadu_pd (ramp + 8), r2 = _mm512_loadu_pd (ramp + 16);
            const __m512d current = _mm512_mask_permutexvar_pd (_mm512_permutex2var_pd (r0, currentsLow, r1), 0xC0, currentsHigh, r2);
            const __m512d increment = _mm512_mask_permutexvar_pd (_mm512_permutex2var_pd (r0, incrementsLow, r1), 0xE0, incrementsHigh, r2);
            __m512d steps[8], rows[8];
            __m512d v = current;
            for (int k = 0; k < 8; ++k)
            {
                if (k >= at && k < at + m)
                    v = _mm512_add_pd (v, increment);
                steps[k] = v;
            }
            transposed (steps, rows);
            double (*row)[8] = h == 0 ? co.x : co.y;
            for (int i = 0; i < 8; ++i)
            {
                if (earlier != 0)
                    rows[i] = _mm512_mask_blend_pd (earlier, rows[i], _mm512_load_pd (row[i]));
                _mm512_store_pd (row[i], rows[i]);
            }
            // The currents end at the last step's values (lane i to place 3 i).
            _mm512_storeu_pd (ramp, _mm512_mask_permutexvar_pd (r0, 0x49, _mm512_set_epi64 (0, 2, 0, 0, 1, 0, 0, 0), v));
            _mm512_storeu_pd (ramp + 8, _mm512_mask_permutexvar_pd (r1, 0x92, _mm512_set_epi64 (5, 0, 0, 4, 0, 0, 3, 0), v));
            _mm512_storeu_pd (ramp + 16, _mm512_mask_permutexvar_pd (r2, 0x24, _mm512_set_epi64 (0, 0, 7, 0, 0, 6, 0, 0), v));
        }
    }

    /** Stores eight vectors of entries (lane k: step k) into the tables of eight steps. */
    DVFX_EIGHT_LANES inline void storeByStep (const __m512d* entries, FoldStepTable* tables, double (FoldStepTable::*column)[8]) noexcept
    {
        __m512d c[8];
        transposed (entries, c);
        for (int k = 0; k < 8; ++k)
            _mm512_store_pd (tables[k].*column, c[k]);
    }

    /** The segments of eight steps, one step per lane: entry p of each array is segment p, its
        start, its width and its rise (end y less start y). */
    struct FoldLines
    {
        __m512d startX[8], startY[8], width[8], rise[8];
    };

    // The first part of the folder's table build (WaveFoldBreakpoints::updateSegments), the
    // segments before their slopes, with one step per lane: the same operations, entry by entry,
    // in the same order.
    DVFX_EIGHT_LANES inline void foldLinesEightSteps (const FoldStepCoordinates& co, int count, bool symmetric, FoldLines& lines) noexcept
    {
        __m512d x[8], y[8];
        for (int i = 0; i < 8; ++i)
        {
            x[i] = _mm512_load_pd (co.x[i]);
            y[i] = _mm512_load_pd (co.y[i]);
        }
        const __m512d zero = _mm512_setzero_pd();
        __m512d* startX = lines.startX;
        __m512d* startY = lines.startY;
        for (int p = 0; p < 8; ++p)
        {
            __m512d endX, endY;
            if (symmetric)
            {
                // Node 0 is the origin, node p > 0 breakpoint p - 1; segment p ends at breakpoint p.
                startX[p] = p == 0 ? zero : x[p - 1];
                startY[p] = p == 0 ? zero : y[p - 1];
                endX = x[p];
                endY = y[p];
            }
            else
            {
                startX[p] = x[p];
                startY[p] = p == 0 && count == 0 ? x[0] : y[p];
                endX = x[p < 7 ? p + 1 : 7];
                endY = y[p < 7 ? p + 1 : 7];
            }
            lines.width[p] = _mm512_sub_pd (endX, startX[p]);
            lines.rise[p] = _mm512_sub_pd (endY, startY[p]);
        }
    }

    /** The slope of a segment from its rise and width; a segment without width has none. */
    DVFX_EIGHT_LANES inline __m512d foldSlope (__m512d rise, __m512d width) noexcept
    {
        return _mm512_maskz_div_pd (_mm512_cmp_pd_mask (width, _mm512_setzero_pd(), _CMP_GT_OS), rise, width);
    }

    /** The first segment that continues the one before it (in place of its own line). */
    inline int firstContinuedSegment (int count, bool symmetric) noexcept
    {
        const int first = symmetric ? count : count - 1;
        return first > 0 ? first : 0;
    }

    /** The segment of a in each lane's table (startX: the segments' starts), as the two-lane
        form's three comparisons find it: node 4; node 6 above it or node 2; the odd node between
        (the bits 4, 2 and 1 of the segment, for entryOf). */
    DVFX_EIGHT_LANES inline void segmentOfLanes (const __m512d* startX, __m512d a, __mmask8& upper, __mmask8& middle, __mmask8& lower) noexcept
    {
        upper = _mm512_cmp_pd_mask (a, startX[4], _CMP_GT_OS);
        middle = _mm512_cmp_pd_mask (a, _mm512_mask_blend_pd (upper, startX[2], startX[6]), _CMP_GT_OS);
        const __m512d oddNode = _mm512_mask_blend_pd (upper, _mm512_mask_blend_pd (middle, startX[1], startX[3]),
                                                      _mm512_mask_blend_pd (middle, startX[5], startX[7]));
        lower = _mm512_cmp_pd_mask (a, oddNode, _CMP_GT_OS);
    }

    // The folder's table build (WaveFoldBreakpoints::updateSegments, order 2) with one step per
    // lane: the same operations, entry by entry, in the same order. Each table is stored as soon
    // as it is complete, so that few of them are held at once (all of them would not fit into
    // the registers).
    template <bool symmetric>
    DVFX_EIGHT_LANES void foldTablesOfMode (const FoldStepCoordinates& co, int count, FoldStepTable* tables) noexcept
    {
        FoldLines lines;
        foldLinesEightSteps (co, count, symmetric, lines);
        const __m512d zero = _mm512_setzero_pd();
        const __m512d* startX = lines.startX;
        const __m512d* startY = lines.startY;
        const __m512d* width = lines.width;
        const int firstContinued = firstContinuedSegment (count, symmetric);
        __m512d slope[8];
        for (int p = 0; p < 8; ++p)
            slope[p] = foldSlope (lines.rise[p], width[p]);
        for (int p = firstContinued; p < 8; ++p)
            slope[p] = p > 0 ? slope[p - 1] : bc8 (1.0);
        // Free mode: both antiderivatives anchored at 0, with the segment of 0 by the three
        // comparisons and each evaluated there as the two-lane form evaluates it.
        __mmask8 upper = 0, middle = 0, lower = 0;
        __m512d d = zero, slopeAtZero = zero, cubicAtZero = zero, halfYAtZero = zero;
        if constexpr (! symmetric)
        {
            segmentOfLanes (startX, zero, upper, middle, lower);
            d = _mm512_sub_pd (zero, entryOf (startX, upper, middle, lower));
            slopeAtZero = entryOf (slope, upper, middle, lower);
        }
        storeByStep (startX, tables, &FoldStepTable::nodeX);
        storeByStep (slope, tables, &FoldStepTable::slope);
        const __m512d sixth = bc8 (1.0 / 6.0), half = bc8 (0.5);
        __m512d part2[8], integral1[8];
        {
            __m512d cubic[8], halfY[8];
            integral1[0] = zero;
            for (int p = 0; p < 8; ++p)
            {
                const __m512d dy = _mm512_mul_pd (slope[p], width[p]);
                halfY[p] = _mm512_mul_pd (startY[p], half);
                if (p < 7)
                    integral1[p + 1] = _mm512_add_pd (integral1[p], _mm512_mul_pd (_mm512_add_pd (startY[p], _mm512_mul_pd (dy, half)), width[p]));
                part2[p] = _mm512_mul_pd (_mm512_add_pd (halfY[p], _mm512_mul_pd (dy, sixth)), width[p]);
                cubic[p] = _mm512_mul_pd (slope[p], sixth);
            }
            if constexpr (! symmetric)
            {
                const __m512d atZero = _mm512_add_pd (_mm512_mul_pd (_mm512_add_pd (_mm512_mul_pd (_mm512_mul_pd (slopeAtZero, d), half), entryOf (startY, upper, middle, lower)), d),
                                                      entryOf (integral1, upper, middle, lower));
                for (int p = 0; p < 8; ++p)
                    integral1[p] = _mm512_sub_pd (integral1[p], atZero);
                cubicAtZero = entryOf (cubic, upper, middle, lower);
                halfYAtZero = entryOf (halfY, upper, middle, lower);
            }
            storeByStep (cubic, tables, &FoldStepTable::cubic);
            storeByStep (halfY, tables, &FoldStepTable::halfY);
        }
        storeByStep (startY, tables, &FoldStepTable::nodeY);
        __m512d integral2[8];
        integral2[0] = zero;
        for (int p = 0; p < 7; ++p)
            integral2[p + 1] = _mm512_add_pd (integral2[p], _mm512_mul_pd (_mm512_add_pd (integral1[p], part2[p]), width[p]));
        if constexpr (! symmetric)
        {
            const __m512d c1 = entryOf (integral1, upper, middle, lower), c0 = entryOf (integral2, upper, middle, lower);
            const __m512d atZero = _mm512_add_pd (_mm512_mul_pd (_mm512_add_pd (_mm512_mul_pd (_mm512_add_pd (_mm512_mul_pd (cubicAtZero, d), halfYAtZero), d), c1), d), c0);
            for (int p = 0; p < 8; ++p)
                integral2[p] = _mm512_sub_pd (integral2[p], atZero);
        }
        storeByStep (integral1, tables, &FoldStepTable::integral1);
        storeByStep (integral2, tables, &FoldStepTable::integral2);
    }

    DVFX_EIGHT_LANES void foldTablesEightSteps (const FoldStepCoordinates& co, int count, bool symmetric, FoldStepTable* tables) noexcept
    {
        if (symmetric)
            foldTablesOfMode<true> (co, count, tables);
        else
            foldTablesOfMode<false> (co, count, tables);
    }

    // The folder's plain value (WaveFoldBreakpoints::value) of numSteps samples of each channel,
    // sample k with the segments of step k (lane k), in place. Each lane divides only for the slope
    // of its sample's segment: the rise and width of a continued segment are those of the one it
    // continues (rise and width 1 for the unit slope), so its quotient is that segment's slope.
    DVFX_EIGHT_LANES void foldStepValuesEight (const FoldStepCoordinates& co, int count, bool symmetric, double* const* channels, int numChannels,
                                               int from, int numSteps) noexcept
    {
        FoldLines lines;
        foldLinesEightSteps (co, count, symmetric, lines);
        // The continued segments in place, segment by segment (every index a constant, so that
        // the segments can stay in registers).
        const int firstContinued = firstContinuedSegment (count, symmetric);
        __m512d* rise = lines.rise;
        __m512d* width = lines.width;
        if (firstContinued == 0)
        {
            rise[0] = bc8 (1.0);
            width[0] = bc8 (1.0);
        }
        for (int p = 1; p < 8; ++p)
            if (p >= firstContinued)
            {
                rise[p] = rise[p - 1];
                width[p] = width[p - 1];
            }
        const __mmask8 steps = (__mmask8) ((1u << numSteps) - 1u);
        for (int c = 0; c < numChannels; ++c)
        {
            double* samples = channels[c] + from;
            const __m512d x = _mm512_maskz_loadu_pd (steps, samples);
            // Symmetric: negative lanes mirrored by sign-bit flips (a NaN or -0 lane is not negative).
            const __mmask8 keep = symmetric ? (__mmask8) ~_mm512_cmp_pd_mask (x, _mm512_setzero_pd(), _CMP_LT_OS) : (__mmask8) 0xFF;
            const __m512d a = negateWhereNot8 (keep, x);
            __mmask8 upper, middle, lower;
            segmentOfLanes (lines.startX, a, upper, middle, lower);
            const __m512d slope = foldSlope (entryOf (rise, upper, middle, lower), entryOf (width, upper, middle, lower));
            const __m512d v = _mm512_add_pd (_mm512_mul_pd (slope, _mm512_sub_pd (a, entryOf (lines.startX, upper, middle, lower))),
                                             entryOf (lines.startY, upper, middle, lower));
            _mm512_mask_storeu_pd (samples, steps, negateWhereNot8 (keep, v));
        }
    }

    DVFX_EIGHT_LANES void foldStepsEightLanes (const FoldStepTable* tables, bool symmetric, const double* args, double* values, int numSteps, int groupsPerStep) noexcept
    {
        for (int k = 0; k < numSteps; ++k)
        {
            const FoldStepTable& table = tables[k];
            const FoldVectors t { _mm512_load_pd (table.nodeX), _mm512_load_pd (table.cubic), _mm512_load_pd (table.halfY),
                                  _mm512_load_pd (table.integral1), _mm512_load_pd (table.integral2) };
            for (int g = 0; g < groupsPerStep; ++g)
            {
                const int at = 8 * (k * groupsPerStep + g);
                _mm512_storeu_pd (values + at, foldAntiderivative2x8 (t, symmetric, fourPairs (args + at)));
            }
        }
    }
#endif

    /** The lanes of the samples of group g (four samples from 4 g) in a chunk of count: one bit
        per sample, or per lane (two bits per sample). */
    inline __mmask8 groupSamples (int g, int count) noexcept
    {
        const int n = count - 4 * g;
        return n >= 4 ? (__mmask8) 0x0F : (__mmask8) ((1u << n) - 1u);
    }
    inline __mmask8 groupLanes (int g, int count) noexcept
    {
        const int n = count - 4 * g;
        return n >= 4 ? (__mmask8) 0xFF : (__mmask8) ((1u << (2 * n)) - 1u);
    }

    /** The samples one (two) back: the last one (two) of the group before, then a's first ones. */
    DVFX_EIGHT_LANES inline __m512d oneBack (__m512d a, __m512d before) noexcept
    {
        return _mm512_castsi512_pd (_mm512_alignr_epi64 (_mm512_castpd_si512 (a), _mm512_castpd_si512 (before), 6));
    }
    DVFX_EIGHT_LANES inline __m512d twoBack (__m512d a, __m512d before) noexcept
    {
        return _mm512_castsi512_pd (_mm512_alignr_epi64 (_mm512_castpd_si512 (a), _mm512_castpd_si512 (before), 4));
    }
    /** A group before the chunk whose last two samples are the pairs older and newer. */
    DVFX_EIGHT_LANES inline __m512d historyGroup (const double* older, const double* newer) noexcept
    {
        return _mm512_setr_pd (0.0, 0.0, 0.0, 0.0, older[0], older[1], newer[0], newer[1]);
    }

    /** One group's first level: the second antiderivatives and pieces of its arguments u, as the
        two-lane form on a step, and the first-level quotients against the arguments one back (from
        the group before), +0 where both arguments lie on the middle step. */
    struct StaircaseFirstLevel
    {
        __m512d f, piece, d1;
        __mmask8 quotient, middle;
    };

    /** false (nothing set) where a lane lies beyond the steps or is not a number. */
    DVFX_EIGHT_LANES inline bool staircaseFirstGroup (__m512d u, __m512d uBefore, __m512d fBefore, __m512d pBefore, __m512d scale, __m512d inv,
                                                      __m512d firstThreshold, StaircaseFirstLevel& r) noexcept
    {
        const __m512d zero = _mm512_setzero_pd(), half = bc8 (0.5);
        const __m512d a = _mm512_mul_pd (abs8 (u), scale);
        const __m512d v = _mm512_add_pd (a, half);
        if (_mm512_cmp_pd_mask (v, bc8 (1.0e9), _CMP_LT_OQ) != 0xFF)
            return false;
        const __m512d k = _mm512_cvtepi32_pd (_mm512_cvttpd_epi32 (v));
        const __m512d quadratic = _mm512_sub_pd (_mm512_mul_pd (_mm512_mul_pd (a, a), half), _mm512_mul_pd (_mm512_mul_pd (k, a), half));
        const __m512d cc = _mm512_mul_pd (_mm512_sub_pd (_mm512_add_pd (quadratic, _mm512_div_pd (_mm512_mul_pd (k, k), bc8 (6.0))), bc8 (1.0 / 24.0)), k);
        const __m512d y = _mm512_mul_pd (_mm512_mul_pd (_mm512_mul_pd (_mm512_add_pd (cc, zero), inv), inv), inv);
        const __mmask8 negative = _mm512_cmp_pd_mask (u, zero, _CMP_LT_OQ);
        r.f = _mm512_mask_blend_pd (negative, y, flipSigns (y, signBits8()));
        r.piece = _mm512_mask_blend_pd (negative, k, flipSigns (k, signBits8()));

        const __m512d x1 = oneBack (u, uBefore), fx1 = oneBack (r.f, fBefore), piece1 = oneBack (r.piece, pBefore);
        const __m512d du = _mm512_sub_pd (u, x1), df = _mm512_sub_pd (r.f, fx1);
        r.quotient = _mm512_cmp_pd_mask (abs8 (du), firstThreshold, _CMP_GT_OQ)
                     & _mm512_cmp_pd_mask (abs8 (df), _mm512_mul_pd (abs8 (r.f), firstThreshold), _CMP_GT_OQ);
        r.middle = _mm512_cmp_pd_mask (r.piece, zero, _CMP_EQ_OQ) & _mm512_cmp_pd_mask (piece1, zero, _CMP_EQ_OQ);
        r.d1 = _mm512_mask_blend_pd (r.middle, _mm512_div_pd (df, du), zero);
        return true;
    }

    /** One group's second level from its arguments, first levels and pieces and those of the
        group before: the quotients, and the piece's value where all three arguments share a piece
        or lie on the middle step with a first level of 0 before (done: those lanes). */
    struct StaircaseSecondLevel
    {
        __m512d q;
        __mmask8 done;
    };

    struct StaircaseSecondConstants
    {
        __m512d secondThreshold, minimum, halfMinimum;
    };

    DVFX_EIGHT_LANES inline StaircaseSecondConstants secondConstantsOf (double secondThreshold, double linearMinimum) noexcept
    {
        return { bc8 (secondThreshold), bc8 (linearMinimum), bc8 (linearMinimum * 0.5) };
    }

    DVFX_EIGHT_LANES inline StaircaseSecondLevel staircaseSecondGroup (const StaircaseSecondConstants& k, __m512d u, __m512d uBefore, __m512d d1, __m512d dBefore,
                                                                       __m512d piece, __m512d pBefore, __mmask8 quotient, __mmask8 quotient1, __m512d inv) noexcept
    {
        const __m512d zero = _mm512_setzero_pd(), half = bc8 (0.5);
        const __m512d x1 = oneBack (u, uBefore), x2 = twoBack (u, uBefore), d1prev = oneBack (d1, dBefore);
        const __m512d piece1 = oneBack (piece, pBefore), piece2 = twoBack (piece, pBefore);
        const __m512d halfSpan = _mm512_mul_pd (_mm512_sub_pd (u, x2), half), dd = _mm512_sub_pd (d1, d1prev);
        const __m512d q = _mm512_div_pd (dd, halfSpan);
        const __mmask8 quotientOk = _mm512_cmp_pd_mask (abs8 (halfSpan), k.secondThreshold, _CMP_GT_OQ)
                                    & _mm512_cmp_pd_mask (abs8 (dd), _mm512_mul_pd (abs8 (d1), k.secondThreshold), _CMP_GT_OQ);
        // One piece under all three arguments, each at least the minimum from the others, and
        // both first levels quotients: the piece's value.
        const __mmask8 apart = _mm512_cmp_pd_mask (abs8 (_mm512_sub_pd (u, x1)), k.minimum, _CMP_GE_OQ)
                               & _mm512_cmp_pd_mask (abs8 (_mm512_sub_pd (x1, x2)), k.minimum, _CMP_GE_OQ)
                               & _mm512_cmp_pd_mask (abs8 (halfSpan), k.halfMinimum, _CMP_GE_OQ);
        const __mmask8 linear = _mm512_cmp_pd_mask (piece, piece1, _CMP_EQ_OQ) & _mm512_cmp_pd_mask (piece1, piece2, _CMP_EQ_OQ) & quotient & quotient1 & apart;
        const __m512d value = _mm512_mask_blend_pd (linear, q, _mm512_mul_pd (piece, inv));
        const __mmask8 done = quotientOk | linear;
        // The lanes left on the middle step (their first levels are 0) take the piece's value at
        // the mean of the three arguments, as their fallback: |0| / scale, +0, with the mean's sign.
        const __mmask8 middle = (__mmask8) (_mm512_cmp_pd_mask (piece, zero, _CMP_EQ_OQ) & _mm512_cmp_pd_mask (piece1, zero, _CMP_EQ_OQ)
                                            & _mm512_cmp_pd_mask (piece2, zero, _CMP_EQ_OQ) & _mm512_cmp_pd_mask (d1prev, zero, _CMP_EQ_OQ) & ~done);
        if (middle == 0)
            return { value, done };
        const __m512d mean = _mm512_add_pd (x1, _mm512_div_pd (_mm512_add_pd (_mm512_sub_pd (u, x1), _mm512_sub_pd (x2, x1)), bc8 (3.0)));
        const __m512d signedZero = _mm512_mask_blend_pd (_mm512_cmp_pd_mask (mean, zero, _CMP_LT_OQ), zero, bc8 (-0.0));
        return { _mm512_mask_blend_pd (middle, value, signedZero), (__mmask8) (done | middle) };
    }

    DVFX_EIGHT_LANES bool staircaseFirstPassEight (StaircaseChunk& c, const double* left, const double* right, int count) noexcept
    {
        const __m512i interleave = _mm512_set_epi64 (11, 3, 10, 2, 9, 1, 8, 0);
        const __m512d scale = bc8 (c.scale), inv = bc8 (c.invScale), firstThreshold = bc8 (c.firstThreshold);
        __m512d uBefore = historyGroup (c.x2, c.x1), fBefore = historyGroup (c.f2x1, c.f2x1), pBefore = historyGroup (c.piece2, c.piece1);
        for (int g = 0; 4 * g < count; ++g)
        {
            const __mmask8 samples = groupSamples (g, count), lanes = groupLanes (g, count);
            // Lanes past the chunk hold 0, which lies on a step.
            const __m512d u = _mm512_permutex2var_pd (_mm512_maskz_loadu_pd (samples, left + 4 * g), interleave, _mm512_maskz_loadu_pd (samples, right + 4 * g));
            StaircaseFirstLevel r;
            if (! staircaseFirstGroup (u, uBefore, fBefore, pBefore, scale, inv, firstThreshold, r))
                return false;
            _mm512_store_pd (c.u + 8 * g, u);
            _mm512_store_pd (c.f2 + 8 * g, r.f);
            _mm512_store_pd (c.piece + 8 * g, r.piece);
            _mm512_store_pd (c.d1 + 8 * g, r.d1);
            c.firstQuotient[g] = r.quotient;
            c.firstDone[g] = (__mmask8) (r.quotient | r.middle | ~lanes);
            uBefore = u;
            fBefore = r.f;
            pBefore = r.piece;
        }
        return true;
    }

    DVFX_EIGHT_LANES void staircaseSecondPassEight (StaircaseChunk& c, double* left, double* right, int count) noexcept
    {
        const __m512i lefts = _mm512_set_epi64 (7, 5, 3, 1, 6, 4, 2, 0), rights = _mm512_set_epi64 (6, 4, 2, 0, 7, 5, 3, 1);
        const __m512d inv = bc8 (c.invScale);
        const StaircaseSecondConstants k = secondConstantsOf (c.secondThreshold, c.linearMinimum);
        __m512d uBefore = historyGroup (c.x2, c.x1), dBefore = historyGroup (c.d1prev, c.d1prev), pBefore = historyGroup (c.piece2, c.piece1);
        int quotientBefore = c.quotientBefore;
        for (int g = 0; 4 * g < count; ++g)
        {
            const __mmask8 samples = groupSamples (g, count), lanes = groupLanes (g, count);
            const __m512d u = _mm512_load_pd (c.u + 8 * g), d1 = _mm512_load_pd (c.d1 + 8 * g), piece = _mm512_load_pd (c.piece + 8 * g);
            const int quotient = c.firstQuotient[g];
            const __mmask8 quotient1 = (__mmask8) ((quotient << 2) | quotientBefore);
            quotientBefore = (quotient >> 6) & 3;
            const StaircaseSecondLevel r = staircaseSecondGroup (k, u, uBefore, d1, dBefore, piece, pBefore, (__mmask8) quotient, quotient1, inv);
            _mm512_store_pd (c.q + 8 * g, r.q);
            c.secondDone[g] = (__mmask8) (r.done | ~lanes);
            _mm512_mask_storeu_pd (left + 4 * g, samples, _mm512_permutexvar_pd (lefts, r.q));
            _mm512_mask_storeu_pd (right + 4 * g, samples, _mm512_permutexvar_pd (rights, r.q));
            uBefore = u;
            dBefore = d1;
            pBefore = piece;
        }
    }

    /** The lanes of the places base .. base + 3 (two per place) that lie in from .. to - 1. */
    inline __mmask8 placeLanes (int base, int from, int to) noexcept
    {
        unsigned m = 0;
        for (int j = 0; j < 4; ++j)
            if (base + j >= from && base + j < to)
                m |= 3u << (2 * j);
        return (__mmask8) m;
    }

    DVFX_EIGHT_LANES bool staircaseStepsFirstPassEight (StaircaseSteps& c, int numSteps, int groupsPerStep) noexcept
    {
        const __m512d firstThreshold = bc8 (c.firstThreshold);
        for (int step = 0; step < numSteps; ++step)
        {
            const __m512d scale = bc8 (c.scale[step]), inv = bc8 (c.invScale[step]);
            // Nothing reads the first level at a step's first place: no group before it.
            __m512d uBefore = _mm512_setzero_pd(), fBefore = uBefore, pBefore = uBefore;
            for (int i = 0, g = step * groupsPerStep; i < groupsPerStep; ++i, ++g)
            {
                const __m512d u = _mm512_load_pd (c.u + 8 * g);
                StaircaseFirstLevel r;
                if (! staircaseFirstGroup (u, uBefore, fBefore, pBefore, scale, inv, firstThreshold, r))
                    return false;
                _mm512_store_pd (c.f2 + 8 * g, r.f);
                _mm512_store_pd (c.piece + 8 * g, r.piece);
                _mm512_store_pd (c.d1 + 8 * g, r.d1);
                c.firstQuotient[g] = r.quotient;
                c.firstDone[g] = (__mmask8) (r.quotient | r.middle | ~placeLanes (4 * i, 1, c.used[step]));
                uBefore = u;
                fBefore = r.f;
                pBefore = r.piece;
            }
        }
        return true;
    }

    DVFX_EIGHT_LANES void staircaseStepsSecondPassEight (StaircaseSteps& c, int numSteps, int groupsPerStep) noexcept
    {
        const StaircaseSecondConstants k = secondConstantsOf (c.secondThreshold, c.linearMinimum);
        for (int step = 0; step < numSteps; ++step)
        {
            const __m512d inv = bc8 (c.invScale[step]);
            // Nothing reads the second level at a step's first two places.
            __m512d uBefore = _mm512_setzero_pd(), dBefore = uBefore, pBefore = uBefore;
            int quotientBefore = 0;
            for (int i = 0, g = step * groupsPerStep; i < groupsPerStep; ++i, ++g)
            {
                const __m512d u = _mm512_load_pd (c.u + 8 * g), d1 = _mm512_load_pd (c.d1 + 8 * g), piece = _mm512_load_pd (c.piece + 8 * g);
                const int quotient = c.firstQuotient[g];
                const __mmask8 quotient1 = (__mmask8) ((quotient << 2) | quotientBefore);
                quotientBefore = (quotient >> 6) & 3;
                const StaircaseSecondLevel r = staircaseSecondGroup (k, u, uBefore, d1, dBefore, piece, pBefore, (__mmask8) quotient, quotient1, inv);
                const __mmask8 lanes = placeLanes (4 * i, 2, c.used[step]);
                _mm512_store_pd (c.q + 8 * g, r.q);
                c.secondDone[g] = (__mmask8) (r.done | ~lanes);
                uBefore = u;
                dBefore = d1;
                pBefore = piece;
            }
        }
    }

    /** The check of a quotient num / den of the recurrence: |den| > threshold and |num| > |scale| threshold. */
    DVFX_EIGHT_LANES inline __mmask8 wellConditioned (__m512d den, __m512d num, __m512d scale, __m512d threshold) noexcept
    {
        return (__mmask8) (_mm512_cmp_pd_mask (abs8 (den), threshold, _CMP_GT_OS)
                           & _mm512_cmp_pd_mask (abs8 (num), _mm512_mul_pd (abs8 (scale), threshold), _CMP_GT_OS));
    }

    /** One group's first-level quotients (f - f one back) / (u - u one back), the places before
        its first one from the group before, into d1; returns the lanes that passed their test. */
    DVFX_EIGHT_LANES inline __mmask8 firstQuotientsOfGroup (__m512d u, __m512d uBefore, __m512d f, __m512d fBefore, __m512d t, double* d1) noexcept
    {
        const __m512d du = _mm512_sub_pd (u, oneBack (u, uBefore)), df = _mm512_sub_pd (f, oneBack (f, fBefore));
        _mm512_store_pd (d1, _mm512_div_pd (df, du));
        return wellConditioned (du, df, f, t);
    }

    /** One group's second-level quotients (d - d one back) / ((u - u two back) 0.5) into q, as
        firstQuotientsOfGroup. */
    DVFX_EIGHT_LANES inline __mmask8 secondQuotientsOfGroup (__m512d u, __m512d uBefore, __m512d d, __m512d dBefore, __m512d t, double* q) noexcept
    {
        const __m512d halfSpan = _mm512_mul_pd (_mm512_sub_pd (u, twoBack (u, uBefore)), bc8 (0.5));
        const __m512d dd = _mm512_sub_pd (d, oneBack (d, dBefore));
        _mm512_store_pd (q, _mm512_div_pd (dd, halfSpan));
        return wellConditioned (halfSpan, dd, d, t);
    }

    // The recurrence's quotients on a chunk of whole groups, the history as the group before.
    // The arguments were stored pair by pair and are loaded so, so that no load waits for the stores.
    DVFX_EIGHT_LANES bool chunkFirstQuotientsEight (const QuotientHistory& h, const double* args, const double* values, double* d1, unsigned char* ok,
                                                    double threshold, int numGroups) noexcept
    {
        const __m512d t = bc8 (threshold);
        __m512d uBefore = historyGroup (h.x2, h.x1), fBefore = historyGroup (h.f2x1, h.f2x1);
        unsigned char failed = 0;
        for (int g = 0; g < numGroups; ++g)
        {
            const __m512d u = fourPairs (args + 8 * g), f = _mm512_load_pd (values + 8 * g);
            ok[g] = (unsigned char) firstQuotientsOfGroup (u, uBefore, f, fBefore, t, d1 + 8 * g);
            failed |= (unsigned char) ~ok[g];
            uBefore = u;
            fBefore = f;
        }
        return failed == 0;
    }

    DVFX_EIGHT_LANES bool chunkSecondQuotientsEight (const QuotientHistory& h, const double* args, const double* d1, double* q, unsigned char* ok,
                                                     double threshold, int numGroups) noexcept
    {
        const __m512d t = bc8 (threshold);
        __m512d uBefore = historyGroup (h.x2, h.x1), dBefore = historyGroup (h.d1prev, h.d1prev);
        unsigned char failed = 0;
        for (int g = 0; g < numGroups; ++g)
        {
            const __m512d u = fourPairs (args + 8 * g), d = _mm512_load_pd (d1 + 8 * g);
            ok[g] = (unsigned char) secondQuotientsOfGroup (u, uBefore, d, dBefore, t, q + 8 * g);
            failed |= (unsigned char) ~ok[g];
            uBefore = u;
            dBefore = d;
        }
        return failed == 0;
    }

#if defined(DVFX_EIGHT_LANES_FOLD)

    // Each place's neighbours before it by lane shifts across the step's groups (the places
    // before a step's first group are zeros; what they give is never read). The arguments were
    // stored pair by pair and are loaded so, so that no load waits for the stores.
    DVFX_EIGHT_LANES bool stepFirstQuotientsEight (const double* args, const double* values, double* d1, unsigned char* ok, double threshold,
                                                   int numSteps, int groupsPerStep, int places, int lastPlaces) noexcept
    {
        const __m512d t = bc8 (threshold);
        unsigned char failed = 0;
        for (int k = 0; k < numSteps; ++k)
        {
            __m512d uBefore = _mm512_setzero_pd(), fBefore = uBefore;
            for (int i = 0, g = k * groupsPerStep; i < groupsPerStep; ++i, ++g)
            {
                const __m512d u = fourPairs (args + 8 * g), f = _mm512_load_pd (values + 8 * g);
                const unsigned char read = placeLanes (4 * i, 1, k + 1 < numSteps ? places : lastPlaces);
                ok[g] = (unsigned char) (firstQuotientsOfGroup (u, uBefore, f, fBefore, t, d1 + 8 * g) | ~read);
                failed |= (unsigned char) ~ok[g];
                uBefore = u;
                fBefore = f;
            }
        }
        return failed == 0;
    }

    DVFX_EIGHT_LANES bool stepSecondQuotientsEight (const double* args, const double* d1, double* q, unsigned char* ok, double threshold,
                                                    int numSteps, int groupsPerStep, int places, int lastPlaces) noexcept
    {
        const __m512d t = bc8 (threshold);
        unsigned char failed = 0;
        for (int k = 0; k < numSteps; ++k)
        {
            __m512d uBefore = _mm512_setzero_pd(), dBefore = uBefore;
            for (int i = 0, g = k * groupsPerStep; i < groupsPerStep; ++i, ++g)
            {
                const __m512d u = fourPairs (args + 8 * g), d = _mm512_load_pd (d1 + 8 * g);
                const unsigned char read = placeLanes (4 * i, 2, k + 1 < numSteps ? places : lastPlaces);
                ok[g] = (unsigned char) (secondQuotientsOfGroup (u, uBefore, d, dBefore, t, q + 8 * g) | ~read);
                failed |= (unsigned char) ~ok[g];
                uBefore = u;
                dBefore = d;
            }
        }
        return failed == 0;
    }
#endif
