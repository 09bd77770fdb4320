// The preset bar in a bare editor on a data folder of the test's own: its layout and picture in
// both colour schemes, the name shown and edited, the menu under the whole bar, previous and next
// inside a folder and across all presets (at both ends, single files, names that are no place in
// the presets folder), and the description editor in its call-out box.

#include "dvfx/gui/ColorPalette.h"
#include "gui/editor/PresetTestSupport.h"
#include "product/editor/PresetGUIManager.h"
#include "product/editor/PresetInfoEditor.h"
#include "product/editor/PresetSection.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

class PresetBar : public PresetFolderFixture
{
protected:
    void SetUp() override
    {
        PresetFolderFixture::SetUp();
        params().setProperty(ids::progname, "Init", nullptr);
        params().setProperty(ids::presetdesc, "A warm start.", nullptr);
        globals().setProperty(ids::cycleallpresets, false, nullptr);
        undoManager().clearUndoHistory();
        editor().setPresetManager(std::make_unique<dvfx::PresetGUIManager>(processor().getPluginData(), juce::String(),
                                                                           "fwrppreset", presets(), ids::loadprogram,
                                                                           ids::exportprogram));
        makeBar();
        recorder = std::make_unique<EventRecorder>(processor().getGuiEvents());
    }

    void TearDown() override
    {
        recorder.reset();
        bar.reset();
        PresetFolderFixture::TearDown();
    }

    void makeBar()
    {
        bar = std::make_unique<dvfx::PresetSection>(&editor());
        addToEditor(*bar, { 40, 30, 280, 20 });
    }

    juce::String progname() const { return params().getProperty(ids::progname).toString(); }

    std::unique_ptr<dvfx::PresetSection> bar;
    std::unique_ptr<EventRecorder> recorder;
};

TEST_F(PresetBar, ChildrenSitWhereTheLayoutPutsThem)
{
    EXPECT_EQ(dvfx::PresetSection(&editor()).getBounds(), juce::Rectangle<int>(0, 0, 280, 20));
    EXPECT_EQ(bar->getNameLabel().getName(), "preset name");
    EXPECT_EQ(bar->getInfoLabel().getName(), "new label");
    EXPECT_EQ(bar->getInfoLabel().getText(), "i");
    EXPECT_EQ(bar->getDescriptionButton().getName(), "new button");
    EXPECT_EQ(bar->getDescriptionButton().getButtonText(), "");
    EXPECT_EQ(bar->getPreviousButton().getName(), "prev preset");
    EXPECT_EQ(bar->getNextButton().getName(), "next preset");
    EXPECT_FLOAT_EQ(bar->getNextButton().getIconMargin(), 1.5f);
    EXPECT_EQ(bar->getNextButton().iconOffset, juce::Point<float>(0.0f, 0.25f));
    EXPECT_EQ(bar->getPreviousButton().iconOffset, juce::Point<float>(0.0f, -0.25f));
    bool clicks = true, childClicks = true;
    bar->getInfoLabel().getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks || childClicks);
    EXPECT_EQ(bar->getNameLabel().getBorderSize().getLeft(), 2);
    EXPECT_EQ(bar->getNameLabel().getBorderSize().getRight(), 2);
    EXPECT_FLOAT_EQ(bar->getNameLabel().getFont().getHeight(), 15.0f);
    EXPECT_EQ(bar->getNameLabel().getFont().getTypefaceName(), "Lomira");

    for (const auto& [w, h] : { std::pair { 280, 20 }, { 400, 26 } })
    {
        bar->setSize(w, h);
        using R = juce::Rectangle<int>;
        EXPECT_EQ(bar->getDescriptionButton().getBounds(), R(1, 0, 15, h));
        EXPECT_EQ(bar->getInfoLabel().getBounds(), R(1, 0, 16, h));
        EXPECT_EQ(bar->getNameLabel().getBounds(), R(16, 1, w - 50, h - 2));
        EXPECT_EQ(bar->getPreviousButton().getBounds(), R(w - 34, 0, 16, h));
        EXPECT_EQ(bar->getNextButton().getBounds(), R(w - 18, 0, 16, h));
    }
}

