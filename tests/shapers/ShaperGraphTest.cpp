#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/dsp/PhaseCompensation.h"
#include "dvfx/shapers/NLPassthroughMixer.h"
#include "dvfx/shapers/Saturation.h"

#include "core/GraphTestNodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using namespace dvfx;

// The shaper section as the product routes it: the input feeds the saturation node and, through
// the phase compensation, the mixer's direct inputs; the mixer's output is the graph's output.
// With `directDelay` samples, a delay sits between the compensation and the mixer.
struct ShaperGraph
{
    explicit ShaperGraph(int directDelay = 0) : graph(&owner, 48000.0)
    {
        saturation = new SaturationProc(&graph);
        compensation = new PhaseCompensationProc(&graph);
        mixer = new NLPassthroughMixerProc(&graph);
        graph.addNode(saturation, 101);
        graph.addNode(compensation, 120);
        graph.addNode(mixer, 135);
        if (directDelay > 0)
            graph.addNode(new graphtest::DelayNode(&graph, 2, directDelay), 121);
        for (int ch = 0; ch < 2; ++ch)
        {
            graph.addConnection(1, ch, 101, ch);
            graph.addConnection(1, ch, 120, ch);
            if (directDelay > 0)
            {
                graph.addConnection(120, ch, 121, ch);
                graph.addConnection(121, ch, 135, ch);
            }
            else
            {
                graph.addConnection(120, ch, 135, ch);
            }
            graph.addConnection(101, ch, 135, ch + 2);
            graph.addConnection(135, ch, 2, ch);
        }
        saturation->setParameter(SaturationProc::kneePos, 0.001); // linear below 1
        mixer->setParameter(0, 0.5);
        graph.setProcessingPrecision(juce::AudioProcessor::doublePrecision);
        graph.prepareToPlay(48000.0, block);
        graph.commitConnectedPins();
    }

    // What the product's routing does on a quality change.
    void setQuality(int quality, bool linearPhase)
    {
        const auto q = ChainQuality::fromChoice(quality);
        saturation->chain.setQuality(q.antiderivativeOrder, q.oversamplingFactor, linearPhase, false);
        if (linearPhase || q.oversamplingFactor == 1)
            compensation->setup(0, 0);
        else
            compensation->setup(q.oversamplingFactor, 1);
    }

    // Runs blocks as the product does: a latency change raised during a block is rebuilt after it.
    std::vector<double> run(const std::vector<double>& in)
    {
        std::vector<double> out(in.size());
        const int channels = std::max(graph.getTotalNumInputChannels(), graph.getTotalNumOutputChannels());
        juce::AudioBuffer<double> buf(channels, block);
        juce::MidiBuffer midi;
        for (size_t start = 0; start + (size_t) block <= in.size(); start += (size_t) block)
        {
            buf.clear();
            for (int i = 0; i < block; ++i)
                buf.setSample(0, i, in[start + (size_t) i]), buf.setSample(1, i, in[start + (size_t) i]);
            graph.processBlock(buf, midi);
            graph.rebuildIfPending();
            for (int i = 0; i < block; ++i)
                out[start + (size_t) i] = buf.getSample(0, i);
        }
        return out;
    }

    static constexpr int block = 240;
    graphtest::Owner owner { true };
    AudioProcessorGraphTS graph;
    SaturationProc* saturation;
    PhaseCompensationProc* compensation;
    NLPassthroughMixerProc* mixer;
};

std::vector<double> sine(size_t n, double f, double amp)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amp * std::sin(2.0 * std::numbers::pi * f * (double) i / 48000.0);
    return x;
}

