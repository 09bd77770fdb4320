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

// The conversions that sanitise on the way give the bits of the two steps apart, at lengths
// around the vector widths and at every alignment: single to double precision from the sanitised single-precision value,
// double to single precision as rounding and then sanitising gives (values that round beyond
// the limit, to a denormal or to infinity included).
TEST(SampleSanitiser, ConversionsSanitiseOnTheWay)
{
    const auto floats = awkwardValues<float>();
    auto doubles = awkwardValues<double>();
    for (const double x : { 1e39, -1e40, 1e-39, -3e-42, 1000.00001, -1000.00003, 999.99999, 1e-320, 0.1, -1.0 / 3.0 })
        doubles.push_back(x);
    // Lengths below, at and beyond the sixteen-lane groups of the wide path.
    for (const int length : { 1, 2, 3, 4, 5, 7, 8, 11, 15, 16, 17, 19, 31, 32, 33, 47 })
        for (int offset = 0; offset < 4; ++offset)
            for (size_t rotation = 0; rotation < doubles.size(); ++rotation)
            {
                std::vector<float> single((size_t) (length + offset + 1), 7.0f);
                std::vector<double> wide((size_t) (length + offset + 1), 7.0);
                std::vector<float> singleIn((size_t) length);
                std::vector<double> wideIn((size_t) length);
                for (int k = 0; k < length; ++k)
                {
                    singleIn[(size_t) k] = floats[(rotation + (size_t) k) % floats.size()];
                    wideIn[(size_t) k] = doubles[(rotation + (size_t) k) % doubles.size()];
                }
                dvfx::convertSanitised(wide.data() + offset, singleIn.data(), length, 1000.0f);
                dvfx::convertSanitised(single.data() + offset, wideIn.data(), length, 1000.0f);
                for (int k = 0; k < length; ++k)
                {
                    const double widened = (double) expected(singleIn[(size_t) k], 1000.0f);
                    const float narrowed = expected((float) wideIn[(size_t) k], 1000.0f);
                    ASSERT_TRUE(sameBits(wide[(size_t) (offset + k)], widened)) << "input " << singleIn[(size_t) k];
                    ASSERT_TRUE(sameBits(single[(size_t) (offset + k)], narrowed)) << "input " << wideIn[(size_t) k];
                }
                for (int k = 0; k < offset; ++k)
                {
                    ASSERT_EQ(single[(size_t) k], 7.0f);
                    ASSERT_EQ(wide[(size_t) k], 7.0);
                }
                ASSERT_EQ(single.back(), 7.0f);
                ASSERT_EQ(wide.back(), 7.0);
            }
}

} // namespace
