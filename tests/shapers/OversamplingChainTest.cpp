#include "dvfx/dsp/PhaseCompensation.h"
#include "dvfx/shapers/Saturation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using namespace dvfx;

enum Quality { higher = 0, high = 1, naive = 2, maxQuality = 3 };

// A saturation node driven directly (no graph), stereo, with a shape that stays linear for inputs
// below 1: "classic" at 0 dB floors and the narrowest knee is a hard clip at 1.
struct Harness
{
    explicit Harness(int quality, bool linearPhase, bool delta = false, double driveDb = 0.0, double fs = 48000.0, int block = 256)
    {
        node.setParameter(SaturationProc::drive, driveDb);
        node.setParameter(SaturationProc::kneePos, 0.001);
        // A node without a graph takes its parameters with the first block's events; preparing
        // again then starts every shape at rest on them.
        node.prepareToPlay(fs, block);
        run(std::vector<double>((size_t) block, 0.0), block);
        node.prepareToPlay(fs, block);
        setQuality(quality, linearPhase, delta);
    }

    void setQuality(int quality, bool linearPhase, bool delta)
    {
        const auto q = ChainQuality::fromChoice(quality);
        node.chain.setQuality(q.antiderivativeOrder, q.oversamplingFactor, linearPhase, delta);
    }

    // Processes both channels (channel 1 gets the signal scaled by -0.5) in blocks of `block`.
    std::vector<double> run(const std::vector<double>& in, int block, std::vector<double>* right = nullptr)
    {
        std::vector<double> out(in.size());
        if (right != nullptr)
            right->resize(in.size());
        juce::AudioBuffer<double> buf(7, block);
        for (size_t start = 0; start < in.size(); start += (size_t) block)
        {
            const int n = (int) std::min((size_t) block, in.size() - start);
            buf.setSize(7, n, false, true, true);
            buf.clear();
            for (int i = 0; i < n; ++i)
            {
                buf.setSample(0, i, in[start + (size_t) i]);
                buf.setSample(1, i, -0.5 * in[start + (size_t) i]);
            }
            node.chain.process(2, buf);
            for (int i = 0; i < n; ++i)
            {
                out[start + (size_t) i] = buf.getSample(0, i);
                if (right != nullptr)
                    (*right)[start + (size_t) i] = buf.getSample(1, i);
            }
        }
        return out;
    }

    SaturationProc node { nullptr };
};

std::vector<double> impulse(size_t n, double height = 0.5)
{
    std::vector<double> x(n, 0.0);
    x[0] = height;
    return x;
}

std::vector<double> sine(size_t n, double freq, double fs, double amp)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amp * std::sin(2.0 * std::numbers::pi * freq * (double) i / fs);
    return x;
}

double rms(const std::vector<double>& x, size_t from = 0)
{
    double s = 0;
    for (size_t i = from; i < x.size(); ++i)
        s += x[i] * x[i];
    return std::sqrt(s / (double) (x.size() - from));
}

struct LatencyCase
{
    int quality;
    int factor;
    int minPhase, linearPhase;
};

const LatencyCase latencyCases[] = {
    { high, 2, 6, 145 },
    { higher, 4, 6, 147 },
    { maxQuality, 8, 7, 150 },
    { naive, 1, 0, 0 },
};

TEST(OversamplingChain, ReportedLatencyForEveryQualityAndPhaseMode)
{
    for (const auto& c : latencyCases)
        for (bool linear : { false, true })
        {
            Harness h(c.quality, linear);
            EXPECT_EQ(h.node.getLatencySamples(), linear ? c.linearPhase : c.minPhase) << c.quality << linear;
            // The same after a fresh prepare.
            h.node.prepareToPlay(48000.0, 256);
            EXPECT_EQ(h.node.getLatencySamples(), linear ? c.linearPhase : c.minPhase) << c.quality << linear;
        }
}

