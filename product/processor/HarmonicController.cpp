#include "product/processor/HarmonicController.h"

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
        if (processor != nullptr)
            processor->addHostParam(engineTree, property, range, name, shortName, index);
    };

    for (int n = 1; n <= ids::numHarmonics; ++n)
    {
        const auto text = juce::String(n);
        const double level = n == 1 ? 0.0 : static_cast<double>(pr::levelDb.getMinimum());
        engineTree.setProperty(ids::harmonicLevels[n - 1], level, nullptr);
        bind(ids::harmonicLevels[n - 1], &pr::levelDb, "Harmonic Level " + text, "HarmLev" + text, 9 + 2 * n);
        engineTree.setProperty(ids::harmonicPhases[n - 1], false, nullptr);
        bind(ids::harmonicPhases[n - 1], &pr::phase, "Harmonic Phase " + text, "HarmPhs" + text, 10 + 2 * n);
    }

    const double lowestKnee = static_cast<double>(pr::knee.getMinimum());
    engineTree.setProperty(ids::clippreenabled, 0, nullptr);
    engineTree.setProperty(ids::clippreknee, lowestKnee, nullptr);
    engineTree.setProperty(ids::clippostenabled, 0, nullptr);
    engineTree.setProperty(ids::clippostknee, lowestKnee, nullptr);

    bind(ids::clippreenabled, &pr::clipType, "Harmonic Pre-Clip", "HarmPreC", 27);
    bind(ids::clippreknee, &pr::knee, "Harmonic Pre-Clip Knee", "HarmPreK", 28);
    bind(ids::clippostenabled, &pr::clipType, "Harmonic Post-Clip", "HarmPosC", 29);
    bind(ids::clippostknee, &pr::knee, "Harmonic Post-Clip Knee", "HarmPosK", 30);
}

void HarmonicController::attachToData(juce::ValueTree engineTree, std::function<void()> onRoutingChange,
                                      std::function<void()> onChange)
{
    jassert(node != nullptr);
    tree.setTree(engineTree, nullptr);

    // The callbacks hold their own copies of the two functions: the tree owns the callbacks.
    for (int i = 0; i < ids::numHarmonics; ++i)
    {
        const auto& property = ids::harmonicLevels[i];
        DataTree::PropertyCallback level = [this, i, onChange](const juce::var& v) {
            node->setParameter(i, static_cast<double>(v));
            controller::notify(onChange);
        };
        tree.setPropertyCallback(property, level);
        level(tree.getProperty(property));
    }

    for (int i = 0; i < ids::numHarmonics; ++i)
    {
        const auto& property = ids::harmonicPhases[i];
        DataTree::PropertyCallback phase = [this, i, onRoutingChange, onChange](const juce::var& v) {
            node->setParameter(HarmonicProc::numHarmonics + i, static_cast<double>(v));
            controller::notify(onRoutingChange);
            controller::notify(onChange);
        };
        tree.setPropertyCallback(property, phase);
        phase(tree.getProperty(property));
    }

    tree.addPropertyCallback(ids::clippreenabled, [this, onRoutingChange, onChange](const juce::var& v) {
        const int type = static_cast<int>(v);
        if (type != node->chain.preClipType.load(std::memory_order_relaxed))
            node->chain.setPreClipType(type);
        controller::notify(onRoutingChange);
        controller::notify(onChange);
    });
    tree.addPropertyCallback(ids::clippreknee, [this, onChange](const juce::var& v) {
        node->chain.setPreClipKnee(static_cast<double>(v));
        controller::notify(onChange);
    });
    tree.addPropertyCallback(ids::clippostenabled, [this, onRoutingChange, onChange](const juce::var& v) {
        const int type = static_cast<int>(v);
        if (type != node->chain.postClipType.load(std::memory_order_relaxed))
            node->chain.setPostClipType(type);
        controller::notify(onRoutingChange);
        controller::notify(onChange);
    });
    tree.addPropertyCallback(ids::clippostknee, [this, onChange](const juce::var& v) {
        node->chain.setClipKnee(static_cast<double>(v));
        controller::notify(onChange);
    });
}

void HarmonicController::update(double time)
{
    if (node != nullptr)
        controller::publishModulationDisplay(node->chain.params, HarmonicProc::numHarmonics, tree, time);
}

} // namespace dvfx
