#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/core/HostParamValueTreeLL.h"

#include <array>

namespace dvfx
{

class LfoProc;
class PluginProcessor;

// Binds one "lfo" child of "lfolist" to its LFO node and to six host parameters (LFO A at 75 to 80,
// LFO B at 81 to 86), and the global setting "hosttimesync" to the node's host-time switch.
class LFOController
{
public:
    static constexpr int numLinks = 6;

    LFOController() = default;

    // index 0 for LFO A, 1 for LFO B. The tree must already hold its defaults and sit below the
    // root "plugindata", whose "globalparams" holds "hosttimesync".
    void attachToData(int index, juce::ValueTree tree, PluginProcessor* processor);

    DataTree& getTree() noexcept { return data; }

    // Note number the node receives for a rate in Hz, on the fixed scale of 440 Hz at note 69
    // (220 Hz gives 57, 1 Hz about -36.38), whatever the tuning. Rates that are not positive
    // numbers are taken as the lowest rate of the range.
    static double rateToNote(double hz) noexcept;

    LfoProc* node = nullptr;

private:
    std::array<HostParamValueTreeLL, numLinks> links;
    DataTree data;
    DataTree globalData;

    JUCE_DECLARE_NON_COPYABLE(LFOController)
};

} // namespace dvfx
