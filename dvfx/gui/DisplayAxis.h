#pragma once

namespace dvfx
{

// Maps the values of one axis of a graph to pixel positions along one direction of a display.
// `minimum` sits at `pixelStart`, `maximum` at `pixelEnd`; the pixel end may lie before the start
// (a vertical axis usually runs from the bottom edge up to 0). Owners set the four ends directly
// and then call updateScale(); nothing recomputes the scale by itself. A new axis spans 0..1 over
// the pixels 0..100.
//
// The array conversions work in place when both pointers are the same array; a count of 0 or less
// does nothing.
class DisplayAxis
{
public:
    virtual ~DisplayAxis() = default;

    virtual void updateScale() {}
    virtual void valuesToPixels(const double* values, float* pixels, int count) const = 0;
    virtual void pixelsToValues(const float* pixels, double* values, int count) const = 0;
    virtual void valuesToPixels(const float* values, float* pixels, int count) const = 0;
    virtual void pixelsToValues(const float* pixels, float* values, int count) const = 0;

    // One value each way.
    float valueToPixel(double value) const
    {
        float pixel = 0.0f;
        valuesToPixels(&value, &pixel, 1);
        return pixel;
    }
    double pixelToValue(float pixel) const
    {
        double value = 0.0;
        pixelsToValues(&pixel, &value, 1);
        return value;
    }

    double minimum = 0.0;
    double maximum = 1.0;
    float pixelStart = 0.0f;
    float pixelEnd = 100.0f;
};

// pixel = (value - origin) * scale + pixelStart, in double precision. A range whose ends are
// equal has an infinite scale: callers keep it non-empty.
class DisplayAxisLinear : public DisplayAxis
{
public:
    // origin = minimum; scale = (pixelEnd - pixelStart) / (maximum - minimum) (the pixel span taken
    // in single precision); inverseScale = 1 / scale.
    void updateScale() override;
    void valuesToPixels(const double* values, float* pixels, int count) const override;
    void pixelsToValues(const float* pixels, double* values, int count) const override;
    void valuesToPixels(const float* values, float* pixels, int count) const override;
    void pixelsToValues(const float* pixels, float* values, int count) const override;

    double scale = 100.0;       // pixels per unit
    double inverseScale = 0.01; // units per pixel
    double origin = 0.0;        // the minimum at the last updateScale()
};

// Equal pixel distances for equal ratios of value. Values are limited to [minimum / 2, maximum * 2]
// before they are mapped (a NaN counts as maximum * 2), so no value reaches an infinite pixel;
// pixels map back to 0 where the power of two is no normal number.
class DisplayAxisLogarithmic : public DisplayAxis
{
public:
    // Only while minimum > 0 (otherwise the previous scale stays): log2Span = log2(max / min),
    // scale = pixel span / log2Span, inverseScale = 1 / scale, log2Minimum = log2(minimum).
    void updateScale() override;
    void valuesToPixels(const double* values, float* pixels, int count) const override;
    void pixelsToValues(const float* pixels, double* values, int count) const override;
    void valuesToPixels(const float* values, float* pixels, int count) const override;
    void pixelsToValues(const float* pixels, float* values, int count) const override;

    double log2Span = 4.0;      // octaves spanned
    double scale = 20.0;        // pixels per octave
    double inverseScale = 0.05; // octaves per pixel
    double log2Minimum = 1.0;
};

} // namespace dvfx