// A quality change made by the routing reaches the graph's latency after the next block, so that
// the host and the dry path follow; the mix of a linear shaper's output with the delayed dry signal
// is then the input delayed by that latency.
TEST(ShaperGraph, QualityChangesReachTheGraphLatencyAndKeepDryAndShapedAligned)
{
    ShaperGraph g;
    auto in = sine(48000, 500.0, 0.3);
    const auto treble = sine(48000, 15000.0, 0.2);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] += treble[i];
    g.run(std::vector<double>(4800, 0.0));
    EXPECT_EQ(g.graph.getLatencySamples(), 0);

    struct Step
    {
        int quality;
        bool linear;
        int latency;
    };
    for (const auto& s : { Step { 1, false, 6 }, Step { 1, true, 145 }, Step { 3, true, 150 }, Step { 0, false, 6 },
                           Step { 3, false, 7 }, Step { 2, false, 0 } })
    {
        SCOPED_TRACE(testing::Message() << "quality " << s.quality << " linear " << s.linear);
        g.setQuality(s.quality, s.linear);
        const auto out = g.run(in);
        EXPECT_EQ(g.graph.getLatencySamples(), s.latency);
        EXPECT_EQ(g.saturation->getLatencySamples(), s.latency);

        // After the switch has settled, the linear-phase and naive paths give the input delayed by
        // the latency; the minimum-phase mix is what the dry path alone makes of the input (a
        // misaligned shaped path would comb-filter the 15 kHz component).
        std::vector<double> expected(in.size());
        if (s.linear || s.latency == 0)
        {
            for (size_t i = (size_t) s.latency; i < in.size(); ++i)
                expected[i] = in[i - (size_t) s.latency];
        }
        else
        {
            PhaseCompensationProc alone(nullptr);
            alone.setup(ChainQuality::fromChoice(s.quality).oversamplingFactor, 1);
            alone.prepareToPlay(48000.0, ShaperGraph::block);
            juce::AudioBuffer<double> buf(2, (int) in.size());
            buf.clear();
            for (size_t i = 0; i < in.size(); ++i)
                buf.setSample(0, (int) i, in[i]);
            juce::MidiBuffer midi;
            alone.processBlock(buf, midi);
            for (size_t i = 0; i < in.size(); ++i)
                expected[i] = buf.getSample(0, (int) i);
        }
        double worst = 0;
        for (size_t i = 24000; i < out.size(); ++i)
            worst = std::max(worst, std::abs(out[i] - expected[i]));
        EXPECT_LT(worst, s.latency == 0 ? 1e-12 : s.linear ? 1e-3 : 1e-6);
    }
}

} // namespace

namespace
{
// A graph that compensates the direct path every block beside one that may defer it, fed the same
// input and settings; their outputs are gathered for comparison.
struct CompensationPair
{
    explicit CompensationPair(int quality, int directDelay = 0) : reference(directDelay), deferring(directDelay)
    {
        deferring.mixer->setDirectCompensation(deferring.compensation);
        reference.setQuality(quality, false);
        deferring.setQuality(quality, false);
    }

    void setMix(double mix)
    {
        reference.mixer->setParameter(0, mix);
        deferring.mixer->setParameter(0, mix);
    }

    // Runs in[from, to) through both graphs.
    void run(const std::vector<double>& in, size_t from, size_t to)
    {
        const std::vector<double> part(in.begin() + (std::ptrdiff_t) from, in.begin() + (std::ptrdiff_t) to);
        const auto a = reference.run(part);
        const auto b = deferring.run(part);
        outRef.insert(outRef.end(), a.begin(), a.end());
        outDef.insert(outDef.end(), b.begin(), b.end());
    }

    size_t differingSamples() const
    {
        size_t differing = 0;
        for (size_t i = 0; i < outRef.size(); ++i)
            differing += outDef[i] != outRef[i];
        return differing;
    }

    ShaperGraph reference, deferring;
    std::vector<double> outRef, outDef;
};
} // namespace

