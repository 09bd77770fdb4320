#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/core/HostParamValueTreeLL.h"

#include <array>

namespace dvfx
{

class KnobProc;
class PluginProcessor;

// Binds the three macro knobs of "knobs" to the knob node's outputs and to host parameters 65, 66
// and 87. A new value reaches the node as a 0.1 s linear ramp from wherever its output is.
class KnobController
{
public:
    static constexpr int numKnobs = 3;

    KnobController() = default;

    // Adopts the tree and writes the knob values (0) and names ("a", "b", "c").
    void initData(juce::ValueTree tree);
    // Binds the three host parameters (none without a processor); each link runs once at once.
    void attachToData(juce::ValueTree tree, PluginProcessor* processor);

    DataTree& getTree() noexcept { return data; }

    KnobProc* node = nullptr;

private:
    std::array<HostParamValueTreeLL, numKnobs> links;
    DataTree data;

    JUCE_DECLARE_NON_COPYABLE(KnobController)
};

} // namespace dvfx
