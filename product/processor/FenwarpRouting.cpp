// Routing: the graph's connections for the current state. The state is captured on the thread that
// changes the tree; the rebuild itself reads only the captured copy and may run on the audio thread.

#include "product/processor/FenwarpAudioProcessor.h"

#include "dvfx/core/GainNodes.h"
#include "product/processor/FilterController.h"
#include "dvfx/dsp/PhaseCompensation.h"
#include "dvfx/shapers/HarmonicProc.h"
#include "dvfx/shapers/Saturation.h"
#include "dvfx/shapers/StepsProc.h"
#include "dvfx/shapers/TubeProc.h"
#include "dvfx/shapers/WavefoldProc.h"
#include "product/definitions/Identifiers.h"

#include <bitset>
#include <cmath>

namespace ids = dvfx::ids;

namespace
{
// Returns 0 for an unknown type. updateRouting reads that as "no engine" and leaves the shaped
// path running straight from the filters before the shaper to the ones after it.
constexpr uint32_t engineForShaperType(int type) noexcept
{
    switch (type)
    {
        case 0: return FenwarpAudioProcessor::harmonicId;
        case 1: return FenwarpAudioProcessor::tubeId;
        case 2: return FenwarpAudioProcessor::saturationId;
        case 3: return FenwarpAudioProcessor::stepsId;
        case 4: return FenwarpAudioProcessor::wavefoldId;
        default: return 0;
    }
}

// The engines get both values. The direct path's phase node gets only the factor, so both paths
// must be set from the same choice.
struct Quality
{
    int order;
    int factor;
};

// The choices are not in order of quality: 3 is the highest and 2 the lowest. An unknown choice
// gets the same pair as 2, so a bad stored value costs no extra processing.
constexpr Quality qualityForChoice(int choice) noexcept
{
    switch (choice)
    {
        case 0: return { 2, 4 }; // "higher"
        case 1: return { 2, 2 }; // "high"
        case 2: return { 0, 1 }; // "naive"
        case 3: return { 2, 8 }; // "max"
        default: return { 0, 1 };
    }
}

// A chain of filter nodes in band order, at most six (three bands, second instances included).
struct NodeList
{
    std::array<uint32_t, 6> ids {};
    int size = 0;
    void add(uint32_t id) noexcept
    {
        // An add beyond the sixth entry is dropped, so the list never writes past its array and
        // needs no allocation on the audio thread.
        if (size < (int) ids.size())
            ids[(size_t) size++] = id;
    }
};
} // namespace

//==================================================================================================
// Modulation endpoints

bool FenwarpAudioProcessor::isModulationSource(int endpoint) noexcept
{
    // Zero stands for an unset endpoint. Negative values must stop here too, since their remainder
    // would be negative and pass the upper bounds below.
    if (endpoint <= 0)
        return false;
    // An endpoint packs node id and channel as id * 256 + channel. For example 1283 is node 5,
    // channel 3.
    const int id = endpoint / 256;
    const int channel = endpoint % 256;
    switch (id)
    {
        case lfoAId: case lfoBId: case followerAId: case followerBId: return channel == 0;
        case knobsId: return channel < 3;
        case midiId: return channel < 13;
        default: return false;
    }
}

// On nodes that carry audio the modulation inputs come after the audio channels: shapers and bands
// use 0 and 1 for audio, the mixer 0 to 3. A rule can therefore never be mixed into an audio
// input. The LFOs take no audio, so their range starts at 0. They are both source and target,
// which is why updateRouting also has to check for loops.
bool FenwarpAudioProcessor::isModulationTarget(int endpoint) noexcept
{
    if (endpoint <= 0)
        return false;
    const int id = endpoint / 256;
    const int channel = endpoint % 256;
    const auto between = [channel](int first, int last) { return channel >= first && channel <= last; };
    switch (id)
    {
        case tubeId: return between(2, 3);
        case saturationId: return between(2, 6);
        case stepsId: return between(2, 4);
        case harmonicId: return between(2, 9);
        case wavefoldId: return between(2, 17);
        case lfoAId: case lfoBId: return between(0, 3);
        case inputGainId: case outputGainId: return channel == 2;
        case mixerId: return channel == 4;
        // The three bands, and their second instances, must keep consecutive ids: updateRouting
        // finds them by adding the band index to the first id.
        case bandAId: case bandAId + 1: case bandAId + 2:
        case secondBandAId: case secondBandAId + 1: case secondBandAId + 2: return between(2, 8);
        default: return false;
    }
}

