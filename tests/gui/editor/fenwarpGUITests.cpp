// The main window: its layout at every scale, its background, the global controls driven as a user
// drives them (one undo step each), undo and redo, the wide-view tabs, the settings overlay, the
// rebuild on a colour-scheme change and the periodic step.

#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/GUIBlocker.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/Meter.h"
#include "dvfx/gui/TextButtonVT.h"
#include "dvfx/gui/dvKnob2.h"
#include "dvfx/gui/dvStompleTabButton.h"
#include "gui/support/EditorHarness.h"
#include "product/definitions/Identifiers.h"
#include "product/editor/GlobalSettingsPane.h"
#include "product/editor/PresetSection.h"
#include "product/shaperviews/ShaperSection.h"
#include "product/views/EnvLFOSection.h"
#include "product/views/FilterView.h"
#include "product/views/FrequencySection.h"
#include "product/views/ModulationView.h"
#include "product/views/OscilloscopeSection.h"

#include <set>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// window() asks the editor for its content at each call, and a colour-scheme change puts a new
// window there. References to the window or its controls must therefore be fetched again after a
// rebuild; the rebuild tests keep the old address just to compare it.
class MainWindow : public EditorFixture
{
protected:
    void TearDown() override
    {
        // Menus and modal windows go first, while the window they belong to is still there.
        // Setting the scheme back to bright posts a rebuild if a test left another one, and the
        // second pump gives that rebuild time to run before the base fixture closes the editor.
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(30);
        globalParams().setProperty(ids::guicolorscheme, "bright", nullptr);
        pump(30);
        EditorFixture::TearDown();
    }

    fenwarpGUI& window() const { return content(); }
    juce::UndoManager& undo() const { return processor().getUndoManager(); }

    // Closes the transaction of the last gesture, as the editor timer does.
    void closeGesture()
    {
        // Messages still queued from the click run before the transaction is closed, so what they
        // write belongs to the same step and one undo() takes the whole gesture back.
        pump(30);
        undo().beginNewTransaction();
    }

    void click(juce::Component& c, juce::ModifierKeys keys = {})
    {
        // A modified click holds the keys down around the mouse press and releases them right
        // after, so the next click is a plain one again. The pump at the end lets what the click
        // set off run before the caller checks it.
        if (! keys.isAnyModifierKeyDown())
        {
            input::click(c, input::centreOf(c));
        }
        else
        {
            input::holdKeys(keys);
            input::click(c, input::centreOf(c));
            input::releaseKeys();
        }
        pump(30);
    }

    // A property that is not set reads as false here, because an empty var converts to false.
    bool param(const juce::Identifier& id) const { return (bool) params().getProperty(id); }
};

//==================================================================================================
// Layout

// The window's own parts, where the layout puts them at 684 x 312.
std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> designLayout(fenwarpGUI& w)
{
    // The undo and redo buttons are expected relative to the preset bar's right edge, 4 px and 24
    // px from it, so they move with the bar. The bar itself is no row of the table; the layout
    // test checks its position on its own.
    const auto bar = w.getPresetBar().getBounds();
    // Quality buttons are asked for by the value they write, not by their place: 3 stands on top
    // at y 222, then 0, 1 and 2 follow in steps of 16 px. The pointers belong to the window passed
    // in and are of no use after a rebuild.
    return {
        { &w.getLargeSettingsButton(), { 0, 1, 140, 26 } },
        { &w.getSettingsButton(), { 3, 3, 22, 22 } },
        { &w.getTitleLabel(), { 22, 0, 125, 26 } },
        { &w.getUndoButton(), { bar.getRight() + 4, 4, 20, 20 } },
        { &w.getRedoButton(), { bar.getRight() + 24, 4, 20, 20 } },
        { &w.getEnableButton(), { 660, 4, 20, 20 } },
        { &w.getInputMeter(), { 0, 28, 10, 174 } },
        { &w.getInputGainKnob(), { 13, 49, 38, 38 } },
        { &w.getInputPhaseButton(), { 24, 87, 16, 16 } },
        { &w.getQualityButton(3), { 8, 222, 38, 16 } },
        { &w.getQualityButton(0), { 8, 238, 38, 16 } },
        { &w.getQualityButton(1), { 8, 254, 38, 16 } },
        { &w.getQualityButton(2), { 8, 270, 38, 16 } },
        { &w.getLinearPhaseButton(), { 8, 290, 38, 16 } },
        { &w.getShaperSection(), { 55, 28, 202, 284 } },
        { &w.getFilterSection(), { 258, 28, 198, 130 } },
        { &w.getEnvLfoSection(), { 457, 28, 227, 130 } },
        { &w.getViewContainer(), { 258, 181, 322, 131 } },
        { &w.getTabButton(0), { 258, 159, 103, 22 } },
        { &w.getTabButton(1), { 361, 159, 88, 22 } },
        { &w.getTabButton(2), { 449, 159, 131, 22 } },
        { &w.getMixKnob(), { 607, 178, 40, 40 } },
        { &w.getSoloDirectButton(), { 591, 187, 16, 16 } },
        { &w.getSoloShapedButton(), { 647, 187, 16, 16 } },
        { &w.getDcKillKnob(), { 587, 251, 40, 40 } },
        { &w.getOutputGainKnob(), { 629, 251, 40, 40 } },
        { &w.getOutputPhaseButton(), { 641, 291, 16, 16 } },
        { &w.getOutputMeter(), { 674, 159, 10, 153 } },
    };
}

