#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/shapers/HarmonicProc.h"
#include "product/processor/ControllerBase.h"

#include <functional>

namespace dvfx
{

class PluginProcessor;

// Binds "harmonic" to the harmonic engine: eight levels and phases and the pre and post clip
// stages with their knees. Its host parameters (11 to 30) are bound straight to the tree
// properties, so host automation reaches the node when the processor moves it into the tree.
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
    DataTree tree;
};

} // namespace dvfx
