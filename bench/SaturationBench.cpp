// Cost and aliasing of the saturation node at each quality (stereo, 48 kHz), beside JUCE's
// polyphase IIR oversampler at maximum quality with std::tanh at the same factor, in the same run.
//   BM_SaturationNode / BM_JuceOversampledTanh: ns per sample per channel, blocks of 64 and 512.
//   BM_SignalToAlias*: signal-to-alias ratio (dB) of a strongly driven (24 dB) sine at 1.2, 5 and
//   10 kHz (counter "sar_dB"; the time figures of these entries mean nothing). The tones are 1201,
//   4999 and 10007 Hz: coherent over one second, and prime to 48000, so that no alias of a harmonic
//   can land on another harmonic (at exactly 1200 Hz every alias would).

#include "dvfx/shapers/Saturation.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

// Serves both as the sample rate and as the number of samples in the measured second:
// signalToAliasDb casts it to a sample count, which makes its correlation bins exactly 1 Hz wide.
constexpr double fs = 48000.0;
// As a linear gain this is 10^(24/20), about 15.85, so a tone peaking at 0.5 reaches tanh at about
// 7.9, deep in saturation.
constexpr double driveDb = 24.0;
constexpr double amplitude = 0.5;

// The argument is a choice index, not a rank: from plain to best the order is 2, 1, 0, 3. Index 3
// falls under default, as does any unknown value.
const char* qualityName(int q)
{
    switch (q)
    {
        case 2: return "naive";
        case 1: return "high";
        case 0: return "higher";
        default: return "max";
    }
}

// Goes through the same mapping as SaturationRunner, so that the JUCE baseline runs at the factor
// the node uses for that choice.
int factorOf(int quality) { return dvfx::ChainQuality::fromChoice(quality).oversamplingFactor; }

struct SaturationRunner
{
    // The order matters: the parameters are set before the silent warm-up block that takes them
    // over, the second prepareToPlay restarts the node after that block, and the quality is set on
    // the chain last, just before measuring starts.
    SaturationRunner(int quality, bool linearPhase, int block) : blockSize(block)
    {
        // "classic" with an infinite knee and 0 dB floors: tanh(g x), the baseline's curve.
        node.setParameter(dvfx::SaturationProc::drive, driveDb);
        node.setParameter(dvfx::SaturationProc::kneePos, 100.0);
        node.prepareToPlay(fs, block);
        juce::AudioBuffer<double> warm(7, block);
        warm.clear();
        node.chain.process(2, warm); // takes the parameters over
        node.prepareToPlay(fs, block);
        const auto q = dvfx::ChainQuality::fromChoice(quality);
        node.chain.setQuality(q.antiderivativeOrder, q.oversamplingFactor, linearPhase, false);
        buffer.setSize(7, block);
        buffer.clear();
    }

    // Processing is in place, so the input is copied in anew on each call; otherwise the next
    // iteration would shape its own output. The result is read from channel 0 of the buffer.
    void process(const double* left, const double* right)
    {
        std::copy_n(left, blockSize, buffer.getWritePointer(0));
        std::copy_n(right, blockSize, buffer.getWritePointer(1));
        node.chain.process(2, buffer);
    }

    dvfx::SaturationProc node { nullptr };
    juce::AudioBuffer<double> buffer;
    int blockSize;
};

struct JuceTanhRunner
{
    // The oversampler takes a stage count, the base-2 logarithm of the factor: 4 gives 2 stages.
    // The factor must be a power of two, as the cast drops any fraction. A factor of 1 leaves os
    // null and process() shapes at the base rate.
    JuceTanhRunner(int factor, int block)
        : blockSize(block), gain(std::pow(10.0, driveDb / 20.0))
    {
        if (factor > 1)
        {
            os = std::make_unique<juce::dsp::Oversampling<double>>(2, (size_t) std::log2(factor),
                                                                  juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);
            os->initProcessing((size_t) block);
        }
        buffer.setSize(2, block);
    }

    void process(const double* left, const double* right)
    {
        std::copy_n(left, blockSize, buffer.getWritePointer(0));
        std::copy_n(right, blockSize, buffer.getWritePointer(1));
        juce::dsp::AudioBlock<double> block(buffer);
        auto shape = [this](juce::dsp::AudioBlock<double> b) {
            for (size_t ch = 0; ch < b.getNumChannels(); ++ch)
            {
                double* d = b.getChannelPointer(ch);
                for (size_t i = 0; i < b.getNumSamples(); ++i)
                    d[i] = std::tanh(gain * d[i]);
            }
        };
        if (os == nullptr)
        {
            shape(block);
            return;
        }
        // processSamplesUp returns a view of the oversampler's own storage. Shaping it in place is
        // what hands the result to processSamplesDown, which filters that storage back into the
        // block.
        shape(os->processSamplesUp(block));
        os->processSamplesDown(block);
    }

    int blockSize;
    double gain;
    std::unique_ptr<juce::dsp::Oversampling<double>> os;
    juce::AudioBuffer<double> buffer;
};

// The phase starts at zero on sample 0. A timing run repeats one block of it, so the tone jumps at
// the seam (997 Hz makes about 1.33 cycles in 64 samples); that does not matter for cost.
std::vector<double> testTone(size_t n, double freq)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2.0 * std::numbers::pi * freq * (double) i / fs);
    return x;
}

