// Preset files, the "Init" preset, the data folder and the requests that load and export presets.

#include "core/StateTestProcessor.h"
#include "core/UserFolderSandbox.h"
#include "dvfx/core/PresetFiles.h"
#include "dvfx/platform/Clock.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using fwtest::StateTestProcessor;

// A clock the tests move by hand.
double fakeNow = 1000.0;
// The time is kept outside the function so that a test can move it between two calls. It is not
// reset between tests, so they work with differences and not with fixed times.
double fakeClock() noexcept
{
    return fakeNow;
}

class PresetTest : public ::testing::Test
{
protected:
    // The clock is shared by the process, so the one found here is kept and put back in TearDown.
    void SetUp() override { previousClock = dvfx::platform::setSecondsClock(&fakeClock); }
    void TearDown() override { dvfx::platform::setSecondsClock(previousClock); }

    juce::File presets() const { return sandbox.presetsFolder(); }

    // A preset file holding `source`'s state with the given description.
    juce::File writePreset(const juce::String& relativePath, const juce::String& description)
    {
        // Creating this processor can itself write the Init preset on a first start, so a test
        // that uses writePreset also has an Init file in its folder.
        StateTestProcessor source;
        source.getParams().setProperty("presetdesc", description, nullptr);
        const auto file = presets().getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        const auto data = source.state();
        // An EXPECT, because a GoogleTest ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(file.replaceWithData(data.getData(), data.getSize()));
        return file;
    }

    // Adding the event runs its handler before this returns, so the effects of a request can be
    // checked straight after the call.
    static void post(dvfx::PluginProcessor& p, const juce::String& type, const juce::var& path)
    {
        juce::ValueTree event { juce::Identifier(type) };
        event.setProperty("filepath", path, nullptr);
        p.getGuiEvents().appendChild(event, nullptr);
    }

    fwtest::UserFolderSandbox sandbox;
    // Holds the replaced clock between SetUp and TearDown.
    dvfx::platform::SecondsClock previousClock = nullptr;
};

TEST_F(PresetTest, TheFirstStartWritesInitOnceAndNeverAgain)
{
    const auto init = presets().getChildFile("Init.fwrppreset");
    {
        // The first instance finds no Init file, writes one, and notes in the global parameters
        // that this has been done.
        FenwarpAudioProcessor first;
        ASSERT_TRUE(init.existsAsFile());
        EXPECT_TRUE((bool) first.getGlobalParams().getProperty("initpresetcreated"));
        EXPECT_EQ(first.getParams().getProperty("progname").toString(), "Init");
        // Loading the initial state must not leave a step to undo, or the user could undo into a
        // state from before the start.
        EXPECT_FALSE(first.getUndoManager().canUndo());
        EXPECT_EQ(first.getDefaultState().getType().toString(), "plugindata");
        EXPECT_TRUE(first.getInitStateSnapshot().isValid());

        // A second instance loads the user's Init and leaves the file alone.
        StateTestProcessor custom;
        custom.getParams().setProperty("presetdesc", "mine", nullptr);
        // The file now differs from what an instance would write by itself, so both loading it and
        // overwriting it would show.
        ASSERT_TRUE(init.replaceWithData(custom.state().getData(), custom.state().getSize()));
        const auto written = init.loadFileAsString();
        FenwarpAudioProcessor second;
        EXPECT_EQ(second.getParams().getProperty("presetdesc").toString(), "mine");
        EXPECT_EQ(init.loadFileAsString(), written);
    }

    // Deleted by the user, it stays deleted.
    ASSERT_TRUE(init.deleteFile());
    // The missing file alone does not cause a new one to be written; the preset name is still
    // "Init" although nothing was loaded from disk.
    FenwarpAudioProcessor third;
    EXPECT_FALSE(init.exists());
    EXPECT_EQ(third.getParams().getProperty("progname").toString(), "Init");
}

