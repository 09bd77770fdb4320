/*
 * Drives the steps, tube, harmonic and wavefold nodes directly with generated buffers and checks
 * their output and the values that reach their shapers. A node is built on a StereoGraph with its
 * pins committed, given its parameters, prepared at a chosen quality and then fed block by block,
 * and processing overwrites the input buffer with the output. The order matters: a phase switch or
 * a change of wavefold mode takes effect at the next prepareToPlay, so setup normally comes before
 * prepareAt. Tests at naive quality compare single samples with closed-form values, while the
 * oversampled ones check silence, finiteness, residual level or equality between two nodes.
 */
#include "core/GraphTestNodes.h"
#include "dvfx/shapers/HarmonicProc.h"
#include "dvfx/shapers/StepsProc.h"
#include "dvfx/shapers/TubeProc.h"
#include "dvfx/shapers/WavefoldProc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace dvfx;

namespace
{
// One setting of the antialiasing chain. Order, factor and linearPhase go to setQuality in this
// sequence; the name appears in failure messages.
struct Quality
{
    const char* name;
    int order, factor;
    bool linearPhase;
};

// The tests pick entries by position as well as looping over them: 0 is the naive one, 1 is "high"
// and 3 is "max". New entries belong at the end, or those tests would silently run at another
// quality.
const Quality qualities[] = {
    { "naive", 0, 1, false },  { "high", 2, 2, false },         { "higher", 2, 4, false },       { "max", 2, 8, false },
    { "high lin", 2, 2, true }, { "higher lin", 2, 4, true },   { "max lin", 2, 8, true },
};

constexpr double rate = 48000.0;
// Also the maximum block length given to prepareToPlay, so no block handed to a prepared node may
// be longer.
constexpr int blockSize = 256;

/** A stereo graph that the engine nodes belong to; the nodes are driven directly, their pins marked
    as connected the way the routing does it. */
struct StereoGraph
{
    // Must stay above the graph: the graph takes its address, and members are constructed in order
    // of declaration and destroyed in reverse.
    graphtest::Owner owner { true };
    AudioProcessorGraphTS graph { &owner, rate };
};

// Returns a node with audio pins 0 and 1 connected on both sides but not yet prepared. The node is
// built on the graph pointer, so the StereoGraph is declared first in each test and outlives it.
template <class Node>
std::unique_ptr<Node> connectedNode (AudioProcessorGraphTS* graph)
{
    auto node = std::make_unique<Node> (graph);
    for (int ch : { 0, 1 })
    {
        node->markInputPinPending (ch);
        node->markOutputPinPending (ch);
    }
    // Marking a pin leaves it pending; this call makes the marked set current.
    node->commitPendingPins();
    return node;
}

// Prepares, selects the quality and prepares again, so that the node ends up prepared with that
// quality in place. The last argument of setQuality is delta mode, which stays off here.
// Parameters and structural settings made before this call are picked up by it.
template <class Node>
void prepareAt (Node& node, const Quality& q)
{
    node.prepareToPlay (rate, blockSize);
    node.chain.setQuality (q.order, q.factor, q.linearPhase, false);
    node.prepareToPlay (rate, blockSize);
}

/** Runs a stereo signal through the node in blocks; gives both output channels. */
template <class Node>
std::vector<std::vector<double>> run (Node& node, const std::vector<double>& left, const std::vector<double>& right)
{
    // This counts the modulation inputs too, which follow the two audio channels. The buffer must
    // have a channel for each of them even when they are unused.
    const int channels = node.getTotalNumInputChannels();
    // The copies give the result its size; the loop overwrites every sample of them.
    std::vector<std::vector<double>> out { left, right };
    juce::AudioBuffer<double> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < left.size(); pos += blockSize)
    {
        // The last block may be shorter: 1061 samples run as four blocks of 256 and one of 37.
        const int n = (int) std::min<size_t> (blockSize, left.size() - pos);
        // The final true keeps the existing allocation when the block shrinks, while the buffer
        // still reports n samples to the node.
        buffer.setSize (channels, n, false, false, true);
        // Processing works in place, so without this the modulation channels could carry leftovers
        // from the previous block.
        buffer.clear();
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, left[pos + (size_t) i]);
            buffer.setSample (1, i, right[pos + (size_t) i]);
        }
        node.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            out[0][pos + (size_t) i] = buffer.getSample (0, i);
            out[1][pos + (size_t) i] = buffer.getSample (1, i);
        }
    }
    return out;
}

