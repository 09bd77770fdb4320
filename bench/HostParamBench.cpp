// Cost of the host-parameter path: recording one host change (what the audio thread pays per
// automated parameter and block) and draining a full table into the data tree (timer pass).
// Compare against BM_Baseline_TanhLoop/64 of the same run.

#include "dvfx/core/HostParam.h"
#include "dvfx/core/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{

class BenchProcessor : public dvfx::PluginProcessor
{
public:
    BenchProcessor() : dvfx::PluginProcessor(112)
    {
        node = juce::ValueTree("node");
        pluginData.appendChild(node, nullptr);
        for (int i = 0; i < 112; ++i)
            bound.push_back(addHostParam(node, juce::Identifier("p" + juce::String(i)), &range, "P", "P", i));
        stopTimer();
    }

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    juce::ValueTree node;
    dvfx::ParameterRange range { { 0.0f, 10.0f }, {} };
    std::vector<dvfx::HostParam*> bound;
};

// One host change of one parameter, already queued (the common case within a block).
void BM_HostParam_RecordChange(benchmark::State& state)
{
    BenchProcessor processor;
    auto* param = processor.bound[57];
    float v = 0.0f;
    for (auto _ : state)
    {
        v = v > 0.99f ? 0.0f : v + 0.01f;
        param->setValue(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostParam_RecordChange);

// Every parameter of the table changed by the host, then one timer pass.
void BM_HostParam_DrainFullTable(benchmark::State& state)
{
    BenchProcessor processor;
    float v = 0.0f;
    for (auto _ : state)
    {
        v = v > 0.99f ? 0.0f : v + 0.01f;
        for (auto* param : processor.bound)
            param->setValue(v);
        processor.timerCallback();
    }
    state.SetItemsProcessed(state.iterations() * 112);
}
BENCHMARK(BM_HostParam_DrainFullTable);

} // namespace
