/*
 * Drives a filter band node inside a graph, block by block, and checks its fades, modulation,
 * channel modes, parameter limits and type changes. Band owns the graph, the factory and the node;
 * its run() sets the block time, processes one block and advances the clock. That order matters,
 * because the node's fades and the spacing of its filter changes are checked against the block
 * time. The input is a repeatable noise function, so a test can compute the dry signal again for
 * any sample and compare exactly.
 */
#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/NumberFormat.h"
#include "dvfx/dsp/FilterProc.h"

#include "AllocationCounter.h"
#include "core/GraphTestNodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace
{

using dvfx::FilterProc;
using graphtest::Owner;

// Inverse of the note-to-frequency rule, with note 69 at the reference pitch. Twice the reference
// gives 69 + 12 = 81.
double noteFor (double hz) { return 69.0 + 12.0 * std::log2 (hz / dvfx::referencePitch.load()); }

// A band node in a graph, driven block by block as the graph does.
struct Band
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 480;

    // Connects both audio channels, and modulation channels if asked for, before committing. The
    // factory has to be set before the first block, since the node takes its filters from it.
    explicit Band (bool stereo = true, std::vector<int> modulationInputs = {})
        : owner (stereo), graph (&owner, rate), node (&graph)
    {
        for (int ch : { 0, 1 })
        {
            node.markInputPinPending (ch);
            node.markOutputPinPending (ch);
        }
        for (int ch : modulationInputs)
            node.markInputPinPending (ch);
        node.commitPendingPins();
        node.setFactory (&factory);
        node.setFrequencyLimits (10.0f, 25000.0f);
    }

    void prepare()
    {
        // Stopping the graph makes the next block the first one, in which the filter is put in
        // place without a fade. The time restarts at 0, while the sample index runs on.
        node.prepareToPlay (rate, block);
        graph.setRunning (false);
        time = 0.0;
    }

    // One block: channels 0/1 from the input functions, modulation channels constant.
    juce::AudioBuffer<double> run (const std::function<double (int, long)>& input, int n = block, std::vector<double> modulation = {})
    {
        // Channels 0 and 1 carry audio and modulation starts at channel 2, so modulation[0]
        // belongs to input pin 2.
        juce::AudioBuffer<double> buffer (9, n);
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, input (ch, sample + i));
        for (size_t m = 0; m < modulation.size(); ++m)
            for (int i = 0; i < n; ++i)
                buffer.setSample (2 + (int) m, i, modulation[m]);

        // The node must see the start time of this block. The graph counts as running only after
        // the first block, and the clock then moves on by n / rate, which is 0.01 s for 480
        // samples.
        graph.setBlockTime (time);
        juce::MidiBuffer midi;
        node.processBlock (buffer, midi);
        graph.setRunning (true);
        time += n / rate;
        sample += n;
        return buffer;
    }

    // Members are destroyed in reverse order, so the node goes before the graph and the factory
    // whose addresses it was given, and the graph before its owner.
    Owner owner;
    dvfx::fenwarpFilterFactory factory;
    AudioProcessorGraphTS graph;
    FilterProc node;
    double time = 0.0;
    long sample = 0;
};

double noise (int ch, long i)
{
    // deterministic, different per channel
    const auto x = (unsigned) (i * 2654435761u + (unsigned) ch * 40503u);
    return ((x >> 8) & 0xffff) / 32768.0 - 1.0;
}

