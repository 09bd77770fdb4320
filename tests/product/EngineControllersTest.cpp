// The engine controllers: the order of their callbacks, private nodes that belong to no graph,
// the wavefold breakpoint list with its position-bound host parameters, and the display pass.

#include "EngineControllerFixture.h"

#include "product/definitions/Ranges.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{

using fwtest::EngineHost;
namespace ids = dvfx::ids;

using Log = std::vector<std::string>;

// Makes a breakpoint that belongs to no list yet. Both coordinates are set before it is inserted,
// so a list's listeners see one complete point arrive and no separate property changes.
juce::ValueTree point(double x, double y)
{
    juce::ValueTree p(ids::breakpoint);
    p.setProperty(ids::xp, x, nullptr);
    p.setProperty(ids::yp, y, nullptr);
    return p;
}

//==================================================================================================
// Callback order.

TEST(EngineControllerCallbacks, AttachRunsEveryBindingOnceAndRoutesForStructuralProperties)
{
    // A tab-like attach on trees the processor set up, counting what each attach calls.
    EngineHost host;
    struct Case
    {
        const char* engine;
        // The controllers' attach calls take different arguments, so each case wraps its own. The
        // controller is local to the wrapper and takes its private node with it when the wrapper
        // returns.
        std::function<void(EngineHost&, std::function<void()>, std::function<void()>)> attach;
        // Exact numbers of calls expected during the attach: a binding that runs twice fails just
        // as one that is skipped.
        int routing;
        int change;
    };
    const std::vector<Case> cases {
        { "harmonic (8 levels, 8 phases, 4 clip properties)",
          [](EngineHost& h, auto r, auto c) {
              // All 20 bindings report a change. Levels do not route and the eight phases do,
              // which leaves two of the ten routing requests to the clip properties.
              dvfx::HarmonicController tab;
              tab.node = new dvfx::HarmonicProc(nullptr);
              tab.attachToData(h.engineTree(ids::harmonic), r, c);
          },
          10, 20 },
        { "tube",
          [](EngineHost& h, auto r, auto c) {
              // The null processor means that no host parameters are bound; the counts come from
              // the tree properties alone.
              dvfx::TubeController tab;
              tab.node = new dvfx::TubeProc(nullptr);
              tab.attachToData(h.engineTree(ids::tube), nullptr, r, c);
          },
          1, 4 },
        { "saturation",
          [](EngineHost& h, auto r, auto c) {
              dvfx::SaturationController tab;
              tab.setPrivateNode(std::make_unique<dvfx::SaturationProc>(nullptr));
              tab.attachToData(h.engineTree(ids::saturation), nullptr, r, c);
          },
          1, 8 },
        { "steps",
          [](EngineHost& h, auto, auto c) {
              // This attach takes no routing callback, so the unused argument has no name and zero
              // requests are expected.
              dvfx::StepsController tab;
              tab.node = new dvfx::StepsProc(nullptr);
              tab.attachToData(h.engineTree(ids::steps), nullptr, c);
          },
          0, 4 },
        { "wavefold (asym routes; the list sync does not)",
          [](EngineHost& h, auto r, auto c) {
              dvfx::WavefoldController tab;
              tab.node = new dvfx::WavefoldProc(nullptr);
              tab.attachToData(h.engineTree(ids::wavefold), r, c);
          },
          1, 2 },
    };

    for (const auto& c : cases)
    {
        // The counters start anew for each case while the host is shared. The cases attach to five
        // different child trees, so they do not disturb one another.
        int routing = 0, change = 0;
        c.attach(host, [&] { ++routing; }, [&] { ++change; });
        EXPECT_EQ(routing, c.routing) << c.engine;
        EXPECT_EQ(change, c.change) << c.engine;
    }
}

TEST(EngineControllerCallbacks, TubeClipZeroToTwoSetsThePostClipAndRoutesOnceBeforeTheChange)
{
    EngineHost host;
    // The starting value must differ from 2: a ValueTree does not notify when a property is set to
    // the value it already has.
    ASSERT_EQ(host.tube.node->chain.postClipType.load(), 0);
    host.engineTree(ids::tube).setProperty(ids::clippostenabled, 2, nullptr);
    EXPECT_EQ(host.tube.node->chain.postClipType.load(), 2);
    // Comparing the whole log checks the order and also that neither callback came twice.
    EXPECT_EQ(host.log, (Log { "routing", "change" }));

    host.log.clear();
    // A plain sound parameter changes no structure, so the change callback runs without a routing
    // request.
    host.engineTree(ids::tube).setProperty(ids::tubedistortion, 70.0, nullptr);
    EXPECT_EQ(host.log, (Log { "change" }));
}

