// The product processor's block time, plain and while the shaper engine is switched (the switch
// re-prepares the graph on the audio thread while the output is held on the dry path). Reported
// as counters: the mean block time of steady processing and the worst block of a switch, both in
// microseconds, and their ratio.

#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

double blockMicros(FenwarpAudioProcessor& processor, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    const auto start = std::chrono::steady_clock::now();
    processor.processBlock(block, midi);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void BM_Product_BlockTimeAroundShaperSwitch(benchmark::State& state)
{
    FenwarpAudioProcessor processor;
    processor.setPlayConfigDetails(2, 2, rate, blockSize);
    processor.prepareToPlay(rate, blockSize);

    juce::AudioBuffer<float> block(4, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const auto fill = [&] {
        for (int k = 0; k < blockSize; ++k, phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / rate)
            for (int c = 0; c < 4; ++c)
                block.setSample(c, k, (float) (0.5 * std::sin(phase)));
    };

    double steadySum = 0.0, worstSwitch = 0.0;
    int64_t steadyBlocks = 0;
    int type = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < 50; ++b)
        {
            fill();
            steadySum += blockMicros(processor, block, midi);
            ++steadyBlocks;
        }
        type = (type + 1) % 5;
        processor.getParams().setProperty(dvfx::ids::shapertype, type, nullptr);
        for (int b = 0; b < 50; ++b)
        {
            fill();
            worstSwitch = std::max(worstSwitch, blockMicros(processor, block, midi));
        }
    }
    const double mean = steadySum / (double) std::max<int64_t>(1, steadyBlocks);
    state.counters["steady_mean_us"] = mean;
    state.counters["switch_worst_us"] = worstSwitch;
    state.counters["worst_over_mean"] = worstSwitch / std::max(1e-9, mean);
}
BENCHMARK(BM_Product_BlockTimeAroundShaperSwitch)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
