#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/shapers/HarmonicProc.h"
#include "product/processor/ControllerBase.h"

#include <array>
#include <functional>

namespace dvfx
{

class HostParam;
class PluginProcessor;

// Binds "harmonic" to the harmonic engine: eight levels and phases and the pre and post clip
// stages with their knees. Its host parameters (11 to 30) are bound straight to the tree
// properties; a host change reaches the node at once through the parameter's host action, and
// the tree when the processor moves it there.
class HarmonicController
{
public:
    HarmonicController() = default;
    ~HarmonicController();

    HarmonicController(const HarmonicController&) = delete;
    HarmonicController& operator=(const HarmonicController&) = delete;

    // Adopts the tree, writes the defaults and, with a processor, binds the host parameters.
    void initData(juce::ValueTree engineTree, PluginProcessor* processor);
    // Registers the property callbacks; each runs once at once, so the node (and, for the phase and
    // clip-type properties, the routing) is brought up to date by the attach itself.
    void attachToData(juce::ValueTree engineTree, std::function<void()> onRoutingChange, std::function<void()> onChange);
    void update(double time);

    juce::ValueTree getTree() const { return tree.getValueTree(); }

    HarmonicProc* node = nullptr;

private:
    static constexpr int numHostParams = 20;

    DataTree tree;
    // The bound host parameters in index order (11 to 30), null without a processor.
    std::array<HostParam*, numHostParams> hostParams {};
};

} // namespace dvfx