TEST (FilterProc, DisablingFadesToTheInputInAQuarterSecondThenIsReadyForRemoval)
{
    Band band;
    band.node.setParameter (FilterProc::filterType, 0.0);
    band.node.setParameter (FilterProc::frequencyNote, noteFor (300.0));
    band.node.setParameter (FilterProc::filterOrder, 4.0);
    band.prepare();

    auto first = band.run (noise);                        // switches at once: no fade
    ASSERT_NE (band.node.getCurrentFilter(), nullptr);
    EXPECT_EQ (band.node.getCurrentFilter()->fade, 1.0);
    EXPECT_NE (first.getSample (0, 100), noise (0, 100));
    EXPECT_FALSE (band.node.isReadyForRemoval());

    // Runs past the 0.3 s that have to lie between two filter changes, so that disabling takes
    // effect in the very next block.
    while (band.time <= 0.31)
        band.run (noise);

    band.node.setParameter (FilterProc::enabled, 0.0);
    const int fadeBlocks = (int) std::lround (0.25 * Band::rate / Band::block);   // 25
    for (int k = 0; k < fadeBlocks; ++k)
    {
        const long start = band.sample;
        const auto out = band.run (noise);
        // The flag must turn true in the 25th block and not before: removing the node earlier
        // would cut the fade short.
        EXPECT_EQ (band.node.isReadyForRemoval(), k == fadeBlocks - 1) << k;

        // the dry input's weight grows linearly from 0 to 1 over the fade
        if (k == fadeBlocks / 2)
        {
            double diff = 0, dry = 0;
            for (int i = 0; i < Band::block; ++i)
            {
                diff += std::abs (out.getSample (0, i) - noise (0, start + i));
                dry += std::abs (noise (0, start + i));
            }
            // Halfway through, the output must still differ clearly from the dry input; a switch
            // without a fade would make the difference zero.
            EXPECT_GT (diff / dry, 0.05);
        }
    }

    const long start = band.sample;
    const auto after = band.run (noise);
    // Once the fade is over the input passes through bit for bit, with no rest of the filter in
    // it.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < Band::block; ++i)
            ASSERT_EQ (after.getSample (ch, i), noise (ch, start + i));
}

TEST (FilterProc, FrequencyModulationMovesFortyEightSemitonesPerUnit)
{
    for (const double m : { 0.0, 0.25, 0.5, 1.0, -0.5 })
    {
        Band band (true, { 2 });
        band.node.setParameter (FilterProc::filterType, 0.0);
        band.node.setParameter (FilterProc::frequencyNote, 60.0);
        band.prepare();
        band.run (noise, Band::block, { m });

        // A modulation of 0.25 is 12 semitones and moves note 60 to 72; -0.5 moves it to 36. The
        // tolerance leaves room for single-precision steps on the way.
        const double expected = dvfx::referencePitch.load() * std::exp2 ((60.0 + 48.0 * m - 69.0) / 12.0);
        ASSERT_NE (band.node.getCurrentFilter(), nullptr);
        EXPECT_NEAR (band.node.getCurrentFilter()->filter->frequency, expected, expected * 1e-6) << m;
        // Entry 0 is the frequency. Its read-out gives the offset in semitones, not the raw
        // modulation value.
        EXPECT_NEAR (band.node.getSmoothedParams()[0].modulationReadout.read().last, 48.0 * m, 1e-5);
    }

    // without a connected modulation input the channel is not read
    Band unconnected;
    unconnected.node.setParameter (FilterProc::filterType, 0.0);
    unconnected.node.setParameter (FilterProc::frequencyNote, 60.0);
    unconnected.prepare();
    // Channel 2 holds 1.0 here, which would raise the frequency by four octaves if it were read.
    // The frequency must stay that of note 60, nine semitones below the reference.
    unconnected.run (noise, Band::block, { 1.0 });
    EXPECT_NEAR (unconnected.node.getCurrentFilter()->filter->frequency, dvfx::referencePitch.load() * std::exp2 (-9.0 / 12.0), 1e-3);
}

// The node's output against the same filter run directly.
std::unique_ptr<dvfx::Filter> referenceFilter (const dvfx::FilterFactory& factory, int type, double hz)
{
    auto f = factory.create (type);
    f->setSampleRate (Band::rate);
    // The settings repeat the node's defaults as they look after passing through single precision,
    // hence the casts. Plain double values would shift the coefficients and break the close
    // comparison with the node's output.
    f->frequency = (double) (float) hz;
    f->gain = 0.0;
    f->q = 0.7099999785423279;
    f->bandwidth = 1.0;
    f->slope = (double) (float) 3.0102999566;
    f->setOrder (2.0);
    f->updateCoefficients();
    f->reset (1);
    return f;
}

