/*
 * Feeds synthetic signals through the spectrum tap, the scope display node and the period
 * detector, first each on its own and finally all three in a running graph. Each isolated test
 * marks input pins as connected, sets the graph's block time before every block and then reads
 * results: curves copied into a value tree by an update pass, time-stamped capture points, or a
 * period in seconds. Unconnected inputs matter as much as connected ones, since a node must ignore
 * audio that is in its buffer but has no connection. Expected values follow from sine periods
 * chosen in samples.
 */
#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/dsp/AnalysisIntake.h"
#include "dvfx/dsp/FrequencyAnalyzerProc.h"
#include "dvfx/dsp/SignalDisplayProc.h"
#include "dvfx/dsp/WavelengthDetectProc.h"
#include "product/definitions/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

namespace ids = dvfx::ids;

// Connects the given inputs of a node the way the graph's rebuild does.
template <typename Node>
void connectInputs (Node& node, std::initializer_list<int> channels)
{
    // Marking alone is only the first half: pins are collected as pending and take effect together
    // in the commit below. An empty list commits a node without any connected input.
    for (int c : channels)
        node.markInputPinPending (c);
    node.commitPendingPins();
}

// Runs `seconds` of audio through a node in blocks, channel c of sample t being gen(c, t), with
// the graph's block time following the samples.
void run (AudioProcessorGraphTS& graph, juce::AudioProcessor& node, int numChannels, double rate, double seconds, int blockSize,
          const std::function<double (int, int64_t)>& gen, double startTime = 0.0)
{
    // One buffer serves the whole run and is resized for each block. Its old contents need not be
    // kept, because every sample of every channel is rewritten before processing.
    juce::AudioBuffer<double> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    const auto total = (int64_t) (seconds * rate);
    for (int64_t t = 0; t < total; t += blockSize)
    {
        // The last block holds what is left: 44100 samples in blocks of 512 are 86 full blocks and
        // one of 68.
        const int n = (int) std::min<int64_t> (blockSize, total - t);
        buffer.setSize (numChannels, n, false, false, true);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, gen (c, t + i));
        // The block time is that of the block's first sample and must be set before processBlock,
        // as the nodes stamp their results with it. Each call of run starts counting at 0 again,
        // so the signal and the time restart unless startTime is given.
        graph.setBlockTime (startTime + (double) t / rate);
        node.processBlock (buffer, midi);
    }
}

double sine (double periodSamples, int64_t t, double amplitude = 1.0)
{
    // The phase comes from the running sample index, not from the position in the block, so the
    // sine continues without a jump across blocks of any size.
    return amplitude * std::sin (2.0 * M_PI * (double) t / periodSamples);
}

