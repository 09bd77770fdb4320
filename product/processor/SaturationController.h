#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/core/HostParamValueTreeLL.h"
#include "dvfx/shapers/Saturation.h"
#include "product/processor/ControllerBase.h"

#include <functional>
#include <memory>

namespace dvfx
{

class PluginProcessor;

// Binds "saturation" to the saturation engine: type, drive, positive and negative floor and knee
// and the two link switches, published as host parameters 35 to 42 through links.
class SaturationController
{
public:
    SaturationController() = default;
    ~SaturationController() = default;

    SaturationController(const SaturationController&) = delete;
    SaturationController& operator=(const SaturationController&) = delete;

    void initData(juce::ValueTree engineTree);
    void attachToData(juce::ValueTree engineTree, PluginProcessor* processor, std::function<void()> onRoutingChange,
                      std::function<void()> onChange);
    void update(double time);

    // Stores a node that belongs to no graph in both node members, so the controller owns it.
    void setPrivateNode(std::unique_ptr<SaturationProc> privateNode)
    {
        ownedNode = std::move(privateNode);
        node = ownedNode.get();
    }

    juce::ValueTree getTree() const { return tree.getValueTree(); }
    const HostParamValueTreeLL& getLink(int i) const { return links[i]; }

    // The node the callbacks drive; a graph node is owned by its graph.
    SaturationProc* node = nullptr;
    // Holds the node when it is a private one; deleted last.
    std::unique_ptr<SaturationProc> ownedNode;

private:
    std::function<void()> changeCallback;
    std::function<void()> routingCallback;
    HostParamValueTreeLL links[8];
    DataTree tree;
};

} // namespace dvfx
