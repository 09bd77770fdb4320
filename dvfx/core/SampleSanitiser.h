#pragma once

#include <cstdint>

namespace dvfx
{

// Cleans one channel of samples in place: zeros, denormals, infinities and NaNs become +0.0, every
// other value is clamped to [-limit, +limit]. `exponentMask` is the bit pattern of +infinity for
// the sample type (0x7F800000 for float, 0x7FF0000000000000 for double). The result does not
// depend on the alignment of `samples` or on n.
void sanitiseSamples(float* samples, int n, std::uint32_t exponentMask, float limit) noexcept;
void sanitiseSamples(double* samples, int n, std::uint64_t exponentMask, double limit) noexcept;

// The same with the standard mask of the sample type.
inline void sanitiseSamples(float* samples, int n, float limit) noexcept { sanitiseSamples(samples, n, 0x7F800000u, limit); }
inline void sanitiseSamples(double* samples, int n, double limit) noexcept
{
    sanitiseSamples(samples, n, 0x7FF0000000000000ull, limit);
}

// Conversions that sanitise on the way, with the same values as the two steps apart: `dest` gets
// the double-precision values of the single-precision samples as sanitiseSamples leaves them
// (from a sanitised copy), and the single-precision samples of a double-precision block as
// converting them and then sanitising them leaves them. For blocks that are converted in any case,
// so that sanitising costs no pass of its own.
void convertSanitised(double* dest, const float* source, int n, float limit) noexcept;
void convertSanitised(float* dest, const double* source, int n, float limit) noexcept;

} // namespace dvfx
