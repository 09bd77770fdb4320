#include "dvfx/core/PluginProcessor.h"

#include "dvfx/core/CoreIdentifiers.h"
#include "dvfx/core/GlobalSettings.h"
#include "dvfx/core/HostParam.h"
#include "dvfx/core/HostParamChanges.h"
#include "dvfx/core/MessageThreadAccess.h"
#include "dvfx/core/NumberFormat.h"
#include "dvfx/core/ParameterRange.h"
#include "dvfx/core/SampleSanitiser.h"
#include "dvfx/platform/Clock.h"
#include "dvfx/platform/FloatingPointMode.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>
#include <type_traits>

namespace dvfx
{

std::atomic<double> referencePitch { 440.0 };
std::atomic<double> referencePitchLog2 { std::log2(440.0) };

namespace
{
namespace ids = coreids;

constexpr int largestPreparedBlock = BlockSplitter::maxBlockSize;
constexpr float sampleLimit = 1000.0f;

// Reads a settings value as a number: text that is not a number reads as 0.
float readNumber(const juce::var& value)
{
    if (value.isString())
        return value.toString().getFloatValue();
    return static_cast<float>(static_cast<double>(value));
}
} // namespace

//==================================================================================================
PluginProcessor::PluginProcessor(int numHostParams)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)
                               .withInput("Sidechain", juce::AudioChannelSet::stereo(), true))
{
    hostParamChanges = std::make_unique<HostParamChanges>(juce::jmax(0, numHostParams), *this);
    undoManager = std::make_unique<juce::UndoManager>(1, 1);

    pluginData = juce::ValueTree(ids::pluginData);
    pluginData.addListener(this);

    setupBaseData();

    hostParams.reserve((size_t) juce::jmax(0, numHostParams));
    for (int i = 0; i < numHostParams; ++i)
    {
        auto* param = new HostParam("reserve" + juce::String(i));
        hostParams.push_back(param);
        addParameter(param);
    }

    std::srand(static_cast<unsigned int>(static_cast<std::uint64_t>(platform::highResolutionTicks()) & 0xffffffffu));

    valueTreePropertyChanged(globalParams, ids::guiRate);
}

PluginProcessor::~PluginProcessor()
{
    // Hosts may destroy the processor on another thread than the message thread, where the timer
    // pass and the settings mirror run: hold the message thread for the teardown.
    const MessageThreadAccess access;
    stopTimerPass();
    closeHostParamGestures(true);
    hostParamChanges.reset();
    globalSettings.reset();
    pluginData.removeListener(this);
}

void PluginProcessor::stopTimerPass()
{
    const MessageThreadAccess access;
    timerPassStopped.store(true);
    stopTimer();
}

void PluginProcessor::setupBaseData()
{
    guiEvents = juce::ValueTree(ids::guiEvents);
    pluginData.appendChild(guiEvents, nullptr);

    params = juce::ValueTree(ids::params);
    pluginData.appendChild(params, nullptr);

    params.setProperty(ids::wrapperType, (int) wrapperType, nullptr);
    params.setProperty(ids::presetDesc, juce::String(), nullptr);

    frequencyRange = std::make_unique<ParameterRangeFrequency>();

    globalParams = juce::ValueTree(ids::globalParams);
    pluginData.appendChild(globalParams, nullptr);

    globalSettings = std::make_unique<GlobalSettings>(pluginData);

    const auto setDefault = [this](const juce::Identifier& key, const juce::var& value) {
        if (! globalParams.hasProperty(key))
            globalParams.setProperty(key, value, nullptr);
    };
    setDefault(ids::tooltips, true);
    setDefault(ids::cycleAllPresets, false);
    setDefault(ids::guiScale, 125.0);
    setDefault(ids::tuning, 440.0);
    setDefault(ids::guiColorScheme, "bright");
    setDefault(ids::guiRate, 30.0);

    valueTreePropertyChanged(globalParams, ids::tuning);
}

