// The processor's block path driven as a host drives it: sub-blocks, bus routing, sanitising,
// floating-point mode and the bypass cross-fades.

#include "core/AllocationCounter.h"
#include "core/UserFolderSandbox.h"
#include "dvfx/core/PluginProcessor.h"
#include "dvfx/platform/FloatingPointMode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{

// A minimal processor that exposes the hooks of the base class to the tests: it counts the wet
// calls and the reprepare callbacks, and lets a test replace the wet path or withhold the bypass
// parameter and the stable state.
class BlockTestProcessor : public dvfx::PluginProcessor
{
public:
    BlockTestProcessor() : dvfx::PluginProcessor(4)
    {
        // Recording a callback happens inside processBlock, so the room is reserved here; a
        // growing vector would show up in the allocation test.
        reprepareAt.reserve(256);
        // addParameter gives the parameter to the processor, which deletes it; the plain pointer
        // stays valid as long as the processor lives.
        bypassParameter = new juce::AudioParameterBool(juce::ParameterID("testbypass", 1), "Test Bypass", false);
        addParameter(bypassParameter);
    }

    juce::AudioParameterBool* bypassParameter = nullptr;
    bool hasBypass = true;
    bool stable = true;
    int reprepares = 0;
    long long samplesSeen = 0;     // samples of the host signal passed so far (set by the test)
    std::vector<long long> reprepareAt;
    // Counts float and double blocks together. It stands still while the processor is fully
    // bypassed, which is how the tests see that the wet path is skipped.
    int wetCalls = 0;

    // The wet path; by default it silences the block, so that the output shows the dry path.
    std::function<void(juce::AudioBuffer<float>&, juce::MidiBuffer&)> wetFloat = [](auto& b, auto&) { b.clear(); };
    std::function<void(juce::AudioBuffer<double>&, juce::MidiBuffer&)> wetDouble = [](auto& b, auto&) { b.clear(); };

    // Returning null makes this a processor without a bypass parameter; tests of the wet path
    // alone use that.
    juce::AudioProcessorParameter* getBypassParameter() const override { return hasBypass ? bypassParameter : nullptr; }
    void processFloat(juce::AudioBuffer<float>& b, juce::MidiBuffer& m) override
    {
        ++wetCalls;
        wetFloat(b, m);
    }
    void processDouble(juce::AudioBuffer<double>& b, juce::MidiBuffer& m) override
    {
        ++wetCalls;
        wetDouble(b, m);
    }
    void reprepareIfIdle() override
    {
        ++reprepares;
        // The position is that of the first sample of the block in which the callback came, not of
        // the exact sample, because the driver updates it once per block.
        reprepareAt.push_back(samplesSeen);
    }
    // A requested fade back in from the forced bypass has to wait until this returns true.
    bool isProcessingStable() override { return stable; }

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void setBypass(bool on) { bypassParameter->setValueNotifyingHost(on ? 1.0f : 0.0f); }
    void setLatency(int samples) { setLatencySamples(samples); }
};

// The value depends on the absolute sample index only, so a test can compute any expected output,
// delayed or not, without storing the input. It stays between -0.25 and 0.75, well inside the
// limiter's range.
double testSignal(long long j)
{
    return 0.5 * std::sin(0.013 * (double) j) + 0.25;
}

// Feeds the test signal to the processor in blocks and collects channel 0 of the output.
class Driver
{
public:
    explicit Driver(BlockTestProcessor& p, int channels = 2) : processor(p), numChannels(channels) {}

    // Processes count samples in blocks of the given size; the last block is shorter when the
    // division leaves a rest. For 500 samples in blocks of 37 that is 13 full blocks and one of
    // 19. The signal carries on from the previous run.
    std::vector<float> run(int count, int block)
    {
        std::vector<float> out;
        for (int done = 0; done < count;)
        {
            const int n = std::min(block, count - done);
            juce::AudioBuffer<float> buffer(numChannels, n);
            for (int c = 0; c < numChannels; ++c)
                for (int k = 0; k < n; ++k)
                    buffer.setSample(c, k, (float) testSignal(position + k));
            juce::MidiBuffer midi;
            // Must be set before the block is processed, since reprepareIfIdle reads it from
            // within.
            processor.samplesSeen = position;
            processor.processBlock(buffer, midi);
            for (int k = 0; k < n; ++k)
                out.push_back(buffer.getSample(0, k));
            position += n;
            done += n;
        }
        return out;
    }

