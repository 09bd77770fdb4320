#include "dvfx/core/HostParam.h"

#include "dvfx/core/PluginProcessor.h"

#include <cmath>

namespace dvfx
{

HostParam::HostParam(const juce::String& placeholderName)
    : juce::AudioProcessorParameter(1), name(placeholderName), shortName(placeholderName), range(&defaultRange)
{
}

HostParam::~HostParam() = default;

float HostParam::toHostRange(float normalised) noexcept
{
    if (std::isnan(normalised))
        return 0.0f;
    return juce::jlimit(0.0f, 1.0f, normalised);
}

void HostParam::attach(PluginProcessor* newOwner, const juce::ValueTree& node, const juce::Identifier& newProperty,
                       const ParameterRange* newRange, const juce::String& newName, const juce::String& newShortName,
                       int newIndex, float newDefault)
{
    const bool sameBinding = owner != nullptr && newOwner == owner && node == tree && newProperty == property
                             && (newRange != nullptr ? newRange : &defaultRange) == range;
    if (sameBinding)
    {
        name = newName;
        shortName = newShortName.isNotEmpty() ? newShortName : newName;
        index = newIndex;
        defaultValue = newDefault;
        return;
    }

    if (tree.isValid())
        tree.removeListener(this);

    owner = newOwner;
    tree = node;
    property = newProperty;
    range = newRange != nullptr ? newRange : &defaultRange;
    name = newName;
    shortName = newShortName.isNotEmpty() ? newShortName : newName;
    index = newIndex;
    defaultValue = newDefault;

    value.store(static_cast<float>(static_cast<double>(tree.getProperty(property, 0.0))), std::memory_order_relaxed);
    hostValue.store(getValue(), std::memory_order_relaxed);
    hasNode.store(tree.isValid(), std::memory_order_release);

    // Hosts that do not read the values back after loading learn the starting value here.
    if (owner != nullptr)
    {
        const auto wrapper = owner->wrapperType;
        const bool tellHost = (wrapper == juce::AudioProcessor::wrapperType_VST3 && ! juce::PluginHostType().isJUCEPluginHost())
                              || wrapper == juce::AudioProcessor::wrapperType_AAX;
        if (tellHost)
            owner->notifyHostParameterChanged(index, getValue());
    }

    tree.addListener(this);
}

float HostParam::getValue() const
{
    return toHostRange(range->convertTo0to1(getPlainValue()));
}

void HostParam::setValue(float normalisedValue)
{
    if (owner == nullptr)
        return;
    hostValue.store(normalisedValue, std::memory_order_relaxed);
    // Without a node there is no property to keep the value in: the parameter keeps what it holds,
    // and the hand-over tells the host that value back.
    if (hasNode.load(std::memory_order_acquire))
        value.store(range->convertFrom0to1(normalisedValue), std::memory_order_relaxed);
    owner->queueHostParamChange(this);
}

float HostParam::getDefaultValue() const
{
    return toHostRange(range->convertTo0to1(defaultValue));
}

juce::String HostParam::getName(int maximumStringLength) const
{
    if (name.isEmpty())
        return "reserve";
    if (maximumStringLength <= 0 || name.length() <= maximumStringLength)
        return name;
    return shortName.substring(0, maximumStringLength);
}

juce::String HostParam::getLabel() const
{
    return range->getUnit(0.0f);
}

int HostParam::getNumSteps() const
{
    const int steps = range->getNumSteps();
    return steps == 0 ? 0x7fffffff : steps;
}

bool HostParam::isDiscrete() const
{
    return range->isDiscrete();
}

bool HostParam::isBoolean() const
{
    return dynamic_cast<const ParameterRangeOnOff*>(range) != nullptr;
}

juce::String HostParam::getText(float normalisedValue, int maximumStringLength) const
{
    const float plain = range->convertFrom0to1(normalisedValue);
    auto text = range->getTextForValue(plain);

    // The host shows the text next to one fixed label (the unit at 0). Where the unit changes with
    // the value, the text carries what differs from that label, so that "25" at 25 kHz reads
    // "25k" (shown as "25k Hz") and typing the text back gives the same value.
    if (range->isUnitValueDependent())
    {
        const auto unit = range->getUnit(plain);
        const auto label = getLabel();
        if (unit != label)
            text << (label.isNotEmpty() && unit.endsWith(label) ? unit.dropLastCharacters(label.length()) : " " + unit);
    }
    return maximumStringLength > 0 ? text.substring(0, maximumStringLength) : text;
}

float HostParam::getValueForText(const juce::String& text) const
{
    return toHostRange(range->convertTo0to1(range->getValueForText(text)));
}

void HostParam::valueTreePropertyChanged(juce::ValueTree& node, const juce::Identifier& changedProperty)
{
    if (node != tree || changedProperty != property || updatingTree.load(std::memory_order_relaxed))
        return;
    value.store(static_cast<float>(static_cast<double>(node.getProperty(property))), std::memory_order_relaxed);
    if (owner != nullptr)
        owner->notifyHostParameterChanged(index, getValue());
}

void HostParam::applyHostChange()
{
    const bool valid = tree.isValid();
    if (valid)
    {
        updatingTree.store(true, std::memory_order_relaxed);
        tree.setProperty(property, static_cast<double>(getPlainValue()), nullptr);
        updatingTree.store(false, std::memory_order_relaxed);
    }

    // A continuous range holds what the host sent (up to rounding, which is not reported); a
    // stepped range holds the step it snapped to, and a parameter without a node holds its old
    // value. The host is told those, so that its view is the value the plug-in uses and saves.
    if (owner == nullptr || (valid && range->getNumSteps() == 0))
        return;
    const float held = getValue();
    if (std::abs(held - hostValue.load(std::memory_order_relaxed)) > 1.0e-6f)
        owner->notifyHostParameterChanged(index, held);
}

} // namespace dvfx
