// The per-user settings shared by every processor of the process through the settings file.

#include "core/UserFolderSandbox.h"
#include "dvfx/core/GlobalSettings.h"
#include "dvfx/core/NumberFormat.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class GlobalSettingsTest : public ::testing::Test
{
protected:
    // The reference pitch is process-wide: give the tests after this one the default back.
    void TearDown() override
    {
        dvfx::referencePitch = 440.0;
        dvfx::referencePitchLog2 = std::log2(440.0);
    }

    fwtest::UserFolderSandbox sandbox;
};

TEST_F(GlobalSettingsTest, FirstStartWritesEveryDefaultToTreeAndFile)
{
    {
        FenwarpAudioProcessor processor;
        const auto& global = processor.getGlobalParams();

        struct Expected
        {
            const char* key;
            juce::var value;
        };
        const Expected defaults[] = {
            { "tooltips", true },     { "cycleallpresets", false }, { "guiscale", 125.0 }, { "tuning", 440.0 },
            { "guicolorscheme", "bright" }, { "guirate", 30.0 },    { "midich", 0 },       { "hosttimesync", true },
        };
        for (const auto& d : defaults)
        {
            ASSERT_TRUE(global.hasProperty(d.key)) << d.key;
            EXPECT_EQ(global.getProperty(d.key), d.value) << d.key;
        }
        EXPECT_EQ(dvfx::GlobalSettings::getInstanceCount(), 1);
    }

    // The last instance closes the file, which writes what is pending.
    EXPECT_EQ(dvfx::GlobalSettings::getInstanceCount(), 0);
    const auto onDisk = sandbox.readSettings();
    // The eight defaults, and the record that the "Init" preset has been written.
    EXPECT_EQ(onDisk.size(), 9);
    EXPECT_EQ(onDisk["initpresetcreated"].getIntValue(), 1);
    EXPECT_EQ(onDisk["guicolorscheme"], "bright");
    EXPECT_EQ(onDisk["guiscale"].getDoubleValue(), 125.0);
    EXPECT_EQ(onDisk["guirate"].getDoubleValue(), 30.0);
    EXPECT_EQ(onDisk["tooltips"].getIntValue(), 1);
}

TEST_F(GlobalSettingsTest, StoredValuesWinOverDefaultsAndUnknownKeysSurvive)
{
    juce::StringPairArray stored;
    stored.set("guiscale", "150");
    stored.set("tuning", "not a pitch");
    stored.set("somethingnew", "kept");
    sandbox.writeSettings(stored);

    {
        FenwarpAudioProcessor processor;
        const auto& global = processor.getGlobalParams();
        EXPECT_EQ(global.getProperty("guiscale").toString(), "150");
        // An invalid stored value is kept as it is; its users clamp it.
        EXPECT_EQ(global.getProperty("tuning").toString(), "not a pitch");
        EXPECT_EQ(dvfx::referencePitch.load(), 400.0);
        EXPECT_EQ(global.getProperty("somethingnew").toString(), "kept");
        // A missing key gets its default, in the tree and in the file.
        EXPECT_EQ(global.getProperty("guirate"), juce::var(30.0));
        EXPECT_EQ(dvfx::GlobalSettings::getSettingsFile().getValue("guirate").getDoubleValue(), 30.0);
    }

    const auto onDisk = sandbox.readSettings();
    EXPECT_EQ(onDisk["guiscale"], "150");
    EXPECT_EQ(onDisk["somethingnew"], "kept");
    EXPECT_EQ(onDisk["guirate"].getDoubleValue(), 30.0);
}

TEST_F(GlobalSettingsTest, AChangeInOneInstanceReachesTheOtherAndTheFile)
{
    {
        FenwarpAudioProcessor first;
        FenwarpAudioProcessor second;
        EXPECT_EQ(dvfx::GlobalSettings::getInstanceCount(), 2);

        first.getGlobalParams().setProperty("guicolorscheme", "dark", nullptr);
        first.getGlobalParams().setProperty("guiscale", 175.0, nullptr);
        fwtest::pumpMessages();

        EXPECT_EQ(second.getGlobalParams().getProperty("guicolorscheme").toString(), "dark");
        EXPECT_EQ((double) second.getGlobalParams().getProperty("guiscale"), 175.0);
        // The instance that made the change ends up with the file's text as well.
        EXPECT_EQ(first.getGlobalParams().getProperty("guiscale").toString(),
                  second.getGlobalParams().getProperty("guiscale").toString());

        second.getGlobalParams().setProperty("guicolorscheme", "bright", nullptr);
        fwtest::pumpMessages();
        EXPECT_EQ(first.getGlobalParams().getProperty("guicolorscheme").toString(), "bright");
    }

    const auto onDisk = sandbox.readSettings();
    EXPECT_EQ(onDisk["guicolorscheme"], "bright");
    EXPECT_EQ(onDisk["guiscale"].getDoubleValue(), 175.0);
}

TEST_F(GlobalSettingsTest, AnUnreadableFileGivesDefaults)
{
    sandbox.productFolder().createDirectory();
    ASSERT_TRUE(sandbox.settingsFile().replaceWithText("<PROPERTIES><VALUE name=\"guiscale\" val="));

    FenwarpAudioProcessor processor;
    EXPECT_EQ(processor.getGlobalParams().getProperty("guiscale"), juce::var(125.0));
}

} // namespace
