#include "dvfx/core/HostParam.h"

#include "dvfx/core/PluginProcessor.h"

#include <cmath>

namespace dvfx
{

HostParam::HostParam(const juce::String& placeholderName)
    : juce::AudioProcessorParameter(1), name(placeholderName), shortName(placeholderName)
{
    range.store(&defaultRange, std::memory_order_release);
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
    const auto* rangeToUse = newRange != nullptr ? newRange : &defaultRange;
    const bool sameBinding = owner != nullptr && newOwner == owner && node == tree && newProperty == property
                             && rangeToUse == range.load(std::memory_order_relaxed);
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

    // Host changes read the owner on the host's thread; rebinding to another property of the
    // same processor (a band's type switch) leaves it as it is.
    if (owner != newOwner)
        owner = newOwner;
    tree = node;
    property = newProperty;
    range.store(rangeToUse, std::memory_order_release);
    name = newName;
    shortName = newShortName.isNotEmpty() ? newShortName : newName;
    index = newIndex;
    defaultValue = newDefault;

    value.store(static_cast<float>(static_cast<double>(tree.getProperty(property, 0.0))), std::memory_order_relaxed);
    hasNode.store(tree.isValid(), std::memory_order_release);

    // Hosts that do not read the values back after loading learn the starting value here.
    if (owner != nullptr)
    {
        const auto wrapper = owner->wrapperType;
        const bool tellHost = (wrapper == juce::AudioProcessor::wrapperType_VST3 && ! juce::PluginHostType().isJUCEPluginHost())
                              || wrapper == juce::AudioProcessor::wrapperType_AAX;
        if (tellHost)
            owner->reportTreeValue(index, getValue());
    }

    tree.addListener(this);
}

float HostParam::getValue() const
{
    return toHostRange(getRange().convertTo0to1(getPlainValue()));
}

void HostParam::setValue(float normalisedValue)
{
    // Without a node there is no property to keep the value in: the parameter keeps what it holds.
    if (owner == nullptr || ! hasNode.load(std::memory_order_acquire))
        return;

    // Mapped once, here: a stepped range gives the step the value shows.
    const float plain = getRange().convertFrom0to1(normalisedValue);
    if (! std::isfinite(plain))
        return;
    if (value.exchange(plain, std::memory_order_acq_rel) == plain)
        return; // nothing changes (hosts resend unchanged values with every block)
    owner->hostParamChanged(*this);
}

void HostParam::applyToNodes() const
{
    if (hostAction)
        hostAction(static_cast<double>(getPlainValue()));
}

float HostParam::getDefaultValue() const
{
    return toHostRange(getRange().convertTo0to1(defaultValue));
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
    return getRange().getUnit(0.0f);
}

int HostParam::getNumSteps() const
{
    const int steps = getRange().getNumSteps();
    return steps == 0 ? 0x7fffffff : steps;
}

bool HostParam::isDiscrete() const
{
    return getRange().isDiscrete();
}

bool HostParam::isBoolean() const
{
    return dynamic_cast<const ParameterRangeOnOff*>(&getRange()) != nullptr;
}

juce::String HostParam::getText(float normalisedValue, int maximumStringLength) const
{
    const auto& r = getRange();
    const float plain = r.convertFrom0to1(normalisedValue);
    auto text = r.getTextForValue(plain);

    // The host shows the text next to one fixed label (the unit at 0). Where the unit changes with
    // the value, the text carries what differs from that label, so that "25" at 25 kHz reads
    // "25k" (shown as "25k Hz") and typing the text back gives the same value.
    if (r.isUnitValueDependent())
    {
        const auto unit = r.getUnit(plain);
        const auto label = getLabel();
        if (unit != label)
            text << (label.isNotEmpty() && unit.endsWith(label) ? unit.dropLastCharacters(label.length()) : " " + unit);
    }
    return maximumStringLength > 0 ? text.substring(0, maximumStringLength) : text;
}

float HostParam::getValueForText(const juce::String& text) const
{
    const auto& r = getRange();
    return toHostRange(r.convertTo0to1(r.getValueForText(text)));
}

void HostParam::valueTreePropertyChanged(juce::ValueTree& node, const juce::Identifier& changedProperty)
{
    if (node != tree || changedProperty != property || updatingTree.load(std::memory_order_relaxed))
        return;
    value.store(static_cast<float>(static_cast<double>(node.getProperty(property))), std::memory_order_relaxed);
    if (owner != nullptr)
        owner->reportTreeValue(index, getValue());
}

void HostParam::applyHostChange()
{
    if (! tree.isValid())
        return;
    updatingTree.store(true, std::memory_order_relaxed);
    writtenToTree = getPlainValue();
    treeWritten = true;
    tree.setProperty(property, static_cast<double>(writtenToTree), nullptr);
    updatingTree.store(false, std::memory_order_relaxed);
}

void HostParam::catchUpWithHost()
{
    if (! treeWritten)
        return;
    treeWritten = false;
    // A host change made after the last look here is passed on by its own host action.
    for (float now = getPlainValue(); now != writtenToTree && ! std::isnan(now); now = getPlainValue())
    {
        writtenToTree = now;
        if (hostAction)
            hostAction(static_cast<double>(now));
    }
}

void HostParam::revertToTree()
{
    if (! tree.isValid())
        return;
    value.store(static_cast<float>(static_cast<double>(tree.getProperty(property, 0.0))), std::memory_order_release);
    applyToNodes();
}

} // namespace dvfx
