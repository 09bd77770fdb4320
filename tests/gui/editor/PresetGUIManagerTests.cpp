// The preset manager on a data folder of the test's own, with the product processor performing
// its requests: the menu's content and order, loading from it, saving under a typed name (new
// files, the overwrite questions, cancelling, hostile names), import and export (with JUCE's own
// file dialog where the system has none), showing the folder, and every failure with its alert.
// No file may appear outside the presets folder but where an export puts it.

#include "gui/editor/PresetTestSupport.h"
#include "product/editor/PresetGUIManager.h"

#include <cstdlib>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
using Manager = dvfx::PresetGUIManager;

// A menu as text: items "text:id" ("*" when ticked), sub-menus "text{...}", separators "-",
// section headers "[text]", joined by "|". Preset ids are counted from 1024.
juce::String describe(const juce::PopupMenu& menu)
{
    // Builds the text by recursion: the iterator walks one level and a sub-menu is described by a
    // nested call. Folder Sub holding B, then preset A, becomes "Sub{B:p0}|A:p1".
    juce::StringArray parts;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators, headers and sub-menus are tested before the last branch because their ids
        // say nothing here; only a plain entry is written with its id. Id 1025 gives "p1", while
        // id 9 stays "9".
        if (item.isSeparator)
            parts.add("-");
        else if (item.isSectionHeader)
            parts.add("[" + item.text + "]");
        else if (item.subMenu != nullptr)
            parts.add(item.text + "{" + describe(*item.subMenu) + "}");
        else
            parts.add(item.text + (item.isTicked ? "*" : "") + ":"
                      + (item.itemID >= 1024 ? "p" + juce::String(item.itemID - 1024) : juce::String(item.itemID)));
    }
    return parts.joinIntoString("|");
}

// The files and folders below a folder, as paths relative to it.
juce::StringArray entriesBelow(const juce::File& folder)
{
    // The search is recursive and takes folders as well as files, so even an empty folder left
    // behind shows up in a comparison.
    juce::StringArray entries;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
        entries.add(entry.getFile().getRelativePathFrom(folder));
    // A directory is read in no fixed order; sorting makes two listings comparable.
    entries.sort(false);
    return entries;
}

// The tail shared by the expected menus: ids 1, 2, 3 and 9, far below 1024, where the presets
// begin.
const juce::String commands = "save current preset..:1|import preset..:2|export current preset..:3|"
                              "manage presets in file manager..:9";

// Gives each test an editor with a manager on the presets folder and a recorder of the processor's
// GUI events. Tests then compare three things: the recorded requests, the parameters, and what
// lies on disk.
class PresetManager : public PresetFolderFixture
{
protected:
    void SetUp() override
    {
        // The base must be set up first, because the lines below already use the editor, the
        // processor and the presets folder.
        PresetFolderFixture::SetUp();
        addToEditor(anchor, { 100, 100, 280, 20 });
        // The manager is moved into the editor, and the tests get at it through manager(). Some
        // tests swap it for one on another folder or take it away.
        editor().setPresetManager(makeManager(presets()));
        recorder = std::make_unique<EventRecorder>(processor().getGuiEvents());
        // Known starting values: a name still reading "Before" means that nothing was taken over,
        // and a file describing itself as "current" was written from these parameters, unlike the
        // "old" ones made in advance.
        params().setProperty(ids::progname, "Before", nullptr);
        params().setProperty(ids::presetdesc, "current", nullptr);
        // The history starts empty, so an undo in a test can only take back what that test did.
        undoManager().clearUndoHistory();
    }

    void TearDown() override
    {
        // The recorder was built on the processor's event tree, so it goes before the base fixture
        // is torn down.
        recorder.reset();
        PresetFolderFixture::TearDown();
    }

    // Only the folder and the title vary between tests; extension and event types stay the same.
    // The result belongs to the caller, who either hands it to the editor or just builds a menu
    // from it.
    std::unique_ptr<Manager> makeManager(const juce::File& folder, const juce::String& title = {})
    {
        return std::make_unique<Manager>(processor().getPluginData(), title, "fwrppreset", folder, ids::loadprogram,
                                         ids::exportprogram);
    }

