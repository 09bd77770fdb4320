/*
 * Checks the nodes that produce modulation signals (macro knobs, MIDI controllers, LFO) by calling
 * processBlock directly and comparing single output samples with values worked out in the test. A
 * node writes a channel only after its output pin has been marked and the pending pins committed,
 * so the tests connect outputs first and then run blocks. Nodes keep ramps, held values and phase
 * between blocks, which is why many tests build a fresh node for each case. Most need no graph and
 * pass nullptr; the tempo, transport and global channel tests build one to supply that data.
 */
#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/PluginProcessor.h"
#include "dvfx/dsp/Lfo.h"
#include "dvfx/dsp/MacroKnob.h"
#include "dvfx/dsp/MidiProc.h"
#include "product/definitions/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using dvfx::KnobProc;
using dvfx::LfoProc;
using dvfx::MidiProc;

namespace
{
// Lies outside the -1 to 1 range the nodes produce here, so a channel still holding it was not
// written. 7.0 is exact in binary, which allows comparison with EXPECT_EQ.
constexpr double sentinel = 7.0;

// Marking alone only queues the pins; the commit makes them count as connected. A node that skips
// this leaves its whole buffer untouched.
template <class Node>
void connectAllOutputs(Node& node)
{
    for (int ch = 0; ch < node.getTotalNumOutputChannels(); ++ch)
        node.markOutputPinPending(ch);
    node.commitPendingPins();
}

juce::AudioBuffer<double> sentinelBuffer(int channels, int n)
{
    // This constructor leaves the samples uninitialised, hence the fill of every channel.
    juce::AudioBuffer<double> b(channels, n);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill(b.getWritePointer(ch), sentinel, n);
    return b;
}

// Rate parameter (note number) for a frequency at the default tuning.
double rateFor(double hz)
{
    // Inverse of the note-to-frequency formula: 440 Hz gives 69, and 1 Hz gives about -36.4, so
    // negative rates are normal for an LFO.
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}

// Collects channel 0 of consecutive blocks. The LFO keeps its state between calls, so a second
// call on the same node continues where the first ended. A total that is no multiple of the block
// size ends with a shorter block.
std::vector<double> runLfo(LfoProc& lfo, int total, int blockSize = 1000)
{
    std::vector<double> out;
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        juce::AudioBuffer<double> b(4, n);
        b.clear();
        lfo.processBlock(b, midi);
        out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + n);
    }
    return out;
}

// Smallest concrete processor that can own a graph; it exists for its global parameter tree.
struct MidiOwner : dvfx::PluginProcessor
{
    MidiOwner() : dvfx::PluginProcessor(112) {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};
} // namespace

//==============================================================================
TEST(KnobProcTest, RampLengthIsAtenthOfASecond)
{
    struct Case
    {
        double rate;
        int steps;
    };
    // The step count is a tenth of the rate, cut down to a whole number: 19.9 Hz gives 1.99 and so
    // 1 step, not 2.
    for (const auto c : { Case { 44100.0, 4410 }, Case { 48000.0, 4800 }, Case { 10.0, 1 }, Case { 19.9, 1 } })
    {
        KnobProc knobs(nullptr);
        EXPECT_EQ(knobs.getName(), "Knobs");
        connectAllOutputs(knobs);
        knobs.prepareToPlay(c.rate, 512);
        EXPECT_EQ(knobs.getSlot(0).steps, c.steps);

        // Set after prepareToPlay and moved away from 0, so the knob has to ramp over the full
        // step count.
        knobs.setParameter(1, 1.0);
        std::vector<double> out;
        juce::MidiBuffer midi;
        // Runs at least 100 samples past the ramp, so the last sample shows the settled value. For
        // 4410 steps that takes nine blocks, 4608 samples.
        while (static_cast<int>(out.size()) < c.steps + 100)
        {
            auto b = sentinelBuffer(3, 512);
            knobs.processBlock(b, midi);
            out.insert(out.end(), b.getReadPointer(1), b.getReadPointer(1) + 512);
            ASSERT_EQ(b.getSample(0, 0), 0.0);  // untouched knob A stays at 0
        }
        // The first sample is already one step up: with 4410 steps it is 1/4410, and sample 4409
        // reaches 1.
        for (int i = 0; i < c.steps; ++i)
            ASSERT_NEAR(out[static_cast<size_t>(i)], (i + 1.0) / c.steps, 1e-12) << c.rate << " " << i;
        // Compared without tolerance because adding 1/4410 repeatedly can miss 1.0 by rounding;
        // the ramp has to end on the target itself.
        EXPECT_EQ(out[static_cast<size_t>(c.steps - 1)], 1.0);  // exactly the target
        EXPECT_EQ(out.back(), 1.0);
    }
}

