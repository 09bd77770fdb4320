#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/dsp/SignalCapture.h"
#include "dvfx/gui/DisplayAxis.h"
#include "dvfx/gui/GraphDisplay.h"
#include "dvfx/gui/PluginComponent.h"

#include <array>
#include <vector>

namespace dvfx
{
class PluginEditor;
}

// The oscilloscope display: the input, output and envelope-follower traces of the last
// "duration" seconds of "signaldisplay", the newest time at the right edge. Each trace point is
// the lowest and highest sample of one time slice. Input and output are bands from the zero row to
// the signal, drawn together in three colours where both are shown ("signalin" where only the
// input reaches, "signalout" where only the output does, "signalinout" where both do); the
// follower traces are lines on a unipolar axis with 0 at the bottom. "yscale" zooms both value
// axes; the values beyond +-1 lie on a "badsignalarea" background.
//
// The traces and the enable flags are copies of the processor's oscilloscope controller, taken
// under its lock whenever its timer pass writes "timestamp" (the end time of the window); paint
// never touches the controller. Message thread only.
class OscilloscopeView : public dvfx::GraphDisplay, public dvfx::PluginComponent
{
public:
    using Trace = std::vector<dvfx::LocatedData<juce::Range<float>>>;
    // Slots of the traces and flags, as the controller numbers its captures.
    enum Slot
    {
        dynamicsA = 0,
        dynamicsB = 1,
        input = 2,
        output = 3,
        numSlots = 4
    };
    // From this many points on, traces are joined by straight segments instead of steps.
    static constexpr int segmentThreshold = 300;

    explicit OscilloscopeView(dvfx::PluginEditor* editor);
    ~OscilloscopeView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void paintBackground(juce::Graphics& g) override;

    // The "timestamp" callback: copies the controller's traces and flags under its lock.
    void copyTraces();
    // The "yscale" callback: full height spans +-1.1 / scale (signals) and 0 .. 1 / scale (followers).
    void setValueScale(const juce::var& value);

    // What paint draws from (the last copies).
    const Trace& getTrace(int slot) const noexcept { return traces[(size_t) slot]; }
    bool isShown(int slot) const noexcept { return shownFlags[(size_t) slot]; }
    double getTimestamp() const noexcept { return timestamp; }

    dvfx::DisplayAxisLinear timeAxis;
    dvfx::DisplayAxisLinear signalAxis;
    dvfx::DisplayAxisLinear dynamicsAxis;

private:
    enum class Mode
    {
        signal,
        dynamics
    };

    void paintSignal(juce::Graphics& g, const Trace& trace, Mode mode, const dvfx::DisplayAxis& valueAxis, juce::Colour colour);
    void paintDualSignal(juce::Graphics& g, const Trace& in, const Trace& out);
    // One side of the dual band: `sign` +1 for the lower edges (outer = further down), -1 for the
    // upper ones (outer = further up).
    void paintSplitBand(juce::Graphics& g, int n, const float* x, const float* inEdge, const float* outEdge, float zero,
                        float sign);
    // Pixel rows of a trace: times (x) and both edges, sanitised and joined to the zero row.
    void mapTrace(const Trace& trace, int n, Mode mode, const dvfx::DisplayAxis& valueAxis, std::vector<float>& lower,
                  std::vector<float>& upper, bool mapTimes);

    dvfx::PluginEditor* editor;
    dvfx::DataTree viewTree;

    // Work buffers, reused from paint to paint: times, the edges of the first trace, the edges of
    // the second (pixels).
    std::vector<float> times;
    std::vector<float> firstLower, firstUpper;
    std::vector<float> secondLower, secondUpper;

    std::array<Trace, numSlots> traces;
    std::array<bool, numSlots> shownFlags {};
    double timestamp = 0.0;
    double shownStart = 0.0;
    double shownEnd = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OscilloscopeView)
};
