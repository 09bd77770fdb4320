#pragma once

#include "dvfx/dsp/Simd.h"
#include "dvfx/shapers/WaveShapeRamp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <concepts>
#include <cstddef>

namespace dvfx
{
/** Antiderivative order codes of the shaper kernels. */
enum AntiderivativeOrder : int
{
    adaaNone = 0,          ///< plain evaluation of the transfer function
    adaaFirst = 1,         ///< first-order antiderivative antialiasing
    adaaSecond = 2,        ///< second order, Simpson's rule where the first quotient is ill-conditioned
    adaaSecondMidpoint = 24 ///< second order, midpoint rule where the first quotient is ill-conditioned
};

/** Which built-in ramps the kernels apply besides the function's own parameters. */
enum WaveShapeVariant : int
{
    waveShapePlain = 0,      ///< u = x
    waveShapeInputGain = 2,  ///< u = g x
    waveShapeGainOffset = 14 ///< u = g x + b, output (f(u) + c) / g
};

namespace detail
{
    template <class Fnc>
    constexpr int rampedParamCount() noexcept
    {
        if constexpr (requires { Fnc::numParams; })
            return Fnc::numParams;
        else
            return 0;
    }

    /** Functions whose second antiderivative also takes two lanes (one per channel) at once. */
    template <class Fnc>
    concept HasTwoLaneAntiderivative2 = requires (const Fnc& f, simd::Double2 v) {
        { f.antiderivative2 (v) } -> std::same_as<simd::Double2>;
    };
} // namespace detail

/** The per-sample kernel of a memoryless transfer function, applied in place to blocks of
    oversampled audio, with plain, first- and second-order antiderivative antialiasing.

    Fnc provides the functions `value`, `antiderivative1` (integral of value from 0) and
    `antiderivative2` (integral of antiderivative1 from 0). A function with parameters also has
    `numParams`, `RampedValue params[numParams]` and `updateCoefficients()`, which derives its
    coefficients from the current parameter values.

    A setter writes a pending value and sets `dirty`; the next kernel call copies the pending values
    into the targets and ramps the parameters there in `rampLength` steps, one step per
    `samplesPerStep` samples (one base-rate sample). All arithmetic is double precision: the
    second-order quotients lose too many digits in single precision. */
template <int channels, class Fnc, int variant>
class WaveShapeProcessor
{
public:
    static constexpr int numParams = detail::rampedParamCount<Fnc>();
    static_assert (numParams == 0 || requires (Fnc& f) { f.updateCoefficients(); },
                   "a function with ramped parameters must derive its coefficients in updateCoefficients()");
    static constexpr int numChannelsMax = channels;

    WaveShapeProcessor() noexcept
    {
        if constexpr (numParams > 0)
            for (int i = 0; i < numParams; ++i)
                pendingParams[i] = fnc.params[i].target;
    }

    virtual ~WaveShapeProcessor() = default;

    /** Copies the pending values into the targets and starts a ramp of `rampLength` steps from the
        values in use. */
    virtual void recomputeCoefficients() noexcept
    {
        if constexpr (numParams > 0)
            for (int i = 0; i < numParams; ++i)
                fnc.params[i].startRamp (pendingParams[i], invRampLength);
        if constexpr (variant == waveShapeInputGain)
            gain.startRamp (inputGain, invRampLength);
        if constexpr (variant == waveShapeGainOffset)
        {
            gain.startRamp (pendingGain, invRampLength);
            offset.startRamp (pendingOffset, invRampLength);
            outputOffset.startRamp (pendingOutputOffset, invRampLength);
        }
        rampRemaining = rampLength;
    }

    /** Writes a pending parameter value; marks the shaper dirty when it changed. */
    bool setPendingParam (int index, double value) noexcept { return storePending (pendingParams[index], value); }
    double getPendingParam (int index) const noexcept { return pendingParams[index]; }

    /** Pending input gain of the variant with an input-gain ramp. */
    bool setInputGain (double g) noexcept { return storePending (inputGain, g); }