//==================================================================================================
// Requests and capture

void FenwarpAudioProcessor::requestRouting(bool cleanSwitch)
{
    // The copy is published before the request, so the rebuild that serves it sees it.
    captureRoutingInputs();
    // The clean count goes up before the routing count. A block that sees the routing dirty then
    // also sees that a clean switch is wanted, and fades to the dry path. In the other order it
    // could rebuild at once, in the middle of the wet signal.
    if (cleanSwitch)
        cleanSwitchRequests.fetch_add(1, std::memory_order_release);
    routingRequests.fetch_add(1, std::memory_order_release);
}

void FenwarpAudioProcessor::requestCleanSwitch() noexcept
{
    // When the hand-over writes a host change into the tree, its callbacks ask again for what the
    // change asked for when it arrived: one switch serves it.
    if (isApplyingHostChangesOnThisThread())
        return;
    // No new copy of the tree is captured here, unlike in requestRouting. The next rebuild
    // combines the last published copy with the values kept outside the tree. The order of the two
    // counts matters as it does there.
    cleanSwitchRequests.fetch_add(1, std::memory_order_release);
    routingRequests.fetch_add(1, std::memory_order_release);
}

bool FenwarpAudioProcessor::isRoutingDirty() const noexcept
{
    // Requests are counted, not flagged, so several can be served by one rebuild. With 7 requested
    // and 5 served, a rebuild that read 7 clears both. Testing for inequality also keeps working
    // when the counter wraps.
    return routingRequests.load(std::memory_order_acquire) != routingServed.load(std::memory_order_acquire);
}

bool FenwarpAudioProcessor::isCleanSwitchPending() const noexcept
{
    // This count is kept apart from the routing count so that processWithGraph can tell a change
    // that must wait for the fade from one it may rebuild at once.
    return cleanSwitchRequests.load(std::memory_order_acquire) != cleanSwitchServed.load(std::memory_order_acquire);
}

void FenwarpAudioProcessor::captureRoutingInputs()
{
    dvfx::RoutingInputs in;
    auto& root = getPluginData();
    const auto& state = getParams();
    const auto readInt = [](const juce::ValueTree& tree, const juce::Identifier& property) {
        const double d = (double) tree.getProperty(property, 0);
        // NaN and infinity have no int value and converting them is undefined, so they read as 0.
        return std::isfinite(d) ? (int) d : 0;
    };
    const auto readBool = [](const juce::ValueTree& tree, const juce::Identifier& property) {
        return (bool) tree.getProperty(property, false);
    };

    // Shaper type, quality, the phase switches and the band positions are not taken here: host
    // changes set them without the tree, and the rebuild reads them where they are kept.
    in.numOutputChannels = readInt(state, ids::numoutch);
    in.deltaMode = readBool(state, ids::deltamode);
    in.linearPhase = readBool(state, ids::linphaseprocessing);

    const auto filters = root.getChildWithName(ids::filters);
    // 0 is only a mark that the band exists; updateRouting replaces it with the current position.
    // -1 means there is no such band and stays, which keeps the band out of every list.
    for (int b = 0; b < dvfx::RoutingInputs::numBands; ++b)
        in.bandPosition[(size_t) b] = filters.getChild(b).isValid() ? 0 : -1;

    const juce::Identifier followerTrees[2] = { ids::dynamics, ids::dynamics2 };
    for (int f = 0; f < 2; ++f)
    {
        // A missing child gives an invalid tree, whose properties read as their defaults. All
        // switches of that follower are then off.
        const auto tree = root.getChildWithName(followerTrees[f]);
        in.sidechain[(size_t) f] = readBool(tree, ids::sidechain);
        in.sidechainListen[(size_t) f] = readBool(tree, ids::sidechainlisten);
    }

    const auto scope = root.getChildWithName(ids::signaldisplay);
    in.scopeInput = readBool(scope, ids::preenabled);
    in.scopeOutput = readBool(scope, ids::postenabled);
    in.scopeFollower = { readBool(scope, ids::envenabled), readBool(scope, ids::env2enabled) };

    const auto analyzer = root.getChildWithName(ids::analyzer);
    in.analyzerInput = readBool(analyzer, ids::analyzerpreenabled);
    in.analyzerOutput = readBool(analyzer, ids::analyzerpostenabled);
    in.analyzerFollower = { readBool(analyzer, ids::analyzerdynaenabled), readBool(analyzer, ids::analyzerdynbenabled) };

    const auto cables = root.getChildWithName(ids::cablelist);
    // This keeps the full number of rules, even when it exceeds the array, so whoever loops over
    // the cables must limit it again.
    in.numRules = cables.getNumChildren();
    for (int n = 0; n < juce::jmin(in.numRules, dvfx::RoutingInputs::numCables); ++n)
    {
        const auto rule = cables.getChild(n);
        auto& c = in.cables[(size_t) n];
        c.enabled = readBool(rule, ids::enabled);
        c.source = readInt(rule, ids::source);
        c.target = readInt(rule, ids::target);
        const double amp = (double) rule.getProperty(ids::amp, 0.0);
        c.amp = std::isfinite(amp) ? amp : 0.0;
    }

    routingInputs.publish(in);
}