    // Absolute index of the next sample to feed. Tests read it before a run to know where that
    // run's output begins in the signal.
    long long position = 0;

private:
    BlockTestProcessor& processor;
    int numChannels;
};

class BlockProcessingTest : public ::testing::Test
{
protected:
    // Sets the stereo layout, rate and block size first, because the preparation relies on them.
    void prepare(double rate, int block)
    {
        processor.setPlayConfigDetails(2, 2, rate, block);
        processor.prepareToPlay(rate, block);
    }

    // Declared before the processor, so it is set up earlier and torn down later; the processor
    // lives entirely within the sandbox.
    fwtest::UserFolderSandbox sandbox;
    BlockTestProcessor processor;
};

TEST_F(BlockProcessingTest, BypassFadesToTheDryPathInExactlyTheFadeLength)
{
    prepare(48000.0, 64);
    // 2400 samples at 48 kHz are 50 ms.
    EXPECT_EQ(processor.getBypass().getRampLength(), 2400.0);
    Driver driver(processor);
    driver.run(500, 37);
    EXPECT_EQ(processor.reprepares, 0);

    processor.setBypass(true);
    const long long start = driver.position;
    const int callsBefore = processor.wetCalls;
    const auto out = driver.run(3000, 37);

    // The wet path is silent, so the output is the dry signal times (1 - wet gain).
    for (int j = 0; j < 3000; ++j)
    {
        // The first sample after the switch still has a dry gain of 0, sample 1200 has 0.5, and
        // from sample 2400 on the gain is 1.
        const double dryGain = j < 2400 ? j / 2400.0 : 1.0;
        ASSERT_NEAR(out[(size_t) j], dryGain * testSignal(start + j), 2e-6) << j;
    }
    // Once the fade is over the comparison is exact: the dry path must pass the samples through
    // without any rounding.
    EXPECT_EQ(out[2999], (float) testSignal(start + 2999));

    ASSERT_EQ(processor.reprepares, 1);
    // Index of the last fading sample. The callback must come in the block containing it, so that
    // block starts at or before this index and ends after it: with start 500 the block is 2868 to
    // 2904 and the fade ends at 2899.
    const long long fadeEnd = start + 2399;
    EXPECT_LE(processor.reprepareAt[0], fadeEnd);
    EXPECT_GT(processor.reprepareAt[0] + 37, fadeEnd);

    // Fully bypassed, the derived class sees no more blocks.
    const int callsDuringFade = processor.wetCalls - callsBefore;
    // The fade length divided by the block size, rounded up: 2400 / 37 gives 65 blocks, the last
    // of them partly faded.
    EXPECT_EQ(callsDuringFade, (2400 + 36) / 37);
    driver.run(1000, 37);
    EXPECT_EQ(processor.wetCalls - callsBefore, callsDuringFade);
}