    /** Jumps every ramp to its target, recomputes the coefficients and stops the ramp. */
    void snapRamps() noexcept
    {
        if constexpr (numParams > 0)
            for (int i = 0; i < numParams; ++i)
                fnc.params[i].snap();
        gain.snap();
        offset.snap();
        outputOffset.snap();
        rampRemaining = 0;
        updateFunction();
        reciprocalGain = 1.0 / gain.current;
        previousReciprocalGain = reciprocalGain;
        previousOutputOffset = outputOffset.current;
    }

    /** Zeroes every channel's history. */
    void clearHistory() noexcept
    {
        for (auto& h : history)
            h = ChannelHistory {};
    }

    // Kernels, in place on `numChannels` (at most `channels`) channel pointers. numSamples counts
    // oversampled samples; samplesPerStep is the oversampling factor.
    void processNaive (double* const* data, int numChannels, int numSamples, int samplesPerStep) noexcept
    {
        run<adaaNone> (data, numChannels, numSamples, samplesPerStep);
    }

    void processAdaa1 (double* const* data, int numChannels, int numSamples, int samplesPerStep) noexcept
    {
        run<adaaFirst> (data, numChannels, numSamples, samplesPerStep);
    }

    void processAdaa2 (double* const* data, int numChannels, int numSamples, int samplesPerStep) noexcept
    {
        run<adaaSecond> (data, numChannels, numSamples, samplesPerStep);
    }

    void processAdaa2Midpoint (double* const* data, int numChannels, int numSamples, int samplesPerStep) noexcept
    {
        run<adaaSecondMidpoint> (data, numChannels, numSamples, samplesPerStep);
    }

    /** Takes the ramp (and a pending change) through numSamples samples as processNaive would,
        without touching any audio: for a kernel whose output is not needed in this block. */
    void advanceWithoutProcessing (int numSamples, int samplesPerStep) noexcept
    {
        run<adaaNone> (nullptr, 0, numSamples, samplesPerStep);
    }

    /** Runs the kernel of an antiderivative order code; an unknown code processes nothing. */
    void process (int orderCode, double* const* data, int numChannels, int numSamples, int samplesPerStep) noexcept
    {
        switch (orderCode)
        {
            case adaaNone: processNaive (data, numChannels, numSamples, samplesPerStep); break;
            case adaaFirst: processAdaa1 (data, numChannels, numSamples, samplesPerStep); break;
            case adaaSecond: processAdaa2 (data, numChannels, numSamples, samplesPerStep); break;
            case adaaSecondMidpoint: processAdaa2Midpoint (data, numChannels, numSamples, samplesPerStep); break;
            default: break;
        }
    }

    struct ChannelHistory
    {
        double x1 = 0.0;     ///< previous shaper argument
        double f1AtX1 = 0.0; ///< first antiderivative at x1 (first order)
        double x2 = 0.0;     ///< the argument before x1
        double f2AtX1 = 0.0; ///< second antiderivative at x1 (second order)
        double d1 = 0.0;     ///< previous first-level quotient (second order)
    };

    Fnc fnc;
    int rampRemaining = 0;
    int rampLength = 1000;
    double invRampLength = 0.001;
    bool dirty = true;
    /** The second-order kernels take both channels of a stereo call at once (false: one channel
        after the other; the results are the same bit for bit, the tests compare the two). */
    bool channelsTogether = true;
    std::array<ChannelHistory, static_cast<size_t> (channels)> history {};

    RampedValue gain { 1.0, 1.0, 0.0 };         ///< input gain (variants 2 and 14)
    RampedValue offset { 0.0, 0.0, 0.0 };       ///< argument offset b (variant 14)
    RampedValue outputOffset { 0.0, 0.0, 0.0 }; ///< output offset c (variant 14)
    double reciprocalGain = 1.0;                ///< 1/g of the current ramp step (variant 14)
    double previousReciprocalGain = 1.0;        ///< 1/g of the sample before (variant 14)
    double previousOutputOffset = 0.0;          ///< c of the sample before (variant 14)

    double pendingParams[static_cast<size_t> (numParams > 0 ? numParams : 1)] {};
    double inputGain = 1.0;           ///< pending input gain (variant 2)
    double pendingOffset = 0.0;       ///< pending b (variant 14)
    double pendingOutputOffset = 0.0; ///< pending c (variant 14)
    double pendingGain = 1.0;         ///< pending g (variant 14)

protected:
    bool storePending (double& slot, double value) noexcept
    {
        if (slot == value)
            return false;
        slot = value;
        dirty = true;
        return true;
    }

private:
    void updateFunction() noexcept
    {
        if constexpr (requires { fnc.updateCoefficients(); })
            fnc.updateCoefficients();
    }