// The small captions, by text, at their places.
const std::map<juce::String, juce::Rectangle<int>> captionLayout {
    { "antialias", { -1, 203, 56, 20 } }, { "input", { 10, 31, 44, 20 } },  { "output", { 625, 233, 48, 20 } },
    { "dc kill", { 583, 233, 48, 20 } },  { "mix", { 607, 160, 40, 20 } },  { "dir", { 583, 201, 32, 20 } },
    { "shp", { 639, 201, 32, 20 } },
};

// True for a visible component that takes clicks itself or through its children. Labels and meters
// are left out by type, since a JUCE component intercepts clicks unless told otherwise and they
// would count as controls that overlap others.
bool isInteractive(juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks(self, children);
    return c.isVisible() && (self || children) && dynamic_cast<juce::Label*>(&c) == nullptr
           && dynamic_cast<dvfx::Meter*>(&c) == nullptr;
}

TEST_F(MainWindow, EverySectionAndControlSitsAtItsPlaceAtEveryScale)
{
    struct Scale
    {
        double percent;
        int width, height;
    };
    // The expected sizes are 684 x 312 times the scale: at 125 % 684 * 1.25 = 855 and 312 * 1.25 =
    // 390. The scale is reached by a transform, so the window's own bounds stay the same in all
    // three rounds.
    for (const auto& s : { Scale { 100.0, 684, 312 }, Scale { 125.0, 855, 390 }, Scale { 200.0, 1368, 624 } })
    {
        globalParams().setProperty(ids::guiscale, s.percent, nullptr);
        // The wait is on the native window, which may take its new size some time after the
        // property is set. Without that size the later checks of the round mean nothing, hence the
        // ASSERT.
        ASSERT_TRUE(pumpUntil([&] { return editor().getPeer()->getBounds().getWidth() == s.width; })) << s.percent;
        EXPECT_EQ(editor().getHeight(), s.height);
        EXPECT_EQ(window().getBounds(), juce::Rectangle<int>(0, 0, 684, 312)) << "the layout never changes with the scale";
        EXPECT_FLOAT_EQ(window().getTransform().mat00, (float) s.percent / 100.0f);
        EXPECT_EQ(window().getScreenBounds().getWidth(), s.width);

        // The table is built anew in each round, because two of its rows are worked out from the
        // preset bar's current bounds.
        for (const auto& [child, bounds] : designLayout(window()))
        {
            EXPECT_EQ(child->getParentComponent(), &window()) << child->getName();
            EXPECT_TRUE(child->isVisible()) << child->getName();
            EXPECT_EQ(child->getBounds(), bounds) << child->getName() << " at " << s.percent << " %";
        }
        // Captions are found by their text among the window's children. Counting them matters: a
        // caption that is gone or worded differently would skip the bounds check without a
        // failure, and the total of 7, one for each entry of captionLayout, catches that.
        int captions = 0;
        for (auto* child : window().getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && captionLayout.count(label->getText()))
            {
                EXPECT_EQ(label->getBounds(), captionLayout.at(label->getText())) << label->getText();
                ++captions;
            }
        EXPECT_EQ(captions, 7);

        // The preset name stands centred in the window.
        auto& bar = window().getPresetBar();
        // The label's bounds are relative to the bar, so the bar's position is added to get window
        // coordinates. The label starts 16 px into the bar and is 50 px narrower, which puts its
        // centre 9 px left of the bar's: it is the name, not the bar, that stands at 684 / 2 =
        // 342. One pixel of tolerance covers odd widths.
        const auto name = bar.getNameLabel().getBounds() + bar.getPosition();
        EXPECT_NEAR(name.getCentreX(), 342, 1) << "preset name at " << name.toString();
        EXPECT_EQ(bar.getY(), 5);
        EXPECT_EQ(bar.getHeight(), 18);

        // Nothing interactive lies outside the window or over another one; the small settings
        // button lies on the large one that covers the title.
        const auto area = window().getLocalBounds();
        std::vector<juce::Component*> interactive;
        for (auto* child : window().getChildren())
        {
            if (! child->isVisible())
                continue;
            // The caption "antialias" reaches 1 px past the left edge, as the layout sets it.
            if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->getText() == "antialias")
                continue;
            // Labels and meters are held to the window's area too; just the overlap check below is
            // limited to interactive parts.
            EXPECT_TRUE(area.contains(child->getBounds())) << child->getName() << " " << child->getBounds().toString();
            if (isInteractive(*child))
                interactive.push_back(child);
        }
        // The 28 rows of designLayout less the title and the two meters make 25, and the preset
        // bar makes 26. A control added to the window or taken from it has to change this number
        // as well as the table.
        EXPECT_EQ(interactive.size(), 26u);
        // Starting j at i + 1 compares each pair once and no component with itself.
        for (size_t i = 0; i < interactive.size(); ++i)
            for (size_t j = i + 1; j < interactive.size(); ++j)
            {
                auto* a = interactive[i];
                auto* b = interactive[j];
                // Both orders are tested because the list follows the order of the window's
                // children, which does not tell which of the two settings buttons comes first.
                const bool settingsPair = (a == &window().getSettingsButton() && b == &window().getLargeSettingsButton())
                                          || (b == &window().getSettingsButton() && a == &window().getLargeSettingsButton());
                if (! settingsPair)
                {
                    // Rectangles that just touch do not intersect: the input gain knob ends at y
                    // 49 + 38 = 87, where the input phase button begins, and that is allowed.
                    EXPECT_FALSE(a->getBounds().intersects(b->getBounds()))
                        << a->getName() << " " << a->getBounds().toString() << " and " << b->getName() << " "
                        << b->getBounds().toString();
                }
            }
        keepImage(render(editor()), "main-window-" + juce::String((int) s.percent));
    }
}

