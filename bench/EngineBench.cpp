// Cost of the five shaper engine nodes at every quality: time per base-rate sample and channel,
// stereo, 48 kHz, blocks of 64 and 512, a moderately driven sine, default settings of each engine.
// Compare with BM_Baseline_TanhLoop measured in the same run.

#include "tests/core/GraphTestNodes.h"
#include "dvfx/shapers/HarmonicProc.h"
#include "dvfx/shapers/Saturation.h"
#include "dvfx/shapers/StepsProc.h"
#include "dvfx/shapers/TubeProc.h"
#include "dvfx/shapers/WavefoldProc.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
// Quality index as the product's choice: 0 "higher" (4x), 1 "high" (2x), 2 "naive", 3 "max" (8x).
struct QualitySetting { int order, factor; };
constexpr QualitySetting qualitySettings[4] = { { 2, 4 }, { 2, 2 }, { 0, 1 }, { 2, 8 } };

template <class Node>
void BM_Engine (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const auto q = qualitySettings[state.range (1)];
    const double rate = 48000.0;

    graphtest::Owner owner { true };
    AudioProcessorGraphTS graph { &owner, rate };
    auto node = std::make_unique<Node> (&graph);
    for (int ch : { 0, 1 })
    {
        node->markInputPinPending (ch);
        node->markOutputPinPending (ch);
    }
    node->commitPendingPins();
    node->prepareToPlay (rate, block);
    node->chain.setQuality (q.order, q.factor, false, false);
    node->prepareToPlay (rate, block);

    juce::AudioBuffer<double> buffer (node->getTotalNumInputChannels(), block);
    juce::MidiBuffer midi;
    double phase = 0.0;
    for (auto _ : state)
    {
        buffer.clear();
        for (int i = 0; i < block; ++i)
        {
            const double x = 0.8 * std::sin (phase);
            phase += 2.0 * M_PI * 1234.5 / rate;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -x);
        }
        node->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * 2 * block);
}

#define ENGINE_ARGS ->ArgsProduct ({ { 64, 512 }, { 2, 1, 0, 3 } })
BENCHMARK_TEMPLATE (BM_Engine, dvfx::StepsProc) ENGINE_ARGS;
BENCHMARK_TEMPLATE (BM_Engine, dvfx::TubeProc) ENGINE_ARGS;
BENCHMARK_TEMPLATE (BM_Engine, dvfx::HarmonicProc) ENGINE_ARGS;
BENCHMARK_TEMPLATE (BM_Engine, dvfx::WavefoldProc) ENGINE_ARGS;
BENCHMARK_TEMPLATE (BM_Engine, dvfx::SaturationProc) ENGINE_ARGS;
} // namespace
