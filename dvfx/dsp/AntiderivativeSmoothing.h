#pragma once

namespace dvfx
{

// What one, two and three second-order antiderivative stages in series do to a straight line:
// one, two and three cascaded averages of three successive samples (taps 1/3 1/3 1/3; 1/9 2/9 3/9
// 2/9 1/9; 1/27 3/27 6/27 7/27 6/27 3/27 1/27), in single precision, tap 0 weighing the newest
// input, padded with zeros to seven taps. The dry path runs the same smoothing to stay aligned with
// the shaped one, and delta mode smooths its dry copy with it. Each set is symmetric, so its first
// 2, 3 or 4 taps are the pair taps and the centre tap of a symmetric filter of 3, 5 or 7 taps.
inline constexpr float antiderivativeSmoothingTaps[3][7] = {
    { 0.33333334f, 0.33333334f, 0.33333334f, 0.0f, 0.0f, 0.0f, 0.0f },
    { 0.11111111f, 0.22222222f, 0.33333334f, 0.22222222f, 0.11111111f, 0.0f, 0.0f },
    { 0.037037037f, 0.11111111f, 0.22222222f, 0.25925925f, 0.22222222f, 0.11111111f, 0.037037037f },
};

} // namespace dvfx
