#pragma once

#include "dvfx/core/DataTree.h"

#include <juce_events/juce_events.h>

#include <array>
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

    // Binds every band property to both nodes of its band; each callback runs once at once.
    // onRoutingChange is called after a "position" change.
    void attachToData(juce::ValueTree filters, std::function<void()> onRoutingChange);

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
    std::function<void()> routingCallback;
    HostAnnouncer announcer;

    JUCE_DECLARE_NON_COPYABLE(FilterController)
};

} // namespace dvfx
