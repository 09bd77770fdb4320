#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace dvfx
{

// Keeps the "globalparams" child of a processor's data tree in step with the per-user settings
// file, which all instances in the process share: the file is copied into the tree at construction
// and whenever the file object changes; every property change of the tree is written to the file.
class GlobalSettings : public juce::ChangeListener, public juce::ValueTree::Listener
{
public:
    // `root` is the processor's root tree; its "globalparams" child is mirrored.
    explicit GlobalSettings(juce::ValueTree root);
    ~GlobalSettings() override;

    // The process-wide settings file, created (and read) on first use. Message thread.
    static juce::PropertiesFile& getSettingsFile();

    // Where a settings file that is not a readable properties file is copied, once, before the
    // system writes its defaults over it: the first free name of "Fenwarp.settings.unreadable",
    // "Fenwarp.settings.unreadable (2)", ...
    static juce::File getUnreadableCopyLocation(const juce::File& settings);

    // The number of live mirrors in the process.
    static int getInstanceCount() noexcept { return instanceCount.load(); }

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged(juce::ValueTree& changedTree, const juce::Identifier& property) override;

    juce::ValueTree tree;

private:
    void copyFileIntoTree();

    static std::unique_ptr<juce::PropertiesFile> settingsFile;
    static std::atomic<int> instanceCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GlobalSettings)
};

} // namespace dvfx
