/*
 * Turns menu choices and chosen files into load and save requests on the plugin's tree. Building a
 * menu scans the presets folder and fills a map from item ids to paths; the chosen id is later
 * looked up in that map, so each build replaces the ids of the one before. Menu loading and
 * importing share one check of path, extension and contents before the request goes out. Saving
 * and exporting share the write request, but find their target differently and record different
 * things in the tree afterwards. Dialogs return at once and continue in callbacks.
 */
#include "product/editor/PresetGUIManager.h"

#include "dvfx/core/CoreIdentifiers.h"
#include "dvfx/core/PluginProcessor.h"
#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/PluginEditor.h"
#include "dvfx/platform/NativeTextDialog.h"
#include "dvfx/platform/ShellOpen.h"
#include "product/definitions/Identifiers.h"
#include "product/editor/PresetSection.h"

namespace dvfx
{

namespace
{
juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}

juce::MessageBoxOptions alertOptions(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                     juce::Component* associated)
{
    return juce::MessageBoxOptions().withIconType(icon).withTitle(title).withMessage(message).withAssociatedComponent(associated);
}
} // namespace

PresetGUIManager::PresetGUIManager(const juce::ValueTree& root, const juce::String& title, const juce::String& extension,
                                   const juce::File& folder, const juce::Identifier& loadEvent,
                                   const juce::Identifier& saveEvent)
    : menuTitle(title), presetsFolder(folder), rootTree(root)
{
    // Extensions are kept without their dot, so ".abc" and "abc" register the same; getWildcard
    // puts the dot back. exportChosenFile takes the first entry without checking, so the list must
    // never become empty.
    extensions.push_back(extension.trimCharactersAtStart("."));

    // A load is only queued by the processor; a write reports its outcome in the event.
    loadRequest = [this, loadEvent](const juce::String& path) {
        // True here means only that the request was posted, not that the preset has been loaded.
        return postPresetRequest(rootTree, loadEvent, path).isValid();
    };
    saveRequest = [this, saveEvent](const juce::String& path) {
        // A request that comes back without the outcome property counts as a failed write.
        return (bool) postPresetRequest(rootTree, saveEvent, path).getProperty(coreids::succeeded, false);
    };
}

PresetGUIManager::~PresetGUIManager() = default;

//==================================================================================================
// The menu

void PresetGUIManager::showPresetMenu(juce::Component* clicked, const juce::String& currentPresetName,
                                      const juce::String& tickPath)
{
    // The name and the editor are kept for the callbacks: the save command starts from them after
    // the menu has closed, and the alerts are placed over the editor.
    currentName = currentPresetName;
    // The search begins with the clicked component itself and goes up through its parents to the
    // first editor. Without one the pointer stays null, which the later steps allow for: saving is
    // then not undoable and alerts have no associated component.
    editor = nullptr;
    for (auto* c = clicked; c != nullptr && editor == nullptr; c = c->getParentComponent())
        editor = dynamic_cast<PluginEditor*>(c);

    // The menu is built before the null check, so a call without a component still refreshes the
    // id map and presetMenuAction can be used with it.
    auto menu = createPresetMenu(tickPath);
    if (clicked == nullptr)
        return;

    // Below (or above) the whole preset bar when the click was inside one, at least as wide.
    juce::Component* area = clicked;
    if (auto* bar = clicked->findParentComponentOfClass<PresetSection>())
        area = bar;
    const auto screenArea = area->getScreenBounds();
    // The screen area is converted back to the clicked component's own coordinates, so that a
    // scaled editor does not yield a width measured in another unit.
    const int minimumWidth = clicked->getLocalArea(nullptr, screenArea).getWidth();

    const juce::Component::SafePointer<PresetGUIManager> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(clicked)
                           .withTargetScreenArea(screenArea)
                           .withMinimumWidth(minimumWidth)
                           .withMaximumNumColumns(1),
                       [safe](int result) {
                           // A result of 0 means that the menu was dismissed without a choice.
                           if (safe != nullptr && result != 0)
                               safe->presetMenuAction(result);
                       });
}

juce::PopupMenu PresetGUIManager::createPresetMenu(const juce::String& tickPath)
{
    juce::PopupMenu menu;
    if (menuTitle.isNotEmpty())
        menu.addSectionHeader(menuTitle);

    // The map has to be empty before the scan, because each new id is derived from its current
    // size.
    menuIdToPath.clear();
    addFolderToMenu(menu, presetsFolder, tickPath, 0);

    menu.addSeparator();
    // The command ids 1, 2, 3 and 9 stay below firstPresetItemId (1024), which is how
    // presetMenuAction tells commands from preset files. A new command needs an id below that
    // limit too.
    menu.addItem(saveItemId, "save current preset..");
    menu.addItem(importItemId, "import preset..");
    menu.addItem(exportItemId, "export current preset..");
    menu.addItem(manageItemId, "manage presets in " + platform::getFileManagerName() + "..");
    return menu;
}

