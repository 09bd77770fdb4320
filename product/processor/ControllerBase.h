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

// The display pass of an engine controller, on the message thread. Every smoothed slot records
// its modulation offset in one of two halves while the audio thread processes; when the half being
// filled differs from the completed one, the modulated curve moved and "timestamp" of the tree
// gets the time (at most one write per pass). Then every slot starts a new half, seeded with the
// last offset of the half just completed. Reads the records without a lock: a stale or torn value
// only delays or repeats one write.
inline void publishModulationDisplay(SmoothedParams& params, int numSlots, DataTree& tree, double time)
{
    numSlots = juce::jmin(numSlots, params.size());

    for (int i = 0; i < numSlots; ++i)
    {
        const auto& slot = params[i];
        const auto* filling = slot.modulationReadout.get();
        const auto& completed = filling == &slot.stats[0] ? slot.stats[1] : slot.stats[0];
        if (filling->last != completed.last || filling->minimum != completed.minimum
            || filling->maximum != completed.maximum)
        {
            auto node = tree.getValueTree();
            if (node.isValid())
                node.setProperty(ids::timestamp, time, nullptr);
            break;
        }
    }

    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = params[i];
        auto* completed = slot.modulationReadout.get();
        auto* next = completed == &slot.stats[0] ? &slot.stats[1] : &slot.stats[0];
        const float last = completed->last;
        next->minimum = last;
        next->maximum = last;
        next->last = last;
        slot.modulationReadout = next;
    }
}

} // namespace controller
} // namespace dvfx