// Hides the node type behind a function, so that different engines and setups fit in one list and
// run through the same loop.
struct EngineCase
{
    std::string name;
    // Builds a new node for each call, so no filter or ramp state passes from one signal or
    // quality to the next.
    std::function<std::vector<std::vector<double>> (AudioProcessorGraphTS*, const Quality&, const std::vector<double>&,
                                                    const std::vector<double>&)>
        process;
};

// Wraps connecting, setup, preparing and running into one EngineCase. The setup is captured by
// value because the lambda outlives this call.
template <class Node>
EngineCase engine (const char* name, std::function<void (Node&)> setup = {})
{
    return { name, [setup] (AudioProcessorGraphTS* g, const Quality& q, const std::vector<double>& l, const std::vector<double>& r) {
                auto node = connectedNode<Node> (g);
                // The default setup is an empty std::function, and calling that would throw.
                if (setup)
                    setup (*node);
                // Comes after the setup so that phase switches and the asymmetric mode are active
                // from the first sample.
                prepareAt (*node, q);
                return run (*node, l, r);
            } };
}

std::vector<EngineCase> engines()
{
    return {
        engine<StepsProc> ("steps"),
        engine<TubeProc> ("tube"),
        engine<TubeProc> ("tube hot, clipped", [] (TubeProc& t) {
            t.setParameter (0, 100.0);
            t.setParameter (1, 0.0);
            t.chain.setPostClipType (5);
        }),
        engine<HarmonicProc> ("harmonic"),
        // Odd harmonics only: even ones give the curve a constant term (DC at silence).
        engine<HarmonicProc> ("harmonic rich, both clips", [] (HarmonicProc& h) {
            // Parameter k is the level of harmonic k + 1. Even k gives harmonics 1, 3, 5 and 7 at
            // 0, -6, -12 and -18 dB; the others sit at -80 dB, where the weight is exactly 0.
            for (int k = 0; k < 8; ++k)
                h.setParameter (k, k % 2 == 0 ? -3.0 * k : -80.0);
            // Parameter 8 + 2 inverts harmonic 3.
            h.setParameter (10, 1.0);
            h.chain.setPreClipType (2);
            h.chain.setPostClipType (4);
        }),
        engine<WavefoldProc> ("wavefold"),
        // Folds through the origin (a free curve need not pass through it; this one does).
        engine<WavefoldProc> ("wavefold free folds", [] (WavefoldProc& w) {
            w.setAsymmetric (true);
            // Parameters 0 to 7 are the x coordinates and 8 to 15 the y coordinates. The first two
            // points, (-0.5, -2) and (0.5, 2), mirror each other about the origin, which is what
            // takes the curve through it.
            const double xs[8] = { -0.5, 0.5, 0.6, 0.7, 0.8, 0.85, 0.9, 1.0 };
            const double ys[8] = { -2, 2, -2, 2, -2, 2, -2, 2 };
            for (int i = 0; i < 8; ++i)
            {
                w.setParameter (i, xs[i]);
                w.setParameter (8 + i, ys[i]);
            }
        }),
    };
}
} // namespace

