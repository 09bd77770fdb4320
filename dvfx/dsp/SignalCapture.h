#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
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
// maximum ring (the minimum ring holds the samples).
//
// push and pushMinMax run on the audio thread without a lock; a reader on another thread sees the
// ring values, the write index and the newest time through atomics (relaxed for the values, which
// may mix old and new entries at the window's edge; release/acquire for index and time).
class SignalCaptureLevel
{
public:
    SignalCaptureLevel (int itemsPerEntry, int samplesPerEntry, int ringLength);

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
    bool hasMaximumRing() const noexcept { return maxRing != nullptr; }

    // Reader side.
    double getNewestTime() const noexcept { return newestTime.load (std::memory_order_acquire); }
    int getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_acquire); }
    float getMinimum (int i) const noexcept { return minRing[(size_t) i].load (std::memory_order_relaxed); }
    float getMaximum (int i) const noexcept
    {
        return maxRing != nullptr ? maxRing[(size_t) i].load (std::memory_order_relaxed) : getMinimum (i);
    }

    SignalCaptureLevel* next = nullptr; // the next coarser level, not owned

private:
    void completeEntry (float minimum, float maximum, double time) noexcept;

    std::unique_ptr<std::atomic<float>[]> minRing;
    std::unique_ptr<std::atomic<float>[]> maxRing;
    const int itemsPerEntry;
    const int samplesPerEntry;
    const int ringLength;
    std::atomic<double> newestTime { -1.0 };
    std::atomic<int> writeIndex { 0 };
    int countdown;
    float runningMin = 1e8f;
    float runningMax = -1e8f;
};

// The last few seconds of one signal as a chain of levels, finest first, each keeping one
// minimum/maximum entry per two entries of the one before, so that any window can be read at any
// zoom by copying about displayPoints entries of the right level.
//
// configure (when the owner is prepared) and readRange (message thread) hold the lock for their
// whole duration; the audio thread pushes into the finest level without it. configure must not
// run while the audio thread pushes.
class SignalCapture
{
public:
    using Point = LocatedData<juce::Range<float>>;

    SignalCapture() = default;
    SignalCapture (double sampleRate, double syncPeriod);
    ~SignalCapture() = default;

    SignalCapture (const SignalCapture&) = delete;
    SignalCapture& operator= (const SignalCapture&) = delete;

    // Rebuilds the levels for historySeconds of signal at sampleRate (at least 1000 Hz), the
    // finest level folding round(displaySpan / displayPoints * rate) samples into one entry.
    void configure (float historySeconds, float displaySpan, double sampleRate, int displayPoints);

    // Fills `out` with the entries of [t0, t1] from the coarsest level that still gives at least
    // one entry per display point. False (out unchanged) when nothing is configured or captured
    // yet, when t1 < t0, or when the window starts further back than that level holds.
    bool readRange (std::vector<Point>& out, double t0, double t1);

    // The level the audio thread pushes into; null before configure.
    SignalCaptureLevel* getFinestLevel() noexcept { return levels.empty() ? nullptr : levels.front().get(); }
    int getNumLevels() const noexcept { return (int) levels.size(); }
    const SignalCaptureLevel* getLevel (int i) const noexcept { return levels[(size_t) i].get(); }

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
    double sampleRate = 44100.0;
    double samplePeriod = 1.0 / 44100.0;
    float displaySpan = 0.0f;
    int displayPoints = 350;
    juce::CriticalSection lock;
    std::vector<std::unique_ptr<SignalCaptureLevel>> levels;
    float history = 6.0f;
};

} // namespace dvfx