TEST_F(PresetBar, IsDrawnInThePresetColoursOfBothSchemes)
{
    params().setProperty(ids::progname, "Bass\\A rather long preset name that does not fit", nullptr);
    for (const auto* scheme : { "bright", "dark" })
    {
        SCOPED_TRACE(scheme);
        // The bright colours are the palette's own; the dark scheme is a file laid over them. The
        // bar takes its colours when it is made (the main window is rebuilt for a new scheme).
        if (juce::String(scheme) == "dark")
        {
            const auto file = juce::File(FENWARP_TEST_DATA_DIR).getChildFile("ColorSchemes/dark.xml");
            ASSERT_TRUE(file.copyFileTo(dvfx::getDataSubfolder("ColorSchemes").getChildFile(file.getFileName())));
            ASSERT_TRUE(editor().getPalette()->loadScheme(scheme));
        }
        makeBar();
        pump(30);
        const auto background = editor().getColor("presetbackground");
        const auto text = editor().getColor("presettext");

        for (const float scale : { 1.0f, 1.25f, 2.0f })
        {
            const auto image = editor().createComponentSnapshot(bar->getBounds(), true, scale);
            keepImage(image, juce::String("preset-bar-") + scheme + "-" + juce::String(juce::roundToInt(scale * 100)));
            const auto at = [&](float x, float y) { return colourAt(image, juce::roundToInt(x * scale), juce::roundToInt(y * scale)); };
            EXPECT_TRUE(closeColours(at(140, 2.5f), background, 3)) << at(140, 2.5f).toString();
            EXPECT_FALSE(closeColours(at(0.2f, 0.2f), background, 3)) << "rounded corners";
            // The name in the preset text colour, shortened at the left: its end is drawn, up to
            // the right edge of the name's area, and nothing of it runs into the buttons.
            const auto name = boundsWhere(image, [&](juce::Colour c) { return closeColours(c, text, 60); });
            EXPECT_GT(name.getWidth(), 150 * scale) << name.toString();
            EXPECT_GE(name.getX(), juce::roundToInt(3 * scale)) << name.toString();
            // Triangles of both step buttons.
            const auto right = image.getClippedImage({ juce::roundToInt(246 * scale), 0, juce::roundToInt(34 * scale), juce::roundToInt(20 * scale) });
            const auto triangles = boundsWhere(right, [&](juce::Colour c) { return closeColours(c, text, 60); });
            EXPECT_GT(triangles.getWidth(), 16 * scale) << triangles.toString();
        }
    }
}

TEST_F(PresetBar, ShowsTheNameAndEditsItOnDoubleClickWithUndo)
{
    auto& label = bar->getNameLabel();
    EXPECT_TRUE(pumpUntil([&] { return label.getText() == "Init"; }));
    params().setProperty(ids::progname, "Bass\\Fat", nullptr);
    EXPECT_TRUE(pumpUntil([&] { return label.getText() == "Bass\\Fat"; })) << "a load or a save changes the shown name";
    undoManager().clearUndoHistory();
    writePreset("Bass/Fat.fwrppreset");

    // The first press opens the menu; the second one closes it and starts the edit.
    input::doubleClick(label, input::centreOf(label));
    ASSERT_TRUE(pumpUntil([&] { return label.isBeingEdited(); })) << "the double click edits the name";
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus()) << "no menu is left open";
    auto* text = label.getCurrentTextEditor();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->findColour(juce::TextEditor::highlightColourId), editor().getColor("selectionmain"));
    EXPECT_EQ(text->findColour(juce::TextEditor::textColourId), editor().getColor("presettext"));
    text->selectAll();
    input::typeText("Thin");
    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([&] { return progname() == "Thin"; })) << progname();

    EXPECT_TRUE(presets().getChildFile("Bass/Fat.fwrppreset").existsAsFile()) << "no file is renamed";
    EXPECT_FALSE(presets().getChildFile("Thin.fwrppreset").exists());
    EXPECT_TRUE(recorder->events.isEmpty());

    undoManager().undo();
    EXPECT_EQ(progname(), "Bass\\Fat");
    EXPECT_TRUE(pumpUntil([&] { return label.getText() == "Bass\\Fat"; }));

    // Leaving the editor keeps what was typed.
    input::doubleClick(label, input::centreOf(label));
    ASSERT_TRUE(pumpUntil([&] { return label.isBeingEdited(); }));
    label.getCurrentTextEditor()->setText("Kept");
    input::click(editor(), { 500, 300 });
    EXPECT_TRUE(pumpUntil([&] { return progname() == "Kept"; })) << progname();
}

