#pragma once

// For tests of the frequency section, its view and the band overlays: the product processor and
// the product editor class with its placeholder content taken out, in a top-level window. The
// editor keeps what the frequency views use of the main window: the product's colours and a
// filter factory. A test adds the component it drives and works the bands of the processor's tree.
//
//     using BandHandleTest = fwtest::gui::FrequencyViewFixture;
//     TEST_F(BandHandleTest, ...)
//     {
//         FrequencyView view(&editor());
//         addToEditor(view, { 10, 10, 500, 250 });
//         startGesture();
//         input::drag(*view.getOverlay(0)->bandHandle, ...);
//         finishGesture();
//         expectOneUndoStep(band(0), ids::freq, before);
//     }

#include "gui/support/EditorHarness.h"

#include "dvfx/dsp/FilterFactory.h"

#include <initializer_list>
#include <memory>
#include <utility>

class FrequencyView;
class FrequencyViewFilter;

namespace fwtest::gui
{

class FrequencyTestEditor : public fenwarpGUI
{
public:
    explicit FrequencyTestEditor(FenwarpAudioProcessor& owner);

    dvfx::FilterFactory* getFilterFactory() override { return &filterFactory; }
    void resized() override {}

private:
    dvfx::fenwarpFilterFactory filterFactory;
};

class FrequencyViewFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    FenwarpAudioProcessor& processor() const { return *processorInstance; }
    FrequencyTestEditor& editor() const { return *editorInstance; }
    juce::UndoManager& undoManager() const { return processorInstance->getUndoManager(); }
    juce::ValueTree tree(const juce::Identifier& child) const;
    // Filter band i ("filter" child i of "filters").
    juce::ValueTree band(int i) const;
    juce::ValueTree analyzer() const;
    // Writes properties of band i without the undo manager, as a state or preset load does.
    void setBand(int i, std::initializer_list<std::pair<juce::Identifier, juce::var>> values);

    void addToEditor(juce::Component& component, juce::Rectangle<int> bounds);

    // A clean undo history before a gesture; after it, waits until the editor's timer has closed
    // the transaction; then one undo takes the property back and leaves nothing more to undo.
    void startGesture();
    void finishGesture();
    void expectOneUndoStep(const juce::ValueTree& tree, const juce::Identifier& property, const juce::var& before);

    // Lays a colour scheme of the test data (tests/gui/data/ColorSchemes) over the palette.
    void useScheme(const juce::String& name);

    // Sets one palette colour (for pictures measured by colour).
    void setColour(const juce::Identifier& id, juce::Colour colour);

    // The popup menu open in the editor (null when none shows up within a second), and a click on
    // its item with that text; false when there is no such item.
    juce::Component* waitForMenu();
    bool chooseMenuItem(const juce::String& text);
    // The texts of the open menu's items and headers, top to bottom ("[x]" before a ticked item).
    juce::StringArray menuTexts();

    // `blocks` blocks of 512 samples of a sine (48 kHz) through the processor, on this thread.
    void processSine(int blocks, double frequency, float amplitude);

private:
    std::unique_ptr<FenwarpAudioProcessor> processorInstance;
    std::unique_ptr<FrequencyTestEditor> editorInstance;
    std::unique_ptr<TopLevelWindow> window;
    double sinePhase = 0.0;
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
