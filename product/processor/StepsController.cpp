/*
 * Writes the steps engine's defaults and connects its four properties to the node. Three of them
 * go to numbered node parameters through forwardToParameter, while the clip knee is set on the
 * node's chain; either way the change callback follows. Nothing here calls for a routing change.
 */
#include "product/processor/StepsController.h"

#include "dvfx/core/PluginProcessor.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

namespace dvfx
{

void StepsController::initData(juce::ValueTree engineTree)
{
    tree.setTree(engineTree, nullptr);
    // This is an exponent: 3 stands for 2^3 = 8 steps.
    engineTree.setProperty(ids::steps_n, 3.0, nullptr);
    engineTree.setProperty(ids::stepsslope, 0.0, nullptr);
    engineTree.setProperty(ids::stepsskew, 0.4, nullptr);
    engineTree.setProperty(ids::clippostknee, 0.0, nullptr);
}

void StepsController::attachToData(juce::ValueTree engineTree, PluginProcessor* processor, std::function<void()> onChange)
{
    jassert(node != nullptr);
    tree.setTree(engineTree, nullptr);
    // Has to come before the links, whose callbacks run on attaching and read this member.
    changeCallback = std::move(onChange);

    links[0].attach(processor, engineTree, ids::steps_n, &pr::stepsN, "Steps 2^n", "Step2n", 43,
                    forwardToParameter(StepsProc::stepsExponent));
    links[1].attach(processor, engineTree, ids::stepsslope, &pr::stepsSlope, "Steps Slope", "StepSlp", 44,
                    forwardToParameter(StepsProc::slope));
    links[2].attach(processor, engineTree, ids::stepsskew, &pr::stepsSkew, "Steps Skew", "StepSkew", 45,
                    forwardToParameter(StepsProc::skew));
    links[3].attach(processor, engineTree, ids::clippostknee, &pr::knee, "Steps Clip Knee", "StepClpKn", 46,
                    [this](double v) {
                        node->chain.setClipKnee(v);
                        controller::notify(changeCallback);
                    });
}

} // namespace dvfx
