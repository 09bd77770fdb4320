#include "dvfx/core/SmoothedParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace
{

using dvfx::SmoothedParams;

// Client that records what the splitter hands it and applies parameter 0 as a gain on channel 0.
struct RecordingClient
{
    struct Segment
    {
        int start;
        int length;
        double time;
    };

    struct Param
    {
        int position;  // segment position at which the value arrived
        int index;
        double value;
    };

    double* base = nullptr;  // start of channel 0 of the block, to locate segments
    int pos = 0;
    std::vector<Segment> segments;
    std::vector<Param> params;
    double gain = 0.0;

    void processSegment(juce::AudioBuffer<double>& segment, double time)
    {
        const int start = static_cast<int>(segment.getReadPointer(0) - base);
        segments.push_back({ start, segment.getNumSamples(), time });
        pos = start + segment.getNumSamples();
        juce::FloatVectorOperations::multiply(segment.getWritePointer(0), gain, segment.getNumSamples());
    }

    void applyParameter(int index, double value)
    {
        params.push_back({ pos, index, value });
        if (index == 0)
            gain = value;
    }

    void run(SmoothedParams& p, juce::AudioBuffer<double>& buffer, double blockTime = 0.0)
    {
        base = buffer.getWritePointer(0);
        pos = 0;
        segments.clear();
        params.clear();
        p.processWithEvents(*this, 1, buffer, blockTime);
    }
};

// A node that only serves as the owner whose pins decide which modulation inputs are read.
struct PinOwner : dvfx::NodeProc
{
    explicit PinOwner(uint32_t pins) : dvfx::NodeProc(nullptr, 4, 1)
    {
        for (int ch = 0; ch < 4; ++ch)
            if ((pins >> ch) & 1u)
                markInputPinPending(ch);
        commitPendingPins();
    }
};

juce::AudioBuffer<double> makeBuffer(int channels, int samples, double fill = 1.0)
{
    juce::AudioBuffer<double> b(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill(b.getWritePointer(ch), fill, samples);
    return b;
}

// One slot modulated by input 1 with depth 2, prepared at 44.1 kHz.
struct ModulatedSlot
{
    ModulatedSlot()
    {
        params[0].inputChannel = 1;
        params[0].modulationDepth = 2.0f;
        params.prepare(44100.0, 64);
    }

    PinOwner owner { 0b0010 };
    SmoothedParams params { 1, &owner };
};

} // namespace

TEST(SmoothedParamsTest, EventStepFollowsSampleRateAndNeverDropsToZero)
{
    struct Case
    {
        double rate;
        int step;
    };
    const Case cases[] = { { 44100.0, 32 }, { 48000.0, 35 }, { 96000.0, 70 }, { 22050.0, 16 },
                           { 1000.0, 1 },   { 600.0, 1 },    { 8.0, 1 },      { 0.0, 32 } };
    for (const auto& c : cases)
        EXPECT_EQ(SmoothedParams::eventStepFor(c.rate), c.step) << "rate " << c.rate;
}

TEST(SmoothedParamsTest, TargetBeforeFirstBlockJumpsThenJumpRampsOverRampTime)
{
    SmoothedParams p(1);
    p[0].inputChannel = SmoothedParams::noModulation;
    p[0].setRampTime(0.05);
    p.prepare(44100.0, 512);

    p.setTarget(0, 1.0);  // not running yet: takes effect at once
    RecordingClient client;
    auto buffer = makeBuffer(1, 512);
    client.run(p, buffer);
    ASSERT_EQ(client.params.size(), 1u);
    EXPECT_EQ(client.params[0].position, 0);
    EXPECT_FLOAT_EQ(client.params[0].value, 1.0);

    p.setTarget(0, 0.0);  // running: ramps down over 0.05 s in 32-sample steps
    const double rampTime = static_cast<double>(0.05f);
    const double dt = 1.0 / 44100.0;
    const int expectedChunks = static_cast<int>(std::ceil(rampTime / (32 * dt)));  // 69

    int chunk = 0;
    for (int block = 0; block < 6; ++block)
    {
        client.run(p, buffer);
        for (const auto& e : client.params)
        {
            if (chunk >= expectedChunks)
            {
                // After the ramp: one event at 0 per block, the target.
                EXPECT_EQ(e.position, 0);
                EXPECT_EQ(e.value, 0.0);
                EXPECT_EQ(client.params.size(), 1u);
                continue;
            }
            ++chunk;
            const int offsetInBlock = ((chunk - 1) * 32) % 512;
            EXPECT_EQ(e.position, offsetInBlock) << "chunk " << chunk;
            const double expected = chunk == expectedChunks ? 0.0 : 1.0 - chunk * 32 * dt / rampTime;
            EXPECT_NEAR(e.value, expected, 2e-6) << "chunk " << chunk;
        }
    }
    EXPECT_EQ(chunk, expectedChunks);
    EXPECT_EQ(p[0].current, 0.0f);
}

TEST(SmoothedParamsTest, VeryLowSampleRateStillCompletesTheBlock)
{
    SmoothedParams p(1);
    p[0].inputChannel = SmoothedParams::noModulation;
    p[0].setRampTime(0.05);
    p.prepare(200.0, 64);
    ASSERT_EQ(p.getEventStep(), 1);

    RecordingClient client;
    auto buffer = makeBuffer(1, 64);
    client.run(p, buffer);
    p.setTarget(0, 1.0);
    client.run(p, buffer);

    // 0.05 s at 200 Hz is 10 samples: ten one-sample steps, then the block continues at the target.
    ASSERT_FALSE(client.params.empty());
    EXPECT_EQ(client.params.back().value, 1.0);
    int covered = 0;
    for (const auto& s : client.segments)
        covered += s.length;
    EXPECT_EQ(covered, 64);
}

TEST(SmoothedParamsTest, SegmentsTileTheBlockAndEverySlotStartsAtZero)
{
    PinOwner owner(0b0010);  // input 1 connected
    SmoothedParams p(3, &owner);
    for (int i = 0; i < 3; ++i)
    {
        p[i].paramIndex = 10 + i;
        p[i].setRampTime(0.05);
    }
    p[0].inputChannel = SmoothedParams::noModulation;  // ramps
    p[1].inputChannel = 1;                             // modulated by a moving signal
    p[2].inputChannel = SmoothedParams::noModulation;  // at rest
    p.prepare(44100.0, 1024);

    RecordingClient client;
    auto warm = makeBuffer(2, 16);
    client.run(p, warm);
    p.setTarget(0, 1.0);

    for (const int n : { 1, 31, 32, 33, 100, 517, 1024 })
    {
        auto buffer = makeBuffer(2, n);
        for (int i = 0; i < n; ++i)
            buffer.setSample(1, i, 0.001 * i);
        client.run(p, buffer);

        int expectedStart = 0;
        for (const auto& s : client.segments)
        {
            EXPECT_EQ(s.start, expectedStart) << "n " << n;
            EXPECT_GT(s.length, 0);
            EXPECT_DOUBLE_EQ(s.time, s.start / 44100.0);
            expectedStart += s.length;
        }
        EXPECT_EQ(expectedStart, n);

        // All three parameters arrive at position 0, in slot order, before the first segment.
        ASSERT_GE(client.params.size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(client.params[static_cast<size_t>(i)].position, 0);
            EXPECT_EQ(client.params[static_cast<size_t>(i)].index, 10 + i);
        }
        for (size_t i = 1; i < client.params.size(); ++i)
            EXPECT_GE(client.params[i].position, client.params[i - 1].position);
    }
}

TEST(SmoothedParamsTest, ModulationInputs)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        uint32_t connectedPins;
        int inputChannel;
        double signal;
        size_t eventsPerBlock;
        double value;  // current (0.25) plus depth (2) times the signal when read
    };
    const Case cases[] = {
        { "constant modulation", 0b0010, 1, 0.5, 1, 0.25 + 1.0 },
        { "unconnected pin is never read", 0b0000, 1, nan, 1, 0.25 },
        { "no modulation input", 0b0010, SmoothedParams::noModulation, nan, 1, 0.25 },
        { "other pin connected", 0b0100, 1, nan, 1, 0.25 },
    };

    for (const auto& c : cases)
    {
        PinOwner owner(c.connectedPins);
        SmoothedParams p(1, &owner);
        p[0].inputChannel = c.inputChannel;
        p[0].modulationDepth = 2.0f;
        p[0].setValue(0.25f);
        p.prepare(44100.0, 1024);

        RecordingClient client;
        for (int block = 0; block < 3; ++block)
        {
            auto buffer = makeBuffer(3, 1024);
            juce::FloatVectorOperations::fill(buffer.getWritePointer(1), c.signal, 1024);
            client.run(p, buffer);
            ASSERT_EQ(client.params.size(), c.eventsPerBlock) << c.name;
            EXPECT_DOUBLE_EQ(client.params[0].value, c.value) << c.name;
            EXPECT_EQ(client.segments.size(), 1u) << c.name;
        }
        EXPECT_FALSE(std::isnan(p[0].modulationReadout.read().last)) << c.name;
    }
}

