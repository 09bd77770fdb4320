#pragma once

// For tests of the product's sections and views: the product processor and the product editor
// class with its own content taken out, in a top-level window, so that a test places just the
// section it drives. The editor keeps what the sections use of the main window: the product's
// colours, a filter factory, and the main window's body and panel backgrounds behind them.
//
//     using FilterViewTest = fwtest::gui::ViewFixture;
//     TEST_F(FilterViewTest, ...)
//     {
//         FilterView view(&editor());
//         addToEditor(view, { 10, 10, 198, 130 });
//         startGesture();
//         input::drag(view.getKnob(0), ...);
//         finishGesture();
//         expectOneUndoStep(band, ids::freq, before);
//     }

#include "gui/support/EditorHarness.h"

#include "dvfx/dsp/FilterFactory.h"

#include <vector>

namespace fwtest::gui
{

class ViewTestEditor : public fenwarpGUI
{
public:
    explicit ViewTestEditor(FenwarpAudioProcessor& processor);

    dvfx::FilterFactory* getFilterFactory() override { return &filterFactory; }
    // The main window's body colour, and its panel colour behind each of `panels`.
    void paint(juce::Graphics& g) override;
    void resized() override {}

    std::vector<juce::Rectangle<float>> panels;

private:
    dvfx::fenwarpFilterFactory filterFactory;
};

class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    FenwarpAudioProcessor& processor() const { return *processorInstance; }
    ViewTestEditor& editor() const { return *editorInstance; }
    juce::UndoManager& undoManager() const { return processorInstance->getUndoManager(); }
    juce::ValueTree tree(const juce::Identifier& child) const;

    // Adds `component` to the editor at `bounds`, visible, with the main window's panel colour
    // behind `panel` (in the component's coordinates) when that is not empty.
    void addToEditor(juce::Component& component, juce::Rectangle<int> bounds, juce::Rectangle<float> panel = {});

    // A clean undo history before a gesture; after it, waits until the editor's timer has closed
    // the transaction; then one undo takes the property back and leaves nothing more to undo.
    void startGesture();
    void finishGesture();
    void expectOneUndoStep(const juce::ValueTree& tree, const juce::Identifier& property, const juce::var& before);

    // Lays a colour scheme of the test data (tests/gui/data/ColorSchemes) over the palette, with
    // the product's colours where the scheme has none. Sections take their colours when they are
    // built: build them again afterwards.
    void useScheme(const juce::String& name);

    // The editor's picture over the component's area.
    juce::Image pictureInEditor(juce::Component& component, float scale);

    // `blocks` blocks of 512 samples of a sine through the processor, on this thread.
    void processSine(int blocks, double frequency, float amplitude);

private:
    std::unique_ptr<FenwarpAudioProcessor> processorInstance;
    std::unique_ptr<ViewTestEditor> editorInstance;
    std::unique_ptr<TopLevelWindow> window;
    double sinePhase = 0.0;
};

} // namespace fwtest::gui
