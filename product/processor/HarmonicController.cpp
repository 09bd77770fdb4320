/*
 * Links the harmonic engine's settings in the property tree to its node and to the host
 * parameters. initData writes the defaults and keeps the parameter pointers, and attachToData uses
 * those to install host actions, so it must come second and needs a node. A tree change applies
 * the value and then notifies the change callback; a host change runs the same apply function
 * without that notification. update sends modulation the other way, from the node to the tree.
 */
#include "product/processor/HarmonicController.h"

#include "dvfx/core/HostParam.h"
#include "dvfx/core/PluginProcessor.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

namespace dvfx
{

HarmonicController::~HarmonicController()
{
    controller::releaseNode(node);
}

void HarmonicController::initData(juce::ValueTree engineTree, PluginProcessor* processor)
{
    tree.setTree(engineTree, nullptr);

    const auto bind = [&](const juce::Identifier& property, const ParameterRange* range, const juce::String& name,
                          const juce::String& shortName, int index) {
        // Host index 11 goes to slot 0 and index 30 to slot 19. Without a processor the slots are
        // left untouched, and attachToData skips the null ones.
        if (processor != nullptr)
            hostParams[(size_t) (index - 11)] = processor->addHostParam(engineTree, property, range, name, shortName, index);
    };

    for (int n = 1; n <= ids::numHarmonics; ++n)
    {
        const auto text = juce::String(n);
        // Only the first harmonic starts at 0; the others start at the lowest level.
        const double level = n == 1 ? 0.0 : static_cast<double>(pr::levelDb.getMinimum());
        engineTree.setProperty(ids::harmonicLevels[n - 1], level, nullptr);
        // Level and phase indexes alternate: harmonic 1 takes 11 and 12, harmonic 8 takes 25 and
        // 26, so the clip parameters can follow at 27. The default is written before the parameter
        // is bound to the property.
        bind(ids::harmonicLevels[n - 1], &pr::levelDb, "Harmonic Level " + text, "HarmLev" + text, 9 + 2 * n);
        engineTree.setProperty(ids::harmonicPhases[n - 1], false, nullptr);
        bind(ids::harmonicPhases[n - 1], &pr::phase, "Harmonic Phase " + text, "HarmPhs" + text, 10 + 2 * n);
    }

    const double lowestKnee = static_cast<double>(pr::knee.getMinimum());
    engineTree.setProperty(ids::clippreenabled, 0, nullptr);
    engineTree.setProperty(ids::clippreknee, lowestKnee, nullptr);
    engineTree.setProperty(ids::clippostenabled, 0, nullptr);
    engineTree.setProperty(ids::clippostknee, lowestKnee, nullptr);

    // Indexes 27 to 30 land in slots 16 to 19, the numbers attachToData passes for the same
    // properties.
    bind(ids::clippreenabled, &pr::clipType, "Harmonic Pre-Clip", "HarmPreC", 27);
    bind(ids::clippreknee, &pr::knee, "Harmonic Pre-Clip Knee", "HarmPreK", 28);
    bind(ids::clippostenabled, &pr::clipType, "Harmonic Post-Clip", "HarmPosC", 29);
    bind(ids::clippostknee, &pr::knee, "Harmonic Post-Clip Knee", "HarmPosK", 30);
}

void HarmonicController::attachToData(juce::ValueTree engineTree, std::function<void()> onRoutingChange,
                                      std::function<void()> onChange)
{
    // Checked in debug builds only. The functions bound below use the node without a test, and
    // they already run during this call.
    jassert(node != nullptr);
    tree.setTree(engineTree, nullptr);

    // Each property has one function that brings node and routing up to date (real-time safe: it
    // is also the host action of the property's parameter), and a tree callback that calls it and
    // then the change callback. The callbacks hold their own copies of the functions.
    const auto bind = [this, onChange](int hostSlot, const juce::Identifier& property, std::function<void(double)> apply,
                                       bool callNow) {
        // The node is updated before the change callback runs, so a listener finds the new value
        // in place. The apply function is copied here because the original is moved into the host
        // action further down.
        DataTree::PropertyCallback callback = [apply, onChange](const juce::var& v) {
            apply(static_cast<double>(v));
            controller::notify(onChange);
        };
        // With callNow false the callback is only registered, and the caller runs the returned
        // copy itself.
        if (callNow)
            tree.addPropertyCallback(property, callback);
        else
            tree.setPropertyCallback(property, callback);
        if (auto* param = hostParams[(size_t) hostSlot])
            param->setHostAction(std::move(apply));
        return callback;
    };

    for (int i = 0; i < ids::numHarmonics; ++i)
    {
        // Levels sit in the even slots: harmonic 3 (i = 2) uses slot 4, which is host parameter
        // 15.
        const auto level = bind(2 * i, ids::harmonicLevels[i], [this, i](double v) { node->setParameter(i, v); }, false);
        level(tree.getProperty(ids::harmonicLevels[i]));
    }

    for (int i = 0; i < ids::numHarmonics; ++i)
    {
        const auto phase = bind(2 * i + 1, ids::harmonicPhases[i],
                                [this, i, onRoutingChange](double v) {
                                    // Phases follow the levels in the node's numbering. With eight
                                    // harmonics, harmonic 3 sets node parameter 10, while its host
                                    // slot is 5, parameter 16.
                                    node->setParameter(HarmonicProc::numHarmonics + i, v);
                                    controller::notify(onRoutingChange);
                                },
                                false);
        phase(tree.getProperty(ids::harmonicPhases[i]));
    }

    // A clip type is written only when it differs; the routing follows in every case.
    const auto clipType = [this, onRoutingChange](bool pre) {
        return [this, onRoutingChange, pre](double v) {
            auto& chain = node->chain;
            const int type = static_cast<int>(v);
            // Relaxed order is enough, as only the number itself is compared. The routing call
            // stays outside this test, so an attach whose type the chain already holds still
            // brings the routing up to date.
            if (type != (pre ? chain.preClipType : chain.postClipType).load(std::memory_order_relaxed))
            {
                if (pre)
                    chain.setPreClipType(type);
                else
                    chain.setPostClipType(type);
            }
            controller::notify(onRoutingChange);
        };
    };
    // For the clip stages callNow is true, so registration itself runs the callback and the
    // returned copy is ignored.
    bind(16, ids::clippreenabled, clipType(true), true);
    bind(17, ids::clippreknee, [this](double v) { node->chain.setPreClipKnee(v); }, true);
    bind(18, ids::clippostenabled, clipType(false), true);
    bind(19, ids::clippostknee, [this](double v) { node->chain.setClipKnee(v); }, true);
}

void HarmonicController::update(double time)
{
    // Unlike the attach, this pass accepts a missing node and then does nothing.
    if (node != nullptr)
        controller::publishModulationDisplay(node->chain.params, HarmonicProc::numHarmonics, tree, time);
}

} // namespace dvfx
