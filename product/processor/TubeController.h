#pragma once

#include "dvfx/shapers/TubeProc.h"
#include "product/processor/StepsController.h"

namespace dvfx
{

// Binds "tube" to the tube engine: distortion, floor, the post clip type and its knee, published as
// host parameters 31 to 34. A clip type change alters the stages in use and so also calls the
// routing callback.
class TubeController : public FourLinkEngineController<TubeProc>
{
public:
    TubeController() = default;

    void initData(juce::ValueTree engineTree);
    void attachToData(juce::ValueTree engineTree, PluginProcessor* processor, std::function<void()> onRoutingChange,
                      std::function<void()> onChange);
};

} // namespace dvfx