// Follows the dry delay through a whole cycle: fade out, a latency change while bypassed, and the
// way back, where the wet path needs a warm-up as long as the latency.
TEST_F(BlockProcessingTest, TheDryPathIsDelayedByTheReportedLatency)
{
    prepare(48000.0, 64);
    processor.setLatency(150);
    Driver driver(processor);
    // 300 samples are more than the latency of 150, so the delay holds real signal before the fade
    // begins.
    driver.run(300, 25);

    processor.setBypass(true);
    // Exactly the fade length, 96 blocks of 25, so the next run is dry from its first sample.
    driver.run(2400, 25);
    EXPECT_EQ(processor.reprepares, 1);
    auto out = driver.run(500, 25);
    const long long start = driver.position - 500;
    for (int j = 0; j < 500; ++j)
        ASSERT_EQ(out[(size_t) j], (float) testSignal(start + j - 150)) << j;

    // A latency change restarts the dry delay: silence, then the input delayed by the new amount.
    processor.setLatency(145);
    out = driver.run(400, 25);
    const long long changed = driver.position - 400;
    // The input of before the change must not reappear: samples 0 to 144 are silent, and sample
    // 145 is the first one fed after the change.
    for (int j = 0; j < 400; ++j)
        ASSERT_EQ(out[(size_t) j], j < 145 ? 0.0f : (float) testSignal(changed + j - 145)) << j;

    // Switching the bypass off: the wet path runs at once, the output stays dry until the wet
    // path has run for the latency, then fades in over the fade length.
    processor.setLatency(150);
    // Restarts the delay at 150 and runs past its silent stretch, so that the fade below starts
    // from a filled delay.
    driver.run(400, 25);
    processor.setBypass(false);
    const int callsBefore = processor.wetCalls;
    const long long off = driver.position;
    out = driver.run(3000, 25);
    // 3000 / 25 = 120 blocks: the wet path is called from the first block on, including the
    // warm-up during which its output is not heard.
    EXPECT_EQ(processor.wetCalls - callsBefore, 120);
    for (int j = 0; j < 3000; ++j)
    {
        // The wet gain is 0 up to sample 150, 0.5 at sample 1350 and 1 from sample 2550 on.
        const double wetGain = j < 150 ? 0.0 : std::min(1.0, (j - 150) / 2400.0);
        ASSERT_NEAR(out[(size_t) j], (1.0 - wetGain) * testSignal(off + j - 150), 2e-6) << j;
    }
    // One callback for each of the two completed fades; the latency changes in between caused
    // none.
    EXPECT_EQ(processor.reprepares, 2);
}

TEST_F(BlockProcessingTest, ReversingMidFadeStartsAFullFadeFromTheGainReached)
{
    prepare(48000.0, 64);
    Driver driver(processor);
    driver.run(100, 25);

    processor.setBypass(true);
    auto out = driver.run(1000, 25);
    // After 1000 of 2400 samples the wet gain has fallen to about 0.583.
    const double reached = 1.0 - 1000 / 2400.0;

    processor.setBypass(false);
    const long long start = driver.position;
    out = driver.run(3000, 25);
    for (int j = 0; j < 3000; ++j)
    {
        // The way back takes the full 2400 samples again, not the 1000 already used, so the slope
        // is flatter: halfway, at sample 1200, the gain is about 0.792.
        const double wetGain = j < 2400 ? reached + j * (1.0 - reached) / 2400.0 : 1.0;
        ASSERT_NEAR(out[(size_t) j], (1.0 - wetGain) * testSignal(start + j), 2e-6) << j;
    }
    // Only the fade that ended calls back.
    EXPECT_EQ(processor.reprepares, 1);
}

// The forced bypass is set directly on the fader and the parameter stays off. The wet path comes
// back only when a fade in has been requested and the processor reports itself stable.
TEST_F(BlockProcessingTest, ForcedBypassFadesOutAndBackInOnceStable)
{
    prepare(44100.0, 128);
    // The fade lasts 50 ms at this rate too, so its length in samples changes to 2205. The runs of
    // 2300 samples below cover it completely.
    EXPECT_EQ(processor.getBypass().getRampLength(), 2205.0);
    Driver driver(processor);
    driver.run(200, 100);

    processor.getBypass().forcedBypass = true;
    driver.run(2300, 100);
    EXPECT_TRUE(processor.getBypass().hasReachedDry());
    EXPECT_EQ(processor.reprepares, 1);

    // The request arrives while the processor is unstable: it must be kept, and the output must
    // stay dry.
    processor.stable = false;
    processor.getBypass().fadeInRequested = true;
    driver.run(500, 100);
    EXPECT_TRUE(processor.getBypass().forcedBypass);
    EXPECT_TRUE(processor.getBypass().hasReachedDry());

    processor.stable = true;
    driver.run(2300, 100);
    // Both flags are cleared by the fader itself once the fade in goes ahead.
    EXPECT_FALSE(processor.getBypass().forcedBypass);
    EXPECT_FALSE(processor.getBypass().fadeInRequested);
    EXPECT_EQ(processor.getBypass().getWetGain(), 1.0);
    EXPECT_EQ(processor.reprepares, 2);
}

