#pragma once

// A processor that sets up the five engine controllers the way the product does: graph nodes
// under their ids, defaults, bindings with host parameters, then the child appended to the root.
// Its callbacks record the order in which the controllers call them.

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/HostParam.h"
#include "dvfx/core/PluginProcessor.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/HarmonicController.h"
#include "product/processor/SaturationController.h"
#include "product/processor/StepsController.h"
#include "product/processor/TubeController.h"
#include "product/processor/WavefoldController.h"

#include <string>
#include <vector>

namespace fwtest
{

class EngineHost : public dvfx::PluginProcessor
{
public:
    EngineHost() : dvfx::PluginProcessor(112), graph(this, 44100.0)
    {
        // As the product's clean-switch request: not raised again by the tree callbacks of a host
        // change that already asked for it when it arrived.
        auto routing = [this] {
            if (! isApplyingHostChangesOnThisThread())
                log.push_back("routing");
        };
        auto change = [this] { log.push_back("change"); };

        harmonic.node = new dvfx::HarmonicProc(&graph);
        graph.addNode(harmonic.node, 103);
        tube.node = new dvfx::TubeProc(&graph);
        graph.addNode(tube.node, 100);
        saturation.node = new dvfx::SaturationProc(&graph);
        graph.addNode(saturation.node, 101);
        steps.node = new dvfx::StepsProc(&graph);
        graph.addNode(steps.node, 102);
        wavefold.node = new dvfx::WavefoldProc(&graph);
        graph.addNode(wavefold.node, 104);

        juce::ValueTree h(dvfx::ids::harmonic);
        harmonic.initData(h, this);
        harmonic.attachToData(h, routing, change);
        pluginData.appendChild(h, nullptr);

        juce::ValueTree t(dvfx::ids::tube);
        tube.initData(t);
        tube.attachToData(t, this, routing, change);
        pluginData.appendChild(t, nullptr);

        juce::ValueTree s(dvfx::ids::saturation);
        saturation.initData(s);
        saturation.attachToData(s, this, routing, change);
        pluginData.appendChild(s, nullptr);

        juce::ValueTree st(dvfx::ids::steps);
        steps.initData(st);
        steps.attachToData(st, this, change);
        pluginData.appendChild(st, nullptr);

        juce::ValueTree w(dvfx::ids::wavefold);
        wavefold.initData(w, this);
        wavefold.attachToData(w, routing, change);
        pluginData.appendChild(w, nullptr);

        log.clear();
    }

    juce::ValueTree engineTree(const juce::Identifier& type) { return pluginData.getChildWithName(type); }
    juce::ValueTree breakpointList() { return engineTree(dvfx::ids::wavefold).getChildWithName(dvfx::ids::breakpointlist); }
    dvfx::HostParam* table(int index) const { return getHostParam(index); }

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    // Declared before the controllers, so that they are gone before the graph releases the nodes.
    AudioProcessorGraphTS graph;
    dvfx::StepsController steps;
    dvfx::TubeController tube;
    dvfx::HarmonicController harmonic;
    dvfx::SaturationController saturation;
    dvfx::WavefoldController wavefold;

    std::vector<std::string> log;
};

} // namespace fwtest