void PresetGUIManager::addFolderToMenu(juce::PopupMenu& menu, const juce::File& folder, const juce::String& tickPath,
                                       int depth)
{
    // The map is shared by the whole recursion, so the entry limit holds for the complete menu and
    // not per folder. The presets folder has depth 0, and a folder at exactly maxPresetFolderDepth
    // is still listed.
    if ((int) menuIdToPath.size() >= maxPresetListEntries || depth > maxPresetFolderDepth)
        return;

    // Subfolders come before the files of their parent, and each is scanned completely before the
    // next one, so ids follow the order in which the entries appear.
    for (const auto& subfolder : listPresetSubfolders(folder))
    {
        juce::PopupMenu subMenu;
        addFolderToMenu(subMenu, subfolder, tickPath, depth + 1);
        // Folders without preset files anywhere below them are left out.
        if (subMenu.getNumItems() > 0)
            menu.addSubMenu(subfolder.getFileNameWithoutExtension(), subMenu);
    }

    for (const auto& file : listPresetFiles(folder))
    {
        // The limit is tested again for each file because this loop itself makes the map grow.
        if (! hasRegisteredExtension(file) || (int) menuIdToPath.size() >= maxPresetListEntries)
            continue;
        // Ids run on without gaps: if the subfolders took 1024 and 1025, the map holds two entries
        // and the first file here gets 1024 + 2 = 1026.
        const int id = firstPresetItemId + (int) menuIdToPath.size();
        const auto path = file.getFullPathName();
        // The tick needs an exact match of the full path, including upper and lower case.
        menu.addItem(id, file.getFileNameWithoutExtension(), true, path == tickPath);
        menuIdToPath[id] = path;
    }
}

void PresetGUIManager::presetMenuAction(const int& id)
{
    if (id >= firstPresetItemId)
    {
        const auto entry = menuIdToPath.find(id);
        // An id that the latest scan did not assign is ignored without an alert.
        if (entry == menuIdToPath.end())
            return;
        if (! loadPresetFile(entry->second))
            showFailure("Preset not loaded", "The preset file " + quoted(entry->second)
                                                 + " could not be loaded: it no longer exists, cannot be read or "
                                                   "holds no Fenwarp preset.");
        return;
    }

    switch (id)
    {
        case saveItemId:
            // With an editor, the save becomes part of its undo history; without one, the null
            // manager makes the tree changes direct.
            saveCurrentProgramFlow(editor != nullptr ? &editor->getUndoManager() : nullptr, currentName);
            break;
        case importItemId: showImportDialog(); break;
        case exportItemId: showExportDialog(); break;
        case manageItemId: showFolder(); break;
        default: break;
    }
}

//==================================================================================================
// Loading and importing

bool PresetGUIManager::hasRegisteredExtension(const juce::File& file) const
{
    // The file's extension arrives with its dot and is compared without it and regardless of case,
    // so "Lead.ABC" matches a registered "abc". A file without an extension does not match a
    // non-empty one.
    const auto extension = file.getFileExtension().trimCharactersAtStart(".");
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const juce::String& e) { return e.equalsIgnoreCase(extension); });
}

// The checks go from cheap to costly: path, existence, extension, then reading and parsing the
// whole file. The request is posted only after all have passed, and showing a failure is left to
// the caller.
bool PresetGUIManager::loadPresetFile(const juce::String& path)
{
    // juce::File expects an absolute path, so empty and relative ones are turned away before a
    // File is made from them.
    if (path.isEmpty() || ! juce::File::isAbsolutePath(path))
        return false;
    const juce::File file(path);
    if (! file.existsAsFile() || (file.getFileExtension().isNotEmpty() && ! hasRegisteredExtension(file)))
        return false;

    // The processor loads in its timer pass and could not tell the user: a file that holds no
    // state of this product is refused here.
    juce::MemoryBlock data;
    // The parse runs only when reading succeeded, because the || stops at the first failure.
    if (! file.loadFileAsData(data)
        || ! PluginProcessor::isOwnState(PluginProcessor::parseStateChunk(data.getData(), (int) data.getSize())))
        return false;

    return loadRequest && loadRequest(file.getFullPathName());
}

void PresetGUIManager::importChosenFile(const juce::File& file)
{
    // For the message, substring(1) drops the asterisk of the wildcard: "*.abc" becomes ".abc".
    if (! loadPresetFile(file.getFullPathName()))
        showFailure("Preset not imported", "The file " + quoted(file.getFullPathName())
                                               + " could not be imported: it cannot be read, does not end with "
                                               + getWildcard().substring(1) + " or holds no Fenwarp preset.");
}

