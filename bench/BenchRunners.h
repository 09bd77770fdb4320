#pragma once

// Runners shared by the engine, baseline and aliasing benchmarks: one engine node in a stereo
// 48 kHz graph, and JUCE's oversampler around std::tanh (factor 1: the plain tanh loop).

#include "tests/core/GraphTestNodes.h"
#include "dvfx/shapers/OversamplingChain.h"
#include "dvfx/shapers/Saturation.h"
#include "dvfx/platform/FloatingPointMode.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fwbench
{

constexpr double sampleRate = 48000.0;

// Drive of the saturation engine and of the tanh baselines: tanh(g x) with g = +24 dB.
constexpr double driveDb = 24.0;

// Quality index as the product's choice: 0 "higher" (4x), 1 "high" (2x), 2 "naive", 3 "max" (8x).
inline const char* qualityName(int q)
{
    switch (q)
    {
        case 0: return "higher";
        case 1: return "high";
        case 2: return "naive";
        default: return "max";
    }
}

inline int factorOf(int quality) { return dvfx::ChainQuality::fromChoice(quality).oversamplingFactor; }

// Amplitude of the test tones fed to an engine: the saturation engine gets its drive from the
// drive parameter (as the baseline gets its gain), the others are driven by a full-scale input.
template <class Node>
constexpr double engineInputAmplitude()
{
    return std::is_same_v<Node, dvfx::SaturationProc> ? 0.5 : 1.0;
}

// Stereo processing of one engine node in its graph; ch 2 optionally carries a modulation signal
// into the node's first modulatable parameter.
template <class Node>
struct EngineRunner
{
    // chainDcKillHz: the cutoff of the chain's own DC kill (0, the node's default, leaves it off).
    EngineRunner(int quality, bool linearPhase, int block, bool modulated, float chainDcKillHz = 0.0f)
        : blockSize(block), modulate(modulated)
    {
        node = std::make_unique<Node>(&graph);
        for (int ch : { 0, 1 })
        {
            node->markInputPinPending(ch);
            node->markOutputPinPending(ch);
        }
        if (modulated)
            node->markInputPinPending(2);
        node->commitPendingPins();
        if constexpr (std::is_same_v<Node, dvfx::SaturationProc>)
        {
            // "classic" with an infinite knee and 0 dB floors: tanh(g x), the baseline's curve.
            node->setParameter(dvfx::SaturationProc::drive, driveDb);
            node->setParameter(dvfx::SaturationProc::kneePos, 100.0);
        }
        node->chain.dcKiller.setCutoff(chainDcKillHz);
        node->prepareToPlay(sampleRate, block);
        const auto q = dvfx::ChainQuality::fromChoice(quality);
        node->chain.setQuality(q.antiderivativeOrder, q.oversamplingFactor, linearPhase, false);
        node->prepareToPlay(sampleRate, block);
        buffer.setSize(node->getTotalNumInputChannels(), block);
        buffer.clear();
    }

    // Processes one block of the given channel signals; the modulation is a 0.7 Hz sine sweeping
    // the parameter over its whole modulation depth. The other modulation inputs stay as the
    // constructor cleared them (an engine only reads them), as an unconnected input of a node in
    // the graph reads the graph's silent channel, which nothing clears again.
    // The block runs in the floating-point mode of the plug-in's host block (denormals flushed):
    // a node never runs without it in the product, and the filters' tails after a silent stretch
    // (the steps engine at one step) would otherwise be timed at the cost of denormal arithmetic.
    void process(const double* left, const double* right)
    {
        const dvfx::platform::ScopedFlushDenormals flushDenormals;
        std::copy_n(left, blockSize, buffer.getWritePointer(0));
        std::copy_n(right, blockSize, buffer.getWritePointer(1));
        if (modulate)
            writeModulation(buffer.getWritePointer(2));
        node->processBlock(buffer, midi);
    }

    // The sine by its two-term recurrence, carried from block to block and started again from exact
    // values every 1024 blocks: the signal source costs a multiply and a subtraction per sample (no
    // std::sin per block), so that the modulated entries time the engine rather than the harness.
    void writeModulation(double* m)
    {
        const double w = 2.0 * std::numbers::pi * 0.7 / sampleRate;
        const double twoCos = 2.0 * std::cos(w);
        if (blocksSinceSeed == 0)
        {
            previousModulation = 0.5 * std::sin(modPhase - w);
            currentModulation = 0.5 * std::sin(modPhase);
        }
        double previous = previousModulation, current = currentModulation;
        for (int i = 0; i < blockSize; ++i)
        {
            m[i] = current;
            const double next = twoCos * current - previous;
            previous = current;
            current = next;
        }
        previousModulation = previous;
        currentModulation = current;
        blocksSinceSeed = (blocksSinceSeed + 1) % 1024;
        modPhase += w * blockSize;
        if (modPhase > 2.0 * std::numbers::pi)
            modPhase -= 2.0 * std::numbers::pi;
    }

    graphtest::Owner owner { true };
    AudioProcessorGraphTS graph { &owner, sampleRate };
    std::unique_ptr<Node> node;
    juce::AudioBuffer<double> buffer;
    juce::MidiBuffer midi;
    int blockSize;
    bool modulate;
    double modPhase = 0.0;
    double previousModulation = 0.0, currentModulation = 0.0;
    int blocksSinceSeed = 0;
};

// JUCE's oversampler (polyphase IIR or FIR equiripple, maximum quality) around std::tanh(g x),
// stereo; factor 1 is the plain tanh loop.
struct JuceTanhRunner
{
    JuceTanhRunner(int factor, bool fir, int block) : blockSize(block), gain(std::pow(10.0, driveDb / 20.0))
    {
        if (factor > 1)
        {
            using OS = juce::dsp::Oversampling<double>;
            os = std::make_unique<OS>(2, (size_t) std::log2(factor),
                                      fir ? OS::filterHalfBandFIREquiripple : OS::filterHalfBandPolyphaseIIR, true, false);
            os->initProcessing((size_t) block);
        }
        buffer.setSize(2, block);
    }

    // In the same floating-point mode as the engines.
    void process(const double* left, const double* right)
    {
        const dvfx::platform::ScopedFlushDenormals flushDenormals;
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
        shape(os->processSamplesUp(block));
        os->processSamplesDown(block);
    }

    int blockSize;
    double gain;
    std::unique_ptr<juce::dsp::Oversampling<double>> os;
    juce::AudioBuffer<double> buffer;
};

inline std::vector<double> testTone(size_t n, double freq, double amplitude)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2.0 * std::numbers::pi * freq * (double) i / sampleRate);
    return x;
}

} // namespace fwbench
