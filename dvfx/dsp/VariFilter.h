#pragma once

#include "dvfx/dsp/AnalogPrototype.h"
#include "dvfx/dsp/ConfigurableBiquadCascadeFilter.h"

namespace dvfx
{

/** The variable filters: an analogue prototype built from the parameters (the reference for
    every displayed magnitude) and a cascade of matched digital sections that processes audio. */
class VariFilter : public ConfigurableBiquadCascadeFilter<24, 2>
{
public:
    VariFilter();

    void applyAnalogResponse (const float* frequencies, ComplexSpectrum& spectrum) const override;
    void applyToPowerSpectrum (const float* frequencies, PowerSpectrum& spectrum) const override;

    /** As the base, and `intOrder` becomes the (clamped) argument truncated towards zero. */
    void setOrder (double n) override;

    /** Copies prototype, designed cascade targets and integer order of another variable filter;
        false (nothing copied) for any other filter. */
    bool copyStateFrom (const Filter& other) override;

    void getMagnitudes (std::vector<float>& list) override;

    int intOrder = 2;
    AnalogPrototype<14> prototype;
    SectionList<12> digitalSections;

protected:
    /** The frequency the magnitude curve is made to pass through (0: none). */
    virtual float markerFrequency() const { return 0.0f; }

    /** Inputs of a design, clamped to the band parameters' ranges (values from presets or
        modulation may be anything; NaN falls back to the default). */
    double designFrequency() const noexcept;      // Hz
    double normalisedFrequency() const noexcept;  // cycles per sample
    double designGain() const noexcept;           // dB
    double designBandwidth() const noexcept;      // octaves
    int designOrder() const noexcept { return std::clamp (intOrder, 1, 16); }
    int halfOrder() const noexcept { const int n = designOrder(); return (n + (n % 2)) / 2; }
};

class VariFilterLowpass : public VariFilter
{
public:
    Filter* clone() const override                 { return new VariFilterLowpass(); }
    const char* getName() const override           { return "Low pass"; }
    std::int32_t getFlags() const override         { return 0x200024; }
    float getDefaultOrder() const override         { return 4.0f; }
    void updateCoefficients() override;
protected:
    float markerFrequency() const override;
};

class VariFilterHighpass : public VariFilter
{
public:
    Filter* clone() const override                 { return new VariFilterHighpass(); }
    const char* getName() const override           { return "High pass"; }
    std::int32_t getFlags() const override         { return 0x100024; }
    float getDefaultOrder() const override         { return 4.0f; }
    void updateCoefficients() override;
protected:
    float markerFrequency() const override;
};

class VariFilterBandpass : public VariFilter
{
public:
    Filter* clone() const override                 { return new VariFilterBandpass(); }
    const char* getName() const override           { return "Band pass"; }
    std::int32_t getFlags() const override         { return 0x400165; }
    void updateCoefficients() override;
    void setDefaults() override;
protected:
    float markerFrequency() const override         { return static_cast<float> (designFrequency()); }
};

class VariFilterBandstop : public VariFilter
{
public:
    Filter* clone() const override                 { return new VariFilterBandstop(); }
    const char* getName() const override           { return "Band stop"; }
    std::int32_t getFlags() const override         { return 0x400061; }
    float getDefaultOrder() const override         { return 4.0f; }
    void updateCoefficients() override;
protected:
    float markerFrequency() const override         { return static_cast<float> (designFrequency()); }
};

class VariFilterPeak : public VariFilter
{
public:
    Filter* clone() const override                 { return new VariFilterPeak(); }
    const char* getName() const override           { return "Peak"; }
    std::int32_t getFlags() const override         { return 0x4000065; }
    void updateCoefficients() override;
protected:
    float markerFrequency() const override         { return static_cast<float> (designFrequency()); }
};

class VariFilterLowshelf : public VariFilter
{
public:
    Filter* clone() const override                 { return new VariFilterLowshelf(); }
    const char* getName() const override           { return "Low shelf"; }
    std::int32_t getFlags() const override         { return 0x4010024; }
    void updateCoefficients() override;
    void setDefaults() override;
};

class VariFilterHighshelf : public VariFilter
{
public:
    Filter* clone() const override                 { return new VariFilterHighshelf(); }
    const char* getName() const override           { return "High shelf"; }
    std::int32_t getFlags() const override         { return 0x4020024; }
    void updateCoefficients() override;
    void setDefaults() override;
};

/** Tilt around the corner: −gain dB at DC, +gain dB at high frequencies. Orders up to 16 use a
    Butterworth shelf; above 16 a fixed elliptic design (two bilinear copies of a ten-pole shelf)
    whatever the order, so its order limit is 17. */
class VariFilterTiltshelfMx : public VariFilter
{
public:
    VariFilterTiltshelfMx() { maxOrder = 17.0; }

    Filter* clone() const override                 { return new VariFilterTiltshelfMx(); }
    const char* getName() const override           { return "Tilt shelf"; }
    std::int32_t getFlags() const override         { return 0x4020024; }
    bool cascadeMatchesPrototype() const override  { return intOrder <= 16; }
    void updateCoefficients() override;
    void setDefaults() override;
    void applyToComplexSpectrum (const UnitCircleGrid& grid, ComplexSpectrum& spectrum) const override;
};

} // namespace dvfx
