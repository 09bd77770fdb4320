/*
 * Decides once per process which wide forms may run, and publishes the outcome as flags plus a
 * column-wise copy of the tanh table; the flags stay false until available() has been called.
 */
#include "dvfx/shapers/WideKernels.h"

#include "dvfx/shapers/ShaperTables.h"
#include "dvfx/shapers/WideKernelsPaired.h"

namespace dvfx::wideKernels
{
bool eightLanes = false;
bool eightLanesNative = false;
bool foldBatches = false;
TanhColumns tanhColumns {};

bool available() noexcept
{
#if ! defined(DVFX_SIMD_SCALAR) && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    // The static's initialiser runs on the first call only, and concurrent first callers wait for
    // it, so none returns before table and flags are set.
    static const bool supported = [] {
        __builtin_cpu_init();
        if (! (builtWithAvx && __builtin_cpu_supports ("avx")))
            return false;
        const bool native = __builtin_cpu_supports ("avx512f");
        const bool avx2 = builtWithAvx2 && __builtin_cpu_supports ("avx2");
        if (native || avx2)
        {
            // Read by the soft-knee forms' eight lanes and their four lanes with AVX2.
            using namespace shaperTables;
            // Coefficients take rows 0 to 12, which leaves row 13 for the left ends.
            static_assert (tanhAntiderivative2Intervals <= 32 && maxCoefficients == 13);
            for (int n = 0; n < 32; ++n)
            {
                // With 31 intervals, n = 31 reads row 30 again, staying inside the source table.
                const int row = n < tanhAntiderivative2Intervals ? n : tanhAntiderivative2Intervals - 1;
                for (int k = 0; k < maxCoefficients; ++k)
                    tanhColumns.c[k][n] = tanhAntiderivative2Coeffs[row][k];
                tanhColumns.c[13][n] = tanhAntiderivative2Left[row];
            }
        }
        if (native || avx2)
        {
            eightLanes = true;
            eightLanesNative = native;
            foldBatches = true;
        }
        // AVX alone also ends here, with all three flags still false.
        return true;
    }();
    return supported;
#else
    return false;
#endif
}
} // namespace dvfx::wideKernels
