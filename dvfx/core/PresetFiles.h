#pragma once

#include <juce_core/juce_core.h>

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

// The file a preset name refers to inside the presets folder ("\" or "/" between folder levels),
// with the preset extension in place of any extension. Empty when the name resolves to a place
// outside the presets folder or there is no presets folder.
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

// Writes `data` to `file` through a hidden temporary file next to it that is then moved into
// place, so that a failed write leaves any old file as it was. True on success.
bool writeFileReplacing(const juce::File& file, const juce::MemoryBlock& data);

} // namespace dvfx