    double argumentWithGain (double x, double g) const noexcept
    {
        if constexpr (variant == waveShapeInputGain)
            return g * x;
        else if constexpr (variant == waveShapeGainOffset)
            return g * x + offset.current;
        else
            return x;
    }

    // The mean of three arguments, exact when they are equal (a constant input then gives exactly
    // f(x)); (a + b + c) / 3 is not.
    static double mean3 (double u, double x1, double x2) noexcept { return x1 + ((u - x1) + (x2 - x1)) / 3.0; }

    template <int mode>
    double firstLevelQuotient (double u, double fu, double x1, double fx1) const noexcept
    {
        if (std::fabs (u - x1) > 1e-5 && std::fabs (fu - fx1) > std::fabs (fu) * 1e-5)
            return (fu - fx1) / (u - x1);
        const double mid = (x1 + u) * 0.5;
        if constexpr (mode == adaaSecondMidpoint)
            return fnc.antiderivative1 (mid);
        else
            return (fnc.antiderivative1 (x1) + fnc.antiderivative1 (u)) / 6.0 + fnc.antiderivative1 (mid) * (2.0 / 3.0);
    }

    /** The parameter part of one ramp step: parameters, coefficients, built-in ramps. */
    void stepParameters() noexcept
    {
        const bool last = (rampRemaining == 1);
        if constexpr (numParams > 0)
            for (int i = 0; i < numParams; ++i)
                fnc.params[i].step (last);
        updateFunction();
        if constexpr (variant == waveShapeInputGain)
            gain.step (last);
        if constexpr (variant == waveShapeGainOffset)
        {
            gain.step (last);
            offset.step (last);
            outputOffset.step (last);
            reciprocalGain = 1.0 / gain.current;
        }
        --rampRemaining;
    }

    /** One ramp step: parameters, coefficients, built-in ramps; then the stored antiderivatives are
        brought to the new coefficients. */
    template <int mode>
    void advanceRamp (int numChannels) noexcept
    {
        stepParameters();
        for (int c = 0; c < numChannels; ++c)
        {
            auto& h = history[(size_t) c];
            if constexpr (mode == adaaFirst)
            {
                h.f1AtX1 = fnc.antiderivative1 (h.x1);
            }
            else if constexpr (mode == adaaSecond || mode == adaaSecondMidpoint)
            {
                h.f2AtX1 = fnc.antiderivative2 (h.x1);
                h.d1 = firstLevelQuotient<mode> (h.x1, h.f2AtX1, h.x2, fnc.antiderivative2 (h.x2));
            }
        }
    }

    // Only the built-in input gain ramps: the function's parameters sit at their targets, so a ramp
    // step leaves the function and its coefficients unchanged.
    bool onlyGainRamps() const noexcept
    {
        if constexpr (variant == waveShapeGainOffset)
            return false;
        if constexpr (numParams > 0)
            for (int i = 0; i < numParams; ++i)
                if (fnc.params[i].current != fnc.params[i].target || fnc.params[i].increment != 0.0)
                    return false;
        return true;
    }

    // A ramp step of onlyGainRamps(): the parameter steps change no value, so the coefficients and
    // the stored antiderivatives stay what they are; what advanceRamp would recompute comes out
    // bit for bit the same.
    void advanceGainOnly() noexcept
    {
        const bool last = (rampRemaining == 1);
        if constexpr (numParams > 0)
            for (int i = 0; i < numParams; ++i)
                fnc.params[i].step (last);
        if constexpr (variant == waveShapeInputGain)
            gain.step (last);
        --rampRemaining;
    }

    static constexpr int maxGainSteps = 64;