//==================================================================================================
// The rebuild

bool FenwarpAudioProcessor::connect(uint32_t source, int sourceChannel, uint32_t dest, int destChannel)
{
    // An edge is recorded only once the graph has accepted the connection, so the loop check in
    // reaches does not follow links the graph refused.
    if (! graph->addConnection(source, sourceChannel, dest, destChannel))
        return false;
    if (numEdges < maxEdges)
        edges[(size_t) numEdges++] = { (uint16_t) source, (uint16_t) dest };
    return true;
}

bool FenwarpAudioProcessor::reaches(uint32_t from, uint32_t to) const noexcept
{
    constexpr size_t maxId = 512;
    if (from >= maxId || to >= maxId)
        return false;
    // A node reaches itself, so a rule from an LFO back to its own input counts as a loop.
    if (from == to)
        return true;

    std::bitset<maxId> seen;
    // A node is marked as seen before it is queued, so it enters at most once and one slot per id
    // is enough. Everything lives on the stack, as this may run on the audio thread.
    std::array<uint16_t, maxId> queue {};
    size_t head = 0, tail = 0;
    queue[tail++] = (uint16_t) from;
    seen.set(from);
    while (head < tail)
    {
        const uint16_t node = queue[head++];
        for (int e = 0; e < numEdges; ++e)
        {
            const auto [a, b] = edges[(size_t) e];
            if (a != node || b >= maxId || seen.test(b))
                continue;
            if (b == to)
                return true;
            seen.set(b);
            queue[tail++] = b;
        }
    }
    return false;
}