TEST (AnalysisIntake, ConvertsChannelZeroOrThePairSumWithinTheDestination)
{
    juce::AudioBuffer<double> source (4, 10);
    // Each value encodes its channel and position: channel 1, sample 2 holds 202.25. A read from
    // the wrong place therefore gives a recognisably wrong number.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 10; ++i)
            source.setSample (c, i, (c + 1) * 100.0 + i + 0.25);
    // Shorter than the source on purpose, so that a request for 10 samples has to stop at 6.
    juce::AudioBuffer<float> dest (1, 6);

    struct Case
    {
        int firstChannel, start, count;
        dvfx::MonoMode mode;
        int converted;
        float firstValue;
    };
    const Case cases[] = {
        { 0, 0, 10, dvfx::MonoMode::firstChannel, 6, 100.25f },  // limited by the destination
        { 0, 2, 3, dvfx::MonoMode::sumOfPair, 3, 304.5f },       // 102.25 + 202.25, not halved
        { 2, 8, 10, dvfx::MonoMode::sumOfPair, 2, 716.5f },      // limited by the source
        { 3, 0, 4, dvfx::MonoMode::sumOfPair, 4, 400.25f },      // no second channel: the first alone
        { 4, 0, 4, dvfx::MonoMode::firstChannel, 0, 0.0f },      // no such channel
        { 0, 0, -3, dvfx::MonoMode::firstChannel, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        // Clearing keeps samples converted for the previous case from passing as the result of
        // this one.
        dest.clear();
        EXPECT_EQ (dvfx::toMonoFloat (source, c.firstChannel, c.start, c.count, c.mode, dest), c.converted) << c.firstChannel << " " << c.start;
        if (c.converted > 0)
        {
            EXPECT_FLOAT_EQ (dest.getSample (0, 0), c.firstValue);
        }
    }
}

//==============================================================================
juce::ValueTree makeAnalyzerTree (double minHz, double maxHz)
{
    // Builds the smallest tree the update pass can work with: the frequency range that the curve's
    // points are spread over, and one empty child for each data slot. A slot gains its curve and
    // timestamp as properties once something is published.
    juce::ValueTree analyzer (ids::analyzer);
    juce::ValueTree range (ids::freqrange);
    range.setProperty (ids::min, minHz, nullptr);
    range.setProperty (ids::max, maxHz, nullptr);
    analyzer.appendChild (range, nullptr);
    for (const auto& id : { ids::anlzdatapre, ids::anlzdatapost, ids::anlzdatapre1, ids::anlzdatapost1, ids::anlzdatadyna,
                            ids::anlzdatadyna1, ids::anlzdatadynb, ids::anlzdatadynb1 })
        analyzer.appendChild (juce::ValueTree (id), nullptr);
    return analyzer;
}

std::vector<float> curveOf (const juce::ValueTree& child)
{
    // A slot that was never published has no binary value, and the null pointer becomes an empty
    // curve. Otherwise the bytes are copied out, so a curve kept by a test does not change when
    // the slot is written again.
    const auto* block = child.getProperty (ids::vd).getBinaryData();
    if (block == nullptr)
        return {};
    std::vector<float> values (block->getSize() / sizeof (float));
    std::memcpy (values.data(), block->getData(), block->getSize());
    return values;
}

TEST (FrequencyAnalyzerProc, PublishesFourHundredPointCurvesOfTheTappedSignal)
{
    AudioProcessorGraphTS graph (nullptr, 44100.0);
    dvfx::FrequencyAnalyzerProc post (&graph);
    // The FFT size a tap has when nobody sets one.
    EXPECT_EQ (post.getAnalyzer().getFFTSize(), 8192);
    post.prepareToPlay (44100.0, 512);
    connectInputs (post, { 0 });

    auto tree = makeAnalyzerTree (20.0, 20000.0);
    const std::array<dvfx::FrequencyAnalyzerProc*, 4> taps { nullptr, &post, nullptr, nullptr };

    // 200 Hz, full scale: value 133 of "vd" lies at 20 * 1000^(133/399) = 200 Hz.
    run (graph, post, 2, 44100.0, 1.0, 512, [] (int, int64_t t) { return std::sin (2.0 * M_PI * 200.0 * (double) t / 44100.0); }, 3.0);
    // The return value counts the curves written. The tap's place in the array selects the slot,
    // here the second place and the child anlzdatapost, and the flag in the same place enables it.
    EXPECT_EQ (dvfx::updateFrequencyAnalyzers (tree, taps, { false, true, false, false }), 1);

    const auto child = tree.getChildWithName (ids::anlzdatapost);
    const auto* block = child.getProperty (ids::vd).getBinaryData();
    ASSERT_NE (block, nullptr);
    // 400 points of four bytes each.
    EXPECT_EQ (block->getSize(), 1600u);
    const auto curve = curveOf (child);
    const auto peak = std::max_element (curve.begin(), curve.end()) - curve.begin();
    EXPECT_NEAR ((double) peak, 133.0, 1.0);
    // A full-scale sine reads about 0 dB; the margin allows for its frequency falling between two
    // bins.
    EXPECT_GT (curve[133], -3.0f);
    // Far below (the onset's splatter of the first frames is still decaying at 20 dB/s).
    EXPECT_LT (curve[20], curve[133] - 40.0f);
    for (float v : curve)
        ASSERT_GE (v, -200.0f);

    // The time of the newest analysed frame: 3 s plus the last whole hop (20 hops in 44100 samples).
    EXPECT_NEAR ((double) child.getProperty (ids::timestamp), 3.0 + 20 * 2205 / 44100.0, 1e-9);

    // The twin ("...1") and the other taps stay empty.
    for (const auto& id : { ids::anlzdatapost1, ids::anlzdatapre, ids::anlzdatadyna })
        EXPECT_FALSE (tree.getChildWithName (id).hasProperty (ids::vd));

    // Nothing new: nothing written.
    EXPECT_EQ (dvfx::updateFrequencyAnalyzers (tree, taps, { false, true, false, false }), 0);
}

TEST (FrequencyAnalyzerProc, DisabledOrUnconnectedTapsLeaveTheirCurvesAlone)
{
    // One tap goes through three states in turn, unconnected, connected and disabled, and each
    // part builds on what the previous one left in the tap and the tree.
    AudioProcessorGraphTS graph (nullptr, 44100.0);
    dvfx::FrequencyAnalyzerProc tap (&graph);
    tap.prepareToPlay (44100.0, 256);
    auto tree = makeAnalyzerTree (50.0, 15000.0);
    const std::array<dvfx::FrequencyAnalyzerProc*, 4> taps { &tap, nullptr, nullptr, nullptr };
    const auto gen = [] (int, int64_t t) { return sine (50.0, t); };

    // No connection entering the node: the engine is not fed.
    run (graph, tap, 2, 44100.0, 0.5, 256, gen);
    EXPECT_EQ (tap.getAnalyzer().getEngine (0).getHopCounter(), 0);
    EXPECT_EQ (dvfx::updateFrequencyAnalyzers (tree, taps, { true, false, false, false }), 0);

    connectInputs (tap, { 0 });
    run (graph, tap, 2, 44100.0, 0.5, 256, gen);
    EXPECT_EQ (dvfx::updateFrequencyAnalyzers (tree, taps, { true, false, false, false }), 1);
    // Kept as a copy, to be compared after the tap has been disabled.
    const auto published = curveOf (tree.getChildWithName (ids::anlzdatapre));
    ASSERT_EQ (published.size(), 400u);

    // Disabled by the update pass: the next blocks are not analysed and "vd" keeps its value.
    dvfx::updateFrequencyAnalyzers (tree, taps, { false, false, false, false });
    const int counter = tap.getAnalyzer().getEngine (0).getHopCounter();
    // Silence instead of the sine, so a curve refreshed from these blocks would differ from the
    // one already published.
    run (graph, tap, 2, 44100.0, 0.5, 256, [] (int, int64_t) { return 0.0; });
    EXPECT_EQ (tap.getAnalyzer().getEngine (0).getHopCounter(), counter);
    EXPECT_EQ (dvfx::updateFrequencyAnalyzers (tree, taps, { false, false, false, false }), 0);
    EXPECT_EQ (curveOf (tree.getChildWithName (ids::anlzdatapre)), published);

    // A tree without the data children or the range: nothing written, nothing breaks.
    juce::ValueTree bare (ids::analyzer);
    // The tap is asked for again before more audio runs, so the final zero is reached with a
    // connected tap and fresh audio, and the tree is what has nowhere to put a curve.
    dvfx::updateFrequencyAnalyzers (bare, taps, { true, false, false, false });
    run (graph, tap, 2, 44100.0, 0.5, 256, gen);
    EXPECT_EQ (dvfx::updateFrequencyAnalyzers (bare, taps, { true, false, false, false }), 0);
}

TEST (FrequencyAnalyzerProc, AnalysesTheLeftChannelOrTheSumOfThePair)
{
    // The right channel carries the same sine: summed, the level rises by 6.02 dB.
    struct Case
    {
        std::initializer_list<int> pins;
        float expectedDb;
    };
    for (const auto& c : { Case { { 0 }, 0.0f }, Case { { 0, 1 }, 6.0206f } })
    {
        AudioProcessorGraphTS graph (nullptr, 44100.0);
        dvfx::FrequencyAnalyzerProc tap (&graph);
        // With 4096 points, a sine of period 4096 / 64 = 64 samples completes exactly 64 cycles
        // per frame, so its energy is centred on bin 64 and needs no interpolation. Size and decay
        // are set before prepareToPlay.
        tap.getAnalyzer().setFFTSize (4096);
        // Much faster than the usual decay, so the held spectrum follows the latest frame and is
        // not dominated by the onset.
        tap.getAnalyzer().setDecayRate (2000.0f);
        tap.prepareToPlay (44100.0, 512);
        connectInputs (tap, c.pins);
        run (graph, tap, 2, 44100.0, 0.5, 512, [] (int, int64_t t) { return sine (4096.0 / 64.0, t); });
        // The spectrum holds power, hence the factor 10 below. Two equal channels double the
        // amplitude, and 10 · log10(4) is 6.0206 dB.
        const float power = tap.getAnalyzer().getEngine (0).getHeldSpectrum()[64];
        EXPECT_NEAR (10.0f * std::log10 (power), c.expectedDb, 0.01f);
    }
}

TEST (FrequencyAnalyzerProc, BlocksLongerThanPreparedAreAnalysedWhole)
{
    AudioProcessorGraphTS graph (nullptr, 44100.0);
    dvfx::FrequencyAnalyzerProc tap (&graph);
    tap.prepareToPlay (44100.0, 64);
    connectInputs (tap, { 0 });
    // The length is 0.151 s, or 6659 samples: three hops of 2205 make 6615 and leave 44. Blocks of
    // 4000 are far longer than the 64 prepared, so the node has to work through each in pieces.
    run (graph, tap, 2, 44100.0, 2205.0 * 3 / 44100.0 + 0.001, 4000, [] (int, int64_t t) { return sine (100.0, t); });
    // 3 hops and 44 samples consumed, no sample lost to the 64-sample intake buffer.
    EXPECT_EQ (tap.getAnalyzer().getEngine (0).getHopCounter(), 44);
}

//==============================================================================
TEST (SignalDisplayProc, CapturesAsConstructedAndPrepared)
{
    AudioProcessorGraphTS graph (nullptr, 44100.0);
    dvfx::SignalDisplayProc node (&graph);
    ASSERT_EQ (node.getNumCaptures(), 4);

    struct Case
    {
        double rate;
        // The ring holds six seconds of entries and one more: 44100 · 6 / 2 + 1 = 132301 at two
        // samples per entry, and 48000 · 6 + 1 = 288001 at one.
        int finestSamplesPerEntry, finestLength, levels;
    };
    // 44.1 kHz keeps the construction's two samples per entry; another rate keeps every sample.
    for (const auto c : { Case { 44100.0, 2, 132301, 9 }, Case { 48000.0, 1, 288001, 10 }, Case { 44100.0, 1, 264601, 10 } })
    {
        // The same node is prepared for all the cases, so their order matters. The third returns
        // to 44.1 kHz yet expects one sample per entry, because the change of rate in the second
        // case has already replaced the original layout.
        node.prepareToPlay (c.rate, 512);
        for (int k = 0; k < 4; ++k)
        {
            auto& cap = node.getCapture (k);
            EXPECT_EQ (cap.getSampleRate(), c.rate);
            ASSERT_EQ (cap.getNumLevels(), c.levels) << c.rate;
            EXPECT_EQ (cap.getLevel (0)->getSamplesPerEntry(), c.finestSamplesPerEntry) << c.rate;
            EXPECT_EQ (cap.getLevel (0)->getRingLength(), c.finestLength) << c.rate;
            EXPECT_FLOAT_EQ (cap.getHistory(), 6.0f);
            // The period before anyone sets one: tiny, but not zero.
            EXPECT_EQ (cap.syncPeriod.load(), 1e-6);
        }
    }
}

TEST (SignalDisplayProc, PushesConnectedPairsAndAlignsToWholeSyncPeriods)
{
    AudioProcessorGraphTS graph (nullptr, 48000.0);
    dvfx::SignalDisplayProc node (&graph);
    node.prepareToPlay (48000.0, 480);
    // Capture k reads inputs 2k and 2k + 1.
    connectInputs (node, { 2, 3, 4 }); // capture 1 from the pair 2 + 3, capture 2 from input 4 alone
    // 0.01 s is 480 samples, longer than the blocks of 333, so some blocks contain no new period
    // boundary and must keep the anchor they have.
    node.getCapture (1).syncPeriod = 0.01;

    std::vector<double> anchors;
    // Input 5 carries a loud 9.0 without being connected. If it leaked into capture 2, the final
    // check for 0.125 would fail at once.
    const auto gen = [] (int c, int64_t t) { return c == 2 ? sine (96.0, t, 0.5) : c == 3 ? 0.25 : c == 5 ? 9.0 : 0.125; };
    juce::AudioBuffer<double> buffer (8, 333);
    juce::MidiBuffer midi;
    const double start = 100.0;
    for (int64_t t = 0; t < 48000; t += 333)
    {
        for (int c = 0; c < 8; ++c)
            for (int i = 0; i < 333; ++i)
                buffer.setSample (c, i, gen (c, t + i));
        graph.setBlockTime (start + (double) t / 48000.0);
        node.processBlock (buffer, midi);
        // The time just after the block's last sample, which is what latestTime has to report.
        const double end = start + (double) (t + 333) / 48000.0;
        EXPECT_DOUBLE_EQ (node.getCapture (1).latestTime.load(), end);
        anchors.push_back (node.getCapture (1).syncAnchor.load());
        // The anchor is the last whole multiple of the period that is not after the block's end.
        // The first block ends at 100.0069 s and anchors at 100.00; the second ends at 100.0139 s
        // and anchors at 100.01.
        EXPECT_LE (anchors.back(), end);
        EXPECT_GT (anchors.back(), end - 0.01 - 1e-9);
    }
    // std::remainder measures the distance to the nearest multiple, so an anchor a rounding error
    // below a multiple gives nearly 0, where fmod would give nearly 0.01.
    for (double a : anchors)
        EXPECT_NEAR (std::remainder (a, 0.01), 0.0, 1e-9) << a;

    EXPECT_TRUE (node.getCapture (1).newData.load());
    EXPECT_TRUE (node.getCapture (2).newData.load());
    EXPECT_FALSE (node.getCapture (0).newData.load());
    // A newest time of -1 marks a level that has never received a sample.
    EXPECT_EQ (node.getCapture (0).getLevel (0)->getNewestTime(), -1.0);
    EXPECT_FALSE (node.getCapture (3).newData.load());

    // The finest level holds every sample: the pair's sum, and input 4 alone (input 5 unconnected).
    const double latest = node.getCapture (1).latestTime.load();
    std::vector<dvfx::SignalCapture::Point> out;
    ASSERT_TRUE (node.getCapture (1).readRange (out, latest - 0.005, latest - 0.001));
    ASSERT_FALSE (out.empty());
    for (const auto& p : out)
    {
        // Turns a point's time back into its sample index: 100.5 s is sample 24000. Rounding is
        // needed because the time is a floating-point sum and may fall just short of the whole
        // number.
        const auto t = (int64_t) std::llround ((p.time - start) * 48000.0);
        ASSERT_NEAR (p.value.getStart(), sine (96.0, t, 0.5) + 0.25, 1e-5) << t;
    }
    ASSERT_TRUE (node.getCapture (2).readRange (out, latest - 0.005, latest - 0.001));
    for (const auto& p : out)
        ASSERT_FLOAT_EQ (p.value.getStart(), 0.125f);
}

TEST (SignalDisplayProc, UnconnectedNodeLeavesEveryCaptureUntouched)
{
    AudioProcessorGraphTS graph (nullptr, 44100.0);
    dvfx::SignalDisplayProc node (&graph);
    node.prepareToPlay (44100.0, 512);
    // All eight channels carry a sine, but connectInputs was never called, so nothing may reach
    // the captures.
    run (graph, node, 8, 44100.0, 0.2, 512, [] (int, int64_t t) { return sine (100.0, t); });
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FALSE (node.getCapture (k).newData.load());
        EXPECT_EQ (node.getCapture (k).getLevel (0)->getNewestTime(), -1.0);
        EXPECT_EQ (node.getCapture (k).latestTime.load(), 0.0);
    }
}