    // Asks the editor anew on every call, so it follows a swapped manager. It must not be used
    // while the editor has none.
    Manager& manager() const { return *editor().getPresetManager(); }

    // Opens the menu at the anchor as the preset bar does, closes it again and runs an entry, so
    // that the entry acts for the editor as after a real choice.
    void choose(int id)
    {
        // Opening the menu is what tells the manager its editor and the current name. The entry is
        // then run directly by id, so no test depends on where the item is drawn.
        editor().openPresetMenu(&anchor);
        pump(30);
        // Dismissing takes effect through the message loop, hence the pump before the action;
        // otherwise the menu could still be modal when the entry opens its dialog.
        juce::PopupMenu::dismissAllActiveMenus();
        pump(30);
        manager().presetMenuAction(id);
    }

    juce::StringArray exports() const
    {
        // Keeps only events whose text starts with the export type, so load requests in the same
        // recording do not disturb the count.
        juce::StringArray found;
        for (const auto& e : recorder->events)
            if (e.startsWith("exportprogram"))
                found.add(e);
        return found;
    }

    // Owned by the fixture and only placed in the editor. Its width of 280 is the least the opened
    // menu may have.
    juce::Component anchor;
    std::unique_ptr<EventRecorder> recorder;
};

//==================================================================================================
// The menu

TEST_F(PresetManager, MenuListsFoldersFirstInNaturalOrderDownToSixLevels)
{
    EXPECT_EQ(describe(manager().createPresetMenu({})), commands) << "an empty folder: the commands, no separator";

    // Each path stands for one rule: 1, 2, 10 need number-aware sorting that ignores case, the
    // extension matches in capitals, "Bass.old" is shown as "Bass", the seventh nested folder is
    // left out, and a folder with no preset in it gives no sub-menu.
    for (const auto* path : { "Preset 10.fwrppreset", "preset 2.fwrppreset", "Preset 1.fwrppreset", "Upper.FWRPPRESET",
                              "Bass.old/Sub.fwrppreset", "1/2/3/4/5/6/Six.fwrppreset", "1/2/3/4/5/6/7/Seven.fwrppreset",
                              "Only/notes.txt", "notes.txt" })
        writePreset(path);
    // A folder holding nothing but another empty folder must not appear either.
    presets().getChildFile("Empty/Nothing").createDirectory();

    // The tick is found by full path and not by the shown name. Ids run depth first with folders
    // ahead of files, so Six is p0, Sub is p1 and the ticked Preset 1 is p2.
    const auto tick = presets().getChildFile("Preset 1.fwrppreset").getFullPathName();
    EXPECT_EQ(describe(manager().createPresetMenu(tick)),
              "1{2{3{4{5{6{Six:p0}}}}}}|Bass{Sub:p1}|Preset 1*:p2|preset 2:p3|Preset 10:p4|Upper:p5|-|" + commands);

    // A title heads the menu.
    const auto titled = makeManager(presets(), "Presets");
    EXPECT_TRUE(describe(titled->createPresetMenu({})).startsWith("[Presets]|1{"));
}

TEST_F(PresetManager, MenuEntriesLoadTheirFilesAndUnknownIdsDoNothing)
{
    writePreset("A.fwrppreset", "a");
    writePreset("Sub/B.fwrppreset", "b");
    // Building the menu also fixes which file an id means, so it comes before the actions. It is
    // an ASSERT because the ids used below are wrong if the order differs.
    ASSERT_EQ(describe(manager().createPresetMenu({})), "Sub{B:p0}|A:p1|-|" + commands);

    // 1024 is p0, the file inside Sub. The load finishes through the message loop, and the name it
    // sets joins folder and file with a backslash, whatever the path uses.
    manager().presetMenuAction(1024);
    EXPECT_TRUE(pumpUntil([&] { return params().getProperty(ids::progname).toString() == "Sub\\B"; }));
    EXPECT_EQ(params().getProperty(ids::presetdesc).toString(), "b");
    EXPECT_EQ(recorder->events.joinIntoString(","), "loadprogram " + presets().getChildFile("Sub/B.fwrppreset").getFullPathName());

    // The ids lie in the gaps and at the edges: 4, 8 and 10 beside the commands, 1023 just below
    // the first preset, and 1026 just past the last of the two, which has 1025.
    for (const int id : { 0, -1, 4, 8, 10, 1023, 1026, 4096, 99999 })
        manager().presetMenuAction(id);
    pump(50);
    // The one event is the load from above; the pump gave a wrongly started second one time to
    // arrive.
    EXPECT_EQ(recorder->events.size(), 1) << recorder->events.joinIntoString(",");
    EXPECT_EQ(waitForAlert(100), nullptr);
}

