// Cost of the analysis engines on the audio thread (per sample of intake) and of the curve
// read-out on the message thread; compare with the tanh baseline of the same run.

#include "dvfx/dsp/PeriodDetector.h"
#include "dvfx/dsp/SignalCapture.h"
#include "dvfx/dsp/SpectrumAnalyzerChannel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr int blockSize = 512;
// Integer division gives 86, so one iteration takes in 86 x 512 = 44032 samples, slightly under a
// full second.
constexpr int secondOfBlocks = 44100 / blockSize; // about one second of audio per iteration

std::vector<float> testBlock()
{
    // The callers push this same block again and again, so building it once keeps std::sin out of
    // the timed loops.
    std::vector<float> block (blockSize);
    for (int i = 0; i < blockSize; ++i)
        block[(size_t) i] = (float) std::sin (0.031 * i) * 0.5f;
    return block;
}

void BM_SpectrumAnalyzer_IntakeOneSecond (benchmark::State& state)
{
    dvfx::SpectrumAnalyzerChannel ch;
    ch.setFFTSize ((int) state.range (0));
    const auto block = testBlock();
    // t carries on over the iterations, so the time stamps keep rising by 512 / 44100 s, about
    // 11.6 ms, per block.
    double t = 0.0;
    for (auto _ : state)
        for (int b = 0; b < secondOfBlocks; ++b, t += blockSize / 44100.0)
            ch.update (block.data(), blockSize, t);
    state.SetItemsProcessed ((int64_t) state.iterations() * secondOfBlocks * blockSize);
}
BENCHMARK (BM_SpectrumAnalyzer_IntakeOneSecond)->Arg (4096)->Arg (8192)->Arg (16384)->Arg (32768);

void BM_SpectrumAnalyzer_ReadCurve400 (benchmark::State& state)
{
    dvfx::SpectrumAnalyzerChannel ch;
    ch.setFFTSize ((int) state.range (0));
    const auto block = testBlock();
    // Feeds 3 x 86 x 512 = 132096 samples before the timing starts, more than four times the
    // largest size of 32768, so the timed loop reads a channel that has already had its input.
    for (int b = 0; b < 3 * secondOfBlocks; ++b)
        ch.update (block.data(), blockSize, 0.0);
    std::vector<float> curve (400);
    double time = 0.0;
    for (auto _ : state)
    {
        ch.readCurve (20.0, 20000.0, curve.data(), 400, &time);
        benchmark::DoNotOptimize (curve.data());
    }
    // Items are curve points here, 400 per iteration, so this rate can't be set against the
    // per-sample rates of the intake benchmarks.
    state.SetItemsProcessed ((int64_t) state.iterations() * 400);
}
BENCHMARK (BM_SpectrumAnalyzer_ReadCurve400)->Arg (4096)->Arg (32768);

void BM_PeriodDetector_IntakeOneSecond (benchmark::State& state)
{
    dvfx::WavelengthDetector det;
    det.setRate (44100.0, 10.0);
    const auto block = testBlock();
    for (auto _ : state)
        for (int b = 0; b < secondOfBlocks; ++b)
            det.pushSamples (block.data(), blockSize);
    // Reading the period once after the loop gives the pushed samples an observable use without
    // adding to the timing.
    benchmark::DoNotOptimize (det.getPeriod());
    state.SetItemsProcessed ((int64_t) state.iterations() * secondOfBlocks * blockSize);
}
BENCHMARK (BM_PeriodDetector_IntakeOneSecond);

void BM_SignalCapture_PushOneSecond (benchmark::State& state)
{
    dvfx::SignalCapture cap (44100.0, 1e-6);
    // The second argument turns a count of samples into seconds: 350 / 44100 is about 7.94 ms, 640
    // / 44100 about 14.5 ms.
    cap.configure (6.0f, (float) state.range (0) / 44100.0f, 44100.0, 350);
    const auto block = testBlock();
    double t = 0.0;
    for (auto _ : state)
        for (int b = 0; b < secondOfBlocks; ++b, t += blockSize / 44100.0)
            cap.getFinestLevel()->push (block.data(), blockSize, t, 1.0 / 44100.0);
    state.SetItemsProcessed ((int64_t) state.iterations() * secondOfBlocks * blockSize);
}
// 350: one sample per entry on the finest level (prepared rate); 640: two (construction).
BENCHMARK (BM_SignalCapture_PushOneSecond)->Arg (350)->Arg (640);

} // namespace
