// The state chunk: the data tree written for the host (filtered, stamped, XML or binary) and
// restored by laying it over the default state and then over the live tree.

#include "dvfx/core/MessageThreadAccess.h"
#include "dvfx/core/PluginProcessor.h"
#include "dvfx/core/StateTree.h"

#include <cstring>

namespace dvfx
{

namespace
{
const juce::Identifier magicId { "magic" };
const juce::Identifier versionId { "version" };
const juce::Identifier pluginVersionId { "pluginversion" };
const juce::Identifier paramsId { "params" };
const juce::Identifier bypassId { "bypass" };
const juce::Identifier presetUndoTimestampId { "presetundotimestamp" };
const juce::Identifier vdId { "vd" };

const char* const productMagic = "Fenwarp";
const char* const stateFormatVersion = "0.9.0";
const char* const productVersion = "1.2.7";

// Run-time properties of "params" that describe only the running instance.
const juce::Identifier runtimeParams[] = { "wrappertype", "samplerate", "numinch", "numoutch", "editorsopen", "timestamp" };
} // namespace

bool PluginProcessor::isOwnState(const juce::ValueTree& tree)
{
    return tree.isValid() && tree.hasProperty(magicId) && tree.getProperty(magicId).toString() == productMagic;
}

juce::ValueTree PluginProcessor::parseStateChunk(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    if (sizeInBytes >= 5 && std::memcmp(data, "<?xml", 5) == 0)
    {
        const auto text = juce::String::createStringFromData(data, sizeInBytes);
        if (auto xml = juce::parseXML(text))
            return juce::ValueTree::fromXml(*xml);
        return {};
    }

    return readValueTreeSafely(data, (size_t) sizeInBytes);
}

void PluginProcessor::stripStoredContent(juce::ValueTree& state)
{
    // Event lists and the global settings never travel with a state, wherever they sit in it: a
    // stored event list could otherwise post requests, a stored "globalparams" would overwrite the
    // user's settings.
    for (const auto* type : { "valranges", "guievents", "stringtables", "globalparams" })
        removeChildrenOfTypeRecursive(state, type, nullptr);
    removeChildrenOfTypeRecursive(state, vdId, nullptr);
    removePropertyRecursive(state, vdId, nullptr);
    removePropertyRecursive(state, presetUndoTimestampId, nullptr);
}

void PluginProcessor::prepareStateForSaving(juce::ValueTree& state)
{
    auto p = state.getChildWithName(paramsId);
    if (p.isValid())
        for (const auto& property : runtimeParams)
            p.removeProperty(property, nullptr);

    // The types of the default state (or, while it is being captured, of the live tree) decide
    // which texts may become numbers.
    if (saveStateAsXml)
        convertNumericStrings(state, defaultState.isValid() ? defaultState : pluginData);
}

void PluginProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const MessageThreadAccess access;

    auto copy = pluginData.createCopy();
    stripStoredContent(copy);
    prepareStateForSaving(copy);
    copy.setProperty(magicId, productMagic, nullptr);
    copy.setProperty(versionId, stateFormatVersion, nullptr);
    copy.setProperty(pluginVersionId, productVersion, nullptr);

    destData.reset();
    juce::MemoryOutputStream out(destData, false);
    if (saveStateAsXml)
    {
        if (auto xml = copy.createXml())
            xml->writeTo(out, {});
    }
    else
    {
        copy.writeToStream(out);
    }
}

void PluginProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    restoreState(data, sizeInBytes);
}

bool PluginProcessor::restoreState(const void* data, int sizeInBytes)
{
    const MessageThreadAccess access;

    const auto* bypassParameter = getBypassParameter();
    const bool wasBypassed = bypassParameter != nullptr && bypassParameter->getValue() != 0.0f;

    auto stored = parseStateChunk(data, sizeInBytes);
    if (! isOwnState(stored) || ! isStateCompatible(stored))
        return false;

    auto merged = defaultState.isValid() ? defaultState.createCopy() : juce::ValueTree(pluginData.getType());

    stripStoredContent(stored);
    prepareStateForSaving(stored);
    applyStateTree(merged, stored, nullptr);
    afterStateMerged(merged);
    applyStateTree(pluginData, merged, undoManager.get());
    afterStateRestored();

    if (loadingPresetFile.load())
    {
        // The undo manager does not tell when its transaction began: a load that changed
        // something is stamped with the time of the load.
        const juce::int64 stamp = undoManager->getNumActionsInCurrentTransaction() > 0 ? juce::Time::currentTimeMillis() : 0;
        params.setProperty(presetUndoTimestampId, stamp, undoManager.get());
        params.setProperty(bypassId, wasBypassed, nullptr);
    }
    else
    {
        undoManager->clearUndoHistory();
    }
    return true;
}

} // namespace dvfx
