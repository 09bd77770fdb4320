#include "dvfx/gui/Okhsl.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Okhsl is the perceptual hue/saturation/lightness space built on Oklab. The conversion below is
// the published one, in single precision: lightness goes through the inverse of Oklab's toe, the
// saturation is spread over three chroma landmarks of the hue (a low one, a mid one from a fitted
// polynomial, and the gamut edge found from the hue's cusp), and the Oklab colour is then taken to
// linear sRGB and through the sRGB transfer curve.

namespace dvfx
{
namespace
{
struct Lab
{
    float L, a, b;
};

struct Rgb
{
    float r, g, b;
};

struct Cusp
{
    float L, C;
};

constexpr float twoPi = 6.28318530717958647692f;

// Rows of the matrix from LMS (cubed) to linear sRGB, and of the matrix from Oklab to LMS.
constexpr float toRed[3] = { 4.0767416621f, -3.3077115913f, 0.2309699292f };
constexpr float toGreen[3] = { -1.2684380046f, 2.6097574011f, -0.3413193965f };
constexpr float toBlue[3] = { -0.0041960863f, -0.7034186147f, 1.7076147010f };

float lmsL(float a, float b) noexcept { return 0.3963377774f * a + 0.2158037573f * b; }
float lmsM(float a, float b) noexcept { return -0.1055613458f * a - 0.0638541728f * b; }
float lmsS(float a, float b) noexcept { return -0.0894841775f * a - 1.2914855480f * b; }

float dot(const float* row, float l, float m, float s) noexcept
{
    return row[0] * l + row[1] * m + row[2] * s;
}

Rgb oklabToLinearSrgb(Lab c) noexcept
{
    const float l_ = c.L + lmsL(c.a, c.b);
    const float m_ = c.L + lmsM(c.a, c.b);
    const float s_ = c.L + lmsS(c.a, c.b);
    const float l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    return { dot(toRed, l, m, s), dot(toGreen, l, m, s), dot(toBlue, l, m, s) };
}

// The largest saturation (chroma / lightness) at lightness 1 that stays inside sRGB for the hue
// (a, b), a unit vector: a polynomial first guess for the channel that clips first, refined by one
// Halley step on that channel.
float maxSaturation(float a, float b) noexcept
{
    const float* weights = toBlue;
    float k0 = 1.35733652f, k1 = -0.00915799f, k2 = -1.15130210f, k3 = -0.50559606f, k4 = 0.00692167f;
    if (-1.88170328f * a - 0.80936493f * b > 1.0f)
    {
        weights = toRed;
        k0 = 1.19086277f, k1 = 1.76576728f, k2 = 0.59662641f, k3 = 0.75515197f, k4 = 0.56771245f;
    }
    else if (1.81444104f * a - 1.19445276f * b > 1.0f)
    {
        weights = toGreen;
        k0 = 0.73956515f, k1 = -0.45954404f, k2 = 0.08285427f, k3 = 0.12541070f, k4 = 0.14503204f;
    }

    float saturation = k0 + k1 * a + k2 * b + k3 * a * a + k4 * a * b;

    const float kl = lmsL(a, b), km = lmsM(a, b), ks = lmsS(a, b);
    const float l_ = 1.0f + saturation * kl;
    const float m_ = 1.0f + saturation * km;
    const float s_ = 1.0f + saturation * ks;

    const float l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    const float ldS = 3.0f * kl * l_ * l_, mdS = 3.0f * km * m_ * m_, sdS = 3.0f * ks * s_ * s_;
    const float ldS2 = 6.0f * kl * kl * l_, mdS2 = 6.0f * km * km * m_, sdS2 = 6.0f * ks * ks * s_;

    const float f = dot(weights, l, m, s);
    const float f1 = dot(weights, ldS, mdS, sdS);
    const float f2 = dot(weights, ldS2, mdS2, sdS2);
    return saturation - f * f1 / (f1 * f1 - 0.5f * f * f2);
}

// The point of largest chroma of the hue's gamut slice.
Cusp findCusp(float a, float b) noexcept
{
    const float saturation = maxSaturation(a, b);
    const auto rgb = oklabToLinearSrgb({ 1.0f, saturation * a, saturation * b });
    const float L = std::cbrt(1.0f / std::max(std::max(rgb.r, rgb.g), rgb.b));
    return { L, L * saturation };
}

// How far along the line from (L0, 0) to (L1, C1) the gamut edge lies (1 = at (L1, C1)). Below the
// cusp the edge is a straight line; above it the triangle estimate is refined by one Halley step
// per channel.
float findGamutIntersection(float a, float b, float L1, float C1, float L0, Cusp cusp) noexcept
{
    if ((L1 - L0) * cusp.C - (cusp.L - L0) * C1 <= 0.0f)
        return cusp.C * L0 / (C1 * cusp.L + cusp.C * (L0 - L1));

    float t = cusp.C * (L0 - 1.0f) / (C1 * (cusp.L - 1.0f) + cusp.C * (L0 - L1));

    const float dL = L1 - L0, dC = C1;
    const float kl = lmsL(a, b), km = lmsM(a, b), ks = lmsS(a, b);
    const float ldt = dL + dC * kl, mdt = dL + dC * km, sdt = dL + dC * ks;

    const float L = L0 * (1.0f - t) + t * L1;
    const float C = t * C1;
    const float l_ = L + C * kl, m_ = L + C * km, s_ = L + C * ks;
    const float l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    const float l1 = 3.0f * ldt * l_ * l_, m1 = 3.0f * mdt * m_ * m_, s1 = 3.0f * sdt * s_ * s_;
    const float l2 = 6.0f * ldt * ldt * l_, m2 = 6.0f * mdt * mdt * m_, s2 = 6.0f * sdt * sdt * s_;

    const auto step = [&](const float* row) noexcept {
        const float f = dot(row, l, m, s) - 1.0f;
        const float f1 = dot(row, l1, m1, s1);
        const float f2 = dot(row, l2, m2, s2);
        const float u = f1 / (f1 * f1 - 0.5f * f * f2);
        return u >= 0.0f ? -f * u : std::numeric_limits<float>::max();
    };

    return t + std::min(step(toRed), std::min(step(toGreen), step(toBlue)));
}

constexpr float toeK1 = 0.206f;
constexpr float toeK2 = 0.03f;
constexpr float toeK3 = (1.0f + toeK1) / (1.0f + toeK2);

float toeInverse(float x) noexcept
{
    return (x * x + toeK1 * x) / (toeK3 * (x + toeK2));
}

// Fitted saturation and "toe" slope of the hue at mid chroma.
void midSaturation(float a, float b, float& S, float& T) noexcept
{
    S = 0.11516993f
        + 1.0f / (7.44778970f + 4.15901240f * b
                  + a * (-2.19557347f + 1.75198401f * b
                         + a * (-2.13704948f - 10.02301043f * b + a * (-4.24894561f + 5.38770819f * b + 4.69891013f * a))));
    T = 0.11239642f
        + 1.0f / (1.61320320f - 0.68124379f * b
                  + a * (0.40370612f + 0.90148123f * b
                         + a * (-0.27087943f + 0.61223990f * b + a * (0.00299215f - 0.45399568f * b - 0.14661872f * a))));
}

float srgbTransfer(float x) noexcept
{
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

juce::uint8 toByte(float x) noexcept
{
    if (! (x > 0.0f))
        return 0;
    if (x >= 1.0f)
        return 255;
    return (juce::uint8) std::lround(x * 255.0f);
}

Rgb okhslToSrgb(float h, float s, float l) noexcept
{
    if (l == 1.0f)
        return { 1.0f, 1.0f, 1.0f };
    if (l == 0.0f)
        return { 0.0f, 0.0f, 0.0f };

    const float a_ = std::cos(twoPi * h);
    const float b_ = std::sin(twoPi * h);
    const float L = toeInverse(l);

    // The three chroma landmarks of this lightness and hue.
    const auto cusp = findCusp(a_, b_);
    const float cMax = findGamutIntersection(a_, b_, L, 1.0f, L, cusp);
    const float stMaxS = cusp.C / cusp.L, stMaxT = cusp.C / (1.0f - cusp.L);
    const float k = cMax / std::min(L * stMaxS, (1.0f - L) * stMaxT);

    float stMidS = 0.0f, stMidT = 0.0f;
    midSaturation(a_, b_, stMidS, stMidT);
    float ca = L * stMidS, cb = (1.0f - L) * stMidT;
    const float cMid = 0.9f * k * std::sqrt(std::sqrt(1.0f / (1.0f / (ca * ca * ca * ca) + 1.0f / (cb * cb * cb * cb))));

    ca = L * 0.4f;
    cb = (1.0f - L) * 0.8f;
    const float c0 = std::sqrt(1.0f / (1.0f / (ca * ca) + 1.0f / (cb * cb)));

    constexpr float mid = 0.8f;
    constexpr float midInverse = 1.25f;
    float C = 0.0f;
    if (s < mid)
    {
        const float t = midInverse * s;
        const float k1 = mid * c0;
        const float k2 = 1.0f - k1 / cMid;
        C = t * k1 / (1.0f - k2 * t);
    }
    else
    {
        const float t = (s - mid) / (1.0f - mid);
        const float k0 = cMid;
        const float k1 = (1.0f - mid) * cMid * cMid * midInverse * midInverse / c0;
        const float k2 = 1.0f - k1 / (cMax - cMid);
        C = k0 + t * k1 / (1.0f - k2 * t);
    }

    const auto linear = oklabToLinearSrgb({ L, C * a_, C * b_ });
    return { srgbTransfer(linear.r), srgbTransfer(linear.g), srgbTransfer(linear.b) };
}
} // namespace

juce::Colour colourFromOkhsl(float hueTurns, float saturation, float lightness, float alpha)
{
    const auto rgb = okhslToSrgb(hueTurns, saturation, lightness);
    return juce::Colour(toByte(rgb.r), toByte(rgb.g), toByte(rgb.b), toByte(alpha));
}

} // namespace dvfx