TEST_F(MainWindow, PaintsItsBandsPanelsMarkersAndTheJoinOfTheSelectedTab)
{
    // Tab 1 is the middle one, so there is an unselected tab on either side of it for the join
    // checks further down.
    params().setProperty(ids::widescopetab, 1, nullptr);
    pump(30);
    juce::Image image(juce::Image::RGB, 684, 312, true);
    {
        juce::Graphics g(image);
        // Calling paint() directly draws the window without its children and without the scale
        // transform. The points below can thus be given in layout coordinates and show the
        // window's own background even where a section covers it, as at (150, 300) inside the
        // shaper section.
        window().paint(g);
    }
    const auto colour = [this](const char* id) { return window().getColor(id); };
    const auto top = colour("backgroundtop"), bottom = colour("backgroundbottom"), middle = colour("backgroundmiddle");
    // If the scheme gave these the same colour, the point checks below could pass on a wrongly
    // painted panel, so the test stops here instead.
    ASSERT_NE(top, bottom);
    ASSERT_NE(top, middle);
    struct Point
    {
        int x, y;
        juce::Colour expected;
        const char* where;
    };
    // Several points lie right beside an edge, so that a shift of one pixel fails. Rows 26 and 27
    // are the two sides of the header's lower edge, x 54 is the last column before the shaper
    // section at 55, and x 580 is the first one after the tabs, which end at 449 + 131.
    for (const auto& p : { Point { 300, 10, middle, "header" },
                           Point { 5, 26, middle, "header, last row" },
                           Point { 5, 27, bottom, "gap under the header" },
                           Point { 30, 150, top, "input column" },
                           Point { 54, 150, bottom, "gap between the input column and the shaper" },
                           Point { 150, 300, top, "shaper panel" },
                           Point { 300, 40, bottom, "filter section header" },
                           Point { 300, 100, top, "filter panel" },
                           Point { 456, 100, bottom, "gap between filter and dynamics" },
                           Point { 600, 100, top, "dynamics panel" },
                           Point { 400, 250, top, "wide-view panel" },
                           Point { 590, 170, top, "right column" },
                           Point { 580, 170, bottom, "gap left of the right column" },
                           Point { 30, 202, bottom, "gap between the input and quality columns" },
                           Point { 30, 260, top, "quality column" } })
        EXPECT_TRUE(closeColours(colourAt(image, p.x, p.y), p.expected)) << p.where << " " << colourAt(image, p.x, p.y).toDisplayString(true);

    // The points are the centres of the captions "input", "output" and "dir": the first has its
    // box at (10, 31) with size 44 x 20, which gives (32, 41). The marker is compared as laid over
    // the panel colour, because a marker colour with transparency lets the panel show through.
    for (const auto& [x, y, id] : { std::tuple { 32, 41, "labelmarkerinput" }, std::tuple { 649, 243, "labelmarkeroutput" },
                                    std::tuple { 599, 211, "labelmarkerdirect" } })
        EXPECT_TRUE(closeColours(colourAt(image, x, y), top.overlaidWith(colour(id)))) << id;

    // The join: only under the selected tab (SIGNAL), from 2 px above its bottom edge.
    EXPECT_TRUE(closeColours(colourAt(image, 400, 179), top)) << "under the selected tab";
    // The tabs end at 159 + 22 = 181, so the join covers rows 179 and 180, and row 178 must still
    // be background. For the columns, x 300 lies in tab 0 (258 to 361), 400 in tab 1 (up to 449)
    // and 500 in tab 2.
    EXPECT_TRUE(closeColours(colourAt(image, 400, 180), top));
    EXPECT_TRUE(closeColours(colourAt(image, 400, 178), bottom)) << "above the join";
    EXPECT_TRUE(closeColours(colourAt(image, 300, 180), bottom)) << "under a tab that is not selected";
    EXPECT_TRUE(closeColours(colourAt(image, 500, 180), bottom)) << "under a tab that is not selected";

    // With no tab on, no join.
    params().setProperty(ids::widescopetab, 7, nullptr);
    pump(30);
    {
        // This paints over the first picture instead of a cleared image, so the check also needs
        // paint() to cover the whole area where the join was.
        juce::Graphics g(image);
        window().paint(g);
    }
    EXPECT_TRUE(closeColours(colourAt(image, 400, 180), bottom));
}