TEST_F(PresetManager, AMenuEntryWhoseFileWentOrBrokeIsReportedNotLoaded)
{
    // Three ways a file can change between building the menu and choosing from it: gone, valid XML
    // that is no preset, and no content at all.
    const std::pair<const char*, std::function<void(const juce::File&)>> changes[] = {
        { "deleted", [](const juce::File& f) { f.deleteFile(); } },
        { "malformed", [](const juce::File& f) { f.replaceWithText("<?xml version=\"1.0\"?><nothing/>"); } },
        { "emptied", [](const juce::File& f) { f.replaceWithText({}); } },
    };
    for (const auto& [name, change] : changes)
    {
        // The file is written afresh for every case, since the previous change deleted or spoiled
        // it.
        const auto file = writePreset("A.fwrppreset", "a");
        manager().createPresetMenu({});
        // The change must come after the menu is built, so that id 1024 still refers to this path.
        change(file);
        manager().presetMenuAction(1024);
        EXPECT_EQ(alertTitle(), "Preset not loaded") << name;
        EXPECT_TRUE(answer("OK"));
        // The file is checked before a load is requested: the alert comes without a loadprogram
        // event, and the name stays.
        EXPECT_TRUE(recorder->events.isEmpty()) << name;
        EXPECT_EQ(params().getProperty(ids::progname).toString(), "Before");
    }
}

TEST_F(PresetManager, TheMenuOpensUnderItsAnchorAndRunsTheChosenEntry)
{
    writePreset("A.fwrppreset", "a");
    writePreset("B.fwrppreset", "b");

    // Looks for a showing, modal component on the desktop. Passing false counts it as modal even
    // when it is not the foremost one.
    const auto menuWindow = [] {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* c = juce::Desktop::getInstance().getComponent(i); c->isShowing() && c->isCurrentlyModal(false))
                return c;
        // The cast gives both returns the same type, which the deduced return type of the lambda
        // requires.
        return (juce::Component*) nullptr;
    };

    editor().openPresetMenu(&anchor);
    juce::Component* menu = nullptr;
    // The menu opens asynchronously, so the window is polled for. The pointer is kept for the
    // bounds checks below.
    ASSERT_TRUE(pumpUntil([&] { return (menu = menuWindow()) != nullptr; }));
    const auto bar = anchor.getScreenBounds();
    const auto shown = menu->getScreenBounds();
    // The menu may open above the anchor when there is no room below; one pixel of overlap is
    // allowed on either side.
    EXPECT_TRUE(shown.getY() >= bar.getBottom() - 1 || shown.getBottom() <= bar.getY() + 1) << shown.toString();
    EXPECT_GE(shown.getWidth(), bar.getWidth());
    // Opening the menu has handed the manager the editor and the name shown at that moment.
    EXPECT_EQ(manager().getEditor(), &editor());
    EXPECT_EQ(manager().getCurrentName(), "Before");

    input::pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpUntil([&] { return menuWindow() == nullptr; }));
    // A late menu callback would still run here, which makes the empty recording below meaningful.
    pump(50);
    EXPECT_TRUE(recorder->events.isEmpty()) << "dismissed: nothing runs";

    editor().openPresetMenu(&anchor);
    ASSERT_TRUE(pumpUntil([&] { return menuWindow() != nullptr; }));
    // The first key highlights A and the second B, so Return chooses the second preset.
    input::pressKey(juce::KeyPress(juce::KeyPress::downKey));
    input::pressKey(juce::KeyPress(juce::KeyPress::downKey));
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([&] { return params().getProperty(ids::progname).toString() == "B"; }));
}