// Runs each engine setup at each quality. Silence must come out as exact zeros, not merely small
// values, and input at 1000 times full scale must never produce an infinity or a NaN.
TEST (EngineNodes, SilenceInSilenceOutAndFiniteForHugeInput)
{
    StereoGraph sg;
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng (5);
    std::uniform_int_distribution<int> coin (0, 1);
    // Four full blocks and a remainder of 37, so that a partial block is covered as well.
    const size_t n = 4 * blockSize + 37;
    std::vector<double> zeros (n, 0.0), loudL (n), loudR (n);
    for (size_t i = 0; i < n; ++i)
    {
        // Random signs on the left give jumps of 2000 at irregular places; the right repeats one
        // positive and two negative samples, which also gives it a constant offset.
        loudL[i] = coin (rng) ? 1000.0 : -1000.0;
        loudR[i] = i % 3 == 0 ? 1000.0 : -1000.0;
    }

    for (const auto& e : engines())
        for (const auto& q : qualities)
        {
            const auto silent = e.process (&sg.graph, q, zeros, zeros);
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE (silent[0][i] == 0.0 && silent[1][i] == 0.0) << e.name << " " << q.name << " sample " << i;

            const auto loud = e.process (&sg.graph, q, loudL, loudR);
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (loud[0][i]) && std::isfinite (loud[1][i])) << e.name << " " << q.name << " sample " << i;
        }
}

TEST (EngineNodes, TubeFloorAndAsymptoteAtNaive)
{
    StereoGraph sg;
    auto tube = connectedNode<TubeProc> (&sg.graph);
    tube->setParameter (0, 40.0);
    tube->setParameter (1, 25.0);
    prepareAt (*tube, qualities[0]);
    const auto out = run (*tube, std::vector<double> (64, -500.0), std::vector<double> (64, 0.25));
    // The expected value equals -1 / (1 - e^-1), the level the curve has reached for an input as
    // far down as -500.
    EXPECT_NEAR (out[0][10], -1.5819767068693265, 1e-15);
    // The static curve with the same two parameters is the reference, so this checks that the node
    // passes them on unchanged.
    EXPECT_NEAR (out[1][10], TubeShaper<1>::curve (0.25, 40.0, 25.0), 1e-15);

    // Values reaching the shaper are limited; the node keeps what it was given.
    tube->applyParameter (0, 150.0);
    EXPECT_EQ (tube->shaper.distortion, 100.0);
    EXPECT_EQ (tube->getLastValue (0), 150.0);
    tube->applyParameter (1, -3.0);
    EXPECT_EQ (tube->shaper.floor, 0.0);
    tube->applyParameter (1, std::nan (""));
    EXPECT_EQ (tube->shaper.floor, 0.0);
}

TEST (EngineNodes, StepsParameterConversions)
{
    StereoGraph sg;
    auto steps = connectedNode<StepsProc> (&sg.graph);
    prepareAt (*steps, qualities[0]);
    // The step count is 2 to the power of parameter 0: 2^3 = 8.
    EXPECT_EQ (steps->shaper.getStepsCount(), 8.0); // n = 3
    EXPECT_EQ (steps->shaper.getSkew(), 0.5);

    // The three expected values are the complete shaper state after the row, so a row also shows
    // that the other two parameters were left alone.
    struct Case { int index; double value; double stepsCount, slope, skew; };
    // The rows are applied in turn to one node and build on each other: the slope stays at -1
    // after the row with -7. The exponent 30 is limited to 24, giving 2^24 = 16777216, and NaN
    // acts like 0, giving one step. The skew limits are float constants widened to double, hence
    // the casts for an exact comparison.
    const Case cases[] = {
        { 0, 0.0, 1.0, 0.0, 0.5 },       { 0, 30.0, 16777216.0, 0.0, 0.5 }, { 0, std::nan (""), 1.0, 0.0, 0.5 },
        { 1, 9.0, 1.0, 4.0, 0.5 },       { 1, -7.0, 1.0, -1.0, 0.5 },       { 2, 1.0, 1.0, -1.0, (double) 0.999f },
        { 2, -1.0, 1.0, -1.0, (double) 0.001f },
    };
    for (const auto& c : cases)
    {
        steps->applyParameter (c.index, c.value);
        EXPECT_EQ (steps->shaper.getStepsCount(), c.stepsCount) << c.index << " " << c.value;
        EXPECT_EQ (steps->shaper.getSlope(), c.slope) << c.index << " " << c.value;
        EXPECT_EQ (steps->shaper.getSkew(), c.skew) << c.index << " " << c.value;
    }

    // Defaults at naive quality: eight equal steps (the classic post clip is linear below its knee).
    auto fresh = connectedNode<StepsProc> (&sg.graph);
    prepareAt (*fresh, qualities[0]);
    const auto out = run (*fresh, std::vector<double> (16, 0.2), std::vector<double> (16, -0.1));
    // Eight steps across -1 to 1 are 0.25 wide. 0.2 is 0.8 of a step and goes to 0.25; -0.1 is 0.4
    // of a step and goes to 0.
    EXPECT_EQ (out[0][5], 0.25);
    EXPECT_EQ (out[1][5], 0.0);
}

