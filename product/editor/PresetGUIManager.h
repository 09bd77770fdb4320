#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

class PluginEditor;

// The editor-side controller of preset files, owned by the editor base, which hands it the current
// preset name. It never touches a preset file: loads and writes are requests appended to
// "guievents" ("filepath" = the file), which the processor performs. It is never shown; the
// component base serves its weak references (asynchronous callbacks check that it still exists).
// So far it keeps the name and the editor; the preset menu and its flows are built on this.
class PresetGUIManager : public juce::Component
{
public:
    PresetGUIManager(const juce::ValueTree& rootTree, const juce::String& menuTitle, const juce::String& extension,
                     const juce::File& presetsFolder, const juce::Identifier& loadEvent,
                     const juce::Identifier& saveEvent);
    ~PresetGUIManager() override;

    // Stores the current preset name and the editor above `clicked` (the anchor of the menu).
    void showPresetMenu(juce::Component* clicked, const juce::String& currentPresetName, const juce::String& tickPath);

    const juce::String& getCurrentName() const noexcept { return currentName; }
    void setCurrentName(const juce::String& name) { currentName = name; }
    PluginEditor* getEditor() const noexcept { return editor; }

private:
    juce::String menuTitle;
    juce::String currentName;
    juce::File presetsFolder;
    std::function<void(juce::String)> loadRequest;
    std::function<void(juce::String)> saveRequest;
    PluginEditor* editor = nullptr;
    juce::ValueTree rootTree;
    std::vector<juce::String> extensions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetGUIManager)
};

} // namespace dvfx
