#pragma once

#include "product/processor/StepsController.h"
#include "product/shaperviews/ShaperTab.h"

#include <memory>

namespace dvfx
{
class ComboBoxLargeItems;
class IconButtonVT;
class dvKnob2;
} // namespace dvfx

class ShaperView;

// The page of the steps engine ("steps"): bits (2^n steps), slope, skew and the knee of the classic
// clip after the steps, the delta-mode toggle, and the staircase curve. The curve comes from a
// private steps node kept in step with the tree by a private controller (the knee); bits, slope and
// skew are those in effect in the live engine, modulation included. 202 x 284. Message thread only.
class StepsTab : public dvfx::ShaperTab
{
public:
    static constexpr int tabWidth = 202;
    static constexpr int tabHeight = 284;

    explicit StepsTab(dvfx::PluginEditor* editor);
    ~StepsTab() override;

    void resized() override;

    ShaperView& getCurveView() noexcept { return *curveView; }

private:
    void computeCurve(std::vector<float>& values);

    // Its node (a steps node of no graph) draws the curve; the controller deletes it.
    dvfx::StepsController curveController;
    dvfx::DataTree tree;

    std::unique_ptr<dvfx::dvKnob2> bitsKnob;
    std::unique_ptr<dvfx::dvKnob2> slopeKnob;
    std::unique_ptr<dvfx::dvKnob2> skewKnob;
    std::unique_ptr<dvfx::dvKnob2> kneeKnob;
    std::unique_ptr<dvfx::IconButtonVT> deltaToggle;
    std::unique_ptr<dvfx::ComboBoxLargeItems> shaperType;
    std::unique_ptr<ShaperView> curveView;
    std::unique_ptr<juce::Label> title;
    std::unique_ptr<juce::Label> bitsCaption;
    std::unique_ptr<juce::Label> slopeCaption;
    std::unique_ptr<juce::Label> skewCaption;
    std::unique_ptr<juce::Label> kneeCaption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StepsTab)
};
