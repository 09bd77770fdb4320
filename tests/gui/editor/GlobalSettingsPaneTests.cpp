// The settings pane in the product editor: what it shows of the global settings, what each of its
// widgets writes (once, with the limits of each setting) and that showing values never writes;
// the scheme list; the manual and the web pages started through the system's opener.

#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/GUIBlocker.h"
#include "gui/support/EditorHarness.h"
#include "product/definitions/Identifiers.h"
#include "product/editor/GlobalSettingsPane.h"

#include <cstdlib>
#include <sys/stat.h>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// A thin space, which the scale box puts between number and percent sign; a normal space would not
// compare equal.
const juce::String thin = juce::String::charToString((juce::juce_wchar) 0x2009);

// The writes to a tree, as "name=value" in the order they came, each with the type of the value
// written ("b" bool, "i" int, "d" double, "s" text). The settings file mirror reads every setting
// back as text after a change; a notice that only changes the type is no write and is left out.
struct ChangeRecorder : juce::ValueTree::Listener
{
    explicit ChangeRecorder(juce::ValueTree t) : tree(std::move(t))
    {
        // The present values are copied before listening starts, so the first notice of each
        // property already has something to be compared with.
        for (int i = 0; i < tree.getNumProperties(); ++i)
            last.set(tree.getPropertyName(i), tree.getProperty(tree.getPropertyName(i)));
        tree.addListener(this);
    }
    // The listener is registered on this object's own tree handle, which is why the tree is kept
    // as a member; both refer to the same shared data as the caller's tree.
    ~ChangeRecorder() override { tree.removeListener(this); }
    void valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& property) override
    {
        // A tree also passes on changes made in its child trees; those are left out.
        if (changed != tree)
            return;
        const auto value = changed.getProperty(property);
        // Values compare equal across types here: the int 5 read back as the text "5" is no
        // change. It also means that writing the present value again is not counted, so tests must
        // write a value that differs from the last one.
        if (last.contains(property) && last[property] == value)
            return;
        last.set(property, value);
        const char* type = value.isBool() ? "b" : value.isInt() ? "i" : value.isDouble() ? "d" : value.isString() ? "s" : "?";
        // A bool is written as "1" or "0", which the toggle test relies on.
        changes.add(property.toString() + "=" + value.toString());
        types.add(type);
    }
    juce::ValueTree tree;
    juce::NamedValueSet last;
    juce::StringArray changes, types;
};

// A stand-in for the system's opener on the PATH: it writes the number of its arguments and each
// argument on a line of its own into a log file.
class FakeOpener
{
public:
    FakeOpener()
    {
        bin.createDirectory();
        auto script = bin.getChildFile("xdg-open");
        // The format is repeated for each argument, so one argument gives two lines: "1" and the
        // argument. The line ending is set to "\n" because the first line, which names the shell,
        // must not end in a carriage return.
        script.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + log.getFullPathName() + "'\n", false, false,
                               "\n");
        // Without this the search along the PATH would not start the script. The PATH is then
        // replaced, not extended, so the system's own opener cannot be found; the script needs
        // nothing from it, as its shell is given by full path.
        script.setExecutePermission(true);
        ::setenv("PATH", bin.getFullPathName().toRawUTF8(), 1);
    }
    ~FakeOpener()
    {
        ::setenv("PATH", oldPath.toRawUTF8(), 1);
        // Removes the script and the log together, since both lie under this folder.
        root.deleteRecursively();
    }

    // The arguments of the last start, once the opener has written them (empty when none came).
    juce::StringArray waitForArguments(int timeoutMs = 3000) const
    {
        // The opener is a separate process, so its log may be missing or half written at first. A
        // line end at the end of the file is the sign to stop waiting.
        pumpUntil([this] { return log.existsAsFile() && log.loadFileAsString().endsWithChar('\n'); }, timeoutMs);
        auto lines = juce::StringArray::fromLines(log.loadFileAsString().trimEnd());
        // The first line holds the number of arguments and must match the lines after it: for one
        // argument there are 2 lines and 2 - 1 = 1. A log with only part of the lines counts as no
        // start.
        if (lines.isEmpty() || lines[0].getIntValue() != lines.size() - 1)
            return {};
        lines.remove(0);
        return lines;
    }
    bool wasStarted() const { return log.exists(); }
    // Must be called between two starts; otherwise the wait would be satisfied at once by the log
    // of the earlier one.
    void forget() const { log.deleteFile(); }

