#include "dvfx/core/PresetFiles.h"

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
        const auto relative = file.withFileExtension({}).getRelativePathFrom(presetsFolder);
        return relative.replaceCharacter(juce::File::getSeparatorChar(), '\\');
    }
    return file.getFileNameWithoutExtension();
}

juce::File resolvePresetName(const juce::String& presetName, const juce::File& presetsFolder)
{
    if (presetsFolder == juce::File() || presetName.trim().isEmpty())
        return {};

    const auto relative = presetName.replaceCharacter('\\', '/');
    if (juce::File::isAbsolutePath(relative) || relative.startsWithChar('/') || relative.startsWithChar('~'))
        return {};

    const auto file = presetsFolder.getChildFile(relative).withFileExtension(presetFileExtension);
    if (! file.isAChildOf(presetsFolder))
        return {};
    return file;
}

int PresetFileComparator::compareElements(const juce::File& a, const juce::File& b)
{
    const int byName = a.getFileNameWithoutExtension().compareNatural(b.getFileNameWithoutExtension(), false);
    if (byName != 0)
        return byName;
    return a.getFileExtension().compareNatural(b.getFileExtension(), false);
}

juce::Array<juce::File> listPresetFiles(const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;

    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
        if (hasPresetExtension(entry.getFile()))
            files.add(entry.getFile());

    PresetFileComparator comparator;
    files.sort(comparator);
    return files;
}

bool writeFileReplacing(const juce::File& file, const juce::MemoryBlock& data)
{
    if (file == juce::File() || file.isDirectory())
        return false;
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::TemporaryFile temporary(file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (! out.openedOk() || ! out.write(data.getData(), data.getSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace dvfx