//==================================================================================================
// Saving under a name

TEST_F(PresetManager, SavingWritesNewFilesAndAsksBeforeReplacing)
{
    struct Case
    {
        const char* name;
        const char* existing;  // file there before, or ""
        const char* question;  // title of the overwrite question, or ""
        const char* button;    // its answer
        const char* file;      // the file the name refers to
        bool written;
    };
    // A slash and a backslash both separate folders. The last part alone decides on the Init
    // question, ignoring case, so "Drums\Init" and "INIT" get it too. A typed extension is not
    // doubled: "Lead.fwrppreset" stays one file of that name.
    const Case cases[] = {
        { "Drums/Kick", "", "", "", "Drums/Kick.fwrppreset", true }, // the folder is created
        { "Drums\\Kick", "", "", "", "Drums/Kick.fwrppreset", true },
        { "Lead", "Lead.fwrppreset", "Replace existing preset?", " OK ", "Lead.fwrppreset", true },
        { "Lead", "Lead.fwrppreset", "Replace existing preset?", "Cancel", "Lead.fwrppreset", false },
        { "Init", "Init.fwrppreset", "Replace Init preset?", " OK ", "Init.fwrppreset", true },
        { "INIT", "INIT.fwrppreset", "Replace Init preset?", "Cancel", "INIT.fwrppreset", false },
        { "Drums\\Init", "Drums/Init.fwrppreset", "Replace Init preset?", " OK ", "Drums/Init.fwrppreset", true },
        // The part after a dot is part of the name: the question, if any, is about the same file.
        { "Warm.Lead", "Warm.fwrppreset", "", "", "Warm.Lead.fwrppreset", true },
        { "Warm.Lead", "Warm.Lead.fwrppreset", "Replace existing preset?", " OK ", "Warm.Lead.fwrppreset", true },
        { "Lead.fwrppreset", "", "", "", "Lead.fwrppreset", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.name) + " over " + c.existing + " answered " + c.button);
        // The folder is rebuilt for every case, so a file saved by the previous one cannot raise a
        // question here.
        presets().deleteRecursively();
        presets().createDirectory();
        juce::File before;
        if (*c.existing != 0)
            before = writePreset(c.existing, "old");
        params().setProperty(ids::progname, "Before", nullptr);
        recorder->events.clear();
        // Starts a new undo step, so that the undo at the end of the case takes back this save and
        // nothing earlier.
        undoManager().beginNewTransaction();

        choose(Manager::saveItemId);
        auto* dialog = waitForTextDialog();
        // The dialog is dereferenced next, so the test has to stop here if none came.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->getName(), "Add preset to menu.");
        EXPECT_EQ(dialog->getTextEditor("text")->getText(), "Before");
        keepImage(render(*dialog), "preset-name-dialog");
        ASSERT_TRUE(enterText(c.name));

        if (*c.question != 0)
        {
            EXPECT_EQ(alertTitle(), c.question);
            // Dropping spaces and the question mark makes a usable file name: "Replace Init
            // preset?" becomes "ReplaceInitpreset".
            keepImage(render(*waitForAlert()), "preset-question-" + juce::String(c.question).retainCharacters("abcdefghijklmnopqrstuvwxyzIR"));
            EXPECT_EQ(params().getProperty(ids::progname).toString(), "Before") << "no new name while asking";
            ASSERT_TRUE(answer(c.button));
        }
        pump(30);
        EXPECT_EQ(waitForAlert(50), nullptr) << "no further question";

        const auto target = presets().getChildFile(c.file);
        // The description inside the file tells who wrote it: "current" comes from this save,
        // "old" from the preparation. Checking that the file exists would not tell a refused
        // overwrite from a done one.
        EXPECT_EQ(descriptionIn(target), c.written ? "current" : "old");
        EXPECT_EQ(exports().size(), c.written ? 1 : 0);
        // The name is taken as typed, so "Drums/Kick" keeps its slash and "Lead.fwrppreset" its
        // extension.
        EXPECT_EQ(params().getProperty(ids::progname).toString(), c.written ? c.name : "Before");
        // Applies to "Warm.Lead" beside an existing Warm.fwrppreset: cutting the name at its dot
        // would have overwritten that file.
        if (before != juce::File() && before != target)
        {
            EXPECT_EQ(descriptionIn(before), "old") << "another file stays as it was";
        }
        if (c.written)
        {
            // A save also stamps a time. The cast makes the property compare as a number.
            EXPECT_NE((juce::int64) params().getProperty(ids::presetundotimestamp), 0);
            undoManager().undo();
            EXPECT_EQ(params().getProperty(ids::progname).toString(), "Before") << "one undo step takes the name back";
        }
        EXPECT_TRUE(filesOutsidePresets().isEmpty()) << filesOutsidePresets().joinIntoString(", ");
    }
}

