// The engine suite: cost of every shaper engine node at every quality and phase mode (stereo,
// 48 kHz, blocks of 64 and 512, static parameters and continuous modulation), the baselines it is
// compared with in the same run (JUCE's oversampler with polyphase IIR and FIR equiripple filters
// at maximum quality around std::tanh at 2x, 4x and 8x, and a plain std::tanh loop), and the
// aliasing table. The report at the end of the run (BenchReport) turns these into ratio tables.
//
// Names: engine/<engine>/<quality>/<min|lin>/b<block>/<static|mod>, base/<tanh|juce-iir|juce-fir>/
// <factor>x/b<block>; alias/<engine or baseline>/<quality or factor>/<hz>. Time entries carry the
// counter ns_per_sample_ch, aliasing entries sar_dB (their times mean nothing). The engine entries
// run the node with its chain's own DC kill off (the baselines have none); one more entry,
// engine/harmonic/high/min/b512/static/as in the default state, runs the default state's engine
// with that DC kill at the cutoff the product's default state gives it, for the whole plug-in's
// comparison with its engine.
//
// Aliasing: a coherent sine (a whole number of hertz, one second, rectangular window) at 1201, 4999
// and 10007 Hz, strongly driven; the signal is the harmonics below 20 kHz, the alias everything else
// from 1 Hz to 20 kHz. The tones are prime to 48000 so that no alias of a harmonic lands on another
// harmonic (at exactly 1200 Hz every alias would).