TEST_F(PresetTest, AnUnusableInitFileLeavesTheDefaults)
{
    // No instance has run yet, so the folder has to be made by hand.
    presets().createDirectory();
    // One content cannot be read as a state at all; the other is well-formed XML of the right type
    // but with a foreign "magic" value.
    for (const juce::String content : { "garbage that is not a state", "<?xml version=\"1.0\"?><plugindata magic=\"Other\"/>" })
    {
        ASSERT_TRUE(presets().getChildFile("Init.fwrppreset").replaceWithText(content));
        StateTestProcessor p;
        EXPECT_EQ(p.getParams().getProperty("presetdesc").toString(), "");
        EXPECT_EQ((double) p.shaper.getProperty("drive"), 0.0);
        EXPECT_FALSE(p.getUndoManager().canUndo());
        // An unusable file is left as it is and not replaced by a fresh Init.
        EXPECT_EQ(presets().getChildFile("Init.fwrppreset").loadFileAsString(), content);
    }
}

TEST_F(PresetTest, WithoutAUsableDataFolderNothingIsWritten)
{
    // The configuration folder is a plain file: neither the data folder nor the settings folder can
    // be created below it.
    const auto blocker = sandbox.getRoot().getChildFile("not-a-folder");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    ::setenv("XDG_CONFIG_HOME", blocker.getFullPathName().toRawUTF8(), 1);

    // An empty juce::File stands for "no folder", which callers have to check before building
    // paths from it.
    EXPECT_EQ(dvfx::getDataFolder(), juce::File());
    EXPECT_EQ(dvfx::getPresetsFolder(), juce::File());
    {
        FenwarpAudioProcessor p;
        EXPECT_EQ(p.getParams().getProperty("progname").toString(), "Init");
        // The flag stays false because no file was written, while the processor still starts
        // normally under the name "Init".
        EXPECT_FALSE((bool) p.getGlobalParams().getProperty("initpresetcreated"));
    }
    EXPECT_EQ(blocker.loadFileAsString(), "x");
    ::setenv("XDG_CONFIG_HOME", sandbox.configHome().getFullPathName().toRawUTF8(), 1);
}

TEST_F(PresetTest, TheDataPathOverrideNeedsAnExistingFolder)
{
    const auto elsewhere = sandbox.getRoot().getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    const auto aFile = sandbox.getRoot().getChildFile("a-file");
    ASSERT_TRUE(aFile.replaceWithText("x"));

    struct Case
    {
        juce::String value;
        juce::File expected;
    };
    // Only an existing folder is accepted; a missing path, a plain file and an empty value all
    // fall back to the product folder.
    const Case cases[] = {
        { elsewhere.getFullPathName(), elsewhere },
        { sandbox.getRoot().getChildFile("missing").getFullPathName(), sandbox.productFolder() },
        { aFile.getFullPathName(), sandbox.productFolder() },
        { "", sandbox.productFolder() },
    };
    for (const auto& c : cases)
    {
        ::setenv("FENWARP_DATAPATH", c.value.toRawUTF8(), 1);
        EXPECT_EQ(dvfx::getDataFolder(), c.expected) << c.value;
    }
    ::unsetenv("FENWARP_DATAPATH");
    // A missing override folder is not created as a side effect of asking for it.
    EXPECT_FALSE(sandbox.getRoot().getChildFile("missing").exists());
}

