/*
 * Drives a live product editor for the shaper page tests: pages are laid over its content and
 * worked with mouse input, and the results are read back from the property tree, the host
 * parameters, the undo history, the engine and rendered pictures. Each page sits on a panel inside
 * the content, so pages and panels go before the editor closes or reopens. A gesture check runs
 * startGesture, the input, finishGesture and expectOneUndoStep in that order, because the first
 * empties the history that the last expects to hold a single step. Waits pump messages, and where
 * the engine must answer they process audio too.
 */
#include "gui/shaperviews/ShaperPageFixture.h"

#include "gui/support/BoundWidgetFixture.h"

#include "dvfx/core/PluginProcessor.h"
#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/PluginComponent.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/shaperviews/ShaperView.h"

#include <cmath>
#include <limits>

namespace fwtest::gui
{

void ShaperPageFixture::SetUp()
{
    EditorFixture::SetUp();
    hideContent();
}

void ShaperPageFixture::hideContent()
{
    // The pages lie over the content's own children (the generic parameter editor for now).
    for (auto* child : content().getChildren())
        child->setVisible(false);
}

void ShaperPageFixture::TearDown()
{
    // Menus and pages go while the editor they were built with is still there; the base class has
    // its turn last.
    juce::PopupMenu::dismissAllActiveMenus();
    pump(50);
    removePages();
    EditorFixture::TearDown();
}

namespace
{
// Fills its whole area, so wherever a page paints nothing this colour shows instead of the editor
// content beneath.
struct Panel : juce::Component
{
    void paint(juce::Graphics& g) override { g.fillAll(dvfx::findColorFor(this, "backgroundtop")); }
};
} // namespace

void ShaperPageFixture::showOnPanel(juce::Component& page, juce::Point<int> position)
{
    auto panel = std::make_unique<Panel>();
    // The panel takes the page's size once, so the page must have its size by now. A 202 x 284
    // page at (10, 10) gets a panel with those bounds and itself moves to (0, 0). Parents do not
    // own children in JUCE: the panel is kept alive by `panels`, the page by `pages`.
    panel->setBounds(page.getLocalBounds().withPosition(position));
    content().addAndMakeVisible(*panel);
    panel->addAndMakeVisible(page);
    page.setTopLeftPosition(0, 0);
    panels.push_back(std::move(panel));
}

juce::Image ShaperPageFixture::picture(juce::Component& page, float scale)
{
    // Rendering the parent brings the panel's background into the picture; a page without a parent
    // is rendered alone.
    auto* panel = page.getParentComponent();
    return render(panel != nullptr ? *panel : page, scale);
}

void ShaperPageFixture::removePages()
{
    juce::PopupMenu::dismissAllActiveMenus();
    pump(20);
    // Newest page first, and all pages before their panels, so each page leaves a parent that
    // still exists. References handed out by addPage dangle from here on.
    while (! pages.empty())
        pages.pop_back();
    panels.clear();
}

void ShaperPageFixture::useDarkScheme()
{
    // The scheme file and the property must both be in place before openEditor, so that the new
    // editor starts with them. The new editor has new content, hence the second hideContent. A
    // failed copy ends only this method, with the pages already gone and the old editor still
    // open.
    removePages();
    const auto file = juce::File(FENWARP_TEST_DATA_DIR).getChildFile("ColorSchemes").getChildFile("dark.xml");
    ASSERT_TRUE(file.copyFileTo(dvfx::getDataSubfolder("ColorSchemes").getChildFile(file.getFileName())));
    closeEditor();
    globalParams().setProperty(dvfx::ids::guicolorscheme, "dark", nullptr);
    openEditor();
    hideContent();
    pump(50);
}

dvfx::HostParam& ShaperPageFixture::hostParam(int index) const
{
    // The method returns a reference, so an unknown index throws, which fails the test, instead of
    // passing null on.
    auto* parameter = processor().getHostParam(index);
    if (parameter == nullptr)
        throw std::runtime_error("no host parameter " + std::to_string(index));
    return *parameter;
}

void ShaperPageFixture::startGesture()
{
    // Work still pending from the setup gets to run first; whatever it records is then cleared
    // along with the rest.
    pump(30);
    undoManager().clearUndoHistory();
}

void ShaperPageFixture::finishGesture()
{
    pump(30);
    // The count reads 0 once a new transaction has been started, so a later undo takes back the
    // finished gesture alone. It also reads 0 when the gesture recorded nothing, and then the wait
    // ends at once.
    EXPECT_TRUE(pumpUntil([this] { return undoManager().getNumActionsInCurrentTransaction() == 0; }, 3000))
        << "the editor did not close the undo transaction";
}

void ShaperPageFixture::expectOneUndoStep(const juce::ValueTree& tree, const juce::Identifier& property,
                                          const juce::var& before)
{
    // Relies on the history having been empty when the gesture began. If a change from 0 to 3 was
    // recorded as one step, the undo gives 0 and nothing is left; had it been split in two, the
    // undo would stop at the value in between and canUndo would still be true.
    ASSERT_TRUE(undoManager().canUndo()) << "nothing to undo";
    undoManager().undo();
    EXPECT_EQ(tree.getProperty(property), before) << property.toString() << ": one undo step takes it back";
    EXPECT_FALSE(undoManager().canUndo()) << property.toString() << ": the gesture left more than one undo step";
}

void ShaperPageFixture::expectGestureWritesOnce(juce::Component& control,
                                                const std::function<void(juce::Component&)>& gesture,
                                                const juce::ValueTree& tree, const juce::Identifier& property,
                                                int parameter, const std::function<bool(double)>& engineHas)
{
    const auto what = control.getName() + " (" + property.toString() + ")";
    EXPECT_EQ((int) control.getProperties()["parameterid"], parameter) << what;
    const auto before = tree[property];
    PropertyWatch watch(tree, property);
    startGesture();
    gesture(control);
    finishGesture();
    // Read before the undo at the end, which changes the property once more.
    EXPECT_EQ(watch.changes, 1) << what << " writes once";
    const auto after = tree[property];
    EXPECT_NE(after, before) << what;
    EXPECT_FLOAT_EQ(hostParam(parameter).getPlainValue(), (float) (double) after) << what << ": the host";
    // The engine is asked again after each processed block, since a new value need not be there at
    // the first one.
    EXPECT_TRUE(pumpUntil([&] {
        processAudio(1);
        return engineHas((double) after);
    })) << what << ": the live engine";
    expectOneUndoStep(tree, property, before);
}

void ShaperPageFixture::wheelUp(juce::Component& control)
{
    input::wheel(control, input::centreOf(control), 1);
}

void ShaperPageFixture::clickCentre(juce::Component& control)
{
    input::click(control, input::centreOf(control));
}

void ShaperPageFixture::expectUndoAndRedoMoveTheControls(const std::function<juce::String()>& shown,
                                                         const juce::String& initial, const juce::String& changed)
{
    // Goes back to the start of the history, so call startGesture before the change or the setup
    // is undone too. The redo works only if nothing is recorded in between: a new action discards
    // the steps waiting to be redone, so controls that follow the undo must not write.
    while (undoManager().canUndo())
        undoManager().undo();
    pump(30);
    EXPECT_EQ(shown(), initial) << "undo";
    while (undoManager().canRedo())
        undoManager().redo();
    pump(30);
    EXPECT_EQ(shown(), changed) << "redo";
}

juce::File ShaperPageFixture::exportPreset(const juce::String& name)
{
    const auto preset = dvfx::getPresetsFolder().getChildFile(name + dvfx::presetFileExtension);
    juce::ValueTree event(dvfx::ids::exportprogram);
    event.setProperty(dvfx::ids::filepath, preset.getFullPathName(), nullptr);
    // Tree listeners run inside appendChild, so the path is set beforehand, and the file is
    // expected right after the call without pumping. The null undo manager keeps the event out of
    // the history.
    processor().getGuiEvents().appendChild(event, nullptr);
    EXPECT_TRUE(preset.existsAsFile()) << name;
    return preset;
}

void ShaperPageFixture::loadPreset(const juce::File& preset)
{
    juce::ValueTree event(dvfx::ids::loadprogram);
    event.setProperty(dvfx::ids::filepath, preset.getFullPathName(), nullptr);
    processor().getGuiEvents().appendChild(event, nullptr);
}

juce::Component* ShaperPageFixture::menuWindow() const
{
    // Looks only at direct children of the content, and a menu that is hidden but not yet removed
    // counts as closed.
    for (auto* child : content().getChildren())
        if (child->getName() == "menu" && child->isVisible())
            return child;
    return nullptr;
}

juce::Component* ShaperPageFixture::openMenu(juce::ComboBox& box)
{
    input::click(box, input::centreOf(box));
    // The result of the wait is not needed: after a timeout menuWindow gives null, which the
    // caller has to check.
    pumpUntil([this] { return menuWindow() != nullptr; }, 1000);
    // A menu takes no click in its first quarter of a second.
    pump(300);
    return menuWindow();
}

juce::StringArray ShaperPageFixture::itemsShown(juce::Component& menu)
{
    juce::StringArray texts;
    for (auto* item : menu.getChildren())
        if (auto* handler = item->getAccessibilityHandler())
            texts.add(handler->getTitle() + (handler->getCurrentState().isChecked() ? "*" : ""));
    return texts;
}

bool ShaperPageFixture::chooseMenuItem(const juce::String& text)
{
    auto* menu = menuWindow();
    if (menu == nullptr)
        return false;
    // The title must match exactly, without the "*" that itemsShown adds. True means that the item
    // was found and clicked, even if the menu is still open after the wait.
    for (auto* item : menu->getChildren())
        if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
        {
            input::click(*item, input::centreOf(*item));
            pumpUntil([this] { return menuWindow() == nullptr; }, 1000);
            pump(30);
            return true;
        }
    return false;
}

void ShaperPageFixture::closeMenu()
{
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil([this] { return menuWindow() == nullptr; });
}

std::shared_ptr<int> ShaperPageFixture::countCurveEvaluations(ShaperView& view)
{
    auto counter = std::make_shared<int>(0);
    // The capture copies the old provider before the assignment replaces it, so the wrapper calls
    // the original and not itself. The counter is shared and stays valid after the view is gone.
    view.curveProvider = [counter, provider = view.curveProvider](std::vector<float>& values) {
        ++*counter;
        provider(values);
    };
    return counter;
}

void ShaperPageFixture::expectBoldOverProcessedRange(ShaperView& view, const juce::String& pictureName)
{
    const auto minMax = params().getChildWithName(dvfx::ids::shaperminmax);
    const auto near = [&minMax](const juce::Identifier& end, double value) {
        return std::abs((double) minMax[end] - value) < 0.01;
    };
    ASSERT_TRUE(pumpUntil([&] {
        processAudio(1);
        return near(dvfx::ids::max, 0.25) && near(dvfx::ids::min, -0.25);
    })) << "published range " << (double) minMax[dvfx::ids::min] << " .. " << (double) minMax[dvfx::ids::max];

    // Two image pixels per view pixel, which is why the edges of the bold stretch are halved
    // before they are compared with the axis positions.
    const auto shot = render(view, 2.0f);
    keepImage(shot, pictureName);
    const auto signal = view.getColor(dvfx::ids::dispsignal.toString());
    const auto bold = boundsWhere(shot, [signal](juce::Colour c) { return closeColours(c, signal, 24); });
    ASSERT_FALSE(bold.isEmpty()) << "no bold stretch";
    EXPECT_NEAR(bold.getX() / 2.0, view.inputAxis.valueToPixel((double) minMax[dvfx::ids::min]), 2.5);
    EXPECT_NEAR(bold.getRight() / 2.0, view.inputAxis.valueToPixel((double) minMax[dvfx::ids::max]), 2.5);
}

void ShaperPageFixture::keepPictures(juce::Component& page, const juce::String& name)
{
    // The sine reaches 0.25, so a maximum above 0.2 shows that its range has been published. A
    // timeout is not reported here; the check for a bold curve below still runs.
    pumpUntil([this] {
        processAudio(2);
        return (double) params().getChildWithName(dvfx::ids::shaperminmax)[dvfx::ids::max] > 0.2;
    });
    pump(50);
    const auto signal = dvfx::findColorFor(&page, dvfx::ids::dispsignal.toString());
    for (const float scale : { 1.0f, 1.25f, 2.0f })
    {
        const auto shot = picture(page, scale);
        keepImage(shot, name + "-" + juce::String(juce::roundToInt(scale * 100)));
        EXPECT_FALSE(boundsWhere(shot, [signal](juce::Colour c) { return closeColours(c, signal, 24); }).isEmpty())
            << name << " at " << scale << ": no bold curve";
    }
}

std::vector<std::pair<double, double>> ShaperPageFixture::curveOf(ShaperView& view)
{
    std::vector<std::pair<double, double>> curve;
    for (const auto& p : view.makeCurvePoints())
        curve.emplace_back(view.inputAxis.pixelToValue(p.x), view.outputAxis.pixelToValue(p.y));
    return curve;
}

double ShaperPageFixture::curveAt(ShaperView& view, double x)
{
    // Nearest sample without interpolation. Of samples at 0.10 and 0.12, x = 0.105 takes the
    // first; on an exact tie the earlier one stays. An empty curve gives 0.
    double best = std::numeric_limits<double>::infinity(), value = 0.0;
    for (const auto& [in, out] : curveOf(view))
        if (std::abs(in - x) < best)
        {
            best = std::abs(in - x);
            value = out;
        }
    return value;
}

} // namespace fwtest::gui