    template <int mode>
    void run (double* const* data, int numChannels, int numSamples, int samplesPerStep) noexcept
    {
        if (dirty)
        {
            dirty = false;
            recomputeCoefficients();
        }
        numChannels = std::clamp (numChannels, 0, channels);
        if (samplesPerStep < 1)
            samplesPerStep = 1;
        if (numSamples <= 0)
            return;

        const long long rampSamples = std::min<long long> (numSamples, (long long) samplesPerStep * std::max (rampRemaining, 0));
        int s = 0;
        while (s < rampSamples)
        {
            if (! onlyGainRamps())
            {
                if constexpr (mode == adaaSecond || mode == adaaSecondMidpoint)
                {
                    if (data != nullptr && numChannels == 2 && channelsTogether)
                    {
                        rampStepsOfPair<mode> (data[0], data[1], s, rampSamples, numSamples, samplesPerStep);
                        continue;
                    }
                }
                advanceRamp<mode> (numChannels);
                processSpan<mode> (data, numChannels, s, std::min (s + samplesPerStep, numSamples), nullptr, samplesPerStep);
                s += samplesPerStep;
                continue;
            }
            // A run of gain-only steps in one pass: the first step is a full one (it brings a stale
            // history to the present coefficients, as every step used to), the others only step.
            double gains[maxGainSteps];
            const int from = s;
            int steps = 0;
            while (s < rampSamples && steps < maxGainSteps)
            {
                if (steps == 0)
                    advanceRamp<mode> (numChannels);
                else
                    advanceGainOnly();
                gains[steps++] = gain.current;
                s += samplesPerStep;
            }
            processSpan<mode> (data, numChannels, from, std::min (s, numSamples), gains, samplesPerStep);
        }
        if (s < numSamples)
            processSpan<mode> (data, numChannels, s, numSamples, nullptr, samplesPerStep);
    }

    // Samples from..to of every channel. With stepGains, step k (samplesPerStep samples from
    // from + k * samplesPerStep) runs with the input gain stepGains[k], otherwise all with the
    // current gain.
    template <int mode>
    void processSpan (double* const* data, int numChannels, int from, int to, const double* stepGains, int samplesPerStep) noexcept
    {
        if (data == nullptr || from >= to)
            return;
        if (stepGains == nullptr)
        {
            processSteps<mode> (data, numChannels, from, to, gain.current);
            return;
        }
        if constexpr ((mode == adaaSecond || mode == adaaSecondMidpoint) && variant == waveShapeInputGain)
        {
            if (numChannels == 2 && channelsTogether)
            {
                PairState st;
                loadPair (st);
                pairSamples<mode> (st, data[0], data[1], from, to, gain.current, stepGains, samplesPerStep);
                storePair (st);
                return;
            }
        }
        if constexpr (mode == adaaNone && variant == waveShapeInputGain)
        {
            // Plain evaluation has no history: each channel in one loop, step k with its gain.
            for (int c = 0; c < numChannels; ++c)
            {
                double* x = data[c];
                for (int k = 0, s = from; s < to; ++k, s += samplesPerStep)
                {
                    const double g = stepGains[k];
                    const int end = std::min (s + samplesPerStep, to);
                    for (int i = s; i < end; ++i)
                        x[i] = fnc.value (g * x[i]);
                }
            }
            return;
        }
        for (int k = 0, s = from; s < to; ++k, s += samplesPerStep)
            processSteps<mode> (data, numChannels, s, std::min (s + samplesPerStep, to), stepGains[k]);
    }