TEST_F(PresetTest, PresetNamesAndTheirFiles)
{
    const auto root = presets();
    root.createDirectory();
    // The name is the path below the presets folder, with "\" between its parts and without the
    // extension. A file outside that folder is known by its bare file name.
    EXPECT_EQ(dvfx::getPresetName(root.getChildFile("Bass/Fat.fwrppreset"), root), "Bass\\Fat");
    EXPECT_EQ(dvfx::getPresetName(root.getChildFile("Init.fwrppreset"), root), "Init");
    EXPECT_EQ(dvfx::getPresetName(sandbox.getRoot().getChildFile("Outside.fwrppreset"), root), "Outside");

    // The extension is appended (a dot in the name stays part of it), unless the name ends with it.
    const std::pair<const char*, juce::File> inside[] = {
        { "Bass\\Fat", root.getChildFile("Bass").getChildFile("Fat.fwrppreset") },
        { "Bass/Fat", root.getChildFile("Bass").getChildFile("Fat.fwrppreset") },
        { "Init", root.getChildFile("Init.fwrppreset") },
        { "Warm.Lead", root.getChildFile("Warm.Lead.fwrppreset") },
        { "Lead.fwrppreset", root.getChildFile("Lead.fwrppreset") },
        { "Lead.FWRPPRESET", root.getChildFile("Lead.FWRPPRESET") },
        { " Lead. ", root.getChildFile(" Lead. .fwrppreset") },
        { "a/b/c/d/e/f/Deep", root.getChildFile("a/b/c/d/e/f/Deep.fwrppreset") }, // six folder levels
    };
    for (const auto& [name, file] : inside)
        EXPECT_EQ(dvfx::resolvePresetName(name, root), file) << name;

    // Refusal gives an empty File. A ".." part is refused even where the result would stay inside,
    // as in "Bass/../Lead"; so are absolute and home paths, parts that are empty or consist of
    // dots and blanks, and a seventh folder level.
    const char* const refused[] = { "..\\..\\evil", "../x", "Bass\\..\\..\\y", "Bass/../Lead", "/etc/passwd", "~/z",
                                    "", "  ", ".", "...", " . ", "Drums//Kick", "Drums\\", "Drums/ /Kick",
                                    "a/b/c/d/e/f/g/TooDeep" };
    for (const auto* name : refused)
        EXPECT_EQ(dvfx::resolvePresetName(name, root), juce::File()) << name;
    // With no presets folder even a valid name leads nowhere.
    EXPECT_EQ(dvfx::resolvePresetName("Init", juce::File()), juce::File());

    // The order compares numbers by value and ignores case, so "preset 2" comes before "Preset
    // 10". It looks at the file name and not the folder, which puts A/Preset 1 beside Preset 1.
    juce::Array<juce::File> files { root.getChildFile("Preset 10.fwrppreset"), root.getChildFile("preset 2.fwrppreset"),
                                    root.getChildFile("Preset 1.fwrppreset"), root.getChildFile("A/Preset 1.fwrppreset") };
    dvfx::PresetFileComparator comparator;
    files.sort(comparator);
    // The two files called "Preset 1" compare as equal, so the check does not say which of them
    // comes first.
    EXPECT_EQ(files[0].getFileNameWithoutExtension(), "Preset 1");
    EXPECT_EQ(files[1].getFileNameWithoutExtension(), "Preset 1");
    EXPECT_EQ(files[2].getFileName(), "preset 2.fwrppreset");
    EXPECT_EQ(files[3].getFileName(), "Preset 10.fwrppreset");
}

TEST_F(PresetTest, CollectedPresetFilesFollowTheMenuOrderDownToSixLevels)
{
    // Seven.fwrppreset lies seven folders down, one more than is searched, and notes.txt has the
    // wrong extension; neither may appear in the result.
    for (const auto* path : { "Zed.fwrppreset", "b/B2.fwrppreset", "b/B1.fwrppreset", "A/x/X.fwrppreset", "A/A.fwrppreset",
                              "A/notes.txt", "1/2/3/4/5/6/Six.fwrppreset", "1/2/3/4/5/6/7/Seven.fwrppreset" })
        writePreset(path, path);
    juce::StringArray all;
    // The second argument is the depth of the given folder, so 0 stands for the presets folder
    // itself.
    for (const auto& f : dvfx::collectPresetFiles(presets(), 0))
        all.add(dvfx::getPresetName(f, presets()));
    EXPECT_EQ(all.joinIntoString(","), "1\\2\\3\\4\\5\\6\\Six,A\\x\\X,A\\A,b\\B1,b\\B2,Init,Zed")
        << "subfolders first, each in order (Init comes from the processors that wrote the files)";

    juce::StringArray own;
    // Starting at the greatest depth leaves no level for subfolders, so A/x/X is not collected.
    for (const auto& f : dvfx::collectPresetFiles(presets().getChildFile("A"), dvfx::maxPresetFolderDepth))
        own.add(f.getFileName());
    EXPECT_EQ(own.joinIntoString(","), "A.fwrppreset") << "only the folder's own files";
    EXPECT_TRUE(dvfx::collectPresetFiles(presets().getChildFile("missing"), 0).isEmpty());
}

