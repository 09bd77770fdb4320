#include "dvfx/core/GlobalSettings.h"

#include "dvfx/core/CoreIdentifiers.h"
#include "dvfx/platform/AppDataFolder.h"

namespace dvfx
{

std::unique_ptr<juce::PropertiesFile> GlobalSettings::settingsFile;
std::atomic<int> GlobalSettings::instanceCount { 0 };

namespace
{
juce::PropertiesFile::Options settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Fenwarp";
    options.filenameSuffix = "settings";
    options.folderName = "Dovetronic/Fenwarp";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

// False for a file that exists with content that is not a properties file the system can read:
// it would start with defaults and write them over the user's file, so the caller keeps a copy.
bool isReadableSettingsFile(const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() == 0)
        return true;
    const auto xml = juce::parseXML(file);
    return xml != nullptr && xml->hasTagName("PROPERTIES");
}

void keepCopyOfUnusableFile(const juce::File& file)
{
    if (isReadableSettingsFile(file))
        return;
    juce::MemoryBlock original;
    if (! file.loadFileAsData(original))
        return;

    // A copy of the same content from an earlier start is enough.
    const auto first = file.getSiblingFile(file.getFileName() + ".unreadable");
    for (const auto& entry : juce::RangedDirectoryIterator(file.getParentDirectory(), false, first.getFileName() + "*",
                                                           juce::File::findFiles))
    {
        juce::MemoryBlock existing;
        if (entry.getFile().loadFileAsData(existing) && existing == original)
            return;
    }
    file.copyFileTo(GlobalSettings::getUnreadableCopyLocation(file));
}
} // namespace

juce::File GlobalSettings::getUnreadableCopyLocation(const juce::File& settings)
{
    const auto first = settings.getSiblingFile(settings.getFileName() + ".unreadable");
    if (! first.exists())
        return first;
    for (int i = 2;; ++i)
        if (const auto next = settings.getSiblingFile(first.getFileName() + " (" + juce::String(i) + ")"); ! next.exists())
            return next;
}

juce::PropertiesFile& GlobalSettings::getSettingsFile()
{
    if (settingsFile == nullptr)
    {
        auto options = settingsFileOptions();
        const auto location = platform::getSettingsFileLocation();

        // Without an application-data folder there is nowhere sensible to keep the file: the
        // settings then live in memory only instead of being written next to the root folder.
        if (location == juce::File())
            options.doNotSave = true;
        else
            keepCopyOfUnusableFile(location);

        settingsFile = std::make_unique<juce::PropertiesFile>(location, options);
    }
    return *settingsFile;
}

GlobalSettings::GlobalSettings(juce::ValueTree root)
{
    const juce::MessageManagerLock lock;

    ++instanceCount;
    tree = root.getChildWithName(coreids::globalParams);

    auto& file = getSettingsFile();
    tree.addListener(this);
    file.addChangeListener(this);
    copyFileIntoTree();
}

GlobalSettings::~GlobalSettings()
{
    const juce::MessageManagerLock lock;

    if (settingsFile != nullptr)
        settingsFile->removeChangeListener(this);
    tree.removeListener(this);

    // The last mirror closes the file; the file object writes pending changes when deleted.
    if (--instanceCount == 0)
        settingsFile.reset();
}

void GlobalSettings::changeListenerCallback(juce::ChangeBroadcaster*)
{
    copyFileIntoTree();
}

void GlobalSettings::copyFileIntoTree()
{
    if (! tree.isValid() || settingsFile == nullptr)
        return;

    juce::StringPairArray values;
    {
        const juce::ScopedLock sl(settingsFile->getLock());
        values = settingsFile->getAllProperties();
    }

    const auto& keys = values.getAllKeys();
    const auto& texts = values.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
    {
        if (keys[i].isEmpty())
            continue;
        tree.setProperty(juce::Identifier(keys[i]), texts[i], nullptr);
    }
}

void GlobalSettings::valueTreePropertyChanged(juce::ValueTree& changedTree, const juce::Identifier& property)
{
    if (changedTree != tree || settingsFile == nullptr)
        return;

    const auto text = changedTree.getProperty(property).toString();
    const auto key = property.toString();
    if (settingsFile->getValue(key) != text)
        settingsFile->setValue(key, text);
}

} // namespace dvfx
