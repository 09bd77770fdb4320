#include "core/GraphTestNodes.h"
#include "dvfx/shapers/HarmonicProc.h"
#include "dvfx/shapers/StepsProc.h"
#include "dvfx/shapers/TubeProc.h"
#include "dvfx/shapers/WavefoldProc.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace dvfx;

namespace
{
constexpr double rate = 48000.0;
constexpr int fftSize = 8192;
constexpr int toneBin = 1685; // about 9873 Hz, coherent with the analysis length

/** In-band harmonics of the tone against everything else (DC excluded): the signal-to-alias ratio
    in dB of a steady-state block (the tone is coherent with the block, so no window is needed). */
double signalToAliasDb (const std::vector<double>& y)
{
    juce::dsp::FFT fft (13);
    static_assert (fftSize == 1 << 13);
    std::vector<float> data ((size_t) 2 * fftSize, 0.0f);
    for (int i = 0; i < fftSize; ++i)
        data[(size_t) i] = (float) y[(size_t) i];
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    double signal = 0.0, alias = 0.0;
    for (int k = 1; k < fftSize / 2; ++k)
    {
        const double power = (double) data[(size_t) k] * (double) data[(size_t) k];
        (k % toneBin == 0 ? signal : alias) += power;
    }
    return 10.0 * std::log10 (signal / alias);
}

template <class Node>
double measure (std::function<void (Node&)> setup, int order, int factor)
{
    graphtest::Owner owner { false };
    AudioProcessorGraphTS graph { &owner, rate };
    Node node (&graph);
    node.markInputPinPending (0);
    node.markOutputPinPending (0);
    node.commitPendingPins();
    setup (node);
    node.prepareToPlay (rate, 512);
    node.chain.setQuality (order, factor, false, false);
    node.prepareToPlay (rate, 512);

    const int total = 2 * fftSize;
    std::vector<double> out ((size_t) total);
    juce::AudioBuffer<double> buffer (node.getTotalNumInputChannels(), 512);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < total; pos += 512)
    {
        buffer.clear();
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.9 * std::sin (2.0 * M_PI * toneBin * (pos + i) / fftSize));
        node.processBlock (buffer, midi);
        for (int i = 0; i < 512; ++i)
            out[(size_t) (pos + i)] = buffer.getSample (0, i);
    }
    return signalToAliasDb (std::vector<double> (out.begin() + fftSize, out.end()));
}

// Oversampling with second-order antialiasing beats plain shaping by at least 10 dB at every
// factor, and 8x beats 2x by at least 3 dB unless 2x is already at the measurement floor.
template <class Node>
void expectImprovingQualities (const char* name, std::function<void (Node&)> setup)
{
    const double naive = measure<Node> (setup, 0, 1);
    const double high = measure<Node> (setup, 2, 2);
    const double higher = measure<Node> (setup, 2, 4);
    const double max = measure<Node> (setup, 2, 8);
    SCOPED_TRACE (testing::Message() << name << " signal-to-alias: naive " << naive << ", high " << high << ", higher "
                                     << higher << ", max " << max << " dB");
    EXPECT_GE (high, naive + 10.0);
    EXPECT_GE (higher, naive + 10.0);
    EXPECT_GE (max, naive + 10.0);
    EXPECT_TRUE (max >= high + 3.0 || high > 100.0);
}
} // namespace

TEST (EngineAliasing, OversampledQualitiesAliasLess)
{
    // A tone near 9.9 kHz at 48 kHz, each engine set to shape it hard.
    expectImprovingQualities<TubeProc> ("tube", [] (TubeProc& t) {
        t.setParameter (0, 60.0);
        t.setParameter (1, 80.0);
    });
    expectImprovingQualities<HarmonicProc> ("harmonic", [] (HarmonicProc& h) {
        h.setParameter (2, -6.0);
        h.setParameter (4, -12.0);
        h.setParameter (6, -12.0);
    });
    expectImprovingQualities<StepsProc> ("steps", [] (StepsProc& s) { s.setParameter (0, 3.0); });
    expectImprovingQualities<WavefoldProc> ("wavefold", [] (WavefoldProc& w) {
        const double ys[8] = { 0.9, -0.9, 0.9, -0.9, 0.9, -0.9, 0.9, -0.9 };
        for (int i = 0; i < 8; ++i)
            w.setParameter (8 + i, ys[i]);
    });
}
