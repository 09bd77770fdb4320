#include "dvfx/core/GraphRenderingOps.h"

#include <algorithm>
#include <unordered_map>

namespace GraphRenderingOps
{

using Node = AudioProcessorGraphTS::Node;
using Connection = AudioProcessorGraphTS::Connection;
constexpr int midiChannel = AudioProcessorGraphTS::midiChannelIndex;

//==============================================================================
ProcessBufferOp::ProcessBufferOp(const Node::Ptr& n, const std::vector<int>& channelList, int totalChannels, int midiBuffer)
    : node(n),
      processor(n->getProcessor()),
      channels([&] {
          auto list = channelList;
          const auto count = static_cast<size_t>(juce::jmax(1, totalChannels));
          if (list.size() < count)
              list.resize(count, 0);  // a processor without channels reads the zero channel
          return list;
      }()),
      numChannels(juce::jmax(1, totalChannels)),
      midiBufferToUse(midiBuffer),
      channelPointersF(static_cast<size_t>(juce::jmax(1, totalChannels)), nullptr),
      channelPointersD(static_cast<size_t>(juce::jmax(1, totalChannels)), nullptr)
{
}

void ProcessBufferOp::prepareScratch(int blockSize)
{
    if (! processor->isUsingDoublePrecision())
        scratchF.setSize(numChannels, juce::jmax(1, blockSize), false, false, true);
}

void ProcessBufferOp::callProcessor(juce::AudioBuffer<float>& view, juce::MidiBuffer& midi)
{
    processor->processBlock(view, midi);
}

void ProcessBufferOp::callProcessor(juce::AudioBuffer<double>& view, juce::MidiBuffer& midi)
{
    if (processor->isUsingDoublePrecision())
    {
        processor->processBlock(view, midi);
        return;
    }

    // A single-precision processor inside a double-precision graph: convert around its block.
    scratchF.setSize(numChannels, view.getNumSamples(), false, false, true);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* dst = scratchF.getWritePointer(ch);
        const auto* src = view.getReadPointer(ch);
        for (int i = 0; i < view.getNumSamples(); ++i)
            dst[i] = static_cast<float>(src[i]);
    }

    processor->processBlock(scratchF, midi);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* dst = view.getWritePointer(ch);
        const auto* src = scratchF.getReadPointer(ch);
        for (int i = 0; i < view.getNumSamples(); ++i)
            dst[i] = static_cast<double>(src[i]);
    }
}

//==============================================================================
std::vector<Node*> orderNodes(const std::vector<Node*>& nodesInListOrder, const std::vector<const Connection*>& connections)
{
    // Forward adjacency (source -> destinations), built once.
    std::unordered_map<uint32_t, std::vector<uint32_t>> forward;
    for (const auto* c : connections)
    {
        auto& list = forward[c->sourceNodeId];
        if (std::find(list.begin(), list.end(), c->destNodeId) == list.end())
            list.push_back(c->destNodeId);
    }

    std::vector<Node*> order;
    order.reserve(nodesInListOrder.size());
    std::unordered_map<uint32_t, bool> reached;
    std::vector<uint32_t> stack;

    for (auto* node : nodesInListOrder)
    {
        // Everything reachable from this node along connections: the nodes it feeds (cycles allowed).
        reached.clear();
        stack.clear();
        stack.push_back(node->nodeId);
        while (! stack.empty())
        {
            const auto id = stack.back();
            stack.pop_back();
            const auto it = forward.find(id);
            if (it == forward.end())
                continue;
            for (const auto dst : it->second)
                if (! reached[dst])
                {
                    reached[dst] = true;
                    stack.push_back(dst);
                }
        }

        auto insertAt = order.end();
        for (auto it = order.begin(); it != order.end(); ++it)
        {
            const auto found = reached.find((*it)->nodeId);
            if (found != reached.end() && found->second)
            {
                insertAt = it;
                break;
            }
        }
        order.insert(insertAt, node);
    }

    return order;
}

//==============================================================================
namespace
{

struct ChannelHolder
{
    enum Kind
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

class Planner
{
public:
    Planner(const std::vector<Node*>& renderOrder, const std::vector<const Connection*>& sortedConnections,
            const juce::AudioProcessor* outputProcessor)
        : order(renderOrder), connections(sortedConnections), audioOutput(outputProcessor)
    {
        for (size_t i = 0; i < order.size(); ++i)
            stepOf[order[i]->nodeId] = static_cast<int>(i);

        channels.push_back({ ChannelHolder::zeroChannel, 0, 0 });
        midiHolders.push_back({ ChannelHolder::zeroChannel, 0, 0 });
    }

    RenderingSequence plan()
    {
        for (size_t k = 0; k < order.size(); ++k)
            planNode(static_cast<int>(k));

        result.numRenderingChannels = static_cast<int>(channels.size());
        result.numMidiBuffers = static_cast<int>(midiHolders.size());
        result.totalLatency = totalLatency;
        return std::move(result);
    }

private:
    int step(uint32_t nodeId) const
    {
        const auto it = stepOf.find(nodeId);
        return it == stepOf.end() ? -1 : it->second;
    }

