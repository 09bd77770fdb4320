// The editor base: open-editor counting and the shared look and feel across processors, the undo
// steps its timer closes, the redraw rate and tooltip settings, the host's parameter-under-mouse
// query, the preset name hand-over, the build line and the dimming overlay.

#include "dvfx/gui/ColorPalette.h"
#include "dvfx/gui/GUIBlocker.h"
#include "dvfx/gui/LookNFeel.h"
#include "dvfx/gui/ScalablePluginEditor.h"
#include "gui/support/EditorHarness.h"
#include "product/definitions/Identifiers.h"
#include "product/editor/PresetGUIManager.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// Drives real editors on prepared processors and checks what they share, what their timer does and
// what they answer to the host. The lifetime test compares the static count over all processors
// with the editorsopen property that this helper reads for one processor. The undo tests write a
// property through the undo manager, then pump the message loop until the editor's timer closes
// the transaction. The settings tests write to the global parameters and expect the open editor to
// follow at once, without pumping. ParameterUnderMouse supplies tagged controls both for the host
// query and for the overlay test.
int editorsOpen(FenwarpAudioProcessor& p)
{
    return p.getParams().getProperty(ids::editorsopen);
}

// A top-level component that notes what look and feel it was told about.
struct Bystander : juce::Component
{
    // The bystander has no look and feel of its own, so getLookAndFeel gives the one it inherits.
    // The cast tells whether that is the editors' shared one at the moment of the call.
    void lookAndFeelChanged() override
    {
        ++changes;
        sawShared = dynamic_cast<dvfx::LookNFeel*>(&getLookAndFeel()) != nullptr;
    }
    int changes = 0;
    bool sawShared = false;
};

class EditorLifetime : public ::testing::TestWithParam<bool>
{
};

// Two processors, an editor on each and a second one on the first; closed first-opened-first
// (false) or last-opened-first (true).
TEST_P(EditorLifetime, SharedLookAndFeelAndOpenCountsFollowTheEditors)
{
    ASSERT_TRUE(hasDisplay());
    const bool reverse = GetParam();
    auto a = makePreparedProcessor();
    auto b = makePreparedProcessor();
    Bystander bystander;
    bystander.setSize(50, 50);
    // In its own window the bystander lies outside the editors, so it can learn of the shared look
    // and feel only through JUCE's default.
    TopLevelWindow bystanderWindow(bystander);

    // The count and the look and feel are static. An editor left open by an earlier test would
    // show up here and spoil the numbers below.
    ASSERT_EQ(dvfx::PluginEditor::getOpenEditorCount(), 0);
    ASSERT_EQ(dvfx::PluginEditor::getSharedLookAndFeel(), nullptr);

    std::vector<std::unique_ptr<HostedEditor>> open;
    open.push_back(std::make_unique<HostedEditor>(*a));
    // The weak reference turns null when the look and feel is deleted. The test can therefore see
    // the deletion without owning the object or touching freed memory.
    const juce::WeakReference<juce::LookAndFeel> shared = dvfx::PluginEditor::getSharedLookAndFeel();
    ASSERT_NE(shared.get(), nullptr);
    EXPECT_EQ(&juce::Desktop::getInstance().getDefaultLookAndFeel(), shared.get());
    EXPECT_EQ(&open[0]->get().getLookAndFeel(), shared.get());
    EXPECT_TRUE(bystander.sawShared);
    EXPECT_EQ(juce::MouseEvent::getDoubleClickTimeout(), 300);

    open.push_back(std::make_unique<HostedEditor>(*b));
    // A second editor of the same processor, as a host with two views would make.
    auto second = std::make_unique<dvfx::ScalablePluginEditor>(*a, std::make_unique<fenwarpGUI>(*a));
    EXPECT_EQ(dvfx::PluginEditor::getSharedLookAndFeel(), shared.get()) << "one look and feel for all editors";
    EXPECT_EQ(dvfx::PluginEditor::getOpenEditorCount(), 3);
    // The three open editors split into two on the first processor and one on the second.
    EXPECT_EQ(editorsOpen(*a), 2);
    EXPECT_EQ(editorsOpen(*b), 1);
    EXPECT_TRUE(a->isEditorOpen());

    second.reset();
    EXPECT_EQ(editorsOpen(*a), 1);
    // With one editor left on each processor, the swap makes the second processor's editor close
    // first.
    if (reverse)
        std::swap(open[0], open[1]);
    open[0].reset();
    EXPECT_NE(shared.get(), nullptr) << "still needed by the other editor";
    EXPECT_EQ(&juce::Desktop::getInstance().getDefaultLookAndFeel(), shared.get());
    // Which processor still has an editor depends on the closing order, so the sum is compared: 0
    // + 1 or 1 + 0.
    EXPECT_EQ(editorsOpen(*a) + editorsOpen(*b), 1);

    // Noted just before the last editor closes, so that notices from the earlier openings cannot
    // satisfy the check below.
    const int changesBefore = bystander.changes;
    open[1].reset();
    EXPECT_EQ(shared.get(), nullptr) << "deleted with the last editor";
    EXPECT_EQ(dvfx::PluginEditor::getSharedLookAndFeel(), nullptr);
    EXPECT_EQ(dvfx::PluginEditor::getOpenEditorCount(), 0);
    EXPECT_EQ(dynamic_cast<dvfx::LookNFeel*>(&juce::Desktop::getInstance().getDefaultLookAndFeel()), nullptr);
    // JUCE's default was switched back (and every window told) before the look and feel went.
    EXPECT_GT(bystander.changes, changesBefore);
    EXPECT_FALSE(bystander.sawShared);
    EXPECT_EQ(editorsOpen(*a), 0);
    EXPECT_EQ(editorsOpen(*b), 0);
    EXPECT_FALSE(a->isEditorOpen());
    EXPECT_EQ(juce::MouseEvent::getDoubleClickTimeout(), 300) << "stays for the process";

    // Reopening creates a new one.
    HostedEditor again(*b);
    EXPECT_NE(dvfx::PluginEditor::getSharedLookAndFeel(), nullptr);
}

