#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace dvfx
{

class PluginEditor;

// The editor-side controller of preset files, owned by the editor base. It shows the preset menu
// (every preset file below the presets folder, one sub-menu per folder down to six levels, then
// the commands), runs the chosen entry, leads through saving the current state under a typed name
// (text-entry dialog, then an overwrite question when the file exists) and offers import and
// export through the system's file dialog.
//
// It never writes a preset file itself: loads and writes are requests appended to "guievents"
// (a child of the load or the save event type with "filepath" = the full path), which the
// processor performs at once (writes) or in its timer pass (loads). Before asking for a load it
// checks that the file holds a state of this product; a write's outcome is read back from the
// request ("succeeded"). Every failure is reported in an alert window; "progname" takes a saved
// name only once its file was written. Names are confined to the presets folder (see
// resolvePresetName).
//
// It is never shown; the component base serves its weak references: every asynchronous step
// (menu result, dialogs, questions) does nothing once the manager is gone. Message thread only.
class PresetGUIManager : public juce::Component
{
public:
    // Ids of the menu's items; preset files follow from firstPresetItemId in menu order.
    enum MenuItemIds
    {
        saveItemId = 1,
        importItemId = 2,
        exportItemId = 3,
        manageItemId = 9,
        firstPresetItemId = 1024
    };

    // Posts a request for the full path of a file; true when the processor reported no failure.
    using Request = std::function<bool(const juce::String& path)>;

    PresetGUIManager(const juce::ValueTree& rootTree, const juce::String& menuTitle, const juce::String& extension,
                     const juce::File& presetsFolder, const juce::Identifier& loadEvent,
                     const juce::Identifier& saveEvent);
    ~PresetGUIManager() override;

    // Stores the name (the save dialog's initial text) and the editor above `clicked`, then shows
    // the menu asynchronously below or above `clicked`, or the whole preset bar when `clicked`
    // lies in one, at least as wide as that area. Entries whose full path equals `tickPath` are
    // ticked. The chosen entry runs through presetMenuAction.
    void showPresetMenu(juce::Component* clicked, const juce::String& currentPresetName, const juce::String& tickPath);

    // The menu showPresetMenu shows, with the map from item ids to files rebuilt for it.
    juce::PopupMenu createPresetMenu(const juce::String& tickPath);

    // Runs a menu entry by id; ids of no entry of the last menu do nothing.
    void presetMenuAction(const int& id);

    // Asks for a name (initially `name`) and saves the current state as that preset.
    void saveCurrentProgramFlow(juce::UndoManager* undoManager, const juce::String& name);

    // Asks the processor to load a preset file: true when the file exists, has the preset
    // extension or none, and holds a state of this product; otherwise false and nothing happens.
    bool loadPresetFile(const juce::String& path);

    // What the import and export dialogs do with the file chosen in them (also with an alert
    // when it fails).
    void importChosenFile(const juce::File& file);
    void exportChosenFile(const juce::File& file);

    // "*." and the first extension ("*" without one); the list adds ";*." and each further one.
    juce::String getWildcard() const;
    juce::String getWildcardList() const;

    const juce::String& getCurrentName() const noexcept { return currentName; }
    void setCurrentName(const juce::String& name) { currentName = name; }
    PluginEditor* getEditor() const noexcept { return editor; }
    const juce::File& getPresetsFolder() const noexcept { return presetsFolder; }

private:
    void addFolderToMenu(juce::PopupMenu& menu, const juce::File& folder, const juce::String& tickPath, int depth);
    void saveUnderName(const juce::String& name, juce::UndoManager* undoManager);
    void writePreset(const juce::File& target, const juce::String& name, juce::UndoManager* undoManager);
    void writeExport(const juce::File& target);
    void showImportDialog();
    void showExportDialog();
    void showFolder();
    bool hasRegisteredExtension(const juce::File& file) const;
    // An alert with a warning icon and "OK"; a question with " OK " and "Cancel" whose `onOk` runs
    // only when the manager still exists. Both asynchronous, over the editor.
    void showFailure(const juce::String& title, const juce::String& message);
    void askToReplace(const juce::String& title, const juce::String& message, std::function<void()> onOk);

    juce::String menuTitle;
    juce::String currentName;
    juce::File presetsFolder;
    Request loadRequest;
    Request saveRequest;
    PluginEditor* editor = nullptr;
    juce::ValueTree rootTree;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::map<int, juce::String> menuIdToPath;
    std::vector<juce::String> extensions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetGUIManager)
};

} // namespace dvfx