TEST (EngineNodes, ThePostClipLimitsToTenFirstThePreClipDoesNot)
{
    // The harmonic engine at its default levels is the identity curve, so at naive quality the
    // output is the clip shape alone. "hyper" with its default knee at half the limit 1: the
    // identity up to 0.5, then 0.5 + 0.5 * u / (1 + u) with u = 2 (x - 0.5), which keeps rising
    // above 10: 20 gives 0.9875, 10 gives 0.975.
    struct Case
    {
        int preClip, postClip;
        double input, expected;
    };
    // With the pre clip, 20 gives u = 39 and 0.5 + 0.5 * 39 / 40 = 0.9875. With the post clip, 20
    // is first cut to 10, so u = 19 and the result is 0.975, the same as for an input of 10. Type
    // 0 on both sides lets 20 through unchanged.
    const Case cases[] = {
        { 4, 0, 20.0, 0.9875 },  { 4, 0, -20.0, -0.9875 }, { 4, 0, 10.0, 0.975 },
        { 0, 4, 20.0, 0.975 },   { 0, 4, -20.0, -0.975 },  { 0, 4, 10.0, 0.975 },
        { 0, 0, 20.0, 20.0 },
    };
    StereoGraph sg;
    for (const auto& c : cases)
    {
        auto h = connectedNode<HarmonicProc> (&sg.graph);
        h->chain.setPreClipType (c.preClip);
        h->chain.setPostClipType (c.postClip);
        prepareAt (*h, qualities[0]);
        // The right channel gets the negated input, so one run checks both signs.
        const auto out = run (*h, std::vector<double> (64, c.input), std::vector<double> (64, -c.input));
        EXPECT_NEAR (out[0][40], c.expected, 1e-12) << c.preClip << " " << c.postClip << " " << c.input;
        EXPECT_NEAR (out[1][40], -c.expected, 1e-12) << c.preClip << " " << c.postClip << " " << c.input;
    }
}

