#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/PluginComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class HarmonicTab;
class SaturationTab;
class StepsTab;
class TubeTab;
class WavefoldTab;

namespace dvfx
{

class PluginEditor;

// The editor area of the shaper engines: one page per engine, of which exactly one is attached,
// the one "shapertype" of "params" names (0 harmonic, 1 tube, 2 saturation, 3 steps, 4 wavefold;
// any other value the harmonic page). It follows "shapertype" however it changes: a page's engine
// selector, undo, a preset load, host automation. The pages that are not attached stay alive with
// all their bindings. The current page fills the section. Message thread only.
class ShaperSection : public juce::Component, public PluginComponent
{
public:
    explicit ShaperSection(PluginEditor* editor);
    ~ShaperSection() override;

    void resized() override;

    // The attached page.
    juce::Component* getCurrentTab() const noexcept { return currentTab; }

    StepsTab& getStepsTab() noexcept { return *stepsTab; }
    HarmonicTab& getHarmonicTab() noexcept { return *harmonicTab; }
    SaturationTab& getSaturationTab() noexcept { return *saturationTab; }
    WavefoldTab& getWavefoldTab() noexcept { return *wavefoldTab; }
    TubeTab& getTubeTab() noexcept { return *tubeTab; }

private:
    void showTabFor(int shaperType);

    DataTree tree;
    juce::Component* currentTab = nullptr;
    // Deleted in reverse order: tube, wavefold, saturation, harmonic, steps.
    std::unique_ptr<StepsTab> stepsTab;
    std::unique_ptr<HarmonicTab> harmonicTab;
    std::unique_ptr<SaturationTab> saturationTab;
    std::unique_ptr<WavefoldTab> wavefoldTab;
    std::unique_ptr<TubeTab> tubeTab;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ShaperSection)
};

} // namespace dvfx