TEST (FilterProc, MidSideAndChannelModes)
{
    // Both channels get the same signal, so the mid part is the whole signal and the side part is
    // zero. Mid mode therefore filters both outputs fully and side mode changes neither.
    const auto mono = [] (int, long i) { return noise (0, i); };
    const double hz = 800.0;

    struct Case { int mode; bool filtersLeft, filtersRight; };
    for (const auto& c : { Case { 0, true, true }, Case { 1, true, false }, Case { 2, false, true }, Case { 3, true, true }, Case { 4, false, false } })
    {
        Band band;
        band.node.setParameter (FilterProc::filterType, 0.0);
        band.node.setParameter (FilterProc::frequencyNote, noteFor (hz));
        band.node.setParameter (FilterProc::channelMode, (double) c.mode);
        band.prepare();
        // The first block after prepare has no fade, so it can be compared with the reference
        // filter from sample 0 on.
        const auto out = band.run (mono);

        // (the note travels through the single-precision parameter slot: take the node's Hz)
        auto ref = referenceFilter (band.factory, 0, band.node.getCurrentFilter()->filter->frequency);
        juce::AudioBuffer<double> expected (1, Band::block);
        for (int i = 0; i < Band::block; ++i)
            expected.setSample (0, i, noise (0, i));
        ref->processBlock (expected);

        for (int i = 0; i < Band::block; ++i)
        {
            EXPECT_NEAR (out.getSample (0, i), c.filtersLeft ? expected.getSample (0, i) : noise (0, i), 1e-9) << "mode " << c.mode;
            EXPECT_NEAR (out.getSample (1, i), c.filtersRight ? expected.getSample (0, i) : noise (0, i), 1e-9) << "mode " << c.mode;
        }
    }
}

TEST (FilterProc, MonoGraphsAndOneChannelBlocks)
{
    // a mono graph processes channel 0 only and ignores the channel mode
    Band monoBand (false);
    monoBand.node.setParameter (FilterProc::filterType, 0.0);
    monoBand.node.setParameter (FilterProc::frequencyNote, noteFor (500.0));
    monoBand.node.setParameter (FilterProc::channelMode, 2.0);
    monoBand.prepare();
    const auto out = monoBand.run (noise);
    // Mode 2 would leave channel 0 unfiltered in a stereo graph. In a mono graph it falls back to
    // mode 0.
    EXPECT_EQ (monoBand.node.getCurrentFilter()->channelMode, 0);
    EXPECT_NE (out.getSample (0, 50), noise (0, 50));
    EXPECT_EQ (out.getSample (1, 50), noise (1, 50));

    // right-only and side modes on a block with a single channel read no missing channel
    for (int mode : { 1, 2, 3, 4 })
    {
        Band band;
        band.node.setParameter (FilterProc::filterType, 0.0);
        band.node.setParameter (FilterProc::frequencyNote, noteFor (500.0));
        band.node.setParameter (FilterProc::channelMode, (double) mode);
        band.prepare();

        juce::AudioBuffer<double> one (1, Band::block);
        for (int i = 0; i < Band::block; ++i)
            one.setSample (0, i, noise (0, i));
        juce::MidiBuffer midi;
        // run() builds buffers of nine channels, so the one-channel block goes to the node
        // directly.
        band.node.processBlock (one, midi);
        // Left-only and mid mode work on the one channel there is. Right-only and side mode have
        // nothing to filter and pass it on unchanged.
        const bool filtered = mode == 1 || mode == 3;
        EXPECT_EQ (one.getSample (0, 60) != noise (0, 60), filtered) << mode;
    }
}

