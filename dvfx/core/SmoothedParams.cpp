#include "dvfx/core/SmoothedParams.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace dvfx
{

namespace
{
uint32_t floatBits(float value) noexcept
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float bitsToFloat(uint32_t bits) noexcept
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
} // namespace

void SmoothedParams::ModulationReadout::record(float last, float minimum, float maximum) noexcept
{
    const auto posted = restartsPosted.load(std::memory_order_relaxed);
    if (posted != restartsTaken.load(std::memory_order_relaxed))
        gathered.minimum = gathered.maximum = gathered.last;
    gathered.last = last;
    gathered.minimum = juce::jmin(gathered.minimum, minimum);
    gathered.maximum = juce::jmax(gathered.maximum, maximum);
    publish(posted);
}

bool SmoothedParams::ModulationReadout::restsAtZero() const noexcept
{
    // +0 exactly (a -0 would be published as it is).
    return (floatBits(gathered.last) | floatBits(gathered.minimum) | floatBits(gathered.maximum)) == 0
           && restartsPosted.load(std::memory_order_relaxed) == restartsTaken.load(std::memory_order_relaxed);
}

void SmoothedParams::ModulationReadout::reset() noexcept
{
    gathered = {};
    publish(restartsPosted.load(std::memory_order_relaxed));
}

void SmoothedParams::ModulationReadout::publish(uint32_t restartsSeen) noexcept
{
    publishedLast.store(gathered.last, std::memory_order_relaxed);
    publishedMinimum.store(gathered.minimum, std::memory_order_relaxed);
    publishedMaximum.store(gathered.maximum, std::memory_order_relaxed);
    // After the range: a display pass that sees its restart taken sees the range that began with it.
    restartsTaken.store(restartsSeen, std::memory_order_release);
}

SmoothedParams::ModulationReadout::Range SmoothedParams::ModulationReadout::read() const noexcept
{
    const bool restartTaken = restartsTaken.load(std::memory_order_acquire) == restartsPosted.load(std::memory_order_relaxed);
    const float last = publishedLast.load(std::memory_order_relaxed);
    // A restart not yet taken over: the new range holds the last offset only.
    if (! restartTaken)
        return { last, last, last };
    return { last, publishedMinimum.load(std::memory_order_relaxed), publishedMaximum.load(std::memory_order_relaxed) };
}

void SmoothedParams::ModulationReadout::restart() noexcept
{
    completed = read();
    restartsPosted.fetch_add(1u, std::memory_order_relaxed);
}

SmoothedParams::Slot::Slot()
{
    events.reserve(reservedEvents);
}

void SmoothedParams::Slot::setRampTime(double seconds) noexcept
{
    rampTime = static_cast<double>(static_cast<float>(seconds));
    rampTimeInverse = rampTime > 0.0 ? 1.0 / rampTime : 0.0;
}

void SmoothedParams::Slot::setValue(float value) noexcept
{
    target = current = value;
    rampRemaining = 0.0;
    rampRate = 0.0;
}

SmoothedParams::SmoothedParams(int count, const NodeProc* ownerNode)
    : numSlots(juce::jmax(0, count)),
      slots(new Slot[static_cast<size_t>(juce::jmax(1, count))]),
      owner(ownerNode)
{
    // Room for several blocks' worth of re-entries before the taken entries are dropped.
    queue.reserve(static_cast<size_t>(juce::jmax(1, numSlots)) * 8);
}

int SmoothedParams::eventStepFor(double sampleRate) noexcept
{
    // A step of 0 samples would never advance the chunk loops: at least one sample per step.
    if (! (sampleRate > 0.0))
        return 32;
    return juce::jmax(1, static_cast<int>(std::lround(sampleRate * 0.0007256235827664399)));
}

void SmoothedParams::prepare(double sampleRate, int maxBlockSize)
{
    eventStep = eventStepFor(sampleRate);
    inverseSampleRate = sampleRate > 0.0 ? 1.0 / sampleRate : 1.0 / 44100.0;
    running = false;

    const auto room = static_cast<size_t>(juce::jmax(reservedEvents, juce::jmax(1, maxBlockSize) / eventStep + 2));

    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[static_cast<size_t>(i)];
        takeOverTarget(slot);
        slot.current = slot.target;
        slot.rampRemaining = 0.0;
        slot.modulationReadout.reset();
        slot.events.clear();
        slot.events.reserve(room);
        slot.cursor = 0;
        slot.hasDelivered = false;
    }

    queue.clear();
    queueHead = 0;
}

