#pragma once

#include "dvfx/core/NodeProc.h"
#include "dvfx/core/SmoothedParams.h"
#include "dvfx/dsp/FilterFactory.h"

#include <atomic>
#include <memory>
#include <vector>

class AudioProcessorGraphTS;

namespace dvfx
{

/** Mid (L + R)/2 and side (L − R)/2 in place of left and right. */
void encodeMidSide (double* left, double* right, int numSamples) noexcept;
/** Left M + S and right M − S in place of mid and side. */
void decodeMidSide (double* mid, double* side, int numSamples) noexcept;

/** The graph node of one filter band: runs one filter of any factory type on audio inputs 0 and
    1 (outputs 0 and 1), with seven smoothed parameters modulated from inputs 2 to 8, and
    cross-fades over 0.25 s whenever the type, order, channel mode or on/off state changes.

    Nothing is allocated on the audio thread: the filter instances come from a pool that holds
    two of every type (an outgoing and an incoming one), built when the factory is set, and the
    dry buffer is sized in prepareToPlay. Structural values reach the audio thread through
    atomics; the smoothed values through the parameter slots' mailboxes. */
class FilterProc : public NodeProc
{
public:
    enum Parameter
    {
        frequencyNote = 0,   // 69 + 12·log2(f / reference pitch)
        gainDb,
        bandwidthOctaves,
        slopeDb,
        bassValue,
        midValue,
        trebleValue,
        filterType,
        filterOrder,
        channelMode,         // 0 both, 1 left, 2 right, 3 mid, 4 side
        enabled,
        lastConvertedNote,
        numParameters
    };

    static constexpr int numSmoothed = 7;

    /** One filter of the band with its cross-fade weight and channel mode. */
    struct FilterInstance
    {
        std::unique_ptr<Filter> filter;
        double fade = 0.0;
        int channelMode = 0;
        int poolType = -1;
        bool inUse = false;
    };

    explicit FilterProc (AudioProcessorGraphTS* graph);
    ~FilterProc() override;

    const juce::String getName() const override { return "Filter"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    using NodeProc::processBlock;
    bool isReadyForRemoval() override;
    // No filter to run, none fading and none asked for: the block returns at once.
    bool isIdleNow() const noexcept override;
    void setParameter (int index, double value) override;
    using NodeProc::setParameter;

    /** The factory whose types the band clones; set by the owner (message thread) before the
        first parameter arrives. Builds the instance pool. */
    void setFactory (const FilterFactory* newFactory);

    /** The band frequency clamp in Hz; may be called from any thread. */
    void setFrequencyLimits (float minimumHz, float maximumHz) noexcept;

    /** Graph time of the latest segment in which the filter's parameters changed. */
    double getLastChangeTime() const noexcept { return lastChangeTime.load (std::memory_order_relaxed); }

    double getParameterValue (int index) const noexcept
    {
        return index >= 0 && index < numParameters ? params[index].load (std::memory_order_relaxed) : 0.0;
    }

    SmoothedParams& getSmoothedParams() noexcept { return smoothed; }

    // Audio thread (and tests): the instances of the band.
    const FilterInstance* getCurrentFilter() const noexcept { return currentFilter; }
    const FilterInstance* getFadingFilter() const noexcept { return fadingFilter; }

    // The event splitter's client operations.
    void processSegment (juce::AudioBuffer<double>& segment, double startTime);
    void applyParameter (int index, double value) noexcept;

private:
    FilterInstance* makeFilter();
    FilterInstance* acquireInstance (int type) noexcept;
    void releaseInstance (FilterInstance*& instance) noexcept;
    void applyParametersTo (Filter& filter, double hz) const noexcept;
    void applyFilter (FilterInstance& instance, juce::AudioBuffer<double>& buffer, double time);
    void processSpan (juce::AudioBuffer<double>& buffer, int numChannels, double time);

    bool isRunning() const noexcept;
    bool isStereo() const noexcept;

    const FilterFactory* factory = nullptr;
    std::atomic<double> params[numParameters];
    std::atomic<bool> rebuildPending { false };
    double lastRebuildTime = 0.0;
    FilterInstance* currentFilter = nullptr;
    FilterInstance* fadingFilter = nullptr;
    double fadeRate = 4.0 / 44100.0;
    std::atomic<double> lastChangeTime { 0.0 };
    juce::AudioBuffer<double> dryBuffer;
    SmoothedParams smoothed;
    // Set by the owner on the message thread, read by the audio thread at every parameter update.
    std::atomic<float> freqMin { 10.0f }, freqMax { 30000.0f };

    double nodeSampleRate = 44100.0;
    std::vector<std::unique_ptr<FilterInstance>> pool;
    juce::AudioBuffer<double> spanView, audioView, dryView, channelView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterProc)
};

} // namespace dvfx