TEST(EngineControllerCallbacks, HarmonicPhaseGoesToTheNodeThenRoutesThenChanges)
{
    EngineHost host;
    // The properties count from 1 and the node from 0, so p3 is phase 2 in the checks below.
    host.engineTree(ids::harmonic).setProperty(ids::p3, true, nullptr);
    EXPECT_EQ(host.log, (Log { "routing", "change" }));
    // A graph node takes the phase over at its next preparation (inside the routing switch).
    EXPECT_FALSE(host.harmonic.node->getActivePhase(2));
    host.harmonic.node->prepareToPlay(44100.0, 256);
    EXPECT_TRUE(host.harmonic.node->getActivePhase(2));

    // A private node applies it at once.
    dvfx::HarmonicController tab;
    tab.node = new dvfx::HarmonicProc(nullptr);
    // The attach carries over what the tree already holds, here the p3 set earlier. Both callbacks
    // are empty, which the controller has to accept, as calling an empty std::function throws.
    tab.attachToData(host.engineTree(ids::harmonic), {}, {});
    EXPECT_TRUE(tab.node->getActivePhase(2));
    EXPECT_FALSE(tab.node->getActivePhase(3));
    // Changes the tree after the attach, so this time the value arrives through the listener, and
    // no prepareToPlay is needed.
    host.engineTree(ids::harmonic).setProperty(ids::p4, true, nullptr);
    EXPECT_TRUE(tab.node->getActivePhase(3));
}

TEST(EngineControllerCallbacks, SaturationTypeIsRequestedOnAGraphNodeAndActiveAtOnceOnAPrivateNode)
{
    EngineHost host;
    dvfx::SaturationController view;
    view.setPrivateNode(std::make_unique<dvfx::SaturationProc>(nullptr));
    // Attached to the same tree as the host's own controller, so one property change below reaches
    // two nodes.
    view.attachToData(host.engineTree(ids::saturation), nullptr, {}, {});
    // Both nodes start out as classic, so a later difference can come from the new type alone.
    ASSERT_EQ(host.saturation.node->getActiveType(), dvfx::SaturationProc::classic);
    ASSERT_EQ(view.node->getActiveType(), dvfx::SaturationProc::classic);

    host.engineTree(ids::saturation).setProperty(ids::type, 3, nullptr);
    EXPECT_EQ(host.log, (Log { "routing", "change" }));
    // The routing request has been raised, but the graph node keeps its active type until it is
    // prepared. The private node has already changed.
    EXPECT_EQ(host.saturation.node->getActiveType(), dvfx::SaturationProc::classic);
    EXPECT_EQ(view.node->getActiveType(), dvfx::SaturationProc::hyper);

    // Stands in for the preparation that takes up the requested type.
    host.saturation.node->prepareToPlay(44100.0, 256);
    EXPECT_EQ(host.saturation.node->getActiveType(), dvfx::SaturationProc::hyper);
}

TEST(EngineControllerCallbacks, AnyNonZeroLinkValueTurnsTheLinkOn)
{
    EngineHost host;
    auto tree = host.engineTree(ids::saturation);
    auto* node = host.saturation.node;
    // Sends two different floors straight to the node, past the tree. They can end up equal only
    // if the link copies one side to the other. Both are sent anew on each call, so a call does
    // not depend on the one before.
    const auto linkedFloors = [node] {
        node->applyParameter(dvfx::SaturationProc::floorNeg, 6.0);
        node->applyParameter(dvfx::SaturationProc::floorPos, 24.0);
        return node->classicShape.getFloorNeg() == node->classicShape.getFloorPos();
    };
    // Set explicitly, so the test does not rest on the default of the link.
    tree.setProperty(ids::floorlink, 0, nullptr);
    EXPECT_FALSE(linkedFloors());
    // 0.5 is the telling value: converted to an integer it would become 0 and the link would stay
    // off.
    tree.setProperty(ids::floorlink, 0.5, nullptr);
    EXPECT_TRUE(linkedFloors());
}

//==================================================================================================
// Links and host parameters.

