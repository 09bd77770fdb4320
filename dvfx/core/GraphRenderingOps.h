#pragma once

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/NodeProc.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <type_traits>
#include <vector>

// The render sequence of the processing graph and the planner that computes one. A sequence is a
// flat list of operations over the graph's rendering buffer (one channel per rendering channel,
// channel 0 always zero) and its MIDI buffers. Operations are plain records kept in storage that
// the sequence reserves beforehand, and the planner works in storage of its own, so that a
// sequence can be planned on the audio thread without allocating once both have room for it.
namespace GraphRenderingOps
{

using MidiBuffers = juce::OwnedArray<juce::MidiBuffer>;

struct RenderOp
{
    enum class Kind : uint8_t
    {
        clearChannel,    // dest = 0
        copyChannel,     // dest = source
        addChannel,      // dest += source
        gainChannel,     // dest *= gain
        copyWithGain,    // dest = source * gain
        addWithGain,     // dest += source * gain
        clearMidi,       // MIDI dest cleared
        copyMidi,        // MIDI dest = MIDI source
        addMidi,         // MIDI dest += MIDI source
        delayChannel,    // dest delayed in place by `delay` samples (a ring that keeps its content)
        process          // the node's processor over its channel list and MIDI buffer
    };

    Kind kind = Kind::clearChannel;
    int source = 0;
    int dest = 0;
    double gain = 1.0;

    // delayChannel: a ring of delay + 1 samples at lineStart in the sequence's delay storage.
    int delay = 0;
    int lineStart = 0;
    int readIndex = 0;
    int writeIndex = 0;

    // process: channelCount rendering channels listed from channelListStart.
    AudioProcessorGraphTS::Node* node = nullptr;
    int channelListStart = 0;
    int channelCount = 0;
    int midiBuffer = 0;

    // process: the node's processor when the sequence gives the node no connection and its block
    // does nothing while it has none (NodeProc::isIdleWhileUnconnected); null otherwise.
    dvfx::NodeProc* idleCandidate = nullptr;
    // clearChannel: the index of the process operation of an idle candidate whose input this
    // channel is (nothing else reads it); -1 otherwise.
    int clearedFor = -1;
    // process: the node's processor when its type tells at every block whether its block would do
    // nothing (NodeProc::checksIdleEveryBlock); null otherwise.
    dvfx::NodeProc* idleCheck = nullptr;
};

// Room a sequence (and the planner) keeps, so that planning within it allocates nothing.
struct Capacity
{
    int ops = 0;
    int channelListEntries = 0;
    int renderingChannels = 0;
    int midiBuffers = 0;
    int delaySamples = 0;   // total length of all delay rings
    int nodeChannels = 0;   // the widest node's channel count
    int blockSize = 0;      // for the conversion buffer of single-precision processors
    int nodes = 0;
    int connections = 0;
};

class RenderSequence
{
public:
    // Makes room (never shrinks). Not on the audio thread.
    void reserve(const Capacity& room);
    // Empties the sequence, keeping its storage. Releases the nodes it referred to.
    void clear() noexcept;

    // Runs every operation (audio thread). Allocates nothing.
    template <typename Sample>
    void perform(juce::AudioBuffer<Sample>& rendering, const MidiBuffers& midi, int numSamples) noexcept;

    int getNumOps() const noexcept { return (int) ops.size(); }
    const RenderOp& getOp(int index) const noexcept { return ops[(size_t) index]; }
    int getNumRenderingChannels() const noexcept { return numRenderingChannels; }
    int getNumMidiBuffers() const noexcept { return numMidiBuffers; }
    int getTotalLatency() const noexcept { return totalLatency; }
    size_t getDelayStorageUsed() const noexcept { return linesD.size(); }

    // Building, for the planner (and tests): each gives false, changing nothing, when the room
    // reserved does not suffice and growing is not allowed.
    bool addOp(const RenderOp& op, bool mayAllocate);
    bool addDelay(int channel, int delay, bool mayAllocate);
    bool addProcess(AudioProcessorGraphTS::Node* node, const int* channelList, int count, int totalChannels,
                    int midiBuffer, bool mayAllocate);
    void setSizes(int renderingChannels, int midiBuffers, int latency) noexcept;
    // Makes the last operation, a process operation, an idle candidate (see RenderOp), together
    // with the channel clears among the operations from firstOp on.
    void markLastAsIdleCandidate(dvfx::NodeProc* processor, int firstOp) noexcept;
    // Makes the last operation, a process operation, ask its processor at every block whether it
    // would do nothing (NodeProc::isIdleNow).
    void markLastAsCheckedEveryBlock(dvfx::NodeProc* processor) noexcept;

private:
    // An idle candidate whose pins show no connection now: its block would return at once, and
    // nothing reads its channels, so neither its block nor the clearing of its inputs is needed.
    static bool isIdleNow(const RenderOp& process) noexcept
    {
        return process.idleCandidate != nullptr && process.idleCandidate->hasNoConnectedPins();
    }