//==================================================================================================
void PluginProcessor::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    if (maximumBlockSize > largestPreparedBlock)
    {
        splitter.setSubBlockSize(largestPreparedBlock);
        splitter.prepareMidi(largestPreparedBlock);
        prepareToPlay(sampleRate, largestPreparedBlock);
        return;
    }

    // Hosts prepare from threads of their own: the tree is written under its own lock, never
    // waiting for the message thread.
    const TreeAccess access(*this);
    maximumBlockSize = juce::jmax(1, maximumBlockSize);
    splitter.setSubBlockSize(maximumBlockSize);
    splitter.prepareMidi(largestPreparedBlock);

    params.setProperty(ids::sampleRate, sampleRate, nullptr);
    params.setProperty(ids::wrapperType, (int) wrapperType, nullptr);
    params.setProperty(ids::numInCh, getChannelCountOfBus(true, 0), nullptr);
    params.setProperty(ids::numOutCh, getChannelCountOfBus(false, 0), nullptr);

    bypass.prepareBuffers(sampleRate, maximumBlockSize);
    if (auto* bypassParameter = getBypassParameter())
    {
        bypass.reset(sampleRate, maximumBlockSize, bypassParameter->getValue() != 0.0f);

        // The reset drops the forced bypass; a preset load that is still waiting for the fade to
        // the dry path would then wait forever while audio runs. Fade out again for it.
        if (getPendingPresetFile() != juce::File())
            bypass.forcedBypass.store(true, std::memory_order_release);
    }

    sidechainScratchFloat.setSize(2, maximumBlockSize, false, false, true);
    sidechainScratchDouble.setSize(2, maximumBlockSize, false, false, true);

    prepareProcessing(sampleRate, maximumBlockSize);
}

void PluginProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processHostBlock(buffer, midi);
}

void PluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processHostBlock(buffer, midi);
}

void PluginProcessor::processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    if (getBypassParameter() != nullptr)
        processHostBlock(buffer, midi);
}

void PluginProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (getBypassParameter() != nullptr)
        processHostBlock(buffer, midi);
}

