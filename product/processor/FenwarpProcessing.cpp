// Block processing, the clean switch of the routing and the timer pass.

#include "product/processor/FenwarpAudioProcessor.h"
#include "product/processor/DynamicsController.h"
#include "product/processor/FilterController.h"
#include "product/processor/FrequencyAnalyzerController.h"
#include "product/processor/OscilloscopeController.h"

#include "dvfx/core/GainNodes.h"
#include "dvfx/dsp/MidiProc.h"
#include "dvfx/shapers/HarmonicProc.h"
#include "dvfx/shapers/Saturation.h"
#include "dvfx/shapers/StepsProc.h"
#include "dvfx/shapers/TubeProc.h"
#include "dvfx/shapers/WavefoldProc.h"
#include "product/definitions/Identifiers.h"

#include <cmath>
#include <cstring>

namespace ids = dvfx::ids;

namespace
{
// log2 in single precision by a rational fit of the mantissa (meters only).
float fastLog2(float x) noexcept
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = (int) ((bits >> 23) & 0xff);
    bits = (bits & 0x807fffffu) | (128u << 23);
    float m;
    std::memcpy(&m, &bits, sizeof m);
    const float numerator = (0.7114995f * m + 2.136951f) * m - 2.828649f;
    const float denominator = (0.1211338f * m + 1.403358f) * m + 1.0f;
    return (float) (exponent - 128) + numerator / denominator;
}
} // namespace

double FenwarpAudioProcessor::peakToMeterDb(double peak) noexcept
{
    if (! (peak > 0.0))
        return -1000.0;
    return 6.0205999132796 * (double) fastLog2((float) peak);
}

void FenwarpAudioProcessor::syncLatency(bool report)
{
    const int latency = graph->getLatencySamples();
    processingLatency.store(latency, std::memory_order_release);
    // Telling the host posts a message (JUCE allocates for it): never from a real-time block. The
    // host learns of the change through its message thread in any case.
    if (report)
        reportLatency(latency);
}

int FenwarpAudioProcessor::getProcessingLatency() const
{
    return processingLatency.load(std::memory_order_acquire);
}

//==================================================================================================

void FenwarpAudioProcessor::prepareProcessing(double sampleRate, int samplesPerBlock)
{
    preparedBlockSize = samplesPerBlock;

    graph->setRateAndBufferSizeDetails(sampleRate, samplesPerBlock);
    graph->prepareToPlay(sampleRate, samplesPerBlock);
    // Room for the clean switch on the audio thread: delay lines for eight channels of the
    // largest latency a path can take (the oversampling filters and a look-ahead of 0.05 s).
    graph->reserveRenderRoom(8 * ((int) std::ceil(sampleRate * 0.05) + 1024));
    graph->commitConnectedPins();
    graph->setRunning(false);

    // Room for the widest single-precision block (four channels: main and sidechain pairs).
    workBuffer.setSize(4, samplesPerBlock, true, false, true);

    syncLatency(true);

    if (isRoutingDirty())
        rebuildRouting();

    graph->rebuildIfPending();
    syncLatency(true);
}

void FenwarpAudioProcessor::processDouble(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processWithGraph(buffer, midi);
}

void FenwarpAudioProcessor::processFloat(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (buffer.getNumChannels() == 0)
    {
        // No audio to carry: the graph still runs (MIDI, modulation, time) on silence.
        workBuffer.clear();
        processDouble(workBuffer, midi);
        return;
    }
    // The graph renders in double precision and converts on the way in and out.
    processWithGraph(buffer, midi);
}

bool FenwarpAudioProcessor::processFloatSanitising(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float limit)
{
    if (buffer.getNumChannels() == 0)
        return dvfx::PluginProcessor::processFloatSanitising(buffer, midi, limit);
    // The graph's conversions into and out of double precision sanitise the samples.
    return processWithGraph(buffer, midi, limit);
}