// Clears the graph and connects it again from the input to the output, with the modulation rules
// last because their loop check needs the audio edges in place. It leaves the served counts alone:
// the caller reads the request counts before the call and stores them afterwards.
void FenwarpAudioProcessor::updateRouting()
{
    dvfx::RoutingInputs in = routingInputs.read();
    in.shaperType = shaperTypeInput.load(std::memory_order_acquire);
    in.renderQuality = renderQualityInput.load(std::memory_order_acquire);
    in.inputPhaseInverted = inputPhaseInverted.load(std::memory_order_acquire);
    in.outputPhaseInverted = outputPhaseInverted.load(std::memory_order_acquire);
    for (int b = 0; b < dvfx::RoutingInputs::numBands; ++b)
        if (in.bandPosition[(size_t) b] >= 0)
            in.bandPosition[(size_t) b] = filterController->getPosition(b);
    // The edge list must be emptied together with the graph's connections, or reaches would find
    // loops through links that are gone.
    numEdges = 0;

    graph->removeAllConnections();
    const bool stereo = in.numOutputChannels > 1;
    const int c = stereo ? 2 : 1;

    const auto chainAll = [this, c](uint32_t from, uint32_t to) {
        for (int k = 0; k < c; ++k)
            connect(from, k, to, k);
    };
    // Returns the last node of the chain, or the start itself when the list is empty, so callers
    // can connect onwards without a special case. With bands A and C in the list, start feeds A, A
    // feeds C, and C is returned.
    const auto chainThrough = [&chainAll](uint32_t start, const NodeList& list) {
        uint32_t end = start;
        for (int i = 0; i < list.size; ++i)
        {
            chainAll(end, list.ids[(size_t) i]);
            end = list.ids[(size_t) i];
        }
        return end;
    };

    // Filter positions.
    NodeList inputList, shaperInList, shaperOutList, directList, outputList, detectorList[2];
    for (int b = 0; b < dvfx::RoutingInputs::numBands; ++b)
    {
        const uint32_t band = bandAId + (uint32_t) b;
        switch (in.bandPosition[(size_t) b])
        {
            case 0: inputList.add(band); break;
            case 1: shaperInList.add(band); break;
            case 2: shaperOutList.add(band); break;
            case 3: directList.add(band); break;
            case 4: outputList.add(band); break;
            case 5: detectorList[0].add(band); break;
            // Position 6 puts the band on both sides of the shaper. One node cannot sit in two
            // places of the chain, so the second instance takes the place after it.
            case 6:
                shaperInList.add(band);
                shaperOutList.add(secondBandAId + (uint32_t) b);
                break;
            case 7: detectorList[1].add(band); break;
            default: break;
        }
    }

    const uint32_t in1 = AudioProcessorGraphTS::audioInputNodeId;
    const uint32_t out2 = AudioProcessorGraphTS::audioOutputNodeId;

    // Period detector of the oscilloscope.
    if (in.scopeInput || in.scopeOutput || in.scopeFollower[0] || in.scopeFollower[1])
    {
        connect(in1, 0, periodDetectorId, 0);
        if (stereo)
            connect(in1, 1, periodDetectorId, 1);
    }

    // Detector inputs of the envelope followers.
    for (int f = 0; f < 2; ++f)
    {
        const uint32_t detector = detectorAId + (uint32_t) f;
        // The sidechain channels follow the main ones in the input. In stereo a follower set to
        // sidechain reads channels 2 and 3, in mono channel 1.
        const int offset = in.sidechain[(size_t) f] ? c : 0;
        for (int k = 0; k < c; ++k)
            connect(in1, offset + k, detector, k);
        const uint32_t end = chainThrough(detector, detectorList[f]);
        if (in.analyzerFollower[(size_t) f])
            chainAll(end, analyzerFollowerAId + (uint32_t) f);
        // Listening sends the filtered detector signal to the output. The main signal's link to
        // the output is left out further down for as long as either follower is listened to.
        if (in.sidechainListen[(size_t) f])
            chainAll(end, out2);
        chainAll(end, followerAId + (uint32_t) f);
        // Scope inputs are fixed: the followers use 0 and 2, the input tap 4 and 5, the output tap
        // 6 and 7.
        if (in.scopeFollower[(size_t) f])
            connect(followerAId + (uint32_t) f, 0, scopeId, 2 * f);
    }

    // Input and its taps.
    connect(in1, 0, inputGainId, 0);
    if (stereo)
        connect(in1, 1, inputGainId, 1);
    if (in.scopeInput)
    {
        connect(inputGainId, 0, scopeId, 4);
        if (stereo)
            connect(inputGainId, 1, scopeId, 5);
    }
    if (in.analyzerInput)
        chainAll(inputGainId, analyzerPreId);

    // The direct and the shaped path split at this node, so filters in the input position affect
    // both.
    const uint32_t x = chainThrough(inputGainId, inputList);

    // Direct path.
    chainAll(chainThrough(x, directList), dryPhaseId);
    chainAll(dryPhaseId, mixerId);

    // Shaped path.
    uint32_t s = chainThrough(x, shaperInList);
    if (const uint32_t engine = engineForShaperType(in.shaperType); engine != 0)
    {
        chainAll(s, engine);
        s = engine;
    }
    const uint32_t t = chainThrough(s, shaperOutList);
    // The mixer takes the direct path on channels 0 and 1 and the shaped path on 2 and 3. In mono,
    // 1 and 3 stay unconnected.
    connect(t, 0, mixerId, 2);
    if (stereo)
        connect(t, 1, mixerId, 3);

    // Output and its taps.
    chainAll(chainThrough(mixerId, outputList), dcKillerId);
    chainAll(dcKillerId, outputGainId);
    if (in.scopeOutput)
    {
        connect(outputGainId, 0, scopeId, 6);
        if (stereo)
            connect(outputGainId, 1, scopeId, 7);
    }
    if (in.analyzerOutput)
        chainAll(outputGainId, analyzerPostId);
    if (! in.sidechainListen[0] && ! in.sidechainListen[1])
        chainAll(outputGainId, out2);

    // Modulation rules. A rule connects only the output of a modulation source to a modulation
    // input, and never closes a loop; anything else in a stored state is ignored.
    for (int n = 0; n < juce::jmin(in.numRules, numCableNodes); ++n)
    {
        const auto& rule = in.cables[(size_t) n];
        if (! rule.enabled || rule.source == 0 || rule.target == 0)
            continue;
        if (! isModulationSource(rule.source) || ! isModulationTarget(rule.target))
            continue;
        const auto sourceId = (uint32_t) (rule.source / 256);
        const auto targetId = (uint32_t) (rule.target / 256);
        // If the target already leads to the source, the new link would close a loop. With LFO A
        // to LFO B connected by an earlier rule, a later rule from B to A is skipped, so the order
        // of the rules decides which one holds.
        if (reaches(targetId, sourceId))
            continue;
        // The cable node follows the rule's own index, so a skipped rule leaves its node unused
        // and does not shift the gains of the rules after it.
        const uint32_t cable = firstCableId + (uint32_t) n;
        if (connect(sourceId, rule.source % 256, cable, 0))
            connect(cable, 0, targetId, rule.target % 256);
        // The stored amount is in hundredths: 50 gives a gain of 0.5.
        cableGainNodes[(size_t) n]->setParameter(0, rule.amp * 0.01);
    }

    // Quality for all five engines, whichever is in the path.
    const auto quality = qualityForChoice(in.renderQuality);
    forEachEngine([&quality, &in](auto& engine, int) { engine.chain.setQuality(quality.order, quality.factor, in.linearPhase, in.deltaMode); });

    // Direct-path compensation for the stages of the engine in the path.
    int stages = 1;
    // Counts the shaper itself plus each clip stage that is switched on. The harmonic engine with
    // its pre-clip on and its post-clip off gives 2, with both on 3. Engines 3 and 4 always count
    // 2, the saturation 1.
    switch (in.shaperType)
    {
        case 0:
            stages = 1 + (harmonicNode->chain.preClipType.load() != 0 ? 1 : 0)
                     + (harmonicNode->chain.postClipType.load() != 0 ? 1 : 0);
            break;
        case 1: stages = 1 + (tubeNode->chain.postClipType.load() != 0 ? 1 : 0); break;
        case 3: case 4: stages = 2; break;
        default: stages = 1; break;
    }
    // Linear-phase filters delay all frequencies equally, so the direct path needs no phase
    // correction for them and the node is set to zero stages.
    if (in.linearPhase)
        dryPhaseNode->setup(0, 0);
    else
        dryPhaseNode->setup(quality.factor, stages);

    // Phase switches take effect through the gain nodes' ramps.
    inputGainNode->setPhaseInvert(in.inputPhaseInverted);
    inputGainNode->setGainDb(0, inputGainDb.load());
    outputGainNode->setPhaseInvert(in.outputPhaseInverted);
    outputGainNode->setGainDb(0, outputGainDb.load());
}

// Changes only connections and node settings. The render sequence is built from them by the caller
// afterwards.
void FenwarpAudioProcessor::rebuildRouting()
{
    // The counts are read before the rebuild: a request raised while it runs stays pending. The
    // clean-switch count is read first, so it is never newer than the routing count it goes with.
    const uint32_t cleanRequests = cleanSwitchRequests.load(std::memory_order_acquire);
    // If the count is 7 here and an eighth request arrives during the rebuild, 7 is stored as
    // served and the routing stays dirty for another pass.
    const uint32_t requests = routingRequests.load(std::memory_order_acquire);
    updateRouting();
    routingServed.store(requests, std::memory_order_release);
    cleanSwitchServed.store(cleanRequests, std::memory_order_release);

    // If the output was being faded to the dry path for a clean switch, that switch is now served,
    // so the fade back to the wet path is requested.
    if (getBypass().forcedBypass.load(std::memory_order_acquire))
        getBypass().fadeInRequested.store(true, std::memory_order_release);
}