void PluginProcessor::waitForDryHoldRelease(double maxSeconds) noexcept
{
    if (! bypass.isDryHoldClaimed())
        return;
    const double deadline = platform::highResolutionSeconds() + maxSeconds;
    while (bypass.isDryHoldClaimed() && platform::highResolutionSeconds() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

template <typename Sample>
void PluginProcessor::processHostBlock(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi)
{
    if (buffer.getNumSamples() == 0)
        return;

    const platform::ScopedFlushDenormals flushDenormals;

    if (splitter.process(*this, buffer, midi))
        return;

    if (! bypass.reentryGuard)
    {
        bypass.reentryGuard = true;

        // Offline the render does not depend on the timing of the threads: a switch another
        // thread carries out while the output is held on the dry path is waited for, rather than
        // rendering dry blocks meanwhile. The wait is bounded, so that a claim that is never
        // released cannot stall the render for good; in real time the output stays dry instead.
        if (isNonRealtime())
            waitForDryHoldRelease(offlineDryHoldWaitSeconds);

        if (bypass.fadeInRequested.load(std::memory_order_acquire) && isProcessingStable())
        {
            bypass.forcedBypass.store(false, std::memory_order_release);
            bypass.fadeInRequested.store(false, std::memory_order_release);
        }

        bypass.setLatency(getProcessingLatency());
        const auto* bypassParameter = getBypassParameter();
        bypass.bypassTarget = (bypassParameter != nullptr && bypassParameter->getValue() != 0.0f)
                              || bypass.forcedBypass.load(std::memory_order_acquire);

        // The dry path of each output is the main input it carries (a mono input feeds both
        // outputs), never a sidechain channel or whatever an output-only channel holds.
        const int nIn = getChannelCountOfBus(true, 0);
        const int nOut = getChannelCountOfBus(false, 0);
        const auto dryRouting = nOut > 0 && nIn <= nOut && buffer.getNumChannels() >= nOut
                                    ? BypassCrossfader::DryRouting::forBuses(nIn, nOut)
                                    : BypassCrossfader::DryRouting::identity(buffer.getNumChannels());

        bool wetRan = false;
        const bool wetOutputAsLeft = bypass.process(
            buffer, midi,
            [this, &wetRan](juce::AudioBuffer<Sample>& wet, juce::MidiBuffer& wetMidi) {
                wetRan = true;
                processHostBlock(wet, wetMidi);
            },
            [this] { reprepareIfIdle(); }, dryRouting);
        if (! wetRan && ! midi.isEmpty())
            receiveMidiWhileDry(midi);

        // Whatever path the block took, the outputs carry finite samples within the limit. The wet
        // path sanitises every channel of its block itself; a block it left as it was needs no
        // second pass (sanitising is idempotent), a fade or the dry path does.
        if (! wetOutputAsLeft)
            for (int c = 0; c < juce::jmin(dryRouting.numChannels, buffer.getNumChannels()); ++c)
                sanitiseSamples(buffer.getWritePointer(c), buffer.getNumSamples(), (Sample) sampleLimit);

        bypass.reentryGuard = false;
        return;
    }

    // The wet path.
    const int n = buffer.getNumSamples();
    const auto sanitiseAll = [&buffer, n] {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            sanitiseSamples(buffer.getWritePointer(c), n, (Sample) sampleLimit);
    };

    // A single-precision block whose buses are arranged by references and copies alone (no
    // channels summed) can be sanitised by the wet path as it converts the samples: sanitising
    // commutes with those. Otherwise the block is sanitised before the arrangement.
    const bool sanitisedOnTheWay = std::is_same_v<Sample, float> && ! arrangementSumsChannels(buffer);
    if (! sanitisedOnTheWay)
        sanitiseAll();
    auto routed = arrangeBuses(buffer);
    lastBlockTime.store(platform::highResolutionSeconds(), std::memory_order_release);

    // Offline, every block is processed with the parameter values the host set before it. The
    // message thread may be inside a pass over the tree meanwhile: wait for it (no deadline here).
    if (isNonRealtime() && ! loadingPresetFile.load())
    {
        const TreeAccess access(*this);
        pushHostParameterChangesToPluginData(isEditorOpen());
    }

    if constexpr (std::is_same_v<Sample, double>)
    {
        processDouble(routed, midi);
    }
    else if (sanitisedOnTheWay)
    {
        if (processFloatSanitising(routed, midi, sampleLimit))
        {
            // Host channels the arrangement left out of the routed block are sanitised apart.
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                if (! isAmongChannels(buffer.getReadPointer(c), routed))
                    sanitiseSamples(buffer.getWritePointer(c), n, (Sample) sampleLimit);
            return;
        }
    }
    else
    {
        processFloat(routed, midi);
    }

    sanitiseAll();
}

bool PluginProcessor::processFloatSanitising(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float limit)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        sanitiseSamples(buffer.getWritePointer(c), buffer.getNumSamples(), limit);
    processFloat(buffer, midi);
    return false;
}

template <typename Sample>
bool PluginProcessor::isAmongChannels(const Sample* channel, const juce::AudioBuffer<Sample>& block) noexcept
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        if (block.getReadPointer(c) == channel)
            return true;
    return false;
}

template <typename Sample>
bool PluginProcessor::arrangementSumsChannels(const juce::AudioBuffer<Sample>& host) const
{
    // The one arrangement that adds channels: a mono output with a stereo sidechain (see arrangeBuses).
    const int nSc = getBusCount(true) > 1 && getBus(true, 1)->isEnabled() ? getChannelCountOfBus(true, 1) : 0;
    return getChannelCountOfBus(false, 0) == 1 && nSc == 2 && host.getNumChannels() >= 3;
}

template void PluginProcessor::processHostBlock<float>(juce::AudioBuffer<float>&, juce::MidiBuffer&);
template void PluginProcessor::processHostBlock<double>(juce::AudioBuffer<double>&, juce::MidiBuffer&);

template <>
juce::AudioBuffer<float>& PluginProcessor::sidechainScratch<float>() noexcept
{
    return sidechainScratchFloat;
}

template <>
juce::AudioBuffer<double>& PluginProcessor::sidechainScratch<double>() noexcept
{
    return sidechainScratchDouble;
}