void setNsPerSampleChannel(benchmark::State& state, int samplesPerIteration)
{
    state.counters["ns_per_sample_ch"] = benchmark::Counter((double) samplesPerIteration * 2e-9,
                                                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SaturationNode(benchmark::State& state)
{
    const int quality = (int) state.range(0), block = (int) state.range(1);
    const bool linear = state.range(2) != 0;
    SaturationRunner r(quality, linear, block);
    const auto left = testTone((size_t) block, 997.0), right = testTone((size_t) block, 1499.0);
    for (auto _ : state)
    {
        r.process(left.data(), right.data());
        benchmark::DoNotOptimize(r.buffer.getReadPointer(0));
    }
    state.SetLabel(std::string(qualityName(quality)) + (linear ? " linear phase" : ""));
    setNsPerSampleChannel(state, block);
}

// Takes the same three arguments as the node's benchmark, but the third, linear phase, is not
// read; qualityBlockArgs sets it to 0.
void BM_JuceOversampledTanh(benchmark::State& state)
{
    const int quality = (int) state.range(0), block = (int) state.range(1);
    JuceTanhRunner r(factorOf(quality), block);
    const auto left = testTone((size_t) block, 997.0), right = testTone((size_t) block, 1499.0);
    for (auto _ : state)
    {
        r.process(left.data(), right.data());
        benchmark::DoNotOptimize(r.buffer.getReadPointer(0));
    }
    state.SetLabel(qualityName(quality));
    setNsPerSampleChannel(state, block);
}

// Signal (the harmonics below Nyquist) to everything else, over the last second of the output;
// every component of a sine at a whole number of hertz sits on a whole number of hertz.
double signalToAliasDb(const std::vector<double>& y, double f0)
{
    // The output must hold at least one second, or this unsigned subtraction wraps. For
    // measureSar's 72000 samples it gives 24000, so the first half second, where filters settle,
    // is left out.
    const size_t n = (size_t) fs, from = y.size() - n;
    double total = 0, harmonic = 0;
    for (size_t i = from; i < y.size(); ++i)
        total += y[i] * y[i];
    // Even and odd harmonics both count as signal: 10007 Hz has two below 24 kHz, 4999 Hz has four
    // and 1201 Hz has nineteen. Whatever is left, DC included, counts as alias.
    for (double f = f0; f < fs / 2; f += f0)
    {
        // Correlating with sine and cosine makes the result independent of the phase delay of the
        // filters. A unit sine gives s = 24000, and 2 * 24000^2 / 48000 = 24000 equals its sum of
        // squares, so harmonic and total share one scale.
        double s = 0, c = 0;
        for (size_t i = from; i < y.size(); ++i)
        {
            const double ph = 2.0 * std::numbers::pi * f * (double) (i - from) / fs;
            s += y[i] * std::sin(ph);
            c += y[i] * std::cos(ph);
        }
        harmonic += 2.0 * (s * s + c * c) / (double) n;
    }
    return 10.0 * std::log10(harmonic / (total - harmonic));
}

// Streams 1.5 seconds through one runner, so that filter state carries over from block to block.
// The block size should divide 72000: 500 does, while 512 would leave the last 320 samples of the
// measured second at zero.
template <class Runner>
double measureSar(Runner& r, double f0)
{
    const int block = r.blockSize;
    const auto x = testTone((size_t) (fs * 1.5), f0);
    std::vector<double> y(x.size());
    for (size_t start = 0; start + (size_t) block <= x.size(); start += (size_t) block)
    {
        r.process(x.data() + start, x.data() + start);
        std::copy_n(r.buffer.getReadPointer(0), block, y.data() + start);
    }
    return signalToAliasDb(y, f0);
}

void BM_SignalToAliasSaturationNode(benchmark::State& state)
{
    const int quality = (int) state.range(0);
    const double f0 = (double) state.range(1);
    double sar = 0;
    for (auto _ : state)
    {
        // A fresh runner starts each measurement from the same state, whatever ran before.
        SaturationRunner r(quality, false, 500);
        sar = measureSar(r, f0);
    }
    state.SetLabel(qualityName(quality));
    state.counters["sar_dB"] = sar;
}

void BM_SignalToAliasJuceTanh(benchmark::State& state)
{
    const int quality = (int) state.range(0);
    const double f0 = (double) state.range(1);
    double sar = 0;
    for (auto _ : state)
    {
        JuceTanhRunner r(factorOf(quality), 500);
        sar = measureSar(r, f0);
    }
    state.SetLabel(qualityName(quality));
    state.counters["sar_dB"] = sar;
}

void qualityBlockArgs(benchmark::internal::Benchmark* b)
{
    for (int block : { 64, 512 })
        for (int quality : { 2, 1, 0, 3 })
            b->Args({ quality, block, 0 });
}

// Adds linear-phase entries to the shared set for the choices 1, 0 and 3; choice 2, the naive one,
// has none. That makes 8 + 6 = 14 entries.
void qualityBlockLinearArgs(benchmark::internal::Benchmark* b)
{
    qualityBlockArgs(b);
    for (int block : { 64, 512 })
        for (int quality : { 1, 0, 3 })
            b->Args({ quality, block, 1 });
}

void sarArgs(benchmark::internal::Benchmark* b)
{
    for (int f : { 1201, 4999, 10007 })
        for (int quality : { 2, 1, 0, 3 })
            b->Args({ quality, f });
    // The ratio comes from a fresh runner and a fixed tone, so further iterations would repeat the
    // same measurement.
    b->Iterations(1);
}

BENCHMARK(BM_JuceOversampledTanh)->Apply(qualityBlockArgs)->ArgNames({ "quality", "block", "lin" });
BENCHMARK(BM_SaturationNode)->Apply(qualityBlockLinearArgs)->ArgNames({ "quality", "block", "lin" });
BENCHMARK(BM_SignalToAliasJuceTanh)->Apply(sarArgs)->ArgNames({ "quality", "hz" });
BENCHMARK(BM_SignalToAliasSaturationNode)->Apply(sarArgs)->ArgNames({ "quality", "hz" });

} // namespace
