#pragma once

#include "dvfx/core/NodeProc.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace dvfx
{

// A node's block of parameter slots. Each slot ramps linearly towards its target and adds an optional
// modulation input signal; once per event step (32 samples at 44.1 kHz) the result becomes a
// time-stamped value event. processWithEvents walks a block segment by segment between those events.
//
// Threads: setTarget may be called on any thread (message thread, automation thread). The new target
// is posted through a per-slot lock-free mailbox (value and sequence number in one 64-bit atomic) and
// taken over by the audio thread at the start of its next block, so a target is never seen half
// written. All other slot fields belong to the audio thread while the node runs, and to the owner
// while it is being constructed or prepared.
class SmoothedParams
{
public:
    static constexpr int noModulation = 4096;
    static constexpr int reservedEvents = 64;
    static constexpr float eventThreshold = 0.00001f;

    // The modulation offsets a slot went through, handed from the audio thread to a display pass on
    // the message thread. The audio thread gathers the offsets of a block in its own fields and
    // publishes the gathered range once per block (three single atomics: a display pass may see one
    // block's last offset with the range of the next, which only delays or repeats one display
    // update). The display pass starts a new range by posting a restart: the audio thread takes it
    // over at its next block and seeds the new range with the last offset; until then the display
    // pass reads the new range as that last offset alone. The range the display pass read when it
    // restarted stays with it as the completed one.
    class ModulationReadout
    {
    public:
        struct Range
        {
            float last = 0.0f;
            float minimum = 0.0f;
            float maximum = 0.0f;

            bool operator==(const Range& other) const noexcept
            {
                return last == other.last && minimum == other.minimum && maximum == other.maximum;
            }
            bool operator!=(const Range& other) const noexcept { return ! (*this == other); }
        };

        ModulationReadout() = default;
        ModulationReadout(const ModulationReadout&) = delete;
        ModulationReadout& operator=(const ModulationReadout&) = delete;

        // Audio thread (or the owner while it is not processing): adds one block's offsets, given as
        // their range and the last of them, and publishes the range gathered since the last restart.
        void record(float last, float minimum, float maximum) noexcept;
        // Audio thread: the last offset recorded.
        float lastOffset() const noexcept { return gathered.last; }
        // Audio thread: true when recording a block of zero offsets would change nothing (the range
        // gathered is zero, as published, and no restart waits to be taken over).
        bool restsAtZero() const noexcept;
        // Audio thread (or the owner while it is not processing): everything back to 0.
        void reset() noexcept;

        // Display pass: the range gathered since the last restart, as published.
        Range read() const noexcept;
        // Display pass: the range read at the last restart.
        const Range& completedRange() const noexcept { return completed; }
        // Display pass: keeps the range published now as the completed one and asks the audio
        // thread for a new range, seeded with the last offset.
        void restart() noexcept;

    private:
        void publish(uint32_t restartsSeen) noexcept;

        // Audio thread's field.
        Range gathered;
        // The hand-over: the range, the restarts posted (display pass) and taken over (audio thread).
        std::atomic<float> publishedLast { 0.0f };
        std::atomic<float> publishedMinimum { 0.0f };
        std::atomic<float> publishedMaximum { 0.0f };
        std::atomic<uint32_t> restartsPosted { 0 };
        std::atomic<uint32_t> restartsTaken { 0 };
        // Display pass's field.
        Range completed;
    };

    struct Event
    {
        int offset = 0;
        float value = 0.0f;
    };

    struct Slot
    {
        Slot();
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

        // Node input channel carrying this slot's modulation, read only while its pin is active;
        // 4096 = none. Owners set it: the default 0 is the node's first input.
        int inputChannel = 0;
        int paramIndex = 0;            // index handed to the client's parameter operation
        float modulationDepth = 1.0f;  // parameter units per unit of modulation signal
        ModulationReadout modulationReadout;
        float target = 0.0f;
        float current = 0.0f;
        double rampTime = static_cast<double>(0.1f);
        double rampTimeInverse = 1.0 / static_cast<double>(0.1f);
        double rampRemaining = 0.0;
        double rampRate = 0.0;
        std::vector<Event> events;
        int cursor = 0;
        // The value of the last event applied (valid once one was applied since the preparation):
        // with repeats skipped, a resting slot that delivered its value already has no event.
        float delivered = 0.0f;
        bool hasDelivered = false;

        // Sets the ramp time (stored in single precision, as the slot's other values) and its inverse.
        void setRampTime(double seconds) noexcept;
        // Start value for construction or preparation: target and current both become the value.
        void setValue(float value) noexcept;

    private:
        friend class SmoothedParams;
        std::atomic<uint64_t> mailbox { 0 };  // high 32 bits: sequence, low 32 bits: float bits
        uint32_t appliedSequence = 0;
    };

    explicit SmoothedParams(int numSlots, const NodeProc* owner = nullptr);
    SmoothedParams(const SmoothedParams&) = delete;
    SmoothedParams& operator=(const SmoothedParams&) = delete;

    // The node whose active input pins decide which modulation inputs are read (none without owner).
    void setOwner(const NodeProc* newOwner) noexcept { owner = newOwner; }

    // For a client whose parameter operation changes nothing when it is handed the value it was
    // handed last (and whose parameters nothing else changes between blocks): a slot at rest, without
    // modulation, that delivered its value since the last preparation gets no event in later blocks.
    // Off by default: every slot then has an event at offset 0 in every block. Set before the first
    // block (the owner's construction).
    void setRestingRepeatsSkipped(bool skipped) noexcept { restingRepeatsSkipped = skipped; }

    int size() const noexcept { return numSlots; }
    Slot& operator[](int index) noexcept { return slots[static_cast<size_t>(index)]; }
    const Slot& operator[](int index) const noexcept { return slots[static_cast<size_t>(index)]; }

    // Called by the owner's prepareToPlay (never while the owner is processing): sets the event step
    // and 1/sampleRate, takes over posted targets, snaps every slot to its target, clears the
    // statistics and reserves room for the events of the largest block. The next target before the
    // first block takes effect at once.
    void prepare(double sampleRate, int maxBlockSize = 1024);

    // Posts a new target for slot index (any thread). Taken over at the next block: before the first
    // block after prepare the slot jumps to it, afterwards it ramps there over the slot's ramp time.
    // An index outside the slots is ignored.
    void setTarget(int index, double value) noexcept;

    // The latest target requested for slot index, also when it is still waiting in the mailbox.
    float getTarget(int index) const noexcept;
    // The value in effect for a display: the latest target plus the last modulation offset the
    // audio thread recorded (single-precision sum). Any thread: both are read whole, a value one
    // block old at worst. 0 for an index outside the slots.
    float getModulatedTarget(int index) const noexcept;

    bool isRunning() const noexcept { return running; }
    int getEventStep() const noexcept { return eventStep; }
    double getInverseSampleRate() const noexcept { return inverseSampleRate; }

    // Event step in samples for a sample rate: round(rate * 32 / 44100), at least 1.
    static int eventStepFor(double sampleRate) noexcept;

    // Block operation (audio thread). The client provides
    //   void processSegment(juce::AudioBuffer<double>& segment, double startTime);
    //   void applyParameter(int paramIndex, double value);
    // The segments are views of the first numChannels channels of buffer; they tile the block; before
    // each segment every event at or before its start has been applied. Every slot has an event at
    // offset 0, so all parameters are refreshed before the first segment.
    template <class Client>
    void processWithEvents(Client& client, int numChannels, juce::AudioBuffer<double>& buffer, double blockTime);

    // First half of processWithEvents: takes over posted targets, marks the block running and builds
    // every slot's events and the merge queue. Exposed for nodes that walk the events themselves.
    void makeEvents(const juce::AudioBuffer<double>& buffer);

    // Second half of processWithEvents, over the events makeEvents made for this buffer (a node
    // may look at a slot's events in between).
    template <class Client>
    void processEvents(Client& client, int numChannels, juce::AudioBuffer<double>& buffer, double blockTime);

private:
    void takeOverTarget(Slot& slot) noexcept;
    void makeSlotEvents(Slot& slot, const juce::AudioBuffer<double>& buffer, int numSamples);
    void enqueue(Slot* slot) noexcept;
    bool readsModulation(const Slot& slot, const juce::AudioBuffer<double>& buffer) const noexcept;
    // With repeats skipped: the slot's current value is the one it delivered last.
    bool repeatsDelivered(const Slot& slot) const noexcept;
    // A slot at rest without modulation whose value was delivered, with repeats skipped: no event.
    bool isRestingRepeat(const Slot& slot, const juce::AudioBuffer<double>& buffer) const noexcept;

    int numSlots;
    std::unique_ptr<Slot[]> slots;
    const NodeProc* owner;
    bool restingRepeatsSkipped = false;

public:
    bool running = false;
    int eventStep = 32;
    double inverseSampleRate = 1.0 / 44100.0;

private:
    // The slots by their next event: queue[queueHead] onwards (the entries before it are taken).
    std::vector<Slot*> queue;
    size_t queueHead = 0;
    juce::AudioBuffer<double> segmentView;
};

template <class Client>
void SmoothedParams::processWithEvents(Client& client, int numChannels, juce::AudioBuffer<double>& buffer, double blockTime)
{
    if (buffer.getNumSamples() <= 0)
        return;
    makeEvents(buffer);
    processEvents(client, numChannels, buffer, blockTime);
}

template <class Client>
void SmoothedParams::processEvents(Client& client, int numChannels, juce::AudioBuffer<double>& buffer, double blockTime)
{
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    const int channels = juce::jlimit(0, juce::jmin(buffer.getNumChannels(), 31), numChannels);
    double* const* source = buffer.getArrayOfWritePointers();
    double* pointers[32] = {};

    const auto segment = [&](int start, int end) {
        for (int ch = 0; ch < channels; ++ch)
            pointers[ch] = source[ch] + start;
        referToChannels(segmentView, pointers, channels, end - start);
        client.processSegment(segmentView, blockTime + start * inverseSampleRate);
    };

    int pos = 0;
    while (queueHead < queue.size())
    {
        Slot* slot = queue[queueHead];
        const Event event = slot->events[static_cast<size_t>(slot->cursor)];
        const int offset = juce::jlimit(0, n, event.offset);

        if (offset > pos)
        {
            segment(pos, offset);
            pos = offset;
        }

        client.applyParameter(slot->paramIndex, static_cast<double>(event.value));
        slot->delivered = event.value;
        slot->hasDelivered = true;

        ++queueHead;
        if (++slot->cursor < static_cast<int>(slot->events.size()))
            enqueue(slot);
    }

    if (pos < n)
        segment(pos, n);
}

} // namespace dvfx
