// The product processor's node set, bus layouts and routing, checked on the graph it builds.

#include "core/UserFolderSandbox.h"
#include "dvfx/core/GainNodes.h"
#include "dvfx/core/HostParam.h"
#include "dvfx/dsp/DCKiller.h"
#include "dvfx/dsp/FilterProc.h"
#include "dvfx/dsp/PhaseCompensation.h"
#include "dvfx/shapers/NLPassthroughMixer.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace
{
namespace ids = dvfx::ids;
using Link = std::tuple<uint32_t, int, uint32_t, int>;
using Links = std::set<Link>;

// Flattens the graph's connection list into tuples of source node, source channel, destination
// node and destination channel. Being a set, the result ignores the order in which the graph made
// its links, so comparing two of them reports a missing link as well as a surplus one.
Links connectionsOf(AudioProcessorGraphTS& graph)
{
    Links links;
    for (int i = 0; i < graph.getNumConnections(); ++i)
    {
        const auto c = graph.getConnection(i);
        links.insert({ c.sourceNodeId, c.sourceChannelIndex, c.destNodeId, c.destChannelIndex });
    }
    return links;
}

// A -> B on every channel of the wiring.
void addAll(Links& links, uint32_t a, uint32_t b, int channels)
{
    for (int k = 0; k < channels; ++k)
        links.insert({ a, k, b, k });
}

// Erasing a link the set does not hold does nothing. A wrong id in an expectation therefore goes
// unnoticed here and only shows later, as a link the graph does not have.
void removeAll(Links& links, uint32_t a, uint32_t b, int channels)
{
    for (int k = 0; k < channels; ++k)
        links.erase({ a, k, b, k });
}

// The wiring of a state without filter bands, taps, sidechain or rules, written out from the
// signal flow: input -> gain -> (direct via compensation | engine) -> mixer -> DC kill -> gain -> out.
Links plainWiring(int channels, uint32_t engine)
{
    Links links;
    // Two parallel detector branches leave the graph input: f = 0 gives 1 -> 137 -> 120 and f = 1
    // gives 1 -> 138 -> 121. They hang off the raw input, not off the input gain 130.
    for (uint32_t f = 0; f < 2; ++f)
    {
        addAll(links, 1, 137 + f, channels);
        addAll(links, 137 + f, 120 + f, channels);
    }
    // The input gain 130 feeds two paths that meet again in the mixer 135: the direct one through
    // the compensation 136, and the shaped one through the engine passed in.
    addAll(links, 1, 130, channels);
    addAll(links, 130, 136, channels);
    addAll(links, 136, 135, channels);
    addAll(links, 130, engine, channels);
    // The direct path takes mixer inputs 0 and 1, the shaped one 2 and 3. The offset is fixed, so
    // in mono the engine still arrives at input 2 and input 1 stays unconnected.
    links.insert({ engine, 0, 135, 2 });
    if (channels == 2)
        links.insert({ engine, 1, 135, 3 });
    addAll(links, 135, 132, channels);
    addAll(links, 132, 131, channels);
    addAll(links, 131, 2, channels);
    return links;
}

// Gives each test a processor of its own, and the helpers to change its state and read back what
// was built from it. Most tests write into the property tree, call route() and compare links, or
// look at a node directly. The sandbox must stay declared before the processor: members are built
// in order and destroyed in reverse, so the user folder is redirected for the processor's whole
// life.
class ProcessorGraphTest : public ::testing::Test
{
protected:
    fwtest::UserFolderSandbox sandbox;
    FenwarpAudioProcessor processor;

    // A ValueTree is a handle to shared data, so a property set on the returned tree changes the
    // processor's own state and reaches its listeners.
    juce::ValueTree child(const juce::Identifier& type) { return processor.getPluginData().getChildWithName(type); }

    void setStereo(bool stereo) { processor.getParams().setProperty(ids::numoutch, stereo ? 2 : 1, nullptr); }

    // The three bands at the given positions (a band not given goes to none: 99).
    void setBands(std::initializer_list<int> positions)
    {
        // The position list is walked in step with the bands and the iterator moves only while
        // entries are left: { 4 } gives 4, 99, 99 and an empty list takes all three bands out.
        // Entries beyond the third are ignored.
        auto filters = child(ids::filters);
        auto p = positions.begin();
        for (int b = 0; b < 3; ++b)
            filters.getChild(b).setProperty(ids::position, p != positions.end() ? *p++ : 99, nullptr);
    }

    // Appends a rule at the end of the list. An endpoint packs node and channel as node * 256 +
    // channel: 110 * 256 = 28160 is channel 0 of node 110, and 200 * 256 + 2 = 51202 is channel 2
    // of node 200. The place in the list matters too, since the rule at index k is wired through
    // node 300 + k.
    void addRule(bool enabled, int source, int target, double amp)
    {
        juce::ValueTree rule(ids::cable);
        rule.setProperty(ids::enabled, enabled, nullptr);
        rule.setProperty(ids::source, source, nullptr);
        rule.setProperty(ids::target, target, nullptr);
        rule.setProperty(ids::amp, amp, nullptr);
        child(ids::cablelist).appendChild(rule, nullptr);
    }

    // Rebuilds the wiring at once on the calling thread instead of waiting for the processor to
    // serve a pending request, then takes a snapshot of the links.
    Links route()
    {
        processor.updateRouting();
        return connectionsOf(processor.getGraph());
    }

    template <typename Node>
    Node* node(uint32_t id)
    {
        // Both an unknown id and a node of another type end in a null pointer, so callers assert
        // on the result before they use it.
        auto* n = processor.getGraph().getNodeForId(id);
        return n != nullptr ? dynamic_cast<Node*>(n->getProcessor()) : nullptr;
    }
};

TEST_F(ProcessorGraphTest, HoldsExactlyTheNodeTableWithItsPinCounts)
{
    struct Row
    {
        std::vector<uint32_t> ids;
        int inputs, outputs;
    };
    // Ids in one row share their pin counts. The routing tests lean on these numbers: a rule may
    // only end at a pin that exists, and the sixteen nodes from 300 to 315 set how many rules can
    // be wired.
    const std::vector<Row> table = {
        { { 100 }, 4, 2 }, { { 101 }, 7, 2 }, { { 102 }, 5, 2 }, { { 103 }, 10, 2 }, { { 104 }, 18, 2 },
        { { 110, 111 }, 4, 1 }, { { 120, 121 }, 2, 1 }, { { 125 }, 0, 3 }, { { 130, 131 }, 3, 2 },
        { { 132 }, 2, 2 }, { { 135 }, 5, 2 }, { { 136 }, 2, 2 }, { { 137, 138 }, 2, 2 },
        { { 200, 201, 202, 210, 211, 212 }, 9, 2 }, { { 240 }, 8, 1 }, { { 248 }, 2, 1 },
        { { 250, 251, 252, 253 }, 2, 1 }, { { 275 }, 1, 13 },
        { { 300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315 }, 2, 1 },
    };

    // Ids 1, 2 and 3 are not in the table because they are not checked for pin counts; 1 is the
    // graph input and 2 the graph output in the wirings of this file.
    std::set<uint32_t> expected { 1, 2, 3 };
    auto& graph = processor.getGraph();
    for (const auto& row : table)
        for (auto id : row.ids)
        {
            expected.insert(id);
            auto* n = graph.getNodeForId(id);
            // The fatal form leaves the test here, since the next line dereferences the node.
            ASSERT_NE(n, nullptr) << id;
            auto* p = dynamic_cast<dvfx::NodeProc*>(n->getProcessor());
            ASSERT_NE(p, nullptr) << id;
            EXPECT_EQ(p->getNodeId(), (int) id);
            // The node base keeps at least one input channel.
            EXPECT_EQ(p->getTotalNumInputChannels(), std::max(1, row.inputs)) << id;
            EXPECT_EQ(p->getTotalNumOutputChannels(), row.outputs) << id;
        }

    // The loop above only proves that each listed node exists. Collecting the ids from the graph's
    // side finds nodes that the table does not know.
    std::set<uint32_t> actual;
    for (int i = 0; i < graph.getNumNodes(); ++i)
        actual.insert(graph.getNode(i)->nodeId);
    EXPECT_EQ(actual, expected);
    // The 46 are 30 nodes up to id 275 plus the 16 rule nodes. A new node needs a table row and a
    // new count here.
    EXPECT_EQ(actual.size(), 3u + 46u);
}

TEST_F(ProcessorGraphTest, BusLayoutRule)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        std::vector<Set> inputs, outputs;
        bool supported;
    };
    // The rows spell out the rule: the main input is mono or stereo, mono may widen to stereo but
    // stereo may not shrink to mono, and both directions need a bus. A second input may be absent,
    // disabled or stereo, but not three channels wide.
    const std::vector<Case> cases = {
        { { Set::mono() }, { Set::stereo() }, true },
        { { Set::mono() }, { Set::mono() }, true },
        { { Set::stereo() }, { Set::stereo() }, true },
        { { Set::stereo(), Set::stereo() }, { Set::stereo() }, true },
        { { Set::stereo(), Set::disabled() }, { Set::stereo() }, true },
        { { Set::stereo() }, { Set::mono() }, false },
        { { Set::discreteChannels(3) }, { Set::discreteChannels(3) }, false },
        { { Set::stereo(), Set::discreteChannels(3) }, { Set::stereo() }, false },
        { {}, { Set::stereo() }, false },
        { { Set::stereo() }, {}, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // An empty list adds no bus at all, which is a different layout from a bus that is present
        // but disabled.
        layout.inputBuses.addArray(c.inputs.data(), (int) c.inputs.size());
        layout.outputBuses.addArray(c.outputs.data(), (int) c.outputs.size());
        EXPECT_EQ(processor.isBusesLayoutSupported(layout), c.supported)
            << c.inputs.size() << " inputs, " << c.outputs.size() << " outputs";
    }
}