TEST (EngineNodes, HarmonicLevelsAndPhasesOnAFullScaleCosine)
{
    // The bottom of the range means off: -80 dB gives exactly 0, while -79.9 dB still gives its
    // true gain of about 1.01e-4. The flag inverts the sign.
    EXPECT_EQ (HarmonicProc::levelToWeight (-80.0, false), 0.0);
    EXPECT_NEAR (HarmonicProc::levelToWeight (-79.9, false), 1.0116e-4, 1e-7);
    EXPECT_EQ (HarmonicProc::levelToWeight (0.0, true), -1.0);

    StereoGraph sg;
    auto h = connectedNode<HarmonicProc> (&sg.graph);
    const double levels[8] = { 0.0, -6.0, -12.0, -80.0, -3.0, -20.0, -9.0, -1.0 };
    for (int k = 0; k < 8; ++k)
        h->setParameter (k, levels[k]);
    h->setParameter (8 + 2, 1.0); // invert harmonic 3
    h->setParameter (8 + 5, 1.0); // invert harmonic 6
    prepareAt (*h, qualities[0]);
    EXPECT_TRUE (h->getActivePhase (2));

    // The cosine has 16 whole periods in 2048 samples, so harmonics 1 to 8 fall exactly on bins 16
    // to 128. They do not leak into each other and stay far below the Nyquist bin 1024, so naive
    // quality adds no aliasing.
    const int n = 2048, bin = 16;
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = std::cos (2 * M_PI * bin * i / n);
    const auto out = run (*h, x, x);
    for (int k = 1; k <= 8; ++k)
    {
        // One bin of a discrete Fourier transform. A component A cos(k w i) sums to A n / 2, so 2
        // / n times the real part gives A with its sign, and an inverted harmonic shows up as
        // negative.
        std::complex<double> acc = 0;
        for (int i = 0; i < n; ++i)
            acc += out[0][(size_t) i] * std::polar (1.0, -2 * M_PI * bin * k * i / n);
        // 10^(level / 20), negated for an inverted phase, 0 at the "off" level -80 dB (within
        // the dB-to-gain approximation's 1.5e-6).
        const double gain = levels[k - 1] <= -80.0 ? 0.0 : std::pow (10.0, levels[k - 1] / 20.0);
        const double expected = k == 3 || k == 6 ? -gain : gain;
        EXPECT_NEAR (2.0 * acc.real() / n, expected, 2e-6 * gain + 1e-9) << "harmonic " << k;
    }
    // Slope at 0 handed to the dry copy: c1 - 3 c3 + 5 c5 - 7 c7 = 1 + 3 g(-12) + 5 g(-3) - 7 g(-9).
    const auto g = [] (double dB) { return std::pow (10.0, dB / 20.0); };
    // A full-scale cosine turns into harmonic k through the Chebyshev polynomial T_k, whose slope
    // at 0 is 0 for even k and k with alternating sign for odd k. Harmonic 3 is inverted, so its
    // -3 becomes +3. The sum here is about 1 + 0.754 + 3.540 - 2.484 = 2.81.
    EXPECT_NEAR (h->chain.passthroughShape.inputGain, 1.0 + 3.0 * g (-12.0) + 5.0 * g (-3.0) - 7.0 * g (-9.0), 2e-5);

    // A phase switch on a graph node waits for the next prepare.
    h->setParameter (8 + 0, 1.0);
    EXPECT_FALSE (h->getActivePhase (0));
    h->prepareToPlay (rate, blockSize);
    EXPECT_TRUE (h->getActivePhase (0));
}

TEST (EngineNodes, WavefoldDefaultsAreTheIdentityAndCorrectedPointsLetTheRampEnd)
{
    StereoGraph sg;
    for (bool asym : { false, true })
    {
        auto w = connectedNode<WavefoldProc> (&sg.graph);
        w->setAsymmetric (asym);
        prepareAt (*w, qualities[0]);
        // Near-silent and moderate input come out unchanged (the post clip is linear below 0.5).
        const auto out = run (*w, std::vector<double> (32, 1e-4), std::vector<double> (32, -0.3));
        EXPECT_NEAR (out[0][20], 1e-4, 1e-15) << asym;
        EXPECT_NEAR (out[1][20], -0.3, 1e-15) << asym;
    }

    // Symmetric mode with points at x <= 0: they are corrected to 0.001, 0.002, ...; the same
    // request at every block start must not keep the folder ramping.
    auto w = connectedNode<WavefoldProc> (&sg.graph);
    // Leaves the node in its default symmetric mode, now at an oversampled quality.
    prepareAt (*w, qualities[1]);
    for (int i = 0; i < 4; ++i)
        w->setParameter (i, -0.5);
    // Forty blocks give the ramp time to finish; the input is arbitrary and the output is not
    // looked at.
    const size_t n = 40 * blockSize;
    run (*w, std::vector<double> (n, 0.1), std::vector<double> (n, 0.1));
    // If the corrected points were compared with the uncorrected request, each block would see a
    // difference and start the ramp again, and this count would not reach 0.
    EXPECT_EQ (w->symmetricFolder.rampRemaining, 0);
    EXPECT_FALSE (w->symmetricFolder.dirty);
    // The fourth point is moved to 4 * 0.001.
    EXPECT_NEAR (w->symmetricFolder.xTargets[3], 0.004, 1e-15);
}

