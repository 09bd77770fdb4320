#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/shapers/WavefoldProc.h"
#include "product/processor/ControllerBase.h"

#include <functional>

namespace dvfx
{

class PluginProcessor;

// Binds "wavefold" to the wavefold engine. The transfer curve is the list "breakpointlist" of up to
// eight "breakpoint" children ("xp", "yp"); point n of the list drives node parameters n (x) and
// n + 8 (y), and host parameters 47 + 2n and 48 + 2n follow the list position, so they are rebound
// whenever a point is inserted or removed. Points beyond the eighth are ignored. Also binds the
// symmetry switch "asym" (63) and the clip knee (64).
class WavefoldController
{
public:
    static constexpr int maxBreakpoints = WavefoldProc::numBreakpoints;

    WavefoldController() = default;
    ~WavefoldController();

    WavefoldController(const WavefoldController&) = delete;
    WavefoldController& operator=(const WavefoldController&) = delete;

    // Stores the processor (null: no host parameters), writes the default list of two points and
    // the switch and knee defaults, and binds the host parameters.
    void initData(juce::ValueTree engineTree, PluginProcessor* owner);
    void attachToData(juce::ValueTree engineTree, std::function<void()> onRoutingChange, std::function<void()> onChange);
    // Hands the list to the node (count and every point) and rebinds the point host parameters.
    void syncBreakpoints();
    void update(double time);

    juce::ValueTree getTree() const { return tree.getValueTree(); }

    WavefoldProc* node = nullptr;

private:
    void bindPointHostParams(const juce::ValueTree& list);

    PluginProcessor* processor = nullptr;
    DataTree tree;
};

} // namespace dvfx
