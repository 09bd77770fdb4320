// Cost of the processor's block path (sanitising, routing, bypass state machine) around a
// pass-through wet path, against copying the same block, and of the sample sanitiser against a
// plain classification loop.

#include "dvfx/core/PluginProcessor.h"
#include "dvfx/core/SampleSanitiser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{

void fill(std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * std::sin(0.01f * (float) i);
}

void BM_BlockPath_CopyBaseline(benchmark::State& state)
{
    const int n = (int) state.range(0);
    juce::AudioBuffer<float> source(2, n), block(2, n);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < n; ++k)
            source.setSample(c, k, 0.5f * std::sin(0.01f * (float) k));
    for (auto _ : state)
    {
        // Source and block have the same size, so the copy finds its storage ready and the loop
        // times only the copying.
        block.makeCopyOf(source, true);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    // Counts frames, not samples per channel: 512 per iteration for two channels. The processor
    // benchmark counts the same way, so their difference per item is the cost of the block path.
    state.SetItemsProcessed((int64_t) state.iterations() * n);
}
BENCHMARK(BM_BlockPath_CopyBaseline)->Arg(512);

// Overrides just enough to make a processor that can be constructed and run; the block path under
// test comes from the base class.
class PassThroughProcessor : public dvfx::PluginProcessor
{
public:
    PassThroughProcessor() : dvfx::PluginProcessor(112)
    {
        bypassParameter = new juce::AudioParameterBool(juce::ParameterID("benchbypass", 1), "Bench Bypass", false);
        // addParameter hands ownership to the processor, so the raw pointer is only a reference
        // and must not be deleted here. The parameter starts as false, so the bypass is off during
        // the run.
        addParameter(bypassParameter);
    }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    juce::AudioParameterBool* bypassParameter = nullptr;
};

// The full block path per host block: copy in, process, as a host would.
void BM_BlockPath_Processor(benchmark::State& state)
{
    // Keep the benchmark away from the user's settings.
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("fenwarp-bench-", "");
    // The folder is made and the variable set before the processor is constructed, so that its
    // constructor already sees the new location.
    folder.createDirectory();
    ::setenv("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    {
        // The inner scope destroys the processor before the folder is deleted below.
        const int n = (int) state.range(0);
        PassThroughProcessor processor;
        processor.setLatencySamples((int) state.range(1));
        processor.prepareToPlay(48000.0, n);
        juce::AudioBuffer<float> source(2, n), block(2, n);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < n; ++k)
                source.setSample(c, k, 0.5f * std::sin(0.01f * (float) k));
        juce::MidiBuffer midi;
        for (auto _ : state)
        {
            // processBlock overwrites the block, so each iteration starts from a fresh copy. The
            // baseline does the same copy, and it cancels out in the comparison.
            block.makeCopyOf(source, true);
            processor.processBlock(block, midi);
            benchmark::DoNotOptimize(block.getReadPointer(0));
        }
        state.SetItemsProcessed((int64_t) state.iterations() * n);
    }
    folder.deleteRecursively();
}
// The second argument is the latency in samples, so the pair shows what a reported latency of 150
// adds to the block path.
BENCHMARK(BM_BlockPath_Processor)->Args({ 512, 0 })->Args({ 512, 150 });

void BM_Sanitiser_Vector(benchmark::State& state)
{
    std::vector<float> samples((size_t) state.range(0));
    fill(samples);
    for (auto _ : state)
    {
        // Works in place without a refill: the input stays within 0.5, far inside the limit of
        // 1000, so it is the cost on ordinary audio that gets timed.
        dvfx::sanitiseSamples(samples.data(), (int) samples.size(), 1000.0f);
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetItemsProcessed((int64_t) state.iterations() * state.range(0));
}
BENCHMARK(BM_Sanitiser_Vector)->Arg(512);

void BM_Sanitiser_ClassifyLoopBaseline(benchmark::State& state)
{
    std::vector<float> samples((size_t) state.range(0));
    fill(samples);
    for (auto _ : state)
    {
        // isnormal is false for zero, denormals, infinities and NaN, which all become 0; the rest
        // is clamped, so 2000 gives 1000 and 0.5 stays. The classification has to come first,
        // since clamping alone would turn an infinity into 1000.
        for (auto& x : samples)
            x = std::isnormal(x) ? std::min(1000.0f, std::max(-1000.0f, x)) : 0.0f;
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetItemsProcessed((int64_t) state.iterations() * state.range(0));
}
BENCHMARK(BM_Sanitiser_ClassifyLoopBaseline)->Arg(512);

} // namespace
