#pragma once

#include "dvfx/gui/GrabRangeSlider.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/PluginComponent.h"
#include "dvfx/gui/TextButtonVT.h"
#include "product/views/FrequencyView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{
class PluginEditor;
}

// The area around the frequency view: the view ("EQ Display"), a horizontal range slider for the
// shown frequencies ("freqrange" of "analyzer"), a vertical one for the shown spectrum levels
// ("gainrange"; hidden while no spectrum is switched on, the view then taking its place), the
// four spectrum toggles ("in", "out", "dyna", "dynb"), "r" restoring both ranges from the Init
// preset and "=" opening the analyzer options in a call-out box. Ctrl+A selects every filter
// band. Every write goes through the processor's undo manager. Default size 320 x 125.
//
// The main window calls view.timerUpdate() on every editor timer tick while the section is shown.
class FrequencySection : public juce::Component, public dvfx::PluginComponent
{
public:
    explicit FrequencySection(dvfx::PluginEditor* editor);
    ~FrequencySection() override;

    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    // Writes "min", "max" and "minwidth" of both ranges from the Init snapshot (or the defaults).
    void resetRanges();
    void showOptions();

    dvfx::PluginEditor& editor;
    FrequencyView view;
    dvfx::GrabRangeSliderVT freqRangeSlider { "eq frequency slider" };
    dvfx::GrabRangeSliderVT gainRangeSlider { "EQ Gain Range Slider" };
    juce::TextButton resetButton { "new button" };
    dvfx::IconButtonVT optionsButton { "new button" };
    dvfx::TextButtonVT inButton { "new button" }, outButton { "new button" }, dynAButton { "new button" },
        dynBButton { "new button" };
    juce::ValueTree analyzerTree, freqRangeTree, paramsTree, globalTree;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FrequencySection)
};
