/*
 * Runs one filter in place on a band's audio channels and cross-fades whenever a rebuild replaces,
 * adds or removes that filter. setParameter sends the seven smoothed values to the smoother and
 * stores the structural ones in atomics guarded by rebuildPending. processBlock picks up that
 * flag, moves the current instance to the fading slot and lets makeFilter prepare another from the
 * pool. Audio then goes through the smoother, whose client operations are applyParameter and
 * processSegment, and ends in applyFilter, which selects the channels by mode. The pool owns the
 * instances while currentFilter and fadingFilter merely point into it, so setFactory must come
 * before a filter can be built.
 */
#include "dvfx/dsp/FilterProc.h"

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/NumberFormat.h"
#include "product/definitions/Ranges.h"

#include <cmath>
#include <cstring>

namespace dvfx
{

void encodeMidSide (double* left, double* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = left[i], r = right[i];
        left[i] = (l + r) * 0.5;
        right[i] = (l - r) * 0.5;
    }
}

// Exact counterpart of encodeMidSide: the factor 0.5 was applied there, so none is needed here.
// Mid 0.5 and side 0.3 give back 0.8 and 0.2.
void decodeMidSide (double* mid, double* side, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double m = mid[i], s = side[i];
        mid[i] = m + s;
        side[i] = m - s;
    }
}

namespace
{
    // Indexed by the Parameter enum, so the order must follow it. The last entry, -1, marks that
    // no note has been converted yet.
    constexpr double defaults[FilterProc::numParameters] = { 60.0, 0.0, 1.0, 3.0102999566, 0.5, 0.5, 0.5, -1.0, 2.0, 0.0, 1.0, -1.0 };
    constexpr float modulationDepths[FilterProc::numSmoothed] = { 48.0f, 40.0f, 4.0f, 40.0f, 5.0f, 5.0f, 5.0f };
    constexpr double nodeQ = 0.7099999785423279;   // 0.71 in single precision
    // In seconds of graph time. It is longer than the 0.25 s cross-fade, so a fade can normally
    // finish before the next rebuild while running.
    constexpr double rebuildSpacing = 0.30000000074505806;
    constexpr int instancesPerType = 2;            // one fading out, one fading in

    // Zero, negative, infinite and NaN rates all become 44100, which keeps the divisions by the
    // rate finite.
    double validRate (double sampleRate) noexcept
    {
        return sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    }

    // Rounds halves away from zero; values that are not numbers count as 0.
    int roundedIndex (double value) noexcept
    {
        const float v = static_cast<float> (value);
        if (! std::isfinite (v))
            return v > 0.0f ? 1000000 : (v < 0.0f ? -1000000 : 0);
        // The clamp keeps the rounded value well inside the range of int. 2.5 gives 3 and -2.5
        // gives -3.
        return static_cast<int> (std::lround (std::clamp (v, -1.0e6f, 1.0e6f)));
    }

    // The filters start from the interface's defaults whenever an instance is taken from the pool.
    void restoreDefaultParameters (Filter& f) noexcept
    {
        f.frequency = 1000.0;
        f.gain = 6.0205999132796;
        f.q = 0.7071067812;
        f.bandwidth = 1.0;
        f.slope = 3.0102999566;
        f.bass = f.mid = f.treble = 0.5;
        f.stateFlag = false;
        f.dirty = true;   // the last design belongs to the previous use: design again
    }
} // namespace

FilterProc::FilterProc (AudioProcessorGraphTS* ownerGraph)
    : NodeProc (ownerGraph, 9, 2), smoothed (numSmoothed, this)
{
    idleWhileUnconnected = true;
    idleCheckedEveryBlock = true;
    for (int i = 0; i < numParameters; ++i)
        params[i].store (defaults[i], std::memory_order_relaxed);

    for (int i = 0; i < numSmoothed; ++i)
    {
        auto& slot = smoothed[i];
        // Inputs 0 and 1 carry audio, so parameter 0 is modulated from input 2 and parameter 6
        // from input 8, the last of the nine.
        slot.inputChannel = i + 2;
        slot.paramIndex = i;
        slot.modulationDepth = modulationDepths[i];
        slot.setRampTime (0.05);
        slot.setValue (static_cast<float> (defaults[i]));
    }

    dryBuffer.setSize (2, 1024);
}

FilterProc::~FilterProc() = default;

