#pragma once

#include "dvfx/dsp/Simd.h"
#include "dvfx/shapers/WaveShapeRamp.h"
#include "dvfx/shapers/WideKernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <type_traits>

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

    /** Functions that are linear piece by piece and tell which piece an argument falls on:
        linearPiece(x) gives the same number for arguments on one piece and NaN where the function
        is not linear (or the piece is not known cheaply); valueOnPiece(piece, x) is the value of
        that piece's line at x. Both also take two lanes, and antiderivative2(x, piece) gives the
        pieces of two lanes with their second antiderivatives. */
    template <class Fnc>
    concept HasLinearPieces = requires (const Fnc& f, double x, simd::Double2 v, simd::Double2& piece) {
        { f.linearPiece (x) } -> std::same_as<double>;
        { f.valueOnPiece (x, x) } -> std::same_as<double>;
        { f.valueOnPiece (v, v) } -> std::same_as<simd::Double2>;
        { f.antiderivative2 (v, piece) } -> std::same_as<simd::Double2>;
    };

    /** Functions whose second antiderivative also takes two lanes (one per channel) at once. */
    template <class Fnc>
    concept HasTwoLaneAntiderivative2 = requires (const Fnc& f, simd::Double2 v) {
        { f.antiderivative2 (v) } -> std::same_as<simd::Double2>;
    };

    /** The function evaluates value of two arguments at once, each lane the scalar result bit
        for bit. */
    template <class Fnc>
    concept HasTwoLaneValue = requires (const Fnc& f, simd::Double2 v) {
        { f.value (v) } -> std::same_as<simd::Double2>;
    };

    /** A function with linear pieces that tells, for the pieces of two arguments, the lanes whose
        first-level fallback is exactly +0 (the first antiderivative is +0 on the piece). */
    template <class Fnc>
    concept HasZeroFirstLevel = HasLinearPieces<Fnc> && requires (const Fnc& f, simd::Double2 v) {
        { f.zeroFirstLevel (v, v) } -> std::same_as<simd::Double2::Mask>;
    };

    /** A function with linear pieces that tells where the second-order kernel may take it in
        the wide staircase form (wideKernels::StaircaseChunk), with the form's scale and 1/scale. */
    template <class Fnc>
    concept HasWideStaircase = HasLinearPieces<Fnc> && requires (const Fnc& f, double& a) {
        { f.wideStaircase (a, a) } -> std::same_as<bool>;
    };

    /** The function evaluates antiderivative1 of two arguments at once, each lane the scalar
        result bit for bit. */
    template <class Fnc>
    concept HasTwoLaneAntiderivative1 = requires (const Fnc& f, simd::Double2 v) {
        { f.antiderivative1 (v) } -> std::same_as<simd::Double2>;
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
        bool d1IsQuotient = false; ///< d1 came from the quotient, not from a fallback
    };

    Fnc fnc;
    int rampRemaining = 0;
    int rampLength = 1000;
    double invRampLength = 0.001;
    bool dirty = true;
    /** The second-order kernels take both channels of a stereo call at once (false: one channel
        after the other; the results are the same bit for bit, the tests compare the two). */
    bool channelsTogether = true;
    /** The stereo second-order kernel, and the plain kernel at one sample per step, take the ramp
        steps of a function that builds several steps' coefficients at once in batches (false:
        step by step; the results are the same bit for bit, the tests compare the two). */
    bool batchRampSteps = true;
    /** The stereo second-order kernel looks for flat stretches of input (an argument equal to the
        three before it), which then cost next to nothing; set for shapes that are fed a staircase.
        The results are the same either way; the watch costs a few operations per sample. */
    bool watchFlatStretches = false;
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
    // The same for two lanes, each lane the scalar result bit for bit.
    static simd::Double2 mean3 (simd::Double2 u, simd::Double2 x1, simd::Double2 x2) noexcept
    {
        return x1 + ((u - x1) + (x2 - x1)) / simd::Double2::broadcast (3.0);
    }

    // Where f is linear over the three arguments of a second-order step and both first-level
    // values are quotients, the step's exact result is f of their mean (for f(x) = a x + b the two
    // quotients give a (u + x1 + x2) / 3 + b, in any order of the arguments); the kernels take that
    // value instead of the second quotient when all three lie on one linear piece, each at least
    // linearStepMinimum from the others (also where the signal turns between them, at its peaks).
    // Only there: the quotient's rounding error, about 8 eps |F2| / (|u - x1| |u - x2| / 2) with
    // the closest pair, is then below about 5e-8 |F2|, so the outputs differ from the quotient's
    // by less than that (far below -120 dB); closer arguments keep the quotient and its fallbacks.
    // On a flat step the output is then the step's value exactly, so that a clip behind it sees a
    // constant.
    static constexpr double linearStepMinimum = 2e-4;

    static bool linearStep (double pieceU, double pieceX1, double pieceX2, double du, double dPrev, double halfSpan) noexcept
    {
        return pieceU == pieceX1 && pieceX1 == pieceX2 // a NaN (no piece) is equal to nothing
               && std::fabs (du) >= linearStepMinimum && std::fabs (dPrev) >= linearStepMinimum
               && std::fabs (halfSpan) >= linearStepMinimum * 0.5;
    }

    double pieceOf (double x) const noexcept
    {
        if constexpr (detail::HasLinearPieces<Fnc>)
            return fnc.linearPiece (x);
        else
            return 0.0;
    }

    double onPiece (double piece, double x) const noexcept
    {
        if constexpr (detail::HasLinearPieces<Fnc>)
            return fnc.valueOnPiece (piece, x);
        else
            return fnc.value (x);
    }

    /** The value on the pieces of two lanes whose three arguments lie on one linear piece with
        quotients on both sides, at the mean of the arguments, where the function tells it without
        the mean (valueOnSharedPiece); false where it cannot (y untouched). It is the value at the
        mean, bit for bit. */
    template <class F, class V>
    static DVFX_ALWAYS_INLINE bool valueOnSharedPiece (const F& f, V piece, V& y) noexcept
    {
        if constexpr (requires { { f.valueOnSharedPiece (piece, y) } -> std::same_as<bool>; })
            return f.valueOnSharedPiece (piece, y);
        else
            return false;
    }

    static bool firstLevelIsQuotient (double u, double fu, double x1, double fx1) noexcept
    {
        return std::fabs (u - x1) > 1e-5 && std::fabs (fu - fx1) > std::fabs (fu) * 1e-5;
    }

    template <int mode>
    double firstLevelQuotient (double u, double fu, double x1, double fx1) const noexcept
    {
        if (firstLevelIsQuotient (u, fu, x1, fx1))
            return (fu - fx1) / (u - x1);
        const double mid = (x1 + u) * 0.5;
        if constexpr (mode == adaaSecondMidpoint)
            return fnc.antiderivative1 (mid);
        else
            return (fnc.antiderivative1 (x1) + fnc.antiderivative1 (u)) / 6.0 + fnc.antiderivative1 (mid) * (2.0 / 3.0);
    }

    /** The parameter part of one ramp step: parameters, coefficients (unless the caller builds
        them itself), built-in ramps. */
    template <bool withCoefficients = true>
    DVFX_ALWAYS_INLINE void stepParameters() noexcept
    {
        const bool last = (rampRemaining == 1);
        if constexpr (numParams >= listMovingFrom)
        {
            // A ramp's first step (and its last, the snap to the targets) steps every parameter
            // and lists those with a non-zero increment; the steps between step only the listed
            // ones. The others' zero increment, added once, changes no bit when added again (only
            // a -0 turns into +0, and that happened at the first step).
            if (last || rampRemaining == rampLength || numMoving < 0)
            {
                numMoving = 0;
                for (int i = 0; i < numParams; ++i)
                {
                    fnc.params[i].step (last);
                    movingParams[numMoving] = i;
                    numMoving += fnc.params[i].increment != 0.0 ? 1 : 0;
                }
                if (last)
                    numMoving = -1;
            }
            else
                for (int k = 0; k < numMoving; ++k)
                    fnc.params[movingParams[k]].step (false);
        }
        else if constexpr (numParams > 0)
            for (int i = 0; i < numParams; ++i)
                fnc.params[i].step (last);
        if constexpr (withCoefficients)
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
                const double atX2 = fnc.antiderivative2 (h.x2);
                h.d1 = firstLevelQuotient<mode> (h.x1, h.f2AtX1, h.x2, atX2);
                h.d1IsQuotient = firstLevelIsQuotient (h.x1, h.f2AtX1, h.x2, atX2);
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
    // bit for bit the same. It follows a full step of the same run, which already added the
    // parameters' zero increments; adding them again changes no bit (only a -0 turns into +0, and
    // that happened at the first addition), so only the last step's snap to the target is left.
    void advanceGainOnly() noexcept
    {
        const bool last = (rampRemaining == 1);
        if constexpr (numParams > 0)
            if (last)
                for (int i = 0; i < numParams; ++i)
                    fnc.params[i].snap();
        if constexpr (variant == waveShapeInputGain)
            gain.step (last);
        --rampRemaining;
    }

    static constexpr int maxGainSteps = 64;

    /** Functions with this many parameters or more step only the moving ones (stepParameters);
        their list holds for the ramp whose first step made it (-1: none). */
    static constexpr int listMovingFrom = 8;
    int movingParams[static_cast<size_t> (numParams > 0 ? numParams : 1)] {};
    int numMoving = -1;

    /** Results of a fallback at recently seen arguments of one lane, for a shape fed a staircase,
        whose few levels come back again and again: a small table by the argument's bits (each
        entry holds the result for exactly those bits). */
    struct LevelResults
    {
        static constexpr int size = 16;
        std::uint64_t key[size];
        double result[size];
        unsigned valid = 0;

        static int slot (std::uint64_t bits) noexcept { return (int) ((bits * 0x9E3779B97F4A7C15ull) >> 60); }

        bool find (double x, double& r) const noexcept
        {
            const auto bits = std::bit_cast<std::uint64_t> (x);
            const int s = slot (bits);
            if (((valid >> s) & 1u) == 0 || key[s] != bits)
                return false;
            r = result[s];
            return true;
        }

        void put (double x, double r) noexcept
        {
            const auto bits = std::bit_cast<std::uint64_t> (x);
            const int s = slot (bits);
            key[s] = bits;
            result[s] = r;
            valid |= 1u << s;
        }
    };

    /** Per lane: the first-level fallback at u = x1 by u, and f at the mean of three equal
        arguments by the mean. */
    LevelResults firstLevelResults[2], secondLevelResults[2];
    /** The function's bytes and the kernel mode the tables hold results for: the results are
        those of this function in this mode, and the tables are dropped when either changes. */
    alignas (Fnc) unsigned char levelResultsFnc[sizeof (Fnc)] {};
    int levelResultsMode = -1;

    template <int mode>
    void checkLevelResults() noexcept
    {
        static_assert (std::is_trivially_copyable_v<Fnc>);
        if (levelResultsMode == mode && std::memcmp (levelResultsFnc, &fnc, sizeof (Fnc)) == 0)
            return;
        std::memcpy (levelResultsFnc, &fnc, sizeof (Fnc));
        levelResultsMode = mode;
        for (auto* t : { firstLevelResults, secondLevelResults })
            t[0].valid = t[1].valid = 0;
    }

    /** The stored antiderivatives stay valid through ramp steps: the function has no parameters
        and only the built-in gain, offset and output offset ramp, which act outside it. */
    static constexpr bool historyOutlivesSteps = numParams == 0 && variant == waveShapeGainOffset;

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
                    if (channels == 2 && data != nullptr && numChannels == 2 && channelsTogether)
                    {
                        rampStepsOfPair<mode> (data[0], data[1], s, rampSamples, numSamples, samplesPerStep);
                        continue;
                    }
                }
                if constexpr (mode == adaaNone && variant == waveShapePlain && requires { typename Fnc::PlainStepBatch; })
                {
                    if (data != nullptr && samplesPerStep == 1 && batchRampSteps && fnc.batchesPlainSteps())
                    {
                        plainStepBatch (data, numChannels, s, rampSamples);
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

    /** The parameter part of the ramp steps of a batch: steps as stepParameters<false> takes them,
        one after the other, while the step loop would go on (up to the batch's maxSteps, the ramp's
        end in the block, or only the gain left ramping), each step's parameters recorded by the
        function as those of its step k. Returns the number of steps; s moves past them.
        A step between a ramp's first and last steps the listed moving parameters alone; a run of
        them is taken with the values in a local array, recorded into the function's row of each
        parameter (where it records step k's value at [k]) and stored back at the end. The moving
        parameters' additions are the same, in the same order, so every recorded value has the
        bits step by step gives. During such a run the loop
        would not stop for onlyGainRamps(): a moving parameter's increment is not zero, and without
        one nothing changes from the step before, after which the loop went on. */
    template <class Batch>
    int stepBatchParameters (Batch& batch, int& s, long long rampSamples, int samplesPerStep) noexcept
    {
        int numSteps = 0;
        do
        {
            if constexpr (variant == waveShapePlain && numParams >= listMovingFrom && requires (Batch& b) { fnc.rowOfParameter (b, 0); })
            {
                if (rampRemaining > 1 && rampRemaining != rampLength && numMoving >= 0)
                {
                    const long long stepsToRampEnd = (rampSamples - s + samplesPerStep - 1) / samplesPerStep;
                    const int m = (int) std::min<long long> ({ (long long) (Batch::maxSteps - numSteps), (long long) (rampRemaining - 1), stepsToRampEnd });
                    // Every parameter steps, all of them side by side: a parameter off the list
                    // has a zero increment, and its value is no -0 after the ramp's first step
                    // added that increment, so adding it again changes no bit.
                    if constexpr (requires { fnc.stepCoordinates (batch, 0, 1); })
                        fnc.stepCoordinates (batch, numSteps, m); // the same additions, recorded by the function
                    else
                    {
                        constexpr auto n = static_cast<size_t> (numParams);
                        double current[n], increment[n];
                        double* rows[n];
                        for (int i = 0; i < numParams; ++i)
                        {
                            current[i] = fnc.params[i].current;
                            increment[i] = fnc.params[i].increment;
                            rows[i] = fnc.rowOfParameter (batch, i) + numSteps;
                        }
                        for (int k = 0; k < m; ++k)
                            for (int i = 0; i < numParams; ++i)
                            {
                                current[i] += increment[i];
                                rows[i][k] = current[i];
                            }
                        for (int i = 0; i < numParams; ++i)
                            fnc.params[i].current = current[i];
                    }
                    rampRemaining -= m;
                    numSteps += m;
                    s += m * samplesPerStep;
                    continue;
                }
            }
            stepParameters<false>();
            fnc.recordStep (batch, numSteps++);
            s += samplesPerStep;
        } while (numSteps < Batch::maxSteps && s < rampSamples && ! onlyGainRamps());
        return numSteps;
    }

    /** Up to PlainStepBatch::maxSteps ramp steps of one sample each of the plain kernel at once:
        the parameters step as advanceRamp steps them, one step after the other, while the loop in
        run would go on; the function evaluates each step's sample with that step's curve; then it
        builds its coefficients once, from the last step's parameters, which is what the last
        step's own build gives (the build depends on the parameters alone, and every table a step
        builds the next one builds again), unless another batch follows in the same run. */
    void plainStepBatch (double* const* data, int numChannels, int& s, long long rampSamples) noexcept
    {
        typename Fnc::PlainStepBatch batch;
        const int from = s;
        const int numSteps = stepBatchParameters (batch, s, rampSamples, 1);
        fnc.valuesOfSteps (batch, numSteps, data, numChannels, from);
        // Where the run's loop takes another batch next, that batch reads no coefficients and leaves
        // those of its own last step: only the last batch of a run builds them.
        if (s >= rampSamples || onlyGainRamps())
            updateFunction();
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
            if (channels == 2 && numChannels == 2 && channelsTogether)
            {
                PairState st;
                loadPair (st);
                pairSamplesOf<mode> (st, data[0], data[1], from, to, gain.current, stepGains, samplesPerStep);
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
            if (channels == 2 && numChannels == 2 && channelsTogether)
            {
                processSecondOrderPair<mode> (data[0], data[1], from, to, g);
                return;
            }
        }
        if constexpr (mode == adaaNone && variant == waveShapeInputGain && requires (double* p) { fnc.valuesWithGain (p, 1, 1.0); })
        {
            // A function with a form for a whole run of plain values takes each channel's span at once.
            for (int c = 0; c < numChannels; ++c)
                fnc.valuesWithGain (data[c] + from, to - from, g);
            return;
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
                [[maybe_unused]] double piece1 = pieceOf (x1), piece2 = pieceOf (x2), piece = 0.0;
                [[maybe_unused]] bool previousQuotient = h.d1IsQuotient;
                for (int i = from; i < to; ++i)
                {
                    const double u = argument (x[i]);
                    const double fu = fnc.antiderivative2 (u);
                    const double d1 = firstLevelQuotient<mode> (u, fu, x1, f2x1);
                    const double halfSpan = (u - x2) * 0.5;
                    double q;
                    bool onePiece = false;
                    if constexpr (detail::HasLinearPieces<Fnc>)
                    {
                        piece = pieceOf (u);
                        const bool quotient = firstLevelIsQuotient (u, fu, x1, f2x1);
                        onePiece = quotient && previousQuotient && linearStep (piece, piece1, piece2, u - x1, x1 - x2, halfSpan);
                        previousQuotient = quotient;
                        piece2 = piece1;
                        piece1 = piece;
                    }
                    if (onePiece)
                        q = onPiece (piece, mean3 (u, x1, x2));
                    else if (std::fabs (halfSpan) > 1e-6 && std::fabs (d1 - d1prev) > std::fabs (d1) * 1e-6)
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
                if constexpr (detail::HasLinearPieces<Fnc>)
                    h.d1IsQuotient = previousQuotient;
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
    //
    // A flat stretch costs next to nothing: when a lane's argument equals the three before it (bit
    // for bit), the sample before had the same arguments in that lane, so both fallbacks gave the
    // same values then as they would now, and the lane takes its output of the sample before (the
    // other lane's fallbacks skip it). Its second antiderivative is that of the sample before.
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
        ill-conditioned), with F1 at the arguments x1 and u taken from the lane's memory, and at the
        midpoint too when it is the remembered argument. */
    template <int mode>
    double firstLevelFallback (double u, double x1, RememberedAntiderivative1& memory) const noexcept
    {
        const double mid = (x1 + u) * 0.5;
        const auto atMid = [&] {
            if (memory.valid && std::bit_cast<std::uint64_t> (mid) == memory.argumentBits)
                return memory.result;
            return fnc.antiderivative1 (mid);
        };
        if constexpr (mode == adaaSecondMidpoint)
            return atMid();
        else
        {
            const double atX1 = memory (fnc, x1);
            const double atU = memory (fnc, u);
            return (atX1 + atU) / 6.0 + atMid() * (2.0 / 3.0);
        }
    }

    /** The two-channel recurrence's history in vectors (channel 0 in the low lane), with each
        lane's remembered first antiderivative. */
    struct PairState
    {
        using V = simd::Double2;
        using Mask = typename V::Mask;

        V x1, x2, f2x1, d1prev;
        V x3 = V::broadcast (0.0);       ///< the argument before x2
        V qPrev = V::broadcast (0.0);    ///< the output of the sample before (before variant 14's scaling)
        Mask qPrevValid = Mask::none();  ///< qPrev and x3 belong to the present coefficients
        V piece1 = V::broadcast (0.0), piece2 = V::broadcast (0.0); ///< linear pieces of x1 and x2
        Mask quotient1 = Mask::none();   ///< d1prev came from the quotient
        RememberedAntiderivative1 memory[2];
    };

    static typename PairState::Mask maskOf (bool lo, bool hi) noexcept
    {
        using V = simd::Double2;
        return V::make (lo ? 1.0 : 0.0, hi ? 1.0 : 0.0) > V::broadcast (0.5);
    }

    void loadPieces (PairState& st) const noexcept
    {
        if constexpr (detail::HasLinearPieces<Fnc>)
        {
            st.piece1 = simd::Double2::make (pieceOf (st.x1.lo()), pieceOf (st.x1.hi()));
            st.piece2 = simd::Double2::make (pieceOf (st.x2.lo()), pieceOf (st.x2.hi()));
        }
    }

    void loadPair (PairState& st) const noexcept
    {
        using V = simd::Double2;
        const auto& h0 = history[0];
        const auto& h1 = history[1];
        st.x1 = V::make (h0.x1, h1.x1);
        st.x2 = V::make (h0.x2, h1.x2);
        st.f2x1 = V::make (h0.f2AtX1, h1.f2AtX1);
        st.d1prev = V::make (h0.d1, h1.d1);
        st.quotient1 = maskOf (h0.d1IsQuotient, h1.d1IsQuotient);
        loadPieces (st);
    }

    void storePair (const PairState& st) noexcept
    {
        auto& h0 = history[0];
        auto& h1 = history[1];
        h0.x1 = st.x1.lo(); h1.x1 = st.x1.hi();
        h0.x2 = st.x2.lo(); h1.x2 = st.x2.hi();
        h0.f2AtX1 = st.f2x1.lo(); h1.f2AtX1 = st.f2x1.hi();
        h0.d1 = st.d1prev.lo(); h1.d1 = st.d1prev.hi();
        const int q = st.quotient1.bits();
        h0.d1IsQuotient = (q & 1) != 0;
        h1.d1IsQuotient = (q & 2) != 0;
    }

    DVFX_ALWAYS_INLINE simd::Double2 antiderivative2OfPair (simd::Double2 u) const noexcept { return antiderivative2OfPair (fnc, u); }

    static DVFX_ALWAYS_INLINE simd::Double2 antiderivative2OfPair (const Fnc& f, simd::Double2 u) noexcept
    {
        if constexpr (detail::HasTwoLaneAntiderivative2<Fnc>)
            return f.antiderivative2 (u);
        else
            return simd::Double2::make (f.antiderivative2 (u.lo()), f.antiderivative2 (u.hi()));
    }

    /** The function as the sample loops use it: a copy when it is small. The loops store samples
        through double pointers, which for all the compiler knows may point into the function's
        coefficients; a copy of its own it can keep in registers instead of loading and broadcasting
        every coefficient again at every sample. The copy has the same values, so the results are
        the same bits. A larger function is used in place: copying it at every call (a ramp step
        calls for a few samples) costs more than the loads it saves. */
    using LoopFnc = std::conditional_t<(sizeof (Fnc) <= 256), const Fnc, const Fnc&>;

    /** The lanes of d1 whose first-level quotient is ill-conditioned (ok: the lanes that are
        not), by the fallback. Out of the recurrence's loop. */
    template <int mode>
    DVFX_NOINLINE simd::Double2 firstLevelFallbackPair (simd::Double2 d1, int ok, simd::Double2 u, simd::Double2 x1, PairState& st) const noexcept
    {
        if constexpr (detail::HasTwoLaneAntiderivative1<Fnc>)
        {
            // Both lanes' fallbacks with the two-lane first antiderivative, in firstLevelFallback's
            // operations (the function is pure: a value it remembers is the one computed here).
            using V = simd::Double2;
            const V mid = (x1 + u) * V::broadcast (0.5);
            V fallback;
            if constexpr (mode == adaaSecondMidpoint)
                fallback = fnc.antiderivative1 (mid);
            else
                fallback = (fnc.antiderivative1 (x1) + fnc.antiderivative1 (u)) / V::broadcast (6.0) + fnc.antiderivative1 (mid) * V::broadcast (2.0 / 3.0);
            return V::make ((ok & 1) ? d1.lo() : fallback.lo(), (ok & 2) ? d1.hi() : fallback.hi());
        }
        return simd::Double2::make ((ok & 1) ? d1.lo() : firstLevelFallback<mode> (u.lo(), x1.lo(), st.memory[0]),
                                    (ok & 2) ? d1.hi() : firstLevelFallback<mode> (u.hi(), x1.hi(), st.memory[1]));
    }

    /** The lanes of q whose second-level quotient is ill-conditioned, by f at the mean. */
    DVFX_NOINLINE simd::Double2 secondLevelFallbackPair (simd::Double2 q, int ok, simd::Double2 u, simd::Double2 x1, simd::Double2 x2) const noexcept
    {
        if constexpr (detail::HasTwoLaneValue<Fnc>)
        {
            // Both lanes' means, and f of both at once.
            using V = simd::Double2;
            const V fallback = fnc.value (mean3 (u, x1, x2));
            return V::make ((ok & 1) ? q.lo() : fallback.lo(), (ok & 2) ? q.hi() : fallback.hi());
        }
        return simd::Double2::make ((ok & 1) ? q.lo() : fnc.value (mean3 (u.lo(), x1.lo(), x2.lo())),
                                    (ok & 2) ? q.hi() : fnc.value (mean3 (u.hi(), x1.hi(), x2.hi())));
    }

    /** advanceRamp's refresh of the stored antiderivatives for both lanes: F2 at x1 and d1 from x1
        and x2, with the coefficients of the new step (the remembered values are dropped). */
    template <int mode>
    void refreshPair (PairState& st) noexcept
    {
        using V = simd::Double2;
        V fx1, fx2;
        if constexpr (detail::HasLinearPieces<Fnc>)
        {
            // The pieces move with the coefficients; the two-lane evaluation gives them.
            fx1 = fnc.antiderivative2 (st.x1, st.piece1);
            fx2 = fnc.antiderivative2 (st.x2, st.piece2);
        }
        else
        {
            fx1 = antiderivative2OfPair (st.x1);
            fx2 = antiderivative2OfPair (st.x2);
        }
        refreshPairFrom<mode> (st, fx1, fx2);
    }

    /** refreshPair with the second antiderivatives at x1 and x2 given. */
    template <int mode>
    void refreshPairFrom (PairState& st, simd::Double2 fx1, simd::Double2 fx2) noexcept
    {
        using V = simd::Double2;
        st.memory[0].valid = st.memory[1].valid = false;
        st.qPrevValid = PairState::Mask::none();
        const V threshold = V::broadcast (1e-5);
        const V du = st.x1 - st.x2, df = fx1 - fx2;
        V d1 = df / du;
        const auto okMask = (abs (du) > threshold) & (abs (df) > abs (fx1) * threshold);
        int ok = okMask.bits();
        if constexpr (detail::HasZeroFirstLevel<Fnc>)
        {
            const auto zero = fnc.zeroFirstLevel (st.piece1, st.piece2);
            d1 = select (zero, V::broadcast (0.0), d1);
            ok |= zero.bits();
        }
        if (ok != 3)
        {
            tablesForFallbacks();
            d1 = firstLevelFallbackPair<mode> (d1, ok, st.x1, st.x2, st);
        }
        st.f2x1 = fx1;
        st.d1prev = d1;
        st.quotient1 = okMask;
    }

    template <int mode>
    void processSecondOrderPair (double* left, double* right, int from, int to, double g) noexcept
    {
        PairState st;
        loadPair (st);
        pairSamplesOf<mode> (st, left, right, from, to, g);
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
        if constexpr (historyOutlivesSteps)
        {
            // A function without parameters of its own (variant 14: only g, b and c ramp) stays the
            // same from step to step, and the history holds its arguments u, not the inputs. The
            // refresh does not depend on the ramps; after the first one, which brings a history from
            // elsewhere to the kernel's form, it would compute F2 at x1 and x2 and the quotient d1
            // from the arguments and with the operations the kernel used for them, so it would give
            // back what st holds. The steps then run in batches, each sample with its step's g, b,
            // 1/g and c, as one call per step would take them.
            refreshPair<mode> (st);
            while (s < rampSamples)
            {
                GainOffsetSteps steps;
                const int from = s;
                int n = 0;
                while (s < rampSamples && n < maxGainSteps)
                {
                    stepParameters();
                    steps.set (n++, gain.current, offset.current, reciprocalGain, outputOffset.current);
                    s += samplesPerStep;
                }
                steps.set (n, gain.current, offset.current, reciprocalGain, outputOffset.current);
                pairSamplesOf<mode> (st, left, right, from, std::min (s, numSamples), steps.gain[0], nullptr, samplesPerStep, &steps);
            }
        }
        else
        {
            do
            {
                if constexpr (variant == waveShapePlain && requires (typename Fnc::StepBatch& b) { fnc.buildStepTables (b, 1); })
                {
                    if (batchRampSteps && ! watchFlatStretches && fnc.batchesRampSteps (samplesPerStep))
                    {
                        rampStepBatchOfPair<mode> (st, left, right, s, rampSamples, numSamples, samplesPerStep);
                        continue;
                    }
                }
                if constexpr (variant == waveShapePlain && detail::HasWideStaircase<Fnc>)
                {
                    double scale, invScale;
                    if (batchRampSteps && ! watchFlatStretches && samplesPerStep <= maxStaircaseStepSamples && wideKernels::available()
                        && wideKernels::eightLanes && fnc.wideStaircase (scale, invScale))
                    {
                        rampStaircaseStepsOfPair<mode> (st, left, right, s, rampSamples, numSamples, samplesPerStep);
                        continue;
                    }
                }
                stepParameters();
                refreshPair<mode> (st);
                pairSamplesOf<mode> (st, left, right, s, std::min (s + samplesPerStep, numSamples), gain.current);
                s += samplesPerStep;
            } while (s < rampSamples && ! onlyGainRamps());
        }
        storePair (st);
    }

    /** The groups of four argument pairs a batched ramp step of samplesPerStep samples takes:
        its two arguments before, then its samples. */
    static constexpr int groupsOfStep (int samplesPerStep) noexcept { return (samplesPerStep + 2 + 3) / 4; }

    /** The arguments of numSteps ramp steps from `from` on, per step in groupsOfStep groups of four
        pairs from args + 8 groupsOfStep k on: x2 and x1 of its refresh, then its samples (the
        pairs past them are zeros). used (when given): the pairs of step k in use. */
    static void layOutSteps (const PairState& st, double* args, const double* left, const double* right, int from, int numSteps,
                             int samplesPerStep, int numSamples, int* used) noexcept
    {
        using V = simd::Double2;
        const int groupsPerStep = groupsOfStep (samplesPerStep);
        V before = st.x2, last = st.x1;
        for (int k = 0; k < numSteps; ++k)
        {
            double* a = args + 8 * groupsPerStep * k;
            const int start = from + k * samplesPerStep, end = std::min (start + samplesPerStep, numSamples);
            before.store (a);
            last.store (a + 2);
            int j = 2;
            for (int i = start; i < end; ++i, ++j)
            {
                before = last;
                last = V::make (left[i], right[i]);
                last.store (a + 2 * j);
            }
            if (used != nullptr)
                used[k] = j;
            for (; j < 4 * groupsPerStep; ++j)
                V::broadcast (0.0).store (a + 2 * j);
        }
    }

    /** The ramp steps a pure staircase takes in the eight-lane passes at once (its step count
        gliding moves only its scale), for steps of at most this many samples; longer ones take
        the passes over each step's own samples. */
    static constexpr int maxStaircaseStepSamples = 8;

    /** Up to StaircaseSteps::maxSteps ramp steps of rampStepsOfPair for a pure staircase at once:
        the parameters step as there, one step after the other, while the loop there would go on
        and the function stays a pure staircase; then the eight-lane passes take every step's
        refresh (its two arguments before, with its scale) and samples together, each step's
        fallbacks with its own coefficients in between, as one step at a time does. A step whose
        function is no pure staircase (its parameters stepped already) and a batch the passes do
        not take (a lane beyond the steps) go one step at a time, each with its coefficients. */
    template <int mode>
    void rampStaircaseStepsOfPair (PairState& st, double* left, double* right, int& s, long long rampSamples, int numSamples, int samplesPerStep) noexcept
    {
        using V = simd::Double2;
        using Batch = wideKernels::StaircaseSteps;
        const int groupsPerStep = groupsOfStep (samplesPerStep);
        const int maxSteps = std::min (Batch::maxSteps, Batch::maxGroups / groupsPerStep);
        Batch c;
        // Each step's parameter values: its coefficients follow from them (updateCoefficients).
        double stepValues[Batch::maxSteps][static_cast<size_t> (numParams > 0 ? numParams : 1)];
        const int from = s;
        int numSteps = 0;
        bool steppedAlone = false; // the last step stepped is no pure staircase
        do
        {
            stepParameters();
            if (! fnc.wideStaircase (c.scale[numSteps], c.invScale[numSteps]))
            {
                steppedAlone = true;
                break;
            }
            for (int i = 0; i < numParams; ++i)
                stepValues[numSteps][i] = fnc.params[i].current;
            ++numSteps;
            s += samplesPerStep;
        } while (numSteps < maxSteps && s < rampSamples && ! onlyGainRamps());

        // The function as the stepping left it, kept (as bytes) once a step's coefficients replace it.
        static_assert (std::is_trivially_copyable_v<Fnc>);
        alignas (Fnc) unsigned char stepped[sizeof (Fnc)];
        bool replaced = false;
        int stepInUse = steppedAlone ? -1 : numSteps - 1; // the step whose coefficients fnc holds
        const auto useStep = [&] (int k) {
            if (k == stepInUse)
                return;
            if (! replaced)
                std::memcpy (stepped, &fnc, sizeof (Fnc));
            replaced = true;
            stepInUse = k;
            for (int i = 0; i < numParams; ++i)
                fnc.params[i].current = stepValues[k][i];
            updateFunction();
        };
        const auto stepStart = [&] (int k) { return from + k * samplesPerStep; };
        if (numSteps > 0)
        {
            layOutSteps (st, c.u, left, right, from, numSteps, samplesPerStep, numSamples, c.used);
            c.firstThreshold = 1e-5;
            c.secondThreshold = 1e-6;
            c.linearMinimum = linearStepMinimum;
            if (wideKernels::staircaseStepsFirstPass (c, numSteps, groupsPerStep))
            {
                const int numGroups = numSteps * groupsPerStep;
                for (int g = 0; g < numGroups; ++g)
                    if (c.firstDone[g] != 0xFF)
                    {
                        useStep (g / groupsPerStep);
                        for (int j = 4 * g; j < 4 * g + 4; ++j)
                            if (const int done = laneBits (c.firstDone, j); done != 3)
                                firstLevelFallbackPair<mode> (V::load (c.d1 + 2 * j), done, V::load (c.u + 2 * j), V::load (c.u + 2 * j - 2), st).store (c.d1 + 2 * j);
                    }
                wideKernels::staircaseStepsSecondPass (c, numSteps, groupsPerStep);
                for (int g = 0; g < numGroups; ++g)
                    if (c.secondDone[g] != 0xFF)
                    {
                        useStep (g / groupsPerStep);
                        for (int j = 4 * g; j < 4 * g + 4; ++j)
                            if (const int done = laneBits (c.secondDone, j); done != 3)
                                secondLevelFallbackPair (V::load (c.q + 2 * j), done, V::load (c.u + 2 * j), V::load (c.u + 2 * j - 2), V::load (c.u + 2 * j - 4))
                                    .store (c.q + 2 * j);
                    }
                for (int k = 0; k < numSteps; ++k)
                {
                    const double* q = c.q + 8 * groupsPerStep * k + 4;
                    for (int i = stepStart (k), j = 0; j < c.used[k] - 2; ++i, ++j)
                    {
                        left[i] = q[2 * j];
                        right[i] = q[2 * j + 1];
                    }
                }
                // The history as the last step leaves it, with its refresh's marks.
                const int at = 4 * groupsPerStep * (numSteps - 1) + c.used[numSteps - 1] - 1;
                st.x1 = V::load (c.u + 2 * at);
                st.x2 = V::load (c.u + 2 * at - 2);
                st.piece1 = V::load (c.piece + 2 * at);
                st.piece2 = V::load (c.piece + 2 * at - 2);
                st.f2x1 = V::load (c.f2 + 2 * at);
                st.d1prev = V::load (c.d1 + 2 * at);
                const int quotient = laneBits (c.firstQuotient, at);
                st.quotient1 = maskOf ((quotient & 1) != 0, (quotient & 2) != 0);
                st.memory[0].valid = st.memory[1].valid = false;
                st.qPrevValid = PairState::Mask::none();
            }
            else
                for (int k = 0; k < numSteps; ++k)
                {
                    useStep (k);
                    refreshPair<mode> (st);
                    pairSamplesOf<mode> (st, left, right, stepStart (k), std::min (stepStart (k) + samplesPerStep, numSamples), gain.current);
                }
            if (replaced)
                std::memcpy (&fnc, stepped, sizeof (Fnc));
        }
        if (steppedAlone)
        {
            refreshPair<mode> (st);
            pairSamplesOf<mode> (st, left, right, s, std::min (s + samplesPerStep, numSamples), gain.current);
            s += samplesPerStep;
        }
    }

    /** The lanes of sample j (two bits) in lane bits of four samples each. */
    static int laneBits (const unsigned char* groups, int j) noexcept { return (groups[j >> 2] >> (2 * (j & 3))) & 3; }

    /** Up to StepBatch::maxSteps ramp steps of rampStepsOfPair at once: the parameters step as
        there, one step after the other, while the loop there would go on; then the function builds
        the coefficients of all of them together and evaluates the second antiderivatives of every
        step's refresh (at x1 and x2) and samples with its step's coefficients. Each step then
        takes its coefficients, refreshes the history and runs the recurrence over its samples,
        as one step at a time does; every value is the one the step would compute. */
    template <int mode>
    void rampStepBatchOfPair (PairState& st, double* left, double* right, int& s, long long rampSamples, int numSamples, int samplesPerStep) noexcept
    {
        using V = simd::Double2;
        using Batch = typename Fnc::StepBatch;
        Batch batch;
        const int from = s;
        const int numSteps = stepBatchParameters (batch, s, rampSamples, samplesPerStep);
        fnc.buildStepTables (batch, numSteps);

        const int groupsPerStep = groupsOfStep (samplesPerStep), stride = 8 * groupsPerStep;
        layOutSteps (st, batch.args, left, right, from, numSteps, samplesPerStep, numSamples, nullptr);
        fnc.antiderivative2OfSteps (batch, numSteps, groupsPerStep);

        // Only the fallbacks read the function's tables: a step's are copied there when one of
        // its fallbacks runs, and the last step's at the end.
        if constexpr (! detail::HasLinearPieces<Fnc>)
        {
            quotientsOfStepBatch<mode> (st, batch, left, right, from, numSteps, samplesPerStep, numSamples);
        }
        else
        {
            for (int k = 0; k < numSteps; ++k)
            {
                const int at = stride * k;
                const int start = from + k * samplesPerStep, end = std::min (start + samplesPerStep, numSamples);
                pendingTables = { &batch, k };
                refreshPairFrom<mode> (st, V::load (batch.values + at + 2), V::load (batch.values + at));
                pairSamplesOf<mode> (st, left, right, start, end, gain.current, nullptr, 1, nullptr, batch.args + at + 4, batch.values + at + 4);
            }
        }
        tablesForFallbacks();
    }

    /** The recurrence of rampStepBatchOfPair's steps from their arguments and second
        antiderivatives: the first-level quotients of every step's refresh (its second place, from
        the two arguments before) and samples in eight lanes, each step's first-level fallbacks in
        the order the step takes them (its remembered antiderivatives dropped at its refresh), then
        the second-level quotients the same way, which the outputs are. Each quotient, check and
        fallback is the one refreshPairFrom and pairSamples compute for it, with the same operands;
        the history ends as they leave it. For a function without linear pieces (no flat-stretch
        watch, no input gain). */
    template <int mode, class Batch>
    void quotientsOfStepBatch (PairState& st, Batch& batch, double* left, double* right, int from, int numSteps, int samplesPerStep,
                               int numSamples) noexcept
    {
        using V = simd::Double2;
        const int groupsPerStep = groupsOfStep (samplesPerStep), pairsPerStep = 4 * groupsPerStep;
        // The places of step k in use: its two arguments before, then its samples.
        const auto placesOf = [&] (int k) { return std::min (samplesPerStep, numSamples - (from + k * samplesPerStep)) + 2; };
        const int places = samplesPerStep + 2, lastPlaces = placesOf (numSteps - 1);
        if (wideKernels::stepFirstQuotients (batch.args, batch.values, batch.d1, batch.firstOk, 1e-5, numSteps, groupsPerStep, places, lastPlaces))
            st.memory[0].valid = st.memory[1].valid = false; // as every step's refresh leaves them, no fallback following
        else
            for (int k = 0; k < numSteps; ++k)
            {
                st.memory[0].valid = st.memory[1].valid = false;
                pendingTables = { &batch, k };
                for (int j = pairsPerStep * k + 1, end = pairsPerStep * k + placesOf (k); j < end; ++j)
                    if (const int ok = laneBits (batch.firstOk, j); ok != 3)
                    {
                        tablesForFallbacks();
                        firstLevelFallbackPair<mode> (V::load (batch.d1 + 2 * j), ok, V::load (batch.args + 2 * j), V::load (batch.args + 2 * j - 2), st)
                            .store (batch.d1 + 2 * j);
                    }
            }
        if (! wideKernels::stepSecondQuotients (batch.args, batch.d1, batch.q, batch.secondOk, 1e-6, numSteps, groupsPerStep, places, lastPlaces))
            for (int k = 0; k < numSteps; ++k)
            {
                pendingTables = { &batch, k };
                for (int j = pairsPerStep * k + 2, end = pairsPerStep * k + placesOf (k); j < end; ++j)
                    if (const int ok = laneBits (batch.secondOk, j); ok != 3)
                    {
                        tablesForFallbacks();
                        secondLevelFallbackPair (V::load (batch.q + 2 * j), ok, V::load (batch.args + 2 * j), V::load (batch.args + 2 * j - 2),
                                                 V::load (batch.args + 2 * j - 4))
                            .store (batch.q + 2 * j);
                    }
            }
        for (int k = 0; k < numSteps; ++k)
        {
            const double* q = batch.q + 2 * (pairsPerStep * k + 2);
            for (int i = from + k * samplesPerStep, end = i + placesOf (k) - 2; i < end; ++i, q += 2)
            {
                left[i] = q[0];
                right[i] = q[1];
            }
        }
        pendingTables = { &batch, numSteps - 1 };
        const int lastStep = numSteps - 1, last = pairsPerStep * lastStep + placesOf (lastStep) - 1;
        st.x1 = V::load (batch.args + 2 * last);
        st.x2 = V::load (batch.args + 2 * last - 2);
        st.f2x1 = V::load (batch.values + 2 * last);
        st.d1prev = V::load (batch.d1 + 2 * last);
        const int refreshOk = laneBits (batch.firstOk, pairsPerStep * lastStep + 1);
        st.quotient1 = maskOf ((refreshOk & 1) != 0, (refreshOk & 2) != 0);
        st.qPrevValid = PairState::Mask::none();
    }

    /** During a batch of ramp steps: the step whose tables the function is to hold before anything
        reads them (no batch: it holds them). */
    struct PendingTables
    {
        const void* batch = nullptr;
        int step = 0;
    };
    PendingTables pendingTables;

    void tablesForFallbacks() noexcept
    {
        if constexpr (requires (const typename Fnc::StepBatch& b) { fnc.useStepTables (b, 0); })
        {
            if (pendingTables.batch != nullptr)
            {
                fnc.useStepTables (*static_cast<const typename Fnc::StepBatch*> (pendingTables.batch), pendingTables.step);
                pendingTables.batch = nullptr;
            }
        }
    }

    /** The second antiderivatives of a chunk of argument pairs (args and values interleaved,
        channel 0 first) for a shape fed a staircase, but for the lanes whose argument is that of
        the sample before (at the first sample: x1): those are left as they are, and the recurrence
        takes the value of the sample before for them (pairSamples). A lane where the function
        tells its value cheaply (identityAntiderivative2) takes that one; the other lanes are
        gathered and evaluated two at a time, whichever channel and sample they come from. The
        function is pure and its coefficients do not change within the call, so every value is the
        one the two-lane evaluation of its sample would give. Returns the first sample with a lane
        left out (count if none). */
    int antiderivativesOfRuns (const double* args, double* values, int count, simd::Double2 x1) const noexcept
    {
        using V = simd::Double2;
        LoopFnc f = fnc;
        int pending[2 * pairChunk];
        int numPending = 0;
        int firstRepeat = count;
        V previous = x1;
        for (int j = 0; j < count; ++j)
        {
            const V u = V::load (args + 2 * j);
            int known = sameBits (u, previous).bits();
            firstRepeat = known != 0 && firstRepeat == count ? j : firstRepeat;
            previous = u;
            if constexpr (requires (typename V::Mask m) { f.identityAntiderivative2 (u, m); })
            {
                typename V::Mask identity;
                f.identityAntiderivative2 (u, identity).store (values + 2 * j);
                known |= identity.bits();
            }
            // Without a branch: the list takes both indices and keeps those it needs.
            pending[numPending] = 2 * j;
            numPending += ~known & 1;
            pending[numPending] = 2 * j + 1;
            numPending += (~known >> 1) & 1;
        }
        int k = 0;
        if constexpr (requires (const double* p, double* v) { f.antiderivative2OfPairs (p, v, numPending); })
        {
            // Enough lanes for a wide form: gathered into pairs, evaluated at once and put back.
            // Each lane of it is the two-lane result bit for bit, whatever its neighbours.
            if (numPending >= 2 * wideKernels::minimumPairs && wideKernels::available())
            {
                alignas (64) double gathered[2 * pairChunk];
                alignas (64) double results[2 * pairChunk];
                const int numPairs = numPending / 2;
                for (int i = 0; i < 2 * numPairs; ++i)
                    gathered[i] = args[pending[i]];
                f.antiderivative2OfPairs (gathered, results, numPairs);
                for (int i = 0; i < 2 * numPairs; ++i)
                    values[pending[i]] = results[i];
                k = 2 * numPairs;
            }
        }
        for (; k + 1 < numPending; k += 2)
        {
            const int a = pending[k], b = pending[k + 1];
            const V value = antiderivative2OfPair (f, V::make (args[a], args[b]));
            values[a] = value.lo();
            values[b] = value.hi();
        }
        if (k < numPending)
            values[pending[k]] = antiderivative2OfPair (f, V::broadcast (args[pending[k]])).lo();
        return firstRepeat;
    }

    /** One chunk of pairSamples for the pure staircase in the wide form: its passes, with the
        fallbacks of the lanes they leave in between, as pairSamples takes them (the history
        brought forward); false, with nothing changed, where the wide form does not take the
        function or the chunk. Every lane's operations are pairSamples' ones in their order: the
        first level of a sample depends on its arguments alone and the second level on the first
        levels and the pieces, so the passes over the chunk give each sample the values of the
        sample loop. */
    template <int mode>
    bool staircaseChunk (const Fnc& f, PairState& st, double* left, double* right, int count, simd::Double2& x1, simd::Double2& x2,
                         simd::Double2& f2x1, simd::Double2& d1prev, simd::Double2& piece1, simd::Double2& piece2,
                         typename PairState::Mask& quotient1) const noexcept
    {
        using V = simd::Double2;
        wideKernels::StaircaseChunk c;
        if (! f.wideStaircase (c.scale, c.invScale))
            return false;
        c.firstThreshold = 1e-5;
        c.secondThreshold = 1e-6;
        c.linearMinimum = linearStepMinimum;
        x2.store (c.x2);
        x1.store (c.x1);
        piece2.store (c.piece2);
        piece1.store (c.piece1);
        f2x1.store (c.f2x1);
        d1prev.store (c.d1prev);
        c.quotientBefore = quotient1.bits();
        if (! wideKernels::staircaseFirstPass (c, left, right, count))
            return false;
        // The argument of sample j of the chunk, of the history for j = -1 and -2.
        const auto argument = [&] (int j) { return j >= 0 ? V::load (c.u + 2 * j) : (j == -1 ? x1 : x2); };
        for (int g = 0; 4 * g < count; ++g)
            if (c.firstDone[g] != 0xFF)
                for (int j = 4 * g; j < std::min (4 * g + 4, count); ++j)
                    if (const int done = laneBits (c.firstDone, j); done != 3)
                        firstLevelFallbackPair<mode> (V::load (c.d1 + 2 * j), done, argument (j), argument (j - 1), st).store (c.d1 + 2 * j);
        wideKernels::staircaseSecondPass (c, left, right, count);
        for (int g = 0; 4 * g < count; ++g)
            if (c.secondDone[g] != 0xFF)
                for (int j = 4 * g; j < std::min (4 * g + 4, count); ++j)
                    if (const int done = laneBits (c.secondDone, j); done != 3)
                    {
                        const V q = secondLevelFallbackPair (V::load (c.q + 2 * j), done, argument (j), argument (j - 1), argument (j - 2));
                        left[j] = q.lo();
                        right[j] = q.hi();
                    }
        const V newX2 = argument (count - 2), newPiece2 = count >= 2 ? V::load (c.piece + 2 * (count - 2)) : piece1;
        x1 = argument (count - 1);
        x2 = newX2;
        piece1 = V::load (c.piece + 2 * (count - 1));
        piece2 = newPiece2;
        f2x1 = V::load (c.f2 + 2 * (count - 1));
        d1prev = V::load (c.d1 + 2 * (count - 1));
        const int last = laneBits (c.firstQuotient, count - 1);
        quotient1 = maskOf ((last & 1) != 0, (last & 2) != 0);
        return true;
    }

    /** The recurrence of pairSamples over the whole groups of four samples at the start of a
        chunk whose arguments and second antiderivatives are in args and values (a function
        without linear pieces, no flat-stretch watch, no output gain), in eight lanes: the
        first-level quotients, the fallbacks of the lanes they leave in sample order (the
        remembered antiderivatives go from one to the next as in the loop), then the second level
        the same way, which the outputs are; the history brought forward. Returns the samples done.
        Each quotient, check and fallback is the loop's one with the same operands, and the
        second-level fallbacks change nothing the first-level ones read, so the outputs and the
        history are the loop's bits. */
    template <int mode>
    int quotientsOfChunk (PairState& st, const double* args, const double* values, double* left, double* right, int count, simd::Double2& x1,
                          simd::Double2& x2, simd::Double2& f2x1, simd::Double2& d1prev) noexcept
    {
        using V = simd::Double2;
        const int numGroups = count / 4, n = 4 * numGroups;
        wideKernels::QuotientHistory h;
        x2.store (h.x2);
        x1.store (h.x1);
        f2x1.store (h.f2x1);
        d1prev.store (h.d1prev);
        alignas (64) double d1[2 * pairChunk];
        alignas (64) double q[2 * pairChunk];
        unsigned char ok[pairChunk / 4];
        // The argument of sample j of the chunk, of the history for j = -1 and -2.
        const auto argument = [&] (int j) { return j >= 0 ? V::load (args + 2 * j) : (j == -1 ? x1 : x2); };
        if (! wideKernels::chunkFirstQuotients (h, args, values, d1, ok, 1e-5, numGroups))
            for (int j = 0; j < n; ++j)
                if (const int passed = laneBits (ok, j); passed != 3)
                {
                    tablesForFallbacks();
                    firstLevelFallbackPair<mode> (V::load (d1 + 2 * j), passed, argument (j), argument (j - 1), st).store (d1 + 2 * j);
                }
        if (! wideKernels::chunkSecondQuotients (h, args, d1, q, ok, 1e-6, numGroups))
            for (int j = 0; j < n; ++j)
                if (const int passed = laneBits (ok, j); passed != 3)
                {
                    tablesForFallbacks();
                    secondLevelFallbackPair (V::load (q + 2 * j), passed, argument (j), argument (j - 1), argument (j - 2)).store (q + 2 * j);
                }
        for (int j = 0; j < n; ++j)
        {
            left[j] = q[2 * j];
            right[j] = q[2 * j + 1];
        }
        x2 = argument (n - 2);
        x1 = argument (n - 1);
        f2x1 = V::load (values + 2 * (n - 1));
        d1prev = V::load (d1 + 2 * (n - 1));
        return n;
    }

    /** g, b, 1/g and c of a batch of ramp steps (variant 14), with one entry past the last step
        repeating it. */
    struct GainOffsetSteps
    {
        double gain[maxGainSteps + 1], offset[maxGainSteps + 1], reciprocalGain[maxGainSteps + 1], outputOffset[maxGainSteps + 1];

        void set (int k, double g, double b, double r, double c) noexcept
        {
            gain[k] = g;
            offset[k] = b;
            reciprocalGain[k] = r;
            outputOffset[k] = c;
        }
    };

    // givenArgs and givenValues: the arguments of the samples from..to (at most pairChunk) with
    // their second antiderivatives, computed already (without the flat-stretch watch).
    template <int mode>
    void pairSamplesOf (PairState& st, double* left, double* right, int from, int to, double g,
                        const double* stepGains = nullptr, int samplesPerStep = 1,
                        const GainOffsetSteps* rampSteps = nullptr, const double* givenArgs = nullptr,
                        const double* givenValues = nullptr) noexcept
    {
        if (watchFlatStretches)
            pairSamples<mode, true> (st, left, right, from, to, g, stepGains, samplesPerStep, rampSteps, nullptr, nullptr);
        else
            pairSamples<mode, false> (st, left, right, from, to, g, stepGains, samplesPerStep, rampSteps, givenArgs, givenValues);
    }

    // With rampSteps (variant 14), ramp step k (samplesPerStep samples from `from` on) takes the
    // entries k of rampSteps; the output of its first sample takes 1/g and c of the step before in
    // channel 0, as a call per step does.
    template <int mode, bool flat>
    void pairSamples (PairState& st, double* left, double* right, int from, int to, double g,
                      const double* stepGains, int samplesPerStep, [[maybe_unused]] const GainOffsetSteps* rampSteps,
                      const double* givenArgs, const double* givenValues) noexcept
    {
        using V = simd::Double2;
        using Mask = typename PairState::Mask;
        constexpr bool pieces = detail::HasLinearPieces<Fnc>;
        if constexpr (flat && ! pieces)
            checkLevelResults<mode>();
        LoopFnc f = fnc;
        V x1 = st.x1, x2 = st.x2, x3 = st.x3, f2x1 = st.f2x1, d1prev = st.d1prev, qPrev = st.qPrev;
        Mask qPrevValid = st.qPrevValid;
        [[maybe_unused]] V piece1 = st.piece1, piece2 = st.piece2;
        [[maybe_unused]] Mask quotient1 = st.quotient1;
        // The lanes whose argument equalled the one before at the sample before, in this call.
        [[maybe_unused]] Mask previousSame = Mask::none();
        V gv = V::broadcast (stepGains != nullptr ? stepGains[0] : g);
        [[maybe_unused]] int step = 0, inStep = 0;
        const V firstThreshold = V::broadcast (1e-5), secondThreshold = V::broadcast (1e-6), half = V::broadcast (0.5);
        [[maybe_unused]] const V linearMinimum = V::broadcast (linearStepMinimum), linearHalfMinimum = V::broadcast (linearStepMinimum * 0.5);
        alignas (16) double args[2 * pairChunk];
        alignas (64) double values[2 * pairChunk];
        [[maybe_unused]] alignas (16) double pieceOfArg[pieces ? 2 * pairChunk : 2];

        // Variant 14: y = (q + c) / g with the 1/g and c of the sample before. The channel loop
        // shares those between the channels: channel 0's first sample takes the values from before
        // this call, every later sample (channel 1's first one too) the current ones.
        [[maybe_unused]] const double* stepReciprocals = rampSteps != nullptr ? rampSteps->reciprocalGain : nullptr;
        [[maybe_unused]] const double* stepOutputOffsets = rampSteps != nullptr ? rampSteps->outputOffset : nullptr;
        [[maybe_unused]] V outputGain = V::make (previousReciprocalGain, rampSteps != nullptr ? stepReciprocals[0] : reciprocalGain);
        [[maybe_unused]] V outputOffsetV = V::make (previousOutputOffset, rampSteps != nullptr ? stepOutputOffsets[0] : outputOffset.current);
        [[maybe_unused]] V offsetV = V::broadcast (rampSteps != nullptr ? rampSteps->offset[0] : offset.current);
        [[maybe_unused]] int outStep = 0, outInStep = 0;

        for (int chunk = from; chunk < to; chunk += pairChunk)
        {
            const int count = std::min (pairChunk, to - chunk);
            if constexpr (pieces && ! flat && variant == waveShapePlain && detail::HasWideStaircase<Fnc>)
            {
                static_assert (pairChunk <= wideKernels::StaircaseChunk::maxSamples);
                if (count >= wideKernels::minimumPairs && wideKernels::available() && wideKernels::eightLanes
                    && staircaseChunk<mode> (f, st, left + chunk, right + chunk, count, x1, x2, f2x1, d1prev, piece1, piece2, quotient1))
                    continue;
            }
            const double* chunkArgs = args;
            const double* chunkValues = values;
            int first = 0; // the samples of the chunk done in the wide form
            if (givenValues != nullptr)
            {
                chunkArgs = givenArgs + 2 * (chunk - from);
                chunkValues = givenValues + 2 * (chunk - from);
            }
            else
            {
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
                    {
                        if (rampSteps != nullptr && inStep == samplesPerStep)
                        {
                            inStep = 0;
                            ++step;
                            gv = V::broadcast (rampSteps->gain[step]);
                            offsetV = V::broadcast (rampSteps->offset[step]);
                        }
                        ++inStep;
                        u = gv * u + offsetV;
                    }
                    u.store (args + 2 * j);
                }
                // A sample whose two arguments are those of the sample before takes that sample's
                // values: the function is pure and its coefficients do not change within the call
                // (a shape fed a staircase: lane by lane).
                if constexpr (flat && ! pieces)
                {
                    const int firstRepeat = antiderivativesOfRuns (args, values, count, x1);
                    // Whole groups of four samples that repeat no argument of the sample before
                    // take the wide form of the recurrence without the watch: the watch only
                    // changes lanes equal to the sample before, so on them the two are the same
                    // operations. The watch's history is then that of their last samples (none of
                    // them equal to the one before).
                    if constexpr (variant != waveShapeGainOffset && requires { f.antiderivative2OfPairs (args, values, count); })
                        if (firstRepeat >= wideKernels::minimumPairs && wideKernels::available() && wideKernels::eightLanes)
                        {
                            const int groups = firstRepeat / 4 * 4;
                            x3 = V::load (args + 2 * (groups - 3));
                            first = quotientsOfChunk<mode> (st, args, values, left + chunk, right + chunk, groups, x1, x2, f2x1, d1prev);
                            qPrev = V::make (left[chunk + first - 1], right[chunk + first - 1]);
                            qPrevValid = Mask::all();
                            previousSame = Mask::none();
                        }
                }
                else if constexpr (! flat && ! pieces && requires { f.antiderivative2OfPairs (args, values, count); })
                {
                    f.antiderivative2OfPairs (args, values, count); // the whole chunk at once, each pair as the loop below
                    if constexpr (variant != waveShapeGainOffset)
                        if (count >= wideKernels::minimumPairs && wideKernels::available() && wideKernels::eightLanes)
                            first = quotientsOfChunk<mode> (st, args, values, left + chunk, right + chunk, count, x1, x2, f2x1, d1prev);
                }
                else
                {
                    for (int j = 0; j < count; ++j)
                    {
                        const V u = V::load (args + 2 * j);
                        if (flat && j > 0 && sameBits (u, V::load (args + 2 * j - 2)).bits() == 3)
                        {
                            V::load (values + 2 * j - 2).store (values + 2 * j);
                            if constexpr (pieces)
                                V::load (pieceOfArg + 2 * j - 2).store (pieceOfArg + 2 * j);
                        }
                        else if constexpr (pieces)
                        {
                            V piece;
                            f.antiderivative2 (u, piece).store (values + 2 * j);
                            piece.store (pieceOfArg + 2 * j);
                        }
                        else
                            antiderivative2OfPair (f, u).store (values + 2 * j);
                    }
                }
            }
            for (int j = first; j < count; ++j)
            {
                const V u = V::load (chunkArgs + 2 * j);
                V fu = V::load (chunkValues + 2 * j);
                V q, d1;
                [[maybe_unused]] Mask flatLanes = Mask::none();
                [[maybe_unused]] int flatBits = 0;
                [[maybe_unused]] Mask sameAsBefore = Mask::none();
                if constexpr (flat)
                {
                    sameAsBefore = sameBits (u, x1);
                    flatLanes = sameAsBefore & sameBits (x1, x2) & sameBits (x2, x3) & qPrevValid;
                    flatBits = flatLanes.bits();
                    // A lane whose argument is that of the sample before has that sample's value
                    // (antiderivativesOfRuns left it out).
                    if constexpr (! pieces)
                        fu = select (sameAsBefore, f2x1, fu);
                }
                if (flat && flatBits == 3)
                {
                    // Flat: both fallbacks as at the sample before, on the same arguments.
                    q = qPrev;
                    d1 = d1prev;
                    if constexpr (pieces)
                    {
                        quotient1 = Mask::none();
                        piece2 = piece1;
                    }
                    // The samples after it with the same arguments are flat too, take the same
                    // output and leave the history as it is: only their outputs are written (the
                    // last one's below).
                    if constexpr (variant != waveShapeGainOffset)
                        for (; j + 1 < count && sameBits (V::load (chunkArgs + 2 * j + 2), u).bits() == 3; ++j)
                        {
                            left[chunk + j] = q.lo();
                            right[chunk + j] = q.hi();
                        }
                }
                else
                {
                    const V du = u - x1, df = fu - f2x1;
                    d1 = df / du;
                    const auto firstOkMask = (abs (du) > firstThreshold) & (abs (df) > abs (fu) * firstThreshold);
                    // A flat lane (the other one is not) takes its values of the sample before
                    // without its fallbacks.
                    int firstOk = firstOkMask.bits() | (pieces ? 0 : flatBits);
                    [[maybe_unused]] int settledBits = 0, levelBits = 0;
                    if constexpr (flat && ! pieces)
                    {
                        // A lane whose last three arguments are equal (u = x1 now and x1 = x2 at
                        // the sample before, in this call) has the first-level arguments of the
                        // sample before, whose fallback (or its copy of the one before) gave d1prev:
                        // the fallback is a function of its arguments alone, so it would give
                        // d1prev again.
                        const auto settled = sameAsBefore & previousSame;
                        d1 = select (settled, d1prev, d1);
                        firstOk |= settled.bits();
                        settledBits = settled.bits();
                        // A lane with u = x1 whose fallback was taken at this u before.
                        levelBits = sameAsBefore.bits() & ~firstOk & 3;
                        if (levelBits != 0)
                        {
                            double r[2] = { d1.lo(), d1.hi() };
                            const double args2[2] = { u.lo(), u.hi() };
                            for (int lane = 0; lane < 2; ++lane)
                                if (((levelBits >> lane) & 1) && firstLevelResults[lane].find (args2[lane], r[lane]))
                                {
                                    levelBits &= ~(1 << lane);
                                    firstOk |= 1 << lane;
                                }
                            d1 = V::make (r[0], r[1]);
                        }
                    }
                    [[maybe_unused]] Mask zeroPiece = Mask::none();
                    if constexpr (detail::HasZeroFirstLevel<Fnc>)
                    {
                        // Lanes whose fallback is known to give +0 skip it.
                        const auto zero = f.zeroFirstLevel (V::load (pieceOfArg + 2 * j), piece1);
                        // Where the sample before was on that piece too and its d1 is 0, the
                        // second-level quotient is 0 over the span: its fallback takes f at the mean
                        // of three arguments on the piece, which lies on the piece (between the
                        // smallest and the largest of them), where f is the piece's line.
                        zeroPiece = zero & f.zeroFirstLevel (piece1, piece2) & (d1prev == V::broadcast (0.0));
                        d1 = select (zero, V::broadcast (0.0), d1);
                        firstOk |= zero.bits();
                    }
                    if (firstOk != 3)
                    {
                        tablesForFallbacks();
                        d1 = firstLevelFallbackPair<mode> (d1, firstOk, u, x1, st);
                        if constexpr (flat && ! pieces)
                        {
                            if (levelBits & 1)
                                firstLevelResults[0].put (u.lo(), d1.lo());
                            if (levelBits & 2)
                                firstLevelResults[1].put (u.hi(), d1.hi());
                        }
                    }
                    if constexpr (flat && ! pieces)
                        d1 = select (flatLanes, d1prev, d1);

                    const V halfSpan = (u - x2) * half, dd = d1 - d1prev;
                    q = dd / halfSpan;
                    auto secondOkMask = (abs (halfSpan) > secondThreshold) & (abs (dd) > abs (d1) * secondThreshold);
                    if constexpr (pieces)
                    {
                        // Lanes on one linear piece take the piece's value at the mean.
                        const V pieceU = V::load (pieceOfArg + 2 * j);
                        const auto apart = (abs (du) >= linearMinimum) & (abs (x1 - x2) >= linearMinimum) & (abs (halfSpan) >= linearHalfMinimum);
                        const auto linear = (pieceU == piece1) & (piece1 == piece2) & firstOkMask & quotient1 & apart;
                        // The lanes of zeroPiece whose quotient is ill-conditioned (all of them: d1
                        // and d1prev are 0) take the piece's value at the mean as their fallback would.
                        auto onPiece = linear | zeroPiece.andNot (secondOkMask);
                        // Where the function tells the value on a shared piece without the mean,
                        // the linear lanes take it without a branch (a staircase enters and leaves
                        // its pieces every few samples, which no branch predicts); zeroPiece and
                        // linear exclude each other (a zero piece's first quotient is not taken).
                        if (V shared; valueOnSharedPiece (f, pieceU, shared))
                        {
                            q = select (linear, shared, q);
                            secondOkMask = secondOkMask | linear;
                            onPiece = zeroPiece.andNot (secondOkMask);
                        }
                        if (onPiece.bits() != 0)
                        {
                            q = select (onPiece, f.valueOnPiece (pieceU, mean3 (u, x1, x2)), q);
                            secondOkMask = secondOkMask | onPiece;
                        }
                        quotient1 = firstOkMask;
                        piece2 = piece1;
                        piece1 = pieceU;
                    }
                    int secondOk = secondOkMask.bits() | (pieces ? 0 : flatBits);
                    [[maybe_unused]] int meanBits = 0;
                    [[maybe_unused]] double means[2];
                    if constexpr (flat && ! pieces)
                    {
                        // A lane with three equal arguments whose fallback took f at this mean before.
                        meanBits = settledBits & ~secondOk & 3;
                        if (meanBits != 0)
                        {
                            double r[2] = { q.lo(), q.hi() };
                            const double us[2] = { u.lo(), u.hi() }, x1s[2] = { x1.lo(), x1.hi() }, x2s[2] = { x2.lo(), x2.hi() };
                            for (int lane = 0; lane < 2; ++lane)
                                if ((meanBits >> lane) & 1)
                                {
                                    means[lane] = mean3 (us[lane], x1s[lane], x2s[lane]);
                                    if (secondLevelResults[lane].find (means[lane], r[lane]))
                                    {
                                        meanBits &= ~(1 << lane);
                                        secondOk |= 1 << lane;
                                    }
                                }
                            q = V::make (r[0], r[1]);
                        }
                    }
                    if (secondOk != 3)
                    {
                        tablesForFallbacks();
                        q = secondLevelFallbackPair (q, secondOk, u, x1, x2);
                        if constexpr (flat && ! pieces)
                        {
                            if (meanBits & 1)
                                secondLevelResults[0].put (means[0], q.lo());
                            if (meanBits & 2)
                                secondLevelResults[1].put (means[1], q.hi());
                        }
                    }
                    if constexpr (flat)
                    {
                        if constexpr (! pieces)
                            q = select (flatLanes, qPrev, q);
                        qPrev = q;
                        qPrevValid = Mask::all();
                    }
                }

                V y = q;
                if constexpr (variant == waveShapeGainOffset)
                {
                    y = outputGain * (q + outputOffsetV);
                    if (rampSteps == nullptr)
                    {
                        outputGain = V::broadcast (reciprocalGain);
                        outputOffsetV = V::broadcast (outputOffset.current);
                    }
                    else if (++outInStep == samplesPerStep)
                    {
                        // The next sample starts a step: channel 0 keeps this step's values once more.
                        outInStep = 0;
                        ++outStep;
                        outputGain = V::make (stepReciprocals[outStep - 1], stepReciprocals[outStep]);
                        outputOffsetV = V::make (stepOutputOffsets[outStep - 1], stepOutputOffsets[outStep]);
                    }
                    else
                    {
                        outputGain = V::broadcast (stepReciprocals[outStep]);
                        outputOffsetV = V::broadcast (stepOutputOffsets[outStep]);
                    }
                }
                left[chunk + j] = y.lo();
                right[chunk + j] = y.hi();
                if constexpr (flat)
                {
                    x3 = x2;
                    previousSame = sameAsBefore;
                }
                x2 = x1;
                x1 = u;
                f2x1 = fu;
                d1prev = d1;
            }
        }
        st.x1 = x1;
        st.x2 = x2;
        st.x3 = x3;
        st.f2x1 = f2x1;
        st.d1prev = d1prev;
        st.qPrev = qPrev;
        st.qPrevValid = qPrevValid;
        if constexpr (pieces)
        {
            st.piece1 = piece1;
            st.piece2 = piece2;
            st.quotient1 = quotient1;
        }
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
