#pragma once

#include "dvfx/core/PluginProcessor.h"

#include <boost/container/vector.hpp>

#include <atomic>
#include <memory>
#include <vector>

namespace dvfx
{

// The processor's hand-over record between host changes, the data tree and the host's change
// gestures.
//
// Host changes: a parameter inserts itself into `pending` (sorted by address, no duplicates, room
// for the whole table reserved, so no insertion allocates). A drain claims `inFlight` (the
// `inFlightBusy` flag makes the claim exclusive across threads), copies `pending` into it under
// the lock and writes the values into the tree outside the lock, either at once or from a
// message on the message thread. The message belongs to this object: destroying it cancels a
// message that has not been delivered yet.
//
// Gestures: `openGestures` (sorted host indices) is guarded by `gestureLock`; `gestureOpen`
// mirrors it per index so that the common "already open" case needs no lock.
struct PluginProcessor::HostParamChanges : private juce::AsyncUpdater
{
    // A posted hand-over writes into the tree inside a TreeAccess scope of `processor`.
    HostParamChanges(int numHostParams, PluginProcessor& processor);
    ~HostParamChanges() override;

    juce::CriticalSection gestureLock;
    boost::container::vector<int> openGestures;
    std::unique_ptr<std::atomic<bool>[]> gestureOpen;
    int tableSize = 0;

    juce::SpinLock pendingLock;
    boost::container::vector<HostParam*> pending;
    std::vector<HostParam*> inFlight;
    std::atomic<bool> inFlightBusy { false };

    // Reports deferred by TreeAccess scopes, per index: 0 none, 1 a value, 2 a value that opens a
    // gesture.
    std::unique_ptr<std::atomic<int>[]> deferredReports;
    std::atomic<bool> anyDeferredReport { false };
    // Room for the parameters a restore drops.
    std::vector<HostParam*> dropped;

    // Inserts `param` into `pending` unless it is there already.
    void queue(HostParam* param) noexcept;

    // Claims `inFlight` and moves `pending` into it. False (nothing claimed) while an earlier
    // hand-over is still outstanding or when nothing is pending.
    bool takePending() noexcept;

    // Moves everything the tree has not received (pending, and in flight) into `dropped`.
    void dropAll() noexcept;

    // Writes every claimed parameter's value into the tree, then releases `inFlight`.
    void applyInFlight();

    // Applies the claimed parameters on the message thread.
    void postApplication() { triggerAsyncUpdate(); }

    // Tells whether a mouse button is held; replaceable for tests.
    static inline bool (*isMouseButtonDown)() = [] {
        return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    };

private:
    PluginProcessor& owner;

    void handleAsyncUpdate() override;
};

} // namespace dvfx