    template <int mode>
    void processSteps (double* const* data, int numChannels, int from, int to, double g) noexcept
    {
        if constexpr (mode == adaaSecond || mode == adaaSecondMidpoint)
        {
            if (numChannels == 2 && channelsTogether)
            {
                processSecondOrderPair<mode> (data[0], data[1], from, to, g);
                return;
            }
        }
        for (int c = 0; c < numChannels; ++c)
        {
            double* x = data[c];
            auto& h = history[(size_t) c];
            const auto argument = [this, g] (double v) { return argumentWithGain (v, g); };

            if constexpr (mode == adaaNone)
            {
                for (int i = from; i < to; ++i)
                {
                    const double fu = fnc.value (argument (x[i]));
                    if constexpr (variant == waveShapeGainOffset)
                        x[i] = (fu + outputOffset.current) * reciprocalGain;
                    else
                        x[i] = fu;
                }
            }
            else if constexpr (mode == adaaFirst)
            {
                double x1 = h.x1, f1x1 = h.f1AtX1;
                for (int i = from; i < to; ++i)
                {
                    const double u = argument (x[i]);
                    const double fu = fnc.antiderivative1 (u);
                    double q;
                    if (std::fabs (u - x1) > 1e-7 && std::fabs (fu - f1x1) > std::fabs (fu) * 1e-7)
                        q = (fu - f1x1) / (u - x1);
                    else
                        q = fnc.value ((u + x1) * 0.5);
                    if constexpr (variant == waveShapeGainOffset)
                    {
                        x[i] = ((reciprocalGain + previousReciprocalGain) * 0.5)
                               * ((outputOffset.current + previousOutputOffset) * 0.5 + q);
                        previousReciprocalGain = reciprocalGain;
                        previousOutputOffset = outputOffset.current;
                    }
                    else
                    {
                        x[i] = q;
                    }
                    x1 = u;
                    f1x1 = fu;
                }
                h.x1 = x1;
                h.f1AtX1 = f1x1;
            }
            else
            {
                double x1 = h.x1, x2 = h.x2, f2x1 = h.f2AtX1, d1prev = h.d1;
                for (int i = from; i < to; ++i)
                {
                    const double u = argument (x[i]);
                    const double fu = fnc.antiderivative2 (u);
                    const double d1 = firstLevelQuotient<mode> (u, fu, x1, f2x1);
                    const double halfSpan = (u - x2) * 0.5;
                    double q;
                    if (std::fabs (halfSpan) > 1e-6 && std::fabs (d1 - d1prev) > std::fabs (d1) * 1e-6)
                        q = (d1 - d1prev) / halfSpan;
                    else
                        q = fnc.value (mean3 (u, x1, x2));
                    if constexpr (variant == waveShapeGainOffset)
                    {
                        x[i] = previousReciprocalGain * (q + previousOutputOffset);
                        previousReciprocalGain = reciprocalGain;
                        previousOutputOffset = outputOffset.current;
                    }
                    else
                    {
                        x[i] = q;
                    }
                    x2 = x1;
                    x1 = u;
                    f2x1 = fu;
                    d1prev = d1;
                }
                h.x1 = x1;
                h.x2 = x2;
                h.f2AtX1 = f2x1;
                h.d1 = d1prev;
            }
        }
    }
    // The second-order kernel on two channels at once, channel 0 in the low lane and channel 1 in
    // the high lane. Each lane runs exactly the scalar kernel's operations; a lane whose quotient is
    // ill-conditioned takes the scalar fallback, so both channels come out bit for bit as the
    // channel loop would give them.
    //
    // Blocks of up to pairChunk samples take two passes: first the second antiderivative of every
    // sample (independent of each other, so that the evaluations of many samples overlap in the
    // processor; two lanes at once where the function has a two-lane form), then the quotient
    // recurrence over the stored values.
    static constexpr int pairChunk = 64;

    /** The first antiderivative of one lane, remembering the last argument and result: Simpson's
        fallback at one sample needs F1 at the argument it evaluated at the sample before (x1 is
        the previous u), so a run of fallbacks evaluates two values per sample instead of three.
        The function is pure and its coefficients do not change within a kernel call, so a
        remembered value is the value it would compute. */
    struct RememberedAntiderivative1
    {
        std::uint64_t argumentBits = 0;
        double result = 0.0;
        bool valid = false;

        template <class F>
        double operator() (const F& f, double x) noexcept
        {
            const auto bits = std::bit_cast<std::uint64_t> (x);
            if (! valid || bits != argumentBits)
            {
                argumentBits = bits;
                result = f.antiderivative1 (x);
                valid = true;
            }
            return result;
        }
    };

    /** The first-level quotient fallback of one lane (firstLevelQuotient when the quotient is
        ill-conditioned), with F1 at the arguments x1 and u taken from the lane's memory. */
    template <int mode>
    double firstLevelFallback (double u, double x1, RememberedAntiderivative1& memory) const noexcept
    {
        const double mid = (x1 + u) * 0.5;
        if constexpr (mode == adaaSecondMidpoint)
            return fnc.antiderivative1 (mid);
        else
        {
            const double atX1 = memory (fnc, x1);
            const double atU = memory (fnc, u);
            return (atX1 + atU) / 6.0 + fnc.antiderivative1 (mid) * (2.0 / 3.0);
        }
    }

