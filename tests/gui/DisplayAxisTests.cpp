// The value-to-pixel axes of the graph displays: both directions, both precisions, in place, the
// limits of the logarithmic axis and what a non-positive minimum leaves.

#include "dvfx/gui/DisplayAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The mapping works from values that updateScale() derives, so the four ends are set first and the
// scale computed last.
template <typename Axis>
Axis makeAxis(double minimum, double maximum, float pixelStart, float pixelEnd)
{
    Axis axis;
    axis.minimum = minimum;
    axis.maximum = maximum;
    axis.pixelStart = pixelStart;
    axis.pixelEnd = pixelEnd;
    axis.updateScale();
    return axis;
}

struct AxisCase
{
    const char* what;
    bool logarithmic;
    double minimum, maximum;
    float pixelStart, pixelEnd;
    // One pair serves both directions: value has to map to pixel, and pixel back to value.
    double value;
    float pixel;
};

// Expected pixels worked out by hand from the axis ends.
const AxisCase axisCases[] = {
    { "linear, upward: bottom", false, -40.0, 40.0, 200.0f, 0.0f, -40.0, 200.0f },
    { "linear, upward: middle", false, -40.0, 40.0, 200.0f, 0.0f, 0.0, 100.0f },
    { "linear, upward: 2.5 px per dB", false, -40.0, 40.0, 200.0f, 0.0f, 10.0, 75.0f },
    { "linear, offset start", false, 0.0, 1.0, 20.0f, 120.0f, 0.25, 45.0f },
    { "linear, beyond the range", false, 0.0, 10.0, 0.0f, 100.0f, 15.0, 150.0f },
    { "log: minimum", true, 20.0, 20480.0, 0.0f, 1000.0f, 20.0, 0.0f },
    { "log: one octave up of ten", true, 20.0, 20480.0, 0.0f, 1000.0f, 40.0, 100.0f },
    { "log: 640 Hz is five octaves", true, 20.0, 20480.0, 0.0f, 1000.0f, 640.0, 500.0f },
    { "log: maximum", true, 20.0, 20480.0, 0.0f, 1000.0f, 20480.0, 1000.0f },
    { "log: downward pixels", true, 1.0, 16.0, 400.0f, 0.0f, 4.0, 200.0f },
};

TEST(DisplayAxis, MapsValuesToPixelsAndBackInBothPrecisions)
{
    for (const auto& c : axisCases)
    {
        SCOPED_TRACE(c.what);
        // Both kinds of axis are built for each row, but only the one the row names is used. The
        // cast gives both branches the base type, so the reference binds to the axis itself and
        // the calls go through the base class.
        dvfx::DisplayAxisLinear linear = makeAxis<dvfx::DisplayAxisLinear>(c.minimum, c.maximum, c.pixelStart, c.pixelEnd);
        dvfx::DisplayAxisLogarithmic log = makeAxis<dvfx::DisplayAxisLogarithmic>(c.minimum, c.maximum, c.pixelStart, c.pixelEnd);
        const dvfx::DisplayAxis& axis = c.logarithmic ? static_cast<const dvfx::DisplayAxis&>(log) : linear;

        float pixel = 0.0f;
        axis.valuesToPixels(&c.value, &pixel, 1);
        // For the log row at 640 Hz: 20 to 20480 is ten octaves over 1000 px, and 640 = 20 * 2^5,
        // so the pixel is 5 * 100 = 500.
        EXPECT_NEAR(pixel, c.pixel, 1e-3);
        const auto valueAsFloat = (float) c.value;
        axis.valuesToPixels(&valueAsFloat, &pixel, 1);
        EXPECT_NEAR(pixel, c.pixel, 1e-3);

        double back = 0.0;
        axis.pixelsToValues(&c.pixel, &back, 1);
        // The fixed part of the tolerance is needed for the row whose value is 0, where the
        // relative part vanishes. The float check below allows more in both parts.
        EXPECT_NEAR(back, c.value, std::abs(c.value) * 1e-6 + 1e-9);
        float backAsFloat = 0.0f;
        axis.pixelsToValues(&c.pixel, &backAsFloat, 1);
        EXPECT_NEAR(backAsFloat, c.value, std::abs(c.value) * 1e-5 + 1e-6);
    }
}