TEST_F(PresetManager, ACancelledNameDialogChangesNothing)
{
    choose(Manager::saveItemId);
    auto* dialog = waitForTextDialog();
    ASSERT_NE(dialog, nullptr);
    // Text is typed before Escape, so the test shows that even a changed name is dropped.
    input::typeText("Lead");
    input::pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    // No modal component left means that the dialog has closed and no alert took its place.
    EXPECT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    pump(30);
    EXPECT_TRUE(recorder->events.isEmpty());
    EXPECT_EQ(params().getProperty(ids::progname).toString(), "Before");
    EXPECT_TRUE(entriesBelow(presets()).isEmpty());
}

TEST_F(PresetManager, HostileNamesAreRefusedWithAnAlert)
{
    // Refused are blank names, parts made only of dots, any "..", absolute and home paths, empty
    // or blank parts, and more than six folders (Deep would lie in seven). "Drums/../Lead" is
    // refused although it would end up inside the presets folder.
    const juce::String names[] = { "", "   ", ".", "..", "...", " . ", "../../evil", "../x", "Drums/../../y", "Drums/../Lead",
                                   tempRoot().getChildFile("abs").getFullPathName(), "/tmp/fenwarp-abs", "~/z",
                                   "a/b/c/d/e/f/g/Deep", "Drums//Kick", "Drums/", "Drums\\ \\Kick", "..\\..\\evil" };
    for (const auto& name : names)
    {
        SCOPED_TRACE(name);
        choose(Manager::saveItemId);
        ASSERT_TRUE(enterText(name));
        EXPECT_EQ(alertTitle(), "Invalid preset name");
        EXPECT_TRUE(answer("OK"));
        // The refusal comes before an export is requested, so the processor never sees the name.
        EXPECT_TRUE(exports().isEmpty());
        EXPECT_EQ(params().getProperty(ids::progname).toString(), "Before");
    }
    EXPECT_TRUE(filesOutsidePresets().isEmpty()) << filesOutsidePresets().joinIntoString(", ");
    // Looked up by its own path, with the extension that a save would have added.
    EXPECT_FALSE(juce::File("/tmp/fenwarp-abs.fwrppreset").exists());
    // Folders count here too: "a/b/c" or "Drums" must not have been created before the name was
    // turned down.
    EXPECT_TRUE(entriesBelow(presets()).isEmpty()) << entriesBelow(presets()).joinIntoString(", ");
}