// While the mix rests at "shaped only" the direct path's compensation is deferred and its input kept;
// when the direct signal is heard again the compensation catches up. The output is that of a graph
// that compensates every block: bit for bit after a deferral the kept input covers (the filters
// carry on from where they stood), and below -120 dB of the signal after a longer one (the filters
// restarted on the last kept samples). The shaper is linear here, so a wrong or missing
// compensation shows as a dry/shaped misalignment in the mix.
TEST(ShaperGraph, DeferredDirectCompensationCatchesUpWhenTheDirectSignalReturns)
{
    struct Case
    {
        const char* name;
        int quality;
        double shapedOnlySeconds;
        bool bitForBit;
    };
    const Case cases[] = {
        { "short deferral, 2x", 1, 0.05, true },
        { "short deferral, 8x", 3, 0.05, true },
        { "long deferral, 2x", 1, 1.0, false },
        { "long deferral, 4x", 0, 1.0, false },
        { "long deferral, 8x", 3, 1.0, false },
    };

    for (const auto& c : cases)
    {
        CompensationPair pair(c.quality);
        auto& deferring = pair.deferring;

        // Broadband input: a sum of sines with a slow level change.
        const size_t total = 3 * 48000;
        std::vector<double> in(total);
        for (size_t i = 0; i < total; ++i)
        {
            const double t = (double) i / 48000.0;
            in[i] = (0.3 + 0.1 * std::sin(3.0 * t)) * (std::sin(2.0 * std::numbers::pi * 220.0 * t)
                                                       + 0.5 * std::sin(2.0 * std::numbers::pi * 5100.0 * t)
                                                       + 0.25 * std::sin(2.0 * std::numbers::pi * 14300.0 * t));
        }

        // Mix 0.5, then shaped only (the mix ramp and gain ramps settle, the direct path defers),
        // then 0.5 again; each graph gets the same settings at the same block.
        const auto& outRef = pair.outRef;
        const auto& outDef = pair.outDef;
        const auto runPart = [&](size_t from, size_t to) { pair.run(in, from, to); };
        const auto blocks = [](double seconds) { return (size_t) (seconds * 48000.0 / ShaperGraph::block) * ShaperGraph::block; };
        const size_t first = blocks(0.5), second = first + blocks(0.1 + c.shapedOnlySeconds), end = blocks(3.0);
        runPart(0, first);
        pair.setMix(1.0);
        runPart(first, second);
        EXPECT_TRUE(deferring.compensation->isDeferred()) << c.name;
        pair.setMix(0.5);
        runPart(second, end);
        EXPECT_FALSE(deferring.compensation->isDeferred()) << c.name;

        double signal = 0.0, error = 0.0;
        size_t differing = 0;
        for (size_t i = 0; i < outRef.size(); ++i)
        {
            signal = std::max(signal, std::abs(outRef[i]));
            error = std::max(error, std::abs(outDef[i] - outRef[i]));
            differing += outDef[i] != outRef[i];
        }
        ASSERT_GT(signal, 0.2) << c.name;
        if (c.bitForBit)
        {
            EXPECT_EQ(differing, 0u) << c.name;
        }
        EXPECT_LT(20.0 * std::log10(error / signal + 1e-300), -120.0) << c.name << ": error " << error;
    }
}

// With a delay between the compensation and the mixer, samples passed through during a deferral
// would still be in the delay line when the direct signal is heard again, so the deferral never
// starts there, not even when the direct path was silent (a silent block cannot show the delay).
TEST(ShaperGraph, ADelayBeforeTheMixerKeepsTheDirectCompensationRunning)
{
    for (const int quality : { 1, 3 })
    {
        CompensationPair pair(quality, 7);
        pair.setMix(1.0);

        // Silence while the mix settles at shaped only, then a tone, then the mix at one half.
        const size_t block = ShaperGraph::block;
        std::vector<double> in(400 * block, 0.0);
        const auto tone = sine(300 * block, 1234.5, 0.4);
        std::copy(tone.begin(), tone.end(), in.begin() + 100 * block);
        const auto runPart = [&](size_t from, size_t to) {
            pair.run(in, from, to);
            EXPECT_FALSE(pair.deferring.compensation->isDeferred()) << "quality " << quality << ", block " << to / block;
        };
        for (size_t b = 0; b < 200; b += 10)
            runPart(b * block, (b + 10) * block);
        pair.setMix(0.5);
        runPart(200 * block, 400 * block);
        EXPECT_EQ(pair.differingSamples(), 0u) << "quality " << quality;
    }
}