TEST(OversamplingChain, NoLatencyIsReportedAtOrBelow1000Hz)
{
    Harness h(naive, false, false, 0.0, 1000.0);
    h.setQuality(high, true, false);
    EXPECT_EQ(h.node.getLatencySamples(), 0);
    h.node.prepareToPlay(1000.0, 64);
    EXPECT_EQ(h.node.getLatencySamples(), 0);
}

// Only second-order antiderivatives at 2x, 4x and 8x have a correction design; otherwise the
// minimum-phase correction passes the signal unchanged.
TEST(OversamplingChain, CorrectionFilterOnlyForSecondOrderOversampling)
{
    struct Case
    {
        int order, factor, sections;
    };
    for (const auto& c : { Case { 2, 2, 4 }, Case { 2, 4, 3 }, Case { 2, 8, 3 }, Case { 1, 2, 0 }, Case { 0, 4, 0 }, Case { 2, 1, 0 },
                           Case { 24, 2, 0 } })
    {
        Harness h(naive, false);
        h.node.chain.setQuality(c.order, c.factor, false, false);
        EXPECT_EQ(h.node.chain.compensationFilter.sectionCount, c.sections) << c.order << " " << c.factor;
    }
}

// The clip knee in dB becomes the pending knee of all five post clip shapes: at once on an editor's
// private node, at the next block on a node in a graph (the audio thread takes it over).
TEST(OversamplingChain, ClipKneeReachesEveryPostClipShape)
{
    using Chain = decltype(SaturationProc::chain);
    EXPECT_EQ(Chain::kneeGainForDb(100.0), 0.0);
    EXPECT_EQ(Chain::kneeGainForDb(1000.0), 0.0);
    EXPECT_NEAR(Chain::kneeGainForDb(0.001), 0.9998849, 1e-7);
    EXPECT_NEAR(Chain::kneeGainForDb(0.0), 0.9998849, 1e-7); // below the range: its lowest knee

    SaturationProc privateNode(nullptr);
    privateNode.chain.setClipKnee(100.0);
    privateNode.chain.postClip.forEach([](auto& shape) {
        EXPECT_EQ(shape.getKneePos(), 0.0);
        EXPECT_EQ(shape.getKneeNeg(), 0.0);
        EXPECT_TRUE(shape.dirty);
        shape.dirty = false;
    });
    privateNode.chain.setClipKnee(100.0);
    privateNode.chain.postClip.forEach([](auto& shape) { EXPECT_FALSE(shape.dirty); });

    AudioProcessorGraphTS graph(nullptr, 48000.0);
    SaturationProc node(&graph);
    node.prepareToPlay(48000.0, 64);
    node.chain.setClipKnee(6.0);
    EXPECT_EQ(node.chain.postClip.classic.getKneePos(), 0.5);
    juce::AudioBuffer<double> buf(7, 64);
    buf.clear();
    node.chain.process(1, buf);
    node.chain.postClip.forEach([](auto& shape) { EXPECT_NEAR(shape.getKneePos(), 0.501187, 1e-4); });
}

// A change of quality or phase mode reaches the node's latency at once, in both directions.
TEST(OversamplingChain, QualityChangesUpdateTheLatencyWithoutAPrepare)
{
    Harness h(naive, false);
    const std::pair<int, bool> steps[] = { { high, false }, { high, true }, { maxQuality, true }, { maxQuality, false },
                                           { higher, false }, { higher, true }, { naive, true }, { high, true } };
    for (auto [quality, linear] : steps)
    {
        h.setQuality(quality, linear, false);
        const auto& c = *std::find_if(std::begin(latencyCases), std::end(latencyCases), [q = quality](auto& lc) { return lc.quality == q; });
        EXPECT_EQ(h.node.getLatencySamples(), linear ? c.linearPhase : c.minPhase) << quality << linear;
    }
}