void FilterProc::setFactory (const FilterFactory* newFactory)
{
    if (newFactory == factory)
        return;

    // Only meant to be called before the node runs; any instances of an earlier factory go.
    currentFilter = fadingFilter = nullptr;
    // The two pointers above refer to instances owned by the pool, so they are cleared before the
    // pool destroys them.
    pool.clear();
    factory = newFactory;

    if (factory == nullptr)
        return;

    // Cloning happens here so that makeFilter can later take an instance without allocating. Three
    // types give six instances; a type whose clone is null gets none, and acquireInstance then
    // finds nothing for it.
    for (int type = 0; type < factory->getNumTypes(); ++type)
        for (int k = 0; k < instancesPerType; ++k)
        {
            auto instance = std::make_unique<FilterInstance>();
            instance->filter.reset (factory->getPrototype (type)->clone());
            instance->poolType = type;
            if (instance->filter != nullptr)
                pool.push_back (std::move (instance));
        }
}

void FilterProc::setFrequencyLimits (float minimumHz, float maximumHz) noexcept
{
    freqMin.store (minimumHz, std::memory_order_relaxed);
    freqMax.store (maximumHz, std::memory_order_relaxed);
}

bool FilterProc::isRunning() const noexcept
{
    return graph != nullptr && graph->isRunning();
}

bool FilterProc::isStereo() const noexcept
{
    return graph != nullptr && graph->isStereo();
}

bool FilterProc::isIdleNow() const noexcept
{
    // A pending rebuild counts as work even with no filter present, because processBlock has to
    // run to build the first one.
    return currentFilter == nullptr && fadingFilter == nullptr && ! rebuildPending.load (std::memory_order_acquire);
}

bool FilterProc::isReadyForRemoval()
{
    return currentFilter == nullptr && fadingFilter == nullptr;
}

// Indices 0 to 6 become smoothing targets and never cause a rebuild. Indices 7 to 10 request one,
// but only if the value differs. lastConvertedNote and indices out of range are ignored, since the
// former is internal bookkeeping.
void FilterProc::setParameter (int index, double value)
{
    if (index >= 0 && index < numSmoothed)
    {
        smoothed.setTarget (index, value);
        params[index].store (value, std::memory_order_relaxed);
    }
    else if (index >= filterType && index <= enabled)
    {
        if (value != params[index].load (std::memory_order_relaxed))
        {
            params[index].store (value, std::memory_order_relaxed);
            // The release store pairs with the acquire load in processBlock: a thread that sees
            // the flag also sees the value stored before it.
            rebuildPending.store (true, std::memory_order_release);   // after the value
        }
    }
}

// Stores the value alone, without setting a new smoothing target or requesting a rebuild.
void FilterProc::applyParameter (int index, double value) noexcept
{
    if (index >= 0 && index < numParameters)
        params[index].store (value, std::memory_order_relaxed);
}

void FilterProc::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const double rate = validRate (sampleRate);
    nodeSampleRate = rate;

    if (currentFilter != nullptr)
    {
        auto& f = *currentFilter->filter;
        if (sampleRate != f.sampleRate)
        {
            f.setSampleRate (rate);
            f.dirty = false;
            f.updateCoefficients();
            f.resetState();
        }
        // The outgoing filter is dropped just below, so there is nothing to fade from and the
        // current one goes straight to full weight.
        currentFilter->fade = 1.0;
    }

    releaseInstance (fadingFilter);
    // Makes the next processSegment compute the frequency from the note again instead of reusing
    // the filter's stored one, unless the note itself is -1.
    params[lastConvertedNote].store (-1.0, std::memory_order_relaxed);

    // Weight gained per sample: at 48000 Hz a block of 480 samples adds 0.04, so a full fade takes
    // 25 blocks or 0.25 s.
    fadeRate = 4.0 / rate;
    smoothed.prepare (rate, std::max (1, maximumBlockSize));

    // the cross-fade copies at most one block into it
    dryBuffer.setSize (2, std::max (1, maximumBlockSize), false, false, true);
}

// Returns null when both instances of the type are in use or the type has none. The caller gets an
// instance with default parameters that is marked dirty and has weight 0.
FilterProc::FilterInstance* FilterProc::acquireInstance (int type) noexcept
{
    for (auto& instance : pool)
        if (! instance->inUse && instance->poolType == type)
        {
            instance->inUse = true;
            instance->fade = 0.0;
            instance->channelMode = 0;
            restoreDefaultParameters (*instance->filter);
            return instance.get();
        }
    return nullptr;
}

