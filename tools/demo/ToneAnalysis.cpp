#include "demo/ToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>

namespace fwdemo
{
namespace
{

constexpr double floorRatio = 1e-20;

struct Split
{
    double harmonics = 0.0; // power of the removed harmonics up to the top of the band
    double rest = 0.0;      // power of the remainder up to the top of the band
};

// Power of DFT bin q of r (length n), normalised so that a sine of amplitude a on the bin gives
// a^2 / 2 (the bin at half the rate counts once: it has no mirror image).
double binPower(const std::vector<double>& r, int q)
{
    const auto n = r.size();
    const double w = 2.0 * std::numbers::pi * q / (double) n;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (double x : r)
    {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
    const double power = (re * re + im * im) / ((double) n * (double) n);
    return 2 * q == (int) n ? power : 2.0 * power;
}

// Removes DC and the harmonics of the tone below half the rate (only the fundamental when
// `fundamentalOnly`) from the window at the end of the response.
bool split(const std::vector<double>& y, int rate, int frequency, double bandTop, bool fundamentalOnly, Split& out)
{
    const int n = coherentWindowLength(rate, frequency);
    if (n <= 0 || (size_t) n > y.size())
        return false;
    std::vector<double> r(y.end() - n, y.end());
    const double mean = std::accumulate(r.begin(), r.end(), 0.0) / n;
    for (auto& v : r)
        v -= mean;

    const double top = std::min(bandTop, rate * 0.5);
    for (std::int64_t f = frequency; 2 * f < rate; f += frequency)
    {
        // The phase index of sample i is f i modulo the rate: exact for any window length.
        double a = 0.0, b = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * (double) ((f * i) % rate) / rate;
            a += r[(size_t) i] * std::cos(phase);
            b += r[(size_t) i] * std::sin(phase);
        }
        a *= 2.0 / n;
        b *= 2.0 / n;
        for (int i = 0; i < n; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * (double) ((f * i) % rate) / rate;
            r[(size_t) i] -= a * std::cos(phase) + b * std::sin(phase);
        }
        if ((double) f <= top)
            out.harmonics += 0.5 * (a * a + b * b);
        if (fundamentalOnly)
            break;
    }

    double rest = 0.0;
    for (double v : r)
        rest += v * v;
    rest /= n;
    // Bin q lies at q rate / n hertz; the bins above the band are taken off the remainder.
    for (int q = (int) std::floor(top * n / rate) + 1; q <= n / 2; ++q)
        rest -= binPower(r, q);
    out.rest = std::max(rest, 0.0);
    return true;
}

double decibels(double ratio)
{
    return 10.0 * std::log10(ratio);
}

} // namespace

int coherentWindowLength(int sampleRate, int frequency)
{
    if (sampleRate <= 0 || frequency <= 0 || 2 * frequency >= sampleRate)
        return 0;
    const int period = sampleRate / std::gcd(sampleRate, frequency);
    return period * std::max(1, sampleRate / 12 / period);
}

double thdPlusNoiseDb(const std::vector<double>& response, int sampleRate, int frequency, double bandTopHz)
{
    Split s;
    if (! split(response, sampleRate, frequency, bandTopHz, true, s) || ! (s.harmonics > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    const double total = s.harmonics + s.rest;
    return decibels(std::max(s.rest, floorRatio * total) / total);
}

double signalToAliasDb(const std::vector<double>& response, int sampleRate, int frequency, double bandTopHz)
{
    Split s;
    if (! split(response, sampleRate, frequency, bandTopHz, false, s) || ! (s.harmonics > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    return decibels(s.harmonics / std::max(s.rest, floorRatio * s.harmonics));
}

} // namespace fwdemo
