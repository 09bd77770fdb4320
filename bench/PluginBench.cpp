// The whole plug-in as a host drives it: the product processor, stereo, 48 kHz, blocks of 512
// (float processBlock). Entries:
//   plugin/<quality>/b512: ns per sample per channel of processBlock with the default state at each
//     quality (the report adds the share of one core for one stereo 48 kHz stream);
//   plugin/switch/<shaper type|quality>: the worst single block while the host switches the shaper
//     type or the quality every 32 blocks (the clean-switch re-preparation), as a multiple of the
//     median block of the same entry (counter worst_block_x_median) and in microseconds.
// Quality and shaper type are found among the host parameters by name; an entry whose parameter
// the processor does not publish is skipped with a message.

#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fwbench
{
namespace
{

constexpr double rate = 48000.0;
constexpr int block = 512;

juce::AudioProcessorParameter* findParameter(juce::AudioProcessor& p, std::initializer_list<const char*> words)
{
    for (auto* param : p.getParameters())
    {
        const auto name = param->getName(256);
        if (std::all_of(words.begin(), words.end(), [&](const char* w) { return name.containsIgnoreCase(w); }))
            return param;
    }
    return nullptr;
}

struct PluginRunner
{
    PluginRunner()
    {
        processor = std::make_unique<FenwarpAudioProcessor>();
        processor->setPlayConfigDetails(2, 2, rate, block);
        processor->prepareToPlay(rate, block);
        buffer.setSize(2, block);
        for (int i = 0; i < 8 * block; ++i)
            signal.push_back((float) (0.5 * std::sin(2.0 * std::numbers::pi * 220.0 * i / rate)));
    }

    ~PluginRunner() { processor->releaseResources(); }

    void processOne()
    {
        const size_t offset = (size_t) block * (part++ & 7);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n(signal.data() + offset, block, buffer.getWritePointer(ch));
        processor->processBlock(buffer, midi);
    }

    // The processor's timer pass, which a host runs on its message thread (about every 30 ms,
    // three blocks of 512 at 48 kHz): it hands host-parameter changes to the data tree and carries
    // out the clean switch's re-preparation. Called between blocks, outside the timed part.
    void messageThreadPass(int blockIndex)
    {
        if (blockIndex % 3 == 2)
            processor->timerCallback();
    }

    // Sets a choice parameter to entry `index` of `count` as a host does (normalised value).
    static void setChoice(juce::AudioProcessorParameter& param, int index)
    {
        const int steps = std::max(2, param.getNumSteps());
        param.setValueNotifyingHost((float) index / (float) (steps - 1));
    }

    std::unique_ptr<FenwarpAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<float> signal;
    size_t part = 0;
};

void setNsPerSampleChannel(benchmark::State& state)
{
    state.counters["ns_per_sample_ch"] = benchmark::Counter((double) block * 2e-9,
                                                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void pluginAtQuality(benchmark::State& state, int quality)
{
    PluginRunner r;
    auto* param = findParameter(*r.processor, { "quality" });
    if (param == nullptr)
    {
        state.SkipWithError("the processor publishes no quality parameter");
        return;
    }
    PluginRunner::setChoice(*param, quality);
    for (int i = 0; i < 64; ++i) // settles the switch and the smoothing
    {
        r.processOne();
        r.messageThreadPass(i);
    }
    // The host parameter must have reached the processor's setting, and the engines must run at
    // that quality: the latency reported is the one of the quality's oversampling.
    const int applied = (int) r.processor->getParams().getProperty(dvfx::ids::renderquality, -1);
    if (applied != quality)
    {
        state.SkipWithError(("quality " + std::to_string(quality) + " requested, " + std::to_string(applied) + " applied").c_str());
        return;
    }
    state.counters["latency"] = r.processor->getLatencySamples();
    for (auto _ : state)
    {
        r.processOne();
        benchmark::DoNotOptimize(r.buffer.getReadPointer(0));
    }
    setNsPerSampleChannel(state);
}

void pluginDefault(benchmark::State& state)
{
    PluginRunner r;
    for (int i = 0; i < 64; ++i)
        r.processOne();
    for (auto _ : state)
    {
        r.processOne();
        benchmark::DoNotOptimize(r.buffer.getReadPointer(0));
    }
    setNsPerSampleChannel(state);
}

void pluginSwitch(benchmark::State& state, std::initializer_list<const char*> words, const juce::Identifier& property, int entries)
{
    PluginRunner r;
    auto* param = findParameter(*r.processor, words);
    if (param == nullptr)
    {
        state.SkipWithError("the processor publishes no such parameter");
        return;
    }
    std::vector<double> times;
    times.reserve(1 << 16);
    int blockIndex = 0, entry = 0, switchesApplied = 0;
    juce::var lastValue = r.processor->getParams().getProperty(property);
    for (auto _ : state)
    {
        if (++blockIndex % 32 == 0)
            PluginRunner::setChoice(*param, entry = (entry + 1) % entries);
        const auto start = std::chrono::steady_clock::now();
        r.processOne();
        const auto end = std::chrono::steady_clock::now();
        if (times.size() < times.capacity())
            times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        state.PauseTiming();
        r.messageThreadPass(blockIndex);
        const auto now = r.processor->getParams().getProperty(property);
        if (now != lastValue)
            ++switchesApplied;
        lastValue = now;
        state.ResumeTiming();
    }
    if (times.empty())
        return;
    const double worst = *std::max_element(times.begin(), times.end());
    std::nth_element(times.begin(), times.begin() + (long) times.size() / 2, times.end());
    const double median = times[times.size() / 2];
    state.counters["worst_block_us"] = worst;
    state.counters["worst_block_x_median"] = worst / median;
    state.counters["switches_applied"] = switchesApplied; // the setting changed in the processor's tree
}

} // namespace

void registerPluginBenchmarks()
{
    benchmark::RegisterBenchmark("plugin/default/b512", pluginDefault);
    for (int quality : { 2, 1, 0, 3 }) // naive, high, higher, max in the product's choice order
    {
        const char* names[] = { "higher", "high", "naive", "max" };
        benchmark::RegisterBenchmark((std::string("plugin/") + names[quality] + "/b512").c_str(),
                                     [=](benchmark::State& s) { pluginAtQuality(s, quality); });
    }
    benchmark::RegisterBenchmark("plugin/switch/shaper type", [](benchmark::State& s) { pluginSwitch(s, { "shaper", "type" }, dvfx::ids::shapertype, 5); })
        ->Iterations(2048);
    benchmark::RegisterBenchmark("plugin/switch/quality", [](benchmark::State& s) { pluginSwitch(s, { "quality" }, dvfx::ids::renderquality, 4); })->Iterations(2048);
}

} // namespace fwbench
