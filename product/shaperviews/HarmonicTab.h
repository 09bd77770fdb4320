#pragma once

#include "dvfx/gui/DragDistributionContainer.h"
#include "dvfx/gui/PushToggleButton.h"
#include "product/processor/HarmonicController.h"
#include "product/shaperviews/ShaperTab.h"

#include <array>
#include <memory>

namespace dvfx
{
class ComboBoxLargeItems;
class ComboBoxVT;
class IconButtonVT;
class dvKnob2;
class dvSlider2VT;
} // namespace dvfx

class ShaperView;

// The page of the harmonic engine ("harmonic"): eight level bars that one drag can sweep, eight
// phase toggles that flip as the pointer enters them, the input and output clippers (type and
// knee), the delta-mode toggle, and the transfer curve. The curve comes from a private harmonic
// node kept in step with the tree by a private controller (phases, clip types, knees); the levels
// are those in effect in the live engine, modulation included, so the curve follows modulation
// while audio runs (the engine controller's "timestamp" repaints it). 202 x 280. Message thread
// only.
class HarmonicTab : public dvfx::ShaperTab
{
public:
    static constexpr int tabWidth = 202;
    static constexpr int tabHeight = 280;

    explicit HarmonicTab(dvfx::PluginEditor* editor);
    ~HarmonicTab() override;

    void resized() override;

    ShaperView& getCurveView() noexcept { return *curveView; }

private:
    // Fills `values` (inputs) with the transfer curve's outputs.
    void computeCurve(std::vector<float>& values);
    // Enables and rebinds a clipper's knee for its clip type.
    void followClipType(dvfx::dvKnob2& knee, const juce::Identifier& kneeProperty, int type);

    dvfx::DataTree tree;
    dvfx::DragDistributionContainer barContainer;
    dvfx::DragDistributionContainer toggleContainer;
    // Its node (a harmonic node of no graph) draws the curve; the controller deletes it.
    dvfx::HarmonicController curveController;

    std::array<std::unique_ptr<dvfx::dvSlider2VT>, dvfx::ids::numHarmonics> levelBars;
    std::array<std::unique_ptr<dvfx::PushToggleButton<juce::TextButton>>, dvfx::ids::numHarmonics> phaseToggles;
    std::unique_ptr<dvfx::ComboBoxVT> inputClipType;
    std::unique_ptr<dvfx::dvKnob2> inputKnee;
    std::unique_ptr<dvfx::ComboBoxVT> outputClipType;
    std::unique_ptr<dvfx::dvKnob2> outputKnee;
    std::unique_ptr<dvfx::IconButtonVT> deltaToggle;
    std::unique_ptr<dvfx::ComboBoxLargeItems> shaperType;
    std::unique_ptr<juce::Label> title;
    std::unique_ptr<juce::Label> inputCaption;
    std::unique_ptr<juce::Label> outputCaption;
    std::unique_ptr<ShaperView> curveView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HarmonicTab)
};
