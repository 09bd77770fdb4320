#pragma once

#include "dvfx/core/DataTree.h"

#include <functional>

namespace dvfx
{

class EnvFollowerProc;
class PluginProcessor;

// Binds one envelope follower ("dynamics" for follower A, "dynamics2" for follower B) to its node:
// forwards the detector settings, asks for a routing rebuild when the sidechain settings change,
// tells the node whether the follower's panel is on screen (switching sidechain listening off when
// it is not) and publishes the detector's input peak for the panel's meter. Only follower A has
// host parameters; they are bound directly and reach the node through the tree.
class DynamicsController
{
public:
    DynamicsController() = default;

    // Adopts the tree, writes the defaults and, for follower 0, binds host parameters 67 to 74.
    void initData(int followerIndex, juce::ValueTree tree, PluginProcessor* processor);

    // Binds every follower property and the panel switch of "params"; each callback runs once at
    // once. onRoutingChange is called after a "sidechain" or "sidechainlisten" change.
    void attachToData(juce::ValueTree tree, std::function<void()> onRoutingChange, juce::ValueTree paramsTree);

    // Timer pass while an editor is open: publishes the detector peak as "insignal" and restarts
    // the node's peak measurement.
    void update();

    bool isSidechainListen() const;

    // The panel code of "visibleenvlfotab" that shows this follower: 1 for "dynamics", 4 otherwise.
    int getPanelCode() const;

    DataTree& getTree() noexcept { return followerTree; }

    EnvFollowerProc* node = nullptr;

private:
    void panelChanged(const juce::var& value);

    DataTree followerTree;
    DataTree paramTree;
    std::function<void()> routingCallback;

    JUCE_DECLARE_NON_COPYABLE(DynamicsController)
};

} // namespace dvfx
