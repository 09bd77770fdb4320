#pragma once

#include "dvfx/dsp/RealtimeStorageSlot.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace dvfx
{

// A value with the time (seconds) it belongs to.
template <typename T>
struct LocatedData
{
    double time = 0.0;
    T value {};
};

// One resolution of a captured signal: a ring of entries, each the minimum and maximum of a fixed
// number of samples, ending at a known time. A level whose entries are single samples keeps no
// maximum (the minimum is the sample).
//
// A level either stores its entries or derives them on reading from a finer level that stores
// (its source, `sourceSteps` halvings below it): an entry of a derived level is combined from the
// source entries it was gathered from, exactly as pushMinMax combined them, so that it reads the
// same values without a ring of its own. A source keeps a few entries more than its own ring
// length, so that every entry the derived levels above it hold can still be combined.
//
// push and pushMinMax run on the audio thread without a lock; a reader on another thread sees the
// ring values, the count of completed entries and the newest time through atomics (relaxed for
// the values, which may mix old and new entries at the window's edge; release/acquire for count
// and time).
class SignalCaptureLevel
{
public:
    // The minimum and maximum of an entry as the level gathered them.
    struct Entry
    {
        float minimum = 0.0f;
        float maximum = 0.0f;
    };

    // A level that stores its entries in a ring of storedLength (at least ringLength) entries.
    SignalCaptureLevel (int itemsPerEntry, int samplesPerEntry, int ringLength, int storedLength);
    // A level whose entries are derived from `source`, sourceSteps halvings finer.
    SignalCaptureLevel (int samplesPerEntry, int ringLength, const SignalCaptureLevel& source, int sourceSteps);

    SignalCaptureLevel (const SignalCaptureLevel&) = delete;
    SignalCaptureLevel& operator= (const SignalCaptureLevel&) = delete;

    // On the finest level: n samples, the first starting at startTime, samplePeriod apart. True
    // when at least one entry of this level was completed.
    bool push (const float* samples, int n, double startTime, double samplePeriod) noexcept;

    // One finer entry (its minimum and maximum) ending at `time`. True when it completed an entry.
    bool pushMinMax (float minimum, float maximum, double time) noexcept;

    int getItemsPerEntry() const noexcept { return itemsPerEntry; }
    int getSamplesPerEntry() const noexcept { return samplesPerEntry; }
    int getRingLength() const noexcept { return ringLength; }
    // Whether entries keep a maximum apart from their minimum (single samples do not).
    bool hasMaximumRing() const noexcept { return samplesPerEntry >= 2; }
    bool isDerived() const noexcept { return source != nullptr; }

    // Reader side.
    double getNewestTime() const noexcept { return newestTime.load (std::memory_order_acquire); }
    // Entries completed since the level was built.
    std::int64_t getCompletedCount() const noexcept { return completedEntries.load (std::memory_order_acquire); }
    // The ring position the next entry goes to.
    int getWriteIndex() const noexcept { return (int) (getCompletedCount() % ringLength); }
    // Entry `number` (counted from 0 since the level was built) as the level gathered it; an entry
    // that was never completed reads as zeros, as an unwritten ring does.
    Entry getEntry (std::int64_t number) const noexcept;

    SignalCaptureLevel* next = nullptr; // the next coarser level, not owned

private:
    void completeEntry (float minimum, float maximum, double time) noexcept;
    Entry storedEntry (std::int64_t number) const noexcept;
    Entry derivedEntry (std::int64_t number, int steps) const noexcept;

    std::unique_ptr<std::atomic<float>[]> minRing;
    std::unique_ptr<std::atomic<float>[]> maxRing;
    const SignalCaptureLevel* const source = nullptr;
    const int sourceSteps = 0;
    const int itemsPerEntry;
    const int samplesPerEntry;
    const int ringLength;
    const int storedLength;
    std::atomic<double> newestTime { -1.0 };
    std::atomic<std::int64_t> completedEntries { 0 };
    int storeIndex = 0; // audio thread: the stored ring position of the next entry
    int countdown;
    float runningMin = 1e8f;
    float runningMax = -1e8f;
};

// The last few seconds of one signal as a chain of levels, finest first, each keeping one
// minimum/maximum entry per two entries of the one before, so that any window can be read at any
// zoom by copying about displayPoints entries of the right level. Every fourth level, from the
// finest on, stores its entries; the three above each derive theirs from it on reading (at most
// eight stored entries per entry read): at one sample per finest entry that is about 40 % of the
// memory of a chain that stores every level.
//
// The layout (history, span, rate, points) and the levels are apart: configure sets the layout and
// builds the levels; setLayout only rebuilds levels that exist; startRecording builds them for the
// stored layout and stopRecording frees them, so a capture nobody reads holds no memory. All of
// these and readRange hold the lock for their whole duration and run off the audio thread; the
// audio thread pushes into the levels it finds without the lock, waiting for nothing: a change of
// levels is handed over through a RealtimeStorageSlot.
class SignalCapture
{
public:
    using Point = LocatedData<juce::Range<float>>;

    SignalCapture();
    SignalCapture (double sampleRate, double syncPeriod);
    ~SignalCapture();

    SignalCapture (const SignalCapture&) = delete;
    SignalCapture& operator= (const SignalCapture&) = delete;

    // Stores the layout for historySeconds of signal at sampleRate (at least 1000 Hz), the finest
    // level folding round(displaySpan / displayPoints * rate) samples into one entry, and builds
    // the levels for it (the stored signal is discarded).
    void configure (float historySeconds, float displaySpan, double sampleRate, int displayPoints);

    // Stores the layout; levels are rebuilt for it only while the capture records.
    void setLayout (float historySeconds, float displaySpan, double sampleRate, int displayPoints);

    // Builds the levels for the stored layout when there are none.
    void startRecording();
    // Frees the levels and the signal they hold.
    void stopRecording();
    bool isRecording() const noexcept { return ! levels.isEmpty(); }

    // Audio thread: n samples, the first starting at startTime, one sample period apart, into the
    // finest level. True when at least one entry of it was completed; false without levels or
    // samples.
    bool push (const float* samples, int n, double startTime) noexcept;

    // Fills `out` with the entries of [t0, t1] from the coarsest level that still gives at least
    // one entry per display point. False (out unchanged) when nothing is configured or captured
    // yet, when t1 < t0, or when the window starts further back than that level holds.
    bool readRange (std::vector<Point>& out, double t0, double t1);

    // The installed levels (none while not recording). Not for the audio thread, which pushes
    // through push; a caller that pushes itself stands in for the audio thread.
    SignalCaptureLevel* getFinestLevel() noexcept;
    int getNumLevels() const noexcept;
    const SignalCaptureLevel* getLevel (int i) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    double getSamplePeriod() const noexcept { return samplePeriod; }
    float getDisplaySpan() const noexcept { return displaySpan; }
    int getDisplayPoints() const noexcept { return displayPoints; }
    float getHistory() const noexcept { return history; }

    // The rate (at least 1000 Hz) without rebuilding the levels; configure sets it too.
    void setSampleRate (double rate) noexcept;

    juce::CriticalSection& getLock() noexcept { return lock; }

    // Shared between the display node (audio thread) and the reader (message thread).
    std::atomic<bool> newData { false };
    std::atomic<double> latestTime { 0.0 };
    std::atomic<double> syncAnchor { 0.0 };
    std::atomic<double> syncPeriod { 1e-6 };

private:
    struct Levels;

    void storeLayout (float historySeconds, float displaySpan, double sampleRate, int displayPoints);
    void buildLevels();

    double sampleRate = 44100.0;
    double samplePeriod = 1.0 / 44100.0;
    float displaySpan = 0.0f;
    int displayPoints = 350;
    juce::CriticalSection lock;
    RealtimeStorageSlot<Levels> levels;
    float history = 6.0f;
};

} // namespace dvfx