TEST(EngineControllerLinks, AHostValueEqualToTheCurrentOneCallsNothing)
{
    EngineHost host;
    auto* param = host.table(44); // "Steps Slope", 0
    param->setValueNotifyingHost(param->getValue());
    // The timer pass is run as well, so both ways are covered: the immediate one from the host and
    // the later one through the tree.
    host.periodicUpdate();
    EXPECT_TRUE(host.log.empty());

    // Hosts speak in normalised values from 0 to 1, so the plain slope of 2.0 is converted through
    // the parameter's range first.
    param->setValueNotifyingHost(dvfx::pr::stepsSlope.convertTo0to1(2.0f));
    EXPECT_EQ(host.log, (Log { "change" })); // at once, before the timer moved it into the tree
    EXPECT_FLOAT_EQ(host.steps.node->chain.params.getTarget(1), 2.0f);
    host.periodicUpdate();
    // Still the single entry from before: moving the value into the tree does not report the same
    // change a second time.
    EXPECT_EQ(host.log, (Log { "change" }));
}

// A directly bound parameter's host change reaches the node at once; the display (the change
// callback) learns of it when the tree does.
TEST(EngineControllerLinks, DirectlyBoundParametersReachTheNodeAtOnceAndTheDisplayThroughTheTree)
{
    EngineHost host;
    auto* param = host.table(11); // "Harmonic Level 1"
    // Unlike the steps slope above, this parameter drives the node without calling the change
    // callback at this point.
    param->setValueNotifyingHost(dvfx::pr::levelDb.convertTo0to1(-20.0f));
    EXPECT_TRUE(host.log.empty());
    // The tolerance covers the float round trip from -20 dB to the normalised value and back.
    EXPECT_NEAR(host.harmonic.node->chain.params.getTarget(0), -20.0f, 1e-3f);
    host.periodicUpdate();
    EXPECT_EQ(host.log, (Log { "change" }));
    // The value comes back to the node through the tree and must leave its target where the host
    // had put it.
    EXPECT_NEAR(host.harmonic.node->chain.params.getTarget(0), -20.0f, 1e-3f);
}

TEST(EngineControllerLinks, WithoutAProcessorNoHostParameterIsCreatedAndTheNodeIsStillDriven)
{
    EngineHost host; // only to have a table to look at: the tab controller gets no processor
    juce::ValueTree tree(ids::steps);
    dvfx::StepsController tab;
    tab.node = new dvfx::StepsProc(nullptr);
    tab.initData(tree);
    // Written between the defaults and the attach, so the target of 5.0 below shows that attaching
    // sends the tree's current value and not the default.
    tree.setProperty(ids::steps_n, 5.0, nullptr);
    tab.attachToData(tree, nullptr, {});
    // The links themselves exist; without a processor they simply hold no host parameter.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tab.getLink(i).getHostParam(), nullptr);
    EXPECT_FLOAT_EQ(tab.node->chain.params.getTarget(0), 5.0f);
    // The second way to the node: a property changed after the attach is sent on by the listener.
    tree.setProperty(ids::stepsskew, 0.9, nullptr);
    EXPECT_FLOAT_EQ(tab.node->chain.params.getTarget(2), 0.9f);
    // The steps default knee 0 lies below the knee range: the node takes the lowest knee,
    // 0.001 dB, which is 10^(-0.001 / 20) of the limit.
    EXPECT_NEAR(tab.node->chain.postClip.classic.getKneePos(), 0.99988488, 2e-6);
}

TEST(EngineControllerLinks, ControllersAndTheirHostParametersFollowAStateLikeRewriteOfTheTree)
{
    EngineHost host;
    auto tube = host.engineTree(ids::tube);
    // From the tree outwards, the node and the host parameter follow within the same call. No
    // timer pass is needed, unlike in the direction from the host to the tree.
    tube.setProperty(ids::tubefloor, 10.0, nullptr);
    EXPECT_FLOAT_EQ(host.tube.node->chain.params.getTarget(1), 10.0f);
    EXPECT_FLOAT_EQ(host.table(32)->getPlainValue(), 10.0f);
    auto harmonic = host.engineTree(ids::harmonic);
    // h2 is the second level, hence target 1.
    harmonic.setProperty(ids::h2, -6.0, nullptr);
    EXPECT_FLOAT_EQ(host.harmonic.node->chain.params.getTarget(1), -6.0f);
    EXPECT_FLOAT_EQ(host.table(13)->getPlainValue(), -6.0f);
}

