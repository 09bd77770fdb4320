#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

class AudioProcessorGraphTS;

namespace dvfx
{

// Tag type: the graph flavour a node processor is built for.
struct NodeConnectionGraph
{
};

// Base of every node processor of the processing graph. It knows its graph and node id, records which
// of its pins are connected and processes in double precision only.
//
// Pin bookkeeping: the graph marks pins as "pending" while connections are added; once a new render
// sequence is installed the pending masks are committed into the active ones, which the audio thread
// reads at the start of each block. All masks and counts are atomics because they are written by the
// thread that changes the routing and read by the audio thread.
template <class GraphTag>
class _NodeProc : public juce::AudioProcessor
{
public:
    // Only the first 32 channels have a pin bit.
    static constexpr int maxPinChannels = 32;

    _NodeProc(AudioProcessorGraphTS* ownerGraph, int numInputs, int numOutputs)
        : juce::AudioProcessor(BusesProperties()
                                   .withInput("Input", juce::AudioChannelSet::discreteChannels(juce::jmax(1, numInputs)), true)
                                   .withOutput("Output", juce::AudioChannelSet::discreteChannels(juce::jmax(0, numOutputs)), true)),
          graph(ownerGraph)
    {
    }

    ~_NodeProc() override = default;

    const juce::String getName() const override { return "NodeProc"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    // Asked only of nodes queued for deferred removal: the graph removes the node once this is true.
    virtual bool isReadyForRemoval() { return true; }

    // True for a node whose block does nothing at all (it changes no state and writes no channel)
    // while none of its pins is connected. The render sequence then leaves such a node out of the
    // blocks in which it has no connection, together with the clearing of its channels.
    bool isIdleWhileUnconnected() const noexcept { return idleWhileUnconnected; }

    // Whether the pins say that the node has no connection at this moment (no connected input or
    // output, no active input pin): the condition under which an idle-while-unconnected node's
    // block returns at once.
    bool hasNoConnectedPins() const noexcept
    {
        return getNumConnectedInputs() == 0 && getNumConnectedOutputs() == 0 && getActiveInputPins() == 0;
    }

    // True for a node type that can tell at the start of a block that its block would do nothing
    // at all in it (change no state, write no channel), connections or not (see isIdleNow).
    bool checksIdleEveryBlock() const noexcept { return idleCheckedEveryBlock; }

    // True for a node type whose block never reads its audio input channels (it only writes
    // outputs, or reads nothing at all): the render sequence then clears none of them for it.
    bool readsNoAudioInput() const noexcept { return audioInputsUnread; }

    // Asked by the render sequence, at the node's step of every block, of a node whose type
    // checks: true when the block would do nothing at all now. The sequence then does not run it.
    // Its channels keep what they hold, which is what such a block leaves in them.
    virtual bool isIdleNow() const noexcept { return false; }

    // Takes a parameter value from a controller (message thread, or the host's automation thread).
    // Indices a node does not have are ignored.
    virtual void setParameter(int /*index*/, double /*value*/) {}

    // The framework's old single-precision overload forwards to the node's own operation (and is
    // hidden here once, so that nodes overriding the double form do not hide it again).
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Woverloaded-virtual")
    void setParameter(int index, float value) final { setParameter(index, static_cast<double>(value)); }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    AudioProcessorGraphTS* getGraph() const noexcept { return graph; }
    int getNodeId() const noexcept { return nodeId; }
    void setNodeId(int newId) noexcept { nodeId = newId; }

    // Pins of the running render sequence (read by the audio thread at block start).
    uint32_t getActiveInputPins() const noexcept { return activeInputPins.load(std::memory_order_acquire); }
    uint32_t getActiveOutputPins() const noexcept { return activeOutputPins.load(std::memory_order_acquire); }
    uint32_t getPendingInputPins() const noexcept { return pendingInputPins.load(std::memory_order_acquire); }
    uint32_t getPendingOutputPins() const noexcept { return pendingOutputPins.load(std::memory_order_acquire); }
    int getNumConnectedInputs() const noexcept { return connectedInputs.load(std::memory_order_acquire); }
    int getNumConnectedOutputs() const noexcept { return connectedOutputs.load(std::memory_order_acquire); }

    bool isInputPinActive(int channel) const noexcept
    {
        return channel >= 0 && channel < maxPinChannels && (getActiveInputPins() & (1u << channel)) != 0;
    }

    bool isOutputPinActive(int channel) const noexcept
    {
        return channel >= 0 && channel < maxPinChannels && (getActiveOutputPins() & (1u << channel)) != 0;
    }

    // Pin bookkeeping, driven by the graph's connection operations (also usable to drive a node
    // without a graph). Channels outside 0..31 or beyond the node's channel count are ignored.
    void markInputPinPending(int channel) noexcept
    {
        markPin(pendingInputPins, connectedInputs, channel, getTotalNumInputChannels());
    }

    void markOutputPinPending(int channel) noexcept
    {
        markPin(pendingOutputPins, connectedOutputs, channel, getTotalNumOutputChannels());
    }

    void commitPendingPins() noexcept
    {
        activeInputPins.store(pendingInputPins.load(std::memory_order_acquire), std::memory_order_release);
        activeOutputPins.store(pendingOutputPins.load(std::memory_order_acquire), std::memory_order_release);
    }

    void clearAllPins() noexcept
    {
        activeInputPins.store(0, std::memory_order_release);
        activeOutputPins.store(0, std::memory_order_release);
        pendingInputPins.store(0, std::memory_order_release);
        pendingOutputPins.store(0, std::memory_order_release);
        connectedInputs.store(0, std::memory_order_release);
        connectedOutputs.store(0, std::memory_order_release);
    }

protected:
    AudioProcessorGraphTS* const graph;
    // Set by the constructor of a node type whose block begins by returning when it has no
    // connected input (see isIdleWhileUnconnected).
    bool idleWhileUnconnected = false;
    // Set by the constructor of a node type that overrides isIdleNow.
    bool idleCheckedEveryBlock = false;
    // Set by the constructor of a node type whose block never reads its audio inputs.
    bool audioInputsUnread = false;

private:
    static void markPin(std::atomic<uint32_t>& mask, std::atomic<int>& count, int channel, int numChannels) noexcept
    {
        if (channel < 0 || channel >= maxPinChannels || channel >= numChannels)
            return;

        const auto bit = 1u << channel;
        if ((mask.fetch_or(bit, std::memory_order_acq_rel) & bit) == 0)
            count.fetch_add(1, std::memory_order_acq_rel);
    }

    int nodeId = -1;
    std::atomic<uint32_t> activeInputPins { 0 };
    std::atomic<uint32_t> activeOutputPins { 0 };
    std::atomic<uint32_t> pendingInputPins { 0 };
    std::atomic<uint32_t> pendingOutputPins { 0 };
    std::atomic<int> connectedInputs { 0 };
    std::atomic<int> connectedOutputs { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(_NodeProc)
};

// The node base every node processor of the system derives from.
using NodeProc = _NodeProc<NodeConnectionGraph>;

// A node that only gathers its inputs for the nodes it feeds: it processes in place, so its
// outputs are its inputs and its block never does anything.
class JunctionProc final : public NodeProc
{
public:
    JunctionProc(AudioProcessorGraphTS* ownerGraph, int numInputs, int numOutputs) : NodeProc(ownerGraph, numInputs, numOutputs)
    {
        idleCheckedEveryBlock = true;
    }

    bool isIdleNow() const noexcept override { return true; }
};

// Makes an existing buffer refer to the given channel memory without copying (no allocation for up to
// 31 channels). Used to hand a block to a kernel in segments.
void referToChannels(juce::AudioBuffer<double>& view, double* const* channels, int numChannels, int numSamples);

} // namespace dvfx