// The lambda gives the two runs readable names in place of the index GoogleTest would use.
INSTANTIATE_TEST_SUITE_P(ClosingOrder, EditorLifetime, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "LastOpenedFirst" : "FirstOpenedFirst"; });

TEST(EditorCount, NeverGoesBelowZero)
{
    auto p = makePreparedProcessor();
    // Closing with 1 stored is the normal case, 1 - 1 = 0. Plain subtraction would turn 0 into -1
    // and -3 into -4, but the count must end at 0. Each pass also relies on the one before it
    // having left 0, since opening an editor is expected to bring the count to 1.
    for (int stored : { 1, 0, -3 })
    {
        auto editor = std::make_unique<BareEditor>(*p);
        EXPECT_EQ(editorsOpen(*p), 1);
        p->getParams().setProperty(ids::editorsopen, stored, nullptr);
        editor.reset();
        EXPECT_EQ(editorsOpen(*p), 0) << "stored " << stored;
    }
}

TEST(EditorTimer, FollowsTheRedrawRate)
{
    auto p = makePreparedProcessor();
    BareEditor editor(*p);
    // The interval is 1000 divided by the rate with the fraction cut off: 60 gives 16 and 7 gives
    // 142. It is kept between 4 and 1000 ms, so a rate of 1000 still gives 4, and 0.5, which would
    // mean 2000 ms, gives 1000. Zero, negative rates, text without a number and NaN end at 1000 as
    // well, so the timer keeps running.
    const std::pair<juce::var, int> cases[] = {
        { 30.0, 33 }, { 60.0, 16 }, { 20.0, 50 }, { 7.0, 142 }, { 250.0, 4 }, { 1000.0, 4 },
        { 0.0, 1000 }, { -5.0, 1000 }, { "not a number", 1000 }, { std::nan(""), 1000 }, { 0.5, 1000 },
    };
    for (const auto& [rate, interval] : cases)
    {
        p->getGlobalParams().setProperty(ids::guirate, rate, nullptr);
        EXPECT_TRUE(editor.isTimerRunning());
        EXPECT_EQ(editor.getTimerInterval(), interval) << rate.toString();
    }
}

