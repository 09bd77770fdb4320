#pragma once

#include "dvfx/dsp/AlignedBuffer.h"
#include "dvfx/dsp/SpectrumAnalyzerWindow.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

namespace dvfx
{

class RealFFT;

// One forward FFT for each analyzer size (4096 to 32768), all prepared at construction. Engines
// that run one after another on the same thread (the two channels of one front end) may share a
// cache; the FFT objects carry scratch memory, so engines on different threads must not.
class SpectrumAnalyzerFFTCache
{
public:
    SpectrumAnalyzerFFTCache();
    ~SpectrumAnalyzerFFTCache();

    // n: one of the analyzer sizes.
    RealFFT& get (int n) noexcept;

private:
    std::array<std::unique_ptr<RealFFT>, 4> ffts;
};

// One channel of the spectrum analyzer: gathers audio in a ring, analyses the newest FFT-size
// samples every hop with a mean-1 Nuttall window, and holds the power per bin, following rises at
// once and falling by the decay rate. readCurve turns the held spectrum into decibel values at
// logarithmically spaced frequencies.
//
// Threads: setRate, setFFTSize and update belong to the audio thread; readCurve and
// takeNewSpectrum to the message thread. The audio thread keeps its held spectrum to itself and
// copies it, with the size, rate and time it belongs to, into a published copy under the lock,
// which it only ever tries to take: when readCurve holds it, the copy is made at the next block.
// readCurve reads only the published copy, under the same lock. Every FFT size is prepared at
// construction, so nothing on the audio thread allocates.
class SpectrumAnalyzerChannel
{
public:
    static constexpr int minFFTSize = 4096;
    static constexpr int maxFFTSize = 32768;
    static constexpr int maxBins = maxFFTSize / 2 + 1;

    // Without a cache the engine prepares its own FFT objects.
    explicit SpectrumAnalyzerChannel (std::shared_ptr<SpectrumAnalyzerFFTCache> sharedFFTs = nullptr);
    ~SpectrumAnalyzerChannel();

    SpectrumAnalyzerChannel (const SpectrumAnalyzerChannel&) = delete;
    SpectrumAnalyzerChannel& operator= (const SpectrumAnalyzerChannel&) = delete;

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

    // Audio-thread state, open to the front end and to tests.
    int getFFTSize() const noexcept { return fftSize; }
    int getHop() const noexcept { return hop; }
    int getHopCounter() const noexcept { return hopCounter; }
    int getWritePosition() const noexcept { return writePosition; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getUpdatesPerSecond() const noexcept { return updatesPerSecond; }
    const float* getHeldSpectrum() const noexcept { return spectrum.data; }
    int getNumBins() const noexcept { return fftSize / 2 + 1; }

    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    void restart();
    void analyse (double timestamp);
    void requestPublish (bool withEnergy, double timestamp);
    void tryPublish();

    int hopCounter = 0;
    int writePosition = 0;
    int fftSize = 0;
    int hop = 2205;
    double updatesPerSecond = 20.0;
    double sampleRate = 44100.0;

    AlignedBuffer<float> ring { 64 };
    AlignedBuffer<float> spectrum { 64 };   // held power per bin, audio thread only
    AlignedBuffer<float> fftInput { 64 };
    AlignedBuffer<float> re { 64 };
    AlignedBuffer<float> im { 64 };
    AlignedBuffer<float> window { 64 };     // current size, scaled to mean 1

    std::shared_ptr<SpectrumAnalyzerFFTCache> ffts;
    RealFFT* fft = nullptr;

    // Hand-over to readCurve.
    bool publishPending = false;
    bool pendingEnergy = false;
    double pendingTimestamp = 0.0;

    juce::CriticalSection lock;
    AlignedBuffer<float> published { 64 };  // guarded by lock
    int publishedBins = 0;                   // guarded by lock
    double publishedSampleRate = 44100.0;    // guarded by lock
    double publishedTimestamp = 0.0;         // guarded by lock

    std::atomic<bool> newSpectrum { false };
};

} // namespace dvfx
