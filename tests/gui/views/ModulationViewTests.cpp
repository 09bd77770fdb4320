// The modulation rule list in a real window: rules made from the new-rule row, re-targeted through
// the menus (submenus too), scaled, switched and removed, each one undo step, with the processor's
// routing following (the rule's gain node connected, the output modulated); rows for every rule of
// a state with more rules than the processor realises; removal and creation deferred past the
// row's own callbacks; menu results for rules that are gone; the scroll position on removal.

#include "dvfx/core/GainNodes.h"
#include "gui/views/ViewTestSupport.h"
#include "product/definitions/Identifiers.h"
#include "product/views/ModulationRuleView.h"
#include "product/views/ModulationView.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

const juce::String ts = juce::String::charToString((juce::juce_wchar) 0x2009);

constexpr int lfoA = 110 * 256;
constexpr int knobB = 125 * 256 + 1;
constexpr int outputGain = 131 * 256 + 2;
constexpr int inputGain = 130 * 256 + 2;
constexpr int tubeDistortion = 100 * 256 + 2;

// Texts of a menu's items in order: "-" for a separator, "[text]" for a section header,
// "text>" for a submenu, "text(off)" for a disabled entry.
juce::StringArray menuTexts(const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            texts.add("-");
        else if (item.isSectionHeader)
            texts.add("[" + item.text + "]");
        else
            texts.add(item.text + (item.subMenu != nullptr ? ">" : "") + (item.isEnabled ? "" : "(off)"));
    }
    return texts;
}

const juce::PopupMenu* submenu(const juce::PopupMenu& menu, const juce::String& title)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == title && it.getItem().subMenu != nullptr)
            return it.getItem().subMenu.get();
    return nullptr;
}

class ModulationViewTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        rules = processor().getPluginData().getChildWithName(ids::cablelist);
        ASSERT_TRUE(rules.isValid());
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump(50);
        view.reset();
        BoundWidgetFixture::TearDown();
    }

    void makeView(int height = 115)
    {
        view = std::make_unique<ModulationView>(editor());
        addToEditor(*view, { 20, 20, 320, height });
    }

    ModulationRuleView& row(int i) const
    {
        auto* r = view->getRow(i);
        EXPECT_NE(r, nullptr) << "row " << i;
        return *r;
    }

    std::vector<juce::Component*> openMenus() const
    {
        std::vector<juce::Component*> menus;
        for (auto* child : editor().getChildren())
            if (child->getName() == "menu" && child->isVisible())
                menus.push_back(child);
        return menus;
    }

    juce::Component* findItem(const juce::String& title) const
    {
        for (auto* menu : openMenus())
            for (auto* item : menu->getChildren())
                if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == title)
                    return item;
        return nullptr;
    }

    // Opens the box's menu with a click and walks `path`: every entry but the last opens a
    // submenu by hovering, the last one is clicked. False when an entry is not found.
    bool choose(juce::ComboBox& box, const juce::StringArray& path)
    {
        input::click(box, input::centreOf(box));
        if (! pumpUntil([this] { return ! openMenus().empty(); }, 2000))
            return false;
        pump(300); // a menu takes no click in its first moments
        for (int i = 0; i < path.size(); ++i)
        {
            juce::Component* item = nullptr;
            pumpUntil([&] { return (item = findItem(path[i])) != nullptr; }, 2000);
            if (item == nullptr)
            {
                ADD_FAILURE() << "no menu entry " << path[i];
                juce::PopupMenu::dismissAllActiveMenus();
                pump(50);
                return false;
            }
            input::moveTo(*item, input::centreOf(*item) - juce::Point<float>(5, 0));
            if (i + 1 < path.size())
            {
                input::moveTo(*item, input::centreOf(*item));
                pump(300); // the submenu opens on hovering and, like any menu, takes no early click
                continue;
            }
            input::clickOnceThePressIsHandled(*item, input::centreOf(*item));
        }
        pump(50);
        return true;
    }

    // Processes `blocks` blocks of a -12 dBFS 440 Hz sine and returns each block's output peak.
    std::vector<float> blockPeaks(int blocks)
    {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        const double step = juce::MathConstants<double>::twoPi * 440.0 / 48000.0;
        std::vector<float> peaks;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto v = (float) (0.25 * std::sin(sinePhase));
                sinePhase += step;
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, v);
            }
            processor().processBlock(buffer, midi);
            midi.clear();
            peaks.push_back(buffer.getMagnitude(0, 0, buffer.getNumSamples()));
        }
        return peaks;
    }

    // How far the block peaks of one second of output (after settling) move: (max - min) / max.
    float outputMovement()
    {
        blockPeaks(10);
        const auto peaks = blockPeaks(94);
        const auto [low, high] = std::minmax_element(peaks.begin(), peaks.end());
        return *high > 0.0f ? (*high - *low) / *high : 0.0f;
    }

    // Whether the processor's routing connects rule n's gain node from `source` to `target`.
    bool routes(int n, int source, int target)
    {
        auto& graph = processor().getGraph();
        const auto cable = FenwarpAudioProcessor::firstCableId + (uint32_t) n;
        const auto connected = [&] {
            return graph.getConnectionBetween((uint32_t) (source / 256), source % 256, cable, 0) != nullptr
                   && graph.getConnectionBetween(cable, 0, (uint32_t) (target / 256), target % 256) != nullptr;
        };
        EXPECT_TRUE(serveRouting(processor()));
        return connected();
    }

    double cableGain(int n) const
    {
        auto* node = processor().getGraph().getNodeForId(FenwarpAudioProcessor::firstCableId + (uint32_t) n);
        auto* cable = node != nullptr ? dynamic_cast<dvfx::CableGainProc*>(node->getProcessor()) : nullptr;
        return cable != nullptr ? cable->getParams().getTarget(0) : -1.0;
    }

    void undoOnce()
    {
        ASSERT_TRUE(undoManager().canUndo());
        undoManager().undo();
        pump(20);
    }

    juce::ValueTree rules;
    std::unique_ptr<ModulationView> view;
    double sinePhase = 0.0;
};

