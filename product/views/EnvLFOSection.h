#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/PluginComponent.h"
#include "dvfx/gui/RadioButtonsEnumHelperVT.h"
#include "dvfx/gui/dvStompleTabButton.h"
#include "product/views/EnvFollowerView.h"
#include "product/views/KnobView.h"
#include "product/views/LFOView.h"

#include <array>

namespace dvfx
{
class PluginEditor;
}

// The tabbed section of the modulation sources (227 x 125): a row of five tabs ("KNOBS", "DYN A",
// "DYN B", "LFO A", "LFO B") over the panel they select. The choice is "visibleenvlfotab" of
// "params" (0 knobs, 1 dynamics A, 4 dynamics B, 2 LFO A, 3 LFO B), saved with the state and
// undoable; the shown panel follows it from any source. The panels live as long as the section and
// keep their bindings while hidden. Message thread only.
class EnvLFOSection : public juce::Component, public dvfx::PluginComponent
{
public:
    enum Tab
    {
        knobsTab = 0,
        dynamicsATab,
        dynamicsBTab,
        lfoATab,
        lfoBTab,
        numTabs
    };

    explicit EnvLFOSection(dvfx::PluginEditor& editor);
    ~EnvLFOSection() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The periodic step of both followers' level meters (the main window calls it every tick).
    void stepLevelMeters();

    dvfx::dvStompleTabButton& getTab(Tab tab) noexcept { return *tabs[(size_t) tab]; }
    LFOView& getLFOView(int index) noexcept { return index == 0 ? lfoA : lfoB; }
    EnvFollowerView& getEnvFollowerView(int index) noexcept { return index == 0 ? dynamicsA : dynamicsB; }
    KnobView& getKnobView() noexcept { return knobView; }
    // The panel shown now, or null.
    juce::Component* getShownPanel() const;

private:
    void showPanel(const juce::var& value);

    LFOView lfoA;
    LFOView lfoB;
    EnvFollowerView dynamicsA;
    EnvFollowerView dynamicsB;
    KnobView knobView;
    dvfx::DataTree paramsTree;
    // In the order of the tab table: knobs, dynamics A, dynamics B, LFO A, LFO B.
    std::array<std::unique_ptr<dvfx::dvStompleTabButton>, numTabs> tabs;
    juce::Component holder { "new component" };
    // After the tabs, which must outlive it.
    dvfx::RadioButtonsEnumHelperVT tabGroup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EnvLFOSection)
};