private:
    // Members are initialised in this order: the old PATH is read before the constructor's body
    // replaces it, and the root folder exists as a name before the two paths built from it.
    juce::String oldPath { std::getenv("PATH") };
    juce::File root { juce::File::createTempFile("opener") };
    juce::File bin { root.getChildFile("bin") };
    juce::File log { root.getChildFile("args.txt") };
};

// The settings are put back both before and after each test, so a test neither depends on values
// left by another nor passes its own on.
class SettingsPane : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        resetSettings();
    }

    void TearDown() override
    {
        // Menus and alerts left open by a failed test are closed while the editor still exists,
        // and the message loop runs so that they are gone before the base class tears it down.
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(30);
        resetSettings();
        EditorFixture::TearDown();
    }

    // Written without an undo manager, so resetting leaves no undo steps. The types matter as
    // well: channel as int, switches as bool, scale and rate as double, the same types the widgets
    // are expected to write.
    void resetSettings()
    {
        auto g = globalParams();
        g.setProperty(ids::midich, 0, nullptr);
        g.setProperty(ids::hosttimesync, true, nullptr);
        g.setProperty(ids::cycleallpresets, false, nullptr);
        g.setProperty(ids::tooltips, true, nullptr);
        g.setProperty(ids::guiscale, 125.0, nullptr);
        g.setProperty(ids::guirate, 30.0, nullptr);
    }

    GlobalSettingsPane& pane() const { return content().getSettingsPane(); }

    void openPane()
    {
        content().showGlobalSettings();
        pump(50);
    }

    // Looks among the content's children because the menu is opened inside the editor, not as a
    // window of its own. Null means that no menu is showing.
    juce::Component* menuWindow() const
    {
        for (auto* child : content().getChildren())
            if (child->getName() == "menu" && child->isVisible())
                return child;
        return nullptr;
    }

    // Opens the box's menu with a click and clicks the item of that text.
    bool chooseItem(juce::ComboBox& box, const juce::String& text)
    {
        // Clicks 6 px from the right edge, on the arrow, since a click on the text of an editable
        // box starts editing instead.
        input::click(box, { (float) box.getWidth() - 6.0f, (float) box.getHeight() / 2.0f });
        if (! pumpUntil([this] { return menuWindow() != nullptr; }, 1500))
            return false;
        pump(50);
        // The items are recognised by their accessibility title, which carries the item's text;
        // children without a handler are passed over.
        for (auto* item : menuWindow()->getChildren())
            if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
            {
                // The menu takes no click in its first 250 ms and highlights the item under the
                // pointer on its own timer.
                input::moveTo(*item, input::centreOf(*item));
                pump(300);
                input::click(*item, input::centreOf(*item));
                pumpUntil([this] { return menuWindow() == nullptr; }, 1500);
                pump(50);
                // Returning at once is necessary: the menu has closed, so its list of children
                // must not be walked further. True says only that the item was clicked; the
                // callers check what was written.
                return true;
            }
        return false;
    }

    // Types `text` into an editable box and confirms it with Return.
    void typeInto(juce::ComboBox& box, const juce::String& text)
    {
        input::click(box, { 10.0f, (float) box.getHeight() / 2.0f });
        pump(30);
        // The text field exists only while the box is being edited, so it has to be looked up
        // after the click. A failed assertion leaves this helper only, not the calling test.
        auto* editorField = findChild<juce::TextEditor>(box);
        ASSERT_NE(editorField, nullptr) << "the box's text is edited";
        // With the old text selected, typing replaces it instead of adding to it.
        editorField->selectAll();
        input::typeText(text);
        input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
        pump(80);
    }

    juce::UndoManager& undo() const { return processor().getUndoManager(); }
};