TEST_F(ModulationViewTest, ARuleMadeRetargetedScaledSwitchedAndRemovedInTheWindowOneUndoStepEach)
{
    makeView();
    ASSERT_EQ(view->getNumRows(), 1);
    EXPECT_FALSE(row(0).isBound());
    EXPECT_EQ(row(0).getY(), 2);
    EXPECT_EQ(view->getContent().getHeight(), 26);
    EXPECT_EQ(row(0).getSourceMenu().getText(), "new source..");
    EXPECT_EQ(row(0).getTargetMenu().getText(), "new target..");
    EXPECT_FALSE(row(0).getAmplitudeSlider().isVisible());
    EXPECT_FALSE(row(0).getEnableButton().isVisible());
    EXPECT_LT(outputMovement(), 0.01f) << "unmodulated, the sine's block peaks stay put";

    // Create: a source chosen in the new-rule row makes an enabled rule without target at 50 %.
    startGesture();
    ASSERT_TRUE(choose(row(0).getSourceMenu(), { "lfo" + ts + "A" }));
    ASSERT_TRUE(pumpUntil([this] { return rules.getNumChildren() == 1; }));
    finishGesture();
    const auto rule = rules.getChild(0);
    EXPECT_TRUE((bool) rule[ids::enabled]);
    EXPECT_EQ((int) rule[ids::source], lfoA);
    EXPECT_EQ((int) rule[ids::target], 0);
    EXPECT_EQ((double) rule[ids::amp], 50.0);
    ASSERT_EQ(view->getNumRows(), 2);
    EXPECT_TRUE(row(0).isBound());
    EXPECT_FALSE(row(1).isBound());
    EXPECT_EQ(row(0).getSourceMenu().getText(), "lfo" + ts + "A");
    EXPECT_EQ(row(0).getTargetMenu().getText(), "no target");
    EXPECT_LT(outputMovement(), 0.01f) << "a rule without target connects nothing";
    undoOnce();
    EXPECT_EQ(rules.getNumChildren(), 0);
    EXPECT_EQ(view->getNumRows(), 1);
    EXPECT_FALSE(undoManager().canUndo()) << "the creation was one undo step";
    undoManager().redo();
    ASSERT_EQ(rules.getNumChildren(), 1);
    ASSERT_EQ(view->getNumRows(), 2);

    // Target: the modulation reaches the output gain.
    startGesture();
    ASSERT_TRUE(choose(row(0).getTargetMenu(), { "output gain" }));
    finishGesture();
    EXPECT_EQ((int) rule[ids::target], outputGain);
    EXPECT_TRUE(routes(0, lfoA, outputGain));
    const float modulated = outputMovement();
    EXPECT_GT(modulated, 0.1f) << "the LFO moves the output level";
    expectOneUndoStep(rule, ids::target, 0);
    EXPECT_FALSE(routes(0, lfoA, outputGain));
    EXPECT_LT(outputMovement(), 0.01f);
    undoManager().redo();
    EXPECT_TRUE(routes(0, lfoA, outputGain));

    // Scale: a drag to the slider's left end makes the rule -100 %.
    auto& slider = row(0).getAmplitudeSlider();
    startGesture();
    input::drag(slider, input::centreOf(slider), { -20.0f, 8.0f });
    finishGesture();
    EXPECT_EQ((double) rule[ids::amp], -100.0);
    blockPeaks(1);
    EXPECT_FLOAT_EQ((float) cableGain(0), -1.0f) << "the rule's gain node takes the amplitude";
    expectOneUndoStep(rule, ids::amp, 50.0);
    blockPeaks(1);
    EXPECT_FLOAT_EQ((float) cableGain(0), 0.5f);

    // Switch: off disconnects the rule, undo connects it again.
    auto& enable = row(0).getEnableButton();
    EXPECT_TRUE(enable.getToggleState());
    startGesture();
    input::click(enable, input::centreOf(enable));
    finishGesture();
    EXPECT_FALSE((bool) rule[ids::enabled]);
    EXPECT_FALSE(enable.getToggleState());
    EXPECT_FALSE(routes(0, lfoA, outputGain));
    EXPECT_LT(outputMovement(), 0.01f);
    expectOneUndoStep(rule, ids::enabled, true);
    EXPECT_TRUE(enable.getToggleState()) << "an outside change shows on the switch";
    EXPECT_TRUE(routes(0, lfoA, outputGain));

    // Source through a submenu: the closed menu shows the display text.
    startGesture();
    ASSERT_TRUE(choose(row(0).getSourceMenu(), { "midi", "cc" + ts + "#7" }));
    finishGesture();
    EXPECT_EQ((int) rule[ids::source], 275 * 256 + 3);
    EXPECT_EQ(row(0).getSourceMenu().getText(), "midi cc" + ts + "#7");
    EXPECT_TRUE(routes(0, 275 * 256 + 3, outputGain));
    expectOneUndoStep(rule, ids::source, lfoA);
    EXPECT_EQ(row(0).getSourceMenu().getText(), "lfo" + ts + "A");

    // Remove, from the row's own menu: the row goes, the routing drops the rule; undo brings
    // both back at the old index.
    rules.appendChild(makeRule(knobB, inputGain), nullptr);
    ASSERT_EQ(view->getNumRows(), 3);
    startGesture();
    ASSERT_TRUE(choose(row(0).getTargetMenu(), { "remove rule" }));
    ASSERT_TRUE(pumpUntil([this] { return rules.getNumChildren() == 1; }));
    finishGesture();
    EXPECT_EQ((int) rules.getChild(0)[ids::source], knobB);
    ASSERT_EQ(view->getNumRows(), 2);
    EXPECT_EQ(row(0).getRule(), rules.getChild(0));
    EXPECT_TRUE(routes(0, knobB, inputGain)) << "the remaining rule moves to the first gain node";
    undoOnce();
    EXPECT_FALSE(undoManager().canUndo()) << "the removal was one undo step";
    ASSERT_EQ(rules.getNumChildren(), 2);
    EXPECT_EQ(rules.getChild(0), rule) << "back at its old index";
    ASSERT_EQ(view->getNumRows(), 3);
    EXPECT_EQ(row(0).getRule(), rule);
    EXPECT_TRUE(routes(0, lfoA, outputGain));
    EXPECT_TRUE(routes(1, knobB, inputGain));
}

