#include "dvfx/core/GlobalSettings.h"

#include "dvfx/platform/AppDataFolder.h"

namespace dvfx
{

std::unique_ptr<juce::PropertiesFile> GlobalSettings::settingsFile;
std::atomic<int> GlobalSettings::instanceCount { 0 };

namespace
{
const juce::Identifier globalParamsId { "globalparams" };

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
} // namespace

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

        settingsFile = std::make_unique<juce::PropertiesFile>(location, options);
    }
    return *settingsFile;
}

GlobalSettings::GlobalSettings(juce::ValueTree root)
{
    const juce::MessageManagerLock lock;

    ++instanceCount;
    tree = root.getChildWithName(globalParamsId);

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
