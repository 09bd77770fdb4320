#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace dvfx
{

/** 2^e for e in single precision by a rational approximation of the fractional power, with the
    integer power written straight into the exponent field. e is clamped to the range whose
    power of two is a normal float, and NaN maps to the bottom of that range, so nothing outside
    it ever reaches the integer conversion. */
inline float fastPow2 (float e) noexcept
{
    constexpr float lowest = -125.0f;   // integer part -126 (with the fraction at 1) stays normal
    constexpr float highest = 127.0f;

    if (! (e >= lowest))                // also catches NaN
        e = lowest;
    else if (e > highest)
        e = highest;

    // Truncate towards zero, then one less when the sign bit is set: a negative whole number
    // (and -0) gets the fraction 1, which the rational part maps to exactly 2.
    auto i = static_cast<std::int32_t> (e);
    if (std::signbit (e))
        --i;

    const float f = e - static_cast<float> (i);
    const float p = (1.0f + 0.36685514f * f + 0.047886018f * f * f)
                  / (1.0f - 0.3262717f * f + 0.033642303f * f * f);

    const auto bits = static_cast<std::uint32_t> (i + 127) << 23;
    return p * std::bit_cast<float> (bits);
}

/** About 10^(dB/20), computed in single precision and widened; 0 dB gives exactly 1. Arguments
    beyond about +-760 dB are clamped (the result stays finite and positive). */
inline double fastDbToGain (double dB) noexcept
{
    return static_cast<double> (fastPow2 (static_cast<float> (dB) * 0.16609640474437f));
}

} // namespace dvfx
