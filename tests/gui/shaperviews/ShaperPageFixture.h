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

#include <memory>
#include <utility>
#include <vector>

class ShaperView;

namespace fwtest::gui
{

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

    // Opens the menu of a combo box with a click and returns the open menu (null when none opened).
    juce::Component* openMenu(juce::ComboBox& box);
    // The open menu inside the editor, or null.
    juce::Component* menuWindow() const;
    // The items of a menu with their texts ("*" after a ticked one), in order.
    static juce::StringArray itemsShown(juce::Component& menu);
    // Clicks the menu item with that text; false when there is none.
    bool chooseMenuItem(const juce::String& text);
    void closeMenu();

    // The view's curve as the view samples it: (input, output) values read back through its axes.
    static std::vector<std::pair<double, double>> curveOf(ShaperView& view);
    // The output of the view's curve at the sample nearest to input x.
    static double curveAt(ShaperView& view, double x);

    std::vector<std::unique_ptr<juce::Component>> pages;

private:
    void hideContent();
    void showOnPanel(juce::Component& page, juce::Point<int> position);

    std::vector<std::unique_ptr<juce::Component>> panels;
};

} // namespace fwtest::gui
