/*
 * Runs each listed graph node through blocks of changing length while its parameters move, and
 * expects no heap allocation. The table in the test supplies a factory per node type;
 * allocationsWhileRunning builds the node, connects and prepares it, and starts counting only
 * then. Everything inside the counted section, the test's own buffer handling included, therefore
 * has to avoid the heap.
 */
#include "core/GraphTestNodes.h"
#include "dsp/AllocationCounter.h"
#include "dvfx/core/GainNodes.h"
#include "dvfx/dsp/DCKiller.h"
#include "dvfx/dsp/EnvelopeFollower.h"
#include "dvfx/dsp/FrequencyAnalyzerProc.h"
#include "dvfx/dsp/Lfo.h"
#include "dvfx/dsp/MacroKnob.h"
#include "dvfx/dsp/PhaseCompensation.h"
#include "dvfx/dsp/SignalDisplayProc.h"
#include "dvfx/dsp/WavelengthDetectProc.h"
#include "dvfx/shapers/NLPassthroughMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int preparedBlock = 256;

// A prepared node with every pin connected, run on blocks of odd sizes up to the prepared size
// while its parameters move: what the audio thread does with it must not touch the heap.
long allocationsWhileRunning (const std::function<dvfx::NodeProc* (AudioProcessorGraphTS*)>& make)
{
    // Owner, graph and node are declared in this order so that they are destroyed in reverse, each
    // before the object it was given a pointer to.
    graphtest::Owner owner { true };
    AudioProcessorGraphTS graph { &owner, rate };
    std::unique_ptr<dvfx::NodeProc> node (make (&graph));
    // Input and output share one buffer, so it needs as many channels as the larger side.
    const int channels = std::max (node->getTotalNumInputChannels(), node->getTotalNumOutputChannels());
    for (int ch = 0; ch < node->getTotalNumInputChannels(); ++ch)
        node->markInputPinPending (ch);
    for (int ch = 0; ch < node->getTotalNumOutputChannels(); ++ch)
        node->markOutputPinPending (ch);
    node->commitPendingPins();
    node->prepareToPlay (rate, preparedBlock);

    juce::AudioBuffer<double> buffer (channels, preparedBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    // No size exceeds the prepared 256. A single sample, odd lengths and full blocks alternate, so
    // the length changes with every call.
    const int sizes[] = { 1, 255, 17, 256, 64, 3, 200, 256, 129 };

    // Created after all set-up, whose allocations are allowed.
    testsupport::CountAllocations count;
    long t = 0;
    for (int round = 0; round < 6; ++round)
        for (int n : sizes)
        {
            // The last argument keeps the existing memory when the size shrinks; without it the
            // resize itself could allocate and be counted.
            buffer.setSize (channels, n, false, false, true);
            // t runs on across blocks, which keeps the input sine continuous; each further channel
            // has a higher frequency.
            for (int i = 0; i < n; ++i, ++t)
                for (int ch = 0; ch < channels; ++ch)
                    buffer.setSample (ch, i, 0.8 * std::sin (0.013 * (double) (t * (ch + 1))));
            // Covers more indices than some nodes have, so unknown ones must be tolerated. Values
            // change from round to round (index 0 goes 0, 3, 1, 4, 2, 0) and stay put within a
            // round, which lets ramps run on.
            for (int p = 0; p < 12; ++p)
                node->setParameter (p, (double) ((round * 3 + p) % 5));
            node->processBlock (buffer, midi);
        }
    // Read before the locals are destroyed, so tearing down the node is not part of the result.
    return count.count();
}

TEST (GraphNodesOnTheAudioThread, BlocksAndParameterMovesAllocateNothing)
{
    struct Case
    {
        const char* name;
        std::function<dvfx::NodeProc* (AudioProcessorGraphTS*)> make;
    };
    // Each factory returns a raw pointer; the caller puts it in a unique_ptr and so owns the node.
    const Case cases[] = {
        { "audio gain", [] (AudioProcessorGraphTS* g) -> dvfx::NodeProc* { return new dvfx::AudioGainProc (g); } },
        { "cable gain", [] (AudioProcessorGraphTS* g) -> dvfx::NodeProc* { return new dvfx::CableGainProc (g); } },
        { "dc killer", [] (AudioProcessorGraphTS* g) -> dvfx::NodeProc* { return new dvfx::DCKillerProc (g); } },
        { "phase compensation", [] (AudioProcessorGraphTS* g) -> dvfx::NodeProc* { return new dvfx::PhaseCompensationProc (g); } },
        { "envelope follower", [] (AudioProcessorGraphTS* g) -> dvfx::NodeProc* { return new dvfx::EnvFollowerProc (g); } },
        { "lfo", [] (AudioProcessorGraphTS* g) -> dvfx::NodeProc* { return new dvfx::LfoProc (g); } },
        { "macro knob", [] (AudioProcessorGraphTS* g) -> dvfx::NodeProc* { return new dvfx::KnobProc (g); } },
        { "mixer", [] (AudioProcessorGraphTS* g) -> dvfx::NodeProc* { return new dvfx::NLPassthroughMixerProc (g); } },
        { "analyzer tap", [] (AudioProcessorGraphTS* g) -> dvfx::NodeProc* { return new dvfx::FrequencyAnalyzerProc (g); } },
        { "signal display", [] (AudioProcessorGraphTS* g) -> dvfx::NodeProc* { return new dvfx::SignalDisplayProc (g); } },
        { "wavelength detector", [] (AudioProcessorGraphTS* g) -> dvfx::NodeProc* { return new dvfx::WavelengthDetectProc (g); } },
    };
    // EXPECT rather than ASSERT, so one failing node does not hide the results of the rest.
    for (const auto& c : cases)
        EXPECT_EQ (allocationsWhileRunning (c.make), 0) << c.name;
}

} // namespace
