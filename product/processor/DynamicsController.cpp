/*
 * Carries an envelope follower's settings from its data tree to its node, driven by one table that
 * pairs properties with node parameter indices. A tree change arrives through a property callback,
 * a host change through a host action that sets the node directly. The node pointer must be set
 * first, then initData() writes the defaults, and attachToData() binds the callbacks, whose first
 * run brings those defaults to the node.
 */
#include "product/processor/DynamicsController.h"

#include "dvfx/core/HostParam.h"
#include "dvfx/core/PluginProcessor.h"
#include "dvfx/dsp/EnvelopeFollower.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

namespace dvfx
{

namespace
{
struct FollowerParam
{
    const juce::Identifier& property;
    int nodeIndex;
};

// Forwarded properties with the node's parameter index, in binding order.
const FollowerParam forwarded[] {
    { ids::dynamode, EnvFollowerProc::mode },         { ids::windowtime, EnvFollowerProc::windowMs },
    { ids::attack, EnvFollowerProc::attackMs },       { ids::release, EnvFollowerProc::releaseMs },
    { ids::threshold, EnvFollowerProc::thresholdDb }, { ids::softknee, EnvFollowerProc::kneeDb },
    { ids::amp, EnvFollowerProc::amount },            { ids::lookahead, EnvFollowerProc::lookaheadMs },
};

struct FollowerHostParam
{
    // The rows may be a local table: range refers to the lasting object in pr, so the address
    // passed on is not that of a row.
    int index;
    const char* name;
    const char* shortName;
    const juce::Identifier& property;
    const ParameterRange& range;
};
} // namespace

void DynamicsController::initData(int followerIndex, juce::ValueTree tree, PluginProcessor* processor)
{
    followerTree.setTree(tree, nullptr);

    followerTree[ids::dynamode] = 1;
    followerTree[ids::windowtime] = 20.0;
    followerTree[ids::attack] = 0.0;
    followerTree[ids::release] = 100.0;
    followerTree[ids::threshold] = -20.0;
    followerTree[ids::softknee] = 10.0;
    followerTree[ids::amp] = 1.0;
    followerTree[ids::lookahead] = 0.0;
    followerTree[ids::sidechain] = false;
    followerTree[ids::sidechainlisten] = false;
    followerTree[ids::range] = static_cast<double>(pr::envRange.getMaximum());

    // Both followers have their defaults by now; without host parameters, the second one is driven
    // by its tree alone.
    if (followerIndex != 0 || processor == nullptr)
        return;

    const FollowerHostParam table[] {
        { 67, "Dynamics Mode", "DynaMode", ids::dynamode, pr::dynamicsMode },
        { 69, "Dynamics Window", "DynaWin", ids::windowtime, pr::envWindowTime },
        { 70, "Dynamics Attack", "DynaAtk", ids::attack, pr::envAttack },
        { 71, "Dynamics Release", "DynaRel", ids::release, pr::envRelease },
        { 68, "Dynamics Threshold", "DynaThrs", ids::threshold, pr::envThreshold },
        { 72, "Dynamics Softknee", "DynaSftK", ids::softknee, pr::envSoftKnee },
        { 73, "Dynamics Amp", "DynaAmp", ids::amp, pr::envAmp },
        { 74, "Dynamics Lookahead", "DynLkahd", ids::lookahead, pr::envLookahead },
    };
    for (const auto& p : table)
    {
        auto* param = processor->addHostParam(tree, p.property, &p.range, p.name, p.shortName, p.index);
        // A host change reaches the node at once.
        for (const auto& f : forwarded)
            if (param != nullptr && f.property == p.property)
                param->setHostAction([this, index = f.nodeIndex](double v) { node->setParameter(index, v); });
    }
}

void DynamicsController::attachToData(juce::ValueTree tree, std::function<void()> onRoutingChange, juce::ValueTree paramsTree)
{
    jassert(node != nullptr);
    followerTree.setTree(tree, nullptr);
    // Stored before the bindings, since each runs its callback at once and the routing ones would
    // otherwise not reach this function.
    routingCallback = std::move(onRoutingChange);

    for (const auto& p : forwarded)
    {
        const int index = p.nodeIndex;
        followerTree.addPropertyCallback(p.property, [this, index](const juce::var& v) {
            node->setParameter(index, static_cast<double>(v));
        });
    }

    const auto routing = [this](const juce::var&) {
        if (routingCallback)
            routingCallback();
    };
    followerTree.addPropertyCallback(ids::sidechain, routing);
    followerTree.addPropertyCallback(ids::sidechainlisten, routing);
    // The range has no host parameter, so it stands outside the table and reaches the node only
    // through the tree.
    followerTree.addPropertyCallback(ids::range, [this](const juce::var& v) {
        node->setParameter(EnvFollowerProc::rangeDb, static_cast<double>(v));
    });

    // Bound last: its first run may clear "sidechainlisten", whose callback has to be in place by
    // then. The processor starts with tab 2, which matches neither code 1 nor 4, so both followers
    // begin with metering off.
    paramTree.setTree(paramsTree, nullptr);
    paramTree.addPropertyCallback(ids::visibleenvlfotab, [this](const juce::var& v) { panelChanged(v); });
}

int DynamicsController::getPanelCode() const
{
    return followerTree.getValueTree().hasType(ids::dynamics) ? 1 : 4;
}

void DynamicsController::panelChanged(const juce::var& value)
{
    // Going from tab 1 to tab 4 gives false for "dynamics" and true for "dynamics2", as both
    // controllers watch the same property.
    const bool shown = static_cast<int>(value) == getPanelCode();
    node->setMeteringRequested(shown);

    // Listening to the detector makes sense only while its panel shows what is heard.
    if (! shown)
        followerTree[ids::sidechainlisten] = false;
}

void DynamicsController::update()
{
    if (node == nullptr)
        return;
    // Reading restarts the measurement, so a second reader would take peaks away from the meter.
    followerTree[ids::insignal] = node->readPeak();
}

bool DynamicsController::isSidechainListen() const
{
    return static_cast<bool>(followerTree.getProperty(ids::sidechainlisten));
}

} // namespace dvfx