TEST (EngineNodes, ModulationInputsReachTheirParameters)
{
    // A constant 0.5 on one modulation input adds half its depth to the slot's value.
    StereoGraph sg;
    // Connects one more input besides the audio pair, prepares, and sends a single block with 0.5
    // on that input and silence elsewhere. Input 2 + p modulates parameter p, and one block is
    // enough for the new value to arrive.
    auto drive = [] (auto& node, int input) {
        node.markInputPinPending (input);
        node.commitPendingPins();
        prepareAt (node, qualities[1]);
        juce::AudioBuffer<double> buffer (node.getTotalNumInputChannels(), blockSize);
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (input, i, 0.5);
        juce::MidiBuffer midi;
        node.processBlock (buffer, midi);
    };

    auto tube = connectedNode<TubeProc> (&sg.graph);
    drive (*tube, 2);
    EXPECT_EQ (tube->shaper.distortion, 100.0); // 50 + 0.5 * 100
    EXPECT_EQ (tube->shaper.floor, 25.0);

    auto floorTube = connectedNode<TubeProc> (&sg.graph);
    drive (*floorTube, 3);
    EXPECT_EQ (floorTube->shaper.floor, 75.0); // 25 + 0.5 * 100

    auto steps = connectedNode<StepsProc> (&sg.graph);
    drive (*steps, 2);
    EXPECT_EQ (steps->shaper.getStepsCount(), std::exp2 (15.0)); // 3 + 0.5 * 24
    auto skewed = connectedNode<StepsProc> (&sg.graph);
    drive (*skewed, 4);
    EXPECT_EQ (skewed->shaper.getSkew(), (double) 0.999f); // 0.5 + 0.5 * 1, clamped

    auto harmonic = connectedNode<HarmonicProc> (&sg.graph);
    drive (*harmonic, 4); // level of harmonic 3: -100 + 0.5 * 80 = -60 dB
    // 10^(-60 / 20) = 1e-3. getWeight counts harmonics from 1, while the parameters count from 0.
    EXPECT_NEAR (harmonic->distorter.getWeight (3), 1e-3, 1e-6);
    // The neighbouring slot keeps its default, so the modulation went to one harmonic and not to
    // the fundamental.
    EXPECT_EQ (harmonic->distorter.getWeight (1), 1.0);

    auto fold = connectedNode<WavefoldProc> (&sg.graph);
    drive (*fold, 10 + 7); // y of breakpoint 7: 1 + 0.5 * 2 = 2
    EXPECT_EQ (fold->symmetricFolder.yTargets[7], 2.0);
    auto foldX = connectedNode<WavefoldProc> (&sg.graph);
    drive (*foldX, 2 + 1); // x of breakpoint 1: 0.25 + 0.5 * 2, clamped to 1
    // xRequested holds the clamped request; xTargets would hold the points after their correction.
    EXPECT_EQ (foldX->symmetricFolder.xRequested[1], 1.0);
}