TEST(KnobProcTest, UnusedOutputsAndUnconnectedNodeAreNotWritten)
{
    KnobProc knobs(nullptr);
    knobs.prepareToPlay(44100.0, 64);
    // A non-zero knob on an unconnected output: if the node wrote channel 0 anyway, the sentinel
    // would be gone.
    knobs.setParameter(0, 0.5);
    knobs.setParameter(3, 0.5);  // no such knob
    juce::MidiBuffer midi;
    auto b = sentinelBuffer(3, 64);
    knobs.processBlock(b, midi);
    EXPECT_EQ(b.getSample(0, 10), sentinel);

    // Connects the last output alone. It reads 0.0, its untouched default, which also shows that
    // the call for index 3 did not spill into a neighbouring knob.
    knobs.markOutputPinPending(2);
    knobs.commitPendingPins();
    knobs.processBlock(b, midi);
    EXPECT_EQ(b.getSample(0, 10), sentinel);
    EXPECT_EQ(b.getSample(1, 10), sentinel);
    EXPECT_EQ(b.getSample(2, 10), 0.0);
}

//==============================================================================
namespace
{
// A MIDI node without a graph, with all 13 outputs connected. Values stay held between run calls
// on one instance, so tests that need a zero start create a new one.
struct MidiRun
{
    MidiProc node { nullptr };
    MidiRun() { connectAllOutputs(node); }

    juce::AudioBuffer<double> run(const juce::MidiBuffer& events, int n = 256)
    {
        auto b = sentinelBuffer(13, n);
        // processBlock takes a non-const buffer, so the caller's events are copied first.
        juce::MidiBuffer midi(events);
        node.processBlock(b, midi);
        return b;
    }
};
} // namespace

TEST(MidiProcTest, ControllersMapToOutputsAsValueOver127)
{
    // The position in this table is the output channel, so controller 7 drives channel 3. Channel
    // 12 follows the pitch wheel and must stay at 0 here.
    const int controllers[] = { 1, 2, 4, 7, 8, 10, 11, 70, 71, 72, 73, 75 };
    for (int out = 0; out < 12; ++out)
    {
        MidiRun r;
        juce::MidiBuffer events;
        events.addEvent(juce::MidiMessage::controllerEvent(1, controllers[out], 100), 40);
        const auto b = r.run(events);
        for (int ch = 0; ch < 13; ++ch)
        {
            // The event sits at sample 40, so the change has to land on exactly that sample: 39
            // still holds 0, 40 has 100/127, and the value lasts to the end of the block.
            EXPECT_EQ(b.getSample(ch, 39), 0.0);
            EXPECT_DOUBLE_EQ(b.getSample(ch, 40), ch == out ? 100.0 / 127.0 : 0.0) << "controller " << controllers[out];
            EXPECT_DOUBLE_EQ(b.getSample(ch, 255), ch == out ? 100.0 / 127.0 : 0.0);
        }
    }

    // Controllers outside the map change nothing.
    MidiRun r;
    juce::MidiBuffer events;
    // Includes 74, the gap between the mapped 73 and 75. The full value 127 would show up as 1.0
    // if any of these were mapped.
    for (const int cc : { 0, 3, 5, 64, 74, 119 })
        events.addEvent(juce::MidiMessage::controllerEvent(1, cc, 127), 0);
    const auto b = r.run(events);
    for (int ch = 0; ch < 13; ++ch)
        EXPECT_EQ(b.getSample(ch, 100), 0.0);
}

