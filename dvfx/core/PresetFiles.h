#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace dvfx
{

// The per-user data folder (Dovetronic/Fenwarp in the application-data folder, or the folder the
// user's "DataPath" override names when that folder exists), created when missing. Empty when it
// cannot be found or created. Computed anew on every call.
juce::File getDataFolder();

// The data folder's child folder of that name, created when missing; empty when that fails.
juce::File getDataSubfolder(const juce::String& name);

// The "Presets" folder of the data folder.
juce::File getPresetsFolder();

// The extension of preset files, and whether a file carries it (any letter case).
inline constexpr const char* presetFileExtension = ".fwrppreset";
bool hasPresetExtension(const juce::File& file);

// The "Init" preset file (empty without a presets folder).
juce::File getInitPresetFile();

// The preset name of a file: its path relative to the presets folder without the extension and
// with "\" between folder levels when it lies inside that folder; its bare name otherwise.
juce::String getPresetName(const juce::File& file, const juce::File& presetsFolder);

// How deep preset folders are listed: the presets folder and this many levels of folders below it.
inline constexpr int maxPresetFolderDepth = 6;
// The most entries a preset list or menu takes.
inline constexpr int maxPresetListEntries = 65536;

// The file a preset name refers to inside the presets folder ("\" or "/" between folder levels),
// with the preset extension appended unless the name already ends with it (so "Warm.Lead" is the
// file "Warm.Lead.fwrppreset"). Empty when there is no presets folder or the name is no place in
// it: an absolute path, a part that is empty or holds only dots and spaces (".." among them), or
// more than maxPresetFolderDepth folder levels.
juce::File resolvePresetName(const juce::String& presetName, const juce::File& presetsFolder);

// The order of preset files in lists and menus: by name without extension, natural and not
// case-sensitive (Preset 2 before Preset 10), then by extension; folders play no part.
class PresetFileComparator
{
public:
    static int compareElements(const juce::File& a, const juce::File& b);
};

// The preset files directly in `folder` (not in subfolders; hidden ones included), sorted.
juce::Array<juce::File> listPresetFiles(const juce::File& folder);

// The folders directly in `folder` (hidden ones included), sorted in the same order.
juce::Array<juce::File> listPresetSubfolders(const juce::File& folder);

// The preset files of `folder` and of its folders in the order of the preset menu: each folder's
// subfolders first (depth first), then its own files. `depth` is the folder's level below the
// presets folder: folders below maxPresetFolderDepth are not entered, so with depth
// maxPresetFolderDepth only the folder's own files are listed. At most maxPresetListEntries.
juce::Array<juce::File> collectPresetFiles(const juce::File& folder, int depth);

// Asks the processor whose root data tree is `root` to act on a preset file: appends a child of
// type `type` ("loadprogram", "exportprogram") with "filepath" = `path` to the root's "guievents"
// child, without undo manager. The processor handles it while it is appended; the returned event
// then carries what the handler wrote into it ("succeeded" of a write). An invalid tree is
// returned, and nothing posted, when the root has no "guievents" child. Message thread only.
juce::ValueTree postPresetRequest(const juce::ValueTree& root, const juce::Identifier& type, const juce::String& path);

// Writes `data` to `file` through a hidden temporary file next to it that is then moved into
// place, so that a failed write leaves any old file as it was. True on success.
bool writeFileReplacing(const juce::File& file, const juce::MemoryBlock& data);

} // namespace dvfx
