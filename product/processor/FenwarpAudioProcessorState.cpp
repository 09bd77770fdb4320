// The product's state hooks: run-time data kept out of stored states, lists replaced rather than
// combined on a restore, and the graph brought up to date after a restore without audio.

#include "product/processor/FenwarpAudioProcessor.h"

#include "dvfx/platform/Clock.h"
#include "product/definitions/Identifiers.h"

namespace ids = dvfx::ids;

void FenwarpAudioProcessor::prepareStateForSaving(juce::ValueTree& state)
{
    dvfx::PluginProcessor::prepareStateForSaving(state);

    auto stateParams = state.getChildWithName(ids::params);
    if (stateParams.isValid())
    {
        stateParams.removeProperty(ids::inputmeter, nullptr);
        stateParams.removeProperty(ids::outputmeter, nullptr);
        stateParams.removeChild(stateParams.getChildWithName(ids::shaperminmax), nullptr);
    }

    auto scope = state.getChildWithName(ids::signaldisplay);
    if (scope.isValid())
        scope.removeProperty(ids::timestamp, nullptr);

    for (const auto& follower : { ids::dynamics, ids::dynamics2 })
    {
        auto tree = state.getChildWithName(follower);
        if (tree.isValid())
            tree.removeProperty(ids::sidechainlisten, nullptr);
    }

    auto analyzer = state.getChildWithName(ids::analyzer);
    if (analyzer.isValid())
        for (const auto& data : { ids::anlzdatapre, ids::anlzdatapost, ids::anlzdatapre1, ids::anlzdatapost1,
                                  ids::anlzdatadyna, ids::anlzdatadyna1, ids::anlzdatadynb, ids::anlzdatadynb1 })
            analyzer.removeChild(analyzer.getChildWithName(data), nullptr);
}

void FenwarpAudioProcessor::afterStateMerged(juce::ValueTree& merged)
{
    // The copy that follows changes many properties; the render sequence is rebuilt once after it.
    graph->setRebuildHeld(true);

    // Emptying the live lists makes the copy replace breakpoints and modulation rules instead of
    // combining them with the ones in use.
    auto breakpoints = getPluginData().getChildWithName(ids::wavefold).getChildWithName(ids::breakpointlist);
    if (breakpoints.isValid())
        breakpoints.removeAllChildren(nullptr);

    for (const auto& follower : { ids::dynamics, ids::dynamics2 })
    {
        auto tree = merged.getChildWithName(follower);
        if (tree.isValid())
            tree.setProperty(ids::sidechainlisten, false, nullptr);
    }

    cableListData.removeAllChildren();
}

void FenwarpAudioProcessor::afterStateRestored()
{
    // Without audio the nodes would not see the restored state until the host plays again.
    if (dvfx::platform::highResolutionSeconds() - getLastBlockTime() > 0.25)
    {
        const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
        // A block arriving right now waits for the preparation to finish. (The rebuild claim is
        // taken first: an audio-thread switch holding it never waits for the callback lock held here.)
        graph->waitForRebuildClaim();
        {
            const juce::ScopedLock sl(graph->getCallbackLock());
            graph->setRateAndBufferSizeDetails(rate, preparedBlockSize);
            graph->prepareClaimed(preparedBlockSize);
            graph->commitConnectedPins();
            graph->setRunning(false);
            syncLatency(true);
        }
        graph->releaseRebuild();
    }
    graph->setRebuildHeld(false);
}
