#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/core/HostParamValueTreeLL.h"
#include "dvfx/shapers/StepsProc.h"
#include "product/processor/ControllerBase.h"

#include <functional>

namespace dvfx
{

class PluginProcessor;

// The shape shared by the steps and tube controllers: the engine node, a change callback, four
// links (each a tree property with its host parameter) and the engine's tree. The owner stores the
// node before attaching; a node without a graph is owned, and deleted, by the controller.
template <class Node>
class FourLinkEngineController
{
public:
    Node* node = nullptr;

    // The display pass: writes "timestamp" of the tree when a modulated parameter moved.
    void update(double time)
    {
        if (node != nullptr)
            controller::publishModulationDisplay(node->chain.params, Node::numParameters, tree, time);
    }

    juce::ValueTree getTree() const { return tree.getValueTree(); }
    const HostParamValueTreeLL& getLink(int i) const { return links[i]; }

protected:
    FourLinkEngineController() = default;
    ~FourLinkEngineController() { controller::releaseNode(node); }

    FourLinkEngineController(const FourLinkEngineController&) = delete;
    FourLinkEngineController& operator=(const FourLinkEngineController&) = delete;

    // A link callback that sends the value to node parameter `index`, then runs the change callback.
    std::function<void(double)> forwardToParameter(int index)
    {
        return [this, index](double v) {
            node->setParameter(index, v);
            controller::notify(changeCallback);
        };
    }

    std::function<void()> changeCallback;
    HostParamValueTreeLL links[4];
    DataTree tree;
};

// Binds "steps" to the steps engine: the step count exponent, slope, skew and the clip knee,
// published as host parameters 43 to 46.
class StepsController : public FourLinkEngineController<StepsProc>
{
public:
    StepsController() = default;

    // Adopts the tree and writes the engine's defaults.
    void initData(juce::ValueTree engineTree);
    // Binds the four properties (with host parameters when a processor is given); each binding
    // brings the node up to date at once. onChange runs after every forwarded change.
    void attachToData(juce::ValueTree engineTree, PluginProcessor* processor, std::function<void()> onChange);
};

} // namespace dvfx