TEST (FilterProc, OrderTypeAndParameterClamps)
{
    struct Case { double order; double expected; };
    // Orders are held between 1 and 16, and NaN ends up at the lower limit.
    for (const auto& c : { Case { 1000.0, 16.0 }, Case { -3.0, 1.0 }, Case { std::nan (""), 1.0 }, Case { 7.0, 7.0 } })
    {
        Band band;
        band.node.setParameter (FilterProc::filterType, 0.0);
        band.node.setParameter (FilterProc::filterOrder, c.order);
        band.prepare();
        band.run (noise);
        EXPECT_EQ (band.node.getCurrentFilter()->filter->order, c.expected) << c.order;
    }

    struct TypeCase { double type; const char* name; int typeIndex; };
    // The type is rounded to the nearest index, 8.5 becoming 9 and 2.4 becoming 2, and NaN becomes
    // 0. As in the factory, an index outside the table picks the nearest type but stays in
    // typeIndex unclamped.
    for (const auto& c : { TypeCase { -3, "Low pass", -3 }, TypeCase { 20, "modern", 20 }, TypeCase { 8.5, "vintage 1", 9 },
                           TypeCase { 2.4, "Peak", 2 }, TypeCase { std::nan (""), "Low pass", 0 } })
    {
        Band band;
        band.node.setParameter (FilterProc::filterType, c.type);
        band.prepare();
        band.run (noise);
        EXPECT_STREQ (band.node.getCurrentFilter()->filter->getName(), c.name) << c.type;
        EXPECT_EQ (band.node.getCurrentFilter()->filter->typeIndex, c.typeIndex);
    }

    Band band;
    band.node.setParameter (FilterProc::filterType, 2.0);
    band.node.setParameter (FilterProc::gainDb, 55.0);
    band.node.setParameter (FilterProc::bandwidthOctaves, 0.0);
    band.node.setParameter (FilterProc::frequencyNote, 200.0);   // far above 25 kHz
    band.prepare();
    band.run (noise);
    const auto& f = *band.node.getCurrentFilter()->filter;
    // Each value stops at its own limit: 55 dB at 40 and a bandwidth of 0 at 0.01 octaves. The
    // frequency stops at the ceiling passed to setFrequencyLimits(), which here lies above the
    // Nyquist frequency of 24000 Hz. Q was not set and keeps its default.
    EXPECT_EQ (f.gain, 40.0);
    EXPECT_EQ (f.bandwidth, 0.01);
    EXPECT_EQ (f.frequency, 25000.0);
    EXPECT_EQ (f.q, 0.7099999785423279);
}

TEST (FilterProc, TypeChangesWhileRunningAreSpacedAndAllocateNothing)
{
    Band band;
    band.node.setParameter (FilterProc::filterType, 0.0);
    band.prepare();
    band.run (noise);
    while (band.time <= 0.4)
        band.run (noise);

    long allocations = 0;
    band.node.setParameter (FilterProc::filterType, 5.0);
    // Taken before the run, because run() moves the clock on and the spacing counts from the block
    // in which the change happens.
    const double rebuildTime = band.time;                  // block time of the next block
    {
        testsupport::CountAllocations count;
        band.run (noise);                                  // rebuild at once: long after the last one
        allocations += count.count();
    }
    EXPECT_STREQ (band.node.getCurrentFilter()->filter->getName(), "Low shelf");
    // The old filter is still there, fading out while the new one fades in.
    EXPECT_NE (band.node.getFadingFilter(), nullptr);

    // a second change 0.1 s later waits for 0.3 s after that rebuild, then takes the later value
    while (band.time < rebuildTime + 0.1)
        band.run (noise);
    // Both values arrive while the node is waiting. Only the later one may show up, so type 3 must
    // never be built.
    band.node.setParameter (FilterProc::filterType, 3.0);
    band.node.setParameter (FilterProc::filterType, 9.0);
    {
        testsupport::CountAllocations count;
        // The condition looks at the time the next run will hand to the node, so each block in the
        // loop still falls inside the waiting period and the first one after it makes the change.
        while (band.time - rebuildTime <= 0.30000000074505806)
        {
            band.run (noise);
            EXPECT_STREQ (band.node.getCurrentFilter()->filter->getName(), "Low shelf");
        }
        band.run (noise);
        allocations += count.count();
    }
    EXPECT_STREQ (band.node.getCurrentFilter()->filter->getName(), "vintage 1");
    EXPECT_EQ (allocations, 0);

    // same type again (an order change): a second instance of the type cross-fades in, 0.3 s
    // after the last rebuild, and the fade ends 0.25 s later
    band.node.setParameter (FilterProc::filterOrder, 4.0);
    // Kept to show that the order change brings in another filter object and does not alter the
    // running one, which would be audible as a jump.
    const auto* before = band.node.getCurrentFilter();
    // One 0.3 s for the wait before the second change, one for the wait before this one, and the
    // last to cover the 0.25 s fade.
    while (band.time - rebuildTime < 0.3 + 0.3 + 0.3)
        band.run (noise);
    EXPECT_NE (band.node.getCurrentFilter(), before);
    EXPECT_EQ (band.node.getCurrentFilter()->filter->order, 4.0);
    EXPECT_STREQ (band.node.getCurrentFilter()->filter->getName(), "vintage 1");
    EXPECT_EQ (band.node.getFadingFilter(), nullptr);
}

