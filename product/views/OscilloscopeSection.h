#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/PluginComponent.h"
#include "dvfx/gui/TextButtonVT.h"
#include "dvfx/gui/dvSlider2VT.h"
#include "product/views/OscilloscopeView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace dvfx
{
class PluginEditor;
}

// The oscilloscope wide view: the display, the four toggles choosing its traces ("in", "out",
// "dyna", "dynb" on "preenabled", "postenabled", "envenabled", "env2enabled" of "signaldisplay"),
// the time-span slider ("duration", growing to the left) under it and the value-scale slider
// ("yscale") at its left edge. Every write goes through the processor's undo manager. What the
// display shows arrives through the processor's timer pass, which reads the captures out only
// while "widescopetab" is 1. Message thread only. Default size 240 x 110; the main window gives it
// its container's size.
class OscilloscopeSection : public juce::Component, public dvfx::PluginComponent
{
public:
    explicit OscilloscopeSection(dvfx::PluginEditor* editor);
    ~OscilloscopeSection() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    OscilloscopeView& getView() noexcept { return *view; }
    dvfx::TextButtonVT& getInputToggle() noexcept { return *inputToggle; }
    dvfx::TextButtonVT& getOutputToggle() noexcept { return *outputToggle; }
    dvfx::TextButtonVT& getDynamicsAToggle() noexcept { return *dynamicsAToggle; }
    dvfx::TextButtonVT& getDynamicsBToggle() noexcept { return *dynamicsBToggle; }
    dvfx::dvSlider2VT& getDurationSlider() noexcept { return *durationSlider; }
    dvfx::dvSlider2VT& getValueScaleSlider() noexcept { return *valueScaleSlider; }

private:
    std::unique_ptr<OscilloscopeView> view;
    std::unique_ptr<dvfx::TextButtonVT> inputToggle;
    std::unique_ptr<dvfx::TextButtonVT> outputToggle;
    std::unique_ptr<dvfx::TextButtonVT> dynamicsAToggle;
    std::unique_ptr<dvfx::dvSlider2VT> durationSlider;
    std::unique_ptr<dvfx::dvSlider2VT> valueScaleSlider;
    std::unique_ptr<dvfx::TextButtonVT> dynamicsBToggle;
    dvfx::DataTree sectionTree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OscilloscopeSection)
};
