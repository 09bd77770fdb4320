#pragma once

#include <cstdint>

namespace dvfx::platform
{

// The calling thread's floating-point control and status register (MXCSR on x86-64, FPCR on
// 64-bit ARM; 0 where neither exists).
std::intptr_t getFloatingPointState() noexcept;
void setFloatingPointState(std::intptr_t state) noexcept;

// The bits that make the CPU flush denormal results to zero and read denormal inputs as zero.
std::intptr_t flushDenormalsMask() noexcept;

// Switches flush-to-zero and denormals-are-zero on for the calling thread for the lifetime of the
// object and then restores the register exactly as it was (mode bits and status flags).
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept : saved(getFloatingPointState()) { setFloatingPointState(saved | flushDenormalsMask()); }
    ~ScopedFlushDenormals() noexcept { setFloatingPointState(saved); }

    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    std::intptr_t saved;
};

} // namespace dvfx::platform
