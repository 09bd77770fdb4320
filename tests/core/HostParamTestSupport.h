#pragma once

// A processor with a bindable property node and recorders for what a host would see of its
// parameters: values, gesture begin/end, in order.

#include "dvfx/core/HostParam.h"
#include "dvfx/core/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace fwtest
{

class HostParamTestProcessor : public dvfx::PluginProcessor
{
public:
    HostParamTestProcessor() : dvfx::PluginProcessor(112)
    {
        node = juce::ValueTree("node");
        pluginData.appendChild(node, nullptr);
    }

    juce::ValueTree node;

    // The derived class normally captures this after loading its initial state.
    void markInitialStateLoaded() { initStateSnapshot = pluginData.createCopy(); }
    void setLoadingPresetFile(bool loading) { loadingPresetFile = loading; }
    double elapsed() const { return elapsedSeconds.load(); }
    dvfx::HostParam* table(int index) const { return hostParams[(size_t) index]; }

    // What processFloat saw of the node when the block ran.
    std::vector<double> seenInBlock;
    juce::Identifier watched { "gain" };
    void processFloat(juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        seenInBlock.push_back(static_cast<double>(node.getProperty(watched, -1.0)));
    }

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

// Records the host's view: parameter-level listener calls and processor-level listener calls.
struct HostRecorder : juce::AudioProcessorListener
{
    struct Event
    {
        juce::String what; // "value", "begin", "end"
        int index;
        float value;
    };
    std::vector<Event> events;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        events.push_back({ "value", index, value });
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back({ "begin", index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back({ "end", index, 0.0f });
    }

    int count(const juce::String& what, int index = -1) const
    {
        int n = 0;
        for (const auto& e : events)
            if (e.what == what && (index < 0 || e.index == index))
                ++n;
        return n;
    }
};

} // namespace fwtest
