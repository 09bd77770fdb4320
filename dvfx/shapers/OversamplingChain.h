#pragma once

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/SmoothedParams.h"
#include "dvfx/dsp/AlignedBuffer.h"
#include "dvfx/dsp/AntiderivativeSmoothing.h"
#include "dvfx/dsp/BiquadCascade.h"
#include "dvfx/dsp/ClipShapes.h"
#include "dvfx/dsp/CorrectionDesigns.h"
#include "dvfx/dsp/CorrectionFir.h"
#include "dvfx/dsp/DCKiller.h"
#include "dvfx/dsp/DelayLine.h"
#include "dvfx/dsp/FastMath.h"
#include "dvfx/dsp/Oversampler.h"
#include "dvfx/shapers/AdaaSignalRange.h"
#include "dvfx/shapers/WaveShapeProcessor.h"
#include "product/definitions/Ranges.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace dvfx
{

// The five clip shapes of a clip stage, indexed by clip type 1 ("classic") to 5 ("clip").
struct ChainClipSet
{
    SoftSaturatorKnee<2, nonlinearFunctions::TanhFnc, 2> classic;
    SoftSaturatorKnee<2, nonlinearFunctions::TapeSatFnc, 2> tape;
    SoftSaturatorKnee<2, nonlinearFunctions::DistortionFnc, 2> dist;
    SoftSaturatorKnee<2, nonlinearFunctions::HyperboloidFnc, 2> hyper;
    ClipLogLog<2, 2> clip;

    // Calls fn with the shape of a clip type; nothing for type 0 or an unknown type.
    template <class Fn>
    bool withShape(int type, Fn&& fn)
    {
        switch (type)
        {
            case 1: fn(classic); return true;
            case 2: fn(tape); return true;
            case 3: fn(dist); return true;
            case 4: fn(hyper); return true;
            case 5: fn(clip); return true;
            default: return false;
        }
    }

    // The static curve of a clip type's shape, as a display draws it: the shape's plain transfer
    // value at v times its input gain, with the knee and limits the shape holds now (a shape is up
    // to date after the chain's preparation made its type effective). Type 0 or an unknown type
    // leaves v as it is.
    double transferValue(int type, double v) const noexcept
    {
        const auto plain = [v](const auto& shape) { return shape.fnc.value(v * shape.gain.current); };
        switch (type)
        {
            case 1: return plain(classic);
            case 2: return plain(tape);
            case 3: return plain(dist);
            case 4: return plain(hyper);
            case 5: return plain(clip);
            default: return v;
        }
    }

    template <class Fn>
    void forEach(Fn&& fn)
    {
        fn(classic);
        fn(tape);
        fn(dist);
        fn(hyper);
        fn(clip);
    }
};

// A span of the oversampled block handed to an engine's shaper: the oversampled (wet) samples and
// the dry copy that delta mode subtracts, both starting at the same oversampled position.
struct OversampledSpan
{
    double* wet[2] {};
    double* dry[2] {};
    int numChannels = 0;
    int numSamples = 0;     // oversampled samples
    int samplesPerStep = 1; // the oversampling factor: one parameter ramp step per base-rate sample
    int antiderivativeOrder = 0;
    bool dryInUse = false;  // delta mode: the dry copy is subtracted after the shaper
};

// Quality settings of the product's "quality" choice (entries "higher", "high", "naive", "max").
struct ChainQuality
{
    int oversamplingFactor;
    int antiderivativeOrder;

    static ChainQuality fromChoice(int index) noexcept
    {
        switch (index)
        {
            case 0: return { 4, 2 };
            case 1: return { 2, 2 };
            case 3: return { 8, 2 };
            default: return { 1, 0 };
        }
    }
};

// Everything around an engine's shaper: smoothing and modulation of the engine's parameters with
// the block split at parameter events, oversampling by 1, 2, 4 or 8, the clip stages, the delta
// signal, DC kill, the alignment delay that makes the antialiasing delay a whole number of
// base-rate samples, downsampling, the correction of the antiderivative stages' treble loss and the
// latency report.
//
// Engine is the node that embeds the chain. It provides
//     void applyParameter(int index, double value);        // a slot's smoothed, modulated value
//     void processShaperSpan(const OversampledSpan& span);  // the shaper on one span
// and may declare `static constexpr bool chainRunsPreClip` / `chainRunsPostClip` (defaults: the
// pre clip set never runs, the post clip set runs).
//
// Threads: prepare, process and setQuality run on the thread that processes the node (setQuality
// inside the routing rebuild, before the graph runs a block). The clip types and clip knees may be
// set from any thread; they are handed over through atomics and taken over at the next block (or
// at once for an editor's private engine without a graph).
template <class Engine, int NumSlots>
class OversamplingChain
{
public:
    static constexpr int numSlots = NumSlots;
    static constexpr int maxFactor = 8;

    static constexpr bool runsPreClip()
    {
        if constexpr (requires { Engine::chainRunsPreClip; })
            return Engine::chainRunsPreClip;
        else
            return false;
    }

    static constexpr bool runsPostClip()
    {
        if constexpr (requires { Engine::chainRunsPostClip; })
            return Engine::chainRunsPostClip;
        else
            return true;
    }

    OversamplingChain()
    {
        for (int c = 0; c < 2; ++c)
        {
            oversampler2x[c] = makeOversampler<Oversampler2x>();
            oversampler4x[c] = makeOversampler<Oversampler4x>();
            oversampler8x[c] = makeOversampler<Oversampler8x>();
            alignmentDelay[c].reserve(maxFactor);
            deltaFilter3[c].setCoefficients(antiderivativeSmoothingTaps[0]);
            deltaFilter5[c].setCoefficients(antiderivativeSmoothingTaps[1]);
            deltaFilter7[c].setCoefficients(antiderivativeSmoothingTaps[2]);
        }
        if (const auto* d = findCorrectionDesign(2, 1))
            compensationFilter.setSections(d->sections);
        compensationFilter.reset();
    }

    OversamplingChain(const OversamplingChain&) = delete;
    OversamplingChain& operator=(const OversamplingChain&) = delete;

    //==============================================================================================
    void prepare(Engine* ownerNode, double newSampleRate, int newBlockSize)
    {
        sampleRate = newSampleRate;
        // Setters read the owner on other threads; a re-preparation (on the audio thread inside a
        // clean switch) leaves it as it is.
        if (owner != ownerNode)
            owner = ownerNode;
        blockSize = std::max(1, newBlockSize);
        params.setOwner(ownerNode);

        for (int c = 0; c < 2; ++c)
        {
            oversampler2x[c]->reset();
            oversampler4x[c]->reset();
            oversampler8x[c]->reset();
            alignmentDelay[c].restart();
            resetDeltaFilters(c);
            ensureCapacity(oversampledBuffer[c], blockSize * maxFactor);
            ensureCapacity(dryBuffer[c], blockSize * maxFactor);
        }

        params.prepare(sampleRate, blockSize);

        takeOverRequests();
        activePreClipType = preClipType.load(std::memory_order_relaxed);
        activePostClipType = postClipType.load(std::memory_order_relaxed);
        auto restShape = [this](auto& shape) {
            if (shape.dirty)
            {
                shape.dirty = false;
                shape.recomputeCoefficients();
            }
            shape.reset(antiderivativeOrder);
        };
        if (runsPreClip())
            preClip.withShape(activePreClipType, restShape);
        if (runsPostClip())
            postClip.withShape(activePostClipType, restShape);

        selectAntiAliasFilter();
        compensationFilter.reset();
        for (int c = 0; c < 2; ++c)
        {
            linearPhaseFir25[c].reset();
            linearPhaseFir21[c].reset();
        }

        prepareDcKiller();
        updateLatency(false);
    }

    // Hands every slot's present value (its target plus the modulation offset last read) to the
    // engine again, so that a freshly prepared shaper starts from the current settings.
    void reapplySlotValues(Engine& engine) noexcept
    {
        for (int i = 0; i < NumSlots; ++i)
        {
            const auto& slot = params[i];
            engine.applyParameter(i, (double) (slot.target + slot.modulationReadout.lastOffset()));
        }
    }

    // Processes channels 0 .. numChannels - 1 (1 or 2) of buffer in place; the modulation inputs
    // follow the audio channels in the buffer.
    void process(int numChannels, juce::AudioBuffer<double>& buffer)
    {
        numChannels = std::clamp(numChannels, 0, std::min(2, buffer.getNumChannels()));
        const int n = buffer.getNumSamples();
        if (owner == nullptr || numChannels == 0 || n <= 0)
            return;

        takeOverRequests();

        const double blockTime = owner->getGraph() != nullptr ? owner->getGraph()->getBlockTime() : 0.0;
        if (n <= blockSize)
        {
            processPart(numChannels, buffer, blockTime);
            return;
        }

        // Longer than prepared: the buffers stay as they are and the block is taken in pieces.
        const int total = std::min(buffer.getNumChannels(), 32);
        double* pointers[32] = {};
        for (int start = 0; start < n; start += blockSize)
        {
            const int len = std::min(blockSize, n - start);
            for (int ch = 0; ch < total; ++ch)
                pointers[ch] = buffer.getWritePointer(ch) + start;
            referToChannels(partView, pointers, total, len);
            processPart(numChannels, partView, blockTime + start / sampleRate);
        }
    }

    // Applies a change of antiderivative order, oversampling factor, phase mode or delta mode; the
    // latency that follows is reported to the owner and the graph at once.
    void setQuality(int order, int factor, bool newLinearPhase, bool newDeltaMode)
    {
        bool changed = false;
        if (order != antiderivativeOrder)
        {
            antiderivativeOrder = order;
            if (owner != nullptr)
                owner->prepareToPlay(sampleRate, blockSize);
            auto resetShape = [order](auto& shape) { shape.reset(order); };
            if (runsPreClip())
                preClip.forEach(resetShape);
            if (runsPostClip())
                postClip.forEach(resetShape);
            changed = true;
        }

        if (factor != oversamplingFactor)
        {
            oversamplingFactor = factor;
            for (int c = 0; c < 2; ++c)
            {
                oversampler2x[c]->reset();
                oversampler4x[c]->reset();
                oversampler8x[c]->reset();
            }
            prepareDcKiller();
            changed = true;
        }

        // A dry copy that was not taken for a while must not meet stale filter history.
        if (newDeltaMode && ! deltaMode)
            for (int c = 0; c < 2; ++c)
                resetDeltaFilters(c);
        deltaMode = newDeltaMode;

        if (newLinearPhase != linearPhase)
        {
            linearPhase = newLinearPhase;
            selectAntiAliasFilter();
        }
        else if (changed)
        {
            selectAntiAliasFilter();
        }

        updateLatency(true);
    }

    // Loads the correction filter for the current order, factor, phase mode and running clip stages.
    void selectAntiAliasFilter()
    {
        const CorrectionDesign* design = nullptr;
        if (antiderivativeOrder == 2 && (oversamplingFactor == 2 || oversamplingFactor == 4 || oversamplingFactor == 8))
            design = findCorrectionDesign(oversamplingFactor, antiderivativeStages());

        if (! linearPhase)
        {
            if (design != nullptr)
            {
                compensationFilter.setSections(design->sections);
                compensationFilter.reset();
            }
            else
            {
                compensationFilter.sectionCount = 0;
            }
            return;
        }

        if (design == nullptr)
            return;
        for (int c = 0; c < 2; ++c)
        {
            if (design->factor == 2)
            {
                linearPhaseFir25[c].setCoefficients(design->fir);
                linearPhaseFir25[c].reset();
            }
            else
            {
                linearPhaseFir21[c].setCoefficients(design->fir);
                linearPhaseFir21[c].reset();
            }
        }
    }

    // The knee of the post clip set (setPreClipKnee: the pre clip set) in dB, clamped to the
    // clip-knee range; the top of the range stands for an infinite knee (knee value 0).
    void setClipKnee(double kneeDb) noexcept { requestKnee(requestedPostKnee, kneeDb); }
    void setPreClipKnee(double kneeDb) noexcept { requestKnee(requestedPreKnee, kneeDb); }

    // Requested clip types (0 off, 1 "classic" … 5 "clip"); they take effect at the next prepare.
    void setPreClipType(int type) noexcept { preClipType.store(type, std::memory_order_relaxed); }
    void setPostClipType(int type) noexcept { postClipType.store(type, std::memory_order_relaxed); }

    // Knee value (fraction of the limit) of a knee in dB, as the clip-knee setter computes it: the
    // clip-knee range's top stands for an infinite knee (0).
    static double kneeGainForDb(double kneeDb) noexcept
    {
        const float lo = pr::knee.getMinimum(), hi = pr::knee.getMaximum();
        float v = (float) kneeDb;
        if (! (v >= lo)) // NaN too
            v = lo;
        if (v > hi)
            v = hi;
        return v >= hi ? 0.0 : fastDbToGain(-(double) v);
    }

    // Snaps the dry-copy gain shape to its pending gain (engines that scale the dry copy call it at
    // the end of their prepare, after re-applying their parameters, so that the dry copy and the
    // shaper start on the same gain).
    void restPassthroughShape() noexcept
    {
        if (passthroughShape.dirty)
        {
            passthroughShape.dirty = false;
            passthroughShape.recomputeCoefficients();
        }
        passthroughShape.snapRamps();
        passthroughShape.clearHistory();
    }

    // Number of antiderivative stages in series: the shaper and the clip stages that run.
    int antiderivativeStages() const noexcept
    {
        int s = 1;
        if (runsPreClip() && activePreClipType != 0)
            ++s;
        if (runsPostClip() && activePostClipType != 0)
            ++s;
        return s;
    }

    // The latency the chain reports for its current setting at base-rate samples.
    int currentLatency() const noexcept
    {
        if (! linearPhase)
            return oversamplingFactor == 2 || oversamplingFactor == 4 ? 6 : oversamplingFactor == 8 ? 7 : 0;
        return oversamplingFactor == 2 ? 145 : oversamplingFactor == 4 ? 147 : oversamplingFactor == 8 ? 150 : 0;
    }

    //==============================================================================================
    // Client operations of SmoothedParams::processWithEvents.
    void applyParameter(int index, double value) { owner->applyParameter(index, value); }

    void processSegment(juce::AudioBuffer<double>& segment, double)
    {
        const int len = segment.getNumSamples();
        const int nc = std::min(segment.getNumChannels(), 2);
        if (len <= 0 || nc <= 0)
            return;
        const auto k = (int) (segment.getReadPointer(0) - blockStart);
        OversampledSpan span;
        span.numChannels = nc;
        span.numSamples = len * oversamplingFactor;
        span.samplesPerStep = oversamplingFactor;
        span.antiderivativeOrder = antiderivativeOrder;
        span.dryInUse = deltaMode;
        for (int c = 0; c < nc; ++c)
        {
            span.wet[c] = oversampledBuffer[c].data + k * oversamplingFactor;
            span.dry[c] = dryBuffer[c].data + k * oversamplingFactor;
        }
        owner->processShaperSpan(span);
    }

    // Applies the dry-copy gain (the shaper's ramped input gain) to a span of the dry copy. Without
    // delta mode nothing reads the dry copy: only the gain's ramp advances, so that it stays on the
    // shaper's ramp for a later switch to delta mode.
    void scaleDryCopy(const OversampledSpan& span) noexcept
    {
        if (span.dryInUse)
        {
            double* dry[2] = { span.dry[0], span.dry[1] };
            passthroughShape.processNaive(dry, span.numChannels, span.numSamples, span.samplesPerStep);
        }
        else
        {
            passthroughShape.advanceWithoutProcessing(span.numSamples, span.samplesPerStep);
        }
    }

    // Merges the sample range of a buffer's channels into the running signal range (read, and
    // restarted through signalRangeReset, by the editor's curve view).
    void updateSignalRange(const juce::AudioBuffer<double>& buffer) noexcept
    {
        bool restart = signalRangeReset.exchange(false, std::memory_order_acq_rel);
        double lo = signalMin.load(std::memory_order_relaxed);
        double hi = signalMax.load(std::memory_order_relaxed);
        dvfx::updateSignalRange(buffer, restart, lo, hi);
        signalMin.store(lo, std::memory_order_relaxed);
        signalMax.store(hi, std::memory_order_relaxed);
    }

    //==============================================================================================
    // Running range of the oversampled input (display only; the reader sets signalRangeReset).
    // Measured while signalRangeRequested is set (on until told otherwise).
    std::atomic<bool> signalRangeRequested { true };
    std::atomic<bool> signalRangeReset { false };
    std::atomic<double> signalMin { 0.0 };
    std::atomic<double> signalMax { 0.0 };

    SmoothedParams params { NumSlots };
    Engine* owner = nullptr;
    double* blockStart = nullptr;

    std::atomic<int> preClipType { 0 };
    std::atomic<int> postClipType { 0 };
    int activePreClipType = 0;
    int activePostClipType = 0;

    int oversamplingFactor = 1;
    int antiderivativeOrder = 2;
    double sampleRate = 44100.0;
    bool linearPhase = false;
    bool deltaMode = false;
    int blockSize = 1024;

    OversamplerPtr<Oversampler2x> oversampler2x[2];
    OversamplerPtr<Oversampler4x> oversampler4x[2];
    OversamplerPtr<Oversampler8x> oversampler8x[2];
    AlignedBuffer<double> oversampledBuffer[2] { AlignedBuffer<double>(64), AlignedBuffer<double>(64) };
    AlignedBuffer<double> dryBuffer[2] { AlignedBuffer<double>(64), AlignedBuffer<double>(64) };
    DelayLine alignmentDelay[2];
    DCKillerProc dcKiller { nullptr };
    ChainClipSet preClip, postClip;

    // Sized for the largest correction design (six sections).
    BiquadCascade<CorrectionDesign::maxSections> compensationFilter;
    SymmetricFir<kCorrectionFirSize2x> linearPhaseFir25[2];
    SymmetricFir<kCorrectionFirSize4x8x> linearPhaseFir21[2];
    // Responses of one, two and three second-order antiderivative stages to a straight line.
    SymmetricFir<2> deltaFilter3[2];
    SymmetricFir<3> deltaFilter5[2];
    SymmetricFir<4> deltaFilter7[2];

    WaveShapeProcessor<2, nonlinearFunctions::Passthrough<double>, 2> passthroughShape;

private:
    static constexpr double noRequest = -1.0;

    static void ensureCapacity(AlignedBuffer<double>& b, int n)
    {
        if (b.capacity < n)
            b.reserve(n);
    }

    // Runs at the oversampled rate; its dry buffer is sized for the largest factor, so that a later
    // change of factor (on the audio thread) allocates nothing.
    void prepareDcKiller()
    {
        dcKiller.prepareToPlay(sampleRate * std::max(1, oversamplingFactor), blockSize * maxFactor);
    }

    void resetDeltaFilters(int c) noexcept
    {
        deltaFilter3[c].reset();
        deltaFilter5[c].reset();
        deltaFilter7[c].reset();
    }

    void requestKnee(std::atomic<double>& slot, double kneeDb) noexcept
    {
        slot.store(kneeGainForDb(kneeDb), std::memory_order_release);
        // An editor's private engine never processes: it takes the value at once.
        if (owner == nullptr || owner->getGraph() == nullptr)
            takeOverRequests();
    }

    void takeOverRequests() noexcept
    {
        const double post = takeRequest(requestedPostKnee);
        if (post != noRequest)
            postClip.forEach([post](auto& shape) { shape.setKnee(post); });
        const double pre = takeRequest(requestedPreKnee);
        if (pre != noRequest)
            preClip.forEach([pre](auto& shape) { shape.setKnee(pre); });
    }

    // The request waiting in slot, or noRequest. A plain load comes first: with nothing requested
    // (nearly every block) the slot is not written, and a request stored after that load is taken at
    // the next block, as one stored just after an exchange would be.
    static double takeRequest(std::atomic<double>& slot) noexcept
    {
        if (slot.load(std::memory_order_acquire) == noRequest)
            return noRequest;
        return slot.exchange(noRequest, std::memory_order_acq_rel);
    }

    void updateLatency(bool tellGraph)
    {
        if (sampleRate <= 1000.0 || owner == nullptr)
            return;
        const int latency = currentLatency();
        if (latency == owner->getLatencySamples())
            return;
        owner->setLatencySamples(latency);
        if (tellGraph && owner->getGraph() != nullptr)
            owner->getGraph()->requestLatencyChange();
    }

    void processPart(int nc, juce::AudioBuffer<double>& buffer, double blockTime)
    {
        const int n = buffer.getNumSamples();
        const int factor = oversamplingFactor;
        const int len = n * factor;

        upsample(nc, buffer);

        double* wet[2] = { oversampledBuffer[0].data, oversampledBuffer[1].data };
        if (signalRangeRequested.load(std::memory_order_relaxed))
        {
            referToChannels(rangeView, wet, nc, len);
            updateSignalRange(rangeView);
        }
        else
        {
            // Nobody reads the range: it reads 0 and starts afresh with the first block measured.
            signalRangeReset.store(true, std::memory_order_relaxed);
            signalMin.store(0.0, std::memory_order_relaxed);
            signalMax.store(0.0, std::memory_order_relaxed);
        }

        if (deltaMode)
            for (int c = 0; c < nc; ++c)
                std::copy_n(oversampledBuffer[c].data, len, dryBuffer[c].data);

        if (runsPreClip())
            applyClip(preClip, activePreClipType, nc, len, false);

        blockStart = buffer.getWritePointer(0);
        params.processWithEvents(*this, nc, buffer, blockTime);

        if (runsPostClip())
            applyClip(postClip, activePostClipType, nc, len, true);

        if (deltaMode)
            applyDelta(nc, len);

        referToChannels(dcView, wet, nc, len);
        dcKiller.processBlock(dcView, noMidi);

        applyAlignmentDelay(nc, len);
        downsample(nc, buffer);
    }

    void upsample(int nc, juce::AudioBuffer<double>& buffer)
    {
        const int n = buffer.getNumSamples();
        const int factor = oversamplingFactor;
        if (nc == 2 && ! linearPhase && (factor == 2 || factor == 4 || factor == 8))
        {
            // Both channels in one pass (the same results as one channel after the other).
            for (int c = 0; c < 2; ++c)
            {
                oversampledBuffer[c].resize(n * factor);
                dryBuffer[c].resize(n * factor);
            }
            const double* src[2] = { buffer.getReadPointer(0), buffer.getReadPointer(1) };
            double* dst[2] = { oversampledBuffer[0].data, oversampledBuffer[1].data };
            switch (factor)
            {
                case 2: Oversampler2x::upsampleMinPhasePair(*oversampler2x[0], *oversampler2x[1], src, dst, n); break;
                case 4: Oversampler4x::upsampleMinPhasePair(*oversampler4x[0], *oversampler4x[1], src, dst, n); break;
                default: Oversampler8x::upsampleMinPhasePair(*oversampler8x[0], *oversampler8x[1], src, dst, n); break;
            }
            return;
        }
        for (int c = 0; c < nc; ++c)
        {
            oversampledBuffer[c].resize(n * factor);
            const double* src = buffer.getReadPointer(c);
            double* dst = oversampledBuffer[c].data;
            switch (factor)
            {
                case 2: linearPhase ? oversampler2x[c]->upsampleLinPhase(src, dst, n) : oversampler2x[c]->upsampleMinPhase(src, dst, n); break;
                case 4: linearPhase ? oversampler4x[c]->upsampleLinPhase(src, dst, n) : oversampler4x[c]->upsampleMinPhase(src, dst, n); break;
                case 8: linearPhase ? oversampler8x[c]->upsampleLinPhase(src, dst, n) : oversampler8x[c]->upsampleMinPhase(src, dst, n); break;
                default: std::copy_n(src, n, dst); break;
            }
            dryBuffer[c].resize(n * factor);
        }
    }

    // Runs a clip stage over the oversampled block. The post clip stage first limits the shaped
    // signal to -10..10; the pre clip stage takes the input as it comes.
    void applyClip(ChainClipSet& set, int type, int nc, int len, bool limitFirst)
    {
        if (type < 1 || type > 5)
            return;
        double* ptrs[2] = { oversampledBuffer[0].data, oversampledBuffer[1].data };
        if (limitFirst)
            for (int c = 0; c < nc; ++c)
            {
                if (wideKernels::available())
                    wideKernels::clipLikeVectorOperations(ptrs[c], len, -10.0, 10.0);
                else
                    juce::FloatVectorOperations::clip(ptrs[c], ptrs[c], -10.0, 10.0, len);
            }
        const int order = antiderivativeOrder;
        const int factor = oversamplingFactor;
        set.withShape(type, [&](auto& shape) { shape.process(order, ptrs, nc, len, factor); });
    }

    void applyDelta(int nc, int len)
    {
        // The second-order kernels (either fallback) give a straight line back as the average of
        // three successive samples per stage: the dry copy goes through the same smoothing.
        if (antiderivativeOrder == 2 || antiderivativeOrder == 24)
        {
            const int stages = antiderivativeStages();
            for (int c = 0; c < nc; ++c)
            {
                double* d = dryBuffer[c].data;
                if (stages <= 1)
                    deltaFilter3[c].process(d, len);
                else if (stages == 2)
                    deltaFilter5[c].process(d, len);
                else
                    deltaFilter7[c].process(d, len);
            }
        }
        for (int c = 0; c < nc; ++c)
            juce::FloatVectorOperations::subtract(oversampledBuffer[c].data, dryBuffer[c].data, len);
    }

    void applyAlignmentDelay(int nc, int len)
    {
        int delay = 0;
        if (antiderivativeOrder == 2 && (oversamplingFactor == 2 || oversamplingFactor == 4 || oversamplingFactor == 8))
            delay = (oversamplingFactor == 8 ? 8 : 4) - antiderivativeStages();
        for (int c = 0; c < 2; ++c)
            alignmentDelay[c].setDelay(delay);
        if (delay == 0)
            return;
        for (int c = 0; c < nc; ++c)
            alignmentDelay[c].process(oversampledBuffer[c].data, len);
    }

    void downsample(int nc, juce::AudioBuffer<double>& buffer)
    {
        const int n = buffer.getNumSamples();
        const int factor = oversamplingFactor;
        const bool pair = nc == 2 && ! linearPhase && (factor == 2 || factor == 4 || factor == 8);
        if (pair)
        {
            const double* src[2] = { oversampledBuffer[0].data, oversampledBuffer[1].data };
            double* dst[2] = { buffer.getWritePointer(0), buffer.getWritePointer(1) };
            switch (factor)
            {
                case 2: Oversampler2x::downsampleMinPhasePair(*oversampler2x[0], *oversampler2x[1], src, dst, n); break;
                case 4: Oversampler4x::downsampleMinPhasePair(*oversampler4x[0], *oversampler4x[1], src, dst, n); break;
                default: Oversampler8x::downsampleMinPhasePair(*oversampler8x[0], *oversampler8x[1], src, dst, n); break;
            }
        }
        for (int c = 0; c < (pair ? 0 : nc); ++c)
        {
            const double* src = oversampledBuffer[c].data;
            double* dst = buffer.getWritePointer(c);
            if (! linearPhase)
            {
                switch (factor)
                {
                    case 2: oversampler2x[c]->downsampleMinPhase(src, dst, n); break;
                    case 4: oversampler4x[c]->downsampleMinPhase(src, dst, n); break;
                    case 8: oversampler8x[c]->downsampleMinPhase(src, dst, n); break;
                    default: std::copy_n(src, n, dst); break;
                }
            }
            else
            {
                switch (factor)
                {
                    case 2:
                        oversampler2x[c]->downsampleLinPhase(src, dst, n);
                        linearPhaseFir25[c].process(dst, n);
                        break;
                    case 4:
                        oversampler4x[c]->downsampleLinPhase(src, dst, n);
                        linearPhaseFir21[c].process(dst, n);
                        break;
                    case 8:
                        oversampler8x[c]->downsampleLinPhase(src, dst, n);
                        linearPhaseFir21[c].process(dst, n);
                        break;
                    default: std::copy_n(src, n, dst); break;
                }
            }
        }
        if (! linearPhase && antiderivativeOrder > 1)
            compensationFilter.process(buffer.getArrayOfWritePointers(), n, nc);
    }

    std::atomic<double> requestedPostKnee { noRequest };
    std::atomic<double> requestedPreKnee { noRequest };
    juce::AudioBuffer<double> partView, rangeView, dcView;
    juce::MidiBuffer noMidi;
};

} // namespace dvfx