// With a linear shaper the linear-phase path is an exact pure delay: the impulse peaks at the
// reported latency and the response is symmetric about it.
TEST(OversamplingChain, LinearPhaseImpulseIsSymmetricAboutTheLatency)
{
    for (const auto& c : latencyCases)
    {
        if (c.factor == 1)
            continue;
        SCOPED_TRACE(c.factor);
        Harness h(c.quality, true);
        const auto out = h.run(impulse(700), 37);
        const auto peak = std::max_element(out.begin(), out.end(), [](double a, double b) { return std::abs(a) < std::abs(b); }) - out.begin();
        EXPECT_EQ(peak, c.linearPhase);
        for (int k = 1; k <= c.linearPhase; ++k)
            ASSERT_NEAR(out[(size_t) (peak - k)], out[(size_t) (peak + k)], 2e-7) << k;
        double sum = 0;
        for (double v : out)
            sum += v;
        EXPECT_NEAR(sum, 0.5, 1e-5); // unit gain at DC
    }
}

// On the minimum-phase path the shaped signal of a linear shaper is exactly what the phase
// compensation makes of the dry signal: dry and shaped stay aligned whatever the quality.
TEST(OversamplingChain, MinimumPhasePathMatchesThePhaseCompensatedDryPath)
{
    for (const auto& c : latencyCases)
    {
        if (c.factor == 1)
            continue;
        SCOPED_TRACE(c.factor);
        Harness h(c.quality, false);
        const auto in = sine(4096, 1234.5, 48000.0, 0.6);
        const auto shaped = h.run(in, 64);

        PhaseCompensationProc comp(nullptr);
        comp.setup(c.factor, 1);
        comp.prepareToPlay(48000.0, 64);
        EXPECT_EQ(comp.getLatencySamples(), h.node.getLatencySamples());
        juce::AudioBuffer<double> buf(2, 64);
        juce::MidiBuffer midi;
        double worst = 0;
        for (size_t start = 0; start < in.size(); start += 64)
        {
            for (int i = 0; i < 64; ++i)
                buf.setSample(0, i, in[start + (size_t) i]), buf.setSample(1, i, 0.0);
            comp.processBlock(buf, midi);
            for (int i = 0; i < 64; ++i)
                worst = std::max(worst, std::abs(buf.getSample(0, i) - shaped[start + (size_t) i]));
        }
        EXPECT_LT(worst, 1e-6);
    }
}

