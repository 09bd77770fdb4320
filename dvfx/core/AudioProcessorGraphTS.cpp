/*
 * Keeps an audio graph as nodes and sorted connections, and renders it by performing a sequence of
 * operations planned in advance. Edits on a prepared graph mark a rebuild as pending; the rebuild,
 * run by one claimant at a time, plans into a spare sequence and swaps it in under the callback
 * lock, between two blocks. processGraph publishes the host's buffers and MIDI in fields for the
 * length of a block, and the input and output nodes exchange data with the host through them.
 * Where the locks nest, the order is callback, node, connection.
 */
#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/SampleSanitiser.h"

#include "dvfx/core/GraphRenderingOps.h"

#include <algorithm>

using Node = AudioProcessorGraphTS::Node;
using Connection = AudioProcessorGraphTS::Connection;

namespace
{
// The connection list is kept sorted by this order, and the binary searches in
// getConnectionBetween and addConnection depend on it. Connections between the same two nodes end
// up next to each other. The gain takes no part, so it can differ without moving a record.
bool connectionLess(const Connection& a, const Connection& b) noexcept
{
    if (a.sourceNodeId != b.sourceNodeId)
        return a.sourceNodeId < b.sourceNodeId;
    if (a.destNodeId != b.destNodeId)
        return a.destNodeId < b.destNodeId;
    if (a.sourceChannelIndex != b.sourceChannelIndex)
        return a.sourceChannelIndex < b.sourceChannelIndex;
    return a.destChannelIndex < b.destChannelIndex;
}

// The gain is left out: two connections with the same ends and different gains are duplicates.
bool sameEnds(const Connection& a, const Connection& b) noexcept
{
    return a.sourceNodeId == b.sourceNodeId && a.destNodeId == b.destNodeId && a.sourceChannelIndex == b.sourceChannelIndex
        && a.destChannelIndex == b.destChannelIndex;
}

} // namespace

//==============================================================================
Node::Node(uint32_t id, juce::AudioProcessor* processorToOwn) noexcept : nodeId(id), processor(processorToOwn)
{
}

Node::~Node() = default;

// Does nothing for a node already prepared, so a rebuild can call it on the whole list and reach
// just the new ones. Channel counts, precision, rate and block size are all set before
// prepareToPlay, so that the processor can size its memory from them.
void Node::prepare(double sampleRate, int blockSize, AudioProcessorGraphTS* graph, juce::AudioProcessor::ProcessingPrecision precision)
{
    if (prepared)
        return;

    prepared = true;
    preparedRate = sampleRate;
    preparedBlockSize = blockSize;
    setParentGraph(graph);
    // A processor without double support is set to single precision even though the graph asks for
    // double.
    processor->setProcessingPrecision(processor->supportsDoublePrecisionProcessing() ? precision
                                                                                       : juce::AudioProcessor::singlePrecision);
    processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor->prepareToPlay(sampleRate, blockSize);
}

// The rate and block size recorded by prepare() decide the path. Going from 48000/512 to 48000/512
// only restarts the processor; going to 48000/1024 releases its resources and prepares it again.
void Node::reprepare(double sampleRate, int blockSize, AudioProcessorGraphTS* graph, juce::AudioProcessor::ProcessingPrecision precision)
{
    if (prepared && sampleRate == preparedRate && blockSize == preparedBlockSize)
    {
        // Same configuration: a fresh start of the processor's state, keeping its memory.
        processor->prepareToPlay(sampleRate, blockSize);
        return;
    }
    // Must come first, because prepare() returns at once while the node is still marked as
    // prepared.
    unprepare();
    prepare(sampleRate, blockSize, graph, precision);
}

// The flag keeps releaseResources paired with an earlier prepare, so repeated calls are harmless.
void Node::unprepare()
{
    if (prepared)
    {
        prepared = false;
        processor->releaseResources();
    }
}

// Concerns the graph's own input and output processors; for any other processor the cast gives
// null and nothing happens.
void Node::setParentGraph(AudioProcessorGraphTS* graph) const
{
    if (auto* io = dynamic_cast<AudioProcessorGraphTS::AudioGraphIOProcessor*>(processor.get()))
        io->setParentGraph(graph);
}

//==============================================================================
AudioProcessorGraphTS::AudioGraphIOProcessor::AudioGraphIOProcessor(IODeviceType deviceType) : type(deviceType)
{
}

AudioProcessorGraphTS::AudioGraphIOProcessor::~AudioGraphIOProcessor() = default;

const juce::String AudioProcessorGraphTS::AudioGraphIOProcessor::getName() const
{
    switch (type)
    {
        case audioInputNode: return "Audio Input";
        case audioOutputNode: return "Audio Output";
        case midiInputNode: return "Midi Input";
        case midiOutputNode: return "Midi Output";
        default: break;
    }
    return {};
}

// The unique id is the hash of the display name, so changing a string in getName also changes the
// id.
void AudioProcessorGraphTS::AudioGraphIOProcessor::fillInPluginDescription(juce::PluginDescription& d) const
{
    d.name = getName();
    d.descriptiveName = getName();
    d.uniqueId = d.name.hashCode();
    d.category = "I/O devices";
    d.pluginFormatName = "Internal";
    d.manufacturerName = "Dovetronic";
    d.version = "1.0";
    d.isInstrument = false;
    d.numInputChannels = getTotalNumInputChannels();
    if (type == audioOutputNode && graph != nullptr)
        d.numInputChannels = graph->getTotalNumInputChannels();
    d.numOutputChannels = getTotalNumOutputChannels();
    if (type == audioInputNode && graph != nullptr)
        d.numOutputChannels = graph->getTotalNumOutputChannels();
}