TEST(SmoothedParamsTest, SameInputGivesSameOutputForAnyBlockSizeOnTheStepGrid)
{
    constexpr int total = 4096;
    std::vector<double> reference;

    for (const int blockSize : { 1024, 32, 64, 128, 512 })
    {
        PinOwner owner(0b0010);
        SmoothedParams p(2, &owner);
        p[0].inputChannel = SmoothedParams::noModulation;
        p[0].setRampTime(0.05);
        p[1].inputChannel = 1;
        p[1].paramIndex = 1;
        p[1].setRampTime(0.05);
        p.prepare(44100.0, 4096);

        RecordingClient client;
        std::vector<double> out;
        for (int start = 0; start < total; start += blockSize)
        {
            if (start == 0)
                p.setTarget(0, 1.0);  // before the first block: jump
            if (start == 1024)
            {
                p.setTarget(0, 0.2);
                p.setTarget(1, 3.0);
            }
            auto buffer = makeBuffer(2, blockSize);
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(1, i, std::sin(0.002 * (start + i)));
            client.run(p, buffer);
            for (int i = 0; i < blockSize; ++i)
                out.push_back(buffer.getSample(0, i));
        }

        if (reference.empty())
            reference = out;
        else
            for (int i = 0; i < total; ++i)
                ASSERT_EQ(out[static_cast<size_t>(i)], reference[static_cast<size_t>(i)]) << "block " << blockSize << " sample " << i;
    }
}