TEST_F(PresetBar, APressOnTheNameOpensTheMenuUnderTheWholeBar)
{
    writePreset("A.fwrppreset");
    writePreset("Bass/Fat.fwrppreset");
    const auto menuWindow = [] {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* c = juce::Desktop::getInstance().getComponent(i); c->isShowing() && c->isCurrentlyModal(false))
                return c;
        return (juce::Component*) nullptr;
    };
    for (const auto button : { input::Button::left, input::Button::right })
    {
        auto& label = bar->getNameLabel();
        input::click(label, input::centreOf(label), button);
        juce::Component* menu = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (menu = menuWindow()) != nullptr; }));
        const auto area = bar->getScreenBounds();
        const auto shown = menu->getScreenBounds();
        EXPECT_GE(shown.getWidth(), area.getWidth()) << shown.toString();
        EXPECT_NEAR(shown.getX(), area.getX(), 2) << shown.toString() << " bar " << area.toString();
        EXPECT_TRUE(shown.getY() >= area.getBottom() - 1 || shown.getBottom() <= area.getY() + 1) << shown.toString();
        EXPECT_EQ(editor().getPresetManager()->getCurrentName(), "Init");
        keepImage(render(*menu), "preset-menu");
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE(pumpUntil([&] { return menuWindow() == nullptr; }));
    }
}

TEST_F(PresetBar, StepsThroughTheFolderOrAllPresetsAndWraps)
{
    for (const auto* path : { "A", "B", "C", "Sub/D", "Sub/E", "Sub/Deep/F", "Solo/Only", "Dots/Warm", "Dots/Warm.Lead", "Dots/X" })
        writePreset(juce::String(path) + ".fwrppreset", path);
    presets().getChildFile("notes.txt").replaceWithText("not a preset");

    struct Case
    {
        bool cycle;
        const char* from;
        bool forward;
        const char* to; // nullptr: nothing is loaded
    };
    // All presets in menu order: Dots\Warm, Dots\Warm.Lead, Dots\X, Solo\Only, Sub\Deep\F, Sub\D,
    // Sub\E, A, B, C.
    const Case cases[] = {
        { false, "A", true, "B" },
        { false, "C", true, "A" }, // past the last file of the folder: its first
        { false, "A", false, "C" },
        { false, "Sub\\E", true, "Sub\\D" }, // the folder's own files only
        { false, "Sub\\D", false, "Sub\\E" },
        { false, "Dots\\Warm.Lead", true, "Dots\\X" }, // a dot in the name is no extension
        { false, "Solo\\Only", true, nullptr },         // a single file
        { true, "Sub\\E", true, "A" },                  // on into the next folder
        { true, "C", true, "Dots\\Warm" },              // past the last of all: the first of all
        { true, "Dots\\Warm", false, "C" },
        { true, "Solo\\Only", false, "Dots\\X" },
        { true, "Sub\\Deep\\F", true, "Sub\\D" },
        // Names that are no preset file inside the presets folder.
        { false, "Missing", true, nullptr },
        { true, "..\\Outside", true, nullptr },
        { true, "Sub\\..\\..\\data\\Presets\\A", true, nullptr },
        { true, "", true, nullptr },
    };
    writePreset(tempRoot().getChildFile("Outside.fwrppreset").getFullPathName(), "outside");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.from) + (c.forward ? " next" : " previous") + (c.cycle ? " across all" : ""));
        globals().setProperty(ids::cycleallpresets, c.cycle, nullptr);
        params().setProperty(ids::progname, c.from, nullptr);
        recorder->events.clear();
        auto& button = c.forward ? bar->getNextButton() : bar->getPreviousButton();
        input::click(button, input::centreOf(button));
        if (c.to != nullptr)
        {
            EXPECT_TRUE(pumpUntil([&] { return progname() == c.to; })) << progname();
            EXPECT_EQ(params().getProperty(ids::presetdesc).toString(), juce::String(c.to).replaceCharacter('\\', '/'));
            EXPECT_EQ(recorder->events.size(), 1);
        }
        else
        {
            pump(50);
            EXPECT_TRUE(recorder->events.isEmpty()) << recorder->events.joinIntoString(",");
            EXPECT_EQ(progname(), c.from);
        }
    }

    // Without a file of the folder but the current one, or without the folder, nothing happens.
    globals().setProperty(ids::cycleallpresets, false, nullptr);
    params().setProperty(ids::progname, "Gone\\X", nullptr);
    recorder->events.clear();
    bar->stepPreset(true);
    EXPECT_TRUE(recorder->events.isEmpty());
}