// Sets the node's channels as seen from inside the graph: the host's inputs are outputs of the
// input node, and the host's outputs are inputs of the output node. A graph with 4 inputs and 2
// outputs gives 0/4 and 2/0. addConnection checks channels against these counts. A null graph
// detaches the node and leaves its counts alone.
void AudioProcessorGraphTS::AudioGraphIOProcessor::setParentGraph(AudioProcessorGraphTS* newGraph)
{
    graph = newGraph;
    if (graph == nullptr)
        return;

    // Read back so that setPlayConfigDetails, which sets channels, rate and block size together,
    // changes just the channels.
    const double rate = getSampleRate();
    const int block = getBlockSize();
    switch (type)
    {
        case audioInputNode: setPlayConfigDetails(0, graph->getTotalNumInputChannels(), rate, block); break;
        case audioOutputNode: setPlayConfigDetails(graph->getTotalNumOutputChannels(), 0, rate, block); break;
        case midiInputNode:
        case midiOutputNode: setPlayConfigDetails(0, 0, rate, block); break;
    }

    updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withLatencyChanged(true).withParameterInfoChanged(true).withProgramChanged(true));
}

namespace
{
// Copies n samples, converting them when the precisions differ.
template <typename Dest, typename Source>
void copySamples(Dest* dest, const Source* source, int n) noexcept
{
    if constexpr (std::is_same_v<Dest, Source>)
        juce::FloatVectorOperations::copy(dest, source, n);
    else
        for (int k = 0; k < n; ++k)
            dest[k] = (Dest) source[k];
}

// Converts n samples and sanitises them on the way (limit > 0, from single to double precision
// or back), else as copySamples.
template <typename Dest, typename Source>
void convertSamples(Dest* dest, const Source* source, int n, float limit) noexcept
{
    // With equal precisions the limit is ignored and the samples are copied as they are;
    // processGraph sanitises such output channels after the sequence.
    if constexpr (! std::is_same_v<Dest, Source>)
        if (limit > 0.0f)
        {
            dvfx::convertSanitised(dest, source, n, limit);
            return;
        }
    copySamples(dest, source, n);
}

// Copies (or converts) the host's input channels into the input node's channels, those that a
// connection reads (bit ch of channelsRead; channels from 32 on always).
template <typename Host, typename Sample>
void takeHostInput(const juce::AudioBuffer<Host>& host, juce::AudioBuffer<Sample>& buffer, int n, float limit,
                   uint32_t channelsRead) noexcept
{
    // The smaller of the two buffers sets both limits; channels and samples beyond them are left
    // untouched.
    const int channels = juce::jmin(buffer.getNumChannels(), host.getNumChannels());
    const int samples = juce::jmin(n, host.getNumSamples());
    for (int ch = 0; ch < channels; ++ch)
    {
        // The test for 32 comes first because shifting a 32-bit value by 32 or more is undefined.
        // A mask of 5 takes channels 0 and 2 and skips channel 1.
        if (ch < 32 && ((channelsRead >> ch) & 1u) == 0)
            continue;
        if (host.hasBeenCleared())
            juce::FloatVectorOperations::clear(buffer.getWritePointer(ch), samples);
        else
            convertSamples(buffer.getWritePointer(ch), host.getReadPointer(ch), samples, limit);
    }
}

// Writes the output node's channels into the host's block (converted there when the precisions
// differ) by the output buffer's rule: the channels the block has not written yet are copied,
// those it has are added to. False, writing nothing, when the host's block is smaller.
// With a sample limit the channels copied are converted sanitised.
template <typename Host, typename Sample>
bool writeHostOutput(juce::AudioBuffer<Host>& host, const juce::AudioBuffer<Sample>& buffer, int channels, int samples,
                     int written, float limit) noexcept
{
    // Checked before the first sample is written, so a refusal leaves the host's block whole and
    // the caller can still turn to the output buffer.
    if (host.getNumChannels() < channels || host.getNumSamples() < samples)
        return false;
    for (int ch = 0; ch < channels; ++ch)
    {
        Host* dest = host.getWritePointer(ch);
        const Sample* source = buffer.getReadPointer(ch);
        // With written = 2 and four channels, 0 and 1 are added to while 2 and 3 replace what the
        // host left there, which may be its input.
        if (ch >= written)
            convertSamples(dest, source, samples, limit);
        else
            for (int k = 0; k < samples; ++k)
                dest[k] += (Host) source[k];
    }
    return true;
}
} // namespace