// A program number is an index into the sorted presets of the folder that holds the current
// preset, so the same number means different files in different folders.
TEST_F(PresetTest, ProgramChangesChooseAPresetOfTheCurrentFolder)
{
    writePreset("Preset 10.fwrppreset", "ten");
    writePreset("preset 2.FWRPPRESET", "two");
    writePreset("Preset 1.fwrppreset", "one");
    writePreset("Sub/Deep.fwrppreset", "deep");
    presets().getChildFile("notes.txt").replaceWithText("not a preset");

    struct Case
    {
        const char* progname;
        int program;
        const char* expected; // file name chosen, or nullptr for no request
    };
    // The presets folder holds, in order: Init (written by the first instance), Preset 1,
    // preset 2, Preset 10; the subfolders and the text file do not count.
    const Case cases[] = {
        { "Preset 1", 1, nullptr },                // the current preset is not reloaded
        { "Preset 1", 2, "preset 2.FWRPPRESET" },  // natural order, any letter case of the extension
        { "Preset 1", 9, "Preset 10.fwrppreset" }, // past the end: the last one
        { "Preset 10", 0, "Init.fwrppreset" },
        { "Sub\\Deep", 0, nullptr },             // a single preset in the folder
        { "..\\..\\elsewhere", 1, nullptr },      // outside the presets folder
        { "Preset 1", -1, nullptr },
    };

    for (const auto& c : cases)
    {
        FenwarpAudioProcessor p;
        // The stored name alone decides which folder and which current preset the program change
        // refers to; no file has to be loaded first.
        p.getParams().setProperty("progname", c.progname, nullptr);

        juce::ValueTree change("midipresetchange");
        change.setProperty("val", c.program, nullptr);
        // The request is handled within this call. No timer tick follows, so the chosen file stays
        // pending and can be read below.
        p.getGuiEvents().appendChild(change, nullptr);

        const auto pending = p.getPendingPresetFile();
        if (c.expected == nullptr)
        {
            EXPECT_EQ(pending, juce::File()) << c.progname << " / " << c.program << ": " << pending.getFullPathName();
            // When nothing is chosen the output must not be faded out either, since no load would
            // follow to bring it back.
            EXPECT_FALSE(p.getBypass().forcedBypass.load());
        }
        else
        {
            EXPECT_EQ(pending.getFileName(), c.expected) << c.progname << " / " << c.program;
            // The fade to the dry path begins with the request, ahead of the load itself.
            EXPECT_TRUE(p.getBypass().forcedBypass.load());
        }
    }
}

TEST_F(PresetTest, AProgramChangeOffTheMessageThreadIsChosenByTheTimer)
{
    writePreset("A.fwrppreset", "a");
    writePreset("B.fwrppreset", "b");
    FenwarpAudioProcessor p;
    p.getParams().setProperty("progname", "A", nullptr);

    // The call comes from a thread other than the message thread. Joining it before the checks
    // keeps the test free of races.
    std::thread audio([&] { p.loadPresetByIndex(1); }); // A, B, Init
    audio.join();
    // Off the message thread the request is only noted; choosing the file is left to the next
    // timer tick.
    EXPECT_EQ(p.getPendingPresetFile(), juce::File());

    p.timerCallback(); // chosen, and loaded at once since no audio runs
    EXPECT_EQ(p.getParams().getProperty("presetdesc").toString(), "b");
    EXPECT_EQ(p.getParams().getProperty("progname").toString(), "B");
}

