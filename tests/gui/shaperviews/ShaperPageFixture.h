#pragma once

// For tests of the shaper pages and curve views: the product editor open as a host opens it, pages
// built with it and laid over its content, gestures checked for one undo step each, curves read
// back from a view's sampled points, the engine menu of a page opened and chosen from with the
// mouse, and the dark scheme.
//
//     using TubeTabTest = fwtest::gui::ShaperPageFixture;
//     TEST_F(TubeTabTest, ...)
//     {
//         auto& tab = addPage<TubeTab>();
//         startGesture();
//         input::drag(knob, ...);
//         finishGesture();
//         expectOneUndoStep(engine(ids::tube), ids::tubedistortion, before);
//     }

#include "gui/support/EditorHarness.h"

#include "dvfx/core/HostParam.h"
#include "dvfx/shapers/StepsProc.h"

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class ShaperView;

namespace fwtest::gui
{

// The `nth` component of type T named `name` below `root` (depth first); throws when there is none.
template <class T>
T& named(juce::Component& root, const juce::String& name, int nth = 0)
{
    std::vector<T*> found;
    std::function<void(juce::Component&)> walk = [&](juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* t = dynamic_cast<T*>(child); t != nullptr && child->getName() == name)
                found.push_back(t);
            walk(*child);
        }
    };
    walk(root);
    if ((int) found.size() <= nth)
        throw std::runtime_error(("no " + name).toStdString());
    return *found[(size_t) nth];
}

class ShaperPageFixture : public EditorFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A page (or view) built with the product editor and shown over its content at `position`, on
    // a panel painted as the main window paints the shaper section's place ("backgroundtop").
    template <class Page>
    Page& addPage(juce::Point<int> position = { 10, 10 })
    {
        auto page = std::make_unique<Page>(&content());
        auto& ref = *page;
        showOnPanel(ref, position);
        pages.push_back(std::move(page));
        pump(30);
        return ref;
    }
    // The page drawn on its panel, `scale` image pixels per page pixel.
    static juce::Image picture(juce::Component& page, float scale);
    // Deletes every page (before the editor closes or reopens).
    void removePages();

    // Reopens the editor in the dark colour scheme of the test data (pages are removed first).
    void useDarkScheme();

    juce::ValueTree engine(const juce::Identifier& type) const { return processor().getPluginData().getChildWithName(type); }
    juce::UndoManager& undoManager() const { return processor().getUndoManager(); }
    // The host parameter at `index`.
    dvfx::HostParam& hostParam(int index) const;

    // Clears the undo history; finishGesture waits until the editor's timer closed the transaction.
    void startGesture();
    void finishGesture();
    // One undo takes the property back to `before` and leaves nothing more to undo.
    void expectOneUndoStep(const juce::ValueTree& tree, const juce::Identifier& property, const juce::var& before);
    // The gesture recorded nothing.
    void expectNoUndoStep() { EXPECT_FALSE(undoManager().canUndo()) << "something was recorded"; }

    // One gesture on a control bound to `property` of `tree`: the control carries the host
    // parameter index `parameter`, the gesture writes the property once (a new value), the host
    // parameter shows the new value, the live engine gets it (`engineHas`, checked while audio
    // runs) and one undo step takes it back.
    void expectGestureWritesOnce(juce::Component& control, const std::function<void(juce::Component&)>& gesture,
                                 const juce::ValueTree& tree, const juce::Identifier& property, int parameter,
                                 const std::function<bool(double)>& engineHas);
    // Whether a clip set holds the knee of a setting in dB (the shapes take it at the next block).
    static bool kneeTaken(const dvfx::ChainClipSet& clips, double kneeDb)
    {
        return std::abs(clips.classic.getKneePos() - dvfx::OversamplingChain<dvfx::StepsProc, 3>::kneeGainForDb(kneeDb)) < 1e-9;
    }
    // One wheel step up over the control's centre; a click at its centre.
    static void wheelUp(juce::Component& control);
    static void clickCentre(juce::Component& control);

    // Undoes everything and redoes it again: `shown` (what the controls show) reads `initial` after
    // the undo and `changed` after the redo.
    void expectUndoAndRedoMoveTheControls(const std::function<juce::String()>& shown, const juce::String& initial,
                                          const juce::String& changed);

    // Writes the current state as a preset file of that name (through the editor's event list) and
    // loads a preset file the same way; the load happens at the processor's next timer passes.
    juce::File exportPreset(const juce::String& name);
    void loadPreset(const juce::File& preset);

    // Opens the menu of a combo box with a click and returns the open menu (null when none opened).
    juce::Component* openMenu(juce::ComboBox& box);
    // The open menu inside the editor, or null.
    juce::Component* menuWindow() const;
    // The items of a menu with their texts ("*" after a ticked one), in order.
    static juce::StringArray itemsShown(juce::Component& menu);
    // Clicks the menu item with that text; false when there is none.
    bool chooseMenuItem(const juce::String& text);
    void closeMenu();

    // Wraps the view's curve provider with a counter of its calls (one per paint of the curve).
    static std::shared_ptr<int> countCurveEvaluations(ShaperView& view);
    // Runs audio (a sine of amplitude 0.25) until the timer pass has published the engine's input
    // range, then checks that the view draws the curve bold over that range only.
    void expectBoldOverProcessedRange(ShaperView& view, const juce::String& pictureName);
    // Builds the page in the bright and the dark scheme, calls `setup` with it, runs audio, and
    // keeps its pictures at 100, 125 and 200 % (each must show a bold curve stretch).
    template <class Page>
    void picturesInBothSchemes(const juce::String& name, const std::function<void(Page&)>& setup)
    {
        for (const juce::String scheme : { "bright", "dark" })
        {
            if (scheme == "dark")
                useDarkScheme();
            auto& page = addPage<Page>();
            setup(page);
            keepPictures(page, name + "-" + scheme);
        }
    }

    // The view's curve as the view samples it: (input, output) values read back through its axes.
    static std::vector<std::pair<double, double>> curveOf(ShaperView& view);
    // The output of the view's curve at the sample nearest to input x.
    static double curveAt(ShaperView& view, double x);

    std::vector<std::unique_ptr<juce::Component>> pages;

private:
    void hideContent();
    void keepPictures(juce::Component& page, const juce::String& name);
    void showOnPanel(juce::Component& page, juce::Point<int> position);

    std::vector<std::unique_ptr<juce::Component>> panels;
};

} // namespace fwtest::gui