// Takes the pointer by reference so that the caller's slot is emptied too. The instance stays in
// the pool for reuse, and a null slot is accepted.
void FilterProc::releaseInstance (FilterInstance*& instance) noexcept
{
    if (instance != nullptr)
        instance->inUse = false;
    instance = nullptr;
}

// Copies the stored parameters into the filter and sets dirty only if something differs. It never
// designs the filter itself; the callers decide when that happens.
void FilterProc::applyParametersTo (Filter& f, double hz) const noexcept
{
    const auto param = [this] (int i) { return params[i].load (std::memory_order_relaxed); };

    double g = param (gainDb);
    g = g >= -40.0 ? std::min (g, 40.0) : -40.0;           // below the range or NaN: the bottom
    double bw = param (bandwidthOctaves);
    bw = bw >= 0.01 ? std::min (bw, 8.0) : 0.01;

    // The comparison uses the limited values, so a gain moving from 45 to 50 stays at 40 and does
    // not make the filter dirty.
    if (f.frequency != hz || f.gain != g || f.q != nodeQ || f.bandwidth != bw)
    {
        f.frequency = hz;
        f.gain = g;
        f.q = nodeQ;
        f.bandwidth = bw;
        f.dirty = true;
    }

    float s = static_cast<float> (param (slopeDb));
    s = s >= pr::filterSlope.getMinimum() ? std::min (s, pr::filterSlope.getMaximum()) : pr::filterSlope.getMinimum();
    // The slope is stored as a widened float, so it is compared in that form; comparing the
    // unrounded double could report a change every time.
    if (f.slope != static_cast<double> (s))
    {
        f.slope = s;
        f.dirty = true;
    }

    const double b = param (bassValue), m = param (midValue), t = param (trebleValue);
    if (f.bass != b || f.mid != m || f.treble != t)
    {
        f.bass = b;
        f.mid = m;
        f.treble = t;
        f.dirty = true;
    }
}

FilterProc::FilterInstance* FilterProc::makeFilter()
{
    // Written as a negated comparison so that NaN also counts as off. A null result is a normal
    // outcome: processBlock then fades the old filter out to the plain input.
    if (! (params[enabled].load (std::memory_order_relaxed) > 0.0) || factory == nullptr || factory->getNumTypes() == 0)
        return nullptr;

    const int k = roundedIndex (params[filterType].load (std::memory_order_relaxed));
    auto* instance = acquireInstance (factory->clampType (k));
    if (instance == nullptr)
        return nullptr;

    auto& f = *instance->filter;
    // Keeps the requested index, which can differ from poolType, the index returned by clampType.
    f.typeIndex = k;

    f.reset (1);
    // prepareToPlay updates the rate of the current filter only, so an instance that was waiting
    // in the pool may still hold an earlier one.
    if (nodeSampleRate != f.sampleRate)
    {
        f.setSampleRate (nodeSampleRate);
        f.dirty = false;
        f.updateCoefficients();
        f.resetState();
    }
    if (f.dirty)
    {
        f.dirty = false;
        f.updateCoefficients();
    }
    f.reset (2);

    const double note = params[frequencyNote].load (std::memory_order_relaxed);
    // Twelve notes make an octave: with a reference of 440 Hz, note 81 gives 440 * 2^(12/12) = 880
    // Hz. The frequency limits are not applied here but in processSegment.
    applyParametersTo (f, referencePitch.load (std::memory_order_relaxed) * std::exp2 ((note - 69.0) / 12.0));

    // orders from presets or modulation stay within what the designs hold
    const double order = params[filterOrder].load (std::memory_order_relaxed);
    // An order of 20 becomes 16; NaN fails the comparison and becomes 1.
    f.setOrder (order >= 1.0 ? std::min (order, 16.0) : 1.0);

    if (f.dirty)
    {
        f.dirty = false;
        f.updateCoefficients();
    }
    f.resetState();

    instance->fade = 0.0;
    // Without stereo the mode is forced to 0, since the other modes depend on a left and right
    // pair.
    instance->channelMode = isStereo() ? roundedIndex (params[channelMode].load (std::memory_order_relaxed)) : 0;
    return instance;
}

