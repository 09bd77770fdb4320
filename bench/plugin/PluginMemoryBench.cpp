// Resident memory per instance of the built VST3: N instances loaded into this one process through
// JUCE's VST3 hosting (48 kHz, stereo, blocks of 512), each prepared and run for one second of a
// 220 Hz sine while the message loop runs the plug-ins' timers.
//   vst3/memory/<scene>/instances:<N>: counters rss_per_instance_MiB (resident growth over the N
//     instances, divided by N, after one instance loaded beforehand so that the module's code and
//     shared data are not counted), heap_per_instance_MiB (the same for the live heap),
//     first_instance_MiB (the resident growth of that first instance, module included).
// Scenes: no editor; every instance's editor open in a window of its own, as a host shows it, so
// that its display read-out runs (the default display, the spectrum). That figure holds the
// editors' own memory too; it needs a display with a window manager (run it through
// tests/support/run-with-display.sh) and reports an error without one.
// Figures, not timings: the loop runs once.
//
// The processor-level share of each read-out is measured by fenwarp_bench (memory/processor/...).

#include "bench/ResidentMemory.h"
#include "fenwarp-host/EditorWindow.h"
#include "fenwarp-host/PluginHost.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 512;

// One loaded instance, with its editor window while the scene shows editors.
struct Loaded
{
    std::unique_ptr<fwhost::PluginHost> host;
    std::unique_ptr<fwhost::EditorWindow> editor;
};

Loaded loadAndRun(benchmark::State& state, bool withEditor)
{
    Loaded loaded;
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
        return loaded;
    }
    if (withEditor)
        loaded.editor = std::make_unique<fwhost::EditorWindow>(*host->getInstance());

    fwbench::runOneSecondOfSine(
        rate, block, [&host](auto& audio, auto& midi) { host->processBlock(audio, midi); },
        [](int b) {
            if (b % 8 == 7)
                fwhost::PluginHost::pumpMessages(1);
        });
    loaded.host = std::move(host);
    return loaded;
}

void instances(benchmark::State& state, bool withEditor)
{
    if (withEditor && ! fwhost::hasDisplay())
    {
        state.SkipWithError("no display to open the editors on (run through tests/support/run-with-display.sh)");
        return;
    }
    const int n = (int) state.range(0);
    for (auto _ : state)
    {
        fwbench::returnFreedMemory();
        const double rss0 = fwbench::residentBytes();
        std::vector<Loaded> loaded;
        loaded.push_back(loadAndRun(state, withEditor));
        if (loaded.back().host == nullptr)
            return;
        fwhost::PluginHost::pumpMessages(50);
        const double rss1 = fwbench::residentBytes();
        const double heap1 = fwbench::heapInUseBytes();

        for (int i = 0; i < n; ++i)
            loaded.push_back(loadAndRun(state, withEditor));
        fwhost::PluginHost::pumpMessages(50);
        const double rssN = fwbench::residentBytes();
        const double heapN = fwbench::heapInUseBytes();

        state.counters["first_instance_MiB"] = (rss1 - rss0) / fwbench::mebibyte;
        state.counters["rss_per_instance_MiB"] = (rssN - rss1) / n / fwbench::mebibyte;
        state.counters["heap_per_instance_MiB"] = (heapN - heap1) / n / fwbench::mebibyte;
        // Editors close before their instances go.
        for (auto& l : loaded)
            l.editor.reset();
        loaded.clear();
    }
}

} // namespace

BENCHMARK_CAPTURE(instances, closed, false)->Name("vst3/memory/no editor")->ArgName("instances")->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(instances, open, true)->Name("vst3/memory/editors open, display read-out running")->ArgName("instances")->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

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
