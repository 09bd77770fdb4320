#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/PluginComponent.h"
#include "dvfx/gui/dvKnob2.h"

#include <array>
#include <memory>

namespace dvfx
{
class PluginEditor;
}

// The panel of the three macro knobs (227 x 108): one knob per value "knob1val" to "knob3val" of
// "knobs" (0 to 1, host parameters 65, 66 and 87) under a name label showing "knob1name" to
// "knob3name". A double-click on a label edits the name; the names are what the rule menus call
// the knobs. Every write goes through the processor's undo manager. Message thread only.
class KnobView : public juce::Component, public dvfx::PluginComponent
{
public:
    static constexpr int numKnobs = 3;

    explicit KnobView(dvfx::PluginEditor& editor);
    ~KnobView() override;

    void resized() override;

    // Binds the knobs and the name labels to the "knobs" node.
    void attachToData(juce::ValueTree knobs);

    dvfx::dvKnob2& getKnob(int index) noexcept { return *knobs[(size_t) index]; }
    juce::Label& getNameLabel(int index) noexcept { return *labels[(size_t) index]; }

private:
    dvfx::DataTree nodeTree;
    std::array<std::unique_ptr<dvfx::dvKnob2>, numKnobs> knobs;
    std::array<std::unique_ptr<juce::Label>, numKnobs> labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KnobView)
};
