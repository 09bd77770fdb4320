// The processor's side of the host-parameter mirror: binding parameters to properties, host
// changes queued and written into the tree, tree changes reported to the host inside gestures.

#include "dvfx/core/HostParam.h"
#include "dvfx/core/HostParamChanges.h"
#include "dvfx/core/PluginProcessor.h"

#include <algorithm>

namespace dvfx
{

PluginProcessor::HostParamChanges::HostParamChanges(int numHostParams, juce::CriticalSection& dataTreeLock)
    : gestureOpen(std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(numHostParams))), tableSize(numHostParams),
      treeLock(dataTreeLock)
{
    // Every index may be open at once: reserving the whole table keeps insertions from
    // reallocating while another thread searches the list.
    openGestures.reserve(static_cast<size_t>(std::max(32, numHostParams)));
    pending.reserve(static_cast<size_t>(numHostParams));
    inFlight.reserve(static_cast<size_t>(numHostParams));
}

PluginProcessor::HostParamChanges::~HostParamChanges()
{
    cancelPendingUpdate();
}

void PluginProcessor::HostParamChanges::queue(HostParam* param) noexcept
{
    const juce::SpinLock::ScopedLockType lock(pendingLock);
    const auto position = std::lower_bound(pending.begin(), pending.end(), param);
    if (position != pending.end() && *position == param)
        return;
    if (pending.size() == pending.capacity())
        return; // only table entries are queued, so the table size is never exceeded
    pending.insert(position, param);
}

bool PluginProcessor::HostParamChanges::takePending() noexcept
{
    if (inFlightBusy.exchange(true, std::memory_order_acquire))
        return false;

    {
        const juce::SpinLock::ScopedLockType lock(pendingLock);
        if (! pending.empty())
        {
            inFlight.assign(pending.begin(), pending.end());
            pending.clear();
            return true;
        }
    }

    inFlightBusy.store(false, std::memory_order_release);
    return false;
}

void PluginProcessor::HostParamChanges::applyInFlight()
{
    if (! inFlightBusy.load(std::memory_order_acquire))
        return;
    for (auto* param : inFlight)
        param->applyHostChange();
    inFlight.clear();
    inFlightBusy.store(false, std::memory_order_release);
}

//==================================================================================================
HostParam* PluginProcessor::addHostParam(const juce::ValueTree& node, const juce::Identifier& property,
                                         const ParameterRange* range, const juce::String& name,
                                         const juce::String& shortName, int index)
{
    auto* param = getHostParam(index);
    if (param == nullptr)
        return nullptr;
    const float current = static_cast<float>(static_cast<double>(node.getProperty(property, 0.0)));
    param->attach(this, node, property, range, name, shortName, index, current);
    return param;
}

HostParam* PluginProcessor::getHostParam(int index) const noexcept
{
    return juce::isPositiveAndBelow(index, static_cast<int>(hostParams.size())) ? hostParams[static_cast<size_t>(index)]
                                                                                : nullptr;
}

void PluginProcessor::queueHostParamChange(HostParam* param) noexcept
{
    if (hostParamChanges != nullptr && param != nullptr)
        hostParamChanges->queue(param);
}

void PluginProcessor::notifyHostParameterChanged(int index, float normalisedValue)
{
    auto* param = getHostParam(index);
    if (param == nullptr)
        return;

    if (hostParamChanges != nullptr && initStateSnapshot.isValid() && ! loadingPresetFile.load())
    {
        auto& changes = *hostParamChanges;
        if (index < changes.tableSize && ! changes.gestureOpen[static_cast<size_t>(index)].load(std::memory_order_acquire))
        {
            const juce::ScopedLock lock(changes.gestureLock);
            auto& open = changes.openGestures;
            const auto position = std::lower_bound(open.begin(), open.end(), index);
            if (position == open.end() || *position != index)
            {
                open.insert(position, index);
                changes.gestureOpen[static_cast<size_t>(index)].store(true, std::memory_order_release);
                param->beginChangeGesture();
            }
        }
        lastHostParamChangeTime.store(elapsedSeconds.load());
    }

    param->sendValueChangedMessageToListeners(HostParam::toHostRange(normalisedValue));
}

void PluginProcessor::closeHostParamGestures(bool force)
{
    if (hostParamChanges == nullptr)
        return;
    auto& changes = *hostParamChanges;

    const juce::ScopedLock lock(changes.gestureLock);
    if (changes.openGestures.empty())
        return;
    if (! force)
    {
        if (HostParamChanges::isMouseButtonDown())
            return;
        if (elapsedSeconds.load() - lastHostParamChangeTime.load() < 0.1)
            return;
    }

    for (const int index : changes.openGestures)
    {
        if (auto* param = getHostParam(index))
        {
            changes.gestureOpen[static_cast<size_t>(index)].store(false, std::memory_order_release);
            param->endChangeGesture();
        }
    }
    changes.openGestures.clear();
}

void PluginProcessor::pushHostParameterChangesToPluginData(bool async)
{
    if (hostParamChanges == nullptr || ! hostParamChanges->takePending())
        return;
    if (async)
        hostParamChanges->postApplication();
    else
        hostParamChanges->applyInFlight();
}

} // namespace dvfx
