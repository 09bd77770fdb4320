/*
 * Locates the per-user data folder and the presets folder inside it, maps preset files to names
 * and back, lists them in menu order, posts preset requests to the processor's tree and writes
 * files by replacement. The folder lookups build on one another and report failure as an empty
 * juce::File, so callers test for that before they build a path. Nothing is cached: a lookup may
 * touch the disk and create folders.
 */
#include "dvfx/core/PresetFiles.h"

#include "dvfx/core/CoreIdentifiers.h"
#include "dvfx/platform/AppDataFolder.h"
#include "dvfx/platform/DataPathOverride.h"

namespace dvfx
{

juce::File getDataFolder()
{
    auto folder = platform::getProductAppDataFolder();

    const auto overrideText = platform::readDataPathOverride().trim();
    if (overrideText.isNotEmpty())
    {
        const auto candidate = juce::File::isAbsolutePath(overrideText)
                                   ? juce::File(overrideText)
                                   : juce::File::getCurrentWorkingDirectory().getChildFile(overrideText);
        if (candidate.isDirectory())
            folder = candidate;
    }

    // Without an application-data folder there is no data folder: nothing is created at the
    // file-system root or in the current folder instead.
    if (folder == juce::File())
        return {};
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return {};
    return folder.isDirectory() ? folder : juce::File();
}

juce::File getDataSubfolder(const juce::String& name)
{
    const auto data = getDataFolder();
    // An empty name is turned away because getChildFile would give the data folder itself for it.
    if (data == juce::File() || name.isEmpty())
        return {};
    auto folder = data.getChildFile(name);
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return {};
    return folder.isDirectory() ? folder : juce::File();
}

juce::File getPresetsFolder()
{
    return getDataSubfolder("Presets");
}

bool hasPresetExtension(const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase(presetFileExtension);
}

juce::File getInitPresetFile()
{
    const auto presets = getPresetsFolder();
    if (presets == juce::File())
        return {};
    return presets.getChildFile(juce::String("Init") + presetFileExtension);
}

juce::String getPresetName(const juce::File& file, const juce::File& presetsFolder)
{
    if (presetsFolder != juce::File() && file.isAChildOf(presetsFolder))
    {
        // Strips the last extension alone: Bass/Warm.Lead.fwrppreset gives Bass\Warm.Lead, which
        // resolvePresetName turns back into the same file.
        const auto relative = file.withFileExtension({}).getRelativePathFrom(presetsFolder);
        return relative.replaceCharacter(juce::File::getSeparatorChar(), '\\');
    }
    return file.getFileNameWithoutExtension();
}

juce::File resolvePresetName(const juce::String& presetName, const juce::File& presetsFolder)
{
    if (presetsFolder == juce::File())
        return {};

    const auto relative = presetName.replaceCharacter('\\', '/');
    // getChildFile would take an absolute path as it stands and leave the presets folder. A
    // leading "\" is "/" by now, so one test covers both.
    if (juce::File::isAbsolutePath(relative) || relative.startsWithChar('/') || relative.startsWithChar('~'))
        return {};

    // Every part names a file or folder of its own: none is empty, and none of only dots and
    // spaces, which would step out of a folder or name one that the file system treats oddly.
    int parts = 0;
    // Counts the separators, as the break skips the last increment: "Bass/Warm" ends with parts at
    // 1, its one folder level. containsOnly is true for an empty text, so "Bass//Warm" and "Bass/"
    // are refused too.
    for (int start = 0;; ++parts)
    {
        const int end = relative.indexOfChar(start, '/');
        const auto part = relative.substring(start, end < 0 ? relative.length() : end);
        if (part.containsOnly(". "))
            return {};
        if (end < 0)
            break;
        start = end + 1;
    }
    if (parts > maxPresetFolderDepth)
        return {};

    auto file = presetsFolder.getChildFile(relative);
    // Appended to the whole file name, since withFileExtension would turn Warm.Lead into
    // Warm.fwrppreset.
    if (! hasPresetExtension(file))
        file = file.getSiblingFile(file.getFileName() + presetFileExtension);
    if (! file.isAChildOf(presetsFolder))
        return {};
    return file;
}

int PresetFileComparator::compareElements(const juce::File& a, const juce::File& b)
{
    const int byName = a.getFileNameWithoutExtension().compareNatural(b.getFileNameWithoutExtension(), false);
    if (byName != 0)
        return byName;
    // Reached by folders too, where a dot in the name starts an extension: Pads.a comes before
    // Pads.b.
    return a.getFileExtension().compareNatural(b.getFileExtension(), false);
}

juce::Array<juce::File> listPresetFiles(const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;

    // The extension is checked here and not by wildcard, whose match heeds letter case on systems
    // where file names do.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
        if (hasPresetExtension(entry.getFile()))
            files.add(entry.getFile());

    PresetFileComparator comparator;
    files.sort(comparator);
    return files;
}

juce::Array<juce::File> listPresetSubfolders(const juce::File& folder)
{
    juce::Array<juce::File> folders;
    if (! folder.isDirectory())
        return folders;

    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findDirectories))
        folders.add(entry.getFile());

    PresetFileComparator comparator;
    folders.sort(comparator);
    return folders;
}

namespace
{
// The whole recursion shares one array, so the entry limit holds for the total and not per folder.
// A folder at depth 6 still lists its own files; its subfolders come in at 7 and return at once.
void collectPresetFilesInto(const juce::File& folder, int depth, juce::Array<juce::File>& files)
{
    if (files.size() >= maxPresetListEntries || depth > maxPresetFolderDepth)
        return;
    for (const auto& subfolder : listPresetSubfolders(folder))
        collectPresetFilesInto(subfolder, depth + 1, files);
    for (const auto& file : listPresetFiles(folder))
        if (files.size() < maxPresetListEntries)
            files.add(file);
}
} // namespace

juce::Array<juce::File> collectPresetFiles(const juce::File& folder, int depth)
{
    juce::Array<juce::File> files;
    collectPresetFilesInto(folder, depth, files);
    return files;
}

juce::ValueTree postPresetRequest(const juce::ValueTree& root, const juce::Identifier& type, const juce::String& path)
{
    auto events = root.getChildWithName(coreids::guiEvents);
    if (! events.isValid())
        return {};
    juce::ValueTree event(type);
    // Set before the append, because the tree's listeners run inside appendChild and need the path
    // by then. The returned event shares its data with the appended child, so the caller sees the
    // handler's answer.
    event.setProperty(coreids::filePath, path, nullptr);
    events.appendChild(event, nullptr);
    return event;
}

bool writeFileReplacing(const juce::File& file, const juce::MemoryBlock& data)
{
    if (file == juce::File() || file.isDirectory())
        return false;
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::TemporaryFile temporary(file, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the move, which Windows can refuse for an open
        // file. On an early return the TemporaryFile destructor deletes the partial file.
        juce::FileOutputStream out(temporary.getFile());
        if (! out.openedOk() || ! out.write(data.getData(), data.getSize()))
            return false;
        // Flushed before the status is read, as buffered data may fail when it reaches the disk.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace dvfx
