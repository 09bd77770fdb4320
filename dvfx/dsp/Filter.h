#pragma once

#include "dvfx/dsp/FilterDesign.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace dvfx
{

/** The interface of every filter type: the filter node runs filters on audio and cross-fades
    between them, the views draw their magnitude curves, and callers can apply a filter's
    response to a power or complex spectrum.

    The owner writes the parameter members directly and sets `dirty`; the next processBlock
    redesigns first. Frequencies are in Hz, gains in dB, bandwidths in octaves. */
class Filter
{
public:
    /** Orders outside 1..maxOrder never reach a design (presets and modulation may ask for
        anything). */
    static constexpr double defaultMaxOrder = 16.0;

    Filter() = default;
    virtual ~Filter() = default;

    Filter (const Filter&) = delete;
    Filter& operator= (const Filter&) = delete;

    //==============================================================================================
    /** Processes every channel in place: redesigns when dirty, then per sample one ramp step and
        one processSample per channel. */
    virtual void processBlock (juce::AudioBuffer<double>& buffer)  { processPerSample (buffer); }
    virtual void processBlock (juce::AudioBuffer<float>& buffer)   { processPerSample (buffer); }

    /** Multiplies a complex spectrum by the analogue prototype's response at s = j·x_k, one
        normalised frequency per bin. */
    virtual void applyAnalogResponse (const float* /*frequencies*/, ComplexSpectrum& /*spectrum*/) const {}

    /** Multiplies a power spectrum by the prototype's squared magnitude at the normalised
        frequencies, one per bin. */
    virtual void applyToPowerSpectrum (const float* /*frequencies*/, PowerSpectrum& /*spectrum*/) const {}

    /** Multiplies a complex spectrum by the digital response at e^(jω) of each bin. */
    virtual void applyToComplexSpectrum (const UnitCircleGrid& /*grid*/, ComplexSpectrum& /*spectrum*/) const {}

    virtual bool isSupported() const               { return true; }
    virtual bool cascadeMatchesPrototype() const   { return true; }

    /** Sets the order (clamped to 1..maxOrder; NaN counts as 1). Types that take even orders only
        round an odd order up. A change marks the filter dirty and resets its state unless the
        type keeps the state over order changes. */
    virtual void setOrder (double n)
    {
        n = clampOrder (n);
        if ((getFlags() & evenOrdersOnly) != 0 && (static_cast<std::int64_t> (n) % 2) != 0)
            n += 1.0;

        if (n == order)
            return;

        order = n;
        dirty = true;
        if ((getFlags() & keepsStateOnOrderChange) == 0)
            resetState();
    }

    virtual float getDefaultOrder() const          { return 2.0f; }
    virtual double getAuxiliaryValue() const       { return 0.0; }
    virtual void setRampLength (int /*samples*/)   {}

    /** A new default-constructed instance of the same type, owned by the caller. */
    virtual Filter* clone() const                  { return nullptr; }

    /** Copies the design (not parameters or signal state) of a filter of the same family;
        answers whether anything was copied. */
    virtual bool copyStateFrom (const Filter& /*other*/) { return false; }

    virtual const char* getName() const            { return nullptr; }
    virtual std::int32_t getFlags() const          { return 0; }

    /** Clears the state of numChannels channels, snaps the coefficients to the design and keeps
        the channel count for resetState. */
    virtual void reset (int numChannels) = 0;
    virtual void resetState()                      { stateFlag = false; }

    /** Designs from the parameter members; does not clear `dirty`. */
    virtual void updateCoefficients()              {}

    /** Replaces each frequency (Hz, ascending) by the magnitude response in dB. */
    virtual void getMagnitudes (std::vector<float>& list) = 0;

    /** getMagnitudes, then every value twice as a (left, right) pair into out. */
    virtual void getMagnitudesStereo (std::vector<float>& list, float* out)
    {
        getMagnitudes (list);
        for (size_t i = 0; i < list.size(); ++i)
            out[2 * i] = out[2 * i + 1] = list[i];
    }

    virtual void auxiliaryHook()                   {}
    virtual void advanceRamp()                     {}

    /** Default parameters and order, then a design (`dirty` stays set). */
    virtual void setDefaults()
    {
        applyDefaults (2.0, 1000.0, 6.0205999132796, 1.0);
        if (slope != 3.0102999566)
        {
            slope = 3.0102999566;
            dirty = true;
        }
        updateCoefficients();
    }

    virtual double processSample (double /*x*/, int /*channel*/) { return 0.0; }
    virtual float processSample (float /*x*/, int /*channel*/)   { return 0.0f; }

    //==============================================================================================
    /** Writes the sample rate and its reciprocal together (non-positive or non-finite rates are
        ignored). */
    void setSampleRate (double rate) noexcept
    {
        if (rate > 0.0 && std::isfinite (rate))
        {
            sampleRate = rate;
            inverseSampleRate = 1.0 / rate;
        }
    }

    // Flag bits with a meaning for the filter code itself.
    static constexpr std::int32_t evenOrdersOnly = 0x40;
    static constexpr std::int32_t keepsStateOnOrderChange = 0x200;
    static constexpr std::int32_t hiddenFromTypeMenu = 0x8000;

    bool stateFlag = false;
    double order = 2.0;
    double sampleRate = 44100.0;
    double inverseSampleRate = 1.0 / 44100.0;
    std::int32_t typeIndex = -1;
    std::int32_t reserved = 0;
    bool dirty = false;
    double frequency = 1000.0;
    double gain = 6.0205999132796;
    double q = 0.7071067812;
    double bandwidth = 1.0;
    double slope = 3.0102999566;
    std::int64_t auxCount = 8;
    double auxScale = 1.0;
    double auxAmount = 50.0;
    double bass = 0.5, mid = 0.5, treble = 0.5;
    bool auxFlag = false;
    std::int32_t numChannels = 1;

protected:
    /** The highest order setOrder accepts. */
    double maxOrder = defaultMaxOrder;

    double clampOrder (double n) const noexcept
    {
        if (! (n >= 1.0))
            return 1.0;
        return n > maxOrder ? maxOrder : n;
    }

    /** Shared part of setDefaults: the order, then the four main parameters together when any
        of them differs. */
    void applyDefaults (double defaultOrder, double f, double g, double bw)
    {
        setOrder (defaultOrder);
        if (frequency != f || gain != g || q != 0.71 || bandwidth != bw)
        {
            frequency = f;
            gain = g;
            q = 0.71;
            bandwidth = bw;
            dirty = true;
        }
    }

    /** The redesign at the start of a block: once, when a parameter changed since the last one. */
    void redesignIfDirty()
    {
        if (dirty)
        {
            dirty = false;
            updateCoefficients();
        }
    }

private:
    template <typename T>
    void processPerSample (juce::AudioBuffer<T>& buffer)
    {
        redesignIfDirty();

        T* const* channels = buffer.getArrayOfWritePointers();
        const int numCh = buffer.getNumChannels();

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            advanceRamp();
            for (int ch = 0; ch < numCh; ++ch)
                channels[ch][i] = processSample (channels[ch][i], ch);
        }
    }
};

} // namespace dvfx
