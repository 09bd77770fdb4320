/*
 * Writes the saturation engine's default properties and carries later changes of them to its node.
 * initData only touches the tree; attachToData needs the node in place and connects eight links to
 * it, and update serves the display pass. Each link callback ends with the change callback, but
 * only the type also calls the routing callback.
 */
#include "product/processor/SaturationController.h"

#include "dvfx/core/PluginProcessor.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

namespace dvfx
{

void SaturationController::initData(juce::ValueTree engineTree)
{
    tree.setTree(engineTree, nullptr);
    // Both knees start at the top of their range and both floors at the bottom of theirs; reading
    // the limits keeps these defaults right if a range is altered.
    const double infiniteKnee = static_cast<double>(pr::knee.getMaximum());
    const double lowestFloor = static_cast<double>(pr::saturationFloor.getMinimum());
    // The null undo manager keeps the defaults out of any undo history.
    engineTree.setProperty(ids::drive, 0.0, nullptr);
    engineTree.setProperty(ids::type, SaturationProc::classic, nullptr);
    engineTree.setProperty(ids::softkneeneg, infiniteKnee, nullptr);
    engineTree.setProperty(ids::softkneelink, true, nullptr);
    engineTree.setProperty(ids::softkneepos, infiniteKnee, nullptr);
    engineTree.setProperty(ids::floorpos, lowestFloor, nullptr);
    engineTree.setProperty(ids::floorneg, lowestFloor, nullptr);
    engineTree.setProperty(ids::floorlink, true, nullptr);
}

void SaturationController::attachToData(juce::ValueTree engineTree, PluginProcessor* processor,
                                        std::function<void()> onRoutingChange, std::function<void()> onChange)
{
    jassert(node != nullptr);
    tree.setTree(engineTree, nullptr);
    // Both callbacks are stored before the links attach, because attaching already runs the link
    // callbacks, which read these members.
    changeCallback = std::move(onChange);
    routingCallback = std::move(onRoutingChange);

    // Builds the callback for one node parameter. The index is copied, but the node is looked up
    // through this on each call, so a node stored later is the one driven.
    const auto parameter = [this](int index) {
        return [this, index](double v) {
            node->setParameter(index, v);
            controller::notify(changeCallback);
        };
    };

    // Link i carries host index 35 + i, so the knee link, number 7, has 42.
    links[0].attach(processor, engineTree, ids::type, &pr::saturationType, "Saturation Type", "SatType", 35,
                    [this](double v) {
                        // The node takes the type over when it is next prepared (a private node at once).
                        node->setType(static_cast<int>(v));
                        controller::notify(routingCallback);
                        controller::notify(changeCallback);
                    });
    links[1].attach(processor, engineTree, ids::drive, &pr::saturationDrive, "Saturation Drive", "SatDrive", 36,
                    parameter(SaturationProc::drive));
    links[2].attach(processor, engineTree, ids::floorpos, &pr::saturationFloor, "Saturation Floor +", "SatFlr+", 37,
                    parameter(SaturationProc::floorPos));
    links[3].attach(processor, engineTree, ids::floorneg, &pr::saturationFloor, "Saturation Floor -", "SatFlr_", 38,
                    parameter(SaturationProc::floorNeg));
    links[4].attach(processor, engineTree, ids::floorlink, &pr::onOff, "Saturation Floor Link", "SatFlLnk", 39,
                    [this](double v) {
                        // Any value other than 0 switches the link on.
                        node->setFloorLink(v != 0.0);
                        controller::notify(changeCallback);
                    });
    links[5].attach(processor, engineTree, ids::softkneepos, &pr::knee, "Saturation Knee +", "SatKnee+", 40,
                    parameter(SaturationProc::kneePos));
    links[6].attach(processor, engineTree, ids::softkneeneg, &pr::knee, "Saturation Knee -", "SatKnee-", 41,
                    parameter(SaturationProc::kneeNeg));
    links[7].attach(processor, engineTree, ids::softkneelink, &pr::onOff, "Saturation Knee Link", "SatKnLnk", 42,
                    [this](double v) {
                        node->setKneeLink(v != 0.0);
                        controller::notify(changeCallback);
                    });
}

void SaturationController::update(double time)
{
    // Without a node the tree is left untouched.
    if (node != nullptr)
        controller::publishModulationDisplay(node->chain.params, SaturationProc::numParameters, tree, time);
}

} // namespace dvfx