    /** The two-channel recurrence's history in vectors (channel 0 in the low lane), with each
        lane's remembered first antiderivative. */
    struct PairState
    {
        simd::Double2 x1, x2, f2x1, d1prev;
        RememberedAntiderivative1 memory[2];
    };

    void loadPair (PairState& st) const noexcept
    {
        using V = simd::Double2;
        const auto& h0 = history[0];
        const auto& h1 = history[1];
        st.x1 = V::make (h0.x1, h1.x1);
        st.x2 = V::make (h0.x2, h1.x2);
        st.f2x1 = V::make (h0.f2AtX1, h1.f2AtX1);
        st.d1prev = V::make (h0.d1, h1.d1);
    }

    void storePair (const PairState& st) noexcept
    {
        auto& h0 = history[0];
        auto& h1 = history[1];
        h0.x1 = st.x1.lo(); h1.x1 = st.x1.hi();
        h0.x2 = st.x2.lo(); h1.x2 = st.x2.hi();
        h0.f2AtX1 = st.f2x1.lo(); h1.f2AtX1 = st.f2x1.hi();
        h0.d1 = st.d1prev.lo(); h1.d1 = st.d1prev.hi();
    }

    simd::Double2 antiderivative2OfPair (simd::Double2 u) const noexcept
    {
        if constexpr (detail::HasTwoLaneAntiderivative2<Fnc>)
            return fnc.antiderivative2 (u);
        else
            return simd::Double2::make (fnc.antiderivative2 (u.lo()), fnc.antiderivative2 (u.hi()));
    }

    /** advanceRamp's refresh of the stored antiderivatives for both lanes: F2 at x1 and d1 from x1
        and x2, with the coefficients of the new step (the remembered F1 values are dropped). */
    template <int mode>
    void refreshPair (PairState& st) const noexcept
    {
        using V = simd::Double2;
        st.memory[0].valid = st.memory[1].valid = false;
        const V fx1 = antiderivative2OfPair (st.x1), fx2 = antiderivative2OfPair (st.x2);
        const V threshold = V::broadcast (1e-5);
        const V du = st.x1 - st.x2, df = fx1 - fx2;
        V d1 = df / du;
        const int ok = ((abs (du) > threshold) & (abs (df) > abs (fx1) * threshold)).bits();
        if (ok != 3)
            d1 = V::make ((ok & 1) ? d1.lo() : firstLevelFallback<mode> (st.x1.lo(), st.x2.lo(), st.memory[0]),
                          (ok & 2) ? d1.hi() : firstLevelFallback<mode> (st.x1.hi(), st.x2.hi(), st.memory[1]));
        st.f2x1 = fx1;
        st.d1prev = d1;
    }

    template <int mode>
    void processSecondOrderPair (double* left, double* right, int from, int to, double g) noexcept
    {
        PairState st;
        loadPair (st);
        pairSamples<mode> (st, left, right, from, to, g);
        storePair (st);
    }

    /** The ramp steps of run() for a stereo second-order call, with the history kept in vectors
        from step to step: each step advances the parameters, refreshes the history and processes
        its samples, as advanceRamp and processSpan do. Stops where the ramp ends or only the input
        gain is left ramping. */
    template <int mode>
    void rampStepsOfPair (double* left, double* right, int& s, long long rampSamples, int numSamples, int samplesPerStep) noexcept
    {
        PairState st;
        loadPair (st);
        do
        {
            stepParameters();
            refreshPair<mode> (st);
            pairSamples<mode> (st, left, right, s, std::min (s + samplesPerStep, numSamples), gain.current);
            s += samplesPerStep;
        } while (s < rampSamples && ! onlyGainRamps());
        storePair (st);
    }