TEST_F(BlockProcessingTest, OfflineBlocksWaitForASwitchAnotherThreadMakesWhileHeldDry)
{
    // Held on the dry path, another thread claims the hold (as the timer pass does for a clean
    // switch), asks for the fade back in and releases the hold 50 ms later. Offline, the block
    // that arrives meanwhile waits and then starts the fade in; in real time it is rendered dry
    // at once and the fade in starts with the next block.
    for (const bool offline : { true, false })
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        // The same processor serves both passes, so it is prepared again and its call count is
        // reset.
        prepare(44100.0, 128);
        processor.setNonRealtime(offline);
        processor.wetCalls = 0;
        Driver driver(processor);
        driver.run(200, 100);
        auto& fader = processor.getBypass();
        fader.forcedBypass = true;
        driver.run(2300, 100);
        ASSERT_TRUE(fader.hasReachedDry());
        const int wetCallsHeld = processor.wetCalls;

        // The claim is made on this thread before the other one starts, so the block below is
        // certain to meet a claimed hold.
        ASSERT_TRUE(fader.tryClaimDryHold());
        std::atomic<bool> released { false };
        std::thread claimant([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            fader.fadeInRequested = true;
            // Set before the hold is released: a block that waited for the release is then sure to
            // find the flag set. In the other order it could return before the flag was written.
            released = true;
            fader.releaseDryHold();
        });
        driver.run(100, 100);
        // Read before the join; afterwards the flag would be true in both modes and tell nothing.
        const bool blockEndedAfterRelease = released.load();
        claimant.join();

        EXPECT_EQ(blockEndedAfterRelease, offline);
        // Offline the waiting block already runs the wet path for the fade in; in real time the
        // block is rendered dry without a wet call.
        EXPECT_EQ(processor.wetCalls - wetCallsHeld, offline ? 1 : 0) << "the block after the claim";
        driver.run(100, 100);
        // The next block adds one wet call in both modes, so real time stays one block behind.
        EXPECT_EQ(processor.wetCalls - wetCallsHeld, offline ? 2 : 1);
        EXPECT_FALSE(fader.forcedBypass);
    }
}

