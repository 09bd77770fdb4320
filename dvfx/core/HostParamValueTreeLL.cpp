#include "dvfx/core/HostParamValueTreeLL.h"

#include "dvfx/core/PluginProcessor.h"

#include <cmath>

namespace dvfx
{

HostParamValueTreeLL::HostParamValueTreeLL() = default;

HostParamValueTreeLL::~HostParamValueTreeLL()
{
    if (hostParam != nullptr)
    {
        hostParam->setHostAction({});
        hostParam->removeListener(this);
    }
    tree.removeListener(this);
}

void HostParamValueTreeLL::attach(PluginProcessor* processor, juce::ValueTree node, const juce::Identifier& newProperty,
                                  const ParameterRange* range, const juce::String& name, const juce::String& shortName,
                                  int hostIndex, std::function<void(double)> newCallback)
{
    if (hostParam != nullptr)
    {
        hostParam->setHostAction({});
        hostParam->removeListener(this);
        hostParam = nullptr;
    }

    tree = std::move(node);
    property = newProperty;
    cachedValue.store(static_cast<double>(tree.getProperty(property, 0.0)), std::memory_order_relaxed);
    tree.addListener(this);

    if (processor != nullptr)
    {
        hostParam = processor->addHostParam(tree, property, range, name, shortName, hostIndex);
        if (hostParam != nullptr)
        {
            hostParam->addListener(this);
            cachedValue.store(static_cast<double>(hostParam->getPlainValue()), std::memory_order_relaxed);
            // A host change reaches the callback at once, on the thread that makes it, whether or
            // not the host also tells the parameter's listeners.
            hostParam->setHostAction([this](double v) { offer(v); });
        }
    }

    callback = std::move(newCallback);
    if (callback)
        callback(cachedValue.load(std::memory_order_relaxed));
}

void HostParamValueTreeLL::offer(double x)
{
    if (std::isnan(x))
        return;
    // exchange makes "compare and remember" one step, so that the host's thread and the message
    // thread never both pass on the same value.
    if (cachedValue.exchange(x, std::memory_order_relaxed) == x)
        return;
    if (callback)
        callback(x);
}

void HostParamValueTreeLL::parameterValueChanged(int, float)
{
    if (hostParam != nullptr)
        offer(static_cast<double>(hostParam->getPlainValue()));
}

void HostParamValueTreeLL::valueTreePropertyChanged(juce::ValueTree& node, const juce::Identifier& changedProperty)
{
    if (changedProperty != property)
        return;
    offer(static_cast<double>(node.getProperty(property)));
}

} // namespace dvfx