TEST_F(SettingsPane, OpeningShowsTheSettingsAndWritesNothing)
{
    auto g = globalParams();
    // The scale, the rate and the channel are values the widgets cannot show exactly: 112.5
    // appears as 112, 45.7 as 45 and channel 40 as 16. A widget that wrote back what it shows
    // would therefore change the setting and be recorded.
    g.setProperty(ids::guiscale, 112.5, nullptr);
    g.setProperty(ids::guirate, 45.7, nullptr);
    g.setProperty(ids::midich, 40, nullptr);
    g.setProperty(ids::hosttimesync, false, nullptr);
    g.setProperty(ids::cycleallpresets, true, nullptr);
    undo().clearUndoHistory();
    // Lets the effects of these writes settle before the recorder takes its starting values.
    pump(50);

    ChangeRecorder recorder(g);
    // The second round covers showing the pane again after it was closed.
    for (int round = 0; round < 2; ++round)
    {
        openPane();
        ASSERT_TRUE(pane().isShowing());
        EXPECT_EQ(pane().getScaleCombo().getText(), "112" + thin + "%");
        EXPECT_EQ(pane().getRateCombo().getText(), "45");
        EXPECT_EQ(pane().getMidiChannelCombo().getText(), "16") << "channel 40 is shown as the last one";
        EXPECT_EQ(pane().getSchemeCombo().getText(), "bright");
        EXPECT_FALSE(pane().getLfoSyncToggle().getToggleState());
        EXPECT_TRUE(pane().getCycleAllToggle().getToggleState());
        EXPECT_TRUE(pane().getTooltipsToggle().getToggleState());
        // Gives delayed writes time to arrive before the pane is closed.
        pump(200);
        input::click(pane().getCloseButton(), input::centreOf(pane().getCloseButton()));
        pump(100);
        EXPECT_FALSE(pane().isShowing());
    }
    EXPECT_TRUE(recorder.changes.isEmpty()) << recorder.changes.joinIntoString(", ");
    // The stored values stay unrounded and beyond the shown range.
    EXPECT_EQ((double) g.getProperty(ids::guiscale), 112.5);
    EXPECT_EQ((int) g.getProperty(ids::midich), 40);
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(SettingsPane, ShowsSettingsChangedElsewhere)
{
    openPane();
    auto g = globalParams();
    struct Case
    {
        // The last field is the selected item's id. For the channel it is the channel plus one, as
        // "all" has id 1: channel 7 gives 8 and 16 gives 17. A scale outside the list, such as
        // 130.9, gives 0, which means text without a selected item.
        const char* property;
        juce::var value;
        juce::ComboBox& (GlobalSettingsPane::*box)() noexcept;
        juce::String shown;
        int selectedId;
    };
    const Case cases[] = {
        { "guiscale", 150.0, &GlobalSettingsPane::getScaleCombo, "150" + thin + "%", 5 },
        { "guiscale", 130.9, &GlobalSettingsPane::getScaleCombo, "130" + thin + "%", 0 },
        { "guirate", 60.0, &GlobalSettingsPane::getRateCombo, "60", 3 },
        { "midich", 0, &GlobalSettingsPane::getMidiChannelCombo, "all", 1 },
        { "midich", 16, &GlobalSettingsPane::getMidiChannelCombo, "16", 17 },
        { "midich", 7, &GlobalSettingsPane::getMidiChannelCombo, "7", 8 },
        { "midich", -3, &GlobalSettingsPane::getMidiChannelCombo, "all", 1 },
    };
    ChangeRecorder recorder(g);
    for (const auto& c : cases)
    {
        g.setProperty(c.property, c.value, nullptr);
        // The boxes follow a setting through the message loop, not within the write itself.
        pump(30);
        auto& box = (pane().*c.box)();
        EXPECT_EQ(box.getText(), c.shown) << c.property << " " << c.value.toString();
        EXPECT_EQ(box.getSelectedId(), c.selectedId) << c.property << " " << c.value.toString();
    }
    // A box that wrote its shown value back would add an entry for 130 after 130.9, which matches
    // none of the cases.
    for (const auto& change : recorder.changes)
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) {
            return change == juce::String(c.property) + "=" + c.value.toString();
        })) << "only the test's own writes: " << recorder.changes.joinIntoString(", ");

    // The toggles follow too.
    g.setProperty(ids::tooltips, false, nullptr);
    EXPECT_TRUE(pumpUntil([this] { return ! pane().getTooltipsToggle().getToggleState(); }));
}