TEST (FilterProc, CrossFadesActOnBuffersFlaggedClear)
{
    // A block whose samples were written while JUCE still flags it clear: gains must still apply
    // to the copies the fade works on, so both runs give the same output.
    const auto fadeOnce = [] (bool flaggedClear)
    {
        Band band;
        band.node.setParameter (FilterProc::filterType, 0.0);
        band.node.setParameter (FilterProc::frequencyNote, noteFor (300.0));
        band.prepare();
        band.run (noise);
        while (band.time <= 0.31)
            band.run (noise);
        band.node.setParameter (FilterProc::enabled, 0.0);

        juce::AudioBuffer<double> buffer (9, Band::block);
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < Band::block; ++i)
            {
                const double x = noise (ch, band.sample + i);
                if (flaggedClear)
                    const_cast<double*> (buffer.getReadPointer (ch))[i] = x;   // flag stays set
                else
                    buffer.setSample (ch, i, x);
            }
        EXPECT_EQ (buffer.hasBeenCleared(), flaggedClear);
        // run() would build its own buffer, so the block time is set by hand. This is the first
        // block of the fade, where the dry copy and its gains come into play.
        band.graph.setBlockTime (band.time);
        juce::MidiBuffer midi;
        band.node.processBlock (buffer, midi);
        return buffer;
    };

    const auto plain = fadeOnce (false), flagged = fadeOnce (true);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < Band::block; ++i)
            ASSERT_EQ (flagged.getSample (ch, i), plain.getSample (ch, i)) << ch << " " << i;
}

TEST (FilterProc, UnconnectedBandLeavesTheBufferAlone)
{
    dvfx::fenwarpFilterFactory factory;
    AudioProcessorGraphTS graph (nullptr, 48000.0);
    FilterProc node (&graph);
    // No pins are marked, so the node has a factory and a type but no connection. It must neither
    // create a filter nor start smoothing its parameters.
    node.setFactory (&factory);
    node.setParameter (FilterProc::filterType, 0.0);
    node.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<double> buffer (9, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, noise (0, i));
    juce::MidiBuffer midi;
    node.processBlock (buffer, midi);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.getSample (0, i), noise (0, i));
    EXPECT_EQ (node.getCurrentFilter(), nullptr);
    EXPECT_FALSE (node.getSmoothedParams().isRunning());
}

TEST (FilterProc, BlocksLongerThanPreparedAreCrossFadedInSpans)
{
    Band band;
    band.node.setParameter (FilterProc::filterType, 0.0);
    band.prepare();
    band.run (noise);
    while (band.time <= 0.4)
        band.run (noise);

    // From here the band fades to its input, which takes 12000 samples at 48 kHz.
    band.node.setParameter (FilterProc::enabled, 0.0);
    testsupport::CountAllocations count;
    band.run (noise, 30000);                              // longer than the fade and the dry buffer
    EXPECT_EQ (count.count(), 0);
    // One call covers the whole fade, so it has to run to its end within the block, although only
    // 480 samples were prepared for. The band is then ready for removal without a further block.
    EXPECT_TRUE (band.node.isReadyForRemoval());
}

} // namespace
