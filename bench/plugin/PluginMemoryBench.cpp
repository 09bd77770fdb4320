// Resident memory per instance of the built VST3: N instances loaded into this one process through
// JUCE's VST3 hosting (48 kHz, stereo, blocks of 512), each prepared and run for one second of a
// 220 Hz sine while the message loop runs the plug-ins' timers.
//   vst3/memory/<scene>/instances:<N>: counters rss_per_instance_MiB (resident growth over the N
//     instances, divided by N, after one instance loaded beforehand so that the module's code and
//     shared data are not counted), heap_per_instance_MiB (the same for the live heap),
//     first_instance_MiB (the resident growth of that first instance, module included).
// Scenes: no editor; every instance's editor open in a window of its own, as a host shows it, so
// that its display read-out runs: the default display (the spectrum), or the oscilloscope with all
// four captures switched on (set in the state restored before the editor opens). These figures
// hold the editors' own memory too; they need a display with a window manager (run through
// tests/support/run-with-display.sh) and report an error without one.
// Figures, not timings: the loop runs once.
//
// The processor-level share of each read-out is measured by fenwarp_bench (memory/processor/...).

#include "bench/ResidentMemory.h"
#include "fenwarp-host/EditorWindow.h"
#include "fenwarp-host/PluginHost.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 512;

enum class Scene
{
    noEditor,
    editorDefaultDisplay,
    editorFourCaptures
};

// The first tree of the given type at or below `tree`.
juce::ValueTree findTree(const juce::ValueTree& tree, const juce::Identifier& type)
{
    if (tree.hasType(type))
        return tree;
    for (const auto& child : tree)
        if (auto found = findTree(child, type); found.isValid())
            return found;
    return {};
}

// The plug-in's state with the oscilloscope as the shown display and every capture switched on,
// in the form the plug-in wrote it (binary or XML); empty when the chunk is neither.
juce::MemoryBlock withFourCapturesShown(const juce::MemoryBlock& chunk)
{
    const bool binary = ! (chunk.getSize() >= 5 && std::memcmp(chunk.getData(), "<?xml", 5) == 0);
    juce::ValueTree tree;
    if (binary)
        tree = juce::ValueTree::readFromData(chunk.getData(), chunk.getSize());
    else if (auto xml = juce::parseXML(chunk.toString()))
        tree = juce::ValueTree::fromXml(*xml);
    auto params = findTree(tree, "params");
    auto display = findTree(tree, "signaldisplay");
    if (! params.isValid() || ! display.isValid())
        return {};
    params.setProperty("widescopetab", 1, nullptr);
    for (const char* id : { "preenabled", "postenabled", "envenabled", "env2enabled" })
        display.setProperty(id, true, nullptr);

    juce::MemoryBlock out;
    juce::MemoryOutputStream stream(out, false);
    if (binary)
        tree.writeToStream(stream);
    else if (auto xml = tree.createXml())
        xml->writeTo(stream, {});
    stream.flush();
    return out;
}

// One loaded instance, with its editor window while the scene shows editors.
struct Loaded
{
    std::unique_ptr<fwhost::PluginHost> host;
    std::unique_ptr<fwhost::EditorWindow> editor;
};

Loaded loadAndRun(benchmark::State& state, Scene scene)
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
    if (scene == Scene::editorFourCaptures)
    {
        const auto chunk = withFourCapturesShown(host->getPluginChunk());
        const auto refused = chunk.isEmpty() ? juce::String("the state chunk could not be read") : host->setPluginChunk(chunk);
        if (refused.isNotEmpty())
        {
            state.SkipWithError(refused.toRawUTF8());
            return loaded;
        }
    }
    if (scene != Scene::noEditor)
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

void instances(benchmark::State& state, Scene scene)
{
    if (scene != Scene::noEditor && ! fwhost::hasDisplay())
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
        loaded.push_back(loadAndRun(state, scene));
        if (loaded.back().host == nullptr)
            return;
        fwhost::PluginHost::pumpMessages(50);
        const double rss1 = fwbench::residentBytes();
        const double heap1 = fwbench::heapInUseBytes();

        for (int i = 0; i < n; ++i)
            loaded.push_back(loadAndRun(state, scene));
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

BENCHMARK_CAPTURE(instances, closed, Scene::noEditor)
    ->Name("vst3/memory/no editor")->ArgName("instances")->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(instances, open, Scene::editorDefaultDisplay)
    ->Name("vst3/memory/editors open, spectrum read-out")->ArgName("instances")->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(instances, scope, Scene::editorFourCaptures)
    ->Name("vst3/memory/editors open, oscilloscope read-out, four captures")->ArgName("instances")->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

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
