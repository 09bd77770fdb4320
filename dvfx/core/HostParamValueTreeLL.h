#pragma once

#include "dvfx/core/HostParam.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>

namespace dvfx
{

class PluginProcessor;

// The link a controller keeps per host parameter: binds the parameter at a fixed index through
// the processor and calls one function whenever the value changes, whichever side (host or tree)
// the change came from, but never twice in a row with the same value. Without a processor it
// follows the tree only. The callback may run on the host's automation thread (as the parameter's
// host action, and when the host tells the parameter's listeners) as well as on the tree's thread:
// it must be real-time safe.
class HostParamValueTreeLL : public juce::AudioProcessorParameter::Listener, public juce::ValueTree::Listener
{
public:
    HostParamValueTreeLL();
    ~HostParamValueTreeLL() override;

    void attach(PluginProcessor* processor, juce::ValueTree node, const juce::Identifier& property,
                const ParameterRange* range, const juce::String& name, const juce::String& shortName, int hostIndex,
                std::function<void(double)> callback);

    HostParam* getHostParam() const noexcept { return hostParam; }
    double getCachedValue() const noexcept { return cachedValue.load(std::memory_order_relaxed); }

    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int, bool) override {}
    void valueTreePropertyChanged(juce::ValueTree& node, const juce::Identifier& changedProperty) override;

private:
    // Calls the callback when x is a number that differs from the last value passed on.
    void offer(double x);

    std::atomic<double> cachedValue { -1.0e10 };
    juce::ValueTree tree;
    juce::Identifier property;
    HostParam* hostParam = nullptr;
    std::function<void(double)> callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HostParamValueTreeLL)
};

} // namespace dvfx