TEST_F(ProcessorGraphTest, FilterNodeOfABandTree)
{
    setBands({ 4, 4, 4 });
    auto filters = child(ids::filters);
    // The lookup goes by the tree's place in the processor's own filter list: child 1 leads to
    // node 201. A new tree of the right type that is not in that list finds nothing, nor does a
    // tree of another type or an invalid one.
    EXPECT_EQ(processor.getFilterProcForTree(filters.getChild(1)), node<dvfx::FilterProc>(201));
    EXPECT_EQ(processor.getFilterProcForTree(juce::ValueTree(ids::filter)), nullptr);
    EXPECT_EQ(processor.getFilterProcForTree(child(ids::tube)), nullptr);
    EXPECT_EQ(processor.getFilterProcForTree({}), nullptr);
}

// The engine that is wired when the shaper type is 0, the value each routing case starts from.
constexpr uint32_t harmonic = 103;

// Each case changes one aspect of the state and edits the plain wiring into the links it expects.
// Because whole sets are compared, a case also proves that nothing else in the graph moved.
TEST_F(ProcessorGraphTest, RoutingOfEachState)
{
    // The state and the expectation are functions because they must run inside the loop, after the
    // reset there; applying them while the table is built would let the cases overwrite each
    // other.
    struct Case
    {
        const char* name;
        std::function<void()> setState;
        std::function<Links()> expected;
    };

    const std::vector<Case> cases = {
        { "default stereo", [] {}, [] { return plainWiring(2, harmonic); } },
        { "mono", [this] { setStereo(false); }, [] { return plainWiring(1, harmonic); } },
        { "tube engine", [this] { processor.getParams().setProperty(ids::shapertype, 1, nullptr); },
          [] { return plainWiring(2, 100); } },
        { "no engine for an unknown type", [this] { processor.getParams().setProperty(ids::shapertype, 9, nullptr); },
          [] {
              // With no engine to wire, the input gain's output goes straight into the shaped
              // inputs of the mixer, so those inputs are still fed.
              auto l = plainWiring(2, harmonic);
              removeAll(l, 130, harmonic, 2);
              l.erase({ harmonic, 0, 135, 2 });
              l.erase({ harmonic, 1, 135, 3 });
              l.insert({ 130, 0, 135, 2 });
              l.insert({ 130, 1, 135, 3 });
              return l;
          } },
        { "sidechain on follower A",
          [this] { child(ids::dynamics).setProperty(ids::sidechain, true, nullptr); },
          [] {
              // The sidechain follows the two main channels, so it arrives on channels 2 and 3 of
              // the graph input. Only the first detector moves over to it; 138 keeps listening to
              // the main input.
              auto l = plainWiring(2, harmonic);
              removeAll(l, 1, 137, 2);
              l.insert({ 1, 2, 137, 0 });
              l.insert({ 1, 3, 137, 1 });
              return l;
          } },
        { "sidechain mono",
          [this] {
              setStereo(false);
              child(ids::dynamics).setProperty(ids::sidechain, true, nullptr);
          },
          [] {
              // In mono the main input uses one channel only, which brings the sidechain forward
              // to channel 1.
              auto l = plainWiring(1, harmonic);
              l.erase({ 1, 0, 137, 0 });
              l.insert({ 1, 1, 137, 0 });
              return l;
          } },
        { "bands at output", [this] { setBands({ 4, 4, 4 }); },
          [] {
              // Bands that share a position are chained in band order, here 200 -> 201 -> 202
              // between mixer and DC kill.
              auto l = plainWiring(2, harmonic);
              removeAll(l, 135, 132, 2);
              addAll(l, 135, 200, 2);
              addAll(l, 200, 201, 2);
              addAll(l, 201, 202, 2);
              addAll(l, 202, 132, 2);
              return l;
          } },
        { "band A both sides, band B shaper in, band C off the range", [this] { setBands({ 6, 1, 99 }); },
          [] {
              // Position 6 filters before and after the engine, which takes two nodes for the one
              // band: 200 in front and 210 behind. Position 1 is in front only, so band B's 201
              // follows 200. The direct path from 130 to 136 stays unfiltered.
              auto l = plainWiring(2, harmonic);
              removeAll(l, 130, harmonic, 2);
              addAll(l, 130, 200, 2);
              addAll(l, 200, 201, 2);
              addAll(l, 201, harmonic, 2);
              l.erase({ harmonic, 0, 135, 2 });
              l.erase({ harmonic, 1, 135, 3 });
              addAll(l, harmonic, 210, 2);
              l.insert({ 210, 0, 135, 2 });
              l.insert({ 210, 1, 135, 3 });
              return l;
          } },
        { "two bands direct, one input", [this] { setBands({ 3, 0, 3 }); },
          [] {
              // Position 0 lies before the split and position 3 in the direct path alone. Band B
              // therefore comes first although its index is higher: 130 -> 201, then 201 feeds
              // both the engine and the chain 200 -> 202 -> 136.
              auto l = plainWiring(2, harmonic);
              removeAll(l, 130, 136, 2);
              removeAll(l, 130, harmonic, 2);
              addAll(l, 130, 201, 2);
              addAll(l, 201, 200, 2);
              addAll(l, 200, 202, 2);
              addAll(l, 202, 136, 2);
              addAll(l, 201, harmonic, 2);
              return l;
          } },
        { "bands in the detectors", [this] { setBands({ 5, 7, 2 }); },
          [] {
              // Positions 5 and 7 place a band between 137 and 120 or between 138 and 121, where
              // it colours only what a follower detects. Position 2 sits behind the engine, so 202
              // takes over its links to mixer inputs 2 and 3.
              auto l = plainWiring(2, harmonic);
              removeAll(l, 137, 120, 2);
              addAll(l, 137, 200, 2);
              addAll(l, 200, 120, 2);
              removeAll(l, 138, 121, 2);
              addAll(l, 138, 201, 2);
              addAll(l, 201, 121, 2);
              l.erase({ harmonic, 0, 135, 2 });
              l.erase({ harmonic, 1, 135, 3 });
              addAll(l, harmonic, 202, 2);
              l.insert({ 202, 0, 135, 2 });
              l.insert({ 202, 1, 135, 3 });
              return l;
          } },
        { "listening to follower B",
          [this] { child(ids::dynamics2).setProperty(ids::sidechainlisten, true, nullptr); },
          [] {
              // Only the last hop changes: the detector signal replaces the output gain at the
              // graph output, while the main chain stays wired up to 131.
              auto l = plainWiring(2, harmonic);
              removeAll(l, 131, 2, 2);
              addAll(l, 138, 2, 2);
              return l;
          } },
        { "taps of scope and analyzer",
          [this] {
              auto scope = child(ids::signaldisplay);
              scope.setProperty(ids::preenabled, true, nullptr);
              scope.setProperty(ids::postenabled, true, nullptr);
              scope.setProperty(ids::envenabled, true, nullptr);
              auto analyzer = child(ids::analyzer);
              analyzer.setProperty(ids::analyzerpreenabled, true, nullptr);
              analyzer.setProperty(ids::analyzerpostenabled, true, nullptr);
              analyzer.setProperty(ids::analyzerdynbenabled, true, nullptr);
          },
          [] {
              // Taps only add links. Nothing is removed from the plain wiring, so the path to the
              // output stays as it was.
              auto l = plainWiring(2, harmonic);
              addAll(l, 1, 248, 2);
              l.insert({ 120, 0, 240, 0 });
              l.insert({ 130, 0, 240, 4 });
              l.insert({ 130, 1, 240, 5 });
              l.insert({ 131, 0, 240, 6 });
              l.insert({ 131, 1, 240, 7 });
              addAll(l, 130, 250, 2);
              addAll(l, 131, 251, 2);
              addAll(l, 138, 253, 2);
              return l;
          } },
        { "a rule at position 3",
          [this] {
              // Three disabled rules fill the indices 0 to 2. The enabled one is index 3 and must
              // use node 303, which shows that disabled rules keep their place.
              for (int i = 0; i < 3; ++i)
                  addRule(false, 0, 0, 50);
              addRule(true, 110 * 256, 200 * 256 + 2, 50);
          },
          [] {
              auto l = plainWiring(2, harmonic);
              // One rule becomes two links: from the source into input 0 of its gain node, and
              // from that node's output into the target pin.
              l.insert({ 110, 0, 303, 0 });
              l.insert({ 303, 0, 200, 2 });
              return l;
          } },
        { "a disabled rule", [this] { addRule(false, 110 * 256, 200 * 256 + 2, 50); },
          [] { return plainWiring(2, harmonic); } },
        { "17 rules: the seventeenth is not realised",
          [this] {
              // The sixteen disabled rules occupy 300 to 315, so the enabled one would need a node
              // 316, which the node table does not have.
              for (int i = 0; i < 16; ++i)
                  addRule(false, 0, 0, 50);
              addRule(true, 125 * 256 + 1, 103 * 256 + 2, 50);
          },
          [] { return plainWiring(2, harmonic); } },
        { "endpoints that are no modulation pins are refused",
          [this] {
              // The refusals near the limits follow the pin counts: node 125 has outputs 0 to 2,
              // so + 3 is out of range, and node 103 has inputs 0 to 9, so + 10 is. The last rule
              // uses the highest pins that exist, output 12 of 275 and input 2 of 131.
              addRule(true, 125 * 256, 2 * 256, 50);       // into the graph output
              addRule(true, 125 * 256, 130 * 256, 50);     // into an audio input
              addRule(true, 1 * 256, 103 * 256 + 2, 50);   // from the graph input
              addRule(true, 103 * 256, 100 * 256 + 2, 50); // from an engine's audio output
              addRule(true, 125 * 256 + 3, 103 * 256 + 2, 50); // a knob that does not exist
              addRule(true, 125 * 256, 103 * 256 + 10, 50);    // past the engine's inputs
              addRule(true, 275 * 256 + 12, 131 * 256 + 2, 50); // pitch bend to output gain: legal
          },
          [] {
              // Refused rules keep their index as disabled ones do: after six refusals the legal
              // rule is index 6 and runs through 306, not 300.
              auto l = plainWiring(2, harmonic);
              l.insert({ 275, 12, 306, 0 });
              l.insert({ 306, 0, 131, 2 });
              return l;
          } },
        { "rules that close a loop are refused",
          [this] {
              // Band A has to sit in the detector of follower A for the third rule to be a loop:
              // 200 feeds 120, and the rule would lead 120 back into 200. Follower B is fed
              // through 138 and does not depend on band A, so its rule into the same band is
              // accepted.
              setBands({ 5, 99, 99 });
              addRule(true, 110 * 256, 111 * 256, 50);      // LFO A -> LFO B: fine
              addRule(true, 111 * 256, 110 * 256 + 1, 50);  // LFO B -> LFO A: loop
              addRule(true, 120 * 256, 200 * 256 + 2, 50);  // follower A -> band in its own detector
              addRule(true, 110 * 256, 110 * 256 + 2, 50);  // LFO A -> itself
              addRule(true, 121 * 256, 200 * 256 + 3, 50);  // follower B -> band A: fine
          },
          [] {
              // Of the first two rules, each harmless alone, the earlier one in the list is wired
              // and the later one refused. Rules 0 and 4 remain, on nodes 300 and 304.
              auto l = plainWiring(2, harmonic);
              removeAll(l, 137, 120, 2);
              addAll(l, 137, 200, 2);
              addAll(l, 200, 120, 2);
              l.insert({ 110, 0, 300, 0 });
              l.insert({ 300, 0, 111, 0 });
              l.insert({ 121, 0, 304, 0 });
              l.insert({ 304, 0, 200, 3 });
              return l;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One processor serves all cases, so whatever an earlier case may have set is put back
        // first. A new case that touches other state needs its reset added here, or it leaks into
        // the cases after it.
        setStereo(true);
        processor.getParams().setProperty(ids::shapertype, 0, nullptr);
        setBands({});
        child(ids::cablelist).removeAllChildren(nullptr);
        // Removing the properties switches sidechain, listening and taps off, because the routing
        // takes an absent switch as off. The default case thus starts from this cleared state, not
        // from the values a new processor has.
        for (const auto& type : { ids::dynamics, ids::dynamics2, ids::signaldisplay, ids::analyzer })
            child(type).removeAllProperties(nullptr);

        c.setState();
        EXPECT_EQ(route(), c.expected());
    }
}

TEST_F(ProcessorGraphTest, RuleGainsAndRoutingRequests)
{
    // Four enabled rules from one knob into inputs 2 to 5 of the harmonic engine give the changes
    // below something to edit, and put the third rule on node 302.
    for (int i = 0; i < 4; ++i)
        addRule(true, 125 * 256, 103 * 256 + 2 + i, 50);
    route();
    ASSERT_FALSE(processor.isRoutingDirty() && processor.isCleanSwitchPending());

    // A plain request for rule changes, a clean switch for the shaper type.
    struct Change
    {
        const char* name;
        std::function<void()> apply;
        bool dirty, clean;
    };
    auto rules = child(ids::cablelist);
    // The changes run in this order on one processor and add up, so each must differ from the
    // state the rows before it left. An amount alone asks for nothing, as it is only a gain on an
    // existing link. In this table a clean switch always comes together with a routing request,
    // never alone.
    const std::vector<Change> changes = {
        { "amp", [&] { rules.getChild(2).setProperty(ids::amp, 40.0, nullptr); }, false, false },
        { "enabled", [&] { rules.getChild(1).setProperty(ids::enabled, false, nullptr); }, true, false },
        { "source", [&] { rules.getChild(0).setProperty(ids::source, 125 * 256 + 1, nullptr); }, true, false },
        { "rule removed", [&] { rules.removeChild(3, nullptr); }, true, false },
        { "shaper type", [&] { processor.getParams().setProperty(ids::shapertype, 2, nullptr); }, true, true },
        { "quality", [&] { processor.getParams().setProperty(ids::renderquality, 3, nullptr); }, true, true },
        { "band position", [&] { setBands({ 4 }); child(ids::filters).getChild(0).setProperty(ids::position, 2, nullptr); }, true, true },
        { "output channels", [&] { setStereo(false); }, true, true },
        { "harmonic pre clip", [&] { child(ids::harmonic).setProperty(ids::clippreenabled, 2, nullptr); }, true, true },
        { "tube clip", [&] { child(ids::tube).setProperty(ids::clippostenabled, 3, nullptr); }, true, true },
        { "analyzer tap", [&] { child(ids::analyzer).setProperty(ids::analyzerpreenabled, true, nullptr); }, true, false },
        // Host changes ask for the same without the tree (on the host's thread).
        { "host: shaper type", [&] { processor.getHostParam(1)->setValue(1.0f); }, true, true },
        { "host: saturation type", [&] { processor.getHostParam(35)->setValue(0.75f); }, true, true },
        { "host: band position", [&] { processor.getHostParam(90)->setValue(0.0f); }, true, true },
        { "host: output gain", [&] { processor.getHostParam(9)->setValue(0.2f); }, false, false },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        processor.prepareToPlay(48000.0, 256); // serves whatever is pending
        ASSERT_FALSE(processor.isRoutingDirty());
        // Both flags were served just before, so what is read next comes from this change alone.
        // Without that, a request left by the previous row would pass for one made here.
        change.apply();
        EXPECT_EQ(processor.isRoutingDirty(), change.dirty);
        EXPECT_EQ(processor.isCleanSwitchPending(), change.clean);
    }

    // The third rule's node takes the amount as its gain; a rule past the sixteenth has none.
    auto* cable = node<dvfx::CableGainProc>(302);
    ASSERT_NE(cable, nullptr);
    // The amount is in percent: the first change stored 40, which is a gain of 0.4. Removing the
    // fourth rule left the third at index 2, so it is still on node 302.
    EXPECT_NEAR(cable->getParams().getTarget(0), 0.4, 1e-6);
}

TEST_F(ProcessorGraphTest, QualityAndCompensationFollowTheState)
{
    struct Case
    {
        int quality;
        bool linear;
        int shaperType;
        int expectedFactor;
        int expectedLatency;
    };
    // Latency of the dry-path compensation: 6 samples at 2x and 4x, 7 at 8x, none otherwise.
    const std::vector<Case> cases = {
        { 1, false, 0, 2, 6 }, { 0, false, 0, 4, 6 }, { 3, false, 0, 8, 7 }, { 2, false, 0, 0, 0 },
        { 3, true, 0, 0, 0 }, { 1, false, 4, 2, 6 },
    };
    // The node is fetched once and kept across all cases, as routing changes its latency but does
    // not replace it.
    auto* phase = node<dvfx::PhaseCompensationProc>(136);
    ASSERT_NE(phase, nullptr);
    for (const auto& c : cases)
    {
        // All three properties are written in each case, so none depends on the one before. The
        // quality value is an index and not in order of rate: 1 is 2x, 0 is 4x, 3 is 8x and 2 is
        // none. Linear-phase processing overrides it, so quality 3 then gives latency 0 instead of
        // 7.
        processor.getParams().setProperty(ids::renderquality, c.quality, nullptr);
        processor.getParams().setProperty(ids::linphaseprocessing, c.linear, nullptr);
        processor.getParams().setProperty(ids::shapertype, c.shaperType, nullptr);
        route();
        EXPECT_EQ(phase->getLatencySamples(), c.expectedLatency) << c.quality << " " << c.linear;
    }
}

TEST_F(ProcessorGraphTest, DefaultsReachTheNodesAndStoredNonsenseIsLimited)
{
    auto& params = processor.getParams();
    // These reads must stay ahead of the loop below, which overwrites the stored cutoff; they
    // check what a new processor starts with.
    EXPECT_EQ((int) params[ids::shapertype], 0);
    EXPECT_EQ((int) params[ids::renderquality], 1);
    EXPECT_EQ((double) params[ids::drywetmix], 100.0);
    EXPECT_EQ((double) params[ids::dckillerfreq], 2.5);
    EXPECT_FALSE((bool) params[ids::linphaseprocessing]);
    EXPECT_EQ((bool) processor.getGlobalParams()[ids::hosttimesync], true);

    auto* dc = node<dvfx::DCKillerProc>(132);
    ASSERT_NE(dc, nullptr);
    struct Case
    {
        juce::var stored;
        double cutoff;
    };
    // Stored values from 0.5 to 25 are kept. Anything lower becomes 0, so 0.4 and -3 both give 0,
    // and 1000 is cut to 25. NaN and infinity are not limited but replaced by the default 2.5, so
    // infinity does not end at 25.
    const std::vector<Case> cases = {
        { 2.5, 2.5 }, { 0.4, 0.0 }, { 0.5, 0.5 }, { 0.0, 0.0 }, { -3.0, 0.0 },
        { std::numeric_limits<double>::quiet_NaN(), 2.5 }, { std::numeric_limits<double>::infinity(), 2.5 },
        { 1000.0, 25.0 },
    };
    for (const auto& c : cases)
    {
        params.setProperty(ids::dckillerfreq, c.stored, nullptr);
        processor.prepareToPlay(48000.0, 64); // the node takes a new cutoff at its preparation
        EXPECT_NEAR(dc->getCutoff(), c.cutoff, 1e-6) << c.stored.toString();
    }
}

TEST_F(ProcessorGraphTest, MeterLevels)
{
    // Zero and negative peaks have no logarithm; they return a fixed floor of -1000 instead of
    // minus infinity or NaN.
    EXPECT_EQ(FenwarpAudioProcessor::peakToMeterDb(0.0), -1000.0);
    EXPECT_EQ(FenwarpAudioProcessor::peakToMeterDb(-1.0), -1000.0);
    EXPECT_NEAR(FenwarpAudioProcessor::peakToMeterDb(1.0), 0.0, 1e-3);
    EXPECT_NEAR(FenwarpAudioProcessor::peakToMeterDb(0.5), -6.0206, 1e-3);
    // Peaks above full scale must not be clipped: 900 reads about 59.1 dB. The tolerance of 0.01
    // dB leaves room for an approximated logarithm.
    for (double peak : { 0.001, 0.03, 0.7, 3.0, 900.0 })
        EXPECT_NEAR(FenwarpAudioProcessor::peakToMeterDb(peak), 20.0 * std::log10(peak), 0.01) << peak;
}

} // namespace

namespace
{
// Runs without the fixture, so it has to create the sandbox itself, again ahead of the processor.
// The rows are samples that pin index, names and property together, because a host addresses a
// parameter by its index.
TEST(ProcessorHostParams, GlobalParametersWithNamesShortNamesAndProperties)
{
    fwtest::UserFolderSandbox sandbox;
    FenwarpAudioProcessor processor;
    struct Row
    {
        int index;
        const char* name;
        const char* shortName;
        const char* property;
    };
    const std::vector<Row> rows = {
        { 0, "Bypass", "Bypass", "bypass" }, { 1, "Shaper Type", "ShaprTyp", "shapertype" },
        { 2, "Quality", "Quality", "renderquality" }, { 3, "Input Gain", "InGain", "inputgain" },
        { 4, "Input Phase", "InPhase", "inputphase" }, { 5, "DC Kill Freq", "DcKill", "dckillerfreq" },
        { 6, "Dry Wet Mix", "DryWet", "drywetmix" }, { 7, "Solo Direct", "SoloDir", "solodirect" },
        { 8, "Solo Shaped", "SoloShp", "soloshaped" }, { 9, "OutputGain", "OutGain", "outputgain" },
        { 10, "Output Phase", "OutPhase", "outputphase" },
        { 32, "Tube Floor", "TubeFlr", "tubefloor" }, { 46, "Steps Clip Knee", "StepClpKn", "clippostknee" },
        { 84, "Lfo B Amp", "LfoBAmp", "amp" }, { 87, "Knob C", "KnobC", "knob3val" },
    };
    for (const auto& row : rows)
    {
        auto* param = processor.getHostParam(row.index);
        ASSERT_NE(param, nullptr) << row.index;
        EXPECT_EQ(param->getName(64), row.name);
        EXPECT_EQ(param->getShortName(), row.shortName);
        // Nine characters is the limit the short names keep; "StepClpKn" uses all of them.
        EXPECT_LE(param->getShortName().length(), 9);
        EXPECT_EQ(param->getProperty().toString(), row.property);
    }
    // Goes through all indices, not just the sampled rows, so a slot that still carries a
    // placeholder name is found.
    for (int i = 0; i < FenwarpAudioProcessor::numHostParams; ++i)
        EXPECT_FALSE(processor.getHostParam(i)->getName(64).startsWith("reserve")) << i;
    // Compares pointers: the host's bypass must be the very parameter at index 0, not a second one
    // with the same name.
    EXPECT_EQ(processor.getBypassParameter(), processor.getHostParam(0));
}
} // namespace
