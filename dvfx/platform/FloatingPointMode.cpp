/*
 * Selects the register access at compile time and passes the state as one integer type, so callers
 * can save, combine and restore it alike on each CPU. Elsewhere the state and mask are 0 and
 * setting does nothing.
 */
#include "dvfx/platform/FloatingPointMode.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
 #include <immintrin.h>
 #define DVFX_FP_X86 1
#elif defined(__aarch64__)
 #define DVFX_FP_ARM64 1
#endif

namespace dvfx::platform
{

std::intptr_t getFloatingPointState() noexcept
{
#if DVFX_FP_X86
    return static_cast<std::intptr_t>(_mm_getcsr());
#elif DVFX_FP_ARM64
    std::intptr_t fpcr = 0;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
#else
    return 0;
#endif
}

void setFloatingPointState([[maybe_unused]] std::intptr_t state) noexcept
{
#if DVFX_FP_X86
    _mm_setcsr(static_cast<unsigned int>(state));
#elif DVFX_FP_ARM64
    asm volatile("msr fpcr, %0" : : "r"(state));
#endif
}

std::intptr_t flushDenormalsMask() noexcept
{
#if DVFX_FP_X86
    // 0x8000 + 0x0040.
    return 0x8040; // FTZ (bit 15) and DAZ (bit 6)
#elif DVFX_FP_ARM64
    return std::intptr_t(1) << 24; // FZ
#else
    return 0;
#endif
}

} // namespace dvfx::platform
