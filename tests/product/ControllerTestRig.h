/*
 * Puts two LFO controllers, a knob controller, two follower controllers and a filter controller on
 * nodes the rig owns, so that a test can change a tree or a host parameter and read what arrived
 * at the node. The nodes write into one shared log under their own addresses, and the per-node
 * queries filter it. A controller gets its node pointer before its data, so values pushed while
 * attaching have a target. The tree accessors look the data up from the processor's root on each
 * call.
 */
#pragma once

// A processor base with the product's host-parameter table and the modulation and filter
// controllers attached to private nodes that record every parameter they receive, set up in the
// order the product's data setup uses.

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/HostParam.h"
#include "dvfx/core/PluginProcessor.h"
#include "dvfx/dsp/EnvelopeFollower.h"
#include "dvfx/dsp/FilterFactory.h"
#include "dvfx/dsp/FilterProc.h"
#include "dvfx/dsp/Lfo.h"
#include "dvfx/dsp/MacroKnob.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/DynamicsController.h"
#include "product/processor/FilterController.h"
#include "product/processor/KnobController.h"
#include "product/processor/LFOController.h"

#include <memory>
#include <vector>

namespace fwtest
{

namespace ids = dvfx::ids;

struct ParamCall
{
    // Serves as an identity to compare with; the log never dereferences it.
    const void* node;
    int index;
    double value;
};

// A node that logs each set-parameter call into a shared list before taking it.
template <class Base>
struct Recording : Base
{
    // Keeps a reference to the list, so the list must outlive the node.
    Recording(AudioProcessorGraphTS* ownerGraph, std::vector<ParamCall>& logTo) : Base(ownerGraph), log(logTo) {}
    using Base::setParameter;
    // Logs the raw value before the base sees it, whatever the base then makes of it. The
    // using-declaration above keeps the base's other overloads visible, which this override would
    // otherwise hide.
    void setParameter(int index, double value) override
    {
        log.push_back({ this, index, value });
        Base::setParameter(index, value);
    }
    int count(int index) const
    {
        int n = 0;
        for (const auto& c : log)
            n += c.node == this && c.index == index ? 1 : 0;
        return n;
    }
    // The last value sent for an index (NaN when none).
    double last(int index) const
    {
        // NaN equals nothing, so an equality check fails when no call was logged. The scan runs
        // forward and later matches overwrite earlier ones: 0.2 then 0.7 gives 0.7.
        double v = std::nan("");
        for (const auto& c : log)
            if (c.node == this && c.index == index)
                v = c.value;
        return v;
    }
    std::vector<ParamCall>& log;
};

class RigProcessor : public dvfx::PluginProcessor
{
public:
    RigProcessor() : dvfx::PluginProcessor(112) {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    // The index is not checked here and must lie inside the table.
    dvfx::HostParam* table(int index) const { return hostParams[(size_t) index]; }
};

struct ControllerRig
{
    ControllerRig()
    {
        auto& root = processor.getPluginData();
        processor.getGlobalParams().setProperty(ids::hosttimesync, true, nullptr);
        processor.getParams().setProperty(ids::visibleenvlfotab, 2, nullptr);

        juce::ValueTree lfoList(ids::lfolist);
        // A ValueTree is a handle to shared data, so the LFOs appended to the list below appear
        // under the root too.
        root.appendChild(lfoList, nullptr);
        for (int i = 0; i < 2; ++i)
        {
            juce::ValueTree lfo(ids::lfo);
            // The two LFOs differ in type (0 and 1) and frequency (1.0 and 2.5), so swapped values
            // can be told apart.
            lfo.setProperty(ids::type, i, nullptr);
            lfo.setProperty(ids::freq, i == 0 ? 1.0 : 2.5, nullptr);
            lfo.setProperty(ids::amp, 100.0, nullptr);
            lfo.setProperty(ids::offset, 0.0, nullptr);
            lfo.setProperty(ids::smoothing, 0.0, nullptr);
            lfo.setProperty(ids::syncmode, 0, nullptr);
            lfoList.appendChild(lfo, nullptr);
            lfoNodes[(size_t) i] = std::make_unique<Recording<dvfx::LfoProc>>(&graph, log);
            lfos[(size_t) i].node = lfoNodes[(size_t) i].get();
            lfos[(size_t) i].attachToData(i, lfo, &processor);
        }

        knobNode = std::make_unique<Recording<dvfx::KnobProc>>(&graph, log);
        knobs.node = knobNode.get();
        juce::ValueTree knobTree(ids::knobs);
        knobs.initData(knobTree);
        knobs.attachToData(knobTree, &processor);
        // Joins the root after defaults and binding, so a listener on the root sees one child
        // arrive instead of each default being written.
        root.appendChild(knobTree, nullptr);

        for (int f = 0; f < 2; ++f)
        {
            followerNodes[(size_t) f] = std::make_unique<Recording<dvfx::EnvFollowerProc>>(&graph, log);
            followers[(size_t) f].node = followerNodes[(size_t) f].get();
            juce::ValueTree tree(f == 0 ? ids::dynamics : ids::dynamics2);
            followers[(size_t) f].initData(f, tree, &processor);
            // The callback outlives the loop, hence f is captured by value.
            followers[(size_t) f].attachToData(tree, [this, f] { ++followerRouting[(size_t) f]; }, processor.getParams());
            root.appendChild(tree, nullptr);
        }

        for (int n = 0; n < dvfx::FilterController::numNodes; ++n)
        {
            filterNodes[(size_t) n] = std::make_unique<Recording<dvfx::FilterProc>>(&graph, log);
            filterNodes[(size_t) n]->setFactory(&factory);
            filters.nodes[(size_t) n] = filterNodes[(size_t) n].get();
        }
        filters.processor = &processor;
        filters.factory = &factory;
        juce::ValueTree filterTree(ids::filters);
        filters.initData(filterTree, &processor);
        // As the product's clean-switch request: not raised again by the tree callbacks of a host
        // change that already asked for it when it arrived.
        filters.attachToData(filterTree, [this] {
            if (! processor.isApplyingHostChangesOnThisThread())
                ++filterRouting;
        });
        root.appendChild(filterTree, nullptr);
    }