TEST_F(ModulationViewTest, ATargetChosenFirstInTheNewRuleRowMakesARuleWithoutSource)
{
    makeView();
    ASSERT_TRUE(choose(row(0).getTargetMenu(), { "lfo", "B freq" }));
    ASSERT_TRUE(pumpUntil([this] { return rules.getNumChildren() == 1; }));
    auto rule = rules.getChild(0);
    EXPECT_EQ((int) rule[ids::source], 0);
    EXPECT_EQ((int) rule[ids::target], 111 * 256);
    EXPECT_TRUE((bool) rule[ids::enabled]);
    EXPECT_EQ((double) rule[ids::amp], 50.0);
    EXPECT_EQ(row(0).getSourceMenu().getText(), "no source");
    EXPECT_EQ(row(0).getTargetMenu().getText(), "lfo" + ts + "B freq");

    // "no source" / "no target" write 0 and keep the rule, unconnected.
    rule.setProperty(ids::source, lfoA, nullptr);
    EXPECT_TRUE(routes(0, lfoA, 111 * 256));
    ASSERT_TRUE(choose(row(0).getTargetMenu(), { "no target" }));
    EXPECT_EQ((int) rule[ids::target], 0);
    EXPECT_EQ(rules.getNumChildren(), 1);
    EXPECT_FALSE(routes(0, lfoA, 111 * 256));
}

