#pragma once

#include "dvfx/dsp/DelayLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cmath>

namespace dvfx
{

// Cross-fades between the processed signal (the wet path) and a copy of the input delayed by the
// processor's latency (the dry path), for the host's bypass and the processor's own forced bypass.
// Fades last `fadeSeconds`; a reversal in the middle of a fade starts a fresh fade of full length
// from the gain reached. After the wet path (re)starts from the bypassed state, the output stays
// dry until the wet path has run for `latency` samples, so that its output is valid.
//
// Everything runs on the audio thread except the two request flags, the published "dry
// reached" state and the dry hold, which the message thread uses.
//
// The dry hold hands the wet path over between the audio thread and a thread that must change
// what the wet path runs (rebuild or re-prepare its processing) while the output is on the dry
// path. In every block that needs no wet path, and at the end of a fade to the dry path, the
// audio thread acknowledges that it holds the output there; before it runs the wet path again it
// takes the hold back, which fails while another thread has claimed it. A claim that succeeds
// therefore keeps the wet path from running until it is released, and the audio thread never
// waits for it: a block that would need the wet path while the hold is claimed outputs the dry
// path and leaves the fade where it was (so a fade back in starts only after the release).
class BypassCrossfader
{
public:
    // Channels with a dry path: stereo main input and output plus a stereo sidechain. Channels
    // beyond these keep whatever the wet path (or the host, while bypassed) left in them.
    static constexpr int maxChannels = 4;

    // From prepareToPlay: clears both requests and the dry hold, jumps to active or bypassed
    // without a fade, restarts the dry delays and sizes the dry buffers for blocks of up to
    // blockSize samples.
    void reset(double newSampleRate, int newBlockSize, bool startBypassed);

    // Sizes the dry buffers and reserves the dry delays for blocks of up to blockSize samples at
    // this sample rate, without touching the fade state. Not on the audio thread.
    void prepareBuffers(double newSampleRate, int newBlockSize);

    // The delay of the dry path; changing it restarts the dry delays (silence, then the input).
    void setLatency(int samples);
    int getLatency() const noexcept { return latency; }

    // Where the dry path of each output channel comes from: the buffer channel holding the main
    // input it carries (-1: silence). Channels from numChannels on are inputs only and have no dry
    // path: the cross-fader leaves them alone.
    struct DryRouting
    {
        int numChannels = 0;
        std::array<int, maxChannels> source { { 0, 1, 2, 3 } };

        // Every channel of a block of `channels` is its own dry path (up to maxChannels).
        static DryRouting identity(int channels) noexcept;
        // A main input of `inputs` channels on an output of `outputs` channels: output c carries
        // input c, a mono input feeds every output, no input means silence.
        static DryRouting forBuses(int inputs, int outputs) noexcept;
    };

    // Processes one block: `wet (buffer, midi)` runs the wet path in place, `fadeFinished ()` is
    // called in the block in which a cross-fade ends. The dry path is taken from the block as it
    // arrives, channel by channel as `dry` says. True when the block holds the wet path's output
    // as the wet path left it (no fade, no dry samples).
    template <typename Sample, typename Wet, typename Finished>
    bool process(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi, Wet&& wet, Finished&& fadeFinished,
                 const DryRouting& dry);

    double getRampLength() const noexcept { return rampLength; }
    double getWetGain() const noexcept { return wetGain; }
    double getRampRemaining() const noexcept { return rampRemaining; }

    // True when the output has fully reached the dry path (no fade left and a wet gain of
    // exactly 0). Published after every block for the message thread.
    bool hasReachedDry() const noexcept { return dryReached.load(std::memory_order_acquire); }

    // The dry hold (see above). A claim succeeds only while the audio thread holds the output on
    // the dry path and nobody else has claimed it; the thread that claimed it releases it. Either
    // thread may claim (the audio thread itself for work it does while the output is dry).
    bool tryClaimDryHold() noexcept
    {
        int expected = heldDry;
        return holdState.compare_exchange_strong(expected, claimed, std::memory_order_acq_rel);
    }
    void releaseDryHold() noexcept
    {
        jassert(holdState.load(std::memory_order_relaxed) == claimed);
        holdState.store(heldDry, std::memory_order_release);
    }
    // Whether the audio thread has acknowledged the hold (claimed or not), and whether it is claimed.
    bool isHoldingDry() const noexcept { return holdState.load(std::memory_order_acquire) != wetMayRun; }
    bool isDryHoldClaimed() const noexcept { return holdState.load(std::memory_order_acquire) == claimed; }

