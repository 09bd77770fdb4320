#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/dsp/SignalCapture.h"

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace dvfx
{

class SignalDisplayProc;
class WavelengthDetectProc;

// Binds "signaldisplay" to the oscilloscope capture node and the period detector. Keeps the four
// capture switches the routing wires the captures by (0 follower A, 1 follower B, 2 input,
// 3 output) and, on the timer pass, reads the shown window of every capture into a point list that
// the oscilloscope view copies under getLock() when "timestamp" changes.
//
// Lock order: this controller's lock first, then a capture's own lock.
class OscilloscopeController
{
public:
    static constexpr int numCaptures = 4;
    using Point = SignalCapture::Point;

    OscilloscopeController() = default;

    // Adopts and fills "signaldisplay"; onRoutingChange follows every switch change.
    void setupData(juce::ValueTree tree, std::function<void()> onRoutingChange);

    // Timer pass while an editor is open and the oscilloscope is the shown display. The switched-on
    // captures record (a capture node with memory on demand gets their memory here) and the period
    // detector listens while "duration" asks for period sync.
    void update();

    // Timer pass while the oscilloscope is not shown (or no editor is open): the period detector
    // stops listening, a capture node with memory on demand gives its captures' memory back, and
    // the point lists are emptied, so that the next read-out publishes only once the captures have
    // recorded again.
    void stopReadOut();

    bool isCaptureEnabled(int capture) const noexcept
    {
        return captureSwitches[(size_t) capture].load(std::memory_order_acquire);
    }

    juce::CriticalSection& getLock() noexcept { return lock; }
    // Guarded by getLock().
    const std::vector<Point>& getPoints(int capture) const noexcept { return pointLists[(size_t) capture]; }

    DataTree& getTree() noexcept { return tree; }

    SignalDisplayProc* captureNode = nullptr;
    WavelengthDetectProc* periodDetector = nullptr;

private:
    void applyDetectorSwitch();

    std::array<std::vector<Point>, numCaptures> pointLists;
    juce::CriticalSection lock;
    DataTree tree;
    std::array<std::atomic<bool>, numCaptures> captureSwitches {};
    std::function<void()> routingCallback;
    // Message thread: whether the timer pass reads the captures out, and whether "duration" is
    // short enough for the window to follow the detected period.
    bool readingOut = false;
    bool periodSyncWanted = true;

    JUCE_DECLARE_NON_COPYABLE(OscilloscopeController)
};

} // namespace dvfx