void PresetGUIManager::showImportDialog()
{
    // The chooser is a member because it must outlive this method: launchAsync returns at once,
    // and destroying the chooser would end the dialog. Starting another dialog replaces the
    // previous chooser.
    fileChooser = std::make_unique<juce::FileChooser>("Import a preset file (" + getWildcardList() + ")", juce::File(),
                                                      getWildcardList(), true);
    const juce::Component::SafePointer<PresetGUIManager> safe(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [safe](const juce::FileChooser& chooser) {
                                 const auto results = chooser.getResults();
                                 // A cancelled dialog delivers no results, so only exactly one
                                 // chosen file is acted on.
                                 if (safe != nullptr && results.size() == 1)
                                     safe->importChosenFile(results[0]);
                             });
}

//==================================================================================================
// Exporting

void PresetGUIManager::showExportDialog()
{
    const auto name = rootTree.getChildWithName(ids::params).getProperty(ids::progname).toString();
    // The preset name may contain subfolders with either kind of separator; only its last part is
    // suggested as file name. For "Bass/Deep" the last separator is at 4 and the name starts at 5,
    // "Deep". Without a separator the index is -1 and the whole name is used.
    const int lastSeparator = juce::jmax(name.lastIndexOfChar('/'), name.lastIndexOfChar('\\'));
    const auto fileName = name.substring(lastSeparator + 1);

    const auto lastFolder = rootTree.getChildWithName(ids::globalparams).getProperty(ids::lastexportfolder).toString();
    // The folder of the last export is used only when it is stored as an absolute path; before a
    // first export the property is empty and the documents folder takes its place.
    const auto folder = juce::File::isAbsolutePath(lastFolder)
                            ? juce::File(lastFolder)
                            : juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    const auto initial = folder == juce::File() || fileName.isEmpty() ? folder : folder.getChildFile(fileName);

    // Only the first extension is offered, since that is the one exportChosenFile appends; the
    // import dialog lists them all.
    fileChooser = std::make_unique<juce::FileChooser>("Export current preset to disk.", initial, getWildcard(), true);
    const juce::Component::SafePointer<PresetGUIManager> safe(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting,
                             [safe](const juce::FileChooser& chooser) {
                                 const auto results = chooser.getResults();
                                 if (safe != nullptr && results.size() == 1)
                                     safe->exportChosenFile(results[0]);
                             });
}

void PresetGUIManager::exportChosenFile(const juce::File& file)
{
    // The file always carries the preset extension, so that the menu and the import find it. A
    // name that gets it appended was not checked by the dialog's overwrite warning: ask here.
    const auto target = hasRegisteredExtension(file) ? file : file.getSiblingFile(file.getFileName() + "." + extensions.front());
    // "Lead" becomes "Lead.abc", a different file from the one the dialog asked about. If the
    // chosen name already had the extension, both are equal and a second question would be
    // redundant.
    if (target != file && target.exists())
        askToReplace("Replace existing file?",
                     quoted(target.getFileName()) + " already exists in " + quoted(target.getParentDirectory().getFullPathName())
                         + ". Do you want to overwrite the file?",
                     [this, target] { writeExport(target); });
    else
        writeExport(target);
}

void PresetGUIManager::writeExport(const juce::File& target)
{
    if (! saveRequest || ! saveRequest(target.getFullPathName()))
        showFailure("Preset not exported", "The file " + quoted(target.getFullPathName()) + " could not be written.");
    // The folder is remembered after either outcome. The null undo manager keeps this setting out
    // of the undo history. Setting it on the temporary works because a ValueTree is a reference to
    // shared data.
    rootTree.getChildWithName(ids::globalparams)
        .setProperty(ids::lastexportfolder, target.getParentDirectory().getFullPathName(), nullptr);
}

//==================================================================================================
// Saving under a name

void PresetGUIManager::saveCurrentProgramFlow(juce::UndoManager* undoManager, const juce::String& name)
{
    const juce::String prompt = "Edit the preset name here. Create preset subfolders by adding path separators (\"Category"
                                + juce::File::getSeparatorString() + "Presetname\").";
    const juce::Component::SafePointer<PresetGUIManager> safe(this);
    showNativeTextDialog("Add preset to menu.", prompt.toStdString(), name.toStdString(), editor,
                         [safe, undoManager](int cancelled, std::string text) {
                             // The dialog exchanges UTF-8 text, so the name is decoded with its
                             // explicit byte length. Any value of cancelled other than 0 ends the
                             // flow without saving.
                             if (cancelled == 0 && safe != nullptr)
                                 safe->saveUnderName(juce::String::fromUTF8(text.data(), (int) text.size()), undoManager);
                         });
}