#include "bench/BenchRunners.h"
#include "dvfx/shapers/HarmonicProc.h"
#include "dvfx/shapers/StepsProc.h"
#include "dvfx/shapers/TubeProc.h"
#include "dvfx/shapers/WavefoldProc.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace fwbench
{
namespace
{

void setNsPerSampleChannel(benchmark::State& state, int samplesPerIteration)
{
    state.counters["ns_per_sample_ch"] = benchmark::Counter((double) samplesPerIteration * 2e-9,
                                                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class Runner>
void runTimed(benchmark::State& state, Runner& r, int block, double amplitude)
{
    const auto left = testTone((size_t) block * 8, 997.0, amplitude), right = testTone((size_t) block * 8, 1499.0, amplitude);
    size_t part = 0;
    for (auto _ : state)
    {
        const size_t offset = (size_t) block * (part++ & 7);
        r.process(left.data() + offset, right.data() + offset);
        benchmark::DoNotOptimize(r.buffer.getReadPointer(0));
    }
    setNsPerSampleChannel(state, block);
}

template <class Node>
void engineTime(benchmark::State& state, int quality, bool linear, int block, bool modulated)
{
    EngineRunner<Node> r(quality, linear, block, modulated);
    runTimed(state, r, block, engineInputAmplitude<Node>());
}

// The harmonic engine at "high" as the product's default state runs it: its chain's DC kill at the
// default state's cutoff (read from a processor in that state).
void defaultStateEngineTime(benchmark::State& state)
{
    float cutoff = 0.0f;
    {
        FenwarpAudioProcessor processor;
        cutoff = (float) (double) processor.getParams().getProperty(dvfx::ids::dckillerfreq, 0.0);
    }
    if (! (cutoff > 0.0f))
    {
        state.SkipWithError("the default state has no DC kill");
        return;
    }
    EngineRunner<dvfx::HarmonicProc> r(1, false, 512, false, cutoff);
    runTimed(state, r, 512, engineInputAmplitude<dvfx::HarmonicProc>());
    state.counters["dc_kill_hz"] = cutoff;
}

void baselineTime(benchmark::State& state, int factor, bool fir, int block)
{
    JuceTanhRunner r(factor, fir, block);
    runTimed(state, r, block, 0.5);
}

// Energy of DFT bin k of x (length N), normalised so that a sine of amplitude a in one bin gives a^2/2.
double binPower(const double* x, size_t n, size_t k)
{
    const double w = 2.0 * std::numbers::pi * (double) k / (double) n;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
    return 2.0 * (re * re + im * im) / ((double) n * (double) n);
}

// The harmonics of f0 are fitted (exact DFT coefficients over the one-second window, from a table
// of the 48000 phases) and subtracted in the time domain, so that the alias is measured on the
// residual itself and not as a small difference of two large energies.
double signalToAliasDb(const std::vector<double>& y, int f0)
{
    const size_t n = (size_t) sampleRate, from = y.size() - n, top = 20000, nyquist = n / 2;
    static const auto phases = [n] {
        std::vector<double> c(n), s(n);
        for (size_t m = 0; m < n; ++m)
        {
            c[m] = std::cos(2.0 * std::numbers::pi * (double) m / (double) n);
            s[m] = std::sin(2.0 * std::numbers::pi * (double) m / (double) n);
        }
        return std::pair { c, s };
    }();
    const auto& [cosTable, sinTable] = phases;

    std::vector<double> r(y.begin() + (long) from, y.end());
    double signal = 0;
    for (size_t f = (size_t) f0; f < nyquist; f += (size_t) f0)
    {
        double a = 0, b = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const size_t m = (f * i) % n;
            a += r[i] * cosTable[m];
            b += r[i] * sinTable[m];
        }
        a *= 2.0 / (double) n;
        b *= 2.0 / (double) n;
        for (size_t i = 0; i < n; ++i)
        {
            const size_t m = (f * i) % n;
            r[i] -= a * cosTable[m] + b * sinTable[m];
        }
        if (f <= top)
            signal += 0.5 * (a * a + b * b);
    }
    double total = 0, mean = 0;
    for (double v : r)
    {
        total += v * v;
        mean += v;
    }
    total /= (double) n;
    mean /= (double) n;
    double alias = total - mean * mean; // DC is neither signal nor alias
    for (size_t k = top + 1; k <= nyquist; ++k)
        alias -= k == nyquist ? binPower(r.data(), n, k) / 2.0 : binPower(r.data(), n, k);
    // Below about 1e-25 of the signal the residual is rounding, not alias.
    return 10.0 * std::log10(signal / std::max(alias, 1e-25 * signal));
}

template <class Runner>
double measureSar(Runner& r, int f0, double amplitude)
{
    const int block = r.blockSize;
    const auto x = testTone((size_t) (sampleRate * 1.5), (double) f0, amplitude);
    std::vector<double> y(x.size());
    for (size_t start = 0; start + (size_t) block <= x.size(); start += (size_t) block)
    {
        r.process(x.data() + start, x.data() + start);
        std::copy_n(r.buffer.getReadPointer(0), block, y.data() + start);
    }
    return signalToAliasDb(y, f0);
}

template <class Node>
void engineAlias(benchmark::State& state, int quality, int f0)
{
    double sar = 0;
    for (auto _ : state)
    {
        EngineRunner<Node> r(quality, false, 500, false);
        sar = measureSar(r, f0, engineInputAmplitude<Node>());
    }
    state.counters["sar_dB"] = sar;
}

void baselineAlias(benchmark::State& state, int factor, bool fir, int f0)
{
    double sar = 0;
    for (auto _ : state)
    {
        JuceTanhRunner r(factor, fir, 500);
        sar = measureSar(r, f0, 0.5);
    }
    state.counters["sar_dB"] = sar;
}

constexpr int blocks[] = { 64, 512 };
constexpr int qualities[] = { 2, 1, 0, 3 }; // naive, high, higher, max
constexpr int tones[] = { 1201, 4999, 10007 };

template <class Node>
void registerEngine(const std::string& engine)
{
    for (int block : blocks)
        for (bool modulated : { false, true })
            for (int quality : qualities)
                for (bool linear : { false, true })
                {
                    if (linear && quality == 2)
                        continue; // no filters at naive quality: the phase mode changes nothing
                    const auto name = "engine/" + engine + "/" + qualityName(quality) + (linear ? "/lin" : "/min") + "/b"
                                      + std::to_string(block) + (modulated ? "/mod" : "/static");
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { engineTime<Node>(s, quality, linear, block, modulated); });
                }
    for (int f0 : tones)
        for (int quality : qualities)
        {
            const auto name = "alias/" + engine + "/" + qualityName(quality) + "/" + std::to_string(f0);
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { engineAlias<Node>(s, quality, f0); })->Iterations(1);
        }
}

void registerBaselines()
{
    for (int block : blocks)
    {
        const auto b = "/b" + std::to_string(block);
        benchmark::RegisterBenchmark(("base/tanh/1x" + b).c_str(), [=](benchmark::State& s) { baselineTime(s, 1, false, block); });
        for (int factor : { 2, 4, 8 })
            for (bool fir : { false, true })
            {
                const auto name = std::string("base/") + (fir ? "juce-fir/" : "juce-iir/") + std::to_string(factor) + "x" + b;
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { baselineTime(s, factor, fir, block); });
            }
    }
    for (int f0 : tones)
    {
        benchmark::RegisterBenchmark(("alias/tanh/1x/" + std::to_string(f0)).c_str(), [=](benchmark::State& s) { baselineAlias(s, 1, false, f0); })
            ->Iterations(1);
        for (int factor : { 2, 4, 8 })
            for (bool fir : { false, true })
            {
                const auto name = std::string("alias/") + (fir ? "juce-fir/" : "juce-iir/") + std::to_string(factor) + "x/" + std::to_string(f0);
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { baselineAlias(s, factor, fir, f0); })->Iterations(1);
            }
    }
}

} // namespace

// Called from main before the run (registration order is the report's order).
void registerEngineSuite()
{
    registerBaselines();
    registerEngine<dvfx::SaturationProc>("saturation");
    registerEngine<dvfx::StepsProc>("steps");
    registerEngine<dvfx::TubeProc>("tube");
    registerEngine<dvfx::HarmonicProc>("harmonic");
    benchmark::RegisterBenchmark("engine/harmonic/high/min/b512/static/as in the default state", defaultStateEngineTime);
    registerEngine<dvfx::WavefoldProc>("wavefold");
}

} // namespace fwbench