TEST (EngineNodes, HarmonicDeltaSubtractsTheCurvesLinearPart)
{
    // Harmonics 1 and 3 at 0 dB: slope -2 at 0. In delta mode a quiet signal, which the curve
    // leaves nearly linear, must nearly cancel: the dry copy is scaled by that slope.
    StereoGraph sg;
    for (bool invertThird : { false, true })
    {
        auto h = connectedNode<HarmonicProc> (&sg.graph);
        h->setParameter (2, 0.0);
        h->setParameter (8 + 2, invertThird ? 1.0 : 0.0);
        h->prepareToPlay (rate, blockSize);
        // The last argument switches delta mode on, which is why prepareAt is not used here.
        h->chain.setQuality (2, 4, false, true);
        h->prepareToPlay (rate, blockSize);
        // The slope is 1 - 3 = -2, or 1 + 3 = 4 with the third harmonic inverted.
        EXPECT_DOUBLE_EQ (h->chain.passthroughShape.inputGain, invertThird ? 4.0 : -2.0);

        const size_t n = 16 * blockSize;
        std::vector<double> x (n);
        // The amplitude has to be small: besides its linear part the third harmonic adds 4 x^3,
        // which at 1e-3 is 4e-9, about -108 dB relative to the input. That leaves room below the
        // -80 dB limit.
        for (size_t i = 0; i < n; ++i)
            x[i] = 1e-3 * std::sin (2 * M_PI * 440.0 * (double) i / rate);
        const auto out = run (*h, x, x);
        double residual = 0, input = 0;
        // Measures the second half, after the start-up of the oversampling filters has passed.
        for (size_t i = n / 2; i < n; ++i)
            residual = std::max (residual, std::fabs (out[0][i])), input = std::max (input, std::fabs (x[i]));
        EXPECT_LT (20 * std::log10 (residual / input), -80.0) << invertThird;
    }
}

TEST (EngineNodes, StructuralSettingsWaitForPrepare)
{
    StereoGraph sg;
    auto w = connectedNode<WavefoldProc> (&sg.graph);
    prepareAt (*w, qualities[0]);
    w->setAsymmetric (true);
    EXPECT_FALSE (w->isAsymmetric());
    w->prepareToPlay (rate, blockSize);
    EXPECT_TRUE (w->isAsymmetric());

    // Coordinates are clamped to their ranges; NaN goes to the bottom.
    struct Case { int index; double value, expected; };
    // Indices from 8 are y coordinates with the range -2 to 2, and those below 8 are x coordinates
    // with -1 to 1 in this mode. A y value arrives rounded to float while an x value keeps double
    // precision, so 0.3 has two different expected results.
    const Case cases[] = { { 8, 5.0, 2.0 }, { 9, -7.0, -2.0 }, { 10, std::nan (""), -2.0 }, { 11, 0.3, (double) 0.3f },
                           { 0, 3.0, 1.0 }, { 1, -3.0, -1.0 }, { 2, std::nan (""), -1.0 }, { 3, 0.3, 0.3 } };
    for (const auto& c : cases)
    {
        w->applyParameter (c.index, c.value);
        // The node is asymmetric by now, so its values go to the free folder.
        const auto& f = w->freeFolder;
        EXPECT_EQ (c.index < 8 ? f.xRequested[(size_t) c.index] : f.yTargets[(size_t) c.index - 8], c.expected) << c.index;
    }

    auto h = connectedNode<HarmonicProc> (&sg.graph);
    h->setParameter (0, 35.0);
    // This node is never prepared: the clamping happens in setParameter itself, and the target can
    // be read at once.
    EXPECT_EQ (h->chain.params.getTarget (0), 20.0f); // levels are clamped to -80..20 dB
    h->setParameter (1, std::nan (""));
    EXPECT_EQ (h->chain.params.getTarget (1), -80.0f);
}

