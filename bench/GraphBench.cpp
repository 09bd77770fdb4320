// Cost of the processing graph and the parameter-event splitter: a chain of stereo gain nodes
// between the graph input and output, rendered block by block, against the plain per-sample
// multiply the chain amounts to.

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/GainNodes.h"
#include "dvfx/dsp/Lfo.h"
#include "tests/core/GraphTestNodes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

// Shared by both benchmarks, so the graph and the plain loop apply the same number of gain stages.
constexpr int chainLength = 16;

void BM_Graph_GainChain(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool modulated = state.range(1) != 0;
    graphtest::Owner owner(true);
    AudioProcessorGraphTS graph(&owner, 48000.0);

    // Ids 1 and 2 are the graph's input and output; the gains take 100 to 115, each fed by the
    // node before it on both channels.
    uint32_t previous = 1;
    for (uint32_t k = 0; k < chainLength; ++k)
    {
        const uint32_t id = 100 + k;
        auto* gain = new dvfx::AudioGainProc(&graph);
        graph.addNode(gain, id);
        gain->setParameter(0, -0.1);
        for (int ch = 0; ch < 2; ++ch)
            graph.addConnection(previous, ch, id, ch);
        previous = id;
    }
    if (modulated)
    {
        // One LFO modulating every gain: every node then splits its blocks at control-rate events.
        graph.addNode(new dvfx::LfoProc(&graph), 50);
        // Output 0 of the LFO goes to input 2 of each gain, after the audio inputs 0 and 1.
        for (uint32_t k = 0; k < chainLength; ++k)
            graph.addConnection(50, 0, 100 + k, 2, 0.01);
    }
    for (int ch = 0; ch < 2; ++ch)
        graph.addConnection(previous, ch, 2, ch);

    graph.setRateAndBufferSizeDetails(48000.0, n);
    graph.prepareToPlay(48000.0, n);
    graph.commitConnectedPins();

    juce::AudioBuffer<double> buffer(4, n);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // The graph renders in place, so the input must be written again for each block; otherwise
        // the level would drop by a further 16 x 0.1 = 1.6 dB per iteration.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.25, n);
        graph.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    // An item is one stereo frame through the whole chain, counted the same way in the baseline.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
// Arguments are the block size and whether the LFO is connected.
BENCHMARK(BM_Graph_GainChain)->Args({ 64, 0 })->Args({ 512, 0 })->Args({ 512, 1 });

void BM_Baseline_MultiplyChain(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<double> left(n), right(n);
    for (auto _ : state)
    {
        std::fill(left.begin(), left.end(), 0.25);
        std::fill(right.begin(), right.end(), 0.25);
        // Each stage runs over the whole block before the next, as the nodes do.
        for (int k = 0; k < chainLength; ++k)
            for (size_t i = 0; i < n; ++i)
            {
                // 0.98855 is -0.1 dB as a factor: 10^(-0.1 / 20).
                left[i] *= 0.98855;
                right[i] *= 0.98855;
            }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_Baseline_MultiplyChain)->Arg(64)->Arg(512);

} // namespace
