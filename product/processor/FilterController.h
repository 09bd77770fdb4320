#pragma once

#include "dvfx/core/DataTree.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>

namespace dvfx
{

class FilterFactory;
class FilterProc;
class PluginProcessor;

// Binds the three filter bands ("filter" children of "filters") to their nodes: every band drives
// its band node and a second instance (gain negated, tone controls mirrored) that the routing uses
// when the band filters both before and after the shaper. Publishes eight host parameters per band
// (88 + 8b ...), bound to bass/mid/treble instead of frequency/bandwidth/slope while the band is a
// tone stack, and a per-band "timestamp" for the frequency view.
class FilterController
{
public:
    static constexpr int numBands = 3;
    static constexpr int numNodes = 2 * numBands;
    static constexpr int toneStackFlag = 0x1000000;

    FilterController();
    ~FilterController();

    // Writes "visibletab" and three bands with their defaults into a fresh "filters" tree and binds
    // their host parameters.
    void initData(juce::ValueTree filters, PluginProcessor* owner);

    // Binds every band property to both nodes of its band; each callback runs once at once. The
    // band's host parameters pass host changes to the nodes at once. onRoutingChange is called
    // after a "position" change, on the thread that makes it (any thread for a host change).
    void attachToData(juce::ValueTree filters, std::function<void()> onRoutingChange);

    // The position band b was last given ("position"), for the routing; any thread.
    int getPosition(int band) const noexcept { return positions[(size_t) band].load(std::memory_order_acquire); }

    // Binds band b's host parameters for its current type.
    void bindHostParams(int band, PluginProcessor* owner);

    // Timer pass while an editor is open (time: processed audio time in seconds).
    void update(double time);

    // Whether a "type" value selects a tone stack (clamped into the factory's types).
    bool isToneStack(int type) const noexcept;
    int getDefaultType() const noexcept;

    DataTree& getBandTree(int band) noexcept { return bandTrees[(size_t) band]; }
    DataTree& getFiltersTree() noexcept { return filtersTree; }

    // Bands A, B, C, then their second instances (entry b + 3).
    std::array<FilterProc*, numNodes> nodes {};
    PluginProcessor* processor = nullptr;
    const FilterFactory* factory = nullptr;

private:
    void forward(int band, int index, double bandValue, double secondValue);
    void typeChanged(int band, const juce::var& value);
    void positionChanged(int band, double value);
    // What each property does to the nodes, real-time safe (also the parameters' host actions).
    void frequencyChanged(int band, double hz);
    void gainChanged(int band, double db);
    void toneChanged(int band, int slot, double value);
    void announceParameterInfo();

    // Tells the host that parameter names and ranges changed, always from the message thread: a
    // rebind made on the rendering thread (offline hand-over) is announced asynchronously.
    struct HostAnnouncer : juce::AsyncUpdater
    {
        std::function<void()> announce;
        void handleAsyncUpdate() override
        {
            if (announce)
                announce();
        }
    };

    DataTree filtersTree;
    std::array<DataTree, numBands> bandTrees;
    std::array<int, numBands> boundAsToneStack { -1, -1, -1 };
    // Whether offsets 3/5/7 of a band's parameters are bound to the tone controls; read by their
    // host actions on the host's thread.
    std::array<std::atomic<bool>, numBands> toneStackBound {};
    std::array<std::atomic<int>, numBands> positions {};
    std::function<void()> routingCallback;
    HostAnnouncer announcer;

    JUCE_DECLARE_NON_COPYABLE(FilterController)
};

} // namespace dvfx