    int delayOf(uint32_t nodeId) const
    {
        const auto it = delays.find(nodeId);
        return it == delays.end() ? 0 : it->second;
    }

    template <typename Op, typename... Args>
    void add(Args&&... args)
    {
        result.ops.push_back(std::make_unique<Op>(std::forward<Args>(args)...));
    }

    int freeChannel()
    {
        for (size_t i = 1; i < channels.size(); ++i)
            if (channels[i].kind == ChannelHolder::freeChannel)
                return static_cast<int>(i);
        channels.push_back({});
        return static_cast<int>(channels.size() - 1);
    }

    int freeMidiBuffer()
    {
        for (size_t i = 1; i < midiHolders.size(); ++i)
            if (midiHolders[i].kind == ChannelHolder::freeChannel)
                return static_cast<int>(i);
        midiHolders.push_back({});
        return static_cast<int>(midiHolders.size() - 1);
    }

    int channelHolding(uint32_t nodeId, int channel) const
    {
        for (auto i = static_cast<int>(channels.size()) - 1; i >= 0; --i)
        {
            const auto& h = channels[static_cast<size_t>(i)];
            if (h.kind == ChannelHolder::nodeOutput && h.nodeId == nodeId && h.channel == channel)
                return i;
        }
        return -1;
    }

    int midiBufferHolding(uint32_t nodeId) const
    {
        for (auto i = static_cast<int>(midiHolders.size()) - 1; i >= 0; --i)
        {
            const auto& h = midiHolders[static_cast<size_t>(i)];
            if (h.kind == ChannelHolder::nodeOutput && h.nodeId == nodeId)
                return i;
        }
        return -1;
    }

    // Output channel c of node s is read by some node at step k or later, input channel e of the node
    // at step k excepted (e = -1: no exception).
    bool isNeededLater(int k, int excludedInput, uint32_t s, int c) const
    {
        for (const auto* conn : connections)
        {
            if (conn->sourceNodeId != s || conn->sourceChannelIndex != c || conn->destChannelIndex == midiChannel)
                continue;
            const int st = step(conn->destNodeId);
            if (st > k || (st == k && conn->destChannelIndex != excludedInput))
                return true;
        }
        return false;
    }

    // The MIDI of node s is read by a node after step k (strictly after: fromStep = k + 1) or from
    // step k on (fromStep = k).
    bool isMidiNeededFrom(int fromStep, uint32_t s) const
    {
        for (const auto* conn : connections)
            if (conn->sourceNodeId == s && conn->sourceChannelIndex == midiChannel && step(conn->destNodeId) >= fromStep)
                return true;
        return false;
    }

    struct Source
    {
        uint32_t node;
        int channel;
        double gain;
    };

    // An input of the node that reads nothing: a cleared free channel when it is also an output.
    int silentInput(int x, int numOutputs)
    {
        if (x < numOutputs)
        {
            const int f = freeChannel();
            add<ClearChannelOp>(f);
            return f;
        }
        return 0;
    }

