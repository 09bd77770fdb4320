/*
 * Runs five shaper engine nodes through a scripted session and requires a heap allocation count of
 * zero. One template builds a node in a test graph, connects its pins and prepares it, and only
 * then starts the counter. It steps through the quality settings, and for each one fills,
 * modulates and processes blocks of several sizes. The single test instantiates it per node type,
 * passing a callback where the node also has structural settings to change.
 */
#include "core/GraphTestNodes.h"
#include "dsp/AllocationCounter.h"
#include "dvfx/shapers/HarmonicProc.h"
#include "dvfx/shapers/Saturation.h"
#include "dvfx/shapers/StepsProc.h"
#include "dvfx/shapers/TubeProc.h"
#include "dvfx/shapers/WavefoldProc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace dvfx;

namespace
{
constexpr double rate = 48000.0;
constexpr int preparedBlock = 256;

// The audio-thread work of an engine node once it is prepared: blocks of odd sizes with every
// modulation input live, parameter moves, and quality changes (which the routing rebuild applies
// on the audio thread, re-preparing the engine) must not touch the heap.
template <class Node>
long allocationsWhileRunning (const std::function<void (Node&, int)>& structuralChange)
{
    graphtest::Owner owner { true };
    AudioProcessorGraphTS graph { &owner, rate };
    Node node (&graph);
    const int channels = node.getTotalNumInputChannels();
    for (int ch = 0; ch < channels; ++ch)
        node.markInputPinPending (ch);
    for (int ch = 0; ch < node.getTotalNumOutputChannels(); ++ch)
        node.markOutputPinPending (ch);
    node.commitPendingPins();
    node.prepareToPlay (rate, preparedBlock);

    juce::AudioBuffer<double> buffer (channels, preparedBlock);
    juce::MidiBuffer midi;
    struct Quality { int order, factor; bool linearPhase, delta; };
    const Quality qualities[] = { { 2, 8, true, false }, { 0, 1, false, false }, { 1, 2, false, true },
                                  { 2, 4, true, false }, { 24, 8, false, true }, { 2, 2, false, false } };
    const int sizes[] = { 1, 255, 17, 256, 64, 3, 200 };

    // Counting starts here so that construction, pin setup, preparation and the full-size buffer
    // may allocate.
    testsupport::CountAllocations count;
    long t = 0;
    int step = 0;
    for (const auto& q : qualities)
    {
        // An empty callback skips this. With seven block sizes per quality, step is 0, 7, 14, 21,
        // 28 and 35 here, so step % 5 reaches all of 0 to 4 and step % 2 alternates.
        if (structuralChange)
            structuralChange (node, step);
        node.chain.setQuality (q.order, q.factor, q.linearPhase, q.delta);
        for (int n : sizes)
        {
            // The last argument keeps the existing storage; no size exceeds preparedBlock, so the
            // buffer itself adds nothing to the count.
            buffer.setSize (channels, n, false, false, true);
            for (int i = 0; i < n; ++i, ++t)
            {
                buffer.setSample (0, i, 0.9 * std::sin (0.031 * (double) t));
                buffer.setSample (1, i, 0.7 * std::sin (0.017 * (double) t));
                for (int ch = 2; ch < channels; ++ch)
                    buffer.setSample (ch, i, 0.5 * std::sin (0.003 * (double) (t + ch)));
            }
            // Values run from -2 to 4 and shift at every block: for p = 0, step 0 gives -2 and
            // step 6 gives 4.
            for (int p = 0; p < 16; ++p)
                node.setParameter (p, (double) ((step + p) % 7) - 2.0);
            node.processBlock (buffer, midi);
            ++step;
        }
    }
    return count.count();
}

TEST (EngineNodesOnTheAudioThread, BlocksParameterMovesAndQualityChangesAllocateNothing)
{
    EXPECT_EQ (allocationsWhileRunning<StepsProc> ({}), 0) << "steps";
    EXPECT_EQ (allocationsWhileRunning<TubeProc> ({}), 0) << "tube";
    EXPECT_EQ (allocationsWhileRunning<HarmonicProc> ({}), 0) << "harmonic";
    EXPECT_EQ (allocationsWhileRunning<WavefoldProc> ([] (WavefoldProc& node, int step) {
                   node.setAsymmetric (step % 2 == 1);
                   node.setBreakpointCount (step % (WavefoldProc::numBreakpoints + 1));
               }),
               0)
        << "wavefold";
    EXPECT_EQ (allocationsWhileRunning<SaturationProc> ([] (SaturationProc& node, int step) { node.setType (step % 5); }), 0)
        << "saturation";
}

} // namespace
