// Cleaning of non-finite, denormal and out-of-range samples.

#include "dvfx/core/SampleSanitiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// The rule written with the standard classification instead of bit masks.
template <typename T>
T expected(T x, T limit)
{
    switch (std::fpclassify(x))
    {
        case FP_NAN:
        case FP_INFINITE:
        case FP_SUBNORMAL:
        case FP_ZERO:
            return T(0);
        default:
            return std::min(limit, std::max(-limit, x));
    }
}

template <typename T>
bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
std::vector<T> awkwardValues()
{
    using L = std::numeric_limits<T>;
    return { L::quiet_NaN(), L::infinity(), -L::infinity(), L::denorm_min(), -L::denorm_min(),
             L::min() / T(4), T(1e6), T(-1e6), T(1500), T(-2000), T(-0.0), T(0.25), T(-999.5),
             T(1000), T(-1000), L::min(), -L::signaling_NaN(), T(3.0e-30) };
}

template <typename T>
void checkAllLengthsAndOffsets()
{
    const auto values = awkwardValues<T>();
    for (int length = 1; length <= 9; ++length)
        for (int offset = 0; offset < 4; ++offset)
            for (size_t rotation = 0; rotation < values.size(); ++rotation)
            {
                std::vector<T> storage((size_t) (length + offset + 1), T(7));
                for (int k = 0; k < length; ++k)
                    storage[(size_t) (offset + k)] = values[(rotation + (size_t) k) % values.size()];

                auto input = storage;
                dvfx::sanitiseSamples(storage.data() + offset, length, T(1000));

                for (int k = 0; k < length; ++k)
                {
                    const T in = input[(size_t) (offset + k)];
                    const T out = storage[(size_t) (offset + k)];
                    ASSERT_TRUE(sameBits(out, expected(in, T(1000))))
                        << "length " << length << " offset " << offset << " input " << in << " gave " << out;
                }
                // Nothing outside the range is touched.
                for (int k = 0; k < offset; ++k)
                    ASSERT_EQ(storage[(size_t) k], T(7));
                ASSERT_EQ(storage.back(), T(7));
            }
}

TEST(SampleSanitiser, SinglePrecisionAtEveryLengthAndAlignment)
{
    checkAllLengthsAndOffsets<float>();
}

TEST(SampleSanitiser, DoublePrecisionAtEveryLengthAndAlignment)
{
    checkAllLengthsAndOffsets<double>();
    // A value that is denormal only in double precision.
    double x = 1e-310;
    dvfx::sanitiseSamples(&x, 1, 1000.0);
    EXPECT_TRUE(sameBits(x, 0.0));
}

} // namespace