template <typename Sample>
juce::AudioBuffer<Sample> PluginProcessor::arrangeBuses(juce::AudioBuffer<Sample>& host)
{
    const int n = host.getNumSamples();
    const int hostChannels = host.getNumChannels();
    const int nIn = getChannelCountOfBus(true, 0);
    const int nSc = getBusCount(true) > 1 && getBus(true, 1)->isEnabled() ? getChannelCountOfBus(true, 1) : 0;
    const int nOut = getChannelCountOfBus(false, 0);

    const bool supported = (nOut == 1 || (nOut == 2 && (nIn == 1 || nIn == 2))) && nSc >= 0 && nSc <= 2;
    const int needed = nOut == 1 ? 1 + nSc : juce::jmax(2, nIn + nSc);
    if (! supported || hostChannels < needed)
        return juce::AudioBuffer<Sample>(host.getArrayOfWritePointers(), hostChannels, n);

    const bool silent = host.hasBeenCleared();
    auto& scratch = sidechainScratch<Sample>();
    scratch.setSize(2, n, false, false, true); // within the prepared size this never reallocates

    Sample* const* h = host.getArrayOfWritePointers();
    Sample* s0 = scratch.getWritePointer(0);
    Sample* s1 = scratch.getWritePointer(1);

    const auto copy = [n, silent](Sample* dest, const Sample* source) {
        if (silent)
            juce::FloatVectorOperations::clear(dest, n);
        else
            juce::FloatVectorOperations::copy(dest, source, n);
    };

    Sample* table[4] = {};
    if (nOut == 1)
    {
        if (nSc == 0)
        {
            juce::FloatVectorOperations::clear(s0, n);
            table[1] = s0;
        }
        else
        {
            if (nSc == 2 && ! silent)
                juce::FloatVectorOperations::add(h[1], h[2], n);
            table[1] = h[1];
        }
        table[0] = h[0];
    }
    else
    {
        if (nIn == 1)
        {
            if (nSc == 0)
            {
                juce::FloatVectorOperations::clear(s0, n);
                juce::FloatVectorOperations::clear(s1, n);
            }
            else
            {
                // The sidechain is read before the main input overwrites host channel 1.
                copy(s0, h[1]);
                copy(s1, nSc == 2 ? h[2] : h[1]);
            }
            // Channel 1 is an output the host may hand over with any content: it always becomes
            // the input (zeros for a silent block).
            copy(h[1], h[0]);
            table[0] = h[0];
            table[1] = h[1];
            table[2] = s0;
            table[3] = s1;
        }
        else
        {
            table[0] = h[0];
            table[1] = h[1];
            if (nSc == 0)
            {
                juce::FloatVectorOperations::clear(s0, n);
                juce::FloatVectorOperations::clear(s1, n);
                table[2] = s0;
                table[3] = s1;
            }
            else if (nSc == 1)
            {
                copy(s0, h[2]);
                table[2] = h[2];
                table[3] = s0;
            }
            else
            {
                table[2] = h[2];
                table[3] = h[3];
            }
        }
    }

    return juce::AudioBuffer<Sample>(table, 2 * nOut, n);
}

template juce::AudioBuffer<float> PluginProcessor::arrangeBuses<float>(juce::AudioBuffer<float>&);
template juce::AudioBuffer<double> PluginProcessor::arrangeBuses<double>(juce::AudioBuffer<double>&);

//==================================================================================================
int PluginProcessor::getNumPrograms()
{
    return wrapperType == wrapperType_AudioUnit ? 0 : 1;
}

const juce::String PluginProcessor::getProgramName(int)
{
    const TreeAccess access(*this);
    return params.getProperty(ids::progName).toString().replaceCharacter('\\', '|');
}

void PluginProcessor::changeProgramName(int, const juce::String& newName)
{
    const TreeAccess access(*this);
    params.setProperty(ids::progName, newName.replaceCharacter('|', '\\'), nullptr);
}


//==================================================================================================
void PluginProcessor::prepareProcessing(double, int) {}

