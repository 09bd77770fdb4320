#pragma once

#include "dvfx/core/HostParam.h"
#include "dvfx/core/ParameterRange.h"
#include "dvfx/core/PluginProcessor.h"
#include "dvfx/core/StateTree.h"

namespace fwtest
{

// A processor with a product-like data tree: preset properties in "params", a node with numbers,
// a flag and a text, a list, and two bound host parameters (index 0 is the bypass). Its state is
// XML and states newer than 1.2.7 are refused, as in the product.
class StateTestProcessor : public dvfx::PluginProcessor
{
public:
    StateTestProcessor() : dvfx::PluginProcessor(8)
    {
        saveStateAsXml = true;

        auto& p = getParams();
        p.setProperty("progname", "Init", nullptr);
        p.setProperty("presetdesc", juce::String(), nullptr);
        p.setProperty("bypass", false, nullptr);

        shaper = juce::ValueTree("shaper");
        shaper.setProperty("drive", 0.0, nullptr);
        shaper.setProperty("type", 0, nullptr);
        shaper.setProperty("enabled", true, nullptr);
        shaper.setProperty("label", juce::String(), nullptr);
        getPluginData().appendChild(shaper, nullptr);

        juce::ValueTree cables("cablelist");
        juce::ValueTree cable("cable");
        cable.setProperty("amp", 50.0, nullptr);
        cables.appendChild(cable, nullptr);
        getPluginData().appendChild(cables, nullptr);

        addHostParam(p, "bypass", &onOff, "Bypass", "Bypass", 0);
        addHostParam(shaper, "drive", &driveRange, "Drive", "Drive", 1);

        loadInitialState();
    }

    juce::AudioProcessorParameter* getBypassParameter() const override { return getHostParam(0); }
    bool isStateCompatible(const juce::ValueTree& stored) override
    {
        return dvfx::parseVersionNumber(stored.getProperty("version").toString()) <= dvfx::parseVersionNumber("1.2.7");
    }

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        getStateInformation(block);
        return block;
    }

    juce::String stateText() { return state().toString(); }

    void restore(const juce::MemoryBlock& block) { setStateInformation(block.getData(), (int) block.getSize()); }

    juce::ValueTree shaper;

private:
    dvfx::ParameterRangeOnOff onOff;
    dvfx::ParameterRange driveRange { { 0.0f, 24.0f }, "dB" };
};

} // namespace fwtest
