#pragma once

#include "dvfx/core/NodeProc.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace GraphRenderingOps
{
class RenderSequence;
class Planner;
} // namespace GraphRenderingOps

// The processing graph: a set of nodes, each wrapping one audio processor, and a sorted list of
// channel connections (each with a gain) between them. A rebuild turns these into a flat list of
// render operations over a pool of rendering channels, with delays that align parallel paths of
// different latency; blocks run that list in double (or single) precision.
//
// Threads: the message thread adds and removes nodes and prepares the graph; the audio thread runs
// processBlock under the callback lock. The node list and the connection list have locks of their
// own (lock order: callback lock, node lock, connection lock), so the routing can change while
// audio runs; a change takes effect at the next rebuild. A rebuild plans into a spare sequence and
// swaps it in under the callback lock; within the room reserved at preparation (reserveRenderRoom)
// it allocates nothing, so the audio thread may rebuild too. One rebuild runs at a time. Flags
// shared between the threads are atomics.
class AudioProcessorGraphTS : public juce::AudioProcessor
{
public:
    static constexpr uint32_t audioInputNodeId = 1;
    static constexpr uint32_t audioOutputNodeId = 2;
    static constexpr uint32_t midiInputNodeId = 3;
    static constexpr int midiChannelIndex = 4096;

    class Node : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Node>;

        ~Node() override;

        juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }
        bool isPrepared() const noexcept { return prepared; }

        const uint32_t nodeId;

    private:
        friend class AudioProcessorGraphTS;
        Node(uint32_t id, juce::AudioProcessor* processorToOwn) noexcept;

        void prepare(double sampleRate, int blockSize, AudioProcessorGraphTS* graph, juce::AudioProcessor::ProcessingPrecision precision);
        // Prepares again: in place when prepared at this rate and block size, else released first.
        void reprepare(double sampleRate, int blockSize, AudioProcessorGraphTS* graph, juce::AudioProcessor::ProcessingPrecision precision);
        void unprepare();
        void setParentGraph(AudioProcessorGraphTS* graph) const;

        std::unique_ptr<juce::AudioProcessor> processor;
        bool prepared = false;
        double preparedRate = 0.0;
        int preparedBlockSize = 0;

        JUCE_DECLARE_NON_COPYABLE(Node)
    };

    struct Connection
    {
        uint32_t sourceNodeId = 0;
        int sourceChannelIndex = 0;
        uint32_t destNodeId = 0;
        int destChannelIndex = 0;
        double gain = 1.0;
    };

    // The graph's audio input, audio output and MIDI input (and a MIDI output type) processors.
    class AudioGraphIOProcessor : public juce::AudioPluginInstance
    {
    public:
        enum IODeviceType
        {
            audioInputNode = 0,
            audioOutputNode = 1,
            midiInputNode = 2,
            midiOutputNode = 3
        };

        explicit AudioGraphIOProcessor(IODeviceType type);
        ~AudioGraphIOProcessor() override;

        IODeviceType getType() const noexcept { return type; }
        AudioProcessorGraphTS* getParentGraph() const noexcept { return graph; }
        bool isInput() const noexcept { return type == audioInputNode || type == midiInputNode; }
        bool isOutput() const noexcept { return type == audioOutputNode || type == midiOutputNode; }

        const juce::String getName() const override;
        void prepareToPlay(double, int) override {}
        void releaseResources() override {}
        void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
        void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
        bool supportsDoublePrecisionProcessing() const override { return true; }
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return type == midiOutputNode; }
        bool producesMidi() const override { return type == midiInputNode; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 0; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram(int) override {}
        const juce::String getProgramName(int) override { return {}; }
        void changeProgramName(int, const juce::String&) override {}
        void getStateInformation(juce::MemoryBlock&) override {}
        void setStateInformation(const void*, int) override {}
        void fillInPluginDescription(juce::PluginDescription& description) const override;

        void setParentGraph(AudioProcessorGraphTS* newGraph);

    private:
        template <typename Sample>
        void process(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi);

        const IODeviceType type;
        AudioProcessorGraphTS* graph = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioGraphIOProcessor)
    };

    // owner: the plug-in processor that creates the graph (its first input bus decides the stereo flag).
    AudioProcessorGraphTS(juce::AudioProcessor* owner, double sampleRate);
    ~AudioProcessorGraphTS() override;

    //==============================================================================
    // Nodes and connections

    // Adds a processor under an id (0: the next free id). The graph owns the processor from then on.
    // Gives null (and takes no ownership) for a null processor, the graph itself, or a processor that
    // is already in the graph. An id in use replaces the node that has it. A node-base processor also
    // receives its node id.
    Node* addNode(juce::AudioProcessor* newProcessor, uint32_t nodeId = 0);
    bool removeNode(uint32_t nodeId);
    Node* getNodeForId(uint32_t nodeId) const;
    int getNumNodes() const;
    Node* getNode(int index) const;  // in insertion order

    // The connection record between these pins, or null. The pointer stays valid until the next
    // change of the connection list.
    const Connection* getConnectionBetween(uint32_t sourceNodeId, int sourceChannel, uint32_t destNodeId, int destChannel) const;
    int getNumConnections() const;
    Connection getConnection(int index) const;  // in sorted order
    bool disconnectNode(uint32_t nodeId);

    // Connects one channel (or, with 4096 at both ends, the MIDI stream). gain is the linear factor the
    // connection applies. Rejected: bad ids or channels, MIDI to audio, a node to itself, duplicates.
    bool addConnection(uint32_t sourceNodeId, int sourceChannel, uint32_t destNodeId, int destChannel, double gain = 1.0);
    void removeAllConnections();
    void commitConnectedPins();

    // Room for this many connections, so that a routing that stays within it adds and removes
    // connections without allocating (the list only grows beyond the room it has). Not on the
    // audio thread.
    void reserveConnections(int count);
    int getConnectionCapacity() const;
    void clear();

    //==============================================================================
    // Render sequence

    void buildRenderingSequence();
    void clearRenderingSequence();

    // Room for rebuilds without allocation: the render sequences, the planner, the rendering and
    // MIDI buffers are sized for the graph's nodes and reserved connections at the block size, with
    // `delayRoom` samples of delay lines for aligning paths of different latency (and at least
    // twice what the current sequence uses). Called by prepareToPlay with the room last asked for.
    // Not on the audio thread.
    void reserveRenderRoom(int delayRoom);

    // Re-prepares every node and builds the render sequence, as prepareToPlay does, but a node
    // already prepared at the graph's sample rate and block size is prepared again in place
    // (prepareToPlay without releasing its resources first), so it keeps the memory it has. The
    // buffers keep theirs as well. With mayAllocate false (the audio thread) it gives false, and
    // installs nothing, when the reserved room does not hold the new sequence or another rebuild
    // is running.
    bool reprepare(bool mayAllocate = true);

    // Rebuilds when one is pending and neither running nor held; commits the connected pins after
    // it. Gives whether a rebuild ran. With mayAllocate false (the audio thread) a rebuild that
    // does not fit the reserved room does not run and stays pending.
    bool rebuildIfPending(bool mayAllocate = true);

    // One rebuild runs at a time. A thread that changes the connections and builds at once (the
    // routing) claims the rebuild first, so that it never waits for another builder; false while
    // one runs. The claimed forms do what reprepare and rebuildIfPending do, under that claim.
    // The claim comes before the callback lock: a thread that holds the callback lock never waits
    // for the claim.
    bool claimRebuild() noexcept;
    void waitForRebuildClaim() noexcept;
    void releaseRebuild() noexcept { setRebuildRunning(false); }
    bool reprepareClaimed(bool mayAllocate);
    bool buildPendingClaimed(bool mayAllocate);
    // prepareToPlay under a claim the caller holds.
    void prepareClaimed(int estimatedSamplesPerBlock);

    // Size of the installed sequence: rendering channels (channel 0 included) and operations.
    int getNumRenderingChannels() const;
    int getNumRenderOps() const;

    bool isPrepared() const noexcept { return prepared.load(std::memory_order_acquire); }
    bool isRebuildPending() const noexcept { return rebuildPending.load(std::memory_order_acquire); }
    bool isRebuildRunning() const noexcept { return rebuildRunning.load(std::memory_order_acquire); }
    bool isRebuildHeld() const noexcept { return rebuildHeld.load(std::memory_order_acquire); }
    void setRebuildPending(bool b) noexcept { rebuildPending.store(b, std::memory_order_release); }
    void setRebuildRunning(bool b) noexcept { rebuildRunning.store(b, std::memory_order_release); }
    void setRebuildHeld(bool b) noexcept { rebuildHeld.store(b, std::memory_order_release); }
    bool isSettled() const noexcept { return ! isRebuildPending() && ! isRebuildRunning(); }

    //==============================================================================
    // Block state shared with the nodes

    bool isStereo() const noexcept { return stereo; }

    // Set by a node that changed its latency while processing; the graph turns it into a pending
    // rebuild after the block.
    void requestLatencyChange() noexcept { latencyChangeRequest.store(true, std::memory_order_release); }
    bool isLatencyChangeRequested() const noexcept { return latencyChangeRequest.load(std::memory_order_acquire); }

    double getBlockTime() const noexcept { return blockTime.load(std::memory_order_relaxed); }
    void setBlockTime(double t) noexcept { blockTime.store(t, std::memory_order_relaxed); }
    bool isRunning() const noexcept { return runningFlag.load(std::memory_order_acquire); }
    void setRunning(bool b) noexcept { runningFlag.store(b, std::memory_order_release); }

    // Transport of the running block (audio thread: written by the block hand-over, read by nodes).
    juce::AudioPlayHead::CurrentPositionInfo transport;
    std::atomic<bool> transportValid { false };
    double blockEndTime = -1.0;
    bool lastPlaying = false;

    // Node processors waiting to be removed once they report isReadyForRemoval.
    std::vector<dvfx::NodeProc*> deferredRemoval;
    // Removes (after a block) every listed node that is ready; gives how many went.
    int removeNodesReadyForRemoval();

    juce::AudioProcessor* getOwner() const noexcept { return owner; }
    AudioGraphIOProcessor* getAudioOutputProcessor() const noexcept { return audioOutputProcessor; }

    //==============================================================================
    // juce::AudioProcessor

    const juce::String getName() const override { return "Audio Graph"; }
    void prepareToPlay(double sampleRate, int estimatedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Renders a single-precision block in double precision: the audio input node converts the
    // host's samples as it takes them, and the output is converted back into the block (the same
    // values as converting the block to double, rendering it and converting it back).
    void processBlockInDouble(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // The same, sanitising the host's samples on the way (sanitiseSamples with this limit): the
    // input node takes them as sanitising the block first would leave them, and every channel of
    // the block comes back sanitised, without passes of their own over the block. True when the
    // graph rendered the block; false when it did not (not prepared), the block left as it was.
    bool processBlockInDoubleSanitising(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float sampleLimit);
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    void reset() override;
    void setNonRealtime(bool isNonRealtime) noexcept override;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;

private:
    friend class AudioGraphIOProcessor;

    // Renders in the precision Sample a host block of the precision Host.
    // With sampleLimit > 0 a single-precision host block is sanitised on the way (see
    // processBlockInDoubleSanitising). False when the graph is not prepared.
    template <typename Sample, typename Host>
    bool processGraph(juce::AudioBuffer<Host>& buffer, juce::MidiBuffer& midi, float sampleLimit);
    juce::AudioBuffer<float>& renderingBuffer(float*) noexcept { return renderingBufferF; }
    juce::AudioBuffer<double>& renderingBuffer(double*) noexcept { return renderingBufferD; }
    juce::AudioBuffer<float>& outputBuffer(float*) noexcept { return outputBufferF; }
    juce::AudioBuffer<double>& outputBuffer(double*) noexcept { return outputBufferD; }
    juce::AudioBuffer<float>* hostBuffer(float*) const noexcept { return hostBufferF; }
    juce::AudioBuffer<double>* hostBuffer(double*) const noexcept { return hostBufferD; }
    void setHostBuffer(juce::AudioBuffer<float>* b) noexcept { hostBufferF = b; }
    void setHostBuffer(juce::AudioBuffer<double>* b) noexcept { hostBufferD = b; }

    void markRebuildIfPrepared() noexcept;
    // Plans (re-preparing the nodes first when asked) and installs a sequence; false when it could
    // not within the reserved room. The caller holds the claim of rebuildRunning.
    bool buildRenderingSequence(bool reprepareNodes, bool mayAllocate);
    void reserveRenderRoomClaimed(int delayRoom);
    void sizeOutputBuffers(int estimatedSamplesPerBlock);
    void deleteConnectionsOf(uint32_t nodeId);
    static dvfx::NodeProc* asNodeProc(juce::AudioProcessor* p) noexcept { return dynamic_cast<dvfx::NodeProc*>(p); }

    juce::AudioProcessor* const owner;
    const bool stereo;

    juce::CriticalSection nodeLock;
    std::vector<Node::Ptr> nodes;
    juce::CriticalSection connectionLock;
    std::vector<Connection> connections;
    uint32_t lastNodeId = 0;

    juce::OwnedArray<juce::MidiBuffer> midiBuffers;
    std::unique_ptr<GraphRenderingOps::RenderSequence> activeSequence;
    std::unique_ptr<GraphRenderingOps::RenderSequence> spareSequence;
    std::unique_ptr<GraphRenderingOps::Planner> planner;
    std::vector<Node*> nodeScratch;
    std::vector<const Connection*> connectionScratch;
    int renderingChannelsPrepared = 1;
    int delayRoomAsked = 0;

    juce::AudioBuffer<float> renderingBufferF;
    juce::AudioBuffer<double> renderingBufferD;
    juce::AudioBuffer<float>* hostBufferF = nullptr;
    juce::AudioBuffer<double>* hostBufferD = nullptr;
    juce::AudioBuffer<float> outputBufferF;
    juce::AudioBuffer<double> outputBufferD;
    // How many channels of the output buffer (from channel 0) the output node has written in the
    // block being rendered, whether it wrote them into the host's block itself (outputInHost), and
    // whether the input node has taken the host's samples yet.
    int outputChannelsWritten = 0;
    bool outputInHost = false;
    bool hostInputTaken = false;
    // The block's sanitising limit (0: none) and how many channels (from channel 0) the output
    // node converted sanitised into the host's block.
    float hostSampleLimit = 0.0f;
    int hostChannelsSanitised = 0;
    // The audio input node's channels (bit per channel) that a connection of the installed
    // sequence reads; the input node takes only those from the host.
    uint32_t hostInputChannelsRead = ~0u;
    // The size the output buffers were prepared for; a block never makes them larger.
    int outputChannelsPrepared = 1;
    int outputSamplesPrepared = 1;
    juce::MidiBuffer* currentMidiInput = nullptr;
    juce::MidiBuffer midiOutput;

    std::atomic<bool> prepared { false };
    std::atomic<bool> rebuildPending { false };
    std::atomic<bool> rebuildRunning { false };
    std::atomic<bool> rebuildHeld { false };
    std::atomic<bool> latencyChangeRequest { false };
    std::atomic<bool> runningFlag { false };
    std::atomic<double> blockTime { 0.0 };

    AudioGraphIOProcessor* audioInputProcessor = nullptr;
    AudioGraphIOProcessor* audioOutputProcessor = nullptr;
    AudioGraphIOProcessor* midiInputProcessor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioProcessorGraphTS)
};
