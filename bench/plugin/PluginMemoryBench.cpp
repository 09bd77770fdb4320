// Resident memory per instance of the built VST3: N instances loaded into this one process through
// JUCE's VST3 hosting (48 kHz, stereo, blocks of 512, no editor), each prepared and run for one
// second of a 220 Hz sine while the message loop runs the plug-ins' timers.
//   vst3/memory/instances:<N>: counters rss_per_instance_MiB (resident growth over the N instances,
//     divided by N, after one instance loaded beforehand so that the module's code and shared data
//     are not counted), heap_per_instance_MiB (the same for the live heap), first_instance_MiB (the
//     resident growth of that first instance, module included).
// Figures, not timings: the loop runs once.
//
// The display read-outs need an open editor; their memory is measured on the processor itself by
// fenwarp_bench (memory/processor/...), where an editor can be counted open.

#include "bench/ResidentMemory.h"
#include "fenwarp-host/PluginHost.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 512;

std::unique_ptr<fwhost::PluginHost> loadAndRun(benchmark::State& state)
{
    auto host = std::make_unique<fwhost::PluginHost>();
    fwhost::PluginHost::Options options;
    options.sampleRate = rate;
    options.blockSize = block;
    // The bundle: the binary lies in <bundle>/Contents/<architecture>/.
    const auto bundle = juce::File(FENWARP_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    const auto error = host->load(bundle, options);
    if (error.isNotEmpty())
    {
        state.SkipWithError(error.toRawUTF8());
        return nullptr;
    }

    fwbench::runOneSecondOfSine(
        rate, block, [&host](auto& audio, auto& midi) { host->processBlock(audio, midi); },
        [](int b) {
            if (b % 8 == 7)
                fwhost::PluginHost::pumpMessages(1);
        });
    return host;
}

void instances(benchmark::State& state)
{
    const int n = (int) state.range(0);
    for (auto _ : state)
    {
        fwbench::returnFreedMemory();
        const double rss0 = fwbench::residentBytes();
        std::vector<std::unique_ptr<fwhost::PluginHost>> hosts;
        hosts.push_back(loadAndRun(state));
        if (hosts.back() == nullptr)
            return;
        fwhost::PluginHost::pumpMessages(50);
        const double rss1 = fwbench::residentBytes();
        const double heap1 = fwbench::heapInUseBytes();

        for (int i = 0; i < n; ++i)
            hosts.push_back(loadAndRun(state));
        fwhost::PluginHost::pumpMessages(50);
        const double rssN = fwbench::residentBytes();
        const double heapN = fwbench::heapInUseBytes();

        state.counters["first_instance_MiB"] = (rss1 - rss0) / fwbench::mebibyte;
        state.counters["rss_per_instance_MiB"] = (rssN - rss1) / n / fwbench::mebibyte;
        state.counters["heap_per_instance_MiB"] = (heapN - heap1) / n / fwbench::mebibyte;
        hosts.clear();
    }
}

} // namespace

BENCHMARK(instances)->Name("vst3/memory")->ArgName("instances")->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