TEST_F(PresetManager, SavesThatCannotBeWrittenAreReportedAndKeepTheName)
{
    struct Case
    {
        const char* what;
        std::function<juce::File()> folder; // the manager's presets folder
        const char* name;
        bool asked; // an existing target: the overwrite question comes first
    };
    // The folders come from functions, so each is prepared only when its case runs. In the second
    // case a file called Sub stands where the folder is needed; in the third a folder bears the
    // name of the target, which counts as existing and brings the question first.
    const Case cases[] = {
        // A folder of /proc takes no new files, whoever runs the test (this one has no folders, so
        // the menu stays quick to build).
        { "read-only folder", [] { return juce::File("/proc/self/fdinfo"); }, "Lead", false },
        { "folder that cannot be made", [this] { presets().getChildFile("Sub").replaceWithText("a file"); return presets(); },
          "Sub/Lead", false },
        { "target is a folder", [this] { presets().getChildFile("Dir.fwrppreset").createDirectory(); return presets(); },
          "Dir", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The swap has to happen before the choice, because the save goes to the folder of the
        // manager that the editor holds then.
        editor().setPresetManager(makeManager(c.folder()));
        choose(Manager::saveItemId);
        ASSERT_TRUE(enterText(c.name));
        if (c.asked)
        {
            EXPECT_EQ(alertTitle(), "Replace existing preset?");
            ASSERT_TRUE(answer(" OK "));
        }
        EXPECT_EQ(alertTitle(), "Preset not saved");
        EXPECT_TRUE(answer("OK"));
        // The name is set only once the file has been written, so a failed save leaves no trace in
        // the parameters.
        EXPECT_EQ(params().getProperty(ids::progname).toString(), "Before") << "the name is not taken";
    }
}

//==================================================================================================
// Import and export

TEST_F(PresetManager, ImportChecksTheFileBeforeAskingForALoad)
{
    const auto outside = tempRoot().getChildFile("elsewhere");
    struct Case
    {
        const char* what;
        std::function<juce::File()> make;
        bool loaded;
    };
    // A matching extension, in either case, or none at all lets the content decide. Any other
    // extension is refused outright: State.xml holds a proper preset and is still turned down.
    const Case cases[] = {
        { "preset file", [&] { return writePreset(outside.getChildFile("Mine.fwrppreset").getFullPathName(), "mine"); }, true },
        { "upper-case extension", [&] { return writePreset(outside.getChildFile("Caps.FWRPPRESET").getFullPathName(), "caps"); }, true },
        { "preset without extension", [&] { return writePreset(outside.getChildFile("Bare").getFullPathName(), "bare"); }, true },
        { "other extension", [&] { return writePreset(outside.getChildFile("State.xml").getFullPathName(), "xml"); }, false },
        { "garbage without extension",
          [&] {
              const auto f = outside.getChildFile("Junk");
              f.replaceWithText("not a preset");
              return f;
          },
          false },
        { "malformed preset",
          [&] {
              const auto f = outside.getChildFile("Broken.fwrppreset");
              f.replaceWithText("<?xml version=\"1.0\"?><plugindata magic=\"0\"/>");
              return f;
          },
          false },
        { "missing file", [&] { return outside.getChildFile("Gone.fwrppreset"); }, false },
        { "folder", [&] { outside.getChildFile("Dir.fwrppreset").createDirectory(); return outside.getChildFile("Dir.fwrppreset"); },
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        recorder->events.clear();
        const auto file = c.make();
        // Enters at the step after the file dialog, so the checks run without one.
        manager().importChosenFile(file);
        if (c.loaded)
        {
            // The request is there as soon as the call returns, whereas the load itself needs the
            // message loop. The new name is the file name without its extension, so
            // Caps.FWRPPRESET gives "Caps".
            EXPECT_EQ(recorder->events.joinIntoString(","), "loadprogram " + file.getFullPathName());
            EXPECT_TRUE(pumpUntil([&] { return params().getProperty(ids::progname).toString() == file.getFileNameWithoutExtension(); }));
            EXPECT_EQ(waitForAlert(50), nullptr);
        }
        else
        {
            EXPECT_EQ(alertTitle(), "Preset not imported");
            EXPECT_TRUE(answer("OK"));
            EXPECT_TRUE(recorder->events.isEmpty());
        }
    }
}

TEST_F(PresetManager, ExportAppendsTheExtensionAndAsksBeforeReplacingWhatThatNames)
{
    const auto out = tempRoot().getChildFile("out");
    out.createDirectory();
    struct Case
    {
        const char* chosen;
        const char* existing;
        const char* button; // answer to the question, or "" when none comes
        const char* file;
        bool written;
    };
    // The extension is added and never swapped in, so "Warm.Lead" becomes Warm.Lead.fwrppreset,
    // and one already there in capitals is kept. The question comes only when the added extension
    // leads to an existing file that the user did not pick.
    const Case cases[] = {
        { "Kick", "", "", "Kick.fwrppreset", true },
        { "Kick.fwrppreset", "", "", "Kick.fwrppreset", true },
        { "Kick.FWRPPRESET", "", "", "Kick.FWRPPRESET", true },
        { "Warm.Lead", "", "", "Warm.Lead.fwrppreset", true },
        { "Kick", "Kick.fwrppreset", "Cancel", "Kick.fwrppreset", false },
        { "Kick", "Kick.fwrppreset", " OK ", "Kick.fwrppreset", true },
        // The dialog itself warned about a chosen name that exists as it stands.
        { "Kick.fwrppreset", "Kick.fwrppreset", "", "Kick.fwrppreset", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.chosen) + " over " + c.existing);
        out.deleteRecursively();
        out.createDirectory();
        if (*c.existing != 0)
            writePreset(out.getChildFile(c.existing).getFullPathName(), "old");
        // Emptied for every case, so the folder found afterwards was stored by this export.
        globals().setProperty(ids::lastexportfolder, "", nullptr);
        recorder->events.clear();

        manager().exportChosenFile(out.getChildFile(c.chosen));
        if (*c.button != 0)
        {
            EXPECT_EQ(alertTitle(), "Replace existing file?");
            ASSERT_TRUE(answer(c.button));
        }
        EXPECT_EQ(waitForAlert(50), nullptr);
        const auto target = out.getChildFile(c.file);
        EXPECT_EQ(descriptionIn(target), c.written ? "current" : "old");
        EXPECT_EQ(exports().size(), c.written ? 1 : 0);
        // Also catches a second file, such as a "Kick" without extension beside the wanted one.
        EXPECT_EQ(entriesBelow(out), juce::StringArray(c.file)) << "the only file there";
        if (c.written)
        {
            EXPECT_EQ(globals().getProperty(ids::lastexportfolder).toString(), out.getFullPathName());
        }
    }

    // This folder takes no new files, so the write fails and has to end in an alert.
    manager().exportChosenFile(juce::File("/proc/self/fdinfo/Kick"));
    EXPECT_EQ(alertTitle(), "Preset not exported");
    EXPECT_TRUE(answer("OK"));
}

TEST_F(PresetManager, FileDialogsStartWhereTheyShouldAndHandTheirChoiceOn)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own file dialog would open; these steps drive JUCE's";

    const auto browserOf = [](juce::Component& dialog) { return findChild<juce::FileBrowserComponent>(dialog); };

    // Export: the last export folder and the file name of the preset name's last part.
    const auto out = tempRoot().getChildFile("out");
    out.createDirectory();
    globals().setProperty(ids::lastexportfolder, out.getFullPathName(), nullptr);
    // Only the last part, "Kick", is offered as the file name, still without the extension, which
    // the export adds later.
    params().setProperty(ids::progname, "Drums\\Kick", nullptr);
    choose(Manager::exportItemId);
    auto* dialog = waitForModal<juce::FileChooserDialogBox>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getName(), "Export current preset to disk.");
    ASSERT_NE(browserOf(*dialog), nullptr);
    EXPECT_EQ(browserOf(*dialog)->getRoot(), out);
    EXPECT_EQ(browserOf(*dialog)->getSelectedFile(0), out.getChildFile("Kick"));
    // The confirming button is found by the browser's own label for the action, so the test does
    // not depend on its wording.
    clickButton(*dialog, browserOf(*dialog)->getActionVerb());
    EXPECT_TRUE(pumpUntil([&] { return out.getChildFile("Kick.fwrppreset").existsAsFile(); }));
    EXPECT_EQ(globals().getProperty(ids::lastexportfolder).toString(), out.getFullPathName());

    // Without a last folder the documents folder is offered.
    globals().setProperty(ids::lastexportfolder, "", nullptr);
    choose(Manager::exportItemId);
    dialog = waitForModal<juce::FileChooserDialogBox>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(browserOf(*dialog)->getSelectedFile(0),
              juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile("Kick"));
    clickButton(*dialog, "Cancel");
    pump(50);
    // Still the one export from before: cancelling requested nothing.
    EXPECT_EQ(exports().size(), 1);

    // Import: the chosen file is loaded.
    const auto mine = writePreset(tempRoot().getChildFile("Mine.fwrppreset").getFullPathName(), "mine");
    choose(Manager::importItemId);
    dialog = waitForModal<juce::FileChooserDialogBox>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getName(), "Import a preset file (*.fwrppreset)");
    // A full path typed as the file name reaches the file whatever folder the dialog started in.
    browserOf(*dialog)->setFileName(mine.getFullPathName());
    clickButton(*dialog, browserOf(*dialog)->getActionVerb());
    EXPECT_TRUE(pumpUntil([&] { return params().getProperty(ids::progname).toString() == "Mine"; }));
    EXPECT_EQ(params().getProperty(ids::presetdesc).toString(), "mine");
}