void FilterProc::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (getNumConnectedInputs() == 0 || getNumConnectedOutputs() == 0)
        return;

    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    const double t = graph != nullptr ? graph->getBlockTime() : 0.0;
    const bool running = isRunning();
    const int channels = std::min (isStereo() ? 2 : 1, buffer.getNumChannels());

    // A request that arrives too early stays pending and is checked again on the next block. When
    // the graph is not running, the spacing is ignored.
    if (rebuildPending.load (std::memory_order_acquire) && (t - lastRebuildTime > rebuildSpacing || ! running))
    {
        // Cleared before makeFilter reads the parameters, so a change that arrives during the
        // build sets the flag again and leads to another rebuild instead of being lost.
        rebuildPending.store (false, std::memory_order_release);
        lastRebuildTime = t;
        // Frees the older outgoing instance first. At most one instance then remains in use, so
        // one of the two of each type is free for makeFilter.
        releaseInstance (fadingFilter);
        fadingFilter = currentFilter;
        currentFilter = makeFilter();

        if (! running)
        {
            releaseInstance (fadingFilter);
            if (currentFilter != nullptr)
                currentFilter->fade = 1.0;
        }
    }

    // At full weight no filter is fading any more, so the whole block is filtered in place without
    // a dry copy.
    if (currentFilter != nullptr && currentFilter->fade >= 1.0)
    {
        smoothed.processWithEvents (*this, channels, buffer, t);
        return;
    }

    if (currentFilter == nullptr && fadingFilter == nullptr)
        return;

    // Cross-fades copy the input into the dry buffer: work in spans that fit it (a host block is
    // never longer than the prepared size, so this is normally one span).
    const int capacity = std::max (1, dryBuffer.getNumSamples());
    // Leaves at least one null entry at the end of the 32 pointers. The channels beyond the audio
    // pair are included because the smoother reads its modulation from them.
    const int numBufferChannels = std::min (buffer.getNumChannels(), 31);
    double* pointers[32] = {};
    double* const* source = buffer.getArrayOfWritePointers();
    const double dt = 1.0 / nodeSampleRate;

    // With room for 512 samples, a block of 1200 is handled as 512, 512 and 176, each span with
    // its own start time.
    for (int start = 0; start < n; start += capacity)
    {
        const int len = std::min (capacity, n - start);
        for (int ch = 0; ch < numBufferChannels; ++ch)
            pointers[ch] = source[ch] + start;
        referToChannels (spanView, pointers, numBufferChannels, len);
        processSpan (spanView, channels, t + start * dt);
    }
}

void FilterProc::processSpan (juce::AudioBuffer<double>& span, int channels, double time)
{
    const int len = span.getNumSamples();

    // Checked again for each span, because an earlier span of the same block may have completed
    // the fade.
    if (currentFilter != nullptr && currentFilter->fade >= 1.0)
    {
        smoothed.processWithEvents (*this, channels, span, time);
        return;
    }

    if (currentFilter == nullptr && fadingFilter == nullptr)
        return;

    // Weight change over this span. Each ramp below starts where the previous span ended, so the
    // fade does not depend on the block size.
    const double w = len * fadeRate;
    referToChannels (audioView, span.getArrayOfWritePointers(), channels, len);

    // The dry copy is written through write pointers, so the buffer is not flagged clear and the
    // gain ramps below act on it.
    for (int ch = 0; ch < channels; ++ch)
        std::memcpy (dryBuffer.getWritePointer (ch), audioView.getReadPointer (ch), sizeof (double) * (size_t) len);
    referToChannels (dryView, dryBuffer.getArrayOfWritePointers(), channels, len);

    const auto ramp = [channels, len] (juce::AudioBuffer<double>& b, double from, double to)
    {
        for (int ch = 0; ch < channels; ++ch)
            b.applyGainRamp (ch, 0, len, from, to);
    };

    // Fade in from the plain input. The incoming filter's input is ramped, not its output. With a
    // weight of 0.5 and w of 0.04, the filtered part goes from 0.5 to 0.54 and the dry part from
    // 0.5 to 0.46.
    if (currentFilter != nullptr && fadingFilter == nullptr)
    {
        const double f = currentFilter->fade, e = std::min (f + w, 1.0);
        ramp (audioView, f, e);
        smoothed.processWithEvents (*this, channels, span, time);
        currentFilter->fade = e;
        ramp (dryView, 1.0 - f, 1.0 - e);
    }
    else if (currentFilter == nullptr)
    {
        // Fade out to the plain input, with the roles swapped: the span keeps the unfiltered
        // signal, which rises, while the dry copy is filtered by the outgoing instance and falls.
        const double h = fadingFilter->fade, g = std::max (h - w, 0.0);
        ramp (audioView, 1.0 - h, 1.0 - g);
        applyFilter (*fadingFilter, dryView, time);
        ramp (dryView, h, g);
        fadingFilter->fade = g;
        if (g <= 0.0)
            releaseInstance (fadingFilter);
    }
    else
    {
        // Filter to filter: the outgoing one gets the full input from the dry copy and is ramped
        // after filtering. Its end weight is taken from the incoming one, so both reach their ends
        // in the same span.
        const double f = currentFilter->fade, h = fadingFilter->fade, e = std::min (f + w, 1.0);
        ramp (audioView, f, e);
        smoothed.processWithEvents (*this, channels, span, time);
        currentFilter->fade = e;
        applyFilter (*fadingFilter, dryView, time);
        ramp (dryView, h, 1.0 - e);
        fadingFilter->fade = 1.0 - e;
        if (fadingFilter->fade <= 0.0)
            releaseInstance (fadingFilter);
    }

    // Adds the second part of the mix. It is also needed in the span that released the fading
    // filter, as the dry buffer still holds the end of its ramp.
    for (int ch = 0; ch < channels; ++ch)
        audioView.addFrom (ch, 0, dryBuffer, ch, 0, len);
}

