/*
 * Turns a graph of nodes and connections into a flat list of operations on numbered audio channels
 * and MIDI buffers. Planner::plan puts the nodes in order and then plans one node per step,
 * emitting the copies, gains, mixes and delays its inputs need before the operation that runs it.
 * Tables of which node output each channel holds let channels be reused once nobody reads them;
 * channel 0 stands for silence. With allocation forbidden, reserve has to have made enough room
 * before, and a shortage makes plan return false with an empty sequence.
 */
#include "dvfx/core/GraphRenderingOps.h"

#include <algorithm>

namespace GraphRenderingOps
{

using Node = AudioProcessorGraphTS::Node;
using Connection = AudioProcessorGraphTS::Connection;
constexpr int midiChannel = AudioProcessorGraphTS::midiChannelIndex;

namespace
{
template <typename T>
void reserveAtLeast(std::vector<T>& v, int count)
{
    if ((int) v.capacity() < count)
        v.reserve((size_t) count);
}

// Appends within the room the vector has, or growing when allowed.
template <typename T>
bool pushInto(std::vector<T>& v, const T& value, bool mayAllocate)
{
    if (! mayAllocate && v.size() == v.capacity())
        return false;
    v.push_back(value);
    return true;
}
} // namespace

//==================================================================================================
void RenderSequence::reserve(const Capacity& room)
{
    reserveAtLeast(ops, room.ops);
    reserveAtLeast(channelLists, room.channelListEntries);
    reserveAtLeast(linesF, room.delaySamples);
    reserveAtLeast(linesD, room.delaySamples);
    reserveAtLeast(processedNodes, room.nodes);
    const int widest = juce::jmax(1, room.nodeChannels);
    if ((int) pointersF.size() < widest)
    {
        pointersF.resize((size_t) widest, nullptr);
        pointersD.resize((size_t) widest, nullptr);
    }
    if (scratchF.getNumChannels() < widest || scratchF.getNumSamples() < room.blockSize)
        scratchF.setSize(widest, juce::jmax(1, room.blockSize, scratchF.getNumSamples()), false, false, true);
}

// The vectors keep their capacity, which a later plan without allocation relies on. The counts go
// back to 1 because channel 0 and MIDI buffer 0 exist in each sequence.
void RenderSequence::clear() noexcept
{
    ops.clear();
    channelLists.clear();
    linesF.clear();
    linesD.clear();
    processedNodes.clear();
    numRenderingChannels = 1;
    numMidiBuffers = 1;
    totalLatency = 0;
}

bool RenderSequence::addOp(const RenderOp& op, bool mayAllocate)
{
    return pushInto(ops, op, mayAllocate);
}

bool RenderSequence::addDelay(int channel, int delay, bool mayAllocate)
{
    const size_t start = linesD.size();
    const size_t length = (size_t) delay + 1;
    // Room is checked for both lines and the operation before anything changes, so a refused call
    // leaves the sequence as it was.
    if (! mayAllocate && (start + length > linesD.capacity() || start + length > linesF.capacity() || ops.size() == ops.capacity()))
        return false;

    // Within the reserved room these fill zeros and never reallocate.
    linesD.resize(start + length, 0.0);
    linesF.resize(start + length, 0.0f);

    RenderOp op;
    op.kind = RenderOp::Kind::delayChannel;
    op.dest = channel;
    op.delay = delay;
    // An offset rather than a pointer, as later delays may move the vector when it grows.
    op.lineStart = (int) start;
    op.readIndex = 0;
    // The line has one slot more than the delay. For a delay of 3 it has 4 slots, read at 0 and
    // written at 3, so with both indices moving on one slot per sample a value comes out 3 samples
    // after it went in.
    op.writeIndex = delay;
    ops.push_back(op);
    return true;
}

bool RenderSequence::addProcess(Node* node, const int* channelList, int count, int totalChannels, int midiBuffer,
                                bool mayAllocate)
{
    // A processor without channels reads the zero channel.
    const int numChannels = juce::jmax(1, totalChannels);
    if (! mayAllocate
        && (channelLists.size() + (size_t) numChannels > channelLists.capacity() || ops.size() == ops.capacity()
            || processedNodes.size() == processedNodes.capacity() || (int) pointersD.size() < numChannels))
        return false;

    RenderOp op;
    op.kind = RenderOp::Kind::process;
    op.node = node;
    op.channelListStart = (int) channelLists.size();
    op.channelCount = numChannels;
    op.midiBuffer = midiBuffer;
    for (int i = 0; i < numChannels; ++i)
        channelLists.push_back(i < count ? channelList[i] : 0);
    if ((int) pointersD.size() < numChannels)
    {
        pointersF.resize((size_t) numChannels, nullptr);
        pointersD.resize((size_t) numChannels, nullptr);
    }
    // Holds a reference, so the node stays alive as long as the sequence lists it.
    processedNodes.push_back(Node::Ptr(node));
    ops.push_back(op);
    return true;
}

// Works on the last operation only, so it has to follow addProcess directly; after another kind of
// operation it does nothing.
void RenderSequence::markLastAsCheckedEveryBlock(dvfx::NodeProc* processor) noexcept
{
    if (! ops.empty() && ops.back().kind == RenderOp::Kind::process)
        ops.back().idleCheck = processor;
}

void RenderSequence::markLastAsIdleCandidate(dvfx::NodeProc* processor, int firstOp) noexcept
{
    if (ops.empty() || ops.back().kind != RenderOp::Kind::process)
        return;
    const int process = (int) ops.size() - 1;
    ops.back().idleCandidate = processor;
    // Each clear emitted for this node records the index of the process operation it serves. With
    // firstOp = 5 and the process at 8, operations 5 to 7 are looked at.
    for (int i = juce::jmax(0, firstOp); i < process; ++i)
        if (ops[(size_t) i].kind == RenderOp::Kind::clearChannel)
            ops[(size_t) i].clearedFor = process;
}

void RenderSequence::setSizes(int renderingChannels, int midiBuffers, int latency) noexcept
{
    numRenderingChannels = renderingChannels;
    numMidiBuffers = midiBuffers;
    totalLatency = latency;
}

//==================================================================================================
void Planner::reserve(const Capacity& room)
{
    reserveAtLeast(idToPosition, room.nodes);
    reserveAtLeast(stepOfPosition, room.nodes);
    reserveAtLeast(delayOfPosition, room.nodes);
    reserveAtLeast(rowStart, room.nodes + 1);
    reserveAtLeast(destinations, room.connections);
    reserveAtLeast(reached, room.nodes);
    // A walk in orderNodes pushes its start and then each reached node once. That is at most nodes
    // + 1 entries, and the extra one needs a cycle, hence at least one connection.
    reserveAtLeast(stack, room.nodes + room.connections);
    reserveAtLeast(order, room.nodes);
    reserveAtLeast(channels, room.renderingChannels);
    reserveAtLeast(midiHolders, room.midiBuffers);
    reserveAtLeast(sources, room.connections);
    reserveAtLeast(midiSources, room.connections);
    reserveAtLeast(channelList, room.nodeChannels);
}

template <typename T>
bool Planner::push(std::vector<T>& v, const T& value)
{
    // The flag stays set until the next plan, so callers may go on and test it later.
    if (! pushInto(v, value, mayAllocate))
    {
        failed = true;
        return false;
    }
    return true;
}

bool Planner::add(const RenderOp& op)
{
    if (! out->addOp(op, mayAllocate))
        failed = true;
    return ! failed;
}

bool Planner::addDelay(int channel, int delay)
{
    if (! out->addDelay(channel, delay, mayAllocate))
        failed = true;
    return ! failed;
}

int Planner::positionOf(uint32_t nodeId) const noexcept
{
    // Positions start at 0, so a pair with -1 sorts just before the entry with the same id, and
    // lower_bound lands on that entry if there is one. The table must be sorted by then.
    const auto it = std::lower_bound(idToPosition.begin(), idToPosition.end(), std::make_pair(nodeId, -1));
    return it != idToPosition.end() && it->first == nodeId ? it->second : -1;
}

int Planner::step(uint32_t nodeId) const noexcept
{
    const int p = positionOf(nodeId);
    return p < 0 ? -1 : stepOfPosition[(size_t) p];
}

int Planner::delayOf(uint32_t nodeId) const noexcept
{
    // A node not planned yet counts as delay 0, as happens with a source that a cycle puts later
    // in the order.
    const int p = positionOf(nodeId);
    return p < 0 ? 0 : delayOfPosition[(size_t) p];
}

bool Planner::orderNodes(const std::vector<Node*>& nodesInListOrder)
{
    const int n = (int) nodesInListOrder.size();
    const auto& conns = *connections;

    // Destinations of each source position, without duplicates, in the order first met.
    rowStart.assign((size_t) n + 1, 0);
    // Counts per source go one slot up so that the running sum turns them into row starts: counts
    // of 2, 0 and 1 become 0, 2, 2, 3. Row s then runs from rowStart[s] up to, but not including,
    // rowStart[s + 1].
    for (const auto* c : conns)
    {
        const int s = positionOf(c->sourceNodeId);
        if (s >= 0 && positionOf(c->destNodeId) >= 0)
            ++rowStart[(size_t) s + 1];
    }
    for (int i = 0; i < n; ++i)
        rowStart[(size_t) i + 1] += rowStart[(size_t) i];
    const int total = rowStart[(size_t) n];
    if (! mayAllocate && total > (int) destinations.capacity())
        return ! (failed = true);
    destinations.assign((size_t) total, -1);
    for (const auto* c : conns)
    {
        const int s = positionOf(c->sourceNodeId);
        const int d = positionOf(c->destNodeId);
        if (s < 0 || d < 0)
            continue;
        // Takes the first empty slot of the row unless d is already there. Repeated connections
        // leave slots at -1 at the end of the row, which the walk below skips.
        for (int j = rowStart[(size_t) s]; j < rowStart[(size_t) s + 1]; ++j)
        {
            if (destinations[(size_t) j] == d)
                break;
            if (destinations[(size_t) j] < 0)
            {
                destinations[(size_t) j] = d;
                break;
            }
        }
    }

    order.clear();
    reached.assign((size_t) n, 0);
    for (auto* node : nodesInListOrder)
    {
        // Everything reachable from this node along connections: the nodes it feeds (cycles allowed).
        std::fill(reached.begin(), reached.end(), 0);
        stack.clear();
        if (! push(stack, positionOf(node->nodeId)))
            return false;
        while (! stack.empty())
        {
            const int p = stack.back();
            stack.pop_back();
            for (int j = rowStart[(size_t) p]; j < rowStart[(size_t) p + 1]; ++j)
            {
                const int d = destinations[(size_t) j];
                if (d >= 0 && ! reached[(size_t) d])
                {
                    reached[(size_t) d] = 1;
                    if (! push(stack, d))
                        return false;
                }
            }
        }

        // The node goes in front of the first placed node it feeds, directly or through others.
        // With A feeding B, B feeding C and the list C, A, B, the order grows as C, then A C, then
        // A B C. In a cycle one of the nodes has to come before a source of its own.
        auto insertAt = order.end();
        for (auto it = order.begin(); it != order.end(); ++it)
            if (reached[(size_t) positionOf((*it)->nodeId)])
            {
                insertAt = it;
                break;
            }
        if (! mayAllocate && order.size() == order.capacity())
            return ! (failed = true);
        order.insert(insertAt, node);
    }
    return true;
}

// Gives the lowest free channel but does not claim it: until the caller writes a holder into the
// table, the next call returns the same one. The search starts at 1 to leave the zero channel
// alone. Returns 0 when the table cannot grow, with the failure flag set.
int Planner::freeChannel()
{
    for (size_t i = 1; i < channels.size(); ++i)
        if (channels[i].kind == ChannelHolder::freeChannel)
            return (int) i;
    if (! push(channels, ChannelHolder {}))
        return 0;
    return (int) channels.size() - 1;
}

int Planner::freeMidiBuffer()
{
    for (size_t i = 1; i < midiHolders.size(); ++i)
        if (midiHolders[i].kind == ChannelHolder::freeChannel)
            return (int) i;
    if (! push(midiHolders, ChannelHolder {}))
        return 0;
    return (int) midiHolders.size() - 1;
}

// Gives -1 when the source has not been planned yet, as in a cycle, or when its channel has been
// released or taken over.
int Planner::channelHolding(uint32_t nodeId, int channel) const noexcept
{
    for (auto i = (int) channels.size() - 1; i >= 0; --i)
    {
        const auto& h = channels[(size_t) i];
        if (h.kind == ChannelHolder::nodeOutput && h.nodeId == nodeId && h.channel == channel)
            return i;
    }
    return -1;
}

int Planner::midiBufferHolding(uint32_t nodeId) const noexcept
{
    for (auto i = (int) midiHolders.size() - 1; i >= 0; --i)
    {
        const auto& h = midiHolders[(size_t) i];
        if (h.kind == ChannelHolder::nodeOutput && h.nodeId == nodeId)
            return i;
    }
    return -1;
}

// Output channel c of node s is read by some node at step k or later, input channel e of the node
// at step k excepted (e = -1: no exception).
bool Planner::isNeededLater(int k, int excludedInput, uint32_t s, int c) const noexcept
{
    for (const auto* conn : *connections)
    {
        if (conn->sourceNodeId != s || conn->sourceChannelIndex != c || conn->destChannelIndex == midiChannel)
            continue;
        const int st = step(conn->destNodeId);
        // Another input of the same node counts as a reader too: when inputs 0 and 1 both read one
        // output, neither may change the channel in place.
        if (st > k || (st == k && conn->destChannelIndex != excludedInput))
            return true;
    }
    return false;
}

// The MIDI of node s is read by a node from step fromStep on.
bool Planner::isMidiNeededFrom(int fromStep, uint32_t s) const noexcept
{
    for (const auto* conn : *connections)
        if (conn->sourceNodeId == s && conn->sourceChannelIndex == midiChannel && step(conn->destNodeId) >= fromStep)
            return true;
    return false;
}

// An input of the node that reads nothing: a cleared free channel when it is also an output. A
// node that never reads its audio inputs needs no silence there, unless another node reads the
// output that shares the channel (the node may leave it as it found it).
int Planner::silentInput(int x, int numOutputs, uint32_t nodeId, bool inputsUnread)
{
    // An input that is also an output is written by the node, so it needs a channel of its own. An
    // input without an output can read the shared channel 0.
    if (x < numOutputs)
    {
        const int f = freeChannel();
        // Step -1 lies before the whole order, so this asks for a reader of the output at whatever
        // step.
        if (! inputsUnread || isNeededLater(-1, -1, nodeId, x))
        {
            RenderOp op;
            op.kind = RenderOp::Kind::clearChannel;
            op.dest = f;
            add(op);
        }
        return f;
    }
    return 0;
}

bool Planner::plan(const std::vector<Node*>& nodesInListOrder, const std::vector<const Connection*>& sortedConnections,
                   const juce::AudioProcessor* outputProcessor, RenderSequence& sequence, bool allowAllocation)
{
    connections = &sortedConnections;
    audioOutput = outputProcessor;
    out = &sequence;
    mayAllocate = allowAllocation;
    failed = false;
    totalLatency = 0;
    sequence.clear();

    const size_t n = nodesInListOrder.size();
    // These tables are filled with assign and emplace_back, which could grow them, so their room
    // is checked here once. The sequence is already empty if this fails.
    if (! mayAllocate
        && (n > idToPosition.capacity() || n > stepOfPosition.capacity() || n > delayOfPosition.capacity()
            || n > reached.capacity() || n + 1 > rowStart.capacity()))
        return false;
    idToPosition.clear();
    for (size_t i = 0; i < n; ++i)
        idToPosition.emplace_back(nodesInListOrder[i]->nodeId, (int) i);
    // positionOf does a binary search in this table, so the sort has to come before orderNodes,
    // which already uses it.
    std::sort(idToPosition.begin(), idToPosition.end());
    stepOfPosition.assign(n, -1);
    delayOfPosition.assign(n, 0);

    if (! orderNodes(nodesInListOrder) || failed)
    {
        sequence.clear();
        return false;
    }
    for (size_t i = 0; i < order.size(); ++i)
        stepOfPosition[(size_t) positionOf(order[i]->nodeId)] = (int) i;

    channels.clear();
    midiHolders.clear();
    // Entry 0 of each table is marked as the zero channel, so it never counts as free and no node
    // output is found in it.
    push(channels, ChannelHolder { ChannelHolder::zeroChannel, 0, 0 });
    push(midiHolders, ChannelHolder { ChannelHolder::zeroChannel, 0, 0 });

    for (size_t k = 0; k < order.size() && ! failed; ++k)
        planNode((int) k);

    if (failed)
    {
        sequence.clear();
        return false;
    }
    sequence.setSizes((int) channels.size(), (int) midiHolders.size(), totalLatency);
    return true;
}

bool Planner::planNode(int k)
{
    using K = RenderOp::Kind;
    const auto op = [](K kind, int source, int dest, double gain = 1.0) {
        RenderOp r;
        r.kind = kind;
        r.source = source;
        r.dest = dest;
        r.gain = gain;
        return r;
    };

    auto* node = order[(size_t) k];
    auto* processor = node->getProcessor();
    const uint32_t id = node->nodeId;
    const int numIns = processor->getTotalNumInputChannels();
    const int numOuts = processor->getTotalNumOutputChannels();
    const int totalChans = juce::jmax(numIns, numOuts);
    const auto& conns = *connections;

    // 1. Input latency: the largest delay among all sources feeding this node.
    int inputLatency = 0;
    bool connected = false;
    for (const auto* conn : conns)
    {
        // The slowest source sets the pace, and the others get a delay for the difference. Sources
        // at 64 and 0 samples give 64, and the second one is delayed by 64.
        if (conn->destNodeId == id)
            inputLatency = juce::jmax(inputLatency, delayOf(conn->sourceNodeId));
        connected = connected || conn->destNodeId == id || conn->sourceNodeId == id;
    }
    const int firstOp = out->getNumOps();
    auto* const nodeProc = dynamic_cast<dvfx::NodeProc*>(processor);
    const bool inputsUnread = nodeProc != nullptr && nodeProc->readsNoAudioInput();

    channelList.clear();

    // 2. Inputs.
    for (int x = 0; x < numIns && ! failed; ++x)
    {
        sources.clear();
        for (auto it = conns.rbegin(); it != conns.rend(); ++it)
            if ((*it)->destNodeId == id && (*it)->destChannelIndex == x)
                if (! push(sources, Source { (*it)->sourceNodeId, (*it)->sourceChannelIndex, (*it)->gain }))
                    return false;

        int chosen = 0;

        if (sources.empty())
        {
            chosen = silentInput(x, numOuts, id, inputsUnread);
        }
        else if (sources.size() == 1)
        {
            const auto& src = sources.front();
            const int held = channelHolding(src.node, src.channel);

            // No channel holds the source, for instance because a cycle puts it later in the
            // order; the input is then treated as unconnected.
            if (held < 0)
            {
                chosen = silentInput(x, numOuts, id, inputsUnread);
            }
            else
            {
                const int srcDelay = delayOf(src.node);
                // A copy is needed only when another reader still wants the channel and this step
                // would change it: by the node writing its output there, by a gain or by a delay.
                // An input-only channel at gain 1 without delay is shared as it is.
                if (isNeededLater(k, x, src.node, src.channel) && (x < numOuts || src.gain != 1.0 || srcDelay < inputLatency))
                {
                    const int f = freeChannel();
                    // Marks the copy as taken until the end of this step. For an input that is
                    // also an output, the holder is written after the branches instead.
                    if (x >= numOuts)
                        channels[(size_t) f] = { ChannelHolder::scratchChannel, 0, 0 };
                    if (src.gain != 1.0)
                        add(op(K::copyWithGain, held, f, src.gain));
                    else
                        add(op(K::copyChannel, held, f));
                    chosen = f;
                }
                else
                {
                    chosen = held;
                    if (src.gain != 1.0)
                        add(op(K::gainChannel, held, held, src.gain));
                }

                if (srcDelay < inputLatency)
                    addDelay(chosen, inputLatency - srcDelay);
            }
        }
        else
        {
            // Mix: reuse the channel of the first source nobody needs any more, else a scratch copy.
            size_t mixSource = sources.size();
            for (size_t i = 0; i < sources.size(); ++i)
            {
                const int held = channelHolding(sources[i].node, sources[i].channel);
                if (held >= 0 && ! isNeededLater(k, x, sources[i].node, sources[i].channel))
                {
                    mixSource = i;
                    chosen = held;
                    break;
                }
            }

            if (mixSource < sources.size())
            {
                const auto& src = sources[mixSource];
                if (src.gain != 1.0)
                    add(op(K::gainChannel, chosen, chosen, src.gain));
                if (delayOf(src.node) < inputLatency)
                    addDelay(chosen, inputLatency - delayOf(src.node));
            }
            else
            {
                mixSource = 0;
                const auto& src = sources.front();
                chosen = freeChannel();
                // Claimed at once, because freeChannel may be called again for a delayed source
                // below and must not return the mix channel.
                channels[(size_t) chosen] = { ChannelHolder::scratchChannel, 0, 0 };
                const int held = channelHolding(src.node, src.channel);
                if (held >= 0)
                {
                    if (src.gain != 1.0)
                        add(op(K::copyWithGain, held, chosen, src.gain));
                    else
                        add(op(K::copyChannel, held, chosen));
                }
                else
                {
                    add(op(K::clearChannel, 0, chosen));
                }
                if (delayOf(src.node) < inputLatency)
                    addDelay(chosen, inputLatency - delayOf(src.node));
            }

            for (size_t i = 0; i < sources.size() && ! failed; ++i)
            {
                if (i == mixSource)
                    continue;

                const auto& src = sources[i];
                int from = channelHolding(src.node, src.channel);
                if (from < 0)
                    continue; // not rendered yet (a cycle): contributes silence

                const int srcDelay = delayOf(src.node);
                if (srcDelay < inputLatency)
                {
                    // The delay rewrites the channel, so a source with other readers is delayed in
                    // a copy. The copy stays unclaimed: once added to the mix it is of no more
                    // use, and the next source may take the same channel.
                    if (isNeededLater(k, x, src.node, src.channel))
                    {
                        const int copy = freeChannel();
                        add(op(K::copyChannel, from, copy));
                        from = copy;
                    }
                    addDelay(from, inputLatency - srcDelay);
                }

                if (src.gain != 1.0)
                    add(op(K::addWithGain, from, chosen, src.gain));
                else
                    add(op(K::addChannel, from, chosen));
            }
        }

        if (failed || ! push(channelList, chosen))
            return false;
        // The node now owns the channel and replaces the former holder, so later lookups no longer
        // find the source there. The copies above made sure that no other reader still needs it.
        if (x < numOuts)
            channels[(size_t) chosen] = { ChannelHolder::nodeOutput, id, x };
    }

    // 3. Outputs beyond the inputs.
    for (int y = numIns; y < numOuts && ! failed; ++y)
    {
        // No clear is emitted for these channels: they reach the processor with whatever earlier
        // operations left in them.
        const int f = freeChannel();
        if (failed || ! push(channelList, f))
            return false;
        channels[(size_t) f] = { ChannelHolder::nodeOutput, id, y };
    }

    // 4. MIDI.
    midiSources.clear();
    for (auto it = conns.rbegin(); it != conns.rend(); ++it)
        if ((*it)->destNodeId == id && (*it)->destChannelIndex == midiChannel)
            if (! push(midiSources, (*it)->sourceNodeId))
                return false;

    int midiBuffer = 0;
    if (midiSources.empty())
    {
        // Even a node that ignores MIDI gets a buffer of its own; the clear is emitted only for
        // one that accepts or produces MIDI.
        midiBuffer = freeMidiBuffer();
        if (processor->acceptsMidi() || processor->producesMidi())
            add(op(K::clearMidi, 0, midiBuffer));
    }
    else if (midiSources.size() == 1)
    {
        const int held = midiBufferHolding(midiSources.front());
        if (held >= 0)
        {
            // The processor may change the buffer it is given, so later readers of the source need
            // the original left alone.
            if (isMidiNeededFrom(k + 1, midiSources.front()))
            {
                midiBuffer = freeMidiBuffer();
                add(op(K::copyMidi, held, midiBuffer));
            }
            else
            {
                midiBuffer = held;
            }
        }
        else
        {
            midiBuffer = freeMidiBuffer();
        }
    }
    else
    {
        size_t chosenSource = midiSources.size();
        for (size_t i = 0; i < midiSources.size(); ++i)
        {
            const int held = midiBufferHolding(midiSources[i]);
            // The first source with no later reader lends its buffer to the merge; without one,
            // the merge starts in a free buffer.
            if (held >= 0 && ! isMidiNeededFrom(k + 1, midiSources[i]))
            {
                chosenSource = i;
                midiBuffer = held;
                break;
            }
        }

        if (chosenSource == midiSources.size())
        {
            chosenSource = 0;
            midiBuffer = freeMidiBuffer();
            const int held = midiBufferHolding(midiSources.front());
            if (held >= 0)
                add(op(K::copyMidi, held, midiBuffer));
            else
                add(op(K::clearMidi, 0, midiBuffer));
        }

        for (size_t i = 0; i < midiSources.size(); ++i)
        {
            if (i == chosenSource)
                continue;
            const int held = midiBufferHolding(midiSources[i]);
            if (held >= 0)
                add(op(K::addMidi, held, midiBuffer));
        }
    }
    if (failed)
        return false;

    // A node that produces no MIDI is not entered as holder, so the buffer keeps its former entry:
    // free, or the source it came from.
    if (processor->producesMidi())
        midiHolders[(size_t) midiBuffer] = { ChannelHolder::nodeOutput, id, midiChannel };

    // 5.-7. Delay of this node, the graph's latency, and the process operation.
    delayOfPosition[(size_t) positionOf(id)] = inputLatency + processor->getLatencySamples();

    // The total is the delay at the input of the output node; that node's own latency is not
    // included.
    if (processor == audioOutput)
        totalLatency = inputLatency;

    if (! out->addProcess(node, channelList.data(), (int) channelList.size(), totalChans, midiBuffer, mayAllocate))
        return ! (failed = true);
    if (nodeProc != nullptr)
    {
        if (! connected && nodeProc->isIdleWhileUnconnected())
            out->markLastAsIdleCandidate(nodeProc, firstOp);
        if (nodeProc->checksIdleEveryBlock())
            out->markLastAsCheckedEveryBlock(nodeProc);
    }

    // 8. Release what no node from this step on reads.
    for (size_t i = 1; i < channels.size(); ++i)
    {
        // Readers at step k still count, so a source last read here is released one step later,
        // unless this node has taken over its channel. An output nobody reads goes back at once,
        // as do the scratch channels of this step.
        auto& h = channels[i];
        if (h.kind == ChannelHolder::scratchChannel
            || (h.kind == ChannelHolder::nodeOutput && ! isNeededLater(k, -1, h.nodeId, h.channel)))
            h = {};
    }

    for (size_t i = 1; i < midiHolders.size(); ++i)
    {
        auto& h = midiHolders[i];
        if (h.kind == ChannelHolder::nodeOutput && ! isMidiNeededFrom(k, h.nodeId))
            h = {};
    }
    return true;
}

} // namespace GraphRenderingOps
