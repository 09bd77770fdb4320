#pragma once

#include "dvfx/dsp/AlignedBuffer.h"
#include "dvfx/dsp/SpectrumAnalyzerChannel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <memory>

namespace dvfx
{

// The analyzer front end of one spectrum tap: feeds its first engine from the audio thread and
// publishes the engines' curves into the data tree from the message thread.
//
// Memory: the engines get memory for every FFT size with prepareMemory (the node's preparation).
// With memory on demand they hold none until the front end is shown (setShown): then the first
// engine, the only one fed, gets memory for the chosen FFT size alone, replaced when the size
// changes and freed when the front end is no longer shown.
class SpectrumAnalyzer
{
public:
    static constexpr int numEngines = 2;
    static constexpr int curvePoints = 400;

    SpectrumAnalyzer();

    // Audio thread: one channel of a block. Applies the rate (updateRate analyses per second), the
    // FFT size and the decay rate to the first engine, then hands it the samples.
    void process (const float* samples, int numSamples, double sampleRate, double blockTime);

    // Message thread: for each engine with a new spectrum, writes its curve of curvePoints levels
    // between minHz and maxHz as `property` (curvePoints floats as a binary block) and the time of
    // its newest frame as "timestamp" into its child (first, second), without undo. An invalid
    // child is skipped and keeps the engine's news for later. Gives how many children were written.
    int publish (float minHz, float maxHz, juce::ValueTree first, juce::ValueTree second, const juce::Identifier& property);

    // Settings written by the controller on the message thread, taken over at the next block.
    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }
    void setFFTSize (int n) noexcept { fftSize.store (n, std::memory_order_relaxed); }
    int getFFTSize() const noexcept { return fftSize.load (std::memory_order_relaxed); }
    void setDecayRate (float dbPerSecond) noexcept { decayRate.store (dbPerSecond, std::memory_order_relaxed); }
    float getDecayRate() const noexcept { return decayRate.load (std::memory_order_relaxed); }

    // Not the audio thread. Without memory on demand, gives both engines memory for every FFT size
    // (shared FFTs) when they have none.
    void prepareMemory();

    // Not the audio thread. Switching memory on demand on frees the engines' memory.
    void setMemoryOnDemand (bool onDemand);
    bool isMemoryOnDemand() const noexcept { return memoryOnDemand; }

    // Not the audio thread. With memory on demand: shown, the first engine holds memory for the
    // chosen FFT size (new memory when it holds none or another size); not shown, no engine holds
    // any. Otherwise nothing changes.
    void setShown (bool shown);

    SpectrumAnalyzerChannel& getEngine (int index) noexcept { return *engines[(size_t) index]; }

    static constexpr double updateRate = 20.0;

private:
    std::array<std::unique_ptr<SpectrumAnalyzerChannel>, numEngines> engines;
    std::atomic<bool> enabled { true };
    std::atomic<int> fftSize { 4096 };
    std::atomic<float> decayRate { 20.0f };
    AlignedBuffer<float> curve { 64 }; // message thread only
    bool memoryOnDemand = false;       // message thread only
};

} // namespace dvfx