//==================================================================================================
// Ownership.

template <class Base>
struct Tracked : Base
{
    explicit Tracked(AudioProcessorGraphTS* g, bool* deletedFlag) : Base(g), deleted(deletedFlag) {}
    // Overrides the virtual destructor of the base, so the flag is set even when the node is
    // deleted through a base pointer.
    ~Tracked() override { *deleted = true; }
    // Belongs to the test and must outlive the node, whose destructor writes to it.
    bool* deleted;
};

TEST(EngineControllerOwnership, APrivateNodeDiesWithItsControllerAGraphNodeStaysWithTheGraph)
{
    struct Case
    {
        const char* what;
        // Creates a controller and its node in a local scope, so the controller is destroyed on
        // return. A null graph makes the node private; otherwise the node is added to the graph,
        // which then owns it.
        std::function<void(AudioProcessorGraphTS*, bool*)> run;
    };
    const std::vector<Case> cases {
        { "steps", [](AudioProcessorGraphTS* g, bool* d) {
              dvfx::StepsController c;
              c.node = new Tracked<dvfx::StepsProc>(g, d);
              if (g != nullptr)
                  g->addNode(c.node, 902);
          } },
        { "tube", [](AudioProcessorGraphTS* g, bool* d) {
              dvfx::TubeController c;
              c.node = new Tracked<dvfx::TubeProc>(g, d);
              if (g != nullptr)
                  g->addNode(c.node, 900);
          } },
        { "harmonic", [](AudioProcessorGraphTS* g, bool* d) {
              dvfx::HarmonicController c;
              c.node = new Tracked<dvfx::HarmonicProc>(g, d);
              if (g != nullptr)
                  g->addNode(c.node, 903);
          } },
        { "saturation", [](AudioProcessorGraphTS* g, bool* d) {
              dvfx::SaturationController c;
              // A private saturation node is handed over as a unique_ptr, while a graph node is
              // entered as a plain pointer that the controller does not own.
              if (g != nullptr)
              {
                  c.node = new Tracked<dvfx::SaturationProc>(g, d);
                  g->addNode(c.node, 901);
              }
              else
                  c.setPrivateNode(std::make_unique<Tracked<dvfx::SaturationProc>>(nullptr, d));
          } },
        { "wavefold", [](AudioProcessorGraphTS* g, bool* d) {
              dvfx::WavefoldController c;
              c.node = new Tracked<dvfx::WavefoldProc>(g, d);
              if (g != nullptr)
                  g->addNode(c.node, 904);
          } },
    };

    for (const auto& c : cases)
    {
        // Declared before the host, so the flag is still valid should the host's graph delete a
        // node at the end of the loop body.
        bool deleted = false;
        c.run(nullptr, &deleted);
        EXPECT_TRUE(deleted) << c.what << " private node";

        EngineHost host; // its graph outlives the controller made inside run
        // The private run has just set the flag, so it is lowered again before the graph run.
        deleted = false;
        c.run(&host.graph, &deleted);
        EXPECT_FALSE(deleted) << c.what << " graph node";
        // Taken while the test's node is still in the graph. The loop tries all five ids, of which
        // one is in use, so the count falls by exactly one. The ids from 900 up do not clash with
        // the host's own nodes at 100 to 104.
        const int before = host.graph.getNumNodes();
        for (uint32_t id = 900; id <= 904; ++id)
            host.graph.removeNode(id);
        EXPECT_EQ(host.graph.getNumNodes(), before - 1) << c.what;
        EXPECT_TRUE(deleted) << c.what << " graph node released by the graph";
    }
}