TEST_F(ModulationViewTest, AStateWithTwentyRulesShowsEveryRuleAndEachCanBeReachedAndRemoved)
{
    // The state comes from another instance, as a host restores it.
    auto other = makePreparedProcessor();
    auto otherRules = other->getPluginData().getChildWithName(ids::cablelist);
    for (int i = 0; i < 20; ++i)
        otherRules.appendChild(makeRule(i % 2 == 0 ? lfoA : knobB, outputGain, (double) i), nullptr);
    juce::MemoryBlock state;
    other->getStateInformation(state);

    makeView();
    processor().setStateInformation(state.getData(), (int) state.getSize());
    pump(50);
    ASSERT_EQ(rules.getNumChildren(), 20);
    ASSERT_EQ(view->getNumRows(), 20) << "one row per rule and no new-rule row";
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_TRUE(row(i).isBound());
        EXPECT_EQ((double) row(i).getRule()[ids::amp], (double) i);
        EXPECT_EQ(row(i).getAlpha() < 1.0f, i >= ModulationView::realisedRules) << "rules past 16 are faded";
    }
    EXPECT_EQ(view->getContent().getHeight(), 2 + 20 * 24);
    EXPECT_TRUE(routes(15, knobB, outputGain));
    EXPECT_EQ(processor().getGraph().getNodeForId(FenwarpAudioProcessor::firstCableId + 16), nullptr)
        << "the processor realises 16 rules";

    // The last rule is reached by scrolling (the wheel over the list) and removed from its menu.
    auto& viewport = view->getViewport();
    EXPECT_TRUE(viewport.getVerticalScrollBar().isVisible());
    for (int i = 0; i < 20 && viewport.getViewPositionY() + viewport.getViewHeight() < view->getContent().getHeight(); ++i)
        input::wheel(*view, { 100.0f, 60.0f }, -3);
    const auto visible = viewport.getViewArea();
    EXPECT_TRUE(visible.contains(row(19).getBounds())) << "the twentieth row scrolls into view";
    keepImage(pictureInEditor(*view, 2.0f), "modulation-rules-twenty-scrolled-200");
    ASSERT_TRUE(choose(row(19).getSourceMenu(), { "remove rule" }));
    ASSERT_TRUE(pumpUntil([this] { return rules.getNumChildren() == 19; }));
    EXPECT_EQ((double) rules.getChild(18)[ids::amp], 18.0);
    EXPECT_EQ(view->getNumRows(), 19);

    // Removing the first rule makes the seventeenth a realised one.
    ASSERT_TRUE(viewport.getViewPositionY() > 0);
    viewport.setViewPosition(0, 0);
    ASSERT_TRUE(choose(row(0).getSourceMenu(), { "remove rule" }));
    ASSERT_TRUE(pumpUntil([this] { return rules.getNumChildren() == 18; }));
    EXPECT_EQ((double) rules.getChild(15)[ids::amp], 16.0);
    EXPECT_TRUE(routes(15, lfoA, outputGain)) << "the former seventeenth rule is now connected";
    blockPeaks(1);
    EXPECT_FLOAT_EQ((float) cableGain(15), 0.16f);
    EXPECT_FLOAT_EQ(row(15).getAlpha(), 1.0f);
    EXPECT_LT(row(16).getAlpha(), 1.0f);

    // With fewer than 16 rules the new-rule row comes back.
    while (rules.getNumChildren() > 15)
        rules.removeChild(rules.getNumChildren() - 1, nullptr);
    ASSERT_EQ(view->getNumRows(), 16);
    EXPECT_FALSE(row(15).isBound());
}

