/*
 * Writes the tube engine's defaults and drives its node from four properties, two as plain node
 * parameters and two through the node's chain. The change callback is kept in the base class and
 * follows every forwarded value; the routing callback belongs to the clip type alone.
 */
#include "product/processor/TubeController.h"

#include "dvfx/core/PluginProcessor.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

namespace dvfx
{

void TubeController::initData(juce::ValueTree engineTree)
{
    tree.setTree(engineTree, nullptr);
    engineTree.setProperty(ids::tubedistortion, 50.0, nullptr);
    engineTree.setProperty(ids::tubefloor, 25.0, nullptr);
    engineTree.setProperty(ids::clippostenabled, 0, nullptr);
    // The knee starts at the bottom of its range, read from the range itself.
    engineTree.setProperty(ids::clippostknee, static_cast<double>(pr::knee.getMinimum()), nullptr);
}

void TubeController::attachToData(juce::ValueTree engineTree, PluginProcessor* processor,
                                  std::function<void()> onRoutingChange, std::function<void()> onChange)
{
    jassert(node != nullptr);
    tree.setTree(engineTree, nullptr);
    changeCallback = std::move(onChange);

    links[0].attach(processor, engineTree, ids::tubedistortion, &pr::percent, "Tube Distortion", "TubeDist", 31,
                    forwardToParameter(TubeProc::distortion));
    links[1].attach(processor, engineTree, ids::tubefloor, &pr::percent, "Tube Floor", "TubeFlr", 32,
                    forwardToParameter(TubeProc::floor));
    // The base class has no member for the routing callback, so it is moved into this closure and
    // lives as long as the closure does.
    links[2].attach(processor, engineTree, ids::clippostenabled, &pr::clipType, "Tube Clip", "TubeClip", 33,
                    [this, onRoutingChange = std::move(onRoutingChange)](double v) {
                        const int type = static_cast<int>(v);
                        // The chain is set only when the type differs, yet both callbacks run for
                        // each value received: with 2 in place, another 2.0 leaves the chain alone
                        // and still notifies.
                        if (type != node->chain.postClipType.load(std::memory_order_relaxed))
                            node->chain.setPostClipType(type);
                        controller::notify(onRoutingChange);
                        controller::notify(changeCallback);
                    });
    links[3].attach(processor, engineTree, ids::clippostknee, &pr::knee, "Tube Clip Knee", "TubeClKn", 34,
                    [this](double v) {
                        node->chain.setClipKnee(v);
                        controller::notify(changeCallback);
                    });
}

} // namespace dvfx