TEST(EngineControllerOwnership, ATabControllerOnTheProcessorsTreeKeepsItsPrivateNodeInStep)
{
    EngineHost host;
    dvfx::SaturationController view;
    view.setPrivateNode(std::make_unique<dvfx::SaturationProc>(nullptr));
    Log viewLog;
    view.attachToData(host.engineTree(ids::saturation), nullptr, {}, [&] { viewLog.push_back("refresh"); });
    // Attaching has already called the refresh for its bindings; those entries are dropped so that
    // just the host change is counted.
    viewLog.clear();

    host.table(36)->setValueNotifyingHost(dvfx::pr::saturationDrive.convertTo0to1(24.0f));
    // The processor's own node has the new drive before any timer pass.
    EXPECT_NEAR(host.saturation.node->chain.params.getTarget(0), 24.0f, 1e-3f);
    EXPECT_TRUE(viewLog.empty()); // the view learns it when the value reaches the tree
    host.periodicUpdate();
    // The view has no processor and so no host link of its own; its node gets the value as a
    // listener on the shared tree.
    EXPECT_NEAR(view.node->chain.params.getTarget(0), 24.0f, 1e-3f);
    EXPECT_EQ(viewLog, (Log { "refresh" }));
    // One change in total for the host's controller, over the host call and the timer pass
    // together.
    EXPECT_EQ(host.log, (Log { "change" }));
}

//==================================================================================================
// Wavefold breakpoint list.

// Records every parameter index the controller sends.
struct RecordingWavefold : dvfx::WavefoldProc
{
    using dvfx::WavefoldProc::WavefoldProc;
    // Notes the value as the controller sent it, before the node processes it.
    void setParameter(int index, double value) override
    {
        sent.emplace_back(index, value);
        dvfx::WavefoldProc::setParameter(index, value);
    }
    using dvfx::WavefoldProc::setParameter;
    // In call order. Attaching fills it with the initial values, so tests clear it before the step
    // they look at.
    std::vector<std::pair<int, double>> sent;
};

TEST(WavefoldBreakpoints, AFreshProcessorHasTwoPointsOnPositionsOneAndTwo)
{
    EngineHost host;
    // Positions take two host parameters each, x then y, starting at 47: position p has its x at
    // 47 + 2 * (p - 1). Position 2 is therefore 49 and 50, and position 8 is 61 and 62.
    EXPECT_FLOAT_EQ(host.table(47)->getPlainValue(), 0.25f);
    EXPECT_FLOAT_EQ(host.table(48)->getPlainValue(), 0.25f);
    EXPECT_FLOAT_EQ(host.table(49)->getPlainValue(), 1.0f);
    EXPECT_FLOAT_EQ(host.table(50)->getPlainValue(), 1.0f);
    // The parameters of positions 3 to 8 exist in the table but are bound to no point, which shows
    // as an invalid tree.
    for (int i = 51; i <= 62; ++i)
        EXPECT_FALSE(host.table(i)->getTree().isValid()) << i;
    // The folder takes over its number of points when the node is prepared, so count must not be
    // read before this call.
    host.wavefold.node->prepareToPlay(44100.0, 256);
    EXPECT_EQ(host.wavefold.node->symmetricFolder.count, 2);
}

TEST(WavefoldBreakpoints, InsertingAndRemovingRebindsByPositionAndUpdatesTheNode)
{
    EngineHost host;
    auto list = host.breakpointList();
    auto* node = host.wavefold.node;

    // Insert between the two points: the new point is second, the old second is third.
    const auto inserted = point(0.5, -0.5);
    list.addChild(inserted, 1, nullptr);
    // One insertion moves several bindings and values, yet it is reported as a single routing
    // request and a single change.
    EXPECT_EQ(host.log, (Log { "routing", "change" }));
    // Comparing ValueTrees asks whether both refer to the same data, not whether their contents
    // match, so this proves that the parameter is bound to this very point.
    EXPECT_TRUE(host.table(49)->getTree() == inserted);
    EXPECT_TRUE(host.table(51)->getTree() == list.getChild(2));
    EXPECT_FLOAT_EQ(host.table(51)->getPlainValue(), 1.0f);
    EXPECT_FALSE(host.table(53)->getTree().isValid());
    // The node keeps x in slots 0 to 7 and y in slots 8 to 15, so the second point uses slots 1
    // and 9.
    EXPECT_FLOAT_EQ(node->chain.params.getTarget(1), 0.5f);
    EXPECT_FLOAT_EQ(node->chain.params.getTarget(9), -0.5f);
    // The former second point kept its x of 1.0 but now stands in slot 2.
    EXPECT_FLOAT_EQ(node->chain.params.getTarget(2), 1.0f);
    node->prepareToPlay(44100.0, 256);
    EXPECT_EQ(node->symmetricFolder.count, 3);

    // The host parameter of position 2 now moves the inserted point.
    host.log.clear();
    host.table(50)->setValueNotifyingHost(dvfx::pr::wavefoldY.convertTo0to1(-1.5f));
    // The node's side alone would not prove the binding; this pass writes the value into the tree,
    // where the inserted point must show it.
    host.periodicUpdate();
    EXPECT_NEAR(static_cast<double>(inserted.getProperty(ids::yp)), -1.5, 1e-6);
    EXPECT_NEAR(node->chain.params.getTarget(9), -1.5f, 1e-6f);
    EXPECT_EQ(host.log, (Log { "change" }));

    // Remove the first point: every later point moves down one position.
    host.log.clear();
    list.removeChild(0, nullptr);
    EXPECT_EQ(host.log, (Log { "routing", "change" }));
    EXPECT_TRUE(host.table(47)->getTree() == inserted);
    // With two points left, the third position is released and its parameter no longer refers to a
    // tree.
    EXPECT_FALSE(host.table(51)->getTree().isValid());
    // Slot 0 now has the x of the inserted point, which became the first.
    EXPECT_FLOAT_EQ(node->chain.params.getTarget(0), 0.5f);
    node->prepareToPlay(44100.0, 256);
    EXPECT_EQ(node->symmetricFolder.count, 2);
}

