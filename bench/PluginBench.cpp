// The whole plug-in as a host drives it: the product processor, stereo, 48 kHz, blocks of 512
// (float processBlock). Entries:
//   plugin/<quality>/b512: ns per sample per channel of processBlock with the default state at each
//     quality (the report adds the share of one core for one stereo 48 kHz stream);
//   plugin/<quality>/b512/bands+lfo rules[/analyzer read-out]: the same with the three filter bands
//     on and two modulation rules from the LFOs (LFO A to the shaper's first modulation input, LFO
//     B to band A's frequency); editor closed, or an editor counted open so that the timer pass
//     reads the analyzer out (timer pass run between blocks, outside the timed part; its mean cost
//     is the counter timer_pass_us);
//   plugin/<quality>/b512/every parameter automated: the default state with the host changing every
//     parameter before every block, as a host plays automation lanes of all of them (the
//     continuous ones move along slow sines, the stepped ones are sent their value again, which
//     changes nothing: a switch automated every block would hold the output on the dry path); the
//     host's calls are timed with the block, the timer pass that writes the changes into the data
//     tree is timed apart (timer_pass_us);
//   plugin/switch/<shaper type|quality>[/offline]: the worst single block while the host switches
//     the shaper type or the quality every 32 blocks (the clean-switch re-preparation), as a
//     multiple of the median block of the same entry (counter worst_block_x_median) and in
//     microseconds, both of wall-clock time and of the thread's CPU time (cpu_*: without the time
//     the thread spent descheduled on a loaded machine). worst_block_after_switch is the block,
//     counted from the host's change, that was worst. A cost of the switch itself recurs at the
//     same block of every switch, a block slowed by the machine's load does not:
//     cpu_worst_position_median_x is the largest median (over the switches) of the k-th block
//     after the change, over the median block. The re-preparation runs inside the block in which
//     the fade to the dry path ends, in real time as offline (the timer pass, timed apart as
//     timer_worst_us, only takes the change into the tree). reprepare_*_us: CPU time of the block
//     (or timer pass) that served the switch.
// Quality and shaper type are found among the host parameters by name; an entry whose parameter
// the processor does not publish is skipped with a message.

#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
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

// CPU time of the calling thread in microseconds.
double threadMicros() noexcept
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e6 + (double) t.tv_nsec * 1e-3;
}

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

    // The three filter bands on (6 dB, so that they do filter) and two modulation rules from the
    // LFOs: LFO A to the first modulation input of the default engine, LFO B to band A's frequency.
    void addBandsAndLfoRules()
    {
        auto root = processor->getPluginData();
        auto filters = root.getChildWithName(dvfx::ids::filters);
        for (int b = 0; b < filters.getNumChildren(); ++b)
        {
            filters.getChild(b).setProperty(dvfx::ids::gain, 6.0, nullptr);
            filters.getChild(b).setProperty(dvfx::ids::enabled, true, nullptr);
        }
        // Engine node per shaper type, in the product's choice order.
        const int engineIds[] = { FenwarpAudioProcessor::harmonicId, FenwarpAudioProcessor::tubeId, FenwarpAudioProcessor::saturationId,
                                  FenwarpAudioProcessor::stepsId, FenwarpAudioProcessor::wavefoldId };
        const int type = juce::jlimit(0, 4, (int) processor->getParams().getProperty(dvfx::ids::shapertype, 0));
        const std::pair<int, int> rules[] = { { FenwarpAudioProcessor::lfoAId * 256, engineIds[type] * 256 + 2 },
                                              { FenwarpAudioProcessor::lfoBId * 256, FenwarpAudioProcessor::bandAId * 256 + 2 } };
        auto list = root.getChildWithName(dvfx::ids::cablelist);
        for (const auto& [source, target] : rules)
        {
            juce::ValueTree rule(dvfx::ids::cable);
            rule.setProperty(dvfx::ids::enabled, true, nullptr);
            rule.setProperty(dvfx::ids::source, source, nullptr);
            rule.setProperty(dvfx::ids::target, target, nullptr);
            rule.setProperty(dvfx::ids::amp, 50.0, nullptr);
            list.appendChild(rule, nullptr);
        }
    }

    // Counts an editor as open, as the product's editor does: the timer pass then publishes the
    // displays (the analyzer, the wide scope area's default tab).
    void openEditor()
    {
        processor->getParams().setProperty(dvfx::ids::editorsopen, 1, nullptr);
        processor->getParams().setProperty(dvfx::ids::widescopetab, 0, nullptr);
    }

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

enum class Scene
{
    defaultState,
    bandsAndRules,
    bandsRulesAndAnalyzer,
    everyParameterAutomated
};

