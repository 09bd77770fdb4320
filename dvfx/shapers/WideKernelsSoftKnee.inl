// The soft-knee clip on tanh: its second antiderivative in four lanes (256-bit vectors) and the
// helpers it shares with the other four-lane kernels. Included inside an anonymous namespace by
// WideKernelsAvx.cpp (built with AVX) and WideKernelsFourSoftKnee.cpp (built with AVX2); with AVX2,
// a group whose arguments lie in the tanh table's first four intervals looks its coefficients up by
// permutes of the table's columns (tanhColumns) instead of transposing four rows. Either way each
// lane does the two-lane form's operations in their order, on the same table entries, so the
// results are its bits. Needs <immintrin.h>, ShaperTables.h and WideKernels.h.

    inline __m256d bc (double v) noexcept { return _mm256_set1_pd (v); }
    inline __m256d signBits() noexcept { return _mm256_set1_pd (-0.0); }
    inline __m256d negated (__m256d a) noexcept { return _mm256_xor_pd (a, signBits()); }
    /** a where the mask is set, -a elsewhere. */
    inline __m256d negateWhereNot (__m256d mask, __m256d a) noexcept { return _mm256_xor_pd (a, _mm256_andnot_pd (mask, signBits())); }
    /** a where the mask is set, b elsewhere (the masks are all ones or all zeros per lane). */
    inline __m256d select (__m256d mask, __m256d a, __m256d b) noexcept { return _mm256_or_pd (_mm256_and_pd (mask, a), _mm256_andnot_pd (mask, b)); }

    /** Coefficients k .. k + 3 of four table rows, transposed: result j holds coefficient k + j
        of rows 0 .. 3 in lanes 0 .. 3. */
    inline void transposedCoefficients (const double* r0, const double* r1, const double* r2, const double* r3, int k, __m256d* c) noexcept
    {
        const __m256d a0 = _mm256_loadu_pd (r0 + k), a1 = _mm256_loadu_pd (r1 + k);
        const __m256d a2 = _mm256_loadu_pd (r2 + k), a3 = _mm256_loadu_pd (r3 + k);
        const __m256d t0 = _mm256_unpacklo_pd (a0, a1), t1 = _mm256_unpackhi_pd (a0, a1);
        const __m256d t2 = _mm256_unpacklo_pd (a2, a3), t3 = _mm256_unpackhi_pd (a2, a3);
        c[0] = _mm256_permute2f128_pd (t0, t2, 0x20);
        c[1] = _mm256_permute2f128_pd (t1, t3, 0x20);
        c[2] = _mm256_permute2f128_pd (t0, t2, 0x31);
        c[3] = _mm256_permute2f128_pd (t1, t3, 0x31);
    }

  #if defined(__AVX2__)
    /** Entry n of each lane from the first four entries of a table column (tanhColumns), n's
        double picked by its two 32-bit words in words. */
    inline __m256d firstEntries (const double* column, __m256i words) noexcept
    {
        return _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (_mm256_load_pd (column)), words));
    }
  #endif

    /** The second antiderivative of tanh (the table of intervals 0.6 wide, the asymptote beyond
        18.6), with the sign of u. */
    inline __m256d tanhAntiderivative2 (__m256d u) noexcept
    {
        using namespace shaperTables;
        const __m256d a = _mm256_andnot_pd (signBits(), u);
        const __m256d inTable = _mm256_cmp_pd (a, bc (18.6), _CMP_LT_OS);
        // The interval, capped before the truncation (a NaN lane takes the last one).
        const __m128i n = _mm256_cvttpd_epi32 (_mm256_min_pd (_mm256_mul_pd (a, bc (1.6666666666666667)), bc ((double) (tanhAntiderivative2Intervals - 1))));
        __m256d c[13], t;
  #if defined(__AVX2__)
        // Small arguments, the usual case, lie in the table's first four intervals: then each
        // coefficient (and the interval's left end) is one permute of its column's first entries.
        if (_mm_movemask_epi8 (_mm_cmpgt_epi32 (n, _mm_set1_epi32 (3))) == 0)
        {
            const __m256i low = _mm256_slli_epi64 (_mm256_cvtepu32_epi64 (n), 1);
            const __m256i words = _mm256_or_si256 (low, _mm256_slli_epi64 (_mm256_add_epi64 (low, _mm256_set1_epi64x (1)), 32));
            for (int k = 0; k < 13; ++k)
                c[k] = firstEntries (tanhColumns.c[k], words);
            t = _mm256_sub_pd (a, firstEntries (tanhColumns.c[13], words));
        }
        else
  #endif
        {
            const int n0 = _mm_cvtsi128_si32 (n), n1 = _mm_extract_epi32 (n, 1), n2 = _mm_extract_epi32 (n, 2), n3 = _mm_extract_epi32 (n, 3);
            t = _mm256_sub_pd (a, _mm256_set_pd (tanhAntiderivative2Left[n3], tanhAntiderivative2Left[n2], tanhAntiderivative2Left[n1], tanhAntiderivative2Left[n0]));
            const double* r0 = tanhAntiderivative2Coeffs[n0];
            const double* r1 = tanhAntiderivative2Coeffs[n1];
            const double* r2 = tanhAntiderivative2Coeffs[n2];
            const double* r3 = tanhAntiderivative2Coeffs[n3];
            transposedCoefficients (r0, r1, r2, r3, 0, c);
            transposedCoefficients (r0, r1, r2, r3, 4, c + 4);
            transposedCoefficients (r0, r1, r2, r3, 8, c + 8);
            c[12] = _mm256_set_pd (r3[12], r2[12], r1[12], r0[12]);
        }

        // Estrin's scheme, as the two-lane form: pairs, pairs of pairs, with t^2, t^4, t^8.
        const __m256d t2 = _mm256_mul_pd (t, t);
        const __m256d t4 = _mm256_mul_pd (t2, t2);
        const __m256d t8 = _mm256_mul_pd (t4, t4);
        const auto pair = [t] (__m256d lo, __m256d hi) { return _mm256_add_pd (lo, _mm256_mul_pd (hi, t)); };
        const __m256d p0 = pair (c[0], c[1]), p1 = pair (c[2], c[3]), p2 = pair (c[4], c[5]);
        const __m256d p3 = pair (c[6], c[7]), p4 = pair (c[8], c[9]), p5 = pair (c[10], c[11]);
        const __m256d q0 = _mm256_add_pd (p0, _mm256_mul_pd (p1, t2)), q1 = _mm256_add_pd (p2, _mm256_mul_pd (p3, t2));
        const __m256d q2 = _mm256_add_pd (p4, _mm256_mul_pd (p5, t2));
        const __m256d r0v = _mm256_add_pd (q0, _mm256_mul_pd (q1, t4)), r1v = _mm256_add_pd (q2, _mm256_mul_pd (c[12], t4));
        const __m256d poly = _mm256_add_pd (r0v, _mm256_mul_pd (r1v, t8));

        const __m256d asymptote = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (_mm256_mul_pd (a, bc (0.5)), bc (0.693147180559945)), a), bc (0.411233516712052));
        const __m256d magnitude = select (inTable, poly, asymptote);
        return _mm256_or_pd (_mm256_andnot_pd (signBits(), magnitude), _mm256_and_pd (signBits(), u));
    }

    /** The soft-knee clip's second antiderivative of four arguments. */
    inline __m256d softKneeAntiderivative2 (const SoftKneeConstants& k, __m256d x) noexcept
    {
        const __m256d upper = _mm256_cmp_pd (x, bc (k.u0), _CMP_GT_OS);
        const __m256d middle = _mm256_andnot_pd (upper, _mm256_cmp_pd (x, bc (-k.l0), _CMP_GE_OS));
        const __m256d linear = _mm256_mul_pd (_mm256_mul_pd (x, x), _mm256_mul_pd (x, bc (0.16666666666666666)));
        // Four arguments between the knees (a quiet passage) need no tanh.
        if (_mm256_movemask_pd (middle) == 0xF)
            return linear;
        __m256d side;
        if (k.mirrored)
        {
            const __m256d y = negateWhereNot (upper, x);
            const __m256d fromStart = _mm256_sub_pd (y, bc (k.u0));
            const __m256d s2 = tanhAntiderivative2 (_mm256_mul_pd (fromStart, bc (k.invWidthU)));
            side = _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (bc (k.widthUCube), s2), _mm256_mul_pd (_mm256_mul_pd (bc (k.halfU0), y), fromStart)),
                                  bc (k.u0Cube6));
            return select (middle, linear, negateWhereNot (upper, side));
        }
        const __m256d y = select (upper, x, negated (x));
        const __m256d start = select (upper, bc (k.u0), bc (k.l0));
        const __m256d cube = select (upper, bc (k.widthUCube), bc (k.widthLCube));
        const __m256d invWidth = select (upper, bc (k.invWidthU), bc (k.invWidthL));
        const __m256d halfStart = select (upper, bc (k.halfU0), bc (k.halfL0));
        const __m256d startCube6 = select (upper, bc (k.u0Cube6), bc (k.l0Cube6));
        const __m256d fromStart = _mm256_sub_pd (y, start);
        const __m256d s2 = tanhAntiderivative2 (_mm256_mul_pd (fromStart, invWidth));
        side = _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (cube, s2), _mm256_mul_pd (_mm256_mul_pd (halfStart, y), fromStart)), startCube6);
        return select (middle, linear, select (upper, side, negated (side)));
    }

    /** Four lanes at a time over interleaved pairs; an odd last pair runs alone in both halves. */
    template <class Fn>
    inline void overPairs (const double* args, double* values, int numPairs, Fn&& fn) noexcept
    {
        int j = 0;
        // Two pairs per group, loaded pair by pair: a caller has just stored them that way, and a
        // load wider than the stores it reads would wait for them to complete.
        for (; j + 1 < numPairs; j += 2)
            _mm256_storeu_pd (values + 2 * j, fn (_mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (args + 2 * j)), _mm_loadu_pd (args + 2 * j + 2), 1)));
        if (j < numPairs)
        {
            const __m128d pair = _mm_loadu_pd (args + 2 * j);
            const __m256d r = fn (_mm256_insertf128_pd (_mm256_castpd128_pd256 (pair), pair, 1));
            _mm_storeu_pd (values + 2 * j, _mm256_castpd256_pd128 (r));
        }
    }
