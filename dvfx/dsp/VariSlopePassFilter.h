#pragma once

#include "dvfx/dsp/AnalogPrototype.h"
#include "dvfx/dsp/ConfigurableBiquadCascadeFilter.h"

namespace dvfx
{

/** "low pass vs": a low pass whose roll-off above the cutoff follows the slope parameter
    continuously in dB per octave, from −6.0206 (rising) through 0 (flat) to 48.1648 (eight
    poles). A positive gain adds a resonance peak at the cutoff, a negative one a first-order
    step that lowers the top of the pass band.

    The prototype (cutoff at angular frequency 1) is a geometric chain of pole/zero pairs for
    the fractional part of the slope, Butterworth pole pairs taking over as the slope grows,
    re-centred so the asymptote crosses 0 dB at the cutoff, and a peaking section fixing the
    level there. */
template <int Variant>
class VariSlopePassFilter : public ConfigurableBiquadCascadeFilter<24, 2>
{
public:
    static_assert (Variant == 0);

    VariSlopePassFilter() { prototype.clear(); }

    void applyAnalogResponse (const float* frequencies, ComplexSpectrum& spectrum) const override
    {
        prototype.applyToComplexSpectrum (frequencies, spectrum);
    }

    void applyToPowerSpectrum (const float* frequencies, PowerSpectrum& spectrum) const override
    {
        prototype.applyToPowerSpectrum (frequencies, spectrum);
    }

    Filter* clone() const override { return new VariSlopePassFilter(); }

    bool copyStateFrom (const Filter& other) override
    {
        const auto* source = dynamic_cast<const VariSlopePassFilter*> (&other);
        if (source == nullptr || source == this)
            return false;
        prototype = source->prototype;
        cascade.copyDesign (source->cascade);
        return true;
    }

    const char* getName() const override    { return "low pass vs"; }
    std::int32_t getFlags() const override  { return 0x84; }

    void updateCoefficients() override;

    void getMagnitudes (std::vector<float>& list) override
    {
        prototype.getMagnitudesDb (list, sampleRate > 0.0 ? sampleRate : 44100.0);
    }

    /** 1000 Hz, 2 dB, q 0.71, one octave and the default slope; the order is left alone. */
    void setDefaults() override
    {
        if (frequency != 1000.0 || gain != 2.0 || q != 0.71 || bandwidth != 1.0)
        {
            frequency = 1000.0;
            gain = 2.0;
            q = 0.71;
            bandwidth = 1.0;
            dirty = true;
        }
        if (slope != 3.0102999566)
        {
            slope = 3.0102999566;
            dirty = true;
        }
        updateCoefficients();
    }

    /** Fills sections 0 to 6 for the slope −x dB per octave (x = −slope). */
    void designSlopeChain (double x) noexcept;

    AnalogPrototype<8> prototype;
};

extern template class VariSlopePassFilter<0>;

} // namespace dvfx