// A host's automation of every parameter: before each block each one is sent a value, a slow
// sine of its own for a continuous parameter, its present value again for a stepped one. The
// bypass is left alone.
struct Automation
{
    explicit Automation(juce::AudioProcessor& p)
    {
        for (auto* param : p.getParameters())
            if (param->getName(256) != "Bypass" && ! param->getName(256).startsWith("MIDI CC"))
            {
                const int steps = param->getNumSteps();
                parameters.push_back({ param, steps > 1 && steps < 100000, param->getValue() });
            }
    }

    void beforeBlock()
    {
        ++blockIndex;
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            auto& a = parameters[i];
            a.param->setValue(a.stepped ? a.held
                                        : (float) (0.5 + 0.4 * std::sin(0.02 * blockIndex + 0.7 * (double) i)));
        }
    }

    struct Lane
    {
        juce::AudioProcessorParameter* param;
        bool stepped;
        float held;
    };
    std::vector<Lane> parameters;
    int blockIndex = 0;
};

void pluginAtQuality(benchmark::State& state, int quality, Scene scene)
{
    PluginRunner r;
    auto* param = findParameter(*r.processor, { "quality" });
    if (param == nullptr)
    {
        state.SkipWithError("the processor publishes no quality parameter");
        return;
    }
    if (scene != Scene::defaultState)
        r.addBandsAndLfoRules();
    if (scene == Scene::bandsRulesAndAnalyzer)
        r.openEditor();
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
    if (scene != Scene::defaultState && r.processor->getPluginData().getChildWithName(dvfx::ids::cablelist).getNumChildren() != 2)
    {
        state.SkipWithError("the modulation rules were not kept");
        return;
    }
    state.counters["latency"] = r.processor->getLatencySamples();
    std::unique_ptr<Automation> automation;
    if (scene == Scene::everyParameterAutomated)
    {
        automation = std::make_unique<Automation>(*r.processor);
        state.counters["parameters_automated"] = (double) automation->parameters.size();
    }
    int blockIndex = 0, passes = 0;
    double timerSum = 0.0, hostCallsSum = 0.0;
    for (auto _ : state)
    {
        if (automation != nullptr)
        {
            const double start = threadMicros();
            automation->beforeBlock();
            hostCallsSum += threadMicros() - start;
        }
        r.processOne();
        benchmark::DoNotOptimize(r.buffer.getReadPointer(0));
        state.PauseTiming();
        const double start = threadMicros();
        r.messageThreadPass(blockIndex);
        if (blockIndex++ % 3 == 2)
        {
            timerSum += threadMicros() - start;
            ++passes;
        }
        state.ResumeTiming();
    }
    setNsPerSampleChannel(state);
    state.counters["timer_pass_us"] = passes > 0 ? timerSum / passes : 0.0;
    if (automation != nullptr) // the host's calls alone: what each change costs where it enters
        state.counters["host_calls_us"] = hostCallsSum / (double) std::max<benchmark::IterationCount>(1, state.iterations());
    if (scene == Scene::bandsRulesAndAnalyzer)
    {
        // The read-out really ran: the output analyzer's spectrum was published.
        const auto spectrum = r.processor->getPluginData().getChildWithName(dvfx::ids::analyzer).getChildWithName(dvfx::ids::anlzdatapost);
        if (! spectrum.hasProperty(dvfx::ids::vd))
            state.SkipWithError("the analyzer read-out published nothing");
    }
}

void pluginDefault(benchmark::State& state)
{
    PluginRunner r;
    for (int i = 0; i < 64; ++i) // with the timer passes a host runs meanwhile (no editor open)
    {
        r.processOne();
        r.messageThreadPass(i);
    }
    for (auto _ : state)
    {
        r.processOne();
        benchmark::DoNotOptimize(r.buffer.getReadPointer(0));
    }
    setNsPerSampleChannel(state);
}