TEST_F(BlockProcessingTest, ChannelsBeyondTheDryPathAreNeverTouchedOutOfRange)
{
    // The base accepts any layout; a block wider than the cross-fader's dry path must not make it
    // index past its delay lines or dry buffers.
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference(0) = juce::AudioChannelSet::create5point1();
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::create5point1();
    layout.inputBuses.getReference(1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE(processor.setBusesLayout(layout));
    processor.prepareToPlay(48000.0, 64);
    processor.setLatency(10);

    // Eight channels: six of the 5.1 main input and two of the stereo sidechain.
    Driver driver(processor, 8);
    driver.run(200, 64);
    processor.setBypass(true);
    const auto out = driver.run(3000, 64);
    // The newest input sample has the index position - 1, and the output lags it by the latency of
    // 10.
    EXPECT_EQ(out.back(), (float) testSignal(driver.position - 1 - 10));
}

// While bypassed every output carries the main input it stands for (a mono input both outputs),
// never a sidechain channel or what the host left in an output-only channel, and only finite
// samples within the limit.
TEST_F(BlockProcessingTest, TheBypassedOutputsCarryTheMainInputAndOnlyFiniteSamples)
{
    struct Case
    {
        const char* what;
        int inputs, sidechain;
    };
    const Case cases[] = { { "mono in, stereo out", 1, 0 },
                           { "mono in, stereo out, mono sidechain", 1, 1 },
                           { "mono in, stereo out, stereo sidechain", 1, 2 },
                           { "stereo in and out, stereo sidechain", 2, 2 } };
    constexpr int block = 32, latency = 5;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new processor for each layout, so no delay content or fade state is carried over.
        BlockTestProcessor p;
        auto layout = p.getBusesLayout();
        layout.inputBuses.getReference(0) = juce::AudioChannelSet::canonicalChannelSet(c.inputs);
        layout.outputBuses.getReference(0) = juce::AudioChannelSet::stereo();
        layout.inputBuses.getReference(1) = c.sidechain == 0 ? juce::AudioChannelSet::disabled()
                                                             : juce::AudioChannelSet::canonicalChannelSet(c.sidechain);
        ASSERT_TRUE(p.setBusesLayout(layout));
        p.prepareToPlay(48000.0, block);
        p.setLatency(latency);
        p.setBypass(true);

        // Main input first, then the sidechain; output-only channels hold garbage.
        const int channels = juce::jmax(2, c.inputs + c.sidechain);
        const float special[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 5000.0f };
        // Keeps the raw main input from the first sample on, because the expected output is looked
        // up from it by latency.
        std::vector<std::vector<float>> mainIn((size_t) c.inputs);
        juce::AudioBuffer<float> buffer(channels, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < 200; ++b)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int k = 0; k < block; ++k)
                {
                    const long long j = (long long) b * block + k;
                    // Each kind of channel is recognisable in the output: the main channels are
                    // 100 samples apart, the sidechain's -0.75 lies outside the test signal's
                    // range, and output-only channels hold a huge value.
                    float x = ch < c.inputs ? (float) testSignal(j + 100 * ch) : (ch < c.inputs + c.sidechain ? -0.75f : 1.0e30f);
                    // The special values go in at block 190, long after the fade, so they reach
                    // the output through the dry path alone.
                    if (ch < c.inputs && b == 190 && k < 3)
                        x = special[k];
                    buffer.setSample(ch, k, x);
                    if (ch < c.inputs)
                        mainIn[(size_t) ch].push_back(x);
                }
            p.processBlock(buffer, midi);
            if (b < 150) // the fade to the dry path is over after 2400 samples
                continue;
            for (int out = 0; out < 2; ++out)
                for (int k = 0; k < block; ++k)
                {
                    // With a mono input both outputs read main channel 0; with stereo each reads
                    // its own. The index cannot become negative, as the checks start at block 150.
                    const float x = mainIn[(size_t) juce::jmin(out, c.inputs - 1)][(size_t) (b * block + k - latency)];
                    // Not-a-number and infinity become 0 and 5000 becomes 1000; ordinary samples
                    // have to come through exactly.
                    const float expected = std::isfinite(x) ? juce::jlimit(-1000.0f, 1000.0f, x) : 0.0f;
                    ASSERT_EQ(buffer.getSample(out, k), expected) << "output " << out << ", block " << b << ", sample " << k;
                }
        }
    }
}

