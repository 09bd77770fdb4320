#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/core/SmoothedParams.h"
#include "product/definitions/Identifiers.h"

#include <functional>

namespace dvfx
{

// Pieces shared by the controllers that bind a feature's data tree and host parameters to its
// node. A controller refers to a graph node (owned by the graph) or owns a private node that
// belongs to no graph (the editor's curve views use such nodes to draw the transfer curve).
namespace controller
{

// Calls a controller callback when one was given.
inline void notify(const std::function<void()>& callback)
{
    if (callback)
        callback();
}

// Deletes the node when it belongs to no graph; a graph node is left to its graph.
template <class Node>
void releaseNode(Node*& node)
{
    if (node != nullptr && node->getGraph() == nullptr)
        delete node;
    node = nullptr;
}

// The display pass of an engine controller, on the message thread. Every smoothed slot's read-out
// gathers the range of its modulation offsets while the audio thread processes; when the range
// gathered since the last pass differs from the one completed then, the modulated curve moved and
// "timestamp" of the tree gets the time (at most one write per pass). Then every slot's read-out
// restarts from its last offset.
inline void publishModulationDisplay(SmoothedParams& params, int numSlots, DataTree& tree, double time)
{
    numSlots = juce::jmin(numSlots, params.size());

    for (int i = 0; i < numSlots; ++i)
    {
        const auto& readout = params[i].modulationReadout;
        if (readout.read() != readout.completedRange())
        {
            auto node = tree.getValueTree();
            if (node.isValid())
                node.setProperty(ids::timestamp, time, nullptr);
            break;
        }
    }

    for (int i = 0; i < numSlots; ++i)
        params[i].modulationReadout.restart();
}

} // namespace controller
} // namespace dvfx