void pluginSwitch(benchmark::State& state, std::initializer_list<const char*> words, const juce::Identifier& property, int entries,
                  bool offline)
{
    PluginRunner r;
    r.processor->setNonRealtime(offline);
    auto* param = findParameter(*r.processor, words);
    if (param == nullptr)
    {
        state.SkipWithError("the processor publishes no such parameter");
        return;
    }
    struct Block
    {
        double wall, cpu;
        int sinceSwitch;
    };
    std::vector<Block> blocks;
    blocks.reserve(1 << 16);
    // CPU time of each re-preparation: the block (offline) or the timer pass (real time) in which
    // the pending clean switch was served.
    std::vector<double> reprepares;
    reprepares.reserve(1 << 12);
    int blockIndex = 0, entry = 0, switchesApplied = 0, sinceSwitch = 0;
    double worstTimer = 0.0;
    juce::var lastValue = r.processor->getParams().getProperty(property);
    for (auto _ : state)
    {
        if (++blockIndex % 32 == 0)
        {
            PluginRunner::setChoice(*param, entry = (entry + 1) % entries);
            sinceSwitch = 0;
        }
        bool pending = r.processor->isCleanSwitchPending();
        const double cpuStart = threadMicros();
        const auto start = std::chrono::steady_clock::now();
        r.processOne();
        const auto end = std::chrono::steady_clock::now();
        const double cpu = threadMicros() - cpuStart;
        if (pending && ! r.processor->isCleanSwitchPending())
            reprepares.push_back(cpu);
        if (blocks.size() < blocks.capacity())
            blocks.push_back({ std::chrono::duration<double, std::micro>(end - start).count(), cpu, sinceSwitch });
        ++sinceSwitch;
        state.PauseTiming();
        pending = r.processor->isCleanSwitchPending();
        const double timerStart = threadMicros();
        r.messageThreadPass(blockIndex);
        const double timer = threadMicros() - timerStart;
        worstTimer = std::max(worstTimer, timer);
        if (pending && ! r.processor->isCleanSwitchPending())
            reprepares.push_back(timer);
        const auto now = r.processor->getParams().getProperty(property);
        if (now != lastValue)
            ++switchesApplied;
        lastValue = now;
        state.ResumeTiming();
    }
    if (blocks.empty())
        return;
    const auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const auto report = [&](double Block::*time, const std::string& prefix) {
        const auto worst = std::max_element(blocks.begin(), blocks.end(), [time](const Block& a, const Block& b) { return a.*time < b.*time; });
        std::vector<double> all;
        all.reserve(blocks.size());
        for (const auto& b : blocks)
            all.push_back(b.*time);
        const double typical = median(all);
        state.counters[prefix + "worst_block_us"] = (*worst).*time;
        state.counters[prefix + "worst_block_x_median"] = (*worst).*time / typical;
        state.counters[prefix + "worst_block_after_switch"] = worst->sinceSwitch;
        return typical;
    };
    report(&Block::wall, "");
    const double typicalCpu = report(&Block::cpu, "cpu_");
    // A cost the switch itself adds shows in every switch at the same block; a block that the
    // machine's load happened to slow down does not. Median over the switches of each block after
    // the change, and the worst of those medians.
    double worstPosition = 0.0;
    int worstAt = 0;
    for (int k = 0; k < 32; ++k)
    {
        std::vector<double> at;
        for (const auto& b : blocks)
            if (b.sinceSwitch == k)
                at.push_back(b.cpu);
        if (const double m = median(at); m > worstPosition)
        {
            worstPosition = m;
            worstAt = k;
        }
    }
    state.counters["cpu_worst_position_median_x"] = worstPosition / typicalCpu;
    state.counters["cpu_worst_position"] = worstAt;
    state.counters["reprepare_median_us"] = median(reprepares);
    state.counters["reprepare_worst_us"] = reprepares.empty() ? 0.0 : *std::max_element(reprepares.begin(), reprepares.end());
    state.counters["cpu_median_block_us"] = typicalCpu;
    state.counters["timer_worst_us"] = worstTimer;
    state.counters["switches_applied"] = switchesApplied; // the setting changed in the processor's tree
}

} // namespace

void registerPluginBenchmarks()
{
    benchmark::RegisterBenchmark("plugin/default/b512", pluginDefault);
    const char* names[] = { "higher", "high", "naive", "max" };
    const std::pair<Scene, const char*> scenes[] = { { Scene::defaultState, "" },
                                                     { Scene::bandsAndRules, "/bands+lfo rules" },
                                                     { Scene::bandsRulesAndAnalyzer, "/bands+lfo rules/analyzer read-out" },
                                                     { Scene::everyParameterAutomated, "/every parameter automated" } };
    for (const auto& [scene, suffix] : scenes)
        for (int quality : { 2, 1, 0, 3 }) // naive, high, higher, max in the product's choice order
            benchmark::RegisterBenchmark((std::string("plugin/") + names[quality] + "/b512" + suffix).c_str(),
                                         [=](benchmark::State& s) { pluginAtQuality(s, quality, scene); });
    for (bool offline : { false, true })
    {
        const std::string mode = offline ? "/offline" : "";
        benchmark::RegisterBenchmark(("plugin/switch/shaper type" + mode).c_str(), [=](benchmark::State& s) {
            pluginSwitch(s, { "shaper", "type" }, dvfx::ids::shapertype, 5, offline);
        })->Iterations(2048);
        benchmark::RegisterBenchmark(("plugin/switch/quality" + mode).c_str(), [=](benchmark::State& s) {
            pluginSwitch(s, { "quality" }, dvfx::ids::renderquality, 4, offline);
        })->Iterations(2048);
    }
}

} // namespace fwbench