//==================================================================================================
// The folder and the manager's lifetime

TEST_F(PresetManager, ShowingTheFolderStartsTheOpenerWithThePathAsOneArgument)
{
    const auto bin = tempRoot().getChildFile("bin");
    bin.createDirectory();
    const auto log = tempRoot().getChildFile("opened.txt");
    const auto opener = bin.getChildFile("xdg-open");
    opener.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + log.getFullPathName() + "'\n",
                         false, false, "\n");
    opener.setExecutePermission(true);

    // A folder name that a shell would take apart.
    const auto folder = tempRoot().getChildFile("My Presets; $(touch hacked) 'x'");
    folder.createDirectory();
    editor().setPresetManager(makeManager(folder));

    // Copied into a string at once, because setenv may invalidate the pointer that getenv returns.
    const juce::String oldPath = std::getenv("PATH");
    ::setenv("PATH", bin.getFullPathName().toRawUTF8(), 1);
    choose(Manager::manageItemId);
    // The shell creates the log before printf fills it, so existence alone is not enough; the
    // closing newline is awaited too.
    EXPECT_TRUE(pumpUntil([&] { return log.existsAsFile() && log.loadFileAsString().endsWithChar('\n'); }));
    // A count of 1 shows that the spaces, the semicolon and the quotes in the name did not split
    // the path.
    EXPECT_EQ(log.loadFileAsString(), "1\n" + folder.getFullPathName() + "\n");
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("hacked").exists());

    // Without an opener the user is told.
    ::setenv("PATH", tempRoot().getChildFile("empty").getFullPathName().toRawUTF8(), 1);
    // PATH now names a folder that was never created, so no opener can be found.
    choose(Manager::manageItemId);
    ::setenv("PATH", oldPath.toRawUTF8(), 1);
    EXPECT_EQ(alertTitle(), "Presets folder not shown");
    EXPECT_TRUE(answer("OK"));
}

