#pragma once

// For tests of the frequency section, its view and the band overlays: the views' fixture (an
// editor with the product's colours and a filter factory) with the bands and the analyzer node of
// the processor's tree at hand, palette colours to set for measuring pictures, and the popup menu
// the views open inside the editor.
//
//     using BandHandleTest = fwtest::gui::WithFrequencyView;
//     TEST_F(BandHandleTest, ...)
//     {
//         startGesture();
//         input::drag(*view, overlay(0).bandHandle->drawnPosition, ...);
//         finishGesture();
//         expectOneUndoStep(band(0), ids::freq, before);
//     }

#include "gui/views/support/ViewFixture.h"

#include <initializer_list>
#include <memory>
#include <utility>

class FrequencyView;
class FrequencyViewFilter;

namespace fwtest::gui
{

class FrequencyViewFixture : public ViewFixture
{
protected:
    void TearDown() override;

    // Filter band i ("filter" child i of "filters") and the "analyzer" node.
    juce::ValueTree band(int i) const;
    juce::ValueTree analyzer() const;
    // Writes properties of band i without the undo manager, as a state or preset load does.
    void setBand(int i, std::initializer_list<std::pair<juce::Identifier, juce::var>> values);

    // Sets one palette colour (for pictures measured by colour).
    void setColour(const juce::Identifier& id, juce::Colour colour);
    // A scheme of the test data with the product's colours where it has none.
    void useProductScheme(const juce::String& name);

    // The popup menu open in the editor (null when none shows up within a second), and a click on
    // its item with that text; false when there is no such item.
    juce::Component* waitForMenu();
    bool chooseMenuItem(const juce::String& text);
    // The texts of the open menu's items and headers, top to bottom ("[x]" before a ticked item).
    juce::StringArray menuTexts();
};

// The fixture with a frequency view of 500 x 250 at (10, 10) in the editor.
class WithFrequencyView : public FrequencyViewFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    FrequencyViewFilter& overlay(int i) const;

    std::unique_ptr<FrequencyView> view;
};

} // namespace fwtest::gui
