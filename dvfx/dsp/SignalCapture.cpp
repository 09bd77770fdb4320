#include "dvfx/dsp/SignalCapture.h"

#include <algorithm>
#include <cmath>

namespace dvfx
{

namespace
{
constexpr float resetMin = 1e8f;
constexpr float resetMax = -1e8f;

std::unique_ptr<std::atomic<float>[]> makeRing (int n)
{
    return std::unique_ptr<std::atomic<float>[]> (new std::atomic<float>[(size_t) n] {});
}


constexpr int stepsPerStoredLevel = 4; // every fourth level stores its entries

// The pair a level hands to the next coarser one for an entry it completed.
SignalCaptureLevel::Entry handedOn (SignalCaptureLevel::Entry e) noexcept
{
    return { e.minimum, std::max (e.minimum, e.maximum) };
}
} // namespace

//==============================================================================
SignalCaptureLevel::SignalCaptureLevel (int items, int samples, int length, int stored)
    : minRing (makeRing (std::max (stored, length))),
      maxRing (samples >= 2 ? makeRing (std::max (stored, length)) : nullptr),
      itemsPerEntry (items),
      samplesPerEntry (samples),
      ringLength (length),
      storedLength (std::max (stored, length)),
      countdown (items)
{
}

SignalCaptureLevel::SignalCaptureLevel (int samples, int length, const SignalCaptureLevel& from, int steps)
    : source (&from),
      sourceSteps (steps),
      itemsPerEntry (2),
      samplesPerEntry (samples),
      ringLength (length),
      storedLength (0),
      countdown (2)
{
}

void SignalCaptureLevel::completeEntry (float minimum, float maximum, double time) noexcept
{
    if (minRing != nullptr)
    {
        minRing[(size_t) storeIndex].store (minimum, std::memory_order_relaxed);
        if (maxRing != nullptr)
            maxRing[(size_t) storeIndex].store (maximum, std::memory_order_relaxed);
        storeIndex = storeIndex + 1 >= storedLength ? 0 : storeIndex + 1;
    }
    completedEntries.store (completedEntries.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    newestTime.store (time, std::memory_order_release);

    if (next != nullptr)
        next->pushMinMax (minimum, std::max (minimum, maximum), time);
}

SignalCaptureLevel::Entry SignalCaptureLevel::storedEntry (std::int64_t number) const noexcept
{
    const auto i = (size_t) (number % storedLength);
    const float lo = minRing[i].load (std::memory_order_relaxed);
    return { lo, maxRing != nullptr ? maxRing[i].load (std::memory_order_relaxed) : lo };
}

// The entry `number` of the level `steps` halvings above this stored level, gathered as
// pushMinMax gathers it: from the reset values, the first finer entry, then the second.
SignalCaptureLevel::Entry SignalCaptureLevel::derivedEntry (std::int64_t number, int steps) const noexcept
{
    if (steps == 0)
        return storedEntry (number);
    const auto first = handedOn (derivedEntry (2 * number, steps - 1));
    const auto second = handedOn (derivedEntry (2 * number + 1, steps - 1));
    return { std::min (std::min (resetMin, first.minimum), second.minimum),
             std::max (std::max (resetMax, first.maximum), second.maximum) };
}

SignalCaptureLevel::Entry SignalCaptureLevel::getEntry (std::int64_t number) const noexcept
{
    if (number < 0)
        return {};
    if (source != nullptr)
        return source->derivedEntry (number, sourceSteps);
    return storedEntry (number);
}

bool SignalCaptureLevel::pushMinMax (float minimum, float maximum, double time) noexcept
{
    runningMin = std::min (runningMin, minimum);
    runningMax = std::max (runningMax, maximum);
    if (--countdown > 0)
        return false;

    const float lo = runningMin;
    const float hi = runningMax;
    runningMin = resetMin;
    runningMax = resetMax;
    countdown = itemsPerEntry;
    completeEntry (lo, hi, time);
    return true;
}

bool SignalCaptureLevel::push (const float* x, int n, double t, double dt) noexcept
{
    if (n <= 0 || x == nullptr)
        return false;

    if (itemsPerEntry <= 1)
    {
        for (int i = 0; i < n; ++i)
        {
            t += dt;
            completeEntry (x[i], x[i], t);
        }
        return true;
    }

    const int e = itemsPerEntry;
    bool completed = false;
    int i = 0;

    // Finish the entry left pending by the previous block.
    if (countdown > 0 && countdown < e)
    {
        const int c = std::min (countdown, n);
        for (int k = 0; k < c; ++k)
        {
            runningMin = std::min (runningMin, x[k]);
            runningMax = std::max (runningMax, x[k]);
        }
        countdown -= c;
        t += c * dt;
        i = c;
        if (countdown == 0)
        {
            const float lo = runningMin;
            const float hi = runningMax;
            runningMin = resetMin;
            runningMax = resetMax;
            countdown = e;
            completeEntry (lo, hi, t);
            completed = true;
        }
    }

    // Whole entries.
    while (n - i >= e)
    {
        float lo = x[i];
        float hi = x[i];
        for (int k = 1; k < e; ++k)
        {
            lo = std::min (lo, x[i + k]);
            hi = std::max (hi, x[i + k]);
        }
        i += e;
        t += e * dt;
        completeEntry (lo, hi, t);
        completed = true;
    }

    // The start of the next entry.
    if (i < n)
    {
        float lo = x[i];
        float hi = x[i];
        for (int k = i + 1; k < n; ++k)
        {
            lo = std::min (lo, x[k]);
            hi = std::max (hi, x[k]);
        }
        runningMin = lo;
        runningMax = hi;
        countdown = e - (n - i);
    }

    return completed;
}

//==============================================================================
// The levels built for one layout, finest first, and the sample period they were built for.
struct SignalCapture::Levels
{
    std::vector<std::unique_ptr<SignalCaptureLevel>> chain;
    double samplePeriod = 1.0 / 44100.0;
};

SignalCapture::SignalCapture() = default;

SignalCapture::SignalCapture (double rate, double period)
{
    setSampleRate (rate);
    syncPeriod.store (period);
}

SignalCapture::~SignalCapture() = default;

void SignalCapture::setSampleRate (double rate) noexcept
{
    const juce::ScopedLock sl (lock);
    sampleRate = std::isfinite (rate) ? std::max (rate, 1000.0) : 1000.0;
    samplePeriod = 1.0 / sampleRate;
}

void SignalCapture::storeLayout (float historySeconds, float span, double rate, int points)
{
    // Below three points the halving of the ring length (L / 2 + 1) would never fall under the
    // point count.
    displayPoints = std::max (points, 3);
    history = std::isfinite (historySeconds) ? std::max (historySeconds, 0.0f) : 0.0f;
    displaySpan = std::isfinite (span) ? std::max (span, 0.0f) : 0.0f;
    setSampleRate (rate);
}

void SignalCapture::buildLevels()
{
    auto fresh = std::make_unique<Levels>();
    fresh->samplePeriod = samplePeriod;

    const float spanPerPoint = displaySpan / (float) displayPoints;
    const int e = std::max (1, (int) std::clamp (std::trunc ((double) spanPerPoint * sampleRate + 0.5), 1.0, 1.0e6));
    const double entries = std::trunc ((double) history * sampleRate / (double) e) + 1.0;
    int length = (int) std::min (entries, 1.0e9);

    // The ring lengths: each level holds one entry per two of the finer one, plus one.
    std::vector<int> lengths;
    while (length >= displayPoints)
    {
        lengths.push_back (length);
        length = length / 2 + 1;
    }

    int samples = e;
    SignalCaptureLevel* previous = nullptr;
    const SignalCaptureLevel* stored = nullptr;
    for (size_t k = 0; k < lengths.size(); ++k)
    {
        const int steps = (int) (k % (size_t) stepsPerStoredLevel);
        std::unique_ptr<SignalCaptureLevel> level;
        if (steps == 0)
        {
            // Entry m of a level r = 2^s halvings up is combined from stored entries m r to
            // m r + r - 1; its oldest held entry lies L r back, and up to r - 1 newer stored
            // entries may be gathered already: the ring keeps L r + r - 1 entries.
            int storedLength = lengths[k];
            for (size_t up = k + 1; up < std::min (lengths.size(), k + (size_t) stepsPerStoredLevel); ++up)
            {
                const int r = 1 << (int) (up - k);
                storedLength = std::max (storedLength, lengths[up] * r + r - 1);
            }
            level = std::make_unique<SignalCaptureLevel> (k == 0 ? e : 2, samples, lengths[k], storedLength);
            stored = level.get();
        }
        else
        {
            level = std::make_unique<SignalCaptureLevel> (samples, lengths[k], *stored, steps);
        }
        if (previous != nullptr)
            previous->next = level.get();
        previous = level.get();
        fresh->chain.push_back (std::move (level));
        samples *= 2;
    }

    // The old levels are freed once the audio thread no longer pushes into them.
    levels.exchange (std::move (fresh));
}

void SignalCapture::configure (float historySeconds, float span, double rate, int points)
{
    const juce::ScopedLock sl (lock);
    storeLayout (historySeconds, span, rate, points);
    buildLevels();
}

void SignalCapture::setLayout (float historySeconds, float span, double rate, int points)
{
    const juce::ScopedLock sl (lock);
    storeLayout (historySeconds, span, rate, points);
    if (isRecording())
        buildLevels();
}

void SignalCapture::startRecording()
{
    const juce::ScopedLock sl (lock);
    if (! isRecording())
        buildLevels();
}

void SignalCapture::stopRecording()
{
    const juce::ScopedLock sl (lock);
    levels.exchange (nullptr);
}

bool SignalCapture::push (const float* samples, int n, double startTime) noexcept
{
    const RealtimeStorageSlot<Levels>::Use use (levels);
    if (! use || use->chain.empty())
        return false;
    return use->chain.front()->push (samples, n, startTime, use->samplePeriod);
}

SignalCaptureLevel* SignalCapture::getFinestLevel() noexcept
{
    auto* installed = levels.get();
    return installed != nullptr && ! installed->chain.empty() ? installed->chain.front().get() : nullptr;
}

int SignalCapture::getNumLevels() const noexcept
{
    const auto* installed = levels.get();
    return installed != nullptr ? (int) installed->chain.size() : 0;
}

const SignalCaptureLevel* SignalCapture::getLevel (int i) const noexcept
{
    return levels.get()->chain[(size_t) i].get();
}

bool SignalCapture::readRange (std::vector<Point>& out, double t0, double t1)
{
    const juce::ScopedLock sl (lock);

    const auto* installed = levels.get();
    if (installed == nullptr || installed->chain.empty() || ! (std::isfinite (t0) && std::isfinite (t1)) || t1 < t0)
        return false;

    // Samples per display point, and the coarsest level that does not exceed it.
    const double q = std::trunc ((t1 - t0) * sampleRate / (double) displayPoints + 0.5);
    const SignalCaptureLevel* level = installed->chain.front().get();
    for (const auto& l : installed->chain)
        if ((double) l->getSamplesPerEntry() <= q)
            level = l.get();

    const double newest = level->getNewestTime();
    if (newest < 0.0)
        return false;

    const std::int64_t completed = level->getCompletedCount();
    const int length = level->getRingLength();
    const int w = (int) (completed % length);
    const double spe = (double) level->getSamplesPerEntry();
    const double entriesPerSecond = sampleRate / spe;
    const double latest = latestTime.load (std::memory_order_acquire);

    // Entries back from the write index; a start as far back as the ring's length or more is
    // no longer held.
    const double back0 = std::trunc ((latest - t0) * entriesPerSecond);
    const double back1 = std::trunc ((latest - t1) * entriesPerSecond);
    if (! (back0 < (double) length && back1 < (double) length && back0 > -(double) length && back1 > -(double) length))
        return false;

    int i0 = w - (int) back0;
    int i1 = w - (int) back1;
    if (i0 < 0)
        i0 += length;
    if (i1 < 0)
        i1 += length;
    if (i0 < 0 || i0 >= length || i1 < 0 || i1 >= length)
        return false;

    // Ring position i holds the entry completed (w - i) positions back, counted round the ring.
    const auto entriesBack = [w, length] (int i) { return w > i ? w - i : w - i + length; };

    const double entrySeconds = spe / sampleRate;
    const double firstTime = newest - (double) entriesBack (i0) * entrySeconds;

    const int count = i1 >= i0 ? i1 - i0 : i1 - i0 + length;
    out.resize ((size_t) count);
    int index = i0;
    for (int j = 0; j < count; ++j)
    {
        const auto entry = level->getEntry (completed - entriesBack (index));
        const float lo = entry.minimum;
        const float hi = std::max (lo, entry.maximum);
        out[(size_t) j] = { firstTime + (double) j * entrySeconds, juce::Range<float> (lo, hi) };
        if (++index >= length)
            index = 0;
    }
    return true;
}

} // namespace dvfx
