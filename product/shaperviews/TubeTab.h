#pragma once

#include "product/processor/TubeController.h"
#include "product/shaperviews/ShaperTab.h"

#include <memory>

namespace dvfx
{
class ComboBoxLargeItems;
class ComboBoxVT;
class IconButtonVT;
class dvKnob2;
} // namespace dvfx

class ShaperView;

// The page of the tube engine ("tube"): distortion, floor, the output clipper's type and knee, the
// delta-mode toggle, and the tube curve. The curve comes from a private tube node kept in step with
// the tree by a private controller (clip type and knee); distortion and floor are those in effect
// in the live engine, modulation included. 202 x 284. Message thread only.
class TubeTab : public dvfx::ShaperTab
{
public:
    static constexpr int tabWidth = 202;
    static constexpr int tabHeight = 284;

    explicit TubeTab(dvfx::PluginEditor* editor);
    ~TubeTab() override;

    void resized() override;

    ShaperView& getCurveView() noexcept { return *curveView; }

private:
    void computeCurve(std::vector<float>& values);

    // Its node (a tube node of no graph) draws the curve; the controller deletes it.
    dvfx::TubeController curveController;
    dvfx::DataTree tree;

    std::unique_ptr<dvfx::dvKnob2> distortionKnob;
    std::unique_ptr<dvfx::dvKnob2> floorKnob;
    std::unique_ptr<dvfx::ComboBoxVT> clipType;
    std::unique_ptr<dvfx::dvKnob2> kneeKnob;
    std::unique_ptr<dvfx::IconButtonVT> deltaToggle;
    std::unique_ptr<dvfx::ComboBoxLargeItems> shaperType;
    std::unique_ptr<ShaperView> curveView;
    std::unique_ptr<juce::Label> title;
    std::unique_ptr<juce::Label> distortionCaption;
    std::unique_ptr<juce::Label> floorCaption;
    std::unique_ptr<juce::Label> kneeCaption;
    std::unique_ptr<juce::Label> clipCaption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TubeTab)
};