TEST(SmoothedParamsTest, EmptyBlockChangesNothing)
{
    SmoothedParams p(1);
    p.prepare(44100.0, 512);
    juce::AudioBuffer<double> empty(1, 0);
    RecordingClient client;
    client.base = nullptr;
    p.processWithEvents(client, 1, empty, 0.0);
    EXPECT_FALSE(p.isRunning());
    EXPECT_TRUE(client.params.empty());
    EXPECT_TRUE(client.segments.empty());
}

TEST(SmoothedParamsTest, OutOfRangeTargetsAreIgnoredAndPostedTargetIsVisible)
{
    SmoothedParams p(2);
    p.prepare(44100.0, 512);
    p.setTarget(-1, 5.0);
    p.setTarget(2, 5.0);
    p.setTarget(1, 0.75);
    EXPECT_EQ(p.getTarget(0), 0.0f);
    EXPECT_EQ(p.getTarget(1), 0.75f);
    EXPECT_EQ(p.getTarget(7), 0.0f);
}

TEST(SmoothedParamsTest, ConcurrentTargetsNeverTearTheValue)
{
    // A writer alternates between two targets while the audio side keeps processing: every target
    // the slot takes over is one of the two values, never a mix of their bits.
    SmoothedParams p(1);
    p[0].inputChannel = SmoothedParams::noModulation;
    p.prepare(44100.0, 64);

    std::atomic<bool> stop { false };
    std::thread writer([&] {
        for (int i = 0; ! stop.load(); ++i)
            p.setTarget(0, (i & 1) ? 1.0e-3 : -7.5e5);
    });

    RecordingClient client;
    auto buffer = makeBuffer(1, 64);
    for (int block = 0; block < 20000; ++block)
    {
        client.run(p, buffer);
        const float t = p[0].target;
        ASSERT_TRUE(t == 0.0f || t == 1.0e-3f || t == -7.5e5f) << t;
    }
    stop = true;
    writer.join();
}

TEST(SmoothedParamsTest, ModulationReadoutRangesRestartAndHandOverToTheDisplay)
{
    // One thread: a range gathers the offsets of every block since the last restart; a restart
    // keeps the range read as the completed one and, until the next block, reads as the last
    // offset alone; the next block starts from that offset.
    ModulatedSlot slot;
    auto& p = slot.params;
    auto& readout = p[0].modulationReadout;
    RecordingClient client;

    const auto block = [&](std::initializer_list<double> signal) {
        auto buffer = makeBuffer(2, 32 * static_cast<int>(signal.size()), 0.0);
        int i = 0;
        for (double s : signal)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(1) + 32 * i++, s, 32);
        client.run(p, buffer);
    };
    using Range = SmoothedParams::ModulationReadout::Range;

    block({ 0.25, -0.5 });
    block({ 0.125 });
    EXPECT_EQ(readout.read(), (Range { 0.25f, -1.0f, 0.5f }));
    readout.restart();
    EXPECT_EQ(readout.completedRange(), (Range { 0.25f, -1.0f, 0.5f }));
    EXPECT_EQ(readout.read(), (Range { 0.25f, 0.25f, 0.25f }));
    block({ 0.375 });
    EXPECT_EQ(readout.read(), (Range { 0.75f, 0.25f, 0.75f }));
    EXPECT_EQ(p.getModulatedTarget(0), 0.75f);

    // Restarts faster than the blocks: still one range from the last offset on.
    readout.restart();
    readout.restart();
    block({ 0.0 });
    EXPECT_EQ(readout.read(), (Range { 0.0f, 0.0f, 0.75f }));

    // Preparing starts from nothing again.
    p.prepare(44100.0, 64);
    EXPECT_EQ(readout.read(), Range {});
}

