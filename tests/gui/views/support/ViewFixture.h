#pragma once

// For tests of the product's sections and views: the bound-widget fixture whose editor also gives
// what the sections use of the main window: the product's colours, a filter factory, and the main
// window's panel colour behind the section.
//
//     using FilterViewTest = fwtest::gui::ViewFixture;
//     TEST_F(FilterViewTest, ...)
//     {
//         FilterView view(&editor());
//         addToEditor(view, { 10, 10, 198, 130 }, { 0, 22, 198, 108 });
//         startGesture();
//         input::drag(view.getKnob(0), ...);
//         finishGesture();
//         expectOneUndoStep(band, ids::freq, before);
//     }

#include "gui/support/BoundWidgetFixture.h"

#include "dvfx/dsp/FilterFactory.h"

#include <vector>

namespace fwtest::gui
{

class ViewTestEditor : public BareEditor
{
public:
    explicit ViewTestEditor(dvfx::PluginProcessor& owner);

    dvfx::FilterFactory* getFilterFactory() override { return &filterFactory; }
    // The main window's body colour, and its panel colour behind each of `panels`.
    void paint(juce::Graphics& g) override;

    std::vector<juce::Rectangle<float>> panels;

private:
    dvfx::fenwarpFilterFactory filterFactory;
};

class ViewFixture : public BoundWidgetFixture
{
protected:
    std::unique_ptr<BareEditor> createEditor(FenwarpAudioProcessor& owner) override;

    juce::ValueTree tree(const juce::Identifier& child) const;

    // Adds `component` to the editor at `bounds`, visible, with the main window's panel colour
    // behind `panel` (in the component's coordinates).
    void addToEditor(juce::Component& component, juce::Rectangle<int> bounds, juce::Rectangle<float> panel = {});

    // `blocks` blocks of 512 samples of a sine (the same on both channels) through the processor,
    // on this thread.
    void processSine(int blocks, double frequency, float amplitude);

private:
    double sinePhase = 0.0;
};

} // namespace fwtest::gui
