#pragma once

#include "dvfx/dsp/AlignedBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace dvfx
{

class RealFFT;

// Fundamental-frequency estimate of one frame: the autocorrelation by FFT becomes the difference
// function (sum of squared differences between the frame and its shifted copy, weighted for the
// shrinking overlap), normalised by its cumulative mean; the best dip, refined by a parabola
// through the unnormalised difference, gives the period.
class AutocorrelationFFT
{
public:
    AutocorrelationFFT();
    ~AutocorrelationFFT();

    AutocorrelationFFT (const AutocorrelationFFT&) = delete;
    AutocorrelationFFT& operator= (const AutocorrelationFFT&) = delete;

    // Frame length n (even, at least 8). Allocates; not for the audio thread. No-op when unchanged.
    void setSize (int n);
    int getSize() const noexcept { return frameLength; }

    // The frequency in cycles per sample of a frame of getSize() samples; 0 when the frame has no
    // period (no dip in the normalised difference: silence, a constant, non-finite samples).
    float analyse (const float* frame) noexcept;

    // The cumulative-mean-normalised difference of the last analysis, lags 0 .. getSize() / 2 - 1.
    const float* getNormalisedDifference() const noexcept { return e1.data; }

private:
    void autocorrelate (const float* frame) noexcept;

    std::unique_ptr<RealFFT> fft;
    AlignedBuffer<float> a { 64 };
    AlignedBuffer<float> e1 { 64 };
    AlignedBuffer<float> e2 { 64 };
    AlignedBuffer<float> spectrum { 64 }; // packed complex, n + 1 pairs
    int frameLength = 0;
};

// Estimates the period of a signal several times per second from its newest 4096 samples.
// pushSamples runs on the audio thread and allocates nothing; the period may be read from any
// thread.
class WavelengthDetector
{
public:
    static constexpr int frameLength = 4096;
    static constexpr double noPeriod = 1e-6; // seconds: the result while no period is found

    WavelengthDetector();
    ~WavelengthDetector();

    // Sizes the ring for the frame length; nothing when it already has it. Not for the audio thread.
    void allocateBuffers();

    // Sample rate and analyses per second: hop = trunc(rate / analyses) samples; the hop counter
    // restarts and the ring is cleared. Non-positive or non-finite values are ignored.
    void setRate (double sampleRate, double analysesPerSecond);

    // Audio thread.
    void pushSamples (const float* samples, int count) noexcept;

    // Seconds; noPeriod until a period was found and whenever the newest frame has none.
    double getPeriod() const noexcept { return period.load (std::memory_order_relaxed); }

    double getSampleRate() const noexcept { return sampleRate; }
    double getAnalysesPerSecond() const noexcept { return analysesPerSecond; }
    int getHop() const noexcept { return hop; }
    int getHopCounter() const noexcept { return hopCounter; }
    int getWritePosition() const noexcept { return writePosition; }
    int getFrameLength() const noexcept { return n; }

private:
    int hopCounter = 0;
    int writePosition = 0;
    int n = 0;
    int hop = 2205;
    double sampleRate = 44100.0;
    double analysesPerSecond = 20.0;
    std::atomic<double> period { noPeriod };
    juce::AudioBuffer<float> ring;
    AlignedBuffer<float> frame { 64 };
    AutocorrelationFFT autocorrelation;
};

} // namespace dvfx