TEST(SmoothedParamsTest, ModulationReadoutDisplayPassWhileTheAudioThreadRecords)
{
    // The audio thread records a modulation sweeping -1 .. 1 (depth 2) while a display pass reads
    // and restarts the range as fast as it can: every read is a range of offsets that occurred,
    // and after both stop the last block's offset is read.
    ModulatedSlot slot;
    auto& p = slot.params;

    std::atomic<bool> stop { false };
    std::thread audio([&] {
        RecordingClient client;
        auto buffer = makeBuffer(2, 64, 0.0);
        for (int b = 0; b < 20000; ++b)
        {
            auto* mod = buffer.getWritePointer(1);
            for (int i = 0; i < 64; ++i)
                mod[i] = std::sin(0.001 * (64 * b + i));
            client.run(p, buffer);
        }
        stop = true;
    });

    auto& readout = p[0].modulationReadout;
    int passes = 0;
    while (! stop.load())
    {
        const auto r = readout.read();
        ASSERT_LE(r.minimum, r.maximum);
        ASSERT_GE(r.minimum, -2.0f);
        ASSERT_LE(r.maximum, 2.0f);
        ASSERT_TRUE(r.last >= -2.0f && r.last <= 2.0f) << r.last;
        if (++passes % 3 == 0)
            readout.restart();
    }
    audio.join();

    const auto lastOffset = static_cast<float>(std::sin(0.001 * (64 * 19999 + 32))) * 2.0f;
    EXPECT_EQ(readout.read().last, lastOffset);
}

namespace
{
// A client whose parameter operation only stores the value (handing it the value it holds changes
// nothing): what each segment saw is its parameters' values at the segment's start.
struct StoringClient
{
    double* base = nullptr;
    std::vector<double> values = std::vector<double>(3, -1.0);
    std::vector<std::vector<double>> seen; // per segment: start, then every parameter's value
    int applied = 0;

    void processSegment(juce::AudioBuffer<double>& segment, double)
    {
        std::vector<double> s { static_cast<double>(segment.getReadPointer(0) - base) };
        s.insert(s.end(), values.begin(), values.end());
        seen.push_back(std::move(s));
    }

    void applyParameter(int index, double value)
    {
        values[static_cast<size_t>(index)] = value;
        ++applied;
    }
};
} // namespace