TEST_F(MainWindow, TheTabsShowOneWideViewAndKeepTheOthersDetached)
{
    // The order matches the tab numbers, so views[tab] is the view that the button of that number
    // has to show.
    juce::Component* views[] = { &window().getFrequencySection(), &window().getOscilloscopeSection(),
                                 &window().getModulationView() };
    auto& container = window().getViewContainer();
    EXPECT_EQ(container.getName(), "new component");
    // Ending on 0 after 2 gives the undo check at the end a known value to go back to.
    for (int tab : { 1, 2, 0 })
    {
        click(window().getTabButton(tab));
        // Without a new transaction after each click, the three tab changes could merge into one
        // step and the undo below would go back past tab 2.
        undo().beginNewTransaction();
        EXPECT_EQ((int) params().getProperty(ids::widescopetab), tab);
        ASSERT_EQ(container.getNumChildComponents(), 1);
        EXPECT_EQ(container.getChildComponent(0), views[tab]);
        EXPECT_EQ(views[tab]->getBounds(), juce::Rectangle<int>(0, 0, 322, 131));
        EXPECT_TRUE(views[tab]->isVisible());
        for (int other = 0; other < 3; ++other)
        {
            EXPECT_EQ(window().getTabButton(other).getToggleState(), other == tab);
            if (other != tab)
            {
                // A view that is not shown has no parent but stays alive, so its getter works
                // whichever tab is on. Code that needs the window through a view's parents cannot
                // rely on finding it there.
                EXPECT_EQ(views[other]->getParentComponent(), nullptr) << other;
            }
        }
    }
    undo().undo();
    EXPECT_EQ((int) params().getProperty(ids::widescopetab), 2) << "a tab click is one undo step";
    EXPECT_EQ(container.getChildComponent(0), views[2]);

    // A value the tabs do not know leaves the container empty.
    params().setProperty(ids::widescopetab, 3, nullptr);
    // No pump comes before this check: ValueTree listeners run inside setProperty, so the
    // container has to be empty as soon as the call returns.
    EXPECT_EQ(container.getNumChildComponents(), 0);
    for (int other = 0; other < 3; ++other)
        EXPECT_FALSE(window().getTabButton(other).getToggleState());
}

//==================================================================================================
// The global controls

TEST_F(MainWindow, ASoloSwitchedOnSwitchesTheOtherOffInOneUndoStep)
{
    struct Case
    {
        bool direct, shaped;
        bool clickDirect;
        bool directAfter, shapedAfter;
    };
    // The rows cover switching over in both directions, switching the active solo off, which must
    // not turn the other one on, and switching one on from neither. In the first row shaped is on
    // and direct is clicked, which leaves direct on and shaped off.
    for (const auto& c : { Case { false, true, true, true, false }, Case { true, false, false, false, true },
                           Case { true, false, true, false, false }, Case { false, true, true, true, false },
                           Case { false, false, false, false, true } })
    {
        // The starting state is written without the undo manager and the history is then cleared,
        // so the click is the one thing left that can be undone.
        params().setProperty(ids::solodirect, c.direct, nullptr);
        params().setProperty(ids::soloshaped, c.shaped, nullptr);
        undo().clearUndoHistory();
        EXPECT_EQ(window().getSoloDirectButton().getToggleState(), c.direct);
        EXPECT_EQ(window().getSoloShapedButton().getToggleState(), c.shaped);

        click(c.clickDirect ? (juce::Component&) window().getSoloDirectButton() : window().getSoloShapedButton());
        EXPECT_EQ(param(ids::solodirect), c.directAfter);
        EXPECT_EQ(param(ids::soloshaped), c.shapedAfter);
        EXPECT_EQ(window().getSoloDirectButton().getToggleState(), c.directAfter);
        EXPECT_EQ(window().getSoloShapedButton().getToggleState(), c.shapedAfter);

        closeGesture();
        undo().undo();
        EXPECT_EQ(param(ids::solodirect), c.direct) << "undo restores both";
        EXPECT_EQ(param(ids::soloshaped), c.shaped) << "undo restores both";
        // With both values back after a single undo, an empty history proves that the two writes
        // shared one transaction.
        EXPECT_FALSE(undo().canUndo()) << "one step";
    }
}

TEST_F(MainWindow, TheEnableButtonIsLitWhileNotBypassed)
{
    // The button's state is the opposite of the property: bypass false means lit, and a click that
    // puts the light out writes true.
    params().setProperty(ids::bypass, false, nullptr);
    undo().clearUndoHistory();
    auto& button = window().getEnableButton();
    EXPECT_TRUE(button.getToggleState());
    click(button);
    EXPECT_TRUE(param(ids::bypass));
    EXPECT_FALSE(button.getToggleState());
    // Index 0 is also the one the enable button is tagged with in the host parameter test below.
    // Host values run from 0 to 1, so bypassed reads as 1.
    auto* host = processor().getParameters()[0];
    EXPECT_EQ(host->getValue(), 1.0f) << "the host's bypass parameter";
    closeGesture();
    undo().undo();
    EXPECT_FALSE(param(ids::bypass));
    EXPECT_TRUE(button.getToggleState());
}

TEST_F(MainWindow, QualityButtonsWriteTheRenderQualityAndNaiveDisablesLinearPhase)
{
    // Value 2 is the one that disables linear phase. It stands between 3 and 0 so that the button
    // is seen going off and coming back on, not just being enabled from the start.
    for (const auto& [value, linearEnabled] : { std::pair { 3, true }, std::pair { 2, false }, std::pair { 0, true },
                                                std::pair { 1, true } })
    {
        click(window().getQualityButton(value));
        EXPECT_EQ((int) params().getProperty(ids::renderquality), value);
        for (int other = 0; other < 4; ++other)
            EXPECT_EQ(window().getQualityButton(other).getToggleState(), other == value) << value << " " << other;
        EXPECT_EQ(window().getLinearPhaseButton().isEnabled(), linearEnabled) << value;
    }
    // A quality set elsewhere (automation, a preset) moves the lit button and the switch.
    params().setProperty(ids::renderquality, 2, nullptr);
    // As the property is written directly here, the buttons must follow the tree itself and not
    // just their own clicks.
    EXPECT_TRUE(window().getQualityButton(2).getToggleState());
    EXPECT_FALSE(window().getLinearPhaseButton().isEnabled());
}

