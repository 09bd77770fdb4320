// The product processor's block time, plain and while the shaper engine or the quality is switched
// (the clean switch: the output fades to the dry path, the routing is rebuilt and the graph
// re-prepared, then the output fades back in). The timer pass runs between blocks every 5 blocks
// (about 27 ms at 256 samples and 48 kHz), as the message thread does. Reported as counters: the
// mean block time of steady processing, the worst block of a switch and their ratio, the worst
// steady block over the mean (the spread without a switch), and the worst timer pass during a
// switch. Times are the thread's CPU time in microseconds, all measured in the same run.

#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int timerEveryBlocks = 5;

// CPU time of the calling thread in microseconds: a block's own cost, without the time the thread
// spent descheduled on a loaded machine (which would decide a worst case of wall-clock times).
double threadMicros() noexcept
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e6 + (double) t.tv_nsec * 1e-3;
}

template <typename Fn>
double micros(Fn&& fn)
{
    const double start = threadMicros();
    fn();
    return threadMicros() - start;
}

// One switch of `property` per iteration, cycling through `choices` values.
void runSwitchBenchmark(benchmark::State& state, const juce::Identifier& property, int choices)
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
    int blockCount = 0;
    double worstTimer = 0.0;
    const auto run = [&](double& time, bool inSwitch) {
        fill();
        time = micros([&] { processor.processBlock(block, midi); });
        if (++blockCount % timerEveryBlocks == 0)
        {
            const double timer = micros([&] { processor.periodicUpdate(); });
            if (inSwitch)
                worstTimer = std::max(worstTimer, timer);
        }
    };

    double steadySum = 0.0, steadyWorst = 0.0, worstSwitch = 0.0, t = 0.0;
    int64_t steadyBlocks = 0;
    int value = (int) processor.getParams().getProperty(property, 0);
    for (auto _ : state)
    {
        for (int b = 0; b < 50; ++b)
        {
            run(t, false);
            steadySum += t;
            steadyWorst = std::max(steadyWorst, t);
            ++steadyBlocks;
        }
        value = (value + 1) % choices;
        processor.getParams().setProperty(property, value, nullptr);
        for (int b = 0; b < 50; ++b)
        {
            run(t, true);
            worstSwitch = std::max(worstSwitch, t);
        }
    }
    const double mean = steadySum / (double) std::max<int64_t>(1, steadyBlocks);
    state.counters["steady_mean_us"] = mean;
    state.counters["switch_worst_us"] = worstSwitch;
    state.counters["worst_over_mean"] = worstSwitch / std::max(1e-9, mean);
    state.counters["steady_worst_over_mean"] = steadyWorst / std::max(1e-9, mean);
    state.counters["timer_worst_us"] = worstTimer;
    if (processor.isRoutingDirty() || processor.getBypass().forcedBypass.load())
        state.SkipWithError("the last switch did not complete");
}

void BM_Product_BlockTimeAroundShaperSwitch(benchmark::State& state)
{
    runSwitchBenchmark(state, dvfx::ids::shapertype, 5);
}
BENCHMARK(BM_Product_BlockTimeAroundShaperSwitch)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Product_BlockTimeAroundQualitySwitch(benchmark::State& state)
{
    runSwitchBenchmark(state, dvfx::ids::renderquality, 4);
}
BENCHMARK(BM_Product_BlockTimeAroundQualitySwitch)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