TEST(MidiProcTest, ChannelSettingFiltersMessages)
{
    struct Case
    {
        int setting, channel;
        bool accepted;
    };
    // Setting 0 accepts every channel; 1 to 16 accept only the channel with the same number.
    const Case cases[] = { { 0, 3, true }, { 3, 3, true }, { 2, 3, false }, { 16, 16, true }, { 1, 16, false } };
    for (const auto& c : cases)
    {
        MidiRun r;
        r.node.setMidiChannel(c.setting);
        juce::MidiBuffer events;
        events.addEvent(juce::MidiMessage::controllerEvent(c.channel, 7, 127), 0);
        events.addEvent(juce::MidiMessage::pitchWheel(c.channel, 0x3FFF), 0);
        events.addEvent(juce::MidiMessage::programChange(c.channel, 4), 0);
        const auto b = r.run(events);
        EXPECT_EQ(b.getSample(3, 0), c.accepted ? 1.0 : 0.0) << c.setting << " " << c.channel;
        EXPECT_EQ(b.getSample(12, 0), c.accepted ? 1.0 : 0.0);
        // A filtered program change must not be recorded either; -1 means none is pending.
        EXPECT_EQ(r.node.takePendingProgramChange(), c.accepted ? 4 : -1);
    }
}

TEST(MidiProcTest, PitchBendCoversMinusOneToPlusOne)
{
    struct Case
    {
        int value;
        double expected;
    };
    // The centre is 0x2000 (8192), leaving 8192 steps below but only 8191 above. One common
    // divisor cannot give both ends: 0x1000 needs -4096/8192 = -0.5, while 0x3FFF needs 8191/8191
    // = 1.
    for (const auto c : { Case { 0x3FFF, 1.0 }, Case { 0x2000, 0.0 }, Case { 0x0000, -1.0 }, Case { 0x1000, -0.5 } })
    {
        MidiRun r;
        juce::MidiBuffer events;
        events.addEvent(juce::MidiMessage::pitchWheel(5, c.value), 10);
        const auto b = r.run(events);
        EXPECT_DOUBLE_EQ(b.getSample(12, 10), c.expected) << c.value;
        EXPECT_EQ(b.getSample(12, 9), 0.0);
    }
}

TEST(MidiProcTest, AllSoundOffAndResetControllersClearEveryOutputOnAnyChannel)
{
    for (const int resetController : { 120, 123 })
    {
        MidiRun r;
        // The node listens to channel 1 while the reset below arrives on channel 16, so the reset
        // has to bypass the channel filter.
        r.node.setMidiChannel(1);
        juce::MidiBuffer first;
        for (const int cc : { 1, 2, 4, 7, 8, 10, 11, 70, 71, 72, 73, 75 })
            first.addEvent(juce::MidiMessage::controllerEvent(1, cc, 127), 0);
        // Bend value 0 maps to -1, which gives output 12 a non-zero value to be cleared.
        first.addEvent(juce::MidiMessage::pitchWheel(1, 0), 0);
        r.run(first);

        juce::MidiBuffer events;
        events.addEvent(juce::MidiMessage::controllerEvent(16, resetController, 0), 100);
        const auto b = r.run(events);
        for (int ch = 0; ch < 13; ++ch)
        {
            EXPECT_NE(b.getSample(ch, 99), 0.0) << ch;  // held from the block before
            EXPECT_EQ(b.getSample(ch, 100), 0.0) << ch;
        }
    }
}

TEST(MidiProcTest, HeldValuesPersistAndUnusedOutputsAreNeverWritten)
{
    MidiProc node(nullptr);
    // Only output 0 is connected, so controller 2, which maps to output 1, must leave that channel
    // alone.
    node.markOutputPinPending(0);
    node.commitPendingPins();
    juce::MidiBuffer events;
    events.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), 0);
    events.addEvent(juce::MidiMessage::controllerEvent(1, 2, 127), 0);
    auto b = sentinelBuffer(13, 64);
    node.processBlock(b, events);
    EXPECT_EQ(b.getSample(0, 0), 1.0);
    EXPECT_EQ(b.getSample(1, 0), sentinel);
    EXPECT_EQ(node.getHeldValue(1), 1.0);

    // With no events at all, the connected output must still be filled from the held value, right
    // up to the last sample.
    juce::MidiBuffer none;
    auto next = sentinelBuffer(13, 64);
    node.processBlock(next, none);
    EXPECT_EQ(next.getSample(0, 63), 1.0);
    EXPECT_EQ(next.getSample(1, 63), sentinel);
}