TEST_F(ModulationViewTest, SixteenRulesLeaveNoNewRuleRowAndFifteenEndWithIt)
{
    for (int i = 0; i < 15; ++i)
        rules.appendChild(makeRule(lfoA, outputGain), nullptr);
    makeView();
    ASSERT_EQ(view->getNumRows(), 16);
    EXPECT_FALSE(row(15).isBound());
    rules.appendChild(makeRule(lfoA, inputGain), nullptr);
    ASSERT_EQ(view->getNumRows(), 16);
    EXPECT_TRUE(row(15).isBound());
    EXPECT_EQ(row(15).getRule(), rules.getChild(15));
}

TEST_F(ModulationViewTest, RemovalIsDeferredAndDropsARuleThatLeftMeanwhile)
{
    rules.appendChild(makeRule(lfoA, outputGain), nullptr);
    rules.appendChild(makeRule(knobB, inputGain), nullptr);
    makeView();
    const auto first = rules.getChild(0);
    const auto second = rules.getChild(1);

    // The row's removal runs after the call: the row that asked for it is still alive, with its rule.
    row(0).removeRule();
    EXPECT_EQ(rules.getNumChildren(), 2);
    EXPECT_EQ(view->getNumRows(), 3);
    pump(20);
    ASSERT_EQ(rules.getNumChildren(), 1);
    EXPECT_EQ(rules.getChild(0), second);
    undoManager().undo();
    ASSERT_EQ(rules.getNumChildren(), 2);

    // A rule removed elsewhere before the deferred removal runs: nothing else is removed, and
    // nothing is recorded.
    startGesture();
    row(0).removeRule();
    rules.removeChild(first, nullptr);
    pump(20);
    ASSERT_EQ(rules.getNumChildren(), 1);
    EXPECT_EQ(rules.getChild(0), second);
    EXPECT_FALSE(undoManager().canUndo());

    // The new-rule row removes nothing.
    row(1).removeRule();
    pump(20);
    EXPECT_EQ(rules.getNumChildren(), 1);

    // A removal still pending when the list goes away does nothing.
    row(0).removeRule();
    view.reset();
    pump(20);
    EXPECT_EQ(rules.getNumChildren(), 1);
}