template <typename Sample>
bool FenwarpAudioProcessor::processWithGraph(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi, float sampleLimit)
{
    if (! isLoadingPresetFile() && isRoutingDirty())
    {
        if (isCleanSwitchPending())
        {
            // The rebuild waits for the fade to the dry path (reprepareIfIdle).
            getBypass().forcedBypass.store(true, std::memory_order_release);
        }
        else
        {
            rebuildRoutingNow();
        }
    }
    else if (graph->isRebuildPending())
    {
        // A node changed its latency (a look-ahead set by the host): the paths are aligned anew
        // here, within the graph's room, rather than at the next timer pass.
        graph->rebuildIfPending(false);
    }

    syncLatency(isNonRealtime());

    const bool hasPosition = getSubBlockPosition(splitter.getSubBlockOffset(), *this, position);

    const int n = buffer.getNumSamples();
    bool sanitised = false;
    if (n > 0)
    {
        sanitised = runGraph(buffer, midi, hasPosition, sampleLimit);
        const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
        processedTime.store(processedTime.load(std::memory_order_relaxed) + n / rate, std::memory_order_relaxed);
    }
    return sanitised;
}

bool FenwarpAudioProcessor::getSubBlockPosition(int offsetSamples, juce::AudioProcessor& processor,
                                                juce::AudioPlayHead::CurrentPositionInfo& info)
{
    info.resetToDefault();
    auto* playHead = processor.getPlayHead();
    if (playHead == nullptr)
        return false;
    const auto host = playHead->getPosition();
    if (! host.hasValue())
        return false;

    const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 44100.0;
    const double shift = offsetSamples / rate;

    if (const auto sig = host->getTimeSignature())
    {
        info.timeSigNumerator = sig->numerator;
        info.timeSigDenominator = sig->denominator;
    }
    if (const auto loop = host->getLoopPoints())
    {
        info.ppqLoopStart = loop->ppqStart;
        info.ppqLoopEnd = loop->ppqEnd;
    }
    if (const auto frameRate = host->getFrameRate())
        info.frameRate = *frameRate;
    if (const auto seconds = host->getTimeInSeconds())
        info.timeInSeconds = *seconds + shift;
    if (const auto bpm = host->getBpm())
        info.bpm = *bpm;
    if (const auto barStart = host->getPpqPositionOfLastBarStart())
        info.ppqPositionOfLastBarStart = *barStart;
    if (const auto ppq = host->getPpqPosition())
        info.ppqPosition = *ppq + info.bpm / 60.0 * shift;
    if (const auto origin = host->getEditOriginTime())
        info.editOriginTime = *origin;
    if (const auto samples = host->getTimeInSamples())
        info.timeInSamples = *samples + offsetSamples;
    info.isPlaying = host->getIsPlaying();
    info.isRecording = host->getIsRecording();
    info.isLooping = host->getIsLooping();
    return true;
}

template <typename Sample>
bool FenwarpAudioProcessor::runGraph(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi, bool hasPosition, float sampleLimit)
{
    auto& g = *graph;
    const int n = buffer.getNumSamples();

    if (hasPosition)
    {
        g.transport = position;
        if (g.transport.bpm == 0.0)
            g.transport.bpm = 120.0;
        if (position.timeInSeconds != 0.0)
            g.blockEndTime = position.timeInSeconds + n / g.getSampleRate();
        if (position.isPlaying != g.lastPlaying)
        {
            g.reset();
            g.lastPlaying = position.isPlaying;
        }
    }
    else
    {
        g.transport.resetToDefault();
    }
    g.transportValid.store(hasPosition, std::memory_order_release);
    g.setBlockTime(processedTime.load(std::memory_order_relaxed));

    bool sanitised = false;
    if (! g.isSuspended())
    {
        // Each takes the graph's callback lock.
        if constexpr (std::is_same_v<Sample, float>)
        {
            if (sampleLimit > 0.0f)
                sanitised = g.processBlockInDoubleSanitising(buffer, midi, sampleLimit);
            else
                g.processBlockInDouble(buffer, midi);
        }
        else
        {
            g.processBlock(buffer, midi);
        }
    }

    if (g.isLatencyChangeRequested())
        g.setRebuildPending(true);

    if (! g.deferredRemoval.empty())
        g.removeNodesReadyForRemoval();
    return sanitised;
}