    template <int mode>
    void pairSamples (PairState& st, double* left, double* right, int from, int to, double g,
                      const double* stepGains = nullptr, int samplesPerStep = 1) noexcept
    {
        using V = simd::Double2;
        V x1 = st.x1, x2 = st.x2, f2x1 = st.f2x1, d1prev = st.d1prev;
        V gv = V::broadcast (stepGains != nullptr ? stepGains[0] : g);
        [[maybe_unused]] int step = 0, inStep = 0;
        const V firstThreshold = V::broadcast (1e-5), secondThreshold = V::broadcast (1e-6), half = V::broadcast (0.5);
        alignas (16) double args[2 * pairChunk];
        alignas (16) double values[2 * pairChunk];

        // Variant 14: y = (q + c) / g with the 1/g and c of the sample before. The channel loop
        // shares those between the channels: channel 0's first sample takes the values from before
        // this call, every later sample (channel 1's first one too) the current ones.
        [[maybe_unused]] V outputGain = V::make (previousReciprocalGain, reciprocalGain);
        [[maybe_unused]] V outputOffsetV = V::make (previousOutputOffset, outputOffset.current);
        [[maybe_unused]] const V offsetV = V::broadcast (offset.current);

        for (int chunk = from; chunk < to; chunk += pairChunk)
        {
            const int count = std::min (pairChunk, to - chunk);
            for (int j = 0; j < count; ++j)
            {
                V u = V::make (left[chunk + j], right[chunk + j]);
                if constexpr (variant == waveShapeInputGain)
                {
                    // With stepGains, ramp step k (samplesPerStep samples from `from` on) takes
                    // the gain stepGains[k].
                    if (stepGains != nullptr && inStep == samplesPerStep)
                    {
                        inStep = 0;
                        gv = V::broadcast (stepGains[++step]);
                    }
                    ++inStep;
                    u = gv * u;
                }
                else if constexpr (variant == waveShapeGainOffset)
                    u = gv * u + offsetV;
                u.store (args + 2 * j);
            }
            if constexpr (detail::HasTwoLaneAntiderivative2<Fnc>)
            {
                for (int j = 0; j < count; ++j)
                    fnc.antiderivative2 (V::load (args + 2 * j)).store (values + 2 * j);
            }
            else
            {
                for (int k = 0; k < 2 * count; ++k)
                    values[k] = fnc.antiderivative2 (args[k]);
            }

            for (int j = 0; j < count; ++j)
            {
                const V u = V::load (args + 2 * j);
                const V fu = V::load (values + 2 * j);

                const V du = u - x1, df = fu - f2x1;
                V d1 = df / du;
                const int firstOk = ((abs (du) > firstThreshold) & (abs (df) > abs (fu) * firstThreshold)).bits();
                if (firstOk != 3)
                    d1 = V::make ((firstOk & 1) ? d1.lo() : firstLevelFallback<mode> (u.lo(), x1.lo(), st.memory[0]),
                                  (firstOk & 2) ? d1.hi() : firstLevelFallback<mode> (u.hi(), x1.hi(), st.memory[1]));

                const V halfSpan = (u - x2) * half, dd = d1 - d1prev;
                V q = dd / halfSpan;
                const int secondOk = ((abs (halfSpan) > secondThreshold) & (abs (dd) > abs (d1) * secondThreshold)).bits();
                if (secondOk != 3)
                    q = V::make ((secondOk & 1) ? q.lo() : fnc.value (mean3 (u.lo(), x1.lo(), x2.lo())),
                                 (secondOk & 2) ? q.hi() : fnc.value (mean3 (u.hi(), x1.hi(), x2.hi())));

                if constexpr (variant == waveShapeGainOffset)
                {
                    q = outputGain * (q + outputOffsetV);
                    outputGain = V::broadcast (reciprocalGain);
                    outputOffsetV = V::broadcast (outputOffset.current);
                }
                left[chunk + j] = q.lo();
                right[chunk + j] = q.hi();
                x2 = x1;
                x1 = u;
                f2x1 = fu;
                d1prev = d1;
            }
        }
        st.x1 = x1;
        st.x2 = x2;
        st.f2x1 = f2x1;
        st.d1prev = d1prev;
        if constexpr (variant == waveShapeGainOffset)
        {
            previousReciprocalGain = reciprocalGain;
            previousOutputOffset = outputOffset.current;
        }
    }
};

namespace nonlinearFunctions
{
    /** The identity; the shaper built on it only applies its input-gain ramp. */
    template <typename T>
    struct Passthrough
    {
        static T value (T x) noexcept { return x; }
        static T antiderivative1 (T x) noexcept { return x * x * T (0.5); }
        static T antiderivative2 (T x) noexcept { return x * x * x * T (1.0 / 6.0); }
    };
} // namespace nonlinearFunctions
} // namespace dvfx