// Moves one block between the host and the node's buffer, in the direction the node's type gives.
// It works through the fields processGraph sets for the block, and does nothing while the node
// belongs to no graph.
template <typename Sample>
void AudioProcessorGraphTS::AudioGraphIOProcessor::process(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi)
{
    if (graph == nullptr)
        return;

    const int n = buffer.getNumSamples();
    switch (type)
    {
        case audioInputNode:
        {
            // The null pointer carries only a type: it selects the host buffer of that precision,
            // and the result is null when the host's block has the other one.
            if (auto* host = graph->hostBuffer(static_cast<Sample*>(nullptr)))
            {
                takeHostInput(*host, buffer, n, 0.0f, graph->hostInputChannelsRead);
                // Tells the output node that the host's block may now be overwritten. It is set
                // even when the mask skipped channels, as nothing in the graph reads those.
                graph->hostInputTaken = true;
            }
            else if constexpr (std::is_same_v<Sample, double>)
            {
                // A single-precision host buffer rendered in double precision: converted here
                // (and sanitised, when the block asks for it).
                if (auto* singleHost = graph->hostBuffer(static_cast<float*>(nullptr)))
                {
                    takeHostInput(*singleHost, buffer, n, graph->hostSampleLimit, graph->hostInputChannelsRead);
                    graph->hostInputTaken = true;
                }
            }
            break;
        }
        case audioOutputNode:
        {
            // Silence is not written at all. If nothing else reaches the output, the count of
            // written channels stays 0 and processGraph clears the host's channels.
            if (buffer.hasBeenCleared())
                break;
            auto& out = graph->outputBuffer(static_cast<Sample*>(nullptr));
            const int channels = juce::jmin(buffer.getNumChannels(), out.getNumChannels());
            const int samples = juce::jmin(n, out.getNumSamples());
            // Once the input node has taken the host's samples, nothing reads the host's block
            // again: the first write of the block goes straight into it (converted there when the
            // precisions differ), and the graph has no copy to make after the sequence.
            auto* host = graph->hostBuffer(static_cast<Sample*>(nullptr));
            // Needed just for double rendering, where the host's block may be single precision;
            // for float rendering the line above already finds it.
            auto* singleHost = std::is_same_v<Sample, double> ? graph->hostBuffer(static_cast<float*>(nullptr)) : nullptr;
            // The place of the output is settled by the first write of the block. If that went to
            // the output buffer, the written count is above 0 and later writes follow it there; if
            // it went to the host's block, outputInHost keeps them there. The sum is thus never
            // split over two buffers.
            if (graph->outputInHost || (graph->outputChannelsWritten == 0 && graph->hostInputTaken))
            {
                const int written = graph->outputChannelsWritten;
                const bool wrote = host != nullptr ? writeHostOutput(*host, buffer, channels, samples, written, 0.0f)
                                                   : singleHost != nullptr
                                                         && writeHostOutput(*singleHost, buffer, channels, samples, written, graph->hostSampleLimit);
                if (wrote)
                {
                    // Channels converted sanitised on their first write stay so until another adds to them.
                    if (host == nullptr && graph->hostSampleLimit > 0.0f)
                        graph->hostChannelsSanitised = written == 0 ? channels : 0;
                    graph->outputChannelsWritten = juce::jmax(written, channels);
                    graph->outputInHost = true;
                }
                // A refused first write falls through to the output buffer below. Once the host's
                // block holds output, that buffer is out of use, since processGraph copies from it
                // only while outputInHost is false.
                if (graph->outputInHost)
                    break;
            }
            // The channels written first in the block are copied, written again added.
            for (int ch = 0; ch < channels; ++ch)
            {
                if (ch >= graph->outputChannelsWritten)
                    juce::FloatVectorOperations::copy(out.getWritePointer(ch), buffer.getReadPointer(ch), samples);
                else
                    juce::FloatVectorOperations::add(out.getWritePointer(ch), buffer.getReadPointer(ch), samples);
            }
            graph->outputChannelsWritten = juce::jmax(graph->outputChannelsWritten, channels);
            break;
        }
        case midiInputNode:
            // Takes the events at sample positions 0 to n - 1 and keeps their positions. The
            // host's buffer is only read here; processGraph replaces its content after the
            // sequence.
            if (graph->currentMidiInput != nullptr)
                midi.addEvents(*graph->currentMidiInput, 0, n, 0);
            break;
        case midiOutputNode:
            // Appends, so several writes in a block are merged; processGraph empties the buffer
            // before each sequence.
            graph->midiOutput.addEvents(midi, 0, n, 0);
            break;
        default:
            break;
    }
}

void AudioProcessorGraphTS::AudioGraphIOProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    process(buffer, midi);
}

void AudioProcessorGraphTS::AudioGraphIOProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    process(buffer, midi);
}

//==============================================================================
namespace
{
// Judged by the owner's first input bus. Without an owner or without that bus the graph is mono.
bool ownerIsStereo(juce::AudioProcessor* owner)
{
    if (owner == nullptr)
        return false;
    auto* bus = owner->getBus(true, 0);
    return bus != nullptr && bus->getNumberOfChannels() > 1;
}
} // namespace

AudioProcessorGraphTS::AudioProcessorGraphTS(juce::AudioProcessor* ownerProcessor, double sampleRate)
    : owner(ownerProcessor), stereo(ownerIsStereo(ownerProcessor)),
      activeSequence(std::make_unique<GraphRenderingOps::RenderSequence>()),
      spareSequence(std::make_unique<GraphRenderingOps::RenderSequence>()),
      planner(std::make_unique<GraphRenderingOps::Planner>())
{
    // Stereo gives 4 inputs and 2 outputs, mono 2 and 1. This has to precede the addNode calls
    // below, because the input and output nodes take their channel counts from the graph as they
    // are added.
    setPlayConfigDetails(stereo ? 4 : 2, stereo ? 2 : 1, sampleRate, 1024);
    // The graph renders in double precision; its nodes take that precision at their preparation.
    setProcessingPrecision(doublePrecision);

    auto* midiIn = new AudioGraphIOProcessor(AudioGraphIOProcessor::midiInputNode);
    auto* audioIn = new AudioGraphIOProcessor(AudioGraphIOProcessor::audioInputNode);
    auto* audioOut = new AudioGraphIOProcessor(AudioGraphIOProcessor::audioOutputNode);
    for (auto* io : { midiIn, audioIn, audioOut })
        io->setProcessingPrecision(getProcessingPrecision());

    // These plain pointers do not own anything; the nodes created below take the processors over.
    // The planner is later given audioOutputProcessor to recognise the output node.
    midiInputProcessor = midiIn;
    audioInputProcessor = audioIn;
    audioOutputProcessor = audioOut;
    // The fixed ids also raise lastNodeId, so that ids handed out automatically start above them.
    addNode(midiIn, midiInputNodeId);
    addNode(audioIn, audioInputNodeId);
    addNode(audioOut, audioOutputNodeId);
}

AudioProcessorGraphTS::~AudioProcessorGraphTS()
{
    // Empties the sequence and releases the processors' resources while the nodes still exist;
    // clear() then lets go of the nodes themselves.
    clearRenderingSequence();
    clear();
}

//==============================================================================
void AudioProcessorGraphTS::markRebuildIfPrepared() noexcept
{
    // An unprepared graph needs no mark, because preparing it builds the sequence from the current
    // nodes and connections.
    if (isPrepared())
        rebuildPending.store(true, std::memory_order_release);
}