    // A missing child or an index out of range gives an invalid tree, not an error.
    juce::ValueTree band(int b) { return processor.getPluginData().getChildWithName(ids::filters).getChild(b); }
    juce::ValueTree follower(int f) { return processor.getPluginData().getChildWithName(f == 0 ? ids::dynamics : ids::dynamics2); }
    juce::ValueTree lfo(int i) { return processor.getPluginData().getChildWithName(ids::lfolist).getChild(i); }
    juce::ValueTree knobTree() { return processor.getPluginData().getChildWithName(ids::knobs); }

    // Declared first, so it is still there when the nodes that refer to it are destroyed.
    std::vector<ParamCall> log;
    RigProcessor processor;
    AudioProcessorGraphTS graph { nullptr, 44100.0 };
    // Shared by the filter nodes and the filter controller, and therefore declared before them.
    dvfx::fenwarpFilterFactory factory;
    std::array<std::unique_ptr<Recording<dvfx::LfoProc>>, 2> lfoNodes;
    std::unique_ptr<Recording<dvfx::KnobProc>> knobNode;
    std::array<std::unique_ptr<Recording<dvfx::EnvFollowerProc>>, 2> followerNodes;
    std::array<std::unique_ptr<Recording<dvfx::FilterProc>>, dvfx::FilterController::numNodes> filterNodes;
    // Not reset after construction: requests raised while attaching are included, so compare
    // differences.
    int filterRouting = 0;
    std::array<int, 2> followerRouting {};

    // Declared after the nodes: destroyed first, as the processor destroys its controllers before
    // the graph releases the nodes.
    std::array<dvfx::LFOController, 2> lfos;
    dvfx::KnobController knobs;
    std::array<dvfx::DynamicsController, 2> followers;
    dvfx::FilterController filters;
};

} // namespace fwtest
