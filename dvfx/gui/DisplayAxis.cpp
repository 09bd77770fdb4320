/*
 * Converts values to pixels and back in two stages. updateScale() turns the four public ends into
 * cached factors, and the array conversions then run on those factors. pixelStart is read afresh
 * on each conversion, and so are minimum and maximum where the logarithmic axis limits its input.
 * An end changed without a following updateScale() therefore mixes old factors with new ends.
 */
#include "dvfx/gui/DisplayAxis.h"

#include <cmath>

namespace dvfx
{
namespace
{
// The value limited to [low, high]; NaN gives high.
template <typename T>
T limitForLog(T value, T low, T high) noexcept
{
    // Written as a negated comparison so that NaN, for which every comparison is false, takes this
    // branch too.
    if (! (value <= high))
        return high;
    return value < low ? low : value;
}

template <typename T>
T normalOrZero(T value) noexcept
{
    // Zero, subnormal, infinite and NaN inputs all become 0. The logarithm of 0 is minus infinity,
    // for example, and so comes out as 0.
    return std::isnormal(value) ? value : T(0);
}
} // namespace

//==================================================================================================
void DisplayAxisLinear::updateScale()
{
    origin = minimum;
    scale = (double) (pixelEnd - pixelStart) / (maximum - minimum);
    inverseScale = 1.0 / scale;
}

void DisplayAxisLinear::valuesToPixels(const double* values, float* pixels, int count) const
{
    for (int i = 0; i < count; ++i)
        pixels[i] = (float) ((values[i] - origin) * scale) + pixelStart;
}

void DisplayAxisLinear::pixelsToValues(const float* pixels, double* values, int count) const
{
    for (int i = 0; i < count; ++i)
        values[i] = (double) (pixels[i] - pixelStart) * inverseScale + origin;
}

void DisplayAxisLinear::valuesToPixels(const float* values, float* pixels, int count) const
{
    for (int i = 0; i < count; ++i)
        pixels[i] = (float) (((double) values[i] - origin) * scale) + pixelStart;
}

void DisplayAxisLinear::pixelsToValues(const float* pixels, float* values, int count) const
{
    for (int i = 0; i < count; ++i)
        values[i] = (float) ((double) (pixels[i] - pixelStart) * inverseScale + origin);
}

//==================================================================================================
void DisplayAxisLogarithmic::updateScale()
{
    // The negation also rejects a NaN minimum, which has no usable logarithm.
    if (! (minimum > 0.0))
        return;
    log2Span = std::log2(maximum / minimum);
    scale = (double) (pixelEnd - pixelStart) / log2Span;
    inverseScale = 1.0 / scale;
    log2Minimum = std::log2(minimum);
}

void DisplayAxisLogarithmic::valuesToPixels(const double* values, float* pixels, int count) const
{
    // One octave of room beyond each end. With 20..20480 on pixels 0..100 the span is 10 octaves
    // at 10 pixels each, so a value of 0 is limited to 10 and lands at -10, and anything above
    // 40960 lands at 110.
    const double low = minimum * 0.5;
    const double high = maximum * 2.0;
    for (int i = 0; i < count; ++i)
    {
        const double l = normalOrZero(std::log2(limitForLog(values[i], low, high)));
        pixels[i] = (float) ((l - log2Minimum) * scale) + pixelStart;
    }
}

void DisplayAxisLogarithmic::pixelsToValues(const float* pixels, double* values, int count) const
{
    for (int i = 0; i < count; ++i)
        values[i] = normalOrZero(std::exp2((double) (pixels[i] - pixelStart) * inverseScale + log2Minimum));
}

void DisplayAxisLogarithmic::valuesToPixels(const float* values, float* pixels, int count) const
{
    const auto low = (float) (minimum * 0.5);
    const auto high = (float) (maximum * 2.0);
    for (int i = 0; i < count; ++i)
    {
        const float l = normalOrZero(std::log2(limitForLog(values[i], low, high)));
        pixels[i] = (float) (((double) l - log2Minimum) * scale) + pixelStart;
    }
}

void DisplayAxisLogarithmic::pixelsToValues(const float* pixels, float* values, int count) const
{
    for (int i = 0; i < count; ++i)
        values[i] = normalOrZero(
            (float) std::exp2((double) (pixels[i] - pixelStart) * inverseScale + log2Minimum));
}

} // namespace dvfx