TEST_F(BlockProcessingTest, LongHostBlocksArriveAsSubBlocksWithMidiRetimed)
{
    // A wet path with memory and MIDI dependence: a one-pole filter whose gain each note-on sets
    // from its velocity at the event's position.
    struct Recorder
    {
        // The filter state and the gain carry over from one call to the next, so a lost, repeated
        // or reordered sub-block changes the samples after it.
        double state[2] = {};
        double gain = 1.0;
        std::vector<int> blockLengths;
        std::vector<std::pair<long long, int>> notes; // absolute position, note number
        long long offset = 0;

        void process(juce::AudioBuffer<float>& b, juce::MidiBuffer& m)
        {
            blockLengths.push_back(b.getNumSamples());
            auto next = m.cbegin();
            for (int k = 0; k < b.getNumSamples(); ++k)
            {
                // Events are taken in order and only at their exact position. One that was not
                // retimed to its sub-block would never match: the event at 2500 has to arrive at
                // 452 in the third sub-block, which starts at 2048.
                for (; next != m.cend() && (*next).samplePosition == k; ++next)
                {
                    const auto msg = (*next).getMessage();
                    notes.emplace_back(offset + k, msg.getNoteNumber());
                    gain = msg.getVelocity() / 127.0;
                }
                for (int c = 0; c < 2; ++c)
                {
                    state[c] += 0.1 * (b.getSample(c, k) - state[c]);
                    b.setSample(c, k, (float) (state[c] * gain));
                }
            }
            // Advances after the loop, so the notes above are recorded with the absolute position
            // of their own block.
            offset += b.getNumSamples();
        }
    };

    // The positions sit on the edges: 1023 and 1024 on either side of a sub-block boundary, 4095
    // on the last sample and 4096 just past the end.
    const std::vector<std::pair<int, int>> events = { { 0, 60 }, { 1023, 61 }, { 1024, 62 }, { 2500, 63 }, { 4095, 64 }, { 4096, 65 } };
    // Positions become relative to the start of the part. For the whole block of 4096 the upper
    // limit is lifted on purpose, so the event at 4096 is handed over although it lies outside the
    // block.
    const auto makeMidi = [&](int from, int length) {
        juce::MidiBuffer midi;
        for (const auto& [pos, note] : events)
            if (pos >= from && (pos < from + length || length == 4096))
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) (20 + note)), pos - from);
        return midi;
    };
    const auto makeAudio = [](int length) {
        juce::AudioBuffer<float> audio(2, length);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < length; ++k)
                audio.setSample(c, k, (float) testSignal(k * (c + 1)));
        return audio;
    };

    processor.hasBypass = false;
    processor.setPlayConfigDetails(2, 2, 48000.0, 4096);
    processor.prepareToPlay(48000.0, 4096);

    Recorder whole;
    processor.wetFloat = [&](auto& b, auto& m) { whole.process(b, m); };
    auto audio = makeAudio(4096);
    auto midi = makeMidi(0, 4096);
    processor.processBlock(audio, midi);

    EXPECT_EQ(whole.blockLengths, (std::vector<int> { 1024, 1024, 1024, 1024 }));
    // The event at 4096 is missing here: one beyond the last sample must not reach the wet path.
    const std::vector<std::pair<long long, int>> expectedNotes = { { 0, 60 }, { 1023, 61 }, { 1024, 62 }, { 2500, 63 }, { 4095, 64 } };
    EXPECT_EQ(whole.notes, expectedNotes);

    // The reference gets the same signal already cut into blocks of 1024 by the caller, so it
    // shows what the internal split has to reproduce.
    BlockTestProcessor reference;
    reference.hasBypass = false;
    reference.setPlayConfigDetails(2, 2, 48000.0, 1024);
    reference.prepareToPlay(48000.0, 1024);
    Recorder split;
    reference.wetFloat = [&](auto& b, auto& m) { split.process(b, m); };
    auto referenceAudio = makeAudio(4096);
    for (int start = 0; start < 4096; start += 1024)
    {
        // The part refers to the memory of the long buffer at this offset and copies nothing, so
        // the results collect in referenceAudio.
        juce::AudioBuffer<float> part(referenceAudio.getArrayOfWritePointers(), 2, start, 1024);
        auto partMidi = makeMidi(start, 1024);
        reference.processBlock(part, partMidi);
    }

    EXPECT_EQ(split.notes, expectedNotes);
    // The comparison is exact: splitting inside the processor must make no difference at all to
    // the samples.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4096; ++k)
            ASSERT_EQ(audio.getSample(c, k), referenceAudio.getSample(c, k)) << c << ":" << k;
}

TEST_F(BlockProcessingTest, SamplesAreCleanedOnBothSidesOfTheWetPath)
{
    prepare(48000.0, 16);
    Driver driver(processor);
    driver.run(10, 10);

    std::vector<float> seen;
    // Notes what arrives after the cleaning of the input, then writes bad values of its own to
    // test the cleaning of the output. 1e-40 is a denormal, below the smallest normal float of
    // about 1.18e-38.
    processor.wetFloat = [&](juce::AudioBuffer<float>& b, juce::MidiBuffer&) {
        for (int k = 0; k < b.getNumSamples(); ++k)
            seen.push_back(b.getSample(0, k));
        b.setSample(0, 0, std::numeric_limits<float>::quiet_NaN());
        b.setSample(0, 1, 1e-40f);
        b.setSample(0, 2, -5000.0f);
        b.setSample(1, 0, std::numeric_limits<float>::infinity());
    };

    juce::AudioBuffer<float> buffer(2, 5);
    const float input[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 1500.0f, -0.0f, 0.5f };
    for (int k = 0; k < 5; ++k)
        buffer.setSample(0, k, input[k]);
    buffer.clear(1, 0, 5);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    // Both non-finite inputs turn into 0, 1500 is limited to 1000, and 0.5 passes unchanged.
    EXPECT_EQ(seen, (std::vector<float> { 0.0f, 0.0f, 1000.0f, 0.0f, 0.5f }));
    // Negative zero compares equal to zero, so only the sign bit shows that it was replaced.
    EXPECT_FALSE(std::signbit(seen[3]));
    EXPECT_EQ(buffer.getSample(0, 0), 0.0f);
    EXPECT_EQ(buffer.getSample(0, 1), 0.0f);
    EXPECT_EQ(buffer.getSample(0, 2), -1000.0f);
    EXPECT_EQ(buffer.getSample(1, 0), 0.0f);
}