//==============================================================================
TEST (WavelengthDetectProc, DetectsThePeriodOfItsConnectedInput)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> pins;
        bool enabled;
        double rate;
        double expectedSamples; // 0: no period
    };
    // Left: period 100; right: a sine of period 37, which must not be heard while input 1 is not
    // connected.
    const Case cases[] = {
        { "left only", { 0 }, true, 44100.0, 100.0 },
        { "left only at 48 kHz", { 0 }, true, 48000.0, 100.0 },
        { "disabled", { 0 }, false, 44100.0, 0.0 },
        { "unconnected", {}, true, 44100.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        AudioProcessorGraphTS graph (nullptr, c.rate);
        dvfx::WavelengthDetectProc node (&graph);
        node.prepareToPlay (c.rate, 512);
        // One analysis per tenth of a second: a hop of 4410 samples at 44.1 kHz and 4800 at 48
        // kHz. The half second of audio below thus spans five hops.
        EXPECT_EQ (node.getDetector().getHop(), (int) (0.1 * c.rate)) << c.name;
        EXPECT_EQ (node.getDetector().getAnalysesPerSecond(), 10.0);
        // A disabled node must report no period even though its input is connected and carries a
        // clear sine.
        node.setEnabled (c.enabled);
        connectInputs (node, c.pins);
        run (graph, node, 2, c.rate, 0.5, 512, [] (int ch, int64_t t) { return ch == 0 ? sine (100.0, t, 0.5) : sine (37.0, t, 0.5); });
        if (c.expectedSamples > 0.0)
        {
            // The period is in seconds, so multiplying by the rate gives samples. 100 samples are
            // expected at both rates, which shows that the result follows the prepared rate.
            EXPECT_NEAR (node.getPeriod() * c.rate, c.expectedSamples, 0.05) << c.name;
        }
        else
        {
            EXPECT_EQ (node.getPeriod(), dvfx::WavelengthDetector::noPeriod) << c.name;
        }
    }

    // Both inputs connected: the detector sees their sum (here the same sine twice).
    AudioProcessorGraphTS graph (nullptr, 44100.0);
    dvfx::WavelengthDetectProc node (&graph);
    node.prepareToPlay (44100.0, 512);
    connectInputs (node, { 0, 1 });
    run (graph, node, 2, 44100.0, 0.5, 512, [] (int, int64_t t) { return sine (200.0, t, 0.25); });
    EXPECT_NEAR (node.getPeriod() * 44100.0, 200.0, 0.05);
}

} // namespace