TEST (EngineNodes, WavefoldSlotsAtRestHandOverNothingAndChangeNoSample)
{
    // The wave folder's slots at rest hand their values over once, not in every block: against a
    // node whose slots hand every value over in every block, the same output bit for bit through
    // automation, modulation switched on and off, a mode switch and odd block lengths.
    for (const auto& q : { qualities[0], qualities[1], qualities[3] })
    {
        StereoGraph sg;
        auto skipping = connectedNode<WavefoldProc> (&sg.graph);
        auto every = connectedNode<WavefoldProc> (&sg.graph);
        // Makes this node the reference that hands over all values in each block; the other keeps
        // the default.
        every->chain.params.setRestingRepeatsSkipped (false);
        WavefoldProc* nodes[2] = { every.get(), skipping.get() };
        for (auto* node : nodes)
            prepareAt (*node, q);

        // Both nodes must receive identical changes between the same two blocks, or their outputs
        // would differ for reasons unrelated to skipping.
        const auto forBoth = [&] (const std::function<void (WavefoldProc&)>& change) {
            for (auto* node : nodes)
                change (*node);
        };
        const auto modulation = [&] (bool on) {
            forBoth ([on] (WavefoldProc& w) {
                // Pins are rebuilt from nothing, since marking can add a pin but not remove one.
                // The audio pins have to be marked again too.
                w.clearAllPins();
                for (int ch : { 0, 1 })
                {
                    w.markInputPinPending (ch);
                    w.markOutputPinPending (ch);
                }
                if (on)
                    w.markInputPinPending (2 + 3); // x of breakpoint 3
                w.commitPendingPins();
            });
        };

        // Twelve lengths from 1 to the prepared maximum of 256, cycled four times over the 48
        // blocks.
        const int lengths[] = { 64, 1, 37, 256, 5, 100, 64, 64, 200, 31, 64, 128 };
        int position = 0;
        for (int b = 0; b < 48; ++b)
        {
            if (b == 4)
                forBoth ([] (WavefoldProc& w) { w.setParameter (8 + 2, 1.5); });
            if (b == 9)
                modulation (true);
            // Setting the same value twice in a row must not make a difference either.
            if (b == 15)
                forBoth ([] (WavefoldProc& w) { w.setParameter (6, 0.9); w.setParameter (6, 0.9); });
            if (b == 20)
                modulation (false);
            // The mode switch needs the prepare to take effect, and it moves the work to the other
            // folder, which must then receive the values of slots that were already at rest.
            if (b == 26)
                forBoth ([] (WavefoldProc& w) { w.setAsymmetric (true); w.prepareToPlay (rate, blockSize); });
            // Sets the slot to the target it already has, a change in name only.
            if (b == 30)
                forBoth ([] (WavefoldProc& w) { w.setParameter (8 + 2, (double) w.chain.params.getTarget (8 + 2)); });
            if (b == 36)
                modulation (true);

            const int n = lengths[b % 12];
            std::vector<double> outputs[2];
            for (int k = 0; k < 2; ++k)
            {
                juce::AudioBuffer<double> buffer (nodes[k]->getTotalNumInputChannels(), n);
                buffer.clear();
                for (int i = 0; i < n; ++i)
                {
                    // The position runs on across blocks, so the sines stay continuous whatever
                    // the block lengths are.
                    const double t = (position + i) / rate;
                    buffer.setSample (0, i, 0.9 * std::sin (2 * M_PI * 220 * t));
                    buffer.setSample (1, i, 0.7 * std::sin (2 * M_PI * 331 * t));
                    // Filled even while the pin is disconnected, so switching the modulation
                    // changes the pins and not the buffer contents.
                    buffer.setSample (2 + 3, i, 0.3 * std::sin (2 * M_PI * 3 * t));
                }
                juce::MidiBuffer midi;
                nodes[k]->processBlock (buffer, midi);
                for (int ch : { 0, 1 })
                    outputs[k].insert (outputs[k].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
            }
            position += n;
            // Compares the doubles exactly, with no tolerance, and stops at the first differing
            // block, since later ones could differ merely as a consequence.
            ASSERT_EQ (outputs[0], outputs[1]) << q.name << ", block " << b;
        }
    }
}