TEST(OversamplingChain, NaiveQualityWithALinearShaperIsBitExact)
{
    Harness h(naive, false);
    const auto in = sine(3000, 440.0, 48000.0, 0.9);
    std::vector<double> right;
    EXPECT_EQ(h.run(in, 100, &right), in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(right[i], -0.5 * in[i]);
}

TEST(OversamplingChain, MonoLeavesChannelOneUntouched)
{
    for (int quality : { high, maxQuality, naive })
    {
        Harness h(quality, quality == maxQuality);
        juce::AudioBuffer<double> buf(7, 128);
        buf.clear();
        for (int i = 0; i < 128; ++i)
            buf.setSample(0, i, 0.3 * std::sin(0.1 * i)), buf.setSample(1, i, 0.125 * i);
        h.node.chain.process(1, buf);
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(buf.getSample(1, i), 0.125 * i);
    }
}

// Delta mode subtracts the linear part through the same path: with a linear shaper nothing is left,
// at any drive and from the first sample after a prepare.
TEST(OversamplingChain, DeltaOfALinearShaperIsSilent)
{
    for (int quality : { naive, high, higher, maxQuality })
        for (bool linear : { false, true })
            for (double driveDb : { 0.0, 12.0 })
            {
                SCOPED_TRACE(testing::Message() << "quality " << quality << " linear " << linear << " drive " << driveDb);
                Harness h(quality, linear, true, driveDb);
                const auto in = sine(9600, 997.0, 48000.0, 0.2);
                std::vector<double> right;
                const auto out = h.run(in, 111, &right);
                const double level = 20.0 * std::log10(std::max(rms(out), 1e-300) / rms(in));
                const double levelRight = 20.0 * std::log10(std::max(rms(right), 1e-300) / rms(in));
                EXPECT_LT(level, -100.0);
                EXPECT_LT(levelRight, -100.0);
            }
}

TEST(OversamplingChain, DeltaStaysSilentWhileTheDriveRamps)
{
    Harness h(higher, false, true, 0.0);
    const auto in = sine(4800, 300.0, 48000.0, 0.1);
    h.run(std::vector<double>(in.begin(), in.begin() + 960), 96);
    h.node.setParameter(SaturationProc::drive, 15.0); // ramps over 0.05 s, then 1000 kernel steps
    const auto out = h.run(in, 96);
    EXPECT_LT(20.0 * std::log10(std::max(rms(out), 1e-300) / rms(in)), -100.0);
}

// Without delta mode the dry copy is not scaled, but its gain ramp must keep pace with the shaper's:
// delta mode switched on in the middle of a drive ramp is silent once the filters have let go of
// the shaped signal that preceded the switch (the residue of a gain off the shaper's ramp would
// not decay).
TEST(OversamplingChain, DeltaSwitchedOnDuringADriveRampIsSilent)
{
    for (int quality : { high, maxQuality })
    {
        Harness h(quality, false, false, 0.0);
        const auto in = sine(4800, 300.0, 48000.0, 0.1);
        h.run(std::vector<double>(in.begin(), in.begin() + 960), 96);
        h.node.setParameter(SaturationProc::drive, 15.0);
        h.run(std::vector<double>(in.begin(), in.begin() + 960), 96); // well inside the ramps
        h.setQuality(quality, false, true);
        h.run(std::vector<double>(in.begin(), in.begin() + 480), 96); // the filters' memory of the wet signal
        const auto out = h.run(std::vector<double>(in.begin(), in.begin() + 960), 96); // the ramps still run
        EXPECT_LT(20.0 * std::log10(std::max(rms(out), 1e-300) / rms(in)), -100.0) << "quality " << quality;
    }
}

// A block longer than prepared is processed like the same samples in prepared-size blocks.
TEST(OversamplingChain, LongBlocksEqualPreparedSizeBlocks)
{
    const auto in = sine(2000, 2500.0, 48000.0, 0.9);
    Harness a(higher, false, false, 20.0, 48000.0, 64), b(higher, false, false, 20.0, 48000.0, 64);
    const auto outA = a.run(in, 64);
    const auto outB = b.run(in, 1000);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(outA[i], outB[i], 1e-12) << i;
}

// Signal-to-alias ratio of a strongly driven coherent 9876 Hz sine at 48 kHz: the components at the
// harmonics below Nyquist are signal, all others aliases. Over one second every component sits on
// a whole number of hertz, so the split is exact.
double signalToAliasDb(const std::vector<double>& y, double fs, double f0)
{
    const size_t n = (size_t) fs, from = y.size() - n;
    double total = 0;
    for (size_t i = from; i < y.size(); ++i)
        total += y[i] * y[i];
    double harmonic = 0;
    for (double f = f0; f < fs / 2; f += f0)
    {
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

TEST(OversamplingChain, AliasingFallsByTenDecibelsPerQualityStep)
{
    double previous = -1000.0;
    for (int quality : { naive, high, higher, maxQuality })
    {
        Harness h(quality, false, false, 24.0);
        const auto out = h.run(sine(72000, 9876.0, 48000.0, 0.5), 512);
        const double sar = signalToAliasDb(out, 48000.0, 9876.0);
        RecordProperty("sar_quality_" + std::to_string(quality), std::to_string(sar));
        EXPECT_GT(sar, previous + 10.0) << "quality " << quality << ": " << sar << " dB";
        previous = sar;
    }
}

} // namespace
