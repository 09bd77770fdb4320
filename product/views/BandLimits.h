#pragma once

#include "dvfx/core/ParameterRange.h"
#include "product/definitions/Ranges.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

// Band values as the frequency view's overlays use them: read from a tree that may hold anything
// (a damaged state, a typed value) and limited to their ranges before they reach a curve, a
// handle or a write. A value that is no finite number takes the band's default.
namespace bandlimits
{
inline int readInt(const juce::var& v)
{
    const double d = (double) v;
    return std::isfinite(d) ? (int) juce::jlimit(-1.0e6, 1.0e6, d) : 0;
}

inline float limited(double v, float lo, float hi, float fallback)
{
    return std::isfinite(v) ? juce::jlimit(lo, hi, (float) v) : fallback;
}

inline float limitedFrequency(double hz)
{
    return limited(hz, dvfx::pr::filterFreq.getMinimum(), dvfx::pr::filterFreq.getMaximum(), 1000.0f);
}
inline float limitedGain(double db)
{
    return limited(db, dvfx::pr::filterGain.getMinimum(), dvfx::pr::filterGain.getMaximum(), 0.0f);
}
// A bandwidth of 0 becomes the range's minimum (0.01 octaves).
inline float limitedBandwidth(double octaves)
{
    return limited(octaves, dvfx::pr::filterBandwidth.getMinimum(), dvfx::pr::filterBandwidth.getMaximum(), 1.0f);
}
inline float limitedSlope(double db)
{
    return limited(db, dvfx::pr::filterSlope.getMinimum(), dvfx::pr::filterSlope.getMaximum(), 12.04f);
}
inline float limitedPoles(double poles, const dvfx::ParameterRange& range)
{
    return limited(poles, range.getMinimum(), range.getMaximum(), 2.0f);
}
inline float limitedFrequency(const juce::var& v) { return limitedFrequency((double) v); }
inline float limitedGain(const juce::var& v) { return limitedGain((double) v); }
inline float limitedBandwidth(const juce::var& v) { return limitedBandwidth((double) v); }
inline float limitedSlope(const juce::var& v) { return limitedSlope((double) v); }
inline float limitedPoles(const juce::var& v, const dvfx::ParameterRange& range) { return limitedPoles((double) v, range); }

// A tone control (0..10) as the 0..1 fraction the tone-stack filters take.
inline float toneFraction(const juce::var& v)
{
    const float lo = dvfx::pr::toneControl.getMinimum(), hi = dvfx::pr::toneControl.getMaximum();
    return (limited((double) v, lo, hi, 0.5f * (lo + hi)) - lo) / (hi - lo);
}

// A response level in dB kept finite: -infinity (a notch) and NaN become -200 dB.
inline float limitedLevel(float db)
{
    return db > -200.0f ? (db < 200.0f ? db : 200.0f) : -200.0f;
}

inline void limitValues(std::vector<float>& values, float (*limit)(double))
{
    for (auto& v : values)
        v = limit((double) v);
}
} // namespace bandlimits