TEST_F(BlockProcessingTest, TheCallersFloatingPointModeIsRestoredExactly)
{
    prepare(48000.0, 64);
    const auto original = dvfx::platform::getFloatingPointState();
    const auto flush = dvfx::platform::flushDenormalsMask();
    // With an empty mask the check of the mode inside the wet path would hold whatever the
    // processor did.
    ASSERT_NE(flush, 0);

    std::intptr_t inside = 0;
    processor.wetFloat = [&](auto& b, auto&) {
        inside = dvfx::platform::getFloatingPointState();
        b.clear();
    };

#if defined(__x86_64__) || defined(_M_X64)
    // Round toward zero, denormals allowed, and the sticky precision flag raised.
    const std::intptr_t callerMode = (original & ~flush) | 0x6000 | 0x0020;
#else
    // Elsewhere the caller's mode differs from the original only in having the flush bits cleared.
    const std::intptr_t callerMode = original & ~flush;
#endif
    dvfx::platform::setFloatingPointState(callerMode);
    juce::AudioBuffer<float> buffer(2, 2000); // also split into sub-blocks
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    // Read straight after the block, and the original mode is restored before the expectations, so
    // neither they nor later tests run with the altered rounding.
    const auto after = dvfx::platform::getFloatingPointState();
    dvfx::platform::setFloatingPointState(original);

    EXPECT_EQ(after, callerMode);
    // Inside the wet path denormals must be flushed, although the caller had this switched off.
    EXPECT_EQ(inside & flush, flush);
}

struct RoutingCase
{
    const char* name;
    juce::AudioChannelSet input, output, sidechain;
    // Its length is the number of channels the wet path gets: 2 for a mono output, 4 for a stereo
    // one, with the sidechain in the second half.
    std::vector<float> routed; // first sample of every routed channel; host channel k holds k + 1
};

