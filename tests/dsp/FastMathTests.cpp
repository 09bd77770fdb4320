/*
 * Compares the fast dB-to-gain conversion with the exact power of ten: at points where it must be
 * exact, over the working range, and for arguments far outside it. The last group covers NaN and
 * infinities, which must still give a usable gain.
 */
#include "dvfx/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

TEST (FastDbToGain, ExactPointsOfTheApproximation)
{
    struct Case { double dB; double expected; };
    const Case cases[] = {
        { 0.0, 1.0 },
        { -0.0, 1.0 },                 // sign bit set: integer part -1, fraction 1
        { -6.0205999132796, 0.5 },     // a = -1 exactly: integer part -2, fraction 1
        { 6.0205999132796, 2.0 },
        { -12.0411998265592, 0.25 },
    };

    // Equality is exact here because whole powers of two leave no fraction to approximate.
    for (const auto& c : cases)
        EXPECT_EQ (dvfx::fastDbToGain (c.dB), c.expected) << c.dB;
}

TEST (FastDbToGain, FollowsTheExactConversionOverTheWorkingRange)
{
    EXPECT_NEAR (dvfx::fastDbToGain (20.0), 10.000005, 2e-6);

    for (double dB = -200.0; dB <= 120.0; dB += 0.37)
    {
        const double exact = std::pow (10.0, dB / 20.0);
        // the approximation itself is good to about 1e-6; the single-precision argument adds
        // an error that grows with |dB|
        EXPECT_NEAR (dvfx::fastDbToGain (dB) / exact, 1.0, 1.5e-6 + 1e-8 * std::abs (dB)) << dB;
    }
}

TEST (FastDbToGain, OutOfRangeAndNaNArgumentsGiveFinitePositiveGains)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double args[] = { std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e30, -1e30, 800.0, -800.0, 770.0, -760.0 };

    for (double a : args)
    {
        const double g = dvfx::fastDbToGain (a);
        EXPECT_TRUE (std::isfinite (g)) << a;
        EXPECT_GT (g, 0.0) << a;
        // The gain must also survive a cast to float as a normal number. The exact gain for 800 dB
        // is 1e40, beyond the largest float, and for -760 dB 1e-38, just below the smallest normal
        // one.
        EXPECT_TRUE (std::isnormal (static_cast<float> (g))) << a;
    }

    EXPECT_LT (dvfx::fastDbToGain (std::numeric_limits<double>::quiet_NaN()), 1e-30);
    EXPECT_GT (dvfx::fastDbToGain (1e30), 1e38);
    EXPECT_LT (dvfx::fastDbToGain (-1e30), 1e-37);
}

} // namespace
