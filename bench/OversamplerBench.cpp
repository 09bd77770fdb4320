// Resampling cost: up- plus downsampling of one channel, ns per base-rate sample, for our
// resamplers on both paths and, in the same run, for JUCE's polyphase IIR oversampler at maximum
// quality as the baseline. The stereo entries (BM_OversamplerPair...) time the minimum-phase
// passes of a stereo pair as the engines' chain runs them, each direction alone, ns per base-rate
// sample per channel.

#include "dvfx/dsp/Oversampler.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace
{

// Each benchmark builds its resampler and buffers first, then passes the same 512-sample block
// through it on each iteration, so set-up stays outside the timed loop. The resampler objects live
// across iterations and are not reset between blocks. After the loop the block size goes to a
// counter helper, which turns the measured time into nanoseconds per sample. The registrations at
// the end pick factor, path and direction through template arguments, or through a run-time
// argument for JUCE.
constexpr int blockSize = 512;

// The rate flag multiplies the value by the iteration count and divides by the elapsed time, and
// the invert flag flips the result into time per sample. With 512 samples and 5.12 us per
// iteration, 5.12e-6 / 512e-9 gives 10 ns. Call it after the timing loop with the base-rate count,
// not the oversampled one.
void setNsPerSample(benchmark::State& state, int samplesPerIteration)
{
    state.counters["ns_per_sample"] = benchmark::Counter((double) samplesPerIteration * 1e-9,
                                                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Sum of a slow and a faster sine, in radians per sample; the amplitudes keep the peak within
// 0.75.
std::vector<double> testSignal()
{
    std::vector<double> x(blockSize);
    for (int i = 0; i < blockSize; ++i)
        x[(size_t) i] = 0.5 * std::sin(0.05 * i) + 0.25 * std::sin(0.71 * i);
    return x;
}

template <class OS, bool linear>
void BM_OversamplerUpDown(benchmark::State& state)
{
    auto os = dvfx::makeOversampler<OS>();
    const auto input = testSignal();
    // The high-rate buffer must hold blockSize times the factor, for example 4096 samples at a
    // factor of 8.
    std::vector<double> high((size_t) (blockSize * OS::factor)), out(blockSize);
    for (auto _ : state)
    {
        // Resolved at compile time, so the choice of path adds no branch to the timed loop.
        if constexpr (linear)
        {
            os->upsampleLinPhase(input.data(), high.data(), blockSize);
            os->downsampleLinPhase(high.data(), out.data(), blockSize);
        }
        else
        {
            os->upsampleMinPhase(input.data(), high.data(), blockSize);
            os->downsampleMinPhase(high.data(), out.data(), blockSize);
        }
        // Exposing the output pointer and then clobbering memory makes the compiler treat the
        // written samples as observed; otherwise it could drop work whose result is never read.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setNsPerSample(state, blockSize);
}

// The factor 2e-9 counts both channels: 512 samples at 10.24 us per iteration give 10.24e-6 /
// 1024e-9 = 10 ns per channel.
void setNsPerSampleChannel(benchmark::State& state, int samplesPerIteration)
{
    state.counters["ns_per_sample_ch"] = benchmark::Counter((double) samplesPerIteration * 2e-9,
                                                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class OS, bool up>
void BM_OversamplerPair(benchmark::State& state)
{
    auto left = dvfx::makeOversampler<OS>(), right = dvfx::makeOversampler<OS>();
    const auto input = testSignal();
    std::vector<double> base[2] = { input, input }, high[2];
    for (auto& h : high)
    {
        // Size the vectors before taking their data pointers below, since a resize may move the
        // storage.
        h.resize((size_t) (blockSize * OS::factor));
        // Holds each base sample for a whole group of high-rate samples, so the down direction has
        // a real signal to read. At a factor of 4, indices 0 to 3 take input[0] and 4 to 7 take
        // input[1].
        for (size_t i = 0; i < h.size(); ++i)
            h[i] = input[(i / (size_t) OS::factor)];
    }
    const double* baseIn[2] = { base[0].data(), base[1].data() };
    double* baseOut[2] = { base[0].data(), base[1].data() };
    const double* highIn[2] = { high[0].data(), high[1].data() };
    double* highOut[2] = { high[0].data(), high[1].data() };
    for (auto _ : state)
    {
        if constexpr (up)
            OS::upsampleMinPhasePair(*left, *right, baseIn, highOut, blockSize);
        else
            OS::downsampleMinPhasePair(*left, *right, highIn, baseOut, blockSize);
        benchmark::DoNotOptimize(base[0].data());
        benchmark::DoNotOptimize(high[0].data());
        benchmark::ClobberMemory();
    }
    setNsPerSampleChannel(state, blockSize);
}

void BM_JuceOversamplingUpDown(benchmark::State& state)
{
    const auto factorLog2 = (size_t) state.range(0);
    // One channel, with maximum quality on and integer latency off. The second argument is the
    // base-2 logarithm of the factor, so 3 means 8x.
    juce::dsp::Oversampling<double> os(1, factorLog2, juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);
    os.initProcessing(blockSize);
    auto input = testSignal();
    std::vector<double> work(blockSize);
    for (auto _ : state)
    {
        // Downsampling writes its result back into work, so the input is restored each time;
        // without this an iteration would filter the previous one's output. The copy is part of
        // the measured time.
        std::copy(input.begin(), input.end(), work.begin());
        double* ch[] = { work.data() };
        juce::dsp::AudioBlock<double> block(ch, 1, blockSize);
        auto high = os.processSamplesUp(block);
        benchmark::DoNotOptimize(high.getChannelPointer(0));
        os.processSamplesDown(block);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    setNsPerSample(state, blockSize);
}

BENCHMARK(BM_JuceOversamplingUpDown)->Arg(1)->Arg(2)->Arg(3)->ArgName("log2factor");
// The flag selects the path: false is min, true is lin.
BENCHMARK(BM_OversamplerUpDown<dvfx::Oversampler2x, false>)->Name("BM_OversamplerUpDown/min/2x");
BENCHMARK(BM_OversamplerUpDown<dvfx::Oversampler4x, false>)->Name("BM_OversamplerUpDown/min/4x");
BENCHMARK(BM_OversamplerUpDown<dvfx::Oversampler8x, false>)->Name("BM_OversamplerUpDown/min/8x");
BENCHMARK(BM_OversamplerUpDown<dvfx::Oversampler2x, true>)->Name("BM_OversamplerUpDown/lin/2x");
BENCHMARK(BM_OversamplerUpDown<dvfx::Oversampler4x, true>)->Name("BM_OversamplerUpDown/lin/4x");
BENCHMARK(BM_OversamplerUpDown<dvfx::Oversampler8x, true>)->Name("BM_OversamplerUpDown/lin/8x");
// Here the flag selects the direction instead: true times only upsampling, false only
// downsampling.
BENCHMARK(BM_OversamplerPair<dvfx::Oversampler2x, true>)->Name("BM_OversamplerPair/up/2x");
BENCHMARK(BM_OversamplerPair<dvfx::Oversampler4x, true>)->Name("BM_OversamplerPair/up/4x");
BENCHMARK(BM_OversamplerPair<dvfx::Oversampler8x, true>)->Name("BM_OversamplerPair/up/8x");
BENCHMARK(BM_OversamplerPair<dvfx::Oversampler2x, false>)->Name("BM_OversamplerPair/down/2x");
BENCHMARK(BM_OversamplerPair<dvfx::Oversampler4x, false>)->Name("BM_OversamplerPair/down/4x");
BENCHMARK(BM_OversamplerPair<dvfx::Oversampler8x, false>)->Name("BM_OversamplerPair/down/8x");

} // namespace