TEST_F(PresetTest, ALoadRequestWaitsForTheFadeOrForIdleAudio)
{
    const auto target = writePreset("Lead/Solo.fwrppreset", "solo");

    // Without audio: loaded at the first tick 0.25 s after the last block.
    {
        FenwarpAudioProcessor p;
        p.prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> block(2, 512);
        block.clear();
        juce::MidiBuffer midi;
        // Processing a block records the time of the last audio, from which the idle time is
        // measured. The test clock stands still, so that moment is exactly fakeNow.
        p.processBlock(block, midi);
        const double lastBlock = fakeNow;

        post(p, "loadprogram", target.getFullPathName());
        EXPECT_TRUE(p.getBypass().forcedBypass.load());
        // 0.2 s is still within the waiting time, since a host may only be pausing between blocks;
        // the tick at 0.26 s is the first that may load.
        fakeNow = lastBlock + 0.2;
        p.timerCallback();
        EXPECT_EQ(p.getParams().getProperty("progname").toString(), "Init");
        fakeNow = lastBlock + 0.26;
        p.timerCallback();
        EXPECT_EQ(p.getParams().getProperty("progname").toString(), "Lead\\Solo");
        EXPECT_EQ(p.getParams().getProperty("presetdesc").toString(), "solo");
        EXPECT_EQ(p.getProgramName(0), "Lead|Solo");
        // The load asks for the fade back in itself; otherwise the output would stay on the dry
        // path.
        EXPECT_TRUE(p.getBypass().fadeInRequested.load());
    }

    // With audio running: loaded once the output has faded to the dry path, also when a
    // re-preparation in between has dropped the forced bypass.
    {
        // The clock is not moved in this part, so the idle rule cannot apply and only the finished
        // fade can release the load.
        FenwarpAudioProcessor p;
        p.prepareToPlay(48000.0, 480);
        juce::AudioBuffer<float> block(2, 480);
        juce::MidiBuffer midi;
        // Each block is followed by a timer tick. A block is 480 samples at 48 kHz, or 10 ms.
        const auto playBlocks = [&](int count) {
            for (int i = 0; i < count; ++i)
            {
                block.clear();
                p.processBlock(block, midi);
                p.timerCallback();
            }
        };

        post(p, "loadprogram", target.getFullPathName());
        playBlocks(2);
        // Preparing again partway through the fade starts it afresh: four more blocks (40 ms) are
        // not yet enough, and six (60 ms) are.
        p.prepareToPlay(48000.0, 480);
        EXPECT_TRUE(p.getBypass().forcedBypass.load()) << "a waiting load keeps its fade";
        playBlocks(4);
        EXPECT_EQ(p.getParams().getProperty("progname").toString(), "Init");
        playBlocks(2);
        EXPECT_EQ(p.getParams().getProperty("progname").toString(), "Lead\\Solo");

        // The fade back in follows once processing is stable.
        playBlocks(8);
        // The forced bypass is released and the processed signal is back at full gain, so the load
        // leaves nothing of the fade behind.
        EXPECT_FALSE(p.getBypass().forcedBypass.load());
        EXPECT_EQ(p.getBypass().getWetGain(), 1.0);
    }
}

// The timer pass runs at its own pace, not once per block: a load that waits for the fade to the
// dry path keeps the output there until the pass loads it, however many blocks come between.
TEST_F(PresetTest, ALoadWaitingForTheTimerKeepsTheOutputOnTheDryPath)
{
    const auto target = writePreset("Lead/Solo.fwrppreset", "solo");
    // The slowest pace, 25 blocks per tick, still gives ticks at blocks 25 and 50, within the 60
    // blocks played at most.
    for (const int blocksPerTick : { 3, 4, 7, 25 })
    {
        FenwarpAudioProcessor p;
        p.prepareToPlay(48000.0, 480);
        juce::AudioBuffer<float> block(2, 480);
        juce::MidiBuffer midi;
        post(p, "loadprogram", target.getFullPathName());

        bool loaded = false;
        for (int i = 1; i <= 60 && ! loaded; ++i)
        {
            block.clear();
            p.processBlock(block, midi);
            // The first five blocks (50 ms) are left to the fade-out. From then on the wet gain
            // has to be 0 until the load, since sound returning earlier would be cut off by it.
            // ADD_FAILURE does not end the loop, so each offending block is listed.
            if (! loaded && p.getBypass().getWetGain() > 0.0 && i > 5)
                ADD_FAILURE() << blocksPerTick << " blocks per tick: the output faded back in before the load (block " << i << ")";
            if (i % blocksPerTick == 0)
            {
                p.timerCallback();
                // The changed name is the sign that the tick did the load; the loop then ends
                // before the fade back in can be mistaken for an early one.
                loaded = p.getParams().getProperty("progname").toString() == "Lead\\Solo";
            }
        }
        EXPECT_TRUE(loaded) << blocksPerTick << " blocks per tick";
    }
}

