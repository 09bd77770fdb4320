// Resident memory per instance of the product processor: N instances in this one process (48 kHz,
// stereo, blocks of 512), each prepared and run for one second of a 220 Hz sine with the timer
// pass every three blocks, as a host's message thread runs it.
//   memory/processor/<scene>/instances:<N>: counters rss_per_instance_MiB (resident growth over
//     the N instances divided by N, after one instance created beforehand so that code and shared
//     tables are not counted) and heap_per_instance_MiB (the same for the live heap).
// Scenes: the editor closed; an editor counted open (as the product's editor counts itself) with
// the oscilloscope or the spectrum as the shown display, with the default switches (the output's
// capture, the output's analyzer at 8192) or with all four captures / all four analyzers at the
// largest FFT size. An entry whose read-out published nothing is reported as an error.
// Figures, not timings: the loop runs once. The VST3 wrapper's share is measured by
// fenwarp_plugin_bench (vst3/memory).

#include "bench/ResidentMemory.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "product/processor/OscilloscopeController.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace fwbench
{
namespace
{

namespace ids = dvfx::ids;

constexpr double rate = 48000.0;
constexpr int block = 512;

enum class Scene
{
    editorClosed,
    oscilloscope,
    oscilloscopeFourCaptures,
    spectrum,
    spectrumFourTapsLargest
};

void showDisplays(FenwarpAudioProcessor& p, Scene scene)
{
    if (scene == Scene::editorClosed)
        return;
    auto root = p.getPluginData();
    p.getParams().setProperty(ids::editorsopen, 1, nullptr);
    const bool scope = scene == Scene::oscilloscope || scene == Scene::oscilloscopeFourCaptures;
    p.getParams().setProperty(ids::widescopetab, scope ? 1 : 0, nullptr);

    if (scene == Scene::oscilloscopeFourCaptures)
    {
        auto display = root.getChildWithName(ids::signaldisplay);
        for (const auto& id : { ids::preenabled, ids::postenabled, ids::envenabled, ids::env2enabled })
            display.setProperty(id, true, nullptr);
    }
    if (scene == Scene::spectrumFourTapsLargest)
    {
        auto analyzer = root.getChildWithName(ids::analyzer);
        for (const auto& id : { ids::analyzerpreenabled, ids::analyzerpostenabled, ids::analyzerdynaenabled, ids::analyzerdynbenabled })
            analyzer.setProperty(id, true, nullptr);
        analyzer.setProperty(ids::analyzerresolution, 3, nullptr);
    }
}

std::unique_ptr<FenwarpAudioProcessor> createAndRun(Scene scene)
{
    auto p = std::make_unique<FenwarpAudioProcessor>();
    p->setPlayConfigDetails(2, 2, rate, block);
    p->prepareToPlay(rate, block);
    showDisplays(*p, scene);

    fwbench::runOneSecondOfSine(
        rate, block, [&p](auto& audio, auto& midi) { p->processBlock(audio, midi); },
        [&p](int b) {
            if (b % 3 == 2)
                p->timerCallback();
        });
    return p;
}

// What the scene's read-out must have published; empty when it did.
std::string missingReadOut(FenwarpAudioProcessor& p, Scene scene)
{
    auto root = p.getPluginData();
    switch (scene)
    {
        case Scene::editorClosed: return {};
        case Scene::oscilloscope:
        case Scene::oscilloscopeFourCaptures:
        {
            if (! ((double) root.getChildWithName(ids::signaldisplay).getProperty(ids::timestamp) > 0.0))
                return "the oscilloscope read-out published nothing";
            auto& scope = p.getOscilloscopeController();
            const juce::ScopedLock lock(scope.getLock());
            for (int i = 0; i < dvfx::OscilloscopeController::numCaptures; ++i)
                if (scope.isCaptureEnabled(i) && scope.getPoints(i).empty())
                    return "capture " + std::to_string(i) + " delivered no points";
            return {};
        }
        case Scene::spectrum:
        case Scene::spectrumFourTapsLargest:
        {
            auto analyzer = root.getChildWithName(ids::analyzer);
            for (const auto& id : { ids::anlzdatapre, ids::anlzdatapost })
                if ((scene == Scene::spectrumFourTapsLargest || id == ids::anlzdatapost) && ! analyzer.getChildWithName(id).hasProperty(ids::vd))
                    return id.toString().toStdString() + " was not published";
            return {};
        }
    }
    return {};
}

void memoryPerInstance(benchmark::State& state, Scene scene)
{
    const int n = (int) state.range(0);
    for (auto _ : state)
    {
        returnFreedMemory();
        std::vector<std::unique_ptr<FenwarpAudioProcessor>> instances;
        instances.push_back(createAndRun(scene));
        const double rss1 = residentBytes();
        const double heap1 = heapInUseBytes();
        for (int i = 0; i < n; ++i)
            instances.push_back(createAndRun(scene));
        const double rssN = residentBytes();
        const double heapN = heapInUseBytes();

        const auto missing = missingReadOut(*instances.back(), scene);
        if (! missing.empty())
            state.SkipWithError(missing.c_str());
        state.counters["rss_per_instance_MiB"] = (rssN - rss1) / n / mebibyte;
        state.counters["heap_per_instance_MiB"] = (heapN - heap1) / n / mebibyte;
        for (auto& p : instances)
            p->releaseResources();
    }
}

const bool registered = [] {
    const std::pair<const char*, Scene> scenes[] = {
        { "editor closed", Scene::editorClosed },
        { "oscilloscope read-out", Scene::oscilloscope },
        { "oscilloscope read-out, four captures", Scene::oscilloscopeFourCaptures },
        { "spectrum read-out", Scene::spectrum },
        { "spectrum read-out, four taps at 32768", Scene::spectrumFourTapsLargest },
    };
    for (const auto& [name, scene] : scenes)
        benchmark::RegisterBenchmark((std::string("memory/processor/") + name).c_str(),
                                     [s = scene](benchmark::State& state) { memoryPerInstance(state, s); })
            ->ArgName("instances")
            ->Arg(10)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
} // namespace fwbench