// Returns null, without taking ownership, for a null processor, the graph itself or a processor
// already in the graph. Id 0 asks for the next free number; any other id replaces the node that
// holds it. With lastNodeId at 7, adding id 12 makes the next automatic id 13.
Node* AudioProcessorGraphTS::addNode(juce::AudioProcessor* newProcessor, uint32_t nodeId)
{
    if (newProcessor == nullptr || newProcessor == this)
        return nullptr;

    {
        const juce::ScopedLock sl(nodeLock);
        for (auto& n : nodes)
            if (n->getProcessor() == newProcessor)
                return nullptr;
    }

    if (nodeId == 0)
    {
        const juce::ScopedLock sl(nodeLock);
        nodeId = ++lastNodeId;
    }
    else
    {
        // Remove the holder of the id before taking the node lock (removeNode takes the callback lock).
        removeNode(nodeId);
        const juce::ScopedLock sl(nodeLock);
        lastNodeId = std::max(lastNodeId, nodeId);
    }

    newProcessor->setPlayHead(getPlayHead());

    // From here the node owns the processor, and the list entry keeps the node alive after this
    // local pointer goes.
    Node::Ptr node(new Node(nodeId, newProcessor));
    {
        const juce::ScopedLock sl(nodeLock);
        nodes.push_back(node);
    }
    markRebuildIfPrepared();

    // Gives an input or output node its channel counts, without which addConnection would refuse
    // its channels.
    node->setParentGraph(this);

    if (auto* nodeProc = asNodeProc(newProcessor))
        nodeProc->setNodeId(static_cast<int>(nodeId));

    return node.get();
}

// Holding the callback lock keeps a block from rendering during the removal. The connections go
// first, so that none is left naming a node that is no longer in the list.
bool AudioProcessorGraphTS::removeNode(uint32_t nodeId)
{
    const juce::ScopedLock cbl(getCallbackLock());
    disconnectNode(nodeId);

    const juce::ScopedLock sl(nodeLock);
    for (auto i = static_cast<int>(nodes.size()); --i >= 0;)
    {
        if (nodes[static_cast<size_t>(i)]->nodeId == nodeId)
        {
            nodes.erase(nodes.begin() + i);
            // Gives memory back once less than half is in use: 7 nodes in room for 16 shrink the
            // list, 8 do not.
            if (nodes.size() * 2 < nodes.capacity())
                nodes.shrink_to_fit();
            markRebuildIfPrepared();
            return true;
        }
    }
    return false;
}

// Searches from the end, so recently added nodes are found first. The lock covers the search
// alone; the pointer returned does not keep the node alive.
Node* AudioProcessorGraphTS::getNodeForId(uint32_t nodeId) const
{
    const juce::ScopedLock sl(nodeLock);
    for (auto i = nodes.size(); i-- > 0;)
        if (nodes[i]->nodeId == nodeId)
            return nodes[i].get();
    return nullptr;
}

int AudioProcessorGraphTS::getNumNodes() const
{
    const juce::ScopedLock sl(nodeLock);
    return static_cast<int>(nodes.size());
}

Node* AudioProcessorGraphTS::getNode(int index) const
{
    const juce::ScopedLock sl(nodeLock);
    if (index < 0 || index >= static_cast<int>(nodes.size()))
        return nullptr;
    return nodes[static_cast<size_t>(index)].get();
}

// A binary search over the sorted list; the gain in the key is a filler that the comparison
// ignores. The result points into the list, so adding or removing a connection can invalidate it.
const Connection* AudioProcessorGraphTS::getConnectionBetween(uint32_t src, int srcChannel, uint32_t dst, int dstChannel) const
{
    const Connection key { src, srcChannel, dst, dstChannel, 1.0 };
    const juce::ScopedLock sl(connectionLock);
    const auto it = std::lower_bound(connections.begin(), connections.end(), key, connectionLess);
    if (it != connections.end() && sameEnds(*it, key))
        return &*it;
    return nullptr;
}

int AudioProcessorGraphTS::getNumConnections() const
{
    const juce::ScopedLock sl(connectionLock);
    return static_cast<int>(connections.size());
}

// Returns a copy, which stays usable when the list changes. An index out of range gives a default
// connection.
Connection AudioProcessorGraphTS::getConnection(int index) const
{
    const juce::ScopedLock sl(connectionLock);
    if (index < 0 || index >= static_cast<int>(connections.size()))
        return {};
    return connections[static_cast<size_t>(index)];
}

// Walks backwards, so that erasing an entry does not shift the ones still to be visited. Returns
// whether anything was removed.
bool AudioProcessorGraphTS::disconnectNode(uint32_t nodeId)
{
    bool any = false;
    const juce::ScopedLock sl(connectionLock);
    for (auto i = static_cast<int>(connections.size()); --i >= 0;)
    {
        const auto& c = connections[static_cast<size_t>(i)];
        if (c.sourceNodeId == nodeId || c.destNodeId == nodeId)
        {
            connections.erase(connections.begin() + i);
            markRebuildIfPrepared();
            any = true;
        }
    }
    return any;
}

// Checks both ends, then inserts the record at its sorted place. False means invalid ends or an
// existing connection with the same ends; in the second case the old record keeps its gain.
bool AudioProcessorGraphTS::addConnection(uint32_t src, int srcChannel, uint32_t dst, int dstChannel, double gain)
{
    const bool isMidi = srcChannel == midiChannelIndex;
    auto* srcNode = getNodeForId(src);
    auto* dstNode = getNodeForId(dst);

    // A node cannot feed itself, and the MIDI channel index must stand on both sides or on
    // neither, so audio and MIDI cannot be joined.
    bool ok = srcChannel >= 0 && dstChannel >= 0 && src != dst && (isMidi == (dstChannel == midiChannelIndex));

    if (ok)
    {
        // Audio channels are compared with the processor's current counts: the input node of a
        // mono graph has 2 outputs, so channels 0 and 1 pass and 2 is refused.
        ok = srcNode != nullptr
          && (isMidi ? srcNode->getProcessor()->producesMidi() : srcChannel < srcNode->getProcessor()->getTotalNumOutputChannels());
    }

    if (ok)
    {
        ok = dstNode != nullptr
          && (isMidi ? dstNode->getProcessor()->acceptsMidi() : dstChannel < dstNode->getProcessor()->getTotalNumInputChannels());
    }

    if (ok)
    {
        const Connection record { src, srcChannel, dst, dstChannel, gain };
        const juce::ScopedLock sl(connectionLock);
        // The search gives both answers at once: a duplicate, if there is one, stands here, and
        // otherwise this is where inserting keeps the order.
        const auto it = std::lower_bound(connections.begin(), connections.end(), record, connectionLess);
        if (it != connections.end() && sameEnds(*it, record))
        {
            ok = false;
        }
        else
        {
            // Within the reserved room this moves records and allocates nothing.
            connections.insert(it, record);
            markRebuildIfPrepared();
        }
    }

    // Pins are marked also for a duplicate, so that a re-created routing counts its pins again.
    if (! isMidi)
    {
        if (srcNode != nullptr)
            if (auto* p = asNodeProc(srcNode->getProcessor()))
                p->markOutputPinPending(srcChannel);
        if (dstNode != nullptr)
            if (auto* p = asNodeProc(dstNode->getProcessor()))
                p->markInputPinPending(dstChannel);
    }

    return ok;
}