    // A node whose type checks at every block and whose block would do nothing now. A suspended
    // node still runs its step, which clears its channels.
    static bool saysIdleNow(const RenderOp& process) noexcept
    {
        return process.idleCheck != nullptr && ! process.idleCheck->isSuspended() && process.idleCheck->isIdleNow();
    }

    template <typename Sample>
    void delayInPlace(RenderOp& op, Sample* data, std::vector<Sample>& lines, int numSamples) noexcept;
    template <typename Sample>
    void processNode(const RenderOp& op, juce::AudioBuffer<Sample>& rendering, const MidiBuffers& midi,
                     int numSamples) noexcept;

    std::vector<RenderOp> ops;
    std::vector<int> channelLists;
    std::vector<float> linesF;
    std::vector<double> linesD;
    std::vector<AudioProcessorGraphTS::Node::Ptr> processedNodes;
    std::vector<float*> pointersF;
    std::vector<double*> pointersD;
    juce::AudioBuffer<float> scratchF;
    int numRenderingChannels = 1;
    int numMidiBuffers = 1;
    int totalLatency = 0;
};

// Plans sequences from the nodes (in the graph's list order) and the sorted connection list.
// Order of nodes: each node goes just before the first already ordered node it feeds, else at the
// end (cycles allowed). Then per node in that order: its inputs are gathered into rendering
// channels (copies, gains, sums, delays that align paths of different latency), its outputs are
// assigned, its MIDI gathered, and channels nobody reads any more are freed.
class Planner
{
public:
    using Node = AudioProcessorGraphTS::Node;
    using Connection = AudioProcessorGraphTS::Connection;

    void reserve(const Capacity& room);

    // Plans into `out` (cleared first). With mayAllocate false nothing grows: false (and `out`
    // left empty) when the room reserved in the planner or the sequence does not suffice.
    bool plan(const std::vector<Node*>& nodesInListOrder, const std::vector<const Connection*>& connections,
              const juce::AudioProcessor* audioOutput, RenderSequence& out, bool mayAllocate);

    // The render order of the last plan.
    const std::vector<Node*>& getOrder() const noexcept { return order; }

private:
    struct ChannelHolder
    {
        enum Kind : uint8_t
        {
            freeChannel,
            zeroChannel,
            scratchChannel,
            nodeOutput
        };

        Kind kind = freeChannel;
        uint32_t nodeId = 0;
        int channel = 0;
    };

    struct Source
    {
        uint32_t node;
        int channel;
        double gain;
    };

    bool orderNodes(const std::vector<Node*>& nodesInListOrder);
    bool planNode(int k);
    int positionOf(uint32_t nodeId) const noexcept;
    int step(uint32_t nodeId) const noexcept;
    int delayOf(uint32_t nodeId) const noexcept;
    int freeChannel();
    int freeMidiBuffer();
    int channelHolding(uint32_t nodeId, int channel) const noexcept;
    int midiBufferHolding(uint32_t nodeId) const noexcept;
    bool isNeededLater(int k, int excludedInput, uint32_t node, int channel) const noexcept;
    bool isMidiNeededFrom(int fromStep, uint32_t node) const noexcept;
    int silentInput(int input, int numOutputs, uint32_t nodeId, bool inputsUnread);
    bool add(const RenderOp& op);
    bool addDelay(int channel, int delay);
    template <typename T>
    bool push(std::vector<T>& v, const T& value);

    // Inputs of one plan.
    const std::vector<const Connection*>* connections = nullptr;
    const juce::AudioProcessor* audioOutput = nullptr;
    RenderSequence* out = nullptr;
    bool mayAllocate = false;
    bool failed = false;

    // Nodes by id (sorted), their position in the list, step in the order and delay.
    std::vector<std::pair<uint32_t, int>> idToPosition;
    std::vector<int> stepOfPosition;
    std::vector<int> delayOfPosition;

    // Ordering: destinations per source position (compressed rows), reach marks, a stack.
    std::vector<int> rowStart;
    std::vector<int> destinations;
    std::vector<char> reached;
    std::vector<int> stack;
    std::vector<Node*> order;