TEST(EditorTooltips, FollowTheSetting)
{
    auto p = makePreparedProcessor();
    BareEditor editor(*p);
    // Counts the tooltip windows among the editor's direct children, so that a second one would be
    // noticed as well as a missing one.
    const auto tooltipWindows = [&editor] {
        int n = 0;
        for (auto* child : editor.getChildren())
            n += dynamic_cast<juce::TooltipWindow*>(child) != nullptr ? 1 : 0;
        return n;
    };
    EXPECT_EQ(tooltipWindows(), 1);
    p->getGlobalParams().setProperty(ids::tooltips, false, nullptr);
    EXPECT_EQ(tooltipWindows(), 0);
    p->getGlobalParams().setProperty(ids::tooltips, true, nullptr);
    // Changing another global setting while tooltips are on must not add a second window.
    p->getGlobalParams().setProperty(ids::guirate, 60.0, nullptr);
    EXPECT_EQ(tooltipWindows(), 1);
}

class EditorUndoSteps : public ToolkitFixture
{
protected:
    // A rate of 250 gives a 4 ms timer, so open steps are examined often and the waits stay short.
    // Clearing the history leaves only the test's own changes to undo.
    void SetUp() override
    {
        ToolkitFixture::SetUp();
        processor().getGlobalParams().setProperty(ids::guirate, 250.0, nullptr);
        undoManager().clearUndoHistory();
    }

    // Writes through the undo manager as a control would, which adds the change to the current
    // transaction.
    void change(double value)
    {
        processor().getParams().setProperty(ids::inputgain, value, &undoManager());
    }

    // JUCE reports 0 actions as soon as a new transaction has been requested, even before anything
    // is added to it. A count above 0 therefore means that the last change can still be joined by
    // another.
    bool transactionOpen() const { return undoManager().getNumActionsInCurrentTransaction() > 0; }
    double gain() const { return processor().getParams().getProperty(ids::inputgain); }
};

TEST_F(EditorUndoSteps, AHeldButtonKeepsOneGestureInOneStep)
{
    const auto spot = juce::Point<float>(300.0f, 200.0f);
    input::press(editor(), spot);
    change(1.0);
    // At 4 ms per tick this wait allows up to 175 timer ticks, and none of them may close the step
    // while the button is down.
    pump(700);
    change(2.0);
    pump(100);
    EXPECT_TRUE(transactionOpen()) << "no close while a button is down";

    input::release();
    EXPECT_TRUE(pumpUntil([this] { return ! transactionOpen(); }, 2000));
    // Written after the transaction closed, so this value must form a step of its own.
    change(3.0);
    EXPECT_TRUE(pumpUntil([this] { return ! transactionOpen(); }, 2000));

    // The first undo takes 3 back to 2. The second goes from 2 straight to 0, because 1 and 2 were
    // written during the same press.
    ASSERT_TRUE(undoManager().undo());
    EXPECT_EQ(gain(), 2.0);
    ASSERT_TRUE(undoManager().undo());
    EXPECT_EQ(gain(), 0.0) << "the whole drag is one step";
    // The 800 ms pumped with the button down allow about 200 updates at 4 ms each, so asking for
    // more than 100 leaves room for late ticks.
    EXPECT_GT(editor().periodicUpdates, 100);
}

TEST_F(EditorUndoSteps, TurningTheWheelKeepsTheStepOpen)
{
    const auto spot = juce::Point<float>(100.0f, 100.0f);
    change(1.0);
    // The six rounds last about 900 ms together. The step survives that long only if the wheel
    // events keep putting off its closing.
    for (int i = 0; i < 6; ++i)
    {
        input::wheel(editor(), spot, 1);
        change(1.0 + i);
        pump(150);
    }
    EXPECT_TRUE(transactionOpen()) << "wheel events 150 ms apart keep the transaction open";
    EXPECT_TRUE(pumpUntil([this] { return ! transactionOpen(); }, 2000)) << "closed once the wheel rests";
}