TEST(DisplayAxis, ConvertsArraysInPlaceAndIgnoresEmptyCounts)
{
    auto axis = makeAxis<dvfx::DisplayAxisLogarithmic>(10.0, 10240.0, 0.0f, 100.0f);
    float data[] = { 10.0f, 20.0f, 80.0f, 10240.0f };
    // Source and destination are the same array. Ten octaves over 100 px make 10 px per octave, so
    // 80 = 10 * 2^3 lands at 30.
    axis.valuesToPixels(data, data, 4);
    EXPECT_NEAR(data[0], 0.0f, 1e-3);
    EXPECT_NEAR(data[1], 10.0f, 1e-3);
    EXPECT_NEAR(data[2], 30.0f, 1e-3);
    EXPECT_NEAR(data[3], 100.0f, 1e-3);
    axis.pixelsToValues(data, data, 4);
    EXPECT_NEAR(data[2], 80.0f, 1e-3);

    float untouched[] = { 5.0f };
    axis.valuesToPixels(untouched, untouched, 0);
    // A negative count has to do nothing, just like zero.
    axis.valuesToPixels(untouched, untouched, -3);
    EXPECT_EQ(untouched[0], 5.0f);
}

TEST(DisplayAxis, LogarithmicValuesAreLimitedToHalfTheMinimumAndTwiceTheMaximum)
{
    auto axis = makeAxis<dvfx::DisplayAxisLogarithmic>(100.0, 1600.0, 0.0f, 400.0f); // 100 px per octave
    const double values[] = { 50.0, 1.0, 0.0, -5.0, 3200.0, 1e9, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity() };
    // Half the minimum is one octave below pixel 0, hence -100; twice the maximum is one octave
    // above pixel 400, hence 500. Zero and negative values, which have no logarithm, end at the
    // lower limit, while NaN ends at the upper one like infinity.
    const float expected[] = { -100.0f, -100.0f, -100.0f, -100.0f, 500.0f, 500.0f, 500.0f, 500.0f };
    float pixels[8] {};
    axis.valuesToPixels(values, pixels, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(pixels[i], expected[i], 1e-3) << "value " << values[i];

    const float floatValues[] = { 1.0f, std::numeric_limits<float>::quiet_NaN() };
    axis.valuesToPixels(floatValues, pixels, 2);
    EXPECT_NEAR(pixels[0], -100.0f, 1e-3);
    EXPECT_NEAR(pixels[1], 500.0f, 1e-3);
}

TEST(DisplayAxis, LogarithmicPixelsNeverGiveInfiniteValues)
{
    auto axis = makeAxis<dvfx::DisplayAxisLogarithmic>(1.0, 2.0, 0.0f, 1.0f); // one octave per pixel
    // With this axis pixel p stands for 2^p. A result that does not fit the output type has to
    // come back as 0, not as infinity.
    const float pixels[] = { 5000.0f, 200.0f, -5000.0f };
    double values[3] {};
    axis.pixelsToValues(pixels, values, 3);
    EXPECT_EQ(values[0], 0.0) << "2^5000 overflows";
    EXPECT_NEAR(values[1], std::exp2(200.0), std::exp2(200.0) * 1e-9);
    EXPECT_EQ(values[2], 0.0) << "2^-5000 is no normal number";
    float floatValues[3] {};
    axis.pixelsToValues(pixels, floatValues, 3);
    // The same pixel gave a finite double above: 2^200 fits a double, but a float ends just below
    // 2^128.
    EXPECT_EQ(floatValues[1], 0.0f) << "2^200 overflows a float";
}

TEST(DisplayAxis, LogarithmicAxisWithoutPositiveMinimumKeepsItsScale)
{
    // 1280 / 10 = 2^7, so the span is exactly seven octaves and can be compared without a
    // tolerance.
    auto axis = makeAxis<dvfx::DisplayAxisLogarithmic>(10.0, 1280.0, 0.0f, 700.0f);
    const double scale = axis.scale;
    for (const double minimum : { 0.0, -10.0 })
    {
        axis.minimum = minimum;
        // The pixel end moves as well, so a scale that was recomputed from the new ends would
        // differ from the kept one.
        axis.pixelEnd = 50.0f;
        axis.updateScale();
        EXPECT_EQ(axis.scale, scale);
        EXPECT_EQ(axis.log2Span, 7.0);
        EXPECT_EQ(axis.log2Minimum, std::log2(10.0));
    }
}

TEST(DisplayAxis, LinearScaleFollowsTheDirectionOfThePixels)
{
    auto up = makeAxis<dvfx::DisplayAxisLinear>(-80.0, 0.0, 160.0f, 0.0f);
    // 80 dB over 160 px is 2 px per dB, negative because the pixels fall as the values rise.
    EXPECT_EQ(up.scale, -2.0);
    EXPECT_EQ(up.inverseScale, -0.5);
    EXPECT_EQ(up.origin, -80.0);
    // Owners move the ends; nothing changes until updateScale().
    up.minimum = -40.0;
    // Still worked out from the old origin: 160 - 2 * (-40 + 80) = 80. After the update -40 is the
    // minimum and sits at the start pixel, 160.
    EXPECT_EQ(up.valueToPixel(-40.0), 80.0f);
    up.updateScale();
    EXPECT_EQ(up.valueToPixel(-40.0), 160.0f);
}

} // namespace