    std::vector<ChannelHolder> channels;
    std::vector<ChannelHolder> midiHolders;
    std::vector<Source> sources;
    std::vector<uint32_t> midiSources;
    std::vector<int> channelList;
    int totalLatency = 0;
};

//==================================================================================================
template <typename Sample>
void RenderSequence::delayInPlace(RenderOp& op, Sample* data, std::vector<Sample>& lines, int numSamples) noexcept
{
    Sample* line = lines.data() + op.lineStart;
    const int size = op.delay + 1;
    int read = op.readIndex, write = op.writeIndex;
    for (int i = 0; i < numSamples; ++i)
    {
        line[write] = data[i];
        data[i] = line[read];
        if (++read >= size)
            read = 0;
        if (++write >= size)
            write = 0;
    }
    op.readIndex = read;
    op.writeIndex = write;
}

template <typename Sample>
void RenderSequence::perform(juce::AudioBuffer<Sample>& rendering, const MidiBuffers& midi, int numSamples) noexcept
{
    for (auto& op : ops)
    {
        // A buffer still marked clear holds zeros: clearing, copying, adding and scaling leave it so.
        const bool cleared = rendering.hasBeenCleared();
        using K = RenderOp::Kind;
        switch (op.kind)
        {
            case K::clearChannel:
                if (! cleared && ! (op.clearedFor >= 0 && isIdleNow(ops[(size_t) op.clearedFor])))
                    juce::FloatVectorOperations::clear(rendering.getWritePointer(op.dest), numSamples);
                break;
            case K::copyChannel:
                if (! cleared)
                    juce::FloatVectorOperations::copy(rendering.getWritePointer(op.dest), rendering.getReadPointer(op.source), numSamples);
                break;
            case K::addChannel:
                if (! cleared)
                    juce::FloatVectorOperations::add(rendering.getWritePointer(op.dest), rendering.getReadPointer(op.source), numSamples);
                break;
            case K::gainChannel:
                if (! cleared)
                    juce::FloatVectorOperations::multiply(rendering.getWritePointer(op.dest), (Sample) op.gain, numSamples);
                break;
            case K::copyWithGain:
                juce::FloatVectorOperations::copyWithMultiply(rendering.getWritePointer(op.dest), rendering.getReadPointer(op.source),
                                                              (Sample) op.gain, numSamples);
                break;
            case K::addWithGain:
                juce::FloatVectorOperations::addWithMultiply(rendering.getWritePointer(op.dest), rendering.getReadPointer(op.source),
                                                             (Sample) op.gain, numSamples);
                break;
            case K::clearMidi:
                midi.getUnchecked(op.dest)->clear();
                break;
            case K::copyMidi:
                // Event by event into the room the buffer has (an assignment would copy the storage).
                if (op.source != op.dest)
                {
                    auto* dest = midi.getUnchecked(op.dest);
                    dest->clear();
                    dest->addEvents(*midi.getUnchecked(op.source), 0, -1, 0);
                }
                break;
            case K::addMidi:
                midi.getUnchecked(op.dest)->addEvents(*midi.getUnchecked(op.source), 0, numSamples, 0);
                break;
            case K::delayChannel:
                if constexpr (std::is_same_v<Sample, float>)
                    delayInPlace(op, rendering.getWritePointer(op.dest), linesF, numSamples);
                else
                    delayInPlace(op, rendering.getWritePointer(op.dest), linesD, numSamples);
                break;
            case K::process:
                if (isIdleNow(op) || saysIdleNow(op))
                    rendering.getWritePointer(channelLists[(size_t) op.channelListStart]); // the buffer is no longer marked clear
                else
                    processNode(op, rendering, midi, numSamples);
                break;
        }
    }
}

template <typename Sample>
void RenderSequence::processNode(const RenderOp& op, juce::AudioBuffer<Sample>& rendering, const MidiBuffers& midi,
                                 int numSamples) noexcept
{
    auto* processor = op.node->getProcessor();
    auto& pointers = [this]() -> std::vector<Sample*>& {
        if constexpr (std::is_same_v<Sample, float>)
            return pointersF;
        else
            return pointersD;
    }();
    for (int i = 0; i < op.channelCount; ++i)
        pointers[(size_t) i] = rendering.getWritePointer(channelLists[(size_t) (op.channelListStart + i)]);
    juce::AudioBuffer<Sample> view(pointers.data(), op.channelCount, numSamples);

    if (processor->isSuspended())
    {
        view.clear();
        return;
    }

    const juce::ScopedLock sl(processor->getCallbackLock());
    auto& nodeMidi = *midi.getUnchecked(op.midiBuffer);
    if constexpr (std::is_same_v<Sample, float>)
    {
        processor->processBlock(view, nodeMidi);
    }
    else
    {
        if (processor->isUsingDoublePrecision())
        {
            processor->processBlock(view, nodeMidi);
            return;
        }
        // A single-precision processor inside a double-precision graph: convert around its block.
        scratchF.setSize(op.channelCount, numSamples, false, false, true);
        for (int ch = 0; ch < op.channelCount; ++ch)
        {
            auto* dst = scratchF.getWritePointer(ch);
            const auto* src = view.getReadPointer(ch);
            for (int i = 0; i < numSamples; ++i)
                dst[i] = static_cast<float>(src[i]);
        }
        processor->processBlock(scratchF, nodeMidi);
        for (int ch = 0; ch < op.channelCount; ++ch)
        {
            auto* dst = view.getWritePointer(ch);
            const auto* src = scratchF.getReadPointer(ch);
            for (int i = 0; i < numSamples; ++i)
                dst[i] = static_cast<double>(src[i]);
        }
    }
}

} // namespace GraphRenderingOps
