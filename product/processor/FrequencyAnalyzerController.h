#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/dsp/FrequencyAnalyzerProc.h"

#include <array>
#include <atomic>
#include <functional>

namespace dvfx
{

// Binds "analyzer" to the four spectrum taps (pre, post, follower A, follower B): keeps the four
// switches the routing wires the taps by, sets resolution and decay of every tap, writes the
// display ranges and creates the eight data children the spectra are published into.
class FrequencyAnalyzerController
{
public:
    static constexpr int numTaps = numAnalyzerTaps;

    FrequencyAnalyzerController() = default;

    // Adopts and fills "analyzer"; onRoutingChange follows every switch change.
    void setupData(juce::ValueTree tree, std::function<void()> onRoutingChange);

    // Timer pass while an editor is open and the spectrum is the shown display: publishes every
    // new spectrum as "vd" (400 levels in dB over "freqrange") and "timestamp".
    void update();

    // Timer pass while the spectrum is not shown (or no editor is open): the taps stop taking
    // blocks, and those with memory on demand give it back.
    void stopReadOut();

    bool isAnalyzerEnabled(int tap) const noexcept { return analyzerSwitches[(size_t) tap].load(std::memory_order_acquire); }

    // FFT size of an "analyzerresolution" value: 4096 << n, n clamped into 0..3.
    static int fftSizeFor(int resolution) noexcept;

    DataTree& getTree() noexcept { return tree; }

    std::array<FrequencyAnalyzerProc*, numTaps> analyzers {};

private:
    DataTree tree;
    // Written by the tree's thread (the rendering thread during offline hand-over), read by the
    // timer pass.
    std::array<std::atomic<bool>, numTaps> analyzerSwitches {};
    std::function<void()> routingCallback;

    JUCE_DECLARE_NON_COPYABLE(FrequencyAnalyzerController)
};

} // namespace dvfx