void FilterProc::processSegment (juce::AudioBuffer<double>& segment, double startTime)
{
    if (currentFilter == nullptr)
        return;

    auto& f = *currentFilter->filter;
    const double note = params[frequencyNote].load (std::memory_order_relaxed);
    double hz;
    // The power function is evaluated only when the note has changed; otherwise the frequency
    // already in the filter is used again.
    if (note != params[lastConvertedNote].load (std::memory_order_relaxed))
    {
        params[lastConvertedNote].store (note, std::memory_order_relaxed);
        hz = referencePitch.load (std::memory_order_relaxed) * std::exp2 ((note - 69.0) / 12.0);
    }
    else
    {
        hz = f.frequency;
    }

    // limited in single precision; a value that is not a number takes the bottom
    const float hzf = static_cast<float> (hz);
    const float lowest = freqMin.load (std::memory_order_relaxed);
    // With the initial limits of 10 and 30000 Hz, 40000 becomes 30000 and 5 becomes 10.
    hz = hzf >= lowest ? std::min (hzf, freqMax.load (std::memory_order_relaxed)) : lowest;

    applyParametersTo (f, hz);

    if (f.dirty)
    {
        // With the graph stopped, the new design is made at once and the state cleared. While
        // running, the filter goes into its processBlock with dirty still set.
        if (! isRunning())
        {
            f.updateCoefficients();
            f.dirty = false;
            f.resetState();
        }
        lastChangeTime.store (startTime, std::memory_order_relaxed);
    }

    applyFilter (*currentFilter, segment, startTime);
}

void FilterProc::applyFilter (FilterInstance& instance, juce::AudioBuffer<double>& buffer, double)
{
    auto& f = *instance.filter;
    const int len = buffer.getNumSamples();
    const bool hasRight = buffer.getNumChannels() >= 2;
    double* const* ch = buffer.getArrayOfWritePointers();   // also marks the buffer as not clear

    // The mode belongs to the instance, not to the parameter, so an outgoing filter keeps its own
    // channels while the incoming one uses others.
    switch (instance.channelMode)
    {
        case 0:
            f.processBlock (buffer);
            break;

        case 1:
        case 2:
        {
            // without a right channel the right-only mode has nothing to filter
            if (instance.channelMode == 2 && ! hasRight)
                break;
            // Mode 1 selects channel 0 and mode 2 channel 1.
            double* one[1] = { ch[instance.channelMode - 1] };
            referToChannels (channelView, one, 1, len);
            f.processBlock (channelView);
            break;
        }

        case 3:
        case 4:
        {
            if (! hasRight)
            {
                // a single channel is its own mid and has no side
                if (instance.channelMode == 3)
                {
                    double* one[1] = { ch[0] };
                    referToChannels (channelView, one, 1, len);
                    f.processBlock (channelView);
                }
                break;
            }

            // Both channels are converted in place, one is filtered and both are converted back.
            // Mode 3 picks channel 0, now the mid, and mode 4 channel 1, now the side; the other
            // passes through unfiltered.
            encodeMidSide (ch[0], ch[1], len);
            double* one[1] = { ch[instance.channelMode - 3] };
            referToChannels (channelView, one, 1, len);
            f.processBlock (channelView);
            decodeMidSide (ch[0], ch[1], len);
            break;
        }

        // A mode outside 0 to 4 leaves the audio as it is.
        default:
            break;
    }
}

} // namespace dvfx