void AudioProcessorGraphTS::removeAllConnections()
{
    // Takes the lock afresh for each record, so other threads can get in between. Popping from the
    // end moves nothing and keeps the reserved room.
    for (;;)
    {
        const juce::ScopedLock sl(connectionLock);
        if (connections.empty())
            break;
        connections.pop_back();
        markRebuildIfPrepared();
    }

    const juce::ScopedLock sl(nodeLock);
    for (auto& n : nodes)
        if (auto* p = asNodeProc(n->getProcessor()))
            p->clearAllPins();
}

// Makes the pins marked by addConnection count. buildPendingClaimed calls it after a successful
// rebuild, so the pins change once the sequence that uses them is in place.
void AudioProcessorGraphTS::commitConnectedPins()
{
    const juce::ScopedLock sl(nodeLock);
    for (auto& n : nodes)
        if (auto* p = asNodeProc(n->getProcessor()))
            p->commitPendingPins();
}

// Grows the room but does not shrink it. reserveRenderRoomClaimed sizes its storage by this
// capacity, so connections added within it are covered there too.
void AudioProcessorGraphTS::reserveConnections(int count)
{
    const juce::ScopedLock sl(connectionLock);
    connections.reserve(static_cast<size_t>(juce::jmax(0, count)));
}

int AudioProcessorGraphTS::getConnectionCapacity() const
{
    const juce::ScopedLock sl(connectionLock);
    return static_cast<int>(connections.capacity());
}

void AudioProcessorGraphTS::clear()
{
    {
        const juce::ScopedLock sl(nodeLock);
        {
            const juce::ScopedLock cl(connectionLock);
            connections.clear();
        }
        nodes.clear();
    }
    // Set whether or not the graph is prepared, unlike the other edits, which go through
    // markRebuildIfPrepared.
    rebuildPending.store(true, std::memory_order_release);
}

//==============================================================================
void AudioProcessorGraphTS::buildRenderingSequence()
{
    // Waits for a rebuild that is already running, then builds with allocation allowed and
    // prepares just the nodes that are not prepared yet.
    waitForRebuildClaim();
    buildRenderingSequence(false, true);
    releaseRebuild();
}