// The name is turned into a file below the presets folder first; only a valid target that already
// exists leads to a question, and both routes end in writePreset.
void PresetGUIManager::saveUnderName(const juce::String& name, juce::UndoManager* undoManager)
{
    if (presetsFolder == juce::File())
    {
        showFailure("Preset not saved", "There is no presets folder to save the preset in.");
        return;
    }

    const auto target = resolvePresetName(name, presetsFolder);
    // An empty File is how resolvePresetName reports a name it refuses.
    if (target == juce::File())
    {
        showFailure("Invalid preset name",
                    quoted(name) + " is no preset name. A name must not be empty, must not be a path outside the presets "
                                   "folder, may not have parts of only dots or spaces and may use at most "
                        + juce::String(maxPresetFolderDepth) + " subfolder levels.");
        return;
    }

    if (! target.exists())
    {
        writePreset(target, name, undoManager);
        return;
    }

    // Only the file name counts, without extension and regardless of case, so "INIT" gets the
    // special question too.
    const bool init = target.getFileNameWithoutExtension().equalsIgnoreCase("init");
    // The callback may capture this directly, because askToReplace runs it only while the manager
    // still exists.
    askToReplace(init ? "Replace Init preset?" : "Replace existing preset?",
                 init ? "The Init preset gets automatically loaded when new instances of Fenwarp are created. Do you want "
                        "to overwrite the initial settings?"
                      : quoted(name) + " already exists in the presets folder. Do you want to overwrite the file?",
                 [this, target, name, undoManager] { writePreset(target, name, undoManager); });
}

void PresetGUIManager::writePreset(const juce::File& target, const juce::String& name, juce::UndoManager* undoManager)
{
    const auto folder = target.getParentDirectory();
    // The name may contain subfolders that do not exist yet. createDirectory makes the missing
    // parents as well and also succeeds when the folder is already there.
    if (! folder.createDirectory().wasOk())
    {
        showFailure("Preset not saved", "The folder " + quoted(folder.getFullPathName()) + " could not be created.");
        return;
    }
    if (! saveRequest || ! saveRequest(target.getFullPathName()))
    {
        showFailure("Preset not saved", "The preset file " + quoted(target.getFullPathName()) + " could not be written.");
        return;
    }

    // The name is the current preset's only once its file exists. The stamp marks the undo step
    // that holds the save (the undo manager keeps no time of its own for it).
    auto params = rootTree.getChildWithName(ids::params);
    // The name is stored as typed, including its subfolders, so that it can be resolved to the
    // same file again when PresetSection steps through presets.
    params.setProperty(ids::progname, name, undoManager);
    // This must be read after the name was set, since that change may be the transaction's first
    // action. Saving under an unchanged name adds no action; if the transaction is otherwise
    // empty, the stamp becomes 0.
    const bool inTransaction = undoManager != nullptr && undoManager->getNumActionsInCurrentTransaction() > 0;
    params.setProperty(ids::presetundotimestamp, inTransaction ? juce::Time::currentTimeMillis() : (juce::int64) 0,
                       undoManager);
}

//==================================================================================================

void PresetGUIManager::showFolder()
{
    if (! platform::openWithDefaultHandler(presetsFolder))
        showFailure("Presets folder not shown", "The presets folder " + quoted(presetsFolder.getFullPathName())
                                                    + " could not be opened in the " + platform::getFileManagerName()
                                                    + ".");
}

void PresetGUIManager::showFailure(const juce::String& title, const juce::String& message)
{
    // The null callback means that nothing waits for the alert, so the code after a showFailure
    // call runs on at once.
    juce::AlertWindow::showAsync(alertOptions(juce::MessageBoxIconType::WarningIcon, title, message, editor).withButton("OK"),
                                 (juce::ModalComponentManager::Callback*) nullptr);
}

void PresetGUIManager::askToReplace(const juce::String& title, const juce::String& message, std::function<void()> onOk)
{
    const juce::Component::SafePointer<PresetGUIManager> safe(this);
    juce::AlertWindow::showAsync(alertOptions(juce::MessageBoxIconType::QuestionIcon, title, message, editor)
                                     .withButton(" OK ")
                                     .withButton("Cancel"),
                                 [safe, onOk = std::move(onOk)](int result) {
                                     // Only 1, the result of the first button, confirms; any other
                                     // way of closing the question leaves the existing file as it
                                     // is.
                                     if (safe != nullptr && result == 1)
                                         onOk();
                                 });
}

juce::String PresetGUIManager::getWildcard() const
{
    return extensions.empty() ? juce::String("*") : "*." + extensions.front();
}

juce::String PresetGUIManager::getWildcardList() const
{
    auto list = getWildcard();
    // The first extension is already in the list from getWildcard, so the loop starts at 1: "abc"
    // and "xyz" give "*.abc;*.xyz".
    for (size_t i = 1; i < extensions.size(); ++i)
        list += ";*." + extensions[i];
    return list;
}

} // namespace dvfx