TEST(WavefoldBreakpoints, PointPropertiesReachTheirSlotsAndSelectionSendsNothing)
{
    juce::ValueTree tree(ids::wavefold);
    dvfx::WavefoldController c;
    // Built without a graph, so the controller deletes it. The plain pointer is kept to read the
    // recording and is valid as long as the controller lives.
    auto* node = new RecordingWavefold(nullptr);
    c.node = node;
    c.initData(tree, nullptr);
    Log log;
    c.attachToData(tree, [&] { log.push_back("routing"); }, [&] { log.push_back("change"); });
    node->sent.clear();
    log.clear();

    // Index 1 is the second point, so its x belongs to slot 1 and its y to slot 9.
    auto second = tree.getChildWithName(ids::breakpointlist).getChild(1);
    second.setProperty(ids::yp, -1.5, nullptr);
    second.setProperty(ids::selected, true, nullptr);
    second.setProperty(ids::xp, 0.75, nullptr);
    using Sent = std::vector<std::pair<int, double>>;
    // Checks the order as well: y was set first. The selection set in between left no entry here
    // and none in the callback log.
    EXPECT_EQ(node->sent, (Sent { { 9, -1.5 }, { 1, 0.75 } }));
    EXPECT_EQ(log, (Log { "change", "change" }));

    log.clear();
    // Asymmetry changes the structure and asks for routing, and the node reports it after the next
    // preparation.
    tree.setProperty(ids::asym, true, nullptr);
    EXPECT_EQ(log, (Log { "routing", "change" }));
    node->prepareToPlay(44100.0, 256);
    EXPECT_TRUE(node->isAsymmetric());
}

TEST(WavefoldBreakpoints, NoPointBeyondTheEighthReachesANodeParameter)
{
    EngineHost host;
    auto* node = new RecordingWavefold(nullptr);
    dvfx::WavefoldController tab;
    tab.node = node;
    // Shares the tree with the host's controller. Both follow the list, but the recording covers
    // the tab's node alone.
    tab.attachToData(host.engineTree(ids::wavefold), {}, {});

    auto list = host.breakpointList();
    for (int i = 0; i < 9; ++i) // eleven points: a list from a foreign preset
        list.appendChild(point(-0.9 + 0.1 * i, 0.1 * i), nullptr);
    ASSERT_EQ(list.getNumChildren(), 11);

    node->sent.clear();
    for (int i = 0; i < list.getNumChildren(); ++i)
    {
        // Neither -0.35 nor 0.35 occurs among the existing coordinates, so all 22 writes are real
        // changes. A point whose value stayed the same would send nothing and spoil the count.
        list.getChild(i).setProperty(ids::xp, -0.35, nullptr);
        list.getChild(i).setProperty(ids::yp, 0.35, nullptr);
    }
    // Sets drop duplicates, so eight entries mean eight different slots. Together with the total
    // of 16 calls, this proves that each slot was written exactly once.
    std::set<int> xs, ys;
    for (const auto& [index, value] : node->sent)
    {
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 16);
        (index < 8 ? xs : ys).insert(index);
    }
    EXPECT_EQ(xs.size(), 8u);
    EXPECT_EQ(ys.size(), 8u);
    EXPECT_EQ(node->sent.size(), 16u); // the three extra points sent nothing

    node->prepareToPlay(44100.0, 256);
    EXPECT_EQ(node->symmetricFolder.count, 8);
    // Host parameters stop at position 8, which is bound to the eighth point.
    EXPECT_TRUE(host.table(61)->getTree() == list.getChild(7));
    // Both parameters of position 8, x at 61 and y at 62, refer to the same point.
    EXPECT_TRUE(host.table(62)->getTree() == list.getChild(7));
    // By the position formula a ninth point would have its x at 47 + 2 * 8 = 63, which is this
    // parameter; binding past position 8 would overwrite it.
    EXPECT_EQ(host.table(63)->getName(100), "Wavefold Asym");
}