    // Guard of the block path: set while the cross-fader runs, so that the block path knows the
    // call it receives from the cross-fader is the wet-path call. Audio thread only.
    bool reentryGuard = false;

    // The processor's own bypass request and the request to end it; set from either thread.
    std::atomic<bool> forcedBypass { false };
    std::atomic<bool> fadeInRequested { false };

    // The state the cross-fader moves towards in the next block. Audio thread only.
    bool bypassTarget = false;

    float fadeSeconds = 0.05f;

private:
    template <typename Sample>
    juce::AudioBuffer<Sample>& dryBuffer() noexcept;
    template <typename Sample>
    std::array<BasicDelayLine<Sample>, maxChannels>& delays() noexcept;

    void publishState() noexcept
    {
        dryReached.store(rampRemaining <= 0.0 && wetGain == 0.0, std::memory_order_release);
    }

    // Audio thread: the wet path will not run until takeWetPathBack. Only the audio thread
    // moves the hold away from wetMayRun, so a plain store does.
    void acknowledgeDryHold() noexcept
    {
        if (holdState.load(std::memory_order_relaxed) == wetMayRun)
            holdState.store(heldDry, std::memory_order_release);
    }
    // Audio thread, before the wet path runs: false while another thread has claimed the hold.
    bool takeWetPathBack() noexcept
    {
        int expected = holdState.load(std::memory_order_acquire);
        if (expected == wetMayRun)
            return true;
        expected = heldDry;
        return holdState.compare_exchange_strong(expected, wetMayRun, std::memory_order_acq_rel);
    }

    enum HoldState : int
    {
        wetMayRun = 0, // the audio thread may run the wet path in any block
        heldDry = 1,   // acknowledged: the wet path runs again only after the audio thread takes it back
        claimed = 2    // claimed by a thread that changes what the wet path runs
    };
    std::atomic<int> holdState { wetMayRun };

    int latency = 0;
    int wetSamples = 0;
    double wetGain = 1.0;
    double wetGainTarget = 1.0;
    double gainStep = 0.0;
    double rampRemaining = 0.0;
    double rampLength = 1024.0;
    std::atomic<bool> dryReached { false };