TEST_F(EditorUndoSteps, AnEditorThatHoldsTheTransactionKeepsItOpen)
{
    // With neither button nor wheel in use, this flag is the only thing that holds the transaction
    // open. Once it is cleared, the timer closes the step.
    editor().holdingUndo = true;
    change(1.0);
    pump(700);
    EXPECT_TRUE(transactionOpen());
    editor().holdingUndo = false;
    EXPECT_TRUE(pumpUntil([this] { return ! transactionOpen(); }, 2000));
}

// Controls tagged with host parameter indices, some nested, one hidden.
class ParameterUnderMouse : public ToolkitFixture
{
protected:
    // The panel carries tag 7 and the knob inside it tag 42. The label gets no tag, and the hidden
    // control has tag 99 but is added without being made visible. The component named untagged
    // never gets a parent.
    void SetUp() override
    {
        ToolkitFixture::SetUp();
        addToEditor(panel, { 10, 10, 200, 100 });
        panel.addAndMakeVisible(knob);
        knob.setBounds(10, 10, 30, 30);
        panel.addAndMakeVisible(label);
        label.setBounds(50, 10, 30, 30);
        panel.addChildComponent(hidden);
        hidden.setBounds(90, 10, 30, 30);
        dvfx::setParameterId(panel, 7);
        dvfx::setParameterId(knob, 42);
        dvfx::setParameterId(hidden, 99);
    }

    juce::Component panel, knob, label, hidden, untagged;
};

TEST_F(ParameterUnderMouse, AnswersFromTheNearestVisibleTag)
{
    EXPECT_EQ(editor().getControlParameterIndex(knob), 42);
    EXPECT_EQ(editor().getControlParameterIndex(label), 7) << "a child takes its parent's tag";
    EXPECT_EQ(editor().getControlParameterIndex(hidden), 7) << "a hidden control is skipped";
    // The search ends without a tag here and in the next case, and -1 stands for no parameter.
    EXPECT_EQ(editor().getControlParameterIndex(editor()), -1);
    EXPECT_EQ(editor().getControlParameterIndex(untagged), -1);

    input::holdKeys(juce::ModifierKeys::altModifier);
    EXPECT_EQ(editor().getControlParameterIndex(knob), -1) << "Alt alone hides the parameter";
    // With Shift held as well, the same knob answers again, so the test for Alt has to look at the
    // exact combination of modifiers.
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(editor().getControlParameterIndex(knob), 42);
    // Lets go of the simulated keys, so that Alt and Shift are not still held for whatever runs
    // next.
    input::releaseKeys();
}

TEST(ScalableEditorQuery, IsTheContentsAnswer)
{
    auto p = makePreparedProcessor();
    auto content = std::make_unique<BareEditor>(*p);
    juce::Component knob;
    content->addAndMakeVisible(knob);
    dvfx::setParameterId(knob, 5);
    // The outer editor takes ownership of the content. The knob stays a child of the content, so
    // the query has to be passed inwards to find tag 5.
    dvfx::ScalablePluginEditor outer(*p, std::move(content));
    EXPECT_EQ(outer.getControlParameterIndex(knob), 5);
}

TEST(EditorPresetName, ReachesThePresetManager)
{
    auto p = makePreparedProcessor();
    fenwarpGUI editor(*p);
    auto* manager = editor.getPresetManager();
    ASSERT_NE(manager, nullptr);
    // The manager follows a change of the program name while the editor is open, without the menu
    // being opened.
    p->getParams().setProperty(ids::progname, "Warm Bass", nullptr);
    EXPECT_EQ(manager->getCurrentName(), "Warm Bass");

    juce::Component anchor;
    editor.addAndMakeVisible(anchor);
    p->getParams().setProperty(ids::progname, "Crunch", nullptr);
    // Overwrites the manager's name after the tree was written. Only opening the menu can then
    // bring "Crunch" back from the tree.
    manager->setCurrentName("stale");
    editor.openPresetMenu(&anchor);
    EXPECT_EQ(manager->getCurrentName(), "Crunch");
    EXPECT_EQ(manager->getEditor(), &editor);
}