TEST_F(MainWindow, ThePhaseButtonsToggleTheirPropertiesAsUndoSteps)
{
    struct Case
    {
        // A pointer to the getter rather than to a button, so one table can describe all three and
        // the button is looked up in the current window when its row runs.
        dvfx::TextButtonVT& (fenwarpGUI::*button)() const noexcept;
        const char* property;
    };
    // Quality 2 would leave the linear phase button disabled, and a click on a disabled button
    // does nothing, so the last row needs another quality.
    params().setProperty(ids::renderquality, 0, nullptr);
    for (const auto& c : { Case { &fenwarpGUI::getInputPhaseButton, "inputphase" },
                           Case { &fenwarpGUI::getOutputPhaseButton, "outputphase" },
                           Case { &fenwarpGUI::getLinearPhaseButton, "linphaseprocessing" } })
    {
        params().setProperty(c.property, false, nullptr);
        undo().clearUndoHistory();
        auto& button = (window().*c.button)();
        click(button);
        EXPECT_TRUE(param(c.property)) << c.property;
        EXPECT_TRUE(button.getToggleState()) << c.property;
        closeGesture();
        undo().undo();
        EXPECT_FALSE(param(c.property)) << c.property;
        EXPECT_FALSE(button.getToggleState()) << c.property;
    }
}

TEST_F(MainWindow, KnobsAreBoundAndTaggedWithTheirHostParameters)
{
    struct Case
    {
        juce::Component& control;
        int parameter;
    };
    auto& w = window();
    // The parameter index is what ties a control to the host's list. The two quality buttons
    // checked share index 2, because they write one property between them, and -1 stands for a
    // control without a host parameter.
    for (const auto& c : { Case { w.getEnableButton(), 0 }, Case { w.getQualityButton(3), 2 }, Case { w.getQualityButton(2), 2 },
                           Case { w.getInputGainKnob(), 3 }, Case { w.getInputPhaseButton(), 4 }, Case { w.getDcKillKnob(), 5 },
                           Case { w.getMixKnob(), 6 }, Case { w.getSoloDirectButton(), 7 }, Case { w.getSoloShapedButton(), 8 },
                           Case { w.getOutputGainKnob(), 9 }, Case { w.getOutputPhaseButton(), 10 },
                           Case { w.getLinearPhaseButton(), -1 }, Case { w.getTabButton(0), -1 } })
        EXPECT_EQ(editor().getControlParameterIndex(c.control), c.parameter) << c.control.getName();

    // These compare addresses, not contents: the knob has to use the shared range object itself,
    // and a copy with equal limits would fail.
    EXPECT_EQ(w.getInputGainKnob().getRange(), &dvfx::pr::gain);
    EXPECT_EQ(w.getOutputGainKnob().getRange(), &dvfx::pr::gain);
    EXPECT_EQ(w.getDcKillKnob().getRange(), &dvfx::pr::dcKillFreq);
    EXPECT_EQ(w.getMixKnob().getRange(), &dvfx::pr::percent);

    // The mix knob resets to 100 % with an Alt click.
    params().setProperty(ids::drywetmix, 40.0, nullptr);
    click(w.getMixKnob(), juce::ModifierKeys::altModifier);
    EXPECT_EQ((double) params().getProperty(ids::drywetmix), 100.0);

    // A drag on the input gain knob writes the gain and reaches the host parameter.
    params().setProperty(ids::inputgain, 0.0, nullptr);
    auto& knob = w.getInputGainKnob();
    // Screen y grows downwards, so -15 drags upwards and raises the value. The check asks just for
    // a clear rise from 0, since the exact amount depends on the knob's drag sensitivity.
    input::drag(knob, input::centreOf(knob), input::centreOf(knob).translated(0.0f, -15.0f));
    pump(30);
    EXPECT_GT((double) params().getProperty(ids::inputgain), 0.1);
}

//==================================================================================================
// Undo and redo

TEST_F(MainWindow, UndoAndRedoButtonsFollowTheUndoManager)
{
    auto& undoButton = window().getUndoButton();
    auto& redoButton = window().getRedoButton();
    undo().clearUndoHistory();
    // The undo manager reports changes by an asynchronous message, so the buttons can be out of
    // date until the message loop has run. The same goes for each pump below.
    pump(30);
    EXPECT_FALSE(undoButton.isEnabled());
    EXPECT_FALSE(redoButton.isEnabled());

    params().setProperty(ids::drywetmix, 50.0, &undo());
    // Closes the step, so that the write above stands alone in the history and one click on undo
    // empties it.
    undo().beginNewTransaction();
    pump(30);
    EXPECT_TRUE(undoButton.isEnabled());
    EXPECT_FALSE(redoButton.isEnabled());

    click(undoButton);
    // The value before the edit is not fixed by this test, so it is enough that it is no longer
    // 50.
    EXPECT_NE((double) params().getProperty(ids::drywetmix), 50.0);
    EXPECT_FALSE(undoButton.isEnabled());
    EXPECT_TRUE(redoButton.isEnabled());

    click(redoButton);
    EXPECT_EQ((double) params().getProperty(ids::drywetmix), 50.0);
    EXPECT_TRUE(undoButton.isEnabled());
    EXPECT_FALSE(redoButton.isEnabled());
}