TEST(MidiProcTest, LastProgramChangeOfABlockIsPostedOnceOnTheMessageThread)
{
    // Recorded also while no output is connected; posted by the timer, not by the audio thread.
    MidiProc node(nullptr);
    juce::MidiBuffer events;
    // Two changes in one block: the later one replaces the earlier, so only 9 is posted.
    events.addEvent(juce::MidiMessage::programChange(1, 5), 3);
    events.addEvent(juce::MidiMessage::programChange(1, 9), 50);
    auto b = sentinelBuffer(13, 64);
    node.processBlock(b, events);
    EXPECT_EQ(b.getSample(0, 0), sentinel);

    juce::ValueTree guiEvents(dvfx::ids::guievents);
    EXPECT_TRUE(node.postPendingProgramChange(guiEvents));
    ASSERT_EQ(guiEvents.getNumChildren(), 1);
    EXPECT_EQ(guiEvents.getChild(0).getType(), dvfx::ids::midipresetchange);
    EXPECT_EQ(static_cast<int>(guiEvents.getChild(0).getProperty(dvfx::ids::val)), 9);
    // Posting consumes the pending change; a second call returns false and adds no child.
    EXPECT_FALSE(node.postPendingProgramChange(guiEvents));
    EXPECT_EQ(guiEvents.getNumChildren(), 1);
}

TEST(MidiProcTest, ChannelFollowsTheGlobalSetting)
{
    // Declared before the graph and the node, so it is destroyed last and the pointers they were
    // given stay valid.
    MidiOwner owner;
    owner.getGlobalParams().setProperty(dvfx::ids::midich, 4, nullptr);
    AudioProcessorGraphTS graph(&owner, 44100.0);
    MidiProc node(&graph);
    EXPECT_EQ(node.getMidiChannel(), 4);
    // The new channel has to be visible right after the property changes, without processing a
    // block in between.
    owner.getGlobalParams().setProperty(dvfx::ids::midich, 0, nullptr);
    EXPECT_EQ(node.getMidiChannel(), 0);
    owner.getGlobalParams().setProperty(dvfx::ids::midich, 12, nullptr);
    EXPECT_EQ(node.getMidiChannel(), 12);
}

//==============================================================================
TEST(LfoProcTest, ShapesAtOneHertz)
{
    constexpr double rate = 48000.0;
    struct Case
    {
        int shape;
        const char* name;
    };
    // Shape 3 is left out because its values are random; it has its own test. Numbers outside the
    // list, negative ones included, must give silence.
    const Case cases[] = { { 0, "sine" }, { 1, "triangle" }, { 2, "square" }, { 4, "silence" }, { 7, "outside the list" }, { -2, "negative" } };
    for (const auto& c : cases)
    {
        LfoProc lfo(nullptr);
        EXPECT_EQ(lfo.getName(), "lfo");
        connectAllOutputs(lfo);
        lfo.setParameter(LfoProc::rate, rateFor(1.0));
        lfo.setParameter(LfoProc::amplitude, 1.0);
        lfo.setParameter(LfoProc::shape, c.shape);
        lfo.prepareToPlay(rate, 1000);
        // One full cycle of 48000 samples plus 1000 more, so the wrap into the second cycle is
        // checked too.
        const auto out = runLfo(lfo, 48000 + 1000);

        for (size_t i = 0; i < out.size(); ++i)
        {
            const double t = static_cast<double>(i) / rate;
            const double cycle = t - std::floor(t);
            double expected = 0.0;
            switch (c.shape)
            {
                case 0: expected = std::sin(2.0 * M_PI * t); break;
                // The arcsine of a sine folds the phase into a triangle in step with the sine: at
                // t = 0.125 it gives 2/pi * pi/4 = 0.5.
                case 1: expected = 2.0 / M_PI * std::asin(std::sin(2.0 * M_PI * t)); break;
                case 2:
                    // Rounding of the phase may put an edge one sample early or late. A sample is
                    // about 2.1e-5 of a cycle, so only the samples exactly on an edge (0, 24000
                    // and 48000) are skipped.
                    if (std::abs(cycle - 0.5) < 1e-6 || cycle < 1e-6 || cycle > 1.0 - 1e-6)
                        continue;
                    expected = cycle < 0.5 ? 1.0 : -1.0;
                    break;
                default: expected = 0.0; break;
            }
            ASSERT_NEAR(out[i], expected, 2e-6) << c.name << " sample " << i;
        }
        if (c.shape >= 4 || c.shape < 0)
        {
            // -1.0 is the accumulator's value before any phase has been produced.
            EXPECT_EQ(lfo.getPhaseAccumulator(), -1.0) << "silence does not advance the phase";
        }
    }
}