TEST(EditorBuildInfo, NamesFormatArchitecturePlatformAndDate)
{
    auto p = makePreparedProcessor();
    BareEditor editor(*p);
    // Wrapper numbers without a format word leave the word empty but keep the space after it, so 0
    // gives a line that starts with " x64 linux ".
    const std::pair<int, const char*> formats[] = { { 1, "vst " }, { 2, "vst3 " }, { 3, "au " }, { 5, "aax " },
                                                    { 0, " " },    { 4, " " },     { 7, " " } };
    for (const auto& [wrapper, word] : formats)
    {
        p->getParams().setProperty(ids::wrappertype, wrapper, nullptr);
        const auto text = editor.getBuildInfoText();
        EXPECT_TRUE(text.startsWith(juce::String(word) + "x64 linux ")) << text;
        const auto date = text.fromFirstOccurrenceOf("linux ", false, false);
        // Seven characters including the closing space. The space is trimmed before the digit
        // check, because containsOnly would reject it.
        EXPECT_EQ(date.length(), 7) << text;
        EXPECT_TRUE(date.trimEnd().containsOnly("0123456789") && date.endsWithChar(' ')) << text;
    }
}

TEST_F(ParameterUnderMouse, BlockerDimsAndReportsTheClickOnRelease)
{
    dvfx::GUIBlocker blocker;
    // The blocker already has the editor's full size before it is added, with no setBounds call
    // here.
    EXPECT_EQ(blocker.getBounds(), juce::Rectangle<int>(0, 0, 600, 400));
    int clicks = 0;
    blocker.onMouseUp = [&clicks] { ++clicks; };
    editor().addAndMakeVisible(blocker);

    const auto image = render(editor());
    // "backgroundmiddle" 0xBE under black at alpha 63.
    const int expected = (int) std::lround(0xBE * (1.0 - 63.0 / 255.0));
    // 0xBE is 190, and 190 * (1 - 63 / 255) is about 143.06, so each channel is expected at 143.
    // The point (300, 300) lies below the panel, so plain background is under the overlay there.
    EXPECT_TRUE(closeColours(colourAt(image, 300, 300), juce::Colour::fromRGB((juce::uint8) expected, (juce::uint8) expected,
                                                                              (juce::uint8) expected)))
        << colourAt(image, 300, 300).toDisplayString(true);

    // The position is given relative to the knob, but the blocker was added later and lies on top,
    // so it receives the press. The callback must wait for the release.
    input::press(knob, { 5.0f, 5.0f });
    EXPECT_EQ(clicks, 0);
    input::release();
    EXPECT_EQ(clicks, 1) << "the blocker, not the knob below, got the click";
}

TEST(EditorLookAndFeel, PopupAndTooltipColoursComeFromThePalette)
{
    auto p = makePreparedProcessor();
    BareEditor editor(*p);
    // The colours are read from the look and feel, not from the editor, because popup menus take
    // theirs from there.
    auto& lf = editor.getLookAndFeel();
    EXPECT_EQ(lf.findColour(juce::PopupMenu::backgroundColourId).getARGB(), 0xFCFFFFFFu);
    EXPECT_EQ(lf.findColour(juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xFF7FBF7Fu);
    EXPECT_EQ(lf.findColour(juce::PopupMenu::textColourId).getARGB(), 0xFF000000u);
    EXPECT_EQ(lf.findColour(dvfx::LookNFeel::tooltipBackgroundColourId).getARGB(), 0xFFFFE8BEu);
    EXPECT_EQ(lf.findColour(dvfx::LookNFeel::tooltipTextColourId).getARGB(), 0xFF000000u);
}

} // namespace