TEST_F(SettingsPane, TypedAndChosenValuesWriteOnceWithinTheLimits)
{
    openPane();
    auto g = globalParams();
    struct Case
    {
        bool scale;
        const char* typed;
        double written;
    };
    // The limits are 25 to 500 for the scale and 1 to 250 for the rate; text that is no number
    // ends at the lower limit. The order matters: each result differs from the one before (130,
    // 25, 500, 25), since the recorder would not count an unchanged value.
    for (const auto& c : { Case { true, "130", 130.0 }, Case { true, "10", 25.0 }, Case { true, "900", 500.0 },
                           Case { true, "nonsense", 25.0 }, Case { false, "0", 1.0 }, Case { false, "300", 250.0 },
                           Case { false, "45", 45.0 } })
    {
        const auto property = c.scale ? ids::guiscale : ids::guirate;
        auto& box = c.scale ? pane().getScaleCombo() : pane().getRateCombo();
        // With the history emptied, the later check for an undo step can only be met by this
        // write.
        undo().clearUndoHistory();
        ChangeRecorder recorder(g);
        typeInto(box, c.typed);
        EXPECT_EQ(recorder.changes.size(), 1) << c.typed << ": " << recorder.changes.joinIntoString(", ");
        EXPECT_EQ(recorder.types.joinIntoString(""), "d") << c.typed;
        EXPECT_EQ((double) g.getProperty(property), c.written) << c.typed;
        EXPECT_EQ(box.getText(), juce::String((int) c.written) + (c.scale ? thin + "%" : juce::String()))
            << "the box shows what was written";
        EXPECT_TRUE(undo().canUndo()) << "written through the undo manager";
        // The scale reaches the window.
        if (c.scale)
        {
            // The width is the design width times the scale, rounded: 25 % gives 171, and 130 %
            // gives 889.2, so 889.
            EXPECT_TRUE(pumpUntil([this, c] { return editor().getWidth() == (int) (684.0 * c.written / 100.0 + 0.5); }))
                << c.typed;
        }
    }

    struct Choice
    {
        juce::ComboBox& (GlobalSettingsPane::*box)() noexcept;
        juce::String item;
        const char* property;
        juce::var written;
    };
    // "5" comes before "all" because the channel starts at 0, the value "all" writes; chosen
    // first, it would change nothing and leave the recorder empty.
    for (const auto& c : { Choice { &GlobalSettingsPane::getScaleCombo, "75" + thin + "%", "guiscale", 75.0 },
                           Choice { &GlobalSettingsPane::getRateCombo, "60", "guirate", 60.0 },
                           Choice { &GlobalSettingsPane::getMidiChannelCombo, "5", "midich", 5 },
                           Choice { &GlobalSettingsPane::getMidiChannelCombo, "all", "midich", 0 } })
    {
        ChangeRecorder recorder(g);
        ASSERT_TRUE(chooseItem((pane().*c.box)(), c.item)) << c.item;
        // Asserted, not just expected, because the type check below reads the first entry.
        ASSERT_EQ(recorder.changes.size(), 1) << c.item << ": " << recorder.changes.joinIntoString(", ");
        EXPECT_EQ(g.getProperty(c.property), c.written) << c.item;
        EXPECT_EQ(recorder.types[0], c.written.isInt() ? "i" : "d") << c.item;
    }
}

TEST_F(SettingsPane, EachToggleWritesItsSettingOnceAsOneUndoStep)
{
    openPane();
    auto g = globalParams();
    struct Case
    {
        juce::ToggleButton& (GlobalSettingsPane::*toggle)() noexcept;
        const char* property;
    };
    // The first two start switched on and the last one off, so both directions are covered.
    for (const auto& c : { Case { &GlobalSettingsPane::getTooltipsToggle, "tooltips" },
                           Case { &GlobalSettingsPane::getLfoSyncToggle, "hosttimesync" },
                           Case { &GlobalSettingsPane::getCycleAllToggle, "cycleallpresets" } })
    {
        auto& toggle = (pane().*c.toggle)();
        const bool before = g.getProperty(c.property);
        undo().beginNewTransaction();
        undo().clearUndoHistory();
        ChangeRecorder recorder(g);
        // A point at the left end of the toggle, halfway down its 18 px.
        input::click(toggle, { 8.0f, 9.0f });
        pump(30);
        EXPECT_EQ(recorder.changes.joinIntoString(","), juce::String(c.property) + "=" + (before ? "0" : "1"));
        EXPECT_EQ(recorder.types.joinIntoString(""), "b") << c.property;
        EXPECT_EQ(toggle.getToggleState(), ! before);
        // A single undo must bring the old value back, and the toggle must then follow the
        // setting.
        undo().undo();
        EXPECT_EQ((bool) g.getProperty(c.property), before) << c.property;
        EXPECT_TRUE(pumpUntil([&] { return toggle.getToggleState() == before; })) << c.property;
    }
    // Tooltips off removes the editor's tooltip window.
    globalParams().setProperty(ids::tooltips, false, nullptr);
    // Checked without running the message loop, so the window has to be gone by the time the write
    // returns.
    EXPECT_EQ(findChild<juce::TooltipWindow>(content()), nullptr);
}