TEST_F(PresetBar, TheDescriptionEditorOpensAtTheInfoButtonAndFollowsLoads)
{
    EXPECT_EQ(bar->getDescriptionButton().getTooltip(), "A warm start.");
    params().setProperty(ids::presetdesc, "Changed elsewhere.", nullptr);
    EXPECT_EQ(bar->getDescriptionButton().getTooltip(), "Changed elsewhere.");

    auto& info = bar->getInfoLabel();
    ASSERT_EQ(editor().getComponentAt(editor().getLocalPoint(&info, input::centreOf(info).toInt())), &bar->getDescriptionButton())
        << "the i lets the click through to the button";
    input::click(info, input::centreOf(info));
    dvfx::PresetInfoEditor* infoEditor = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (infoEditor = findChild<dvfx::PresetInfoEditor>(editor())) != nullptr; }));
    auto* box = infoEditor->findParentComponentOfClass<juce::CallOutBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getParentComponent(), &editor());
    EXPECT_EQ(box->findColour(dvfx::LookNFeel::calloutBackgroundColourId), editor().getColor("popupbackground"));
    EXPECT_EQ(box->findColour(dvfx::LookNFeel::calloutOutlineColourId), editor().getColor("popuptext"));
    EXPECT_EQ(infoEditor->getTextEditor().findColour(juce::TextEditor::textColourId), editor().getColor("popuptext"));
    EXPECT_EQ(infoEditor->getTextEditor().getText(), "Changed elsewhere.");
    const auto infoArea = editor().getLocalArea(&info, info.getLocalBounds());
    // Beside the "i", its arrow pointing at it.
    const auto boxArea = box->getBounds();
    EXPECT_TRUE(boxArea.getY() >= infoArea.getCentreY() || boxArea.getBottom() <= infoArea.getCentreY()) << boxArea.toString();
    EXPECT_TRUE(boxArea.getHorizontalRange().contains(infoArea.getCentreX())) << boxArea.toString();
    keepImage(render(editor()), "preset-description-editor");

    // Typing changes the description, and with it the tooltip.
    input::focus(infoEditor->getTextEditor());
    input::pressKey(juce::KeyPress(juce::KeyPress::endKey, juce::ModifierKeys::ctrlModifier, 0));
    input::typeText(" More");
    EXPECT_TRUE(pumpUntil([&] { return bar->getDescriptionButton().getTooltip() == "Changed elsewhere. More"; }))
        << bar->getDescriptionButton().getTooltip();

    // A preset loaded meanwhile brings its own description into the open editor.
    const auto file = writePreset("Other.fwrppreset", "Other text.");
    dvfx::postPresetRequest(processor().getPluginData(), ids::loadprogram, file.getFullPathName());
    EXPECT_TRUE(pumpUntil([&] { return infoEditor->getTextEditor().getText() == "Other text."; }))
        << infoEditor->getTextEditor().getText();
    EXPECT_EQ(bar->getDescriptionButton().getTooltip(), "Other text.");
    pump(50);
    EXPECT_EQ(params().getProperty(ids::presetdesc).toString(), "Other text.");

    // A click beside it closes it.
    input::click(editor(), { 580, 380 });
    EXPECT_TRUE(pumpUntil([&] { return findChild<dvfx::PresetInfoEditor>(editor()) == nullptr; }));

    // One still open when the bar goes (the editor closes) goes with it, modal state and all.
    input::click(info, input::centreOf(info));
    ASSERT_TRUE(pumpUntil([&] { return findChild<dvfx::PresetInfoEditor>(editor()) != nullptr; }));
    bar.reset();
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_TRUE(pumpUntil([&] { return findChild<dvfx::PresetInfoEditor>(editor()) == nullptr; }));
}

} // namespace
