#pragma once

#include "dvfx/dsp/AlignedBuffer.h"
#include "dvfx/dsp/RealtimeStorageSlot.h"
#include "dvfx/dsp/SpectrumAnalyzerWindow.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

namespace dvfx
{

class RealFFT;

// One forward FFT for each analyzer size from smallest to largest (powers of two within 4096 to
// 32768), all prepared at construction. Engines that run one after another on the same thread (the
// two channels of one front end) may share a cache; the FFT objects carry scratch memory, so
// engines on different threads must not.
class SpectrumAnalyzerFFTCache
{
public:
    // Every analyzer size by default.
    explicit SpectrumAnalyzerFFTCache (int smallest = 4096, int largest = 32768);
    ~SpectrumAnalyzerFFTCache();

    // The FFT of size n; null when the cache holds none of that size.
    RealFFT* find (int n) noexcept;
    int getLargestSize() const noexcept { return largestSize; }

private:
    std::array<std::unique_ptr<RealFFT>, 4> ffts;
    int largestSize = 0;
};

// One channel of the spectrum analyzer: gathers audio in a ring, analyses the newest FFT-size
// samples every hop with a mean-1 Nuttall window, and holds the power per bin, following rises at
// once and falling by the decay rate. readCurve turns the held spectrum into decibel values at
// logarithmically spaced frequencies.
//
// Memory: the ring, the held spectrum, the work buffers, the FFTs and the copy readCurve reads form
// one block of memory, sized for the FFT sizes it serves. A default-constructed engine holds memory
// for every size from construction on, so that a size change on the audio thread allocates
// nothing. An engine constructed without memory analyses nothing until provideMemory (off the audio
// thread) hands it memory for the sizes of an FFT cache, which may be a single size; releaseMemory
// takes it back. The audio thread takes up new memory without waiting (RealtimeStorageSlot); a
// size the memory does not serve is kept as the request until memory for it arrives.
//
// Threads: setRate, setFFTSize and update belong to the audio thread; readCurve and
// takeNewSpectrum to the message thread. The audio thread keeps its held spectrum to itself and
// copies it, with the size, rate and time it belongs to, into a published copy under the lock,
// which it only ever tries to take: when readCurve holds it, the copy is made at the next block.
// readCurve reads only the published copy, under the same lock; memory changes hold it too.
class SpectrumAnalyzerChannel
{
public:
    static constexpr int minFFTSize = 4096;
    static constexpr int maxFFTSize = 32768;
    static constexpr int maxBins = maxFFTSize / 2 + 1;

    // The size setFFTSize takes for a request: the nearest power of two within the range.
    static int nearestSize (int n) noexcept;

    // With memory for every size; without a cache the engine prepares its own FFT objects.
    explicit SpectrumAnalyzerChannel (std::shared_ptr<SpectrumAnalyzerFFTCache> sharedFFTs = nullptr);

    // Without memory.
    struct WithoutMemory
    {
    };
    explicit SpectrumAnalyzerChannel (WithoutMemory);

    ~SpectrumAnalyzerChannel();

    SpectrumAnalyzerChannel (const SpectrumAnalyzerChannel&) = delete;
    SpectrumAnalyzerChannel& operator= (const SpectrumAnalyzerChannel&) = delete;

    // Not the audio thread. New memory for the sizes `ffts` holds, set up for fftSize (the nearest
    // size the cache holds when it holds not that one): the spectrum restarts; the previous memory
    // is freed.
    void provideMemory (std::shared_ptr<SpectrumAnalyzerFFTCache> ffts, int fftSize);
    // Not the audio thread. Frees the memory: nothing is analysed or published until new memory
    // comes.
    void releaseMemory();
    bool hasMemory() const noexcept;
    // The largest size the memory serves; 0 without memory.
    int getMemoryCapacity() const noexcept;

    // Audio thread. No-op when both equal the stored values; otherwise hop = trunc(rate / updates)
    // and the ring and the held spectrum restart. Non-positive or non-finite values are ignored.
    void setRate (double sampleRate, double updatesPerSecond);

    // Audio thread. n is a power of two from minFFTSize to maxFFTSize (other values take the
    // nearest such size). No-op when unchanged; otherwise the ring and the spectrum restart.
    void setFFTSize (int n);

    // Audio thread: appends count samples whose first one lies at blockTime (seconds).
    void update (const float* samples, int count, double blockTime);

    // Message thread: numPoints levels in dB at lowHz * (highHz / lowHz)^(i / (numPoints - 1));
    // *timestamp receives the time of the end of the newest analysed stretch (may be null).
    void readCurve (double lowHz, double highHz, float* out, int numPoints, double* timestamp);

    // Message thread: true (and the flag cleared) when an analysis with energy was published since
    // the last call.
    bool takeNewSpectrum() noexcept { return newSpectrum.exchange (false, std::memory_order_acq_rel); }
    bool hasNewSpectrum() const noexcept { return newSpectrum.load (std::memory_order_acquire); }

    // Decay of the held spectrum in dB per second; written by the audio thread before update.
    float decay = 20.0f;

    // Audio-thread state, open to the front end and to tests (the thread that feeds the engine).
    // Without memory: the requested size, no spectrum, counters 0.
    int getFFTSize() const noexcept;
    int getHop() const noexcept { return hop; }
    int getHopCounter() const noexcept;
    int getWritePosition() const noexcept;
    double getSampleRate() const noexcept { return sampleRate; }
    double getUpdatesPerSecond() const noexcept { return updatesPerSecond; }
    const float* getHeldSpectrum() const noexcept;
    int getNumBins() const noexcept { return getFFTSize() / 2 + 1; }

    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    struct Memory;

    static void applySize (Memory& m, int n) noexcept;
    static void clear (Memory& m) noexcept;
    void restart (Memory& m) noexcept;
    void analyse (Memory& m, double timestamp) noexcept;
    void requestPublish (Memory& m, bool withEnergy, double timestamp) noexcept;
    void tryPublish (Memory& m) noexcept;
    void install (std::unique_ptr<Memory> fresh);

    int requestedSize = minFFTSize;
    int hop = 2205;
    double updatesPerSecond = 20.0;
    double sampleRate = 44100.0;

    juce::CriticalSection lock;
    RealtimeStorageSlot<Memory> memory;

    std::atomic<bool> newSpectrum { false };
};

} // namespace dvfx