TEST_F(SettingsPane, TheSchemeListIsTheSchemeFolderEachTimeThePaneIsShown)
{
    const auto schemes = dvfx::getDataSubfolder("ColorSchemes");
    // Starts from an empty folder, so that the two files written below are the entire list. They
    // are written in reverse order to show that the list is sorted by name.
    for (const auto& file : schemes.findChildFiles(juce::File::findFiles, false, "*.xml"))
        file.deleteFile();
    const juce::String scheme = "<s><color id=\"textmain\" r=\"1\" g=\"2\" b=\"3\" a=\"255\"/></s>";
    schemes.getChildFile("zeta.xml").replaceWithText(scheme);
    schemes.getChildFile("alpha.xml").replaceWithText(scheme);

    ChangeRecorder recorder(globalParams());
    openPane();
    // This reference is used again after the pane has been closed and reopened, so the test relies
    // on the pane being hidden and shown, not rebuilt.
    auto& box = pane().getSchemeCombo();
    ASSERT_EQ(box.getNumItems(), 2);
    EXPECT_EQ(box.getItemText(0), "alpha");
    EXPECT_EQ(box.getItemText(1), "zeta");
    EXPECT_EQ(box.getText(), "bright") << "the current scheme stays shown without a file of its own";
    input::click(pane().getCloseButton(), input::centreOf(pane().getCloseButton()));

    // Without any scheme file the list is empty and says so; the scheme's name stays shown.
    schemes.getChildFile("zeta.xml").deleteFile();
    schemes.getChildFile("alpha.xml").deleteFile();
    openPane();
    EXPECT_EQ(box.getNumItems(), 0);
    EXPECT_EQ(box.getTextWhenNoChoicesAvailable(), "(no choices)");
    EXPECT_EQ(box.getText(), "bright");
    // Filling the list twice and finding it empty must not have written the scheme setting, not
    // even later through the message loop.
    pump(100);
    EXPECT_TRUE(recorder.changes.isEmpty()) << recorder.changes.joinIntoString(", ");
}

TEST_F(SettingsPane, TheManualOpensOnlyAsAnExistingRegularPdfFile)
{
    // Takes over the PATH before any button is clicked, so no real program is started.
    FakeOpener opener;
    const auto manual = GlobalSettingsPane::getManualFile();
    // The name and folder are asserted before the recursive delete below, so a wrong path ends the
    // test instead of having something else deleted.
    ASSERT_EQ(manual.getFileName(), "Fenwarp Manual.pdf");
    ASSERT_EQ(manual.getParentDirectory(), dvfx::getDataFolder());
    manual.deleteRecursively();
    openPane();

    const auto clickManual = [this] {
        auto& button = pane().getManualButton();
        input::click(button, input::centreOf(button));
        pump(50);
    };
    const auto expectAlert = [&](const char* situation) {
        auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        // The alert may appear only after the click has been handled, so the message loop runs
        // until it is there.
        pumpUntil([&] {
            alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
            return alert != nullptr;
        });
        ASSERT_NE(alert, nullptr) << situation;
        EXPECT_EQ(alert->getName(), "Manual pdf file not found.") << situation;
        EXPECT_TRUE(alert->getAlertType() == juce::MessageBoxIconType::WarningIcon) << situation;
        auto* ok = findChild<juce::TextButton>(*alert);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->getButtonText(), " OK ");
        // The alert is closed without clicking its button; it has to be gone so that the next
        // situation cannot find it again.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(50);
        EXPECT_FALSE(opener.wasStarted()) << situation;
    };

    clickManual();
    expectAlert("no file");

    manual.createDirectory();
    clickManual();
    expectAlert("a folder of that name");
    manual.deleteRecursively();

    // A pipe exists and is no folder, so a test for those two alone would accept it. Opening it to
    // read would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo(manual.getFullPathName().toRawUTF8(), 0600), 0);
    clickManual();
    expectAlert("a pipe of that name");
    manual.deleteFile();

    ASSERT_TRUE(manual.replaceWithText("%PDF-1.4\n"));
    clickManual();
    // The path arrives as one argument although the file name contains a space, so it was not
    // split on the way.
    EXPECT_EQ(opener.waitForArguments(), juce::StringArray { manual.getFullPathName() });
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    manual.deleteFile();
}