void SmoothedParams::setTarget(int index, double value) noexcept
{
    if (index < 0 || index >= numSlots)
        return;

    auto& mailbox = slots[static_cast<size_t>(index)].mailbox;
    const auto bits = static_cast<uint64_t>(floatBits(static_cast<float>(value)));
    auto old = mailbox.load(std::memory_order_relaxed);
    for (;;)
    {
        auto sequence = static_cast<uint32_t>(old >> 32) + 1u;
        if (sequence == 0)
            sequence = 1;
        const auto next = (static_cast<uint64_t>(sequence) << 32) | bits;
        if (mailbox.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
}

float SmoothedParams::getTarget(int index) const noexcept
{
    if (index < 0 || index >= numSlots)
        return 0.0f;

    // Once a target has been posted, the mailbox holds the latest one (taken over or not), so the
    // audio thread's own field is never read from here.
    const auto& slot = slots[static_cast<size_t>(index)];
    const auto posted = slot.mailbox.load(std::memory_order_acquire);
    if (static_cast<uint32_t>(posted >> 32) != 0)
        return bitsToFloat(static_cast<uint32_t>(posted));
    return slot.target;
}

float SmoothedParams::getModulatedTarget(int index) const noexcept
{
    if (index < 0 || index >= numSlots)
        return 0.0f;
    return getTarget(index) + slots[static_cast<size_t>(index)].modulationReadout.read().last;
}

void SmoothedParams::takeOverTarget(Slot& slot) noexcept
{
    const auto posted = slot.mailbox.load(std::memory_order_acquire);
    const auto sequence = static_cast<uint32_t>(posted >> 32);
    if (sequence == slot.appliedSequence)
        return;

    slot.appliedSequence = sequence;
    // The same target again (a host change, then the same value written into the tree) is no
    // change: a ramp towards it goes on as it was.
    const float target = bitsToFloat(static_cast<uint32_t>(posted));
    if (floatBits(target) == floatBits(slot.target))
        return;
    slot.target = target;
    slot.rampRate = (static_cast<double>(slot.target) - static_cast<double>(slot.current)) * slot.rampTimeInverse;
    slot.rampRemaining = slot.rampTime;

    if (! running)
    {
        slot.current = slot.target;
        slot.rampRemaining = 0.0;
        slot.modulationReadout.reset();
    }
}

void SmoothedParams::enqueue(Slot* slot) noexcept
{
    // Ordered by next event offset; among equal offsets the slot that entered first is taken first.
    // The place is looked for from the back: the slots enter in the order of their offsets at the
    // block start (all at 0) and mostly later than the others' next events, so the search ends at
    // once (from the front it would pass every slot each time). The taken entries before the head
    // are dropped when the vector is full, so that it never grows beyond the slots it reserved for.
    if (queue.size() == queue.capacity() && queueHead > 0)
    {
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(queueHead));
        queueHead = 0;
    }
    const int offset = slot->events[static_cast<size_t>(slot->cursor)].offset;
    const auto head = queue.begin() + static_cast<std::ptrdiff_t>(queueHead);
    auto it = queue.end();
    while (it != head && (*(it - 1))->events[static_cast<size_t>((*(it - 1))->cursor)].offset > offset)
        --it;
    queue.insert(it, slot);
}

void SmoothedParams::makeEvents(const juce::AudioBuffer<double>& buffer)
{
    const int n = buffer.getNumSamples();

    // Targets posted since the last block are taken over with the state before this block, so a
    // target set before the first block after prepare still jumps.
    for (int i = 0; i < numSlots; ++i)
        takeOverTarget(slots[static_cast<size_t>(i)]);

    running = true;
    queue.clear();
    queueHead = 0;

    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[static_cast<size_t>(i)];
        slot.cursor = 0;
        if (n > 0 && isRestingRepeat(slot, buffer))
        {
            // Nothing to hand over and nothing to record: its readout rests at zero already.
            slot.events.clear();
            continue;
        }
        makeSlotEvents(slot, buffer, n);
        if (! slot.events.empty())
            enqueue(&slot);
    }
}