namespace
{

// The three analysis nodes in a running graph, fed from the stereo input in blocks of odd sizes:
// they read what the graph hands them and leave the audio that passes through untouched.
TEST (AnalysisNodesInAGraph, TapCaptureAndDetectorFollowTheGraphsInput)
{
    // The least an owner needs in order to stand behind a graph: stereo buses in and out, with
    // empty processing. It is declared before the graph and therefore destroyed after it.
    struct StereoOwner : juce::AudioProcessor
    {
        StereoOwner()
            : juce::AudioProcessor (BusesProperties()
                                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        {
        }
        const juce::String getName() const override { return "Owner"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        using juce::AudioProcessor::processBlock;
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    } owner;

    AudioProcessorGraphTS graph (&owner, 44100.0);
    // The test keeps these pointers only to read results. It never deletes the nodes, and it uses
    // them while the graph is alive.
    auto* tap = new dvfx::FrequencyAnalyzerProc (&graph);
    auto* display = new dvfx::SignalDisplayProc (&graph);
    auto* detector = new dvfx::WavelengthDetectProc (&graph);
    ASSERT_NE (graph.addNode (tap, 251), nullptr);
    ASSERT_NE (graph.addNode (display, 240), nullptr);
    ASSERT_NE (graph.addNode (detector, 248), nullptr);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Node 1 is the graph's input and node 2 its output. The direct connection is the path
        // whose samples are compared later; the analysis nodes are side branches with nothing
        // connected after them.
        ASSERT_TRUE (graph.addConnection (1, ch, 2, ch));
        ASSERT_TRUE (graph.addConnection (1, ch, 251, ch));
        ASSERT_TRUE (graph.addConnection (1, ch, 240, ch));
        ASSERT_TRUE (graph.addConnection (1, ch, 248, ch));
    }
    graph.setRateAndBufferSizeDetails (44100.0, 512);
    graph.prepareToPlay (44100.0, 512);
    // Comes after all connections have been made, so that each node learns which of its inputs are
    // fed. Without connected pins the analysis nodes ignore their audio.
    graph.commitConnectedPins();

    // 441 Hz on both channels: the tap and the detector see the sum (twice the level), the
    // capture the sum as well.
    const auto signal = [] (int64_t t) { return 0.25 * std::sin (2.0 * M_PI * (double) t / 100.0); };
    // No block exceeds the 512 samples prepared, and the single-sample block is the smallest that
    // can occur. The sizes share no simple ratio with the hops, so hops end in the middle of
    // blocks.
    const int sizes[] = { 1, 333, 512, 47, 200 };
    juce::MidiBuffer midi;
    int64_t t = 0;
    bool passedThrough = true;
    for (int b = 0; t < 44100; ++b)
    {
        const int n = sizes[b % 5];
        juce::AudioBuffer<double> buffer (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, signal (t + i));
        graph.setBlockTime ((double) t / 44100.0);
        graph.processBlock (buffer, midi);
        // Compared bit for bit: a node that altered the audio even slightly would clear the flag.
        // One flag for all samples yields a single failure, not thousands.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                passedThrough = passedThrough && buffer.getSample (ch, i) == signal (t + i);
        t += n;
    }
    EXPECT_TRUE (passedThrough);

    EXPECT_NEAR (detector->getPeriod() * 44100.0, 100.0, 0.05);

    auto& capture = display->getCapture (0);
    EXPECT_TRUE (capture.newData.load());
    EXPECT_NEAR (capture.latestTime.load(), (double) t / 44100.0, 1e-9);
    std::vector<dvfx::SignalCapture::Point> out;
    const double latest = capture.latestTime.load();
    // The window of 0.05 s covers about 22 periods, so both extremes occur in it many times.
    ASSERT_TRUE (capture.readRange (out, latest - 0.05, latest - 1.0 / 44100.0));
    // Starting beyond the opposite extremes lets the first point set both values. The start and
    // end of each value are both used because at 44.1 kHz an entry covers two samples and holds
    // their range.
    float lo = 1.0f, hi = -1.0f;
    for (const auto& p : out)
    {
        lo = std::min (lo, p.value.getStart());
        hi = std::max (hi, p.value.getEnd());
    }
    // Each channel has amplitude 0.25, so the sum peaks at 0.5; a period of 100 samples hits the
    // peak exactly at sample 25.
    EXPECT_NEAR (hi, 0.5f, 1e-3f);
    EXPECT_NEAR (lo, -0.5f, 1e-3f);

    auto tree = makeAnalyzerTree (20.0, 20000.0);
    // The tap stands in the second place here as well, so its curve lands in anlzdatapost.
    EXPECT_EQ (dvfx::updateFrequencyAnalyzers (tree, { nullptr, tap, nullptr, nullptr }, { false, true, false, false }), 1);
    const auto curve = curveOf (tree.getChildWithName (ids::anlzdatapost));
    ASSERT_EQ (curve.size(), 400u);
    // 441 Hz is point 399 * log10(441 / 20) / 3 = 178.7; a sine of amplitude 0.5 has -6 dB in its
    // bin, and the interpolated curve reads up to about 1.1 dB below the bin (spline smoothing of
    // the window's line shape).
    const auto peak = std::max_element (curve.begin(), curve.end()) - curve.begin();
    EXPECT_NEAR ((double) peak, 178.7, 1.0);
    EXPECT_LT (curve[(size_t) peak], -6.0f);
    EXPECT_GT (curve[(size_t) peak], -8.5f);
}

} // namespace
