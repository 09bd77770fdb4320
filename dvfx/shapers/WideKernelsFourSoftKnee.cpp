// The soft-knee clip's second antiderivative in four lanes with AVX2 (see WideKernelsFour.h): the
// AVX form's body (WideKernelsSoftKnee.inl) with the tanh table's coefficients of small arguments
// looked up by permutes. Every helper has internal linkage (see WideKernelsAvx.cpp).

#include "dvfx/shapers/ShaperTables.h"
#include "dvfx/shapers/WideKernelsFour.h"

#if defined(__AVX2__)
 #include <immintrin.h>
#endif

namespace dvfx::wideKernels::four
{
#if defined(__AVX2__)
namespace
{
  #include "dvfx/shapers/WideKernelsSoftKnee.inl"
} // namespace

void softKneeTanhAntiderivative2 (const SoftKneeConstants& k, const double* args, double* values, int numPairs) noexcept
{
    overPairs (args, values, numPairs, [&k] (__m256d x) { return softKneeAntiderivative2 (k, x); });
}
#endif
} // namespace dvfx::wideKernels::four