TEST_F(ModulationViewTest, AMenuResultForARuleRemovedMeanwhileDoesNothing)
{
    rules.appendChild(makeRule(lfoA, outputGain), nullptr);
    rules.appendChild(makeRule(knobB, inputGain), nullptr);
    makeView();
    const auto second = rules.getChild(1);

    // Row 0's target menu is open when its rule goes (an undo, a preset load): the rows are
    // replaced, the menu of the old row gives no result, the rule that is now first keeps its target.
    input::click(row(0).getTargetMenu(), input::centreOf(row(0).getTargetMenu()));
    ASSERT_TRUE(pumpUntil([this] { return ! openMenus().empty(); }));
    pump(300);
    auto* item = findItem("output gain");
    ASSERT_NE(item, nullptr);
    const auto itemCentre = item->getScreenBounds().getCentre();
    rules.removeChild(0, nullptr);
    pump(50);
    input::click(editor(), editor().getLocalPoint(nullptr, itemCentre).toFloat());
    pump(100);
    ASSERT_EQ(rules.getNumChildren(), 1);
    EXPECT_EQ((int) second[ids::target], inputGain);

    // "remove rule" chosen in a menu whose row was replaced meanwhile removes nothing.
    input::click(row(0).getSourceMenu(), input::centreOf(row(0).getSourceMenu()));
    ASSERT_TRUE(pumpUntil([this] { return ! openMenus().empty(); }));
    pump(300);
    item = findItem("remove rule");
    ASSERT_NE(item, nullptr);
    const auto removeCentre = item->getScreenBounds().getCentre();
    rules.appendChild(makeRule(lfoA, inputGain), nullptr); // the rows are replaced
    pump(50);
    input::click(editor(), editor().getLocalPoint(nullptr, removeCentre).toFloat());
    pump(100);
    EXPECT_EQ(rules.getNumChildren(), 2);
}

TEST_F(ModulationViewTest, RemovalKeepsTheRelativeScrollPosition)
{
    for (int i = 0; i < 12; ++i)
        rules.appendChild(makeRule(lfoA, outputGain, (double) i), nullptr);
    makeView();
    auto& viewport = view->getViewport();
    const int room = view->getContent().getHeight() - viewport.getViewHeight();
    ASSERT_GT(room, 0);

    viewport.setViewPosition(0, room / 2);
    const double ratio = (double) viewport.getViewPositionY() / room;
    row(6).removeRule();
    pump(20);
    ASSERT_EQ(rules.getNumChildren(), 11);
    const int newRoom = view->getContent().getHeight() - viewport.getViewHeight();
    EXPECT_EQ(viewport.getViewPositionY(), juce::roundToInt(ratio * newRoom));

    viewport.setViewPosition(0, 0);
    row(0).removeRule();
    pump(20);
    EXPECT_EQ(viewport.getViewPositionY(), 0) << "at the top it stays at the top";

    // A rule made from the new-rule row scrolls the list to its end, where the new-rule row is.
    auto& last = *view->getRow(view->getNumRows() - 1);
    ASSERT_FALSE(last.isBound());
    last.getSourceMenu().setSelectedId(lfoA + dvfx::ComboBoxVT::idOffset, juce::sendNotificationAsync);
    ASSERT_TRUE(pumpUntil([this] { return rules.getNumChildren() == 11; }));
    EXPECT_EQ(viewport.getViewPositionY(), view->getContent().getHeight() - viewport.getViewHeight());
    EXPECT_TRUE(viewport.getViewArea().contains(view->getRow(view->getNumRows() - 1)->getBounds()));
}

TEST_F(ModulationViewTest, RowsKeepTheirWidthUntilTheNextRebuild)
{
    makeView();
    EXPECT_EQ(row(0).getWidth(), 310);
    view->setSize(400, 115);
    EXPECT_EQ(view->getViewport().getWidth(), 400);
    EXPECT_EQ(row(0).getWidth(), 310);
    rules.appendChild(makeRule(lfoA, outputGain), nullptr);
    EXPECT_EQ(row(0).getWidth(), 390);
    EXPECT_EQ(row(0).getAmplitudeSlider().getBounds(), juce::Rectangle<int>(330, 3, 60, 16));
}