//==================================================================================================
// The display pass.

// Drives an engine node outside a graph: audio on inputs 0 and 1, one modulation input.
template <class Node>
struct NodeRig
{
    // A negative modulation input means that none is connected. The pins are marked first and take
    // effect together with the commit.
    explicit NodeRig(Node* n, int modulationInput) : node(n), modulation(modulationInput)
    {
        node->prepareToPlay(44100.0, 256);
        node->markInputPinPending(0);
        node->markInputPinPending(1);
        if (modulation >= 0)
            node->markInputPinPending(modulation);
        node->markOutputPinPending(0);
        node->markOutputPinPending(1);
        node->commitPendingPins();
    }

    // Processes one block with the modulation held at a constant value, so a change in the node's
    // modulation record can come only from a different value in a later call.
    void block(double modulationValue)
    {
        juce::AudioBuffer<double> buffer(node->getTotalNumInputChannels(), 256);
        // A new AudioBuffer has undefined contents. Clearing it keeps the second audio input and
        // the unused modulation inputs at zero.
        buffer.clear();
        for (int i = 0; i < 256; ++i)
            buffer.setSample(0, i, 0.5 * std::sin(0.05 * i));
        if (modulation >= 0)
            for (int i = 0; i < 256; ++i)
                buffer.setSample(modulation, i, modulationValue);
        juce::MidiBuffer midi;
        node->processBlock(buffer, midi);
    }

    // Not owned: the controller that holds the node must still exist whenever a block is run.
    Node* node;
    int modulation;
};

TEST(EngineDisplayPass, WritesTheTimestampOnlyWhenTheModulationRecordsDiffer)
{
    juce::ValueTree tree(ids::steps);
    dvfx::StepsController c;
    c.node = new dvfx::StepsProc(nullptr);
    c.initData(tree);
    c.attachToData(tree, nullptr, {});
    NodeRig rig(c.node, 2); // modulation of the step exponent

    int writes = 0;
    // Counts changes of the timestamp. The tree reports a property only when its value differs, so
    // the test has to use a new time for each pass.
    struct Counter : juce::ValueTree::Listener
    {
        int* n;
        void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& p) override
        {
            if (p == ids::timestamp)
                ++*n;
        }
    } counter;
    counter.n = &writes;
    tree.addListener(&counter);

    struct Step
    {
        double modulation;
        bool expectWrite;
    };
    // Still at 0: nothing moved. A jump to 0.1 moves it; the next pass still sees the wider range
    // of the completed record; from then on both records agree.
    const Step steps[] = { { 0.0, false }, { 0.0, false }, { 0.1, true },  { 0.1, true },
                           { 0.1, false }, { 0.1, false }, { -0.2, true }, { -0.2, true }, { -0.2, false } };
    double time = 1.0;
    for (const auto& s : steps)
    {
        const int before = writes;
        // The block comes first, because the pass compares what the node recorded while
        // processing.
        rig.block(s.modulation);
        c.update(time);
        EXPECT_EQ(writes - before, s.expectWrite ? 1 : 0) << "modulation " << s.modulation << " at " << time;
        if (s.expectWrite)
        {
            EXPECT_DOUBLE_EQ(static_cast<double>(tree.getProperty(ids::timestamp)), time);
        }
        // Times rise by 1.0, so every write is a visible change and the timestamp also tells which
        // pass made it.
        time += 1.0;
    }
    // The tree keeps a plain pointer to the listener, which goes out of scope before the tree
    // does.
    tree.removeListener(&counter);
}