    juce::AudioBuffer<float> dryFloat;
    juce::AudioBuffer<double> dryDouble;
    std::array<DelayLineFloat, maxChannels> delaysFloat;
    std::array<DelayLine, maxChannels> delaysDouble;
};

//==================================================================================================
template <>
inline juce::AudioBuffer<float>& BypassCrossfader::dryBuffer<float>() noexcept
{
    return dryFloat;
}
template <>
inline juce::AudioBuffer<double>& BypassCrossfader::dryBuffer<double>() noexcept
{
    return dryDouble;
}
template <>
inline std::array<DelayLineFloat, BypassCrossfader::maxChannels>& BypassCrossfader::delays<float>() noexcept
{
    return delaysFloat;
}
template <>
inline std::array<DelayLine, BypassCrossfader::maxChannels>& BypassCrossfader::delays<double>() noexcept
{
    return delaysDouble;
}

inline BypassCrossfader::DryRouting BypassCrossfader::DryRouting::identity(int channels) noexcept
{
    DryRouting r;
    r.numChannels = juce::jlimit(0, maxChannels, channels);
    return r;
}

inline BypassCrossfader::DryRouting BypassCrossfader::DryRouting::forBuses(int inputs, int outputs) noexcept
{
    DryRouting r;
    r.numChannels = juce::jlimit(0, maxChannels, outputs);
    for (int c = 0; c < maxChannels; ++c)
        r.source[(size_t) c] = inputs <= 0 ? -1 : juce::jmin(c, inputs - 1);
    return r;
}

template <typename Sample, typename Wet, typename Finished>
bool BypassCrossfader::process(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi, Wet&& wet,
                               Finished&& fadeFinished, const DryRouting& routing)
{
    const int n = buffer.getNumSamples();
    const int dryChannels = juce::jmin(buffer.getNumChannels(), routing.numChannels);
    auto& dry = dryBuffer<Sample>();
    auto& lines = delays<Sample>();

    const bool bypassed = bypassTarget;
    const double target = bypassed ? 0.0 : 1.0;

    // Held on the dry path (nothing to fade and no wet gain) the wet path does not run. Otherwise
    // it must be taken back first; while another thread has claimed the hold the output stays dry
    // and the fade state untouched (a claim is only granted with the output fully dry).
    const bool wetNeeded = ! bypassed || target != wetGainTarget || (int) rampRemaining > 0;
    const bool wetRuns = wetNeeded && takeWetPathBack();
    // The wet path alone, no fade: the dry path only feeds its delay lines, for a later fade.
    const bool wetOnly = wetRuns && target == wetGainTarget && (int) rampRemaining <= 0;

    // The content is rewritten below; within the prepared size this never reallocates.
    dry.setSize(juce::jmax(1, dryChannels), n, false, false, true);
    for (int c = 0; c < dryChannels; ++c)
    {
        const int source = routing.source[(size_t) c];
        const bool silent = source < 0 || source >= buffer.getNumChannels() || buffer.hasBeenCleared();
        if (wetOnly)
        {
            lines[(size_t) c].push(silent ? nullptr : buffer.getReadPointer(source), n);
            continue;
        }
        if (silent)
            dry.clear(c, 0, n);
        else
            dry.copyFrom(c, 0, buffer, source, 0, n);
        lines[(size_t) c].process(dry.getWritePointer(c), n);
    }

    const auto copyDry = [&] {
        for (int c = 0; c < dryChannels; ++c)
            buffer.copyFrom(c, 0, dry, c, 0, n);
    };

    if (! wetRuns)
    {
        if (! wetNeeded)
            acknowledgeDryHold();
        wetSamples = 0;
        copyDry();
        publishState();
        return false;
    }

    if (target != wetGainTarget)
    {
        wetGainTarget = target;
        gainStep = (target - wetGain) / rampLength;
        rampRemaining = rampLength;
    }

    const int r = (int) rampRemaining;
    if (r <= 0)
    {
        // Not bypassed (the bypassed case returned above).
        wet(buffer, midi);
        wetSamples += n;
        publishState();
        return true;
    }

    wet(buffer, midi);
    const int oldWetSamples = wetSamples;
    wetSamples += n;

    if (oldWetSamples < latency)
    {
        copyDry();
        publishState();
        return false;
    }

    const int m = juce::jmin(r, n);
    const double g0 = wetGain;
    rampRemaining = juce::jmax(0.0, rampRemaining - m);
    wetGain = wetGainTarget - rampRemaining * gainStep;

    // Sample k of the m fading samples gets start + k * (end - start) / m, computed afresh for
    // every sample (an accumulated step would let wet and dry gains drift apart).
    const double step = (wetGain - g0) / m;
    for (int c = 0; c < dryChannels; ++c)
    {
        Sample* w = buffer.getWritePointer(c);
        Sample* d = dry.getWritePointer(c);
        for (int k = 0; k < m; ++k)
        {
            const double g = g0 + k * step;
            w[k] *= (Sample) g;
            d[k] *= (Sample) (1.0 - g);
        }
        if (m < n)
        {
            if (bypassed)
                buffer.clear(c, m, n - m);
            else
                dry.clear(c, m, n - m);
        }
        buffer.addFrom(c, 0, dry, c, 0, n);
    }

    if (m == r)
    {
        publishState();
        // At the end of a fade to the dry path the wet path has run for the last time.
        if (bypassed)
            acknowledgeDryHold();
        fadeFinished();
        if (bypassed)
            wetSamples = 0;
        return false;
    }
    publishState();
    return false;
}

} // namespace dvfx