TEST_F(ModulationViewTest, MenuContentsFollowTheShaperTypeKnobNamesAndBandTypes)
{
    processor().getParams().setProperty(ids::shapertype, 2, nullptr);
    rules.appendChild(makeRule(lfoA, tubeDistortion), nullptr);
    makeView();
    auto& bound = row(0);
    auto& fresh = row(1);

    const auto targets = menuTexts(*bound.getTargetMenu().getRootMenu());
    EXPECT_EQ(targets.joinIntoString("|"),
              "no target|input gain|output gain|direct/shaped mix|saturation>|lfo>|" + juce::String::charToString(0xFB01)
                  + "lter>|-|remove rule");
    EXPECT_EQ(bound.getTargetMenu().getText(), "tube distortion") << "an engine that is not active still names its parameter";
    EXPECT_EQ(menuTexts(*submenu(*bound.getTargetMenu().getRootMenu(), "saturation")).joinIntoString("|"),
              "drive|floor" + ts + "+|floor" + ts + "-|knee" + ts + "+|knee" + ts + "-");
    EXPECT_EQ(menuTexts(*submenu(*bound.getTargetMenu().getRootMenu(), "lfo")).joinIntoString("|"),
              "A freq|A smooth|A phase|A amp|-|B freq|B smooth|B phase|B amp|-");

    const auto sources = menuTexts(*bound.getSourceMenu().getRootMenu());
    EXPECT_EQ(sources.joinIntoString("|"), "no source|lfo" + ts + "A|lfo" + ts + "B|dynamics" + ts + "A|dynamics" + ts
                                               + "B|knob" + ts + "a|knob" + ts + "b|knob" + ts + "c|midi>|-|remove rule");
    const auto midi = menuTexts(*submenu(*bound.getSourceMenu().getRootMenu(), "midi"));
    ASSERT_EQ(midi.size(), 13);
    EXPECT_EQ(midi[0], "cc" + ts + "#1");
    EXPECT_EQ(midi[11], "cc" + ts + "#75");
    EXPECT_EQ(midi[12], "pitchbend");

    // The new-rule row offers neither "no ..." entries nor "remove rule".
    EXPECT_EQ(menuTexts(*fresh.getSourceMenu().getRootMenu())[0], "lfo" + ts + "A");
    EXPECT_EQ(menuTexts(*fresh.getTargetMenu().getRootMenu())[0], "input gain");
    EXPECT_FALSE(menuTexts(*fresh.getSourceMenu().getRootMenu()).contains("remove rule"));
    EXPECT_FALSE(menuTexts(*fresh.getTargetMenu().getRootMenu()).contains("remove rule"));

    // A knob renamed: every row's source menu at once.
    auto knobs = processor().getPluginData().getChildWithName(ids::knobs);
    knobs.setProperty(ids::knob2name, "drive", nullptr);
    for (auto* r : { &bound, &fresh })
        EXPECT_TRUE(menuTexts(*r->getSourceMenu().getRootMenu()).contains("knob" + ts + "drive"));
    knobs.setProperty(ids::knob3name, "", nullptr);
    EXPECT_TRUE(menuTexts(*bound.getSourceMenu().getRootMenu()).contains("knob" + ts));

    // A band changes its type: its header and items follow.
    const auto filterTitle = juce::String::charToString(0xFB01) + "lter";
    auto bandB = processor().getPluginData().getChildWithName(ids::filters).getChild(1);
    bandB.setProperty(ids::type, 0, nullptr);
    auto filterItems = menuTexts(*submenu(*bound.getTargetMenu().getRootMenu(), filterTitle));
    const int header = filterItems.indexOf("[B" + ts + "-" + ts + "Low pass]");
    ASSERT_GE(header, 0);
    EXPECT_EQ(filterItems[header + 1], "freq");
    EXPECT_EQ(filterItems[header + 2], "gain");
    EXPECT_EQ(filterItems[header + 3], "-");
    bandB.setProperty(ids::type, 9, nullptr);
    filterItems = menuTexts(*submenu(*bound.getTargetMenu().getRootMenu(), filterTitle));
    const int vintage = filterItems.indexOf("[B" + ts + "-" + ts + "vintage 1]");
    ASSERT_GE(vintage, 0);
    EXPECT_EQ(filterItems.joinIntoString("|", vintage + 1, 5), "gain|bass|mid|treble|-");

    // Out-of-range types are clamped to the list's ends.
    bandB.setProperty(ids::type, 99, nullptr);
    filterItems = menuTexts(*submenu(*bound.getTargetMenu().getRootMenu(), filterTitle));
    EXPECT_GE(filterItems.indexOf("[B" + ts + "-" + ts + "modern]"), 0);

    // The active engine's submenu follows the shaper type.
    processor().getParams().setProperty(ids::shapertype, 4, nullptr);
    const auto wavefold = submenu(*bound.getTargetMenu().getRootMenu(), "wavefold");
    ASSERT_NE(wavefold, nullptr);
    EXPECT_EQ(menuTexts(*wavefold).joinIntoString("|", 0, 4), "x" + ts + "1|y" + ts + "1|x" + ts + "2|y" + ts + "2");
    EXPECT_EQ(submenu(*bound.getTargetMenu().getRootMenu(), "saturation"), nullptr);
}

