// The built plug-in's state as a host stores and restores it.

#include "plugin/PluginTestSupport.h"

namespace
{

// Carries one changed setting from a first instance to a second through the saved bytes alone,
// then checks both the restored value and that saving again gives the same bytes.
TEST(BuiltPluginState, AHostRestoresWhatItSaved)
{
    auto first = fwtest::loadBuiltPlugin();
    ASSERT_NE(first, nullptr);
    const int bypassIndex = first->findParameter("Bypass");
    ASSERT_GE(bypassIndex, 0);
    auto* bypass = first->getInstance()->getParameters()[bypassIndex];
    bypass->beginChangeGesture();
    bypass->setValueNotifyingHost(1.0f);
    bypass->endChangeGesture();
    fwhost::PluginHost::pumpMessages(300); // the plug-in's timer takes the change into its data

    juce::MemoryBlock saved;
    first->getInstance()->getStateInformation(saved);
    ASSERT_GT(saved.getSize(), 0u);

    auto second = fwtest::loadBuiltPlugin();
    ASSERT_NE(second, nullptr);
    second->getInstance()->setStateInformation(saved.getData(), (int) saved.getSize());
    // The pump lets the second instance's message-thread work run before its parameter and state
    // are read.
    fwhost::PluginHost::pumpMessages(300);

    EXPECT_EQ(second->getInstance()->getParameters()[bypassIndex]->getValue(), 1.0f);
    juce::MemoryBlock again;
    second->getInstance()->getStateInformation(again);
    // Compares whole blocks, so a setting that is dropped, added or written differently on restore
    // fails here even though Bypass came back right.
    EXPECT_EQ(again, saved);
}

// Every property of `a` that `b` lacks or holds with another value, as "path.property" texts.
void collectDifferences(const juce::ValueTree& a, const juce::ValueTree& b, const juce::String& path, juce::StringArray& out)
{
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName(i);
        if (! b.hasProperty(name) || a.getProperty(name) != b.getProperty(name))
            out.add(path + "." + name.toString() + ": " + a.getProperty(name).toString() + " / "
                    + b.getProperty(name, "(none)").toString());
    }
    // Children are paired by position. Where `b` has fewer, getChild() gives an invalid tree, so
    // each property below that point is reported with "(none)". Extra children of `b` go unseen,
    // which is why the caller also runs the comparison the other way round.
    for (int i = 0; i < a.getNumChildren(); ++i)
        collectDifferences(a.getChild(i), b.getChild(i), path + "/" + a.getChild(i).getType().toString() + juce::String(i), out);
}

TEST(BuiltPluginState, ANewInstanceAndTheInitPresetItWritesAgree)
{
    // Both overrides must exist before the plug-in loads, as loading is what writes the Init
    // preset checked below.
    const fwtest::SettingsFileOverride freshSettings; // a first run: no Init preset written yet
    const fwtest::DataFolderOverride data;
    ASSERT_TRUE(data.presets().createDirectory());
    auto host = fwtest::loadBuiltPlugin();
    ASSERT_NE(host, nullptr);
    const auto initFile = data.presets().getChildFile("Init.fwrppreset");
    ASSERT_TRUE(initFile.existsAsFile());

    juce::MemoryBlock init;
    ASSERT_TRUE(initFile.loadFileAsData(init));
    const auto preset = fwtest::chunkTree(init);
    const auto instance = fwtest::chunkTree(host->getPluginChunk());
    ASSERT_TRUE(preset.isValid() && instance.isValid());
    juce::StringArray differences;
    collectDifferences(preset, instance, "", differences);
    // The second pass, with the trees swapped, finds properties only the instance has; a value
    // that merely differs is listed twice.
    collectDifferences(instance, preset, "", differences);
    EXPECT_TRUE(differences.isEmpty()) << differences.joinIntoString("\n");
}

} // namespace