TEST(SmoothedParamsTest, SkippedRestingRepeatsLeaveEverySegmentWithTheSameValues)
{
    // Two sets of slots on the same inputs, one handing every slot over in every block, one skipping
    // the slots at rest that delivered their value: every segment must see the same values, and the
    // display the same readouts. Slot 0 ramps at times, slot 1 is modulated at times, slot 2 rests.
    struct Run
    {
        explicit Run(bool skip)
        {
            params.setRestingRepeatsSkipped(skip);
            for (int i = 0; i < 3; ++i)
            {
                params[i].paramIndex = i;
                params[i].setRampTime(0.002);
                params[i].setValue(0.1f * static_cast<float>(i + 1));
            }
            params[0].inputChannel = SmoothedParams::noModulation;
            params[1].inputChannel = 1;
            params[2].inputChannel = 2;
            params[1].modulationDepth = 2.0f;
            params.prepare(44100.0, 512);
        }
        PinOwner owner { 0 };
        SmoothedParams params { 3, &owner };
        StoringClient client;
    };
    Run every(false), skipping(true);

    struct Block
    {
        const char* what;
        int length;
        int appliedWhenSkipping; // -1: not checked
        std::function<void(Run&)> before;
    };
    const auto modulationOn = [](Run& r) { r.owner.markInputPinPending(1); r.owner.commitPendingPins(); };
    const auto modulationOff = [](Run& r) { r.owner.clearAllPins(); };
    const std::vector<Block> blocks = {
        { "first block after the preparation", 64, 3, nullptr },
        { "everything at rest", 64, 0, nullptr },
        { "one sample at rest", 1, 0, nullptr },
        { "slot 0 ramps", 37, -1, [](Run& r) { r.params.setTarget(0, 0.9); } },
        { "the ramp goes on", 100, -1, nullptr },
        { "the ramp has ended", 64, 0, nullptr },
        { "the same target again", 64, 0, [](Run& r) { r.params.setTarget(2, r.params[2].target); } },
        { "modulation starts", 70, -1, modulationOn },
        { "modulation goes on", 33, -1, nullptr },
        { "modulation stops: the plain value once", 64, 1, modulationOff },
        { "at rest again", 64, 0, nullptr },
        { "the display restarts its range", 64, -1, [](Run& r) { r.params[1].modulationReadout.restart(); } },
        { "at rest after the restart", 64, 0, nullptr },
        { "slot 0 ramps back, a short block", 5, -1, [](Run& r) { r.params.setTarget(0, 0.2); } },
        { "prepared again: every slot once more", 64, 3, [](Run& r) { r.params.prepare(44100.0, 512); } },
        { "at rest after the preparation", 512, 0, nullptr },
    };

    for (const auto& block : blocks)
    {
        std::vector<std::vector<double>> seen[2];
        SmoothedParams::ModulationReadout::Range readouts[2][3];
        int k = 0;
        for (Run* r : { &every, &skipping })
        {
            if (block.before)
                block.before(*r);
            auto buffer = makeBuffer(3, block.length, 0.0);
            for (int i = 0; i < block.length; ++i)
                buffer.setSample(1, i, 0.25 * std::sin(0.05 * i));
            r->client.base = buffer.getWritePointer(0);
            r->client.seen.clear();
            r->client.applied = 0;
            r->params.processWithEvents(r->client, 1, buffer, 0.0);
            seen[k] = r->client.seen;
            for (int i = 0; i < 3; ++i)
                readouts[k][i] = r->params[i].modulationReadout.read();
            ++k;
        }
        EXPECT_EQ(seen[0], seen[1]) << block.what;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(readouts[0][i] == readouts[1][i]) << block.what << ", slot " << i;
        EXPECT_GE(every.client.applied, 3) << block.what;
        if (block.appliedWhenSkipping >= 0)
        {
            EXPECT_EQ(skipping.client.applied, block.appliedWhenSkipping) << block.what;
        }
    }
}

TEST(SmoothedParamsTest, ManySlotsThroughALongBlockArriveOnceEachInOrder)
{
    // Sixteen ramping slots over a block of 4096 samples: far more re-entries into the merge queue
    // than it holds at once. Every slot's events arrive exactly as it made them, positions never go
    // back, and equal positions keep the slots' order (all ramps start together, so slot order).
    constexpr int slots = 16, n = 4096;
    SmoothedParams p(slots);
    for (int i = 0; i < slots; ++i)
    {
        p[i].paramIndex = i;
        p[i].inputChannel = SmoothedParams::noModulation;
        p[i].setRampTime(1.0);
    }
    p.prepare(44100.0, n);
    RecordingClient client;
    auto warm = makeBuffer(1, 8);
    client.run(p, warm);
    for (int i = 0; i < slots; ++i)
        p.setTarget(i, 1.0 + i);

    auto buffer = makeBuffer(1, n);
    client.run(p, buffer);
    std::vector<std::vector<SmoothedParams::Event>> arrived(slots);
    for (size_t e = 0; e < client.params.size(); ++e)
    {
        const auto& a = client.params[e];
        arrived[static_cast<size_t>(a.index)].push_back({ a.position, static_cast<float>(a.value) });
        if (e > 0)
        {
            const auto& before = client.params[e - 1];
            ASSERT_GE(a.position, before.position);
            if (a.position == before.position)
            {
                ASSERT_GT(a.index, before.index) << "position " << a.position;
            }
        }
    }
    for (int i = 0; i < slots; ++i)
    {
        const auto& made = p[i].events;
        ASSERT_EQ(arrived[static_cast<size_t>(i)].size(), made.size()) << "slot " << i;
        EXPECT_EQ(made.size(), static_cast<size_t>((n + p.getEventStep() - 1) / p.getEventStep())) << "slot " << i;
        for (size_t e = 0; e < made.size(); ++e)
        {
            EXPECT_EQ(arrived[static_cast<size_t>(i)][e].offset, made[e].offset) << "slot " << i;
            EXPECT_EQ(arrived[static_cast<size_t>(i)][e].value, made[e].value) << "slot " << i;
        }
    }
}