void PluginProcessor::processDouble(juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

void PluginProcessor::processFloat(juce::AudioBuffer<float>&, juce::MidiBuffer&) {}


void PluginProcessor::reprepareIfIdle() {}

void PluginProcessor::receiveMidiWhileDry(const juce::MidiBuffer&) {}

bool PluginProcessor::isProcessingStable()
{
    return true;
}

void PluginProcessor::afterStateMerged(juce::ValueTree&) {}

void PluginProcessor::afterStateRestored() {}

bool PluginProcessor::isStateCompatible(const juce::ValueTree&)
{
    return true;
}

void PluginProcessor::periodicUpdate()
{
    if (loadingPresetFile.load())
        return;

    pushHostParameterChangesToPluginData(false);

    if (programNameChanged)
    {
        programNameChanged = false;
        reportProgramChange();
    }

    if (const int index = pendingProgramIndex.exchange(-1); index >= 0)
        choosePresetByIndex(index);

    if (getPendingPresetFile() != juce::File())
    {
        const double now = platform::highResolutionSeconds();
        if (bypass.hasReachedDry() || now - lastBlockTime.load(std::memory_order_acquire) >= 0.25)
        {
            const auto file = takePendingPresetFile();
            loadStateFromFile(file);
            if (bypass.forcedBypass.load(std::memory_order_acquire))
                bypass.fadeInRequested.store(true, std::memory_order_release);
        }
        else if (! bypass.forcedBypass.load(std::memory_order_acquire))
        {
            // A waiting load always needs the fade to the dry path (a re-preparation or an
            // ended fade-in may have dropped the forced bypass meanwhile).
            bypass.forcedBypass.store(true, std::memory_order_release);
        }
    }
}

bool PluginProcessor::isEditorOpen() const
{
    // The product's editor counts itself in "editorsopen"; any other editor (a host's generic one)
    // is the JUCE base's active editor.
    return editorsOpen.load(std::memory_order_relaxed) > 0 || getActiveEditor() != nullptr;
}

juce::File PluginProcessor::getPendingPresetFile() const
{
    const juce::SpinLock::ScopedLockType lock(pendingPresetLock);
    return pendingPresetFile;
}

void PluginProcessor::setPendingPresetFile(const juce::File& file)
{
    const juce::SpinLock::ScopedLockType lock(pendingPresetLock);
    pendingPresetFile = file;
    presetLoadWaiting.store(file != juce::File(), std::memory_order_release);
}

juce::File PluginProcessor::takePendingPresetFile()
{
    const juce::SpinLock::ScopedLockType lock(pendingPresetLock);
    auto file = pendingPresetFile;
    pendingPresetFile = juce::File();
    presetLoadWaiting.store(false, std::memory_order_release);
    return file;
}

//==================================================================================================
void PluginProcessor::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == globalParams)
    {
        if (property == ids::tuning)
        {
            const float value = readNumber(tree.getProperty(property));
            const float pitch = std::isnan(value) || value < 400.0f ? 400.0f : (value > 500.0f ? 500.0f : value);
            referencePitch.store(pitch, std::memory_order_relaxed);
            referencePitchLog2.store(std::log2((double) pitch), std::memory_order_relaxed);
        }
        else if (property == ids::guiRate)
        {
            const float value = readNumber(tree.getProperty(property));
            const float rate = std::isnan(value) || value < 1.0f ? 1.0f : (value > 250.0f ? 250.0f : value);
            if (! timerPassStopped.load())
                startTimer(juce::jmax(1, (int) (1000.0f / rate)));
        }
    }
    else if (tree == params)
    {
        if (property == ids::progName)
            programNameChanged = true;
        else if (property == ids::editorsOpen)
            editorsOpen.store((int) tree.getProperty(property), std::memory_order_relaxed);
    }
}

void PluginProcessor::valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child)
{
    // Only the root's own event list dispatches: an event list anywhere else in the tree (for
    // example inside a restored state) is never acted upon.
    if (parent != guiEvents)
        return;

    auto event = child;
    handleGuiEvent(event);
    parent.removeChild(child, nullptr);
}

void PluginProcessor::timerCallback()
{
    {
        const TreeAccess access(*this);
        periodicUpdate();
    }
    // The host hears of ended gestures with the tree's lock let go (see reportLatency).
    if (! loadingPresetFile.load())
        closeHostParamGestures(false);
    elapsedSeconds.store(elapsedSeconds.load() + getTimerInterval() * 0.001);
}

} // namespace dvfx