TEST(LfoProcTest, RandomHoldKeepsOneValuePerCycle)
{
    LfoProc lfo(nullptr);
    connectAllOutputs(lfo);
    lfo.setParameter(LfoProc::rate, rateFor(10.0));
    lfo.setParameter(LfoProc::amplitude, 0.8);
    lfo.setParameter(LfoProc::shape, 3);
    lfo.prepareToPlay(1000.0, 100);
    const auto out = runLfo(lfo, 1000, 100);  // 10 cycles of 100 samples
    std::set<double> values;
    for (int cycle = 0; cycle < 10; ++cycle)
    {
        const double v = out[static_cast<size_t>(cycle * 100 + 1)];
        // Leaves out the first and last sample of each cycle, where rounding may move the change
        // of value by one sample.
        for (int i = 1; i < 99; ++i)
            ASSERT_EQ(out[static_cast<size_t>(cycle * 100 + i)], v) << cycle;
        EXPECT_GE(v, -0.8);
        EXPECT_LT(v, 0.8);
        values.insert(v);
    }
    // Ten draws should differ; the margin tolerates a coincidental repeat while still failing on a
    // stuck generator.
    EXPECT_GE(values.size(), 8u);
}

TEST(LfoProcTest, RateLimitsAndSmoothingLength)
{
    // The result is limited to 0.01 to 100 Hz. Note 1 gives about 8.66 Hz and passes unchanged,
    // while -200 would fall far below the lower limit.
    EXPECT_NEAR(LfoProc::rateInHz(69.0), 100.0, 1e-12);  // 440 Hz before the limit
    EXPECT_NEAR(LfoProc::rateInHz(1.0), 440.0 * std::exp2(-68.0 / 12.0), 1e-12);
    EXPECT_EQ(LfoProc::rateInHz(-200.0), 0.01);

    LfoProc lfo(nullptr);
    connectAllOutputs(lfo);
    lfo.setParameter(LfoProc::rate, rateFor(1.0));
    lfo.setParameter(LfoProc::smoothing, 0.5);
    lfo.prepareToPlay(48000.0, 512);
    runLfo(lfo, 512, 512);
    EXPECT_EQ(lfo.getSmoothingLength(), 24000);
    // Raised to the smoothing length the coefficient gives 0.1, so applied once per sample it
    // leaves a tenth after 24000 samples.
    EXPECT_NEAR(lfo.getSmoothingCoefficient(), std::pow(0.1, 1.0 / 24000.0), 1e-15);
}

TEST(LfoProcTest, WithoutOutgoingConnectionNothingIsWrittenAndPhaseStands)
{
    LfoProc lfo(nullptr);
    lfo.prepareToPlay(48000.0, 256);
    auto b = sentinelBuffer(4, 256);
    juce::MidiBuffer midi;
    lfo.processBlock(b, midi);
    EXPECT_EQ(b.getSample(0, 100), sentinel);
    EXPECT_EQ(lfo.getPhaseAccumulator(), -1.0);
}

TEST(LfoProcTest, TempoSyncStartsAtTheHostPosition)
{
    AudioProcessorGraphTS graph(nullptr, 48000.0);
    // All four fields describe the same moment: at 120 BPM, 2.25 beats take 1.125 s, which is
    // 54000 samples at 48 kHz. The LFO has to start at the fraction of the beat, 0.25, where the
    // sine is 1.
    graph.transport.bpm = 120.0;
    graph.transport.ppqPosition = 2.25;
    graph.transport.timeInSeconds = 1.125;
    graph.transport.timeInSamples = 54000;
    graph.transportValid = true;

    LfoProc lfo(&graph);
    connectAllOutputs(lfo);
    lfo.setParameter(LfoProc::rate, rateFor(1.0));  // one cycle per beat
    lfo.setParameter(LfoProc::amplitude, 1.0);
    lfo.setParameter(LfoProc::sync, 1.0);
    lfo.prepareToPlay(48000.0, 480);
    const auto out = runLfo(lfo, 480, 480);
    // Phase 0.25 at 2 Hz (120 BPM, one cycle per beat).
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], std::sin(2.0 * M_PI * (0.25 + 2.0 * static_cast<double>(i) / 48000.0)), 2e-6) << i;
}

