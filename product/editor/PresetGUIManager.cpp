#include "product/editor/PresetGUIManager.h"

#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/Identifiers.h"

namespace dvfx
{

PresetGUIManager::PresetGUIManager(const juce::ValueTree& root, const juce::String& title, const juce::String& extension,
                                   const juce::File& folder, const juce::Identifier& loadEvent,
                                   const juce::Identifier& saveEvent)
    : menuTitle(title), presetsFolder(folder), rootTree(root)
{
    extensions.push_back(extension);

    // A request is an event child of "guievents"; the processor performs it.
    const auto poster = [this](const juce::Identifier& type) {
        return [this, type](juce::String path) {
            juce::ValueTree event(type);
            event.setProperty(ids::filepath, path, nullptr);
            rootTree.getChildWithName(ids::guievents).appendChild(event, nullptr);
        };
    };
    loadRequest = poster(loadEvent);
    saveRequest = poster(saveEvent);
}

PresetGUIManager::~PresetGUIManager() = default;

void PresetGUIManager::showPresetMenu(juce::Component* clicked, const juce::String& currentPresetName,
                                      const juce::String&)
{
    currentName = currentPresetName;
    editor = clicked != nullptr ? clicked->findParentComponentOfClass<PluginEditor>() : nullptr;
}

} // namespace dvfx