//==================================================================================================
// Clean switch

bool FenwarpAudioProcessor::isHeldOnDryPath() noexcept
{
    // Only a fade towards the dry path that the processor asked for counts, and only once the
    // audio thread has acknowledged that it holds the output there (the wet path does not run
    // until it takes the hold back).
    return getBypass().forcedBypass.load(std::memory_order_acquire) && getBypass().isHoldingDry();
}

void FenwarpAudioProcessor::rebuildRoutingNow()
{
    // One rebuild of the graph at a time: while another thread builds a render sequence the
    // request stays pending and the next block tries again.
    if (! graph->claimRebuild())
        return;
    rebuildRouting();
    // Within the room the graph has reserved the new sequence is built here, without allocating;
    // otherwise the graph keeps its current sequence until the timer pass builds the new one.
    graph->buildPendingClaimed(false);
    graph->releaseRebuild();
}

void FenwarpAudioProcessor::switchWhileDry(bool mayAllocate, bool waitForRebuild)
{
    // The routing rebuild sets up the nodes and the re-preparation resets them: nothing may run
    // them meanwhile. The claim of the dry hold succeeds only while the audio thread holds the
    // output on the dry path, and keeps its blocks out of the graph until the release (they
    // output the dry path; a fade back in decided just before the claim waits for the release).
    // The audio thread never waits for it; a claim that fails is tried again at the next chance.
    auto& fader = getBypass();
    if (! fader.forcedBypass.load(std::memory_order_acquire) || ! fader.tryClaimDryHold())
        return;
    if (! graph->claimRebuild())
    {
        // Another thread is rebuilding the render sequence (the timer pass). Offline the audio
        // thread waits for it: left to the next timer pass, the switch would let every block
        // until then render dry. (Nothing that holds the rebuild claim waits for the audio thread.)
        if (! waitForRebuild)
        {
            fader.releaseDryHold();
            return;
        }
        graph->waitForRebuildClaim();
    }

    // The re-preparation builds the render sequence from the new connections at once; nodes keep
    // the memory they were prepared with when rate and block size are unchanged. Within the
    // graph's reserved room nothing allocates. When the room does not suffice the old sequence
    // stays (the output stays dry) and the routing stays dirty for a try that may allocate.
    const uint32_t cleanRequests = cleanSwitchRequests.load(std::memory_order_acquire);
    const uint32_t requests = routingRequests.load(std::memory_order_acquire);
    updateRouting();
    graph->setRateAndBufferSizeDetails(getSampleRate(), preparedBlockSize);
    if (graph->reprepareClaimed(mayAllocate))
    {
        routingServed.store(requests, std::memory_order_release);
        cleanSwitchServed.store(cleanRequests, std::memory_order_release);
        if (fader.forcedBypass.load(std::memory_order_acquire))
            fader.fadeInRequested.store(true, std::memory_order_release);
        graph->setRebuildPending(false);
        graph->commitConnectedPins();
        graph->setRunning(false);
        syncLatency(mayAllocate);
    }
    graph->releaseRebuild();

    fader.releaseDryHold();
}

void FenwarpAudioProcessor::reprepareIfIdle()
{
    // The end of the fade to the dry path: the switch happens here, on the audio thread, without
    // waiting for the message thread. In real time it allocates nothing (the graph's room is
    // reserved at preparation); offline it may grow the room. A fade that a waiting preset load
    // asked for holds the output on the dry path until the timer pass has loaded it (the load
    // then asks for the switch); a fade with no routing change left to make fades back in.
    if (! isHeldOnDryPath() || isPresetLoadWaiting() || isLoadingPresetFile())
        return;
    if (! isRoutingDirty())
    {
        getBypass().fadeInRequested.store(true, std::memory_order_release);
        return;
    }
    switchWhileDry(isNonRealtime(), isNonRealtime());
}

bool FenwarpAudioProcessor::isProcessingStable()
{
    // A request raised while the output is already held on the dry path is served by the switch
    // (the block path does not reach the graph again until the fade back in).
    if (isRoutingDirty() && ! isLoadingPresetFile())
        reprepareIfIdle();
    // Until a switch has released the dry hold, the output must not fade back in.
    return graph->isSettled() && ! isRoutingDirty() && ! getBypass().isDryHoldClaimed();
}