bool SmoothedParams::readsModulation(const Slot& slot, const juce::AudioBuffer<double>& buffer) const noexcept
{
    return slot.inputChannel != noModulation && owner != nullptr && owner->isInputPinActive(slot.inputChannel)
           && slot.inputChannel < buffer.getNumChannels();
}

bool SmoothedParams::repeatsDelivered(const Slot& slot) const noexcept
{
    return restingRepeatsSkipped && slot.hasDelivered && floatBits(slot.delivered) == floatBits(slot.current);
}

bool SmoothedParams::isRestingRepeat(const Slot& slot, const juce::AudioBuffer<double>& buffer) const noexcept
{
    return slot.current == slot.target && repeatsDelivered(slot) && slot.modulationReadout.restsAtZero() && ! readsModulation(slot, buffer);
}

void SmoothedParams::makeSlotEvents(Slot& slot, const juce::AudioBuffer<double>& buffer, int n)
{
    slot.events.clear();
    if (n <= 0)
        return;

    const int step = juce::jmax(1, eventStep);
    const double dt = inverseSampleRate;

    const double* modulation = readsModulation(slot, buffer) ? buffer.getReadPointer(slot.inputChannel) : nullptr;

    const auto emit = [&slot](int offset, float value, bool always) {
        if (always || slot.events.empty() || std::abs(value - slot.events.back().value) > eventThreshold)
            slot.events.push_back({ offset, value });
    };

    // Advances the ramp over a chunk of len samples; true when the ramp finished in it.
    const auto advance = [&slot, dt](int len) {
        const double elapsed = len * dt;
        if (elapsed >= slot.rampRemaining)
        {
            slot.rampRemaining = 0.0;
            slot.current = slot.target;
            return true;
        }
        slot.rampRemaining -= elapsed;
        slot.current = static_cast<float>(static_cast<double>(slot.target) - slot.rampRemaining * slot.rampRate);
        return false;
    };

    if (modulation == nullptr)
    {
        slot.modulationReadout.record(0.0f, 0.0f, 0.0f);

        if (slot.current == slot.target)
        {
            if (! repeatsDelivered(slot))
                slot.events.push_back({ 0, slot.current });
            return;
        }

        for (int o = 0; o < n; o += step)
        {
            const bool finished = advance(juce::jmin(step, n - o));
            emit(o, slot.current, false);
            if (finished)
                break;
        }
        return;
    }

    float last = 0.0f;
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    const auto valueAt = [&](int p) {
        const float offset = static_cast<float>(modulation[p]) * slot.modulationDepth;
        last = offset;
        minimum = juce::jmin(minimum, offset);
        maximum = juce::jmax(maximum, offset);
        return offset + slot.current;
    };

    if (slot.current == slot.target)
    {
        for (int p = 0; p < n; p += step)
            emit(p, valueAt(p), p == 0);
    }
    else
    {
        for (int o = 0; o < n; o += step)
        {
            advance(juce::jmin(step, n - o));
            emit(o, valueAt(o), o == 0);
        }
    }
    slot.modulationReadout.record(last, minimum, maximum);
}

} // namespace dvfx