TEST_F(MainWindow, CtrlZUndoesAndCtrlYOrShiftCtrlZRedo)
{
    params().setProperty(ids::drywetmix, 100.0, nullptr);
    undo().clearUndoHistory();
    params().setProperty(ids::drywetmix, 50.0, &undo());
    undo().beginNewTransaction();

    // Key presses go to the component with the keyboard focus, so the window needs it before the
    // first shortcut.
    input::focus(window());
    const auto mix = [this] { return (double) params().getProperty(ids::drywetmix); };
    input::pressKey(juce::KeyPress('z', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_TRUE(pumpUntil([&] { return mix() == 100.0; })) << "Ctrl+Z";
    input::pressKey(juce::KeyPress('y', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_TRUE(pumpUntil([&] { return mix() == 50.0; })) << "Ctrl+Y";
    // Takes the redo back directly, so that there is something to redo for the next shortcut.
    undo().undo();
    input::pressKey(juce::KeyPress('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE(pumpUntil([&] { return mix() == 50.0; })) << "Shift+Ctrl+Z";

    // Other keys are not the window's.
    undo().undo();
    struct Key
    {
        juce::KeyPress key;
        bool handled;
    };
    // At this point the mix is back at 100 with a redo waiting, so a refused key that redid all
    // the same would show as 50. A wrong undo would not show in the value, as nothing is left to
    // undo, which is why the return value is checked too. The last row has a capital Z without
    // Shift and must still count as Ctrl+Z.
    for (const auto& k : { Key { juce::KeyPress('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0), false },
                           Key { juce::KeyPress('Z', juce::ModifierKeys::shiftModifier, 0), false },
                           Key { juce::KeyPress('z', 0, 0), false },
                           Key { juce::KeyPress('y', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0), false },
                           Key { juce::KeyPress('Z', juce::ModifierKeys::ctrlModifier, 0), true } })
    {
        const double before = mix();
        EXPECT_EQ(window().keyPressed(k.key), k.handled) << k.key.getTextDescription();
        if (! k.handled)
        {
            EXPECT_EQ(mix(), before) << k.key.getTextDescription();
        }
    }
}

//==================================================================================================
// The settings overlay

TEST_F(MainWindow, ClickingTheTitleOpensTheSettingsAndTheBlockerClosesThem)
{
    EXPECT_FALSE(window().isSettingsPaneShowing());
    EXPECT_EQ(window().getBlocker(), nullptr);
    window().closeSettingsOverlay();
    EXPECT_EQ(window().getBlocker(), nullptr) << "closing a closed overlay does nothing";

    auto& title = window().getTitleLabel();
    // The click is aimed at a point of the window, not at the label, so it goes to whatever lies
    // on top there. The title's centre, about (84, 13), is inside the large settings button and
    // clear of the small one, which ends at x 25.
    input::click(window(), title.getBounds().getCentre().toFloat());
    pump(50);
    ASSERT_TRUE(window().isSettingsPaneShowing());
    auto* blocker = window().getBlocker();
    ASSERT_NE(blocker, nullptr);
    EXPECT_EQ(blocker->getBounds(), window().getLocalBounds());
    auto& pane = window().getSettingsPane();
    // The pane is centred: (684 - 420) / 2 = 132 and (312 - 222) / 2 = 45.
    EXPECT_EQ(pane.getBounds(), juce::Rectangle<int>(132, 45, 420, 222));
    // On top of everything but the tooltip window: the pane, the blocker under it.
    juce::Array<juce::Component*> order;
    // JUCE keeps children in z-order with the topmost last. The tooltip window is left out because
    // it may lie above the pane.
    for (auto* child : window().getChildren())
        if (dynamic_cast<juce::TooltipWindow*>(child) == nullptr)
            order.add(child);
    EXPECT_EQ(order.getLast(), &pane) << "the pane on top";
    EXPECT_EQ(order[order.size() - 2], blocker) << "the blocker under it";

    // Opening again reuses the blocker.
    window().showGlobalSettings();
    EXPECT_EQ(window().getBlocker(), blocker);
    keepImage(render(editor()), "main-window-settings-open");

    // This point is left of the pane, which starts at x 132, and right over quality button 2.
    // While the overlay is open the blocker has to take the click, and once it has closed the same
    // button must react again.
    input::click(window(), { 40.0f, 280.0f });
    pump(50);
    EXPECT_FALSE(window().isSettingsPaneShowing());
    EXPECT_EQ(window().getBlocker(), nullptr);
    // Closing detaches the pane but does not delete it, which is why the reference taken above can
    // still be used for the close button below.
    EXPECT_EQ(pane.getParentComponent(), nullptr);

    // Closed, a click there reaches the control under it again.
    params().setProperty(ids::renderquality, 0, nullptr);
    click(window().getQualityButton(2));
    EXPECT_EQ((int) params().getProperty(ids::renderquality), 2);

    // Reopened after the close button.
    window().showGlobalSettings();
    pump(30);
    click(pane.getCloseButton());
    EXPECT_FALSE(window().isSettingsPaneShowing());
    EXPECT_EQ(window().getBlocker(), nullptr);
    window().showGlobalSettings();
    EXPECT_TRUE(window().isSettingsPaneShowing());
}

//==================================================================================================
// The colour-scheme rebuild

// Counts the windows built and deleted (each one counts itself in "editorsopen").
struct WindowCounter : juce::ValueTree::Listener
{
    // params is declared before open, so it is already set when open reads the starting count from
    // it. Attach the counter once the editors of the test are open, or their windows are counted
    // as built.
    explicit WindowCounter(juce::ValueTree p) : params(std::move(p)), open(params.getProperty(ids::editorsopen))
    {
        params.addListener(this);
    }
    ~WindowCounter() override { params.removeListener(this); }
    void valueTreePropertyChanged(juce::ValueTree& t, const juce::Identifier& id) override
    {
        // ValueTree listeners also hear of changes in child trees, so both the tree and the
        // property are checked.
        if (t != params || id != ids::editorsopen)
            return;
        const int now = t.getProperty(id);
        // The direction of the change tells a new window from a deleted one. A rebuild counts as
        // one built and one deleted whether the number goes 1, 2, 1 or 1, 0, 1.
        built += now > open ? 1 : 0;
        deleted += now < open ? 1 : 0;
        open = now;
    }
    juce::ValueTree params;
    int open = 0, built = 0, deleted = 0;
};

TEST_F(MainWindow, ASchemeChangeRebuildsTheWindowOnceWithTheSettingsOpenAgain)
{
    const auto schemes = dvfx::getDataSubfolder("ColorSchemes");
    ASSERT_TRUE(juce::File(FENWARP_TEST_DATA_DIR).getChildFile("ColorSchemes/dark.xml").copyFileTo(schemes.getChildFile("dark.xml")));
    const auto brightBackground = window().getColor("backgroundmiddle");

    window().showGlobalSettings();
    pump(30);
    auto* old = &window();
    WindowCounter counter(params());

    // Another setting rebuilds nothing.
    globalParams().setProperty(ids::tooltips, false, nullptr);
    // The value ends where it began, but each of the two writes is a real change that reaches the
    // listeners.
    globalParams().setProperty(ids::tooltips, true, nullptr);
    pump(100);
    EXPECT_EQ(counter.built, 0);

    // Two changes in a row: one new window, with the last scheme.
    globalParams().setProperty(ids::guicolorscheme, "nosuchscheme", nullptr);
    globalParams().setProperty(ids::guicolorscheme, "dark", nullptr);
    // The rebuild has to wait for the message loop: the change can come from a control inside the
    // window, which must not be deleted while its own call is still running.
    EXPECT_EQ(&window(), old) << "not inside the listener call";
    ASSERT_TRUE(pumpUntil([&] { return &window() != old; }));
    // The extra time lets a second rebuild show up in the counter, should each of the two scheme
    // changes have posted its own.
    pump(200);
    EXPECT_EQ(counter.built, 1);
    EXPECT_EQ(counter.deleted, 1);
    EXPECT_EQ((int) params().getProperty(ids::editorsopen), 1);
    EXPECT_NE(window().getColor("backgroundmiddle"), brightBackground);
    EXPECT_TRUE(window().isSettingsPaneShowing()) << "the pane is open again";
    ASSERT_NE(window().getBlocker(), nullptr);
    // The new window must get the fixed layout size and the editor's current scale, 1.25 here,
    // just as the one before it did.
    EXPECT_EQ(window().getBounds(), juce::Rectangle<int>(0, 0, 684, 312));
    EXPECT_FLOAT_EQ(window().getTransform().mat00, 1.25f);
    EXPECT_TRUE(window().isShowing());
    keepImage(render(editor()), "main-window-dark-settings-open");

    // Closed pane: the new window comes without it.
    click(window().getSettingsPane().getCloseButton());
    // The address has to be taken again, since the one kept so far is that of the window replaced
    // by the first rebuild.
    old = &window();
    globalParams().setProperty(ids::guicolorscheme, "bright", nullptr);
    ASSERT_TRUE(pumpUntil([&] { return &window() != old; }));
    EXPECT_FALSE(window().isSettingsPaneShowing());
    EXPECT_EQ(window().getColor("backgroundmiddle"), brightBackground);
    EXPECT_EQ(counter.built, 2);
}

TEST_F(MainWindow, ARebuildPostedBeforeTheEditorClosedDoesNothing)
{
    // A second editor of the same processor, closed before the job its window posted runs.
    std::unique_ptr<juce::AudioProcessorEditor> second(processor().createEditor());
    pump(30);
    // Both editors are open by now, so the counter starts from 2.
    WindowCounter counter(params());
    globalParams().setProperty(ids::guicolorscheme, "dark", nullptr);
    // There is no pump between the scheme change and this line, so the job posted by the second
    // window is still queued when its editor goes. Had that job built a window too, the count
    // below would be 2.
    second.reset();
    pump(300);
    EXPECT_EQ(counter.built, 1) << "only the open editor's window is built again";
    EXPECT_EQ((int) params().getProperty(ids::editorsopen), 1);
    EXPECT_TRUE(window().isShowing());
}

//==================================================================================================
// The periodic step and the meters

TEST_F(MainWindow, MetersShowTheLevelsAndTheirPeaksFallBackAfterTheHoldTime)
{
    auto& meter = window().getInputMeter();
    // The range runs downwards, from 12 dB at its start to -48 dB at its end, and the level rests
    // at the lower end.
    EXPECT_EQ(meter.rangeStart, 12.0f);
    EXPECT_EQ(meter.rangeEnd, -48.0f);
    EXPECT_EQ(meter.decayPerSecond, 30.0f);
    EXPECT_EQ(meter.restLevel, -48.0f);
    EXPECT_EQ(meter.holdTime, 1.0f);
    EXPECT_EQ(meter.labelSize, 10.0f);
    EXPECT_EQ(meter.text, "dB");
    ASSERT_EQ(meter.marks.size(), 5u);
    EXPECT_EQ(meter.marks[4].text, "0");
    EXPECT_EQ(meter.marks[4].length, 10.0f);
    EXPECT_TRUE(meter.zones);
    EXPECT_EQ(meter.lowZoneEnd, -6.0f);
    EXPECT_EQ(meter.highZoneStart, 0.0f);
    EXPECT_EQ(meter.highColour, window().getColor("gainmeterhigh"));
    EXPECT_TRUE(window().getInputMeter().isOpaque());
    EXPECT_FALSE(window().getOutputMeter().isOpaque());

    // Each meter reads its property (the processor's pass writes it many times a second, so the
    // test's level goes to the meter directly as well).
    for (auto* m : { &window().getInputMeter(), &window().getOutputMeter() })
    {
        const auto& id = m == &meter ? ids::inputmeter : ids::outputmeter;
        params().setProperty(id, 6.0, nullptr);
        EXPECT_EQ((double) m->levelValue.getValue(), 6.0) << m->getName();
        m->setLevel(6.0f);
        EXPECT_EQ(m->peak[0], 6.0f);
    }
    // The processor's pass brings the levels down (no audio runs); the peaks hold for a second,
    // then fall by 30 dB a second in the window's periodic step.
    pump(700);
    // 700 ms is within the hold time of one second, so the peak must still be exactly where it was
    // set.
    EXPECT_EQ(meter.peak[0], 6.0f);
    pump(900);
    for (auto* m : { &window().getInputMeter(), &window().getOutputMeter() })
    {
        // About 1.6 s have passed, 0.6 s of them after the hold: at 30 dB a second the peak has
        // dropped some 18 dB, to about -12. The limits of 3 and -24 stand for 0.1 s and 1 s of
        // falling, which leaves room for a slow machine.
        EXPECT_LT(m->peak[0], 6.0f - 3.0f) << m->getName();
        EXPECT_GT(m->peak[0], 6.0f - 30.0f) << m->getName();
    }
}

TEST_F(MainWindow, ThePeriodicStepMovesTheLevelMeterOfTheFollowerShownOnly)
{
    params().setProperty(ids::visibleenvlfotab, 1, nullptr);
    pump(30);
    auto& section = window().getEnvLfoSection();
    auto& shown = *section.getEnvFollowerView(0).getLevelMeter().meter;
    auto& hidden = *section.getEnvFollowerView(1).getLevelMeter().meter;
    ASSERT_TRUE(section.getEnvFollowerView(0).isShowing());
    ASSERT_FALSE(section.getEnvFollowerView(1).isShowing());
    // Both meters are set to the top of the axis, so their peaks start equal and have the whole
    // range to fall through.
    const float top = (float) shown.meterAxis.maximum;
    for (auto* m : { &shown, &hidden })
        m->setLevel(top);
    const float heldShown = shown.peak[0], heldHidden = hidden.peak[0];
    ASSERT_EQ(heldShown, heldHidden);
    // The longer of the two hold times, in milliseconds, with 600 ms on top. The hidden meter's
    // hold is over as well by then, so a peak that has not moved means it was not stepped, not
    // that it was still holding.
    pump(300 + (int) (1000.0f * std::max(shown.holdTime, hidden.holdTime)) + 300);
    EXPECT_NE(shown.peak[0], heldShown) << "the shown follower's peak falls";
    EXPECT_EQ(hidden.peak[0], heldHidden) << "the hidden follower's is left until it is shown";
}

TEST_F(MainWindow, PicturesOfEveryWideViewAndShaperPageInBothSchemes)
{
    const auto schemes = dvfx::getDataSubfolder("ColorSchemes");
    ASSERT_TRUE(juce::File(FENWARP_TEST_DATA_DIR).getChildFile("ColorSchemes/dark.xml").copyFileTo(schemes.getChildFile("dark.xml")));
    // Audio is run first so that the displays have a signal to draw.
    processAudio(40);
    for (const auto* scheme : { "bright", "dark" })
    {
        auto* old = &window();
        globalParams().setProperty(ids::guicolorscheme, scheme, nullptr);
        // When the scheme is already the one set, no change is sent and no new window comes. The
        // wait then simply runs out, so its result is not asserted.
        pumpUntil([&] { return &window() != old; }, 1000);
        for (int tab : { 0, 1, 2 })
        {
            params().setProperty(ids::widescopetab, tab, nullptr);
            // Pairs each tab with a different shaper page: tabs 0, 1 and 2 go with types 2, 3 and
            // 4.
            params().setProperty(ids::shapertype, (tab + 2) % 5, nullptr);
            // The display shown records from the timer pass after the switch on, as audio goes on.
            pump(60);
            processAudio(20);
            pump(150);
            const auto image = render(editor());
            // The wide view draws over its panel: not one colour.
            const auto area = (window().getViewContainer().getBounds().toFloat() * 1.25f).toNearestInt().reduced(4);
            // The area is the container's layout bounds times the scale of 1.25, drawn in by 4 px
            // to keep its edges out. Every fifth pixel both ways is enough to tell a drawn view
            // from a blank panel, and more than three colours rules out a plain background with a
            // simple frame.
            std::set<juce::uint32> colours;
            for (int y = area.getY(); y < area.getBottom(); y += 5)
                for (int x = area.getX(); x < area.getRight(); x += 5)
                    colours.insert(image.getPixelAt(x, y).getARGB());
            EXPECT_GT(colours.size(), 3u) << scheme << " tab " << tab;
            keepImage(image, juce::String("main-window-") + scheme + "-tab" + juce::String(tab));
        }
    }
}

TEST_F(MainWindow, TheFilterFactoryIsMadeOnceOnRequest)
{
    auto* factory = window().getFilterFactory();
    ASSERT_NE(factory, nullptr);
    // The same pointer on the second call shows that the factory is kept, not built anew for each
    // request.
    EXPECT_EQ(window().getFilterFactory(), factory);
}

} // namespace
