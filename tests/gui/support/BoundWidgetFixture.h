#pragma once

// For tests of widgets bound to a data-tree property: the host parameter bound to a property,
// a count of the property's changes, and the check that a gesture left exactly one undo step.
//
//     using KnobTest = fwtest::gui::BoundWidgetFixture;
//     TEST_F(KnobTest, ...)
//     {
//         PropertyWatch watch(tree, id);
//         startGesture();               // a clean undo history
//         input::drag(knob, ...);
//         finishGesture();              // the editor's timer has closed the transaction
//         EXPECT_EQ(watch.changes, ...);
//         expectOneUndoStep(tree, id, before);
//     }

#include "gui/support/EditorHarness.h"

#include "dvfx/core/HostParam.h"

namespace fwtest::gui
{

// The host parameter bound to `property` of `tree`, or null.
dvfx::HostParam* findHostParam(dvfx::PluginProcessor& processor, const juce::ValueTree& tree, const juce::Identifier& property);

// Counts the change messages of one property of one tree.
struct PropertyWatch : juce::ValueTree::Listener
{
    PropertyWatch(juce::ValueTree tree, juce::Identifier property);
    ~PropertyWatch() override;
    void valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& changedProperty) override;

    juce::ValueTree tree;
    juce::Identifier property;
    int changes = 0;
};

class BoundWidgetFixture : public ToolkitFixture
{
protected:
    // Clears the undo history, so that what follows is the only thing to undo.
    void startGesture();
    // Waits until the editor's timer has closed the current undo transaction (mouse up, wheel
    // still), as it does after every gesture.
    void finishGesture();
    // One undo takes the property back to `before` and leaves nothing more to undo.
    void expectOneUndoStep(const juce::ValueTree& tree, const juce::Identifier& property, const juce::var& before);

    // Lays the colour scheme `name` of the test data (tests/gui/data/ColorSchemes) over the
    // editor's palette, as the editor does at start with the "guicolorscheme" setting.
    void useScheme(const juce::String& name);

    // The editor's picture over the component's area (the widget on the editor's background).
    juce::Image pictureInEditor(juce::Component& component, float scale);
};

} // namespace fwtest::gui