TEST_F(BlockProcessingTest, BusesAreRoutedIntoTheFixedLayout)
{
    using S = juce::AudioChannelSet;
    // The value tells the source channel. A stereo sidechain is summed for a mono output (2 + 3 =
    // 5), a mono one is doubled for a stereo output, and a disabled one arrives as 0. With mono in
    // and stereo out the second main channel is 1, not the 2 that the host left in its output-only
    // channel.
    const std::vector<RoutingCase> cases = {
        { "mono out, no sidechain", S::mono(), S::mono(), S::disabled(), { 1, 0 } },
        { "mono out, mono sidechain", S::mono(), S::mono(), S::mono(), { 1, 2 } },
        { "mono out, stereo sidechain summed", S::mono(), S::mono(), S::stereo(), { 1, 5 } },
        { "mono in stereo out", S::mono(), S::stereo(), S::disabled(), { 1, 1, 0, 0 } },
        { "mono in stereo out, mono sidechain", S::mono(), S::stereo(), S::mono(), { 1, 1, 2, 2 } },
        { "mono in stereo out, stereo sidechain", S::mono(), S::stereo(), S::stereo(), { 1, 1, 2, 3 } },
        { "stereo, no sidechain", S::stereo(), S::stereo(), S::disabled(), { 1, 2, 0, 0 } },
        { "stereo, mono sidechain", S::stereo(), S::stereo(), S::mono(), { 1, 2, 3, 3 } },
        { "stereo, stereo sidechain", S::stereo(), S::stereo(), S::stereo(), { 1, 2, 3, 4 } },
    };

    for (const auto& c : cases)
    {
        BlockTestProcessor p;
        p.hasBypass = false;
        auto layout = p.getBusesLayout();
        layout.inputBuses.getReference(0) = c.input;
        layout.outputBuses.getReference(0) = c.output;
        layout.inputBuses.getReference(1) = c.sidechain;
        ASSERT_TRUE(p.setBusesLayout(layout)) << c.name;
        p.prepareToPlay(48000.0, 32);

        std::vector<float> routed;
        p.wetFloat = [&](juce::AudioBuffer<float>& b, juce::MidiBuffer&) {
            // Cleared on each call, so the list describes a single block. As the channels are
            // constant, sample 7 stands for the whole block.
            routed.clear();
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                routed.push_back(b.getSample(ch, 7));
            b.applyGain(0, 0, b.getNumSamples(), 10.0f); // main output 0 is the host's channel 0
        };

        const int hostChannels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(hostChannels, 31);
        for (int ch = 0; ch < hostChannels; ++ch)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), (float) (ch + 1), 31);
        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);

        EXPECT_EQ(routed, c.routed) << c.name;
        // Host channel 0 held 1, and the gain of 10 shows up in the last of the 31 samples: the
        // wet path's result got back to the host's buffer over its full length.
        EXPECT_EQ(buffer.getSample(0, 30), 10.0f) << c.name;
    }
}

TEST_F(BlockProcessingTest, OncePreparedTheBlockPathNeverAllocates)
{
    if (! fwtest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";
    auto layout = processor.getBusesLayout();
    // Mono in, stereo out and a stereo sidechain make three host channels, and both the main input
    // and the sidechain have to be routed.
    layout.inputBuses.getReference(0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::stereo();
    layout.inputBuses.getReference(1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE(processor.setBusesLayout(layout));
    processor.setLatency(150);
    processor.prepareToPlay(48000.0, 512);

    // Everything the "host" needs is built before counting starts.
    const std::vector<int> sizes = { 1, 7, 512, 100, 333, 2000, 64, 511 };
    std::vector<juce::AudioBuffer<float>> floats;
    std::vector<juce::AudioBuffer<double>> doubles;
    std::vector<juce::MidiBuffer> midi;
    for (int round = 0; round < 40; ++round)
        for (const int n : sizes)
        {
            floats.emplace_back(3, n);
            doubles.emplace_back(3, n);
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < n; ++k)
                {
                    floats.back().setSample(c, k, (float) testSignal(k + c));
                    doubles.back().setSample(c, k, testSignal(k + c));
                }
            midi.emplace_back();
            // One note every 97 samples, so the longer blocks have MIDI to be retimed in their
            // sub-blocks.
            for (int k = 0; k < n; k += 97)
                midi.back().addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), k);
        }

    size_t allocations = 0;
    {
        const fwtest::AllocationCounter counter;
        for (size_t i = 0; i < floats.size(); ++i)
        {
            // Every state of the cross-fader: active, fading out, bypassed, warming up, fading in,
            // a latency change and the forced bypass.
            const size_t step = i % 64;
            if (step == 8)
                processor.setBypass(true);
            if (step == 30)
                processor.setBypass(false);
            if (step == 40)
                processor.setLatency(i % 128 < 64 ? 145 : 150);
            if (step == 44)
                processor.getBypass().forcedBypass = true;
            if (step == 60)
                processor.getBypass().fadeInRequested = true;

            processor.processBlock(floats[i], midi[i]);
            // Both sample types go through the same processor and fader in turn, so neither may
            // allocate when it takes over in the middle of a fade.
            processor.processBlock(doubles[i], midi[i]);
        }
        // Stored while the counter is alive; the expectation itself runs after counting has ended.
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    // Shows that fades really ran to their end during the count; otherwise the zero above would
    // say little.
    EXPECT_GE(processor.reprepares, 4);
}

} // namespace