TEST_F(SettingsPane, WebPagesOpenAtSecureAddressesThroughTheOpener)
{
    FakeOpener opener;
    openPane();
    // The whole address, query included, must reach the opener unchanged and as its only argument.
    const struct
    {
        juce::TextButton& button;
        juce::String address;
    } cases[] = {
        { pane().getWebsiteButton(), "https://dovetronic.com/" },
        { pane().getUpdateCheckButton(), "https://dovetronic.com/fenwarp/updatecheck.php?v=1.2.7" },
    };
    for (const auto& c : cases)
    {
        opener.forget();
        input::click(c.button, input::centreOf(c.button));
        EXPECT_EQ(opener.waitForArguments(), juce::StringArray { c.address }) << c.button.getButtonText();
    }
    opener.forget();
    // Called directly on the content, not through a button; it opens the product's page, a
    // different address from the website button's.
    content().openWebsite();
    EXPECT_EQ(opener.waitForArguments(), juce::StringArray { "https://dovetronic.com/fenwarp" });
}

TEST_F(SettingsPane, LaysOutAndPaintsItsTwoPanels)
{
    openPane();
    auto& p = pane();
    // (684 - 420) / 2 = 132 and (312 - 222) / 2 = 45, in design pixels. The layout below is
    // relative to the pane.
    EXPECT_EQ(p.getBounds(), juce::Rectangle<int>(132, 45, 420, 222)) << "centred in the window";
    const struct
    {
        juce::Component& child;
        juce::Rectangle<int> bounds;
    } layout[] = {
        { p.getTitleLabel(), { 2, 8, 246, 25 } },          { p.getAboutLabel(), { 2, 35, 238, 136 } },
        { p.getManualButton(), { 68, 168, 104, 18 } },      { p.getWebsiteButton(), { 13, 192, 104, 18 } },
        { p.getUpdateCheckButton(), { 123, 192, 104, 18 } }, { p.getCloseButton(), { 396, 4, 20, 20 } },
        { p.getMidiChannelCombo(), { 342, 34, 64, 17 } },   { p.getTooltipsToggle(), { 270, 82, 119, 18 } },
        { p.getLfoSyncToggle(), { 270, 102, 130, 18 } },    { p.getCycleAllToggle(), { 270, 122, 130, 18 } },
        { p.getScaleCombo(), { 342, 148, 64, 17 } },        { p.getRateCombo(), { 342, 170, 64, 17 } },
        { p.getSchemeCombo(), { 342, 192, 64, 17 } },
    };
    for (const auto& entry : layout)
        EXPECT_EQ(entry.child.getBounds(), entry.bounds) << entry.child.getName();

    EXPECT_TRUE(p.getAboutLabel().getText().startsWith(content().getBuildInfoText() + "\n"));
    EXPECT_TRUE(p.getAboutLabel().getText().contains(juce::String::charToString((juce::juce_wchar) 0x00A9)));
    EXPECT_TRUE(p.getAboutLabel().getText().contains("\n\ncode & design\n"));
    EXPECT_EQ(p.getTitleLabel().getText(), "Dovetronic Fenwarp 1.2.7");

    // The pane alone: the left panel, the right panel, the outline, transparent corners.
    juce::Image image(juce::Image::ARGB, 420, 222, true);
    {
        // The inner scope ends the drawing before pixels are read. Only the pane's own painting is
        // called, without its children: the point (100, 200) would otherwise lie on the website
        // button, which covers x 13 to 117 and y 192 to 210.
        juce::Graphics g(image);
        p.paint(g);
    }
    EXPECT_TRUE(closeColours(colourAt(image, 100, 200), content().getColor("backgroundtopmost")));
    EXPECT_TRUE(closeColours(colourAt(image, 300, 60), content().getColor("backgroundtop")));
    // The tolerance is wide because the outline's pixel at the very edge may be blended with what
    // lies next to it.
    EXPECT_TRUE(closeColours(colourAt(image, 0, 100), content().getColor("backgroundbottommost"), 60));
    EXPECT_EQ(colourAt(image, 0, 0).getAlpha(), 0) << "rounded corner";
    EXPECT_EQ(colourAt(image, 419, 221).getAlpha(), 0) << "rounded corner";

    keepImage(render(editor()), "settings-pane-125");
}

} // namespace
