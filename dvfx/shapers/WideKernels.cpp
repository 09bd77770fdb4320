#include "dvfx/shapers/WideKernels.h"

namespace dvfx::wideKernels
{
bool available() noexcept
{
#if ! defined(DVFX_SIMD_SCALAR) && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    static const bool supported = [] {
        __builtin_cpu_init();
        return builtWithAvx && __builtin_cpu_supports ("avx");
    }();
    return supported;
#else
    return false;
#endif
}
} // namespace dvfx::wideKernels
