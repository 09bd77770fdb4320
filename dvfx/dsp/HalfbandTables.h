#pragma once

#include <array>

// Coefficient tables of the halfband resampling stages.
//
// Allpass tables (minimum-phase path): a[0..M-1], branch 0 uses the even entries, branch 1 the odd
// entries; each entry is the coefficient of one first-order allpass section.
// FIR tables (linear-phase path): c[0..N-1] of a halfband filter of 4N - 1 taps with centre tap 0.5;
// c[0] is the outermost tap, c[N-1] the tap next to the centre.

namespace dvfx::halfband
{

inline constexpr int kA10Size = 10;
inline constexpr int kA4Size = 4;
inline constexpr int kC60Size = 60;
inline constexpr int kC8Size = 8;
inline constexpr int kC7Size = 7;
inline constexpr int kC6Size = 6;

extern const double kA10[kA10Size];
extern const double kA4[kA4Size];
extern const double kA4b[kA4Size];

extern const std::array<float, kC60Size> kC60;
extern const std::array<float, kC8Size> kC8;
extern const std::array<float, kC7Size> kC7;
extern const std::array<float, kC6Size> kC6;

} // namespace dvfx::halfband