TEST_F(PresetManager, AnswersArrivingAfterTheManagerWentDoNothing)
{
    writePreset("Lead.fwrppreset", "old");

    // The name dialog.
    choose(Manager::saveItemId);
    ASSERT_NE(waitForTextDialog(), nullptr);
    // The name dialog stays open while its manager is destroyed. Its answer must notice that and
    // not reach for the dead object.
    editor().setPresetManager(nullptr);
    ASSERT_TRUE(enterText("New"));
    pump(50);
    EXPECT_FALSE(presets().getChildFile("New.fwrppreset").exists());

    // The overwrite question.
    editor().setPresetManager(makeManager(presets()));
    choose(Manager::saveItemId);
    ASSERT_TRUE(enterText("Lead"));
    // Waits until the question is really up, so that the manager goes away between question and
    // answer.
    ASSERT_NE(waitForAlert(), nullptr);
    editor().setPresetManager(nullptr);
    ASSERT_TRUE(answer(" OK "));
    pump(50);
    // Even a clear OK overwrites nothing once the manager is gone.
    EXPECT_EQ(descriptionIn(presets().getChildFile("Lead.fwrppreset")), "old");
    EXPECT_TRUE(exports().isEmpty());
    EXPECT_EQ(params().getProperty(ids::progname).toString(), "Before");
}

} // namespace
