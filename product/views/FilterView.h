#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/ComboBoxVT.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/PluginComponent.h"
#include "dvfx/gui/RadioButtonsEnumHelperVT.h"
#include "dvfx/gui/dvKnob2.h"
#include "dvfx/gui/dvStompleTabButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace dvfx
{
class PluginEditor;
}

// The "FILTER" panel of the main window: three tabs choose which of the bands A, B and C (the
// "filter" children of "filters") the panel edits, each tab with the band's enable button; a type
// list, a position list and four knobs edit the shown band. Ordinary filter types show frequency,
// gain, bandwidth and poles or slope (knobs the type lacks are hidden); tone stacks show bass,
// mid, treble and gain. A change of the shown band's type or position, from any source, lays the
// controls out again; the host parameters follow the type on the processor's side, the panel only
// tags its controls with their indices. Choosing a tab makes its band the only selected band (the
// frequency view's handles follow "selected"). Every write goes through the processor's undo
// manager. Message thread only. Size 198 x 125.
class FilterView : public juce::Component, public dvfx::PluginComponent
{
public:
    static constexpr int numBands = 3;

    explicit FilterView(dvfx::PluginEditor* editor);
    ~FilterView() override;

    // Lays the knobs and lists out for band i (0 .. 2) and binds them to `band` (an invalid tree
    // leaves them bound to nothing).
    void showBand(int i, juce::ValueTree band);
    // The callback of "visibletab": selects band `value` alone and shows it.
    void visibleTabChanged(const juce::var& value);
    // The callback of every property change below "filters".
    void filtersTreeChanged(juce::ValueTree& tree, juce::Identifier property);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Children, for the main window's tests and the editor's host-parameter queries.
    dvfx::dvKnob2& getKnob(int k) { return *knobs[(size_t) k]; }
    juce::Label& getKnobLabel(int k) { return *knobLabels[(size_t) k]; }
    dvfx::ComboBoxVT& getTypeList() { return *typeList; }
    dvfx::ComboBoxVT& getPositionList() { return *positionList; }
    dvfx::dvStompleTabButton& getTab(int i) { return *tabs[(size_t) i]; }
    dvfx::IconButtonVT& getEnableButton(int i) { return *enableButtons[(size_t) i]; }

private:
    // The factory flags of the band's type (clamped to the factory's types); 0 without a factory.
    int flagsOfType(const juce::ValueTree& band);
    void fillTypeList(int band, const juce::ValueTree& tree, bool atInvertedPosition);
    void fillPositionList(int band, const juce::ValueTree& tree, int typeFlags);

    dvfx::PluginEditor* editor;
    dvfx::DataTree filters;
    // Listens to the tabs: goes before them.
    std::unique_ptr<dvfx::RadioButtonsEnumHelperVT> tabGroup;

    std::unique_ptr<juce::Label> title;
    std::unique_ptr<juce::Label> positionLabel;
    std::unique_ptr<dvfx::ComboBoxVT> positionList;
    std::array<std::unique_ptr<dvfx::dvKnob2>, 4> knobs;
    std::array<std::unique_ptr<juce::Label>, 4> knobLabels;
    std::unique_ptr<juce::Label> typeLabel;
    std::unique_ptr<dvfx::ComboBoxVT> typeList;
    std::array<std::unique_ptr<dvfx::dvStompleTabButton>, numBands> tabs;
    std::array<std::unique_ptr<dvfx::IconButtonVT>, numBands> enableButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FilterView)
};