    void planNode(int k)
    {
        auto* node = order[static_cast<size_t>(k)];
        auto* processor = node->getProcessor();
        const uint32_t id = node->nodeId;
        const int numIns = processor->getTotalNumInputChannels();
        const int numOuts = processor->getTotalNumOutputChannels();
        const int totalChans = juce::jmax(numIns, numOuts);

        // 1. Input latency: the largest delay among all sources feeding this node.
        int inputLatency = 0;
        for (const auto* conn : connections)
            if (conn->destNodeId == id)
                inputLatency = juce::jmax(inputLatency, delayOf(conn->sourceNodeId));

        std::vector<int> channelList;
        channelList.reserve(static_cast<size_t>(totalChans));

        // 2. Inputs.
        for (int x = 0; x < numIns; ++x)
        {
            std::vector<Source> sources;
            for (auto it = connections.rbegin(); it != connections.rend(); ++it)
                if ((*it)->destNodeId == id && (*it)->destChannelIndex == x)
                    sources.push_back({ (*it)->sourceNodeId, (*it)->sourceChannelIndex, (*it)->gain });

            int chosen = 0;

            if (sources.empty())
            {
                chosen = silentInput(x, numOuts);
            }
            else if (sources.size() == 1)
            {
                const auto& src = sources.front();
                const int held = channelHolding(src.node, src.channel);

                if (held < 0)
                {
                    chosen = silentInput(x, numOuts);
                }
                else
                {
                    const int srcDelay = delayOf(src.node);
                    if (isNeededLater(k, x, src.node, src.channel) && (x < numOuts || src.gain != 1.0 || srcDelay < inputLatency))
                    {
                        const int f = freeChannel();
                        if (x >= numOuts)
                            channels[static_cast<size_t>(f)] = { ChannelHolder::scratchChannel, 0, 0 };
                        if (src.gain != 1.0)
                            add<CopyWithGainChannelOp>(held, f, src.gain);
                        else
                            add<CopyChannelOp>(held, f);
                        chosen = f;
                    }
                    else
                    {
                        chosen = held;
                        if (src.gain != 1.0)
                            add<GainChannelOp>(held, src.gain);
                    }

                    if (srcDelay < inputLatency)
                        add<DelayChannelOp>(chosen, inputLatency - srcDelay);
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
                        add<GainChannelOp>(chosen, src.gain);
                    if (delayOf(src.node) < inputLatency)
                        add<DelayChannelOp>(chosen, inputLatency - delayOf(src.node));
                }
                else
                {
                    mixSource = 0;
                    const auto& src = sources.front();
                    chosen = freeChannel();
                    channels[static_cast<size_t>(chosen)] = { ChannelHolder::scratchChannel, 0, 0 };
                    const int held = channelHolding(src.node, src.channel);
                    if (held >= 0)
                    {
                        if (src.gain != 1.0)
                            add<CopyWithGainChannelOp>(held, chosen, src.gain);
                        else
                            add<CopyChannelOp>(held, chosen);
                    }
                    else
                    {
                        add<ClearChannelOp>(chosen);
                    }
                    if (delayOf(src.node) < inputLatency)
                        add<DelayChannelOp>(chosen, inputLatency - delayOf(src.node));
                }

                for (size_t i = 0; i < sources.size(); ++i)
                {
                    if (i == mixSource)
                        continue;

                    const auto& src = sources[i];
                    int from = channelHolding(src.node, src.channel);
                    if (from < 0)
                        continue;  // not rendered yet (a cycle): contributes silence

                    const int srcDelay = delayOf(src.node);
                    if (srcDelay < inputLatency)
                    {
                        if (isNeededLater(k, x, src.node, src.channel))
                        {
                            const int copy = freeChannel();
                            add<CopyChannelOp>(from, copy);
                            from = copy;
                        }
                        add<DelayChannelOp>(from, inputLatency - srcDelay);
                    }

                    if (src.gain != 1.0)
                        add<AddWithGainChannelOp>(from, chosen, src.gain);
                    else
                        add<AddChannelOp>(from, chosen);
                }
            }

            channelList.push_back(chosen);
            if (x < numOuts)
                channels[static_cast<size_t>(chosen)] = { ChannelHolder::nodeOutput, id, x };
        }

        // 3. Outputs beyond the inputs.
        for (int y = numIns; y < numOuts; ++y)
        {
            const int f = freeChannel();
            channelList.push_back(f);
            channels[static_cast<size_t>(f)] = { ChannelHolder::nodeOutput, id, y };
        }

        // 4. MIDI.
        std::vector<uint32_t> midiSources;
        for (auto it = connections.rbegin(); it != connections.rend(); ++it)
            if ((*it)->destNodeId == id && (*it)->destChannelIndex == midiChannel)
                midiSources.push_back((*it)->sourceNodeId);

        int midiBuffer = 0;
        if (midiSources.empty())
        {
            midiBuffer = freeMidiBuffer();
            if (processor->acceptsMidi() || processor->producesMidi())
                add<ClearMidiBufferOp>(midiBuffer);
        }
        else if (midiSources.size() == 1)
        {
            const int held = midiBufferHolding(midiSources.front());
            if (held >= 0)
            {
                if (isMidiNeededFrom(k + 1, midiSources.front()))
                {
                    midiBuffer = freeMidiBuffer();
                    add<CopyMidiBufferOp>(held, midiBuffer);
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
                    add<CopyMidiBufferOp>(held, midiBuffer);
                else
                    add<ClearMidiBufferOp>(midiBuffer);
            }

            for (size_t i = 0; i < midiSources.size(); ++i)
            {
                if (i == chosenSource)
                    continue;
                const int held = midiBufferHolding(midiSources[i]);
                if (held >= 0)
                    add<AddMidiBufferOp>(held, midiBuffer);
            }
        }

        if (processor->producesMidi())
            midiHolders[static_cast<size_t>(midiBuffer)] = { ChannelHolder::nodeOutput, id, midiChannel };

        // 5.-7. Delay of this node, the graph's latency, and the process operation.
        delays[id] = inputLatency + processor->getLatencySamples();

        if (processor == audioOutput)
            totalLatency = inputLatency;

        add<ProcessBufferOp>(Node::Ptr(node), channelList, totalChans, midiBuffer);

        // 8. Release what no node from this step on reads.
        for (size_t i = 1; i < channels.size(); ++i)
        {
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
    }

    const std::vector<Node*>& order;
    const std::vector<const Connection*>& connections;
    const juce::AudioProcessor* const audioOutput;

    std::unordered_map<uint32_t, int> stepOf;
    std::unordered_map<uint32_t, int> delays;
    std::vector<ChannelHolder> channels;
    std::vector<ChannelHolder> midiHolders;
    int totalLatency = 0;
    RenderingSequence result;
};

} // namespace

RenderingSequence planRenderingSequence(const std::vector<Node*>& order, const std::vector<const Connection*>& connections,
                                        const juce::AudioProcessor* audioOutputProcessor)
{
    Planner planner(order, connections, audioOutputProcessor);
    return planner.plan();
}

} // namespace GraphRenderingOps