TEST(LfoProcTest, HostTransportJumpResynchronises)
{
    struct Case
    {
        bool hostTimeSync;
        bool expectResync;
    };
    for (const auto c : { Case { true, true }, Case { false, false } })
    {
        AudioProcessorGraphTS graph(nullptr, 48000.0);
        graph.transportValid = true;
        LfoProc lfo(&graph);
        connectAllOutputs(lfo);
        lfo.setHostTimeSync(c.hostTimeSync);
        lfo.setParameter(LfoProc::rate, rateFor(1.0));
        lfo.setParameter(LfoProc::amplitude, 1.0);
        lfo.prepareToPlay(48000.0, 480);

        // Moves the host clock to the given position before running one block; the beat position
        // stays untouched, as tempo sync is off here.
        const auto block = [&](int64_t samplePos) {
            graph.transport.timeInSamples = samplePos;
            graph.transport.timeInSeconds = static_cast<double>(samplePos) / 48000.0;
            return runLfo(lfo, 480, 480);
        };

        EXPECT_NEAR(block(0)[0], 0.0, 1e-6);                                        // phase 0 at time 0
        EXPECT_NEAR(block(480)[0], std::sin(2.0 * M_PI * 0.01), 2e-6);               // seamless
        // Continuous playback would be at sample 960, phase 0.02. With host time sync the LFO
        // follows the jump to 0.25 s, where the sine is 1; without it, it carries on at about
        // 0.125.
        const double afterJump = block(12000)[0];                                   // jump to 0.25 s
        const double continued = std::sin(2.0 * M_PI * 0.02);
        EXPECT_NEAR(afterJump, c.expectResync ? 1.0 : continued, 2e-6);
    }
}

TEST(LfoProcTest, StaysInPhaseAfterTenMillionCycles)
{
    // 100 Hz at 300 Hz sample rate: 3 samples per cycle; the triangle reads the phase in single
    // precision, so an accumulator growing without bound would lose it long before this.
    LfoProc lfo(nullptr);
    connectAllOutputs(lfo);
    lfo.setParameter(LfoProc::rate, 69.0);  // limited to 100 Hz
    lfo.setParameter(LfoProc::amplitude, 1.0);
    lfo.setParameter(LfoProc::shape, 1);
    lfo.prepareToPlay(300.0, 1024);

    juce::AudioBuffer<double> b(4, 1024);
    juce::MidiBuffer midi;
    const int64_t total = 30000000;
    int64_t done = 0;
    // Only whole blocks run: 29296 of them, or 29999104 samples, just under ten million cycles.
    // The buffer then holds the last block.
    while (done + 1024 <= total)
    {
        lfo.processBlock(b, midi);
        done += 1024;
    }
    for (int i = 0; i < 1024; ++i)
    {
        // The absolute sample number is reduced modulo 3 as an integer, so the expected value has
        // no rounding error of its own. The three values are 0, 2/3 and -2/3.
        const int64_t n = done - 1024 + i;
        const double expected = 2.0 / M_PI * std::asin(std::sin(2.0 * M_PI * static_cast<double>(n % 3) / 3.0));
        ASSERT_NEAR(b.getSample(0, i), expected, 1e-5) << n;
    }
    // Shows that the accumulator is wrapped rather than left to grow with the cycle count.
    EXPECT_LT(lfo.getPhaseAccumulator(), 2.0);
}

TEST(LfoProcTest, ParametersBeforeTheFirstBlockApplyAtOnceLaterOnesRamp)
{
    LfoProc lfo(nullptr);
    connectAllOutputs(lfo);
    // One cycle lasts 100 s, so the square stays in its positive half for the whole test and the
    // output equals the current amplitude.
    lfo.setParameter(LfoProc::rate, rateFor(0.01));
    lfo.setParameter(LfoProc::shape, 2);  // square: the output is +-amplitude
    lfo.prepareToPlay(44100.0, 512);
    // Set after prepareToPlay but before any block, so it must apply without a ramp: the very
    // first sample is already 1.0.
    lfo.setParameter(LfoProc::amplitude, 1.0);
    auto first = runLfo(lfo, 512, 512);
    EXPECT_EQ(first[0], 1.0);

    lfo.setParameter(LfoProc::amplitude, 0.0);
    const auto out = runLfo(lfo, 4096, 512);
    EXPECT_LT(out[0], 1.0);
    EXPECT_GT(out[1000], 0.0);
    EXPECT_EQ(out[4000], 0.0);
    // The ramp must never step back up, also not at the block boundaries at 512, 1024, 1536 and
    // 2048, where it continues from stored state.
    for (size_t i = 1; i < 2300; ++i)
        ASSERT_LE(out[i], out[i - 1]);
}