TEST_F(ModulationViewTest, EveryMenuItemWritesItsEndpointCode)
{
    // Each item's id is its endpoint code + 1000; the engine, filter and LFO codes as a table.
    rules.appendChild(makeRule(0, 0), nullptr);
    makeView();
    auto& target = row(0).getTargetMenu();
    const struct
    {
        int shaperType;
        const char* submenuTitle;
        const char* item;
        int code;
    } cases[] {
        { 1, "tube", "distortion", 25602 }, { 1, "tube", "floor", 25603 },
        { 3, "steps", "2^n", 26114 },       { 3, "steps", "skew", 26116 },
        { 2, "saturation", "drive", 25858 }, { 0, "harmonic", "level\xe2\x80\x89" "8", 26377 },
        { 4, "wavefold", "x\xe2\x80\x89" "8", 26633 }, { 4, "wavefold", "y\xe2\x80\x89" "8", 26641 },
        { 2, "lfo", "A amp", 28161 },       { 2, "lfo", "B phase", 28418 },
    };
    for (const auto& c : cases)
    {
        processor().getParams().setProperty(ids::shapertype, c.shaperType, nullptr);
        const auto* menu = submenu(*target.getRootMenu(), c.submenuTitle);
        ASSERT_NE(menu, nullptr) << c.submenuTitle;
        int id = 0;
        for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();)
            if (it.getItem().text == juce::String::fromUTF8(c.item))
                id = it.getItem().itemID;
        EXPECT_EQ(id - dvfx::ComboBoxVT::idOffset, c.code) << c.submenuTitle << " " << c.item;
    }
    // A code no menu offers keeps its value and shows nothing.
    rules.getChild(0).setProperty(ids::target, 4242, nullptr);
    EXPECT_EQ(row(0).getTargetMenu().getText(), "");
    EXPECT_EQ((int) rules.getChild(0)[ids::target], 4242);
}

TEST_F(ModulationViewTest, WithoutARuleListOnlyTheNewRuleRowShowsAndAddingDoesNothing)
{
    auto data = processor().getPluginData();
    data.removeChild(rules, nullptr);
    makeView();
    ASSERT_EQ(view->getNumRows(), 1);
    ASSERT_TRUE(choose(row(0).getSourceMenu(), { "lfo" + ts + "A" }));
    pump(50);
    EXPECT_FALSE(data.getChildWithName(ids::cablelist).isValid());
    data.appendChild(rules, nullptr);
}

TEST_F(ModulationViewTest, Pictures)
{
    rules.appendChild(makeRule(lfoA, outputGain, 50.0), nullptr);
    rules.appendChild(makeRule(275 * 256 + 3, 200 * 256 + 2, -25.0, false), nullptr);
    rules.appendChild(makeRule(knobB, tubeDistortion, 100.0), nullptr);
    for (const char* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark")
            useScheme("dark");
        makeView();
        pump(50);
        for (float scale : { 1.0f, 1.25f, 2.0f })
            keepImage(pictureInEditor(*view, scale), juce::String("modulation-rules-") + scheme + "-" + juce::String((int) (scale * 100)));

        const auto image = pictureInEditor(*view, 1.0f);
        const auto content = editor().getColor("buttoncontent");
        const auto arrow = view->getContent().getLocalArea(&row(0), row(0).getLocalBounds().withX(119).withWidth(24));
        const auto area = image.getClippedImage(view->getLocalArea(&view->getContent(), arrow));
        EXPECT_FALSE(boundsWhere(area, [content](juce::Colour c) { return closeColours(c, content, 80); }).isEmpty())
            << scheme << ": the arrow is drawn in the button content colour";
        view.reset();
    }
}

} // namespace