TEST(EngineDisplayPass, NoModulationNeverWritesForAnyEngine)
{
    EngineHost host;
    // Prepares the nodes, but no block is ever processed, so there is no modulation to record.
    host.graph.prepareToPlay(44100.0, 256);
    struct Case
    {
        const char* what;
        std::function<void(double)> update;
        juce::Identifier tree;
    };
    const std::vector<Case> cases {
        { "steps", [&](double t) { host.steps.update(t); }, ids::steps },
        { "tube", [&](double t) { host.tube.update(t); }, ids::tube },
        { "harmonic", [&](double t) { host.harmonic.update(t); }, ids::harmonic },
        { "saturation", [&](double t) { host.saturation.update(t); }, ids::saturation },
        { "wavefold", [&](double t) { host.wavefold.update(t); }, ids::wavefold },
    };
    for (const auto& c : cases)
    {
        for (int tick = 1; tick <= 5; ++tick)
            c.update(0.1 * tick);
        // The defaults contain no timestamp, so a single write in any of the five passes would
        // leave the property behind.
        EXPECT_FALSE(host.engineTree(c.tree).hasProperty(ids::timestamp)) << c.what;
    }
}

TEST(EngineDisplayPass, AMovingModulationOfAnyEngineSlotIsSeen)
{
    // The last slot of each engine, so that the pass looks at all of them.
    std::unique_ptr<dvfx::TubeController> tube;
    std::unique_ptr<dvfx::WavefoldController> wave;
    std::unique_ptr<dvfx::SaturationController> sat;
    std::unique_ptr<dvfx::HarmonicController> harm;

    // The order here must match that of the cases below, since trees[i] is checked against
    // cases[i].
    juce::ValueTree trees[4] = { juce::ValueTree(ids::tube), juce::ValueTree(ids::wavefold),
                                 juce::ValueTree(ids::saturation), juce::ValueTree(ids::harmonic) };

    tube = std::make_unique<dvfx::TubeController>();
    tube->node = new dvfx::TubeProc(nullptr);
    tube->initData(trees[0]);
    tube->attachToData(trees[0], nullptr, {}, {});
    // Modulation inputs follow the two audio inputs in parameter order, so input = 2 + parameter
    // index. Tube floor is parameter 1 and uses input 3, wavefold y8 is parameter 15 and uses 17,
    // and harmonic level 8 is parameter 7 and uses 9.
    auto tubeRig = std::make_shared<NodeRig<dvfx::TubeProc>>(tube->node, 3);

    wave = std::make_unique<dvfx::WavefoldController>();
    wave->node = new dvfx::WavefoldProc(nullptr);
    wave->initData(trees[1], nullptr);
    wave->attachToData(trees[1], {}, {});
    auto waveRig = std::make_shared<NodeRig<dvfx::WavefoldProc>>(wave->node, 17);

    sat = std::make_unique<dvfx::SaturationController>();
    sat->setPrivateNode(std::make_unique<dvfx::SaturationProc>(nullptr));
    sat->initData(trees[2]);
    sat->attachToData(trees[2], nullptr, {}, {});
    auto satRig = std::make_shared<NodeRig<dvfx::SaturationProc>>(sat->node, 6);

    harm = std::make_unique<dvfx::HarmonicController>();
    harm->node = new dvfx::HarmonicProc(nullptr);
    harm->initData(trees[3], nullptr);
    harm->attachToData(trees[3], {}, {});
    auto harmRig = std::make_shared<NodeRig<dvfx::HarmonicProc>>(harm->node, 9);

    const std::vector<std::pair<const char*, std::function<void(double, double)>>> cases {
        { "tube floor", [&](double m, double t) { tubeRig->block(m); tube->update(t); } },
        { "wavefold y8", [&](double m, double t) { waveRig->block(m); wave->update(t); } },
        { "saturation knee -", [&](double m, double t) { satRig->block(m); sat->update(t); } },
        { "harmonic level 8", [&](double m, double t) { harmRig->block(m); harm->update(t); } },
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // A first pass at zero modulation sets the baseline and must write nothing.
        cases[i].second(0.0, 1.0);
        EXPECT_FALSE(trees[i].hasProperty(ids::timestamp)) << cases[i].first;
        cases[i].second(0.25, 2.0);
        // The time 2.0 ties the write to the second pass. If there was none, the fallback of -1.0
        // makes the comparison fail.
        EXPECT_DOUBLE_EQ(static_cast<double>(trees[i].getProperty(ids::timestamp, -1.0)), 2.0) << cases[i].first;
    }
}

} // namespace