TEST_F(PresetTest, ANewerRequestReplacesAWaitingOne)
{
    const auto first = writePreset("First.fwrppreset", "first");
    const auto second = writePreset("Second.fwrppreset", "second");
    FenwarpAudioProcessor p;
    // Both requests arrive before any tick, so the first is still waiting when the second takes
    // its place.
    post(p, "loadprogram", first.getFullPathName());
    post(p, "loadprogram", second.getFullPathName());
    // No block has been processed, so a tick may load at once; the jump in time makes sure that no
    // waiting time is left.
    fakeNow += 10.0;
    p.timerCallback();
    EXPECT_EQ(p.getParams().getProperty("presetdesc").toString(), "second");
    // The pending entry is cleared by the load, or each later tick would load the same file again.
    EXPECT_EQ(p.getPendingPresetFile(), juce::File());
}

TEST_F(PresetTest, ARefusedPresetKeepsTheName)
{
    StateTestProcessor source;
    source.getParams().setProperty("presetdesc", "future", nullptr);
    // Only the version attribute changes, so the state is refused for its version and not for
    // damage. The replacement relies on the state text holding exactly this version; otherwise it
    // would change nothing.
    const auto text = source.stateText().replace("version=\"0.9.0\"", "version=\"2.0.0\"");
    const auto file = presets().getChildFile("Future.fwrppreset");
    ASSERT_TRUE(file.replaceWithText(text));

    StateTestProcessor p;
    // This loads directly, without the request, fade and timer.
    p.loadStateFromFile(file);
    EXPECT_EQ(p.getParams().getProperty("progname").toString(), "Init");
    EXPECT_EQ(p.getParams().getProperty("presetdesc").toString(), "");
    // The mark for a load in progress has to be cleared when the file is refused, too.
    EXPECT_FALSE(p.isLoadingPresetFile());
}

TEST_F(PresetTest, ExportWritesTheStateAndReportsItsOutcome)
{
    StateTestProcessor p;
    p.shaper.setProperty("drive", 6.0, nullptr);

    // The "exports" folder does not exist yet, so the export has to create it.
    const auto target = sandbox.getRoot().getChildFile("exports/Mine.fwrppreset");
    juce::ValueTree event("exportprogram");
    event.setProperty("filepath", target.getFullPathName(), nullptr);
    p.getGuiEvents().appendChild(event, nullptr);
    // The outcome is written into the event. The local handle shares its data with the tree that
    // was added, so the result can be read after the event has left the list.
    EXPECT_TRUE((bool) event.getProperty("succeeded"));
    EXPECT_EQ(target.loadFileAsString(), p.stateText());
    // No temporary file is left next to it.
    EXPECT_EQ(target.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Hidden files are counted this time, so a temporary file with a leading dot would show up as
    // well.
    EXPECT_EQ(target.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);

    struct Failing
    {
        const char* what;
        juce::var path;
    };
    const auto blocker = sandbox.getRoot().getChildFile("blocker");
    blocker.replaceWithText("x");
    // Each path fails for its own reason: the target is a folder, its parent is a file, or it is
    // not an absolute path. All of them have to report failure in the event.
    const Failing failing[] = {
        { "a folder", sandbox.getRoot().getFullPathName() },
        { "below a file", blocker.getChildFile("x.fwrppreset").getFullPathName() },
        { "relative", "relative.fwrppreset" },
        { "empty", "" },
    };
    for (const auto& f : failing)
    {
        juce::ValueTree failed("exportprogram");
        failed.setProperty("filepath", f.path, nullptr);
        p.getGuiEvents().appendChild(failed, nullptr);
        EXPECT_FALSE((bool) failed.getProperty("succeeded")) << f.what;
    }
    // The failed export below this file must not have replaced it with a folder.
    EXPECT_EQ(blocker.loadFileAsString(), "x");

    // Exporting over the Init preset renews the snapshot of the initial state.
    post(p, "exportprogram", dvfx::getInitPresetFile().getFullPathName());
    // The snapshot follows the exported file without a restart: it now holds the drive of 6 set at
    // the top of the test.
    EXPECT_EQ((double) p.getInitStateSnapshot().getChildWithName("shaper").getProperty("drive"), 6.0);
}

} // namespace