//==================================================================================================
// Listeners

void FenwarpAudioProcessor::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    dvfx::PluginProcessor::valueTreePropertyChanged(tree, property);

    // The other routing inputs of the tree raise their requests through their controllers.
    if (property == ids::numoutch && tree == getParams())
        requestRouting(true);
}

void FenwarpAudioProcessor::valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child)
{
    dvfx::PluginProcessor::valueTreeChildAdded(parent, child);
    if (parent.hasType(ids::filters))
        requestRouting(true);
}

void FenwarpAudioProcessor::valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int formerIndex)
{
    dvfx::PluginProcessor::valueTreeChildRemoved(parent, child, formerIndex);
    if (parent.hasType(ids::filters))
        requestRouting(true);
}

//==================================================================================================
// Timer pass

void FenwarpAudioProcessor::periodicUpdate()
{
    dvfx::PluginProcessor::periodicUpdate();

    getParams().setProperty(ids::timestamp, getProcessedTime(), nullptr);

    // A clean switch the audio thread could not complete within its room (or that waits while no
    // audio arrives), or any routing request raised while it waits.
    if (isRoutingDirty() && ! isLoadingPresetFile() && isHeldOnDryPath())
        switchWhileDry(true);

    graph->rebuildIfPending();
    syncLatency(true);

    // A program change seen by the MIDI node becomes a preset request on the event list.
    midiNode->postPendingProgramChange(getGuiEvents());

    // Only the display shown in the wide scope area is read out; the others give back the memory
    // their read-out took.
    const int shownDisplay = isEditorOpen() ? (int) getParams().getProperty(ids::widescopetab, 0) : -1;
    if (shownDisplay != 0)
        analyzerController->stopReadOut();
    if (shownDisplay != 1)
        oscilloscopeController->stopReadOut();

    // The level meters and the shaper's signal range are measured only while an editor shows
    // them (the range of the engine in use).
    const bool editorOpen = isEditorOpen();
    const int shaperType = (int) currentShaperType.get();
    inputGainNode->setMeteringRequested(editorOpen);
    outputGainNode->setMeteringRequested(editorOpen);
    forEachEngine([editorOpen, shaperType](auto& engine, int type) {
        engine.chain.signalRangeRequested.store(editorOpen && shaperType == type, std::memory_order_relaxed);
    });

    if (! editorOpen)
        return;

    double low = 0.0, high = 0.0;
    const auto readRange = [&low, &high](auto& chain) {
        chain.signalRangeReset.store(true, std::memory_order_release);
        low = chain.signalMin.load(std::memory_order_acquire);
        high = chain.signalMax.load(std::memory_order_acquire);
    };
    switch (shaperType)
    {
        case 0: readRange(harmonicNode->chain); harmonicController->update(getProcessedTime()); break;
        case 1: readRange(tubeNode->chain); tubeController->update(getProcessedTime()); break;
        case 2: readRange(saturationNode->chain); saturationController->update(getProcessedTime()); break;
        case 3: readRange(stepsNode->chain); stepsController->update(getProcessedTime()); break;
        case 4: readRange(wavefoldNode->chain); wavefoldController->update(getProcessedTime()); break;
        default: break;
    }
    shaperMinMaxData[ids::min] = low;
    shaperMinMaxData[ids::max] = high;

    switch (shownDisplay)
    {
        case 0: analyzerController->update(); break;
        case 1: oscilloscopeController->update(); break;
        default: break;
    }
    for (auto& follower : dynamicsControllers)
        follower->update();
    filterController->update(getProcessedTime());

    inputGainNode->requestPeakReset();
    getParams().setProperty(ids::inputmeter, peakToMeterDb(inputGainNode->getPeak()), nullptr);
    outputGainNode->requestPeakReset();
    getParams().setProperty(ids::outputmeter, peakToMeterDb(outputGainNode->getPeak()), nullptr);
}
