#pragma once

// Closed forms of the engines' transfer curves, written out independently of the engine code, to
// check the curves the shaper views draw.

#include <cmath>

namespace fwtest::curves
{

inline double dbToGain(double dB) { return std::pow(10.0, dB / 20.0); }

// The Chebyshev polynomial T_n by its recurrence.
inline double chebyshev(int n, double x)
{
    double previous = 1.0, current = x;
    if (n == 0)
        return previous;
    for (int k = 1; k < n; ++k)
    {
        const double next = 2.0 * x * current - previous;
        previous = current;
        current = next;
    }
    return current;
}

// The saturating base shapes of the clip types "classic", "tape", "dist" and "hyper" (slope 1 at 0).
enum class Clip
{
    off = 0,
    classic = 1,
    tape = 2,
    dist = 3,
    hyper = 4
};

inline double saturate(Clip type, double u)
{
    switch (type)
    {
        case Clip::classic: return std::tanh(u);
        case Clip::tape: return std::erf(std::sqrt(M_PI) / 2.0 * u);
        case Clip::dist: return std::copysign(1.0 - std::exp(-std::abs(u)), u);
        case Clip::hyper: return u / (1.0 + std::abs(u));
        case Clip::off: break;
    }
    return u;
}

// A soft-knee clip with limit 1 whose knee starts at the fraction `knee` of the limit: the identity
// up to the knee, the base shape scaled into the rest of the way to the limit beyond it.
inline double softKnee(Clip type, double knee, double x)
{
    if (type == Clip::off)
        return x;
    const double a = std::abs(x), width = 1.0 - knee;
    if (a <= knee)
        return x;
    const double y = width < 2e-4 ? knee : knee + width * saturate(type, (a - knee) / width);
    return std::copysign(y, x);
}

// The knee fraction of a knee setting in dB: the top of the knee range (100 dB) stands for no
// identity part at all.
inline double kneeFraction(double kneeDb)
{
    kneeDb = std::fmin(std::fmax(kneeDb, 0.001), 100.0);
    return kneeDb >= 100.0 ? 0.0 : dbToGain(-kneeDb);
}

// The tube curve for distortion and floor in percent: drive g, bias b on u / (1 - e^-u), through
// the origin.
inline double tube(double distortion, double floor, double x)
{
    const double g = std::pow(10.0, 0.05 * distortion - 2.0);
    const double b = g * std::pow(10.0, 1.0 - 0.04 * floor);
    const auto bias = [](double u) { return std::abs(u) < 1e-12 ? 1.0 : u / (1.0 - std::exp(-u)); };
    return (bias(g * x + b) - bias(b)) / g;
}

// The staircase of `count` steps across -1..1 with even spacing, tilted by `slope` (0 flat steps,
// 1 the identity).
inline double evenSteps(double count, double slope, double x)
{
    const double half = count / 2.0, a = std::abs(x) * half;
    const double level = std::floor(a + 0.5);
    const double y = ((1.0 - slope) * level + slope * a) / half; // negative for a backward tilt
    return x < 0.0 ? -y : y;
}

} // namespace fwtest::curves