// Succeeds for one caller at a time, and a true result must be followed by releaseRebuild. The
// claim guards the spare sequence, the planner and the scratch lists. It is not recursive: the
// functions ending in Claimed run with it held, and waiting for it from inside them would spin
// forever.
bool AudioProcessorGraphTS::claimRebuild() noexcept
{
    bool expected = false;
    return rebuildRunning.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

// Can spin for the length of a whole rebuild, so callers that must not block use claimRebuild and
// give up instead.
void AudioProcessorGraphTS::waitForRebuildClaim() noexcept
{
    while (! claimRebuild())
        juce::Thread::yield();
}

void AudioProcessorGraphTS::reserveRenderRoom(int delayRoom)
{
    waitForRebuildClaim();
    reserveRenderRoomClaimed(delayRoom);
    releaseRebuild();
}

// Reserves upper bounds for planning and rendering, so that a later rebuild with allocation
// forbidden can find everything it needs. The claim must be held.
void AudioProcessorGraphTS::reserveRenderRoomClaimed(int delayRoom)
{
    // Remembered because prepareClaimed reserves again with the same amount.
    delayRoomAsked = juce::jmax(0, delayRoom);

    GraphRenderingOps::Capacity room;
    {
        const juce::ScopedLock nl(nodeLock);
        const juce::ScopedLock cl(connectionLock);
        room.nodes = (int) nodes.size();
        // Counts the reserved room rather than the connections present, so that later ones within
        // it still fit.
        room.connections = juce::jmax((int) connections.capacity(), (int) connections.size());
        int channelSum = 0;
        for (auto& n : nodes)
        {
            auto* p = n->getProcessor();
            // At least 1, so that a node with MIDI alone still gets a share.
            const int chans = juce::jmax(1, p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
            channelSum += chans;
            room.nodeChannels = juce::jmax(room.nodeChannels, chans);
        }
        // Every input may take a copy or a clear, a gain and a delay, every further source a copy,
        // a delay and a sum; every node its MIDI operations and its process.
        room.ops = 4 * room.nodes + 3 * channelSum + 4 * room.connections + 16;
        // For three nodes with 4, 2 and 1 channels and room for 10 connections, channelSum is 7:
        // that gives 12 + 21 + 40 + 16 = 89 operations, 10 list entries, 18 rendering channels and
        // 14 MIDI buffers.
        room.channelListEntries = channelSum + room.nodes;
        room.renderingChannels = 1 + channelSum + room.connections;
        room.midiBuffers = 1 + room.nodes + room.connections;
        room.blockSize = juce::jmax(1, getBlockSize());
        // buildRenderingSequence compares against these capacities and gives up, when it may not
        // allocate, if a list would have to grow.
        nodeScratch.reserve((size_t) room.nodes);
        connectionScratch.reserve((size_t) room.connections);
    }
    {
        const juce::ScopedLock sl(getCallbackLock());
        // Allows for twice the delay storage now in use on top of what was asked. The callback
        // lock is needed to look at the active sequence, which rendering uses.
        room.delaySamples = delayRoomAsked + 2 * (int) activeSequence->getDelayStorageUsed();
    }
    planner->reserve(room);
    spareSequence->reserve(room);
    {
        // The spare sequence was grown without this lock because rendering does not touch it; the
        // active one may be in use by a block.
        const juce::ScopedLock sl(getCallbackLock());
        activeSequence->reserve(room);

        // Rendering channels: twice what the current sequence uses, with a margin; a sequence that
        // needs more is built off the audio thread.
        const int samples = juce::jmax(1, getBlockSize());
        // A sequence using 10 channels asks for 36. The prepared count is not lowered here.
        const int wanted = juce::jmax(renderingChannelsPrepared, 2 * activeSequence->getNumRenderingChannels() + 16);
        if (wanted > renderingChannelsPrepared || renderingBufferD.getNumSamples() < samples)
        {
            renderingChannelsPrepared = wanted;
            const int keepF = renderingBufferF.getNumChannels(), keepD = renderingBufferD.getNumChannels();
            // Allocates for the wanted channels first, then the calls below set the old count
            // again with reallocation avoided. The memory stays, and a later setSize up to the
            // wanted count needs no allocation.
            renderingBufferF.setSize(wanted, samples, false, true, false);
            renderingBufferD.setSize(wanted, samples, false, true, false);
            renderingBufferF.setSize(juce::jmax(1, keepF), samples, false, true, true);
            renderingBufferD.setSize(juce::jmax(1, keepD), samples, false, true, true);
        }
        // MIDI buffers likewise: a sequence holds few at once (a node's buffer is taken back once
        // its MIDI has been read), so room for every node and connection would mostly lie idle.
        const int midiWanted = juce::jmin(room.midiBuffers, 2 * activeSequence->getNumMidiBuffers() + 16);
        while (midiBuffers.size() < midiWanted)
            midiBuffers.add(new juce::MidiBuffer())->ensureSize(2048);
    }
}

// With allocation forbidden it also refuses to wait: if another rebuild holds the claim, it
// returns false at once. False means that no new sequence was put in place.
bool AudioProcessorGraphTS::reprepare(bool mayAllocate)
{
    if (! claimRebuild())
    {
        if (! mayAllocate)
            return false;
        waitForRebuildClaim();
    }
    const bool built = reprepareClaimed(mayAllocate);
    releaseRebuild();
    return built;
}

bool AudioProcessorGraphTS::reprepareClaimed(bool mayAllocate)
{
    {
        const juce::ScopedLock sl(getCallbackLock());
        sizeOutputBuffers(getBlockSize());
        // Drops what the last block published, so that no node can reach a host buffer from before
        // the change.
        hostBufferF = nullptr;
        hostBufferD = nullptr;
        currentMidiInput = nullptr;
        midiOutput.clear();
    }
    const bool built = buildRenderingSequence(true, mayAllocate);
    // A failure leaves the flag as it was, so a graph already prepared remains so with its old
    // sequence.
    if (built)
        prepared.store(true, std::memory_order_release);
    return built;
}

// Plans into the spare sequence and swaps it with the active one. The claim must be held. With
// reprepareNodes all nodes are restarted, otherwise just new ones are prepared. With allocation
// forbidden it returns false as soon as something does not fit, and the active sequence stays in
// use.
bool AudioProcessorGraphTS::buildRenderingSequence(bool reprepareNodes, bool mayAllocate)
{
    auto& sequence = *spareSequence;
    bool planned = false;
    // The audio input node's channels that some connection reads: only those are taken from the
    // host (what the input node leaves in the others, no node reads as its output).
    uint32_t channelsRead = 0;
    {
        const juce::ScopedLock nl(nodeLock);
        const juce::ScopedLock cl(connectionLock);

        if (! mayAllocate && (nodes.size() > nodeScratch.capacity() || connections.size() > connectionScratch.capacity()))
            return false;
        // The scratch lists hold plain pointers to nodes and into the connection list. They are
        // valid while both locks are held, which is why planning happens inside this scope.
        nodeScratch.clear();
        for (auto& n : nodes)
            nodeScratch.push_back(n.get());
        connectionScratch.clear();
        for (const auto& c : connections)
            connectionScratch.push_back(&c);

        for (auto* n : nodeScratch)
        {
            if (reprepareNodes)
                n->reprepare(getSampleRate(), getBlockSize(), this, getProcessingPrecision());
            else
                n->prepare(getSampleRate(), getBlockSize(), this, getProcessingPrecision());
        }

        planned = planner->plan(nodeScratch, connectionScratch, audioOutputProcessor, sequence, mayAllocate);
        // Connections from channels 0 and 2 give the mask 5. Channels from 32 on have no bit, and
        // takeHostInput copies those regardless.
        for (const auto* c : connectionScratch)
            if (c->sourceNodeId == audioInputNodeId && c->sourceChannelIndex != midiChannelIndex)
                channelsRead |= c->sourceChannelIndex < 32 ? 1u << c->sourceChannelIndex : 0u;
    }
    // A plan that succeeded is still dropped when it needs more channels or MIDI buffers than are
    // prepared, since the section below would then have to allocate.
    if (! planned
        || (! mayAllocate
            && (sequence.getNumRenderingChannels() > renderingChannelsPrepared || sequence.getNumMidiBuffers() > midiBuffers.size())))
    {
        sequence.clear();
        return false;
    }

    {
        const juce::ScopedLock sl(getCallbackLock());
        const int samples = juce::jmax(1, getBlockSize());
        const int channelsNeeded = sequence.getNumRenderingChannels();
        // Reuses the existing memory when it is large enough. The clearing that follows keeps the
        // old sequence's audio from leaking into channels the new one uses differently.
        renderingBufferF.setSize(channelsNeeded, samples, false, false, true);
        renderingBufferF.clear();
        renderingBufferD.setSize(channelsNeeded, samples, false, false, true);
        renderingBufferD.clear();
        renderingChannelsPrepared = juce::jmax(renderingChannelsPrepared, channelsNeeded);

        for (auto* m : midiBuffers)
            m->clear();
        while (midiBuffers.size() < sequence.getNumMidiBuffers())
        {
            auto* m = midiBuffers.add(new juce::MidiBuffer());
            m->ensureSize(2048);
        }

        // The sequence and its input mask change under one lock, so that no block pairs one with
        // the other's predecessor.
        std::swap(activeSequence, spareSequence);
        hostInputChannelsRead = channelsRead;
    }

    // The sequence taken out keeps its storage for the next rebuild; the nodes it referred to are
    // released here (the graph still holds every node that is in it).
    spareSequence->clear();

    // Reported after the callback lock has been released, because a latency change notifies
    // listeners outside the graph.
    if (activeSequence->getTotalLatency() != getLatencySamples())
        setLatencySamples(activeSequence->getTotalLatency());
    return true;
}

void AudioProcessorGraphTS::clearRenderingSequence()
{
    {
        const juce::ScopedLock sl(getCallbackLock());
        // Emptied before the nodes are released, under the same lock, so that a following block
        // performs nothing instead of running unprepared processors.
        activeSequence->clear();

        const juce::ScopedLock nl(nodeLock);
        for (auto& n : nodes)
            n->unprepare();
    }
}

int AudioProcessorGraphTS::getNumRenderingChannels() const
{
    const juce::ScopedLock sl(getCallbackLock());
    return renderingBufferD.getNumChannels();
}

int AudioProcessorGraphTS::getNumRenderOps() const
{
    const juce::ScopedLock sl(getCallbackLock());
    return activeSequence->getNumOps();
}

// Does not wait: it returns false when nothing is pending, when rebuilds are held, when another
// caller has the claim, or when the new sequence did not fit. In the last case the rebuild stays
// pending.
bool AudioProcessorGraphTS::rebuildIfPending(bool mayAllocate)
{
    if (! isRebuildPending() || isRebuildHeld() || ! claimRebuild())
        return false;
    const bool built = buildPendingClaimed(mayAllocate);
    releaseRebuild();
    return built;
}

bool AudioProcessorGraphTS::buildPendingClaimed(bool mayAllocate)
{
    // Asked again under the claim, because another rebuild may have dealt with the request between
    // the caller's check and its claim.
    if (! isRebuildPending() || isRebuildHeld())
        return false;
    // Cleared before the build, not after: an edit made during the build sets it again and so is
    // not lost.
    setRebuildPending(false);
    const bool built = buildRenderingSequence(false, mayAllocate);
    if (! built)
    {
        setRebuildPending(true);
        return false;
    }
    commitConnectedPins();
    return true;
}

int AudioProcessorGraphTS::removeNodesReadyForRemoval()
{
    int removed = 0;
    for (auto it = deferredRemoval.begin(); it != deferredRemoval.end();)
    {
        auto* p = *it;
        if (p != nullptr && p->isReadyForRemoval())
        {
            // The entry leaves the list before removeNode, which can destroy the processor it
            // points to. Erasing returns the next position, so the loop advances just in the other
            // branch.
            it = deferredRemoval.erase(it);
            removeNode(static_cast<uint32_t>(p->getNodeId()));
            ++removed;
        }
        else
        {
            ++it;
        }
    }
    return removed;
}

//==============================================================================
void AudioProcessorGraphTS::prepareToPlay(double, int estimatedSamplesPerBlock)
{
    // The rate argument is not used: nodes are prepared with getSampleRate(), so the rate and
    // block size must have been set on the graph before this call.
    waitForRebuildClaim();
    prepareClaimed(estimatedSamplesPerBlock);
    releaseRebuild();
}

// Releases all nodes, then builds a sequence that prepares them anew. Room is reserved after the
// build because its size follows from the new sequence, and the prepared flag comes last, so
// processGraph turns blocks away until all of this is done.
void AudioProcessorGraphTS::prepareClaimed(int estimatedSamplesPerBlock)
{
    {
        const juce::ScopedLock sl(getCallbackLock());
        sizeOutputBuffers(estimatedSamplesPerBlock);
        hostBufferF = nullptr;
        hostBufferD = nullptr;
        currentMidiInput = nullptr;
        midiOutput.clear();
        midiOutput.ensureSize(2048);
    }

    clearRenderingSequence();
    buildRenderingSequence(false, true);
    reserveRenderRoomClaimed(delayRoomAsked);
    prepared.store(true, std::memory_order_release);
}

// Room for a host buffer of every channel the graph has (inputs included: a host hands the graph
// one buffer that carries both) by the block size, so that no block has to enlarge them.
void AudioProcessorGraphTS::sizeOutputBuffers(int estimatedSamplesPerBlock)
{
    // The larger of inputs and outputs counts: a stereo graph, with 4 and 2, gets 4 channels. Both
    // values are kept as the limits within which processGraph resizes the output.
    outputChannelsPrepared = juce::jmax(1, getTotalNumOutputChannels(), getTotalNumInputChannels());
    outputSamplesPrepared = juce::jmax(1, estimatedSamplesPerBlock);
    outputBufferF.setSize(outputChannelsPrepared, outputSamplesPrepared, false, false, true);
    outputBufferD.setSize(outputChannelsPrepared, outputSamplesPrepared, false, false, true);
}

void AudioProcessorGraphTS::releaseResources()
{
    const juce::ScopedLock sl(getCallbackLock());
    // Cleared under the callback lock, so no block is running and the next one is refused. That
    // makes it possible to shrink the buffers below although the active sequence still expects
    // larger ones.
    prepared.store(false, std::memory_order_release);
    {
        const juce::ScopedLock nl(nodeLock);
        for (auto& n : nodes)
            n->unprepare();
    }
    renderingBufferF.setSize(1, 1);
    renderingBufferD.setSize(1, 1);
    renderingChannelsPrepared = 1;
    outputBufferF.setSize(1, 1);
    outputBufferD.setSize(1, 1);
    outputChannelsPrepared = 1;
    outputSamplesPrepared = 1;
    hostBufferF = nullptr;
    hostBufferD = nullptr;
    midiBuffers.clear();
    currentMidiInput = nullptr;
    midiOutput.clear();
}

// Both locks are held, so a processor is not reset in the middle of a block and the node list
// cannot change during the walk.
void AudioProcessorGraphTS::reset()
{
    const juce::ScopedLock sl(getCallbackLock());
    const juce::ScopedLock nl(nodeLock);
    for (auto& n : nodes)
        n->getProcessor()->reset();
}

void AudioProcessorGraphTS::setNonRealtime(bool isNonRealtime) noexcept
{
    const juce::ScopedLock sl(getCallbackLock());
    juce::AudioProcessor::setNonRealtime(isNonRealtime);
    const juce::ScopedLock nl(nodeLock);
    for (auto& n : nodes)
        n->getProcessor()->setNonRealtime(isNonRealtime);
}

// Passes the play head to the nodes present now; addNode gives it to those that come later.
void AudioProcessorGraphTS::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    const juce::ScopedLock sl(getCallbackLock());
    juce::AudioProcessor::setPlayHead(newPlayHead);
    const juce::ScopedLock nl(nodeLock);
    for (auto& n : nodes)
        n->getProcessor()->setPlayHead(newPlayHead);
}

// Sample is the precision of rendering and Host that of the caller's block. Returns false and
// leaves the block and its MIDI untouched when the graph is not prepared.
template <typename Sample, typename Host>
bool AudioProcessorGraphTS::processGraph(juce::AudioBuffer<Host>& buffer, juce::MidiBuffer& midi, float sampleLimit)
{
    if (! isPrepared())
        return false;

    const juce::ScopedLock sl(getCallbackLock());
    // The first check avoids the lock; this one catches a release that happened while waiting for
    // it.
    if (! isPrepared())
        return false;

    auto& rendering = renderingBuffer(static_cast<Sample*>(nullptr));
    auto& output = outputBuffer(static_cast<Sample*>(nullptr));
    // A block longer than the rendering buffers is rendered up to their length, and the rest is
    // silenced below.
    const int n = juce::jmin(buffer.getNumSamples(), rendering.getNumSamples());
    jassert(buffer.getNumSamples() <= rendering.getNumSamples());

    setHostBuffer(&buffer);
    // Within the prepared size: this never allocates. The output needs no clearing beforehand:
    // only the channels the output node writes are taken, the others give silence.
    output.setSize(juce::jlimit(1, outputChannelsPrepared, buffer.getNumChannels()), juce::jlimit(1, outputSamplesPrepared, n), false,
                   false, true);
    // Starting from zero makes the first output write of the block a copy instead of a sum, so
    // last block's output cannot remain in it.
    outputChannelsWritten = 0;
    hostInputTaken = false;
    outputInHost = false;
    hostSampleLimit = sampleLimit;
    hostChannelsSanitised = 0;
    currentMidiInput = &midi;
    midiOutput.clear();

    activeSequence->perform(rendering, midiBuffers, n);

    const int rendered = juce::jmin(n, output.getNumSamples());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        // Silences channels the output node did not write. A stereo graph's host buffer may have 4
        // channels, and 2 and 3 would otherwise hand the host its own input back.
        if (ch >= juce::jmin(outputChannelsWritten, output.getNumChannels()))
        {
            buffer.clear(ch, 0, buffer.getNumSamples());
            continue;
        }
        if (! outputInHost)
            copySamples(buffer.getWritePointer(ch), output.getReadPointer(ch), rendered);
        // With 512 samples rendered of 600, the last 88 are cleared.
        if (rendered < buffer.getNumSamples())
            buffer.clear(ch, rendered, buffer.getNumSamples() - rendered);
        // A channel that was not converted sanitised on its way into the block.
        if (sampleLimit > 0.0f && (! outputInHost || ch >= hostChannelsSanitised))
            dvfx::sanitiseSamples(buffer.getWritePointer(ch), rendered, (Host) sampleLimit);
    }

    // The host's MIDI was the input up to here, so it can be replaced only after the sequence has
    // run. Only events within the block are passed on.
    midi.clear();
    midi.addEvents(midiOutput, 0, buffer.getNumSamples(), 0);

    // These pointers refer to the caller's objects, which may be gone once this call returns.
    currentMidiInput = nullptr;
    setHostBuffer(static_cast<juce::AudioBuffer<Host>*>(nullptr));

    // An empty block does not count as the graph having run.
    if (buffer.getNumSamples() > 0)
        runningFlag.store(true, std::memory_order_release);

    // A node that changed its latency while processing: the delay compensation follows at a rebuild.
    if (latencyChangeRequest.exchange(false, std::memory_order_acq_rel))
        rebuildPending.store(true, std::memory_order_release);
    hostSampleLimit = 0.0f;
    return true;
}

void AudioProcessorGraphTS::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processGraph<double>(buffer, midi, 0.0f);
}

void AudioProcessorGraphTS::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processGraph<float>(buffer, midi, 0.0f);
}

// The input node converts the host's floats to double and the output is converted back, either on
// its way into the host's block or in the final copy.
void AudioProcessorGraphTS::processBlockInDouble(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processGraph<double>(buffer, midi, 0.0f);
}

// A limit above 0 sanitises input and output. On false the graph was not prepared and the caller's
// block is unchanged, so it still holds the host's input.
bool AudioProcessorGraphTS::processBlockInDoubleSanitising(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float sampleLimit)
{
    return processGraph<double>(buffer, midi, sampleLimit);
}
