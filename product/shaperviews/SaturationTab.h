#pragma once

#include "product/shaperviews/ShaperTab.h"

#include <memory>

namespace dvfx
{
class ComboBoxLargeItems;
class ComboBoxVT;
class DragLabelVT;
class IconButtonVT;
class ShaperViewSaturation;
class dvKnob2;
} // namespace dvfx

// The page of the saturation engine ("saturation"): the base function ("type"), the drive, the
// positive and negative knee and floor with a link switch per row (linked, both boxes of the row
// edit the positive value, which the engine then uses for both sides; the stored negative value
// stays and comes back when the link is released), the delta-mode toggle, and the curve view with
// its two floor handles. The knee boxes take the knee range without "∞" while the type is "clip".
// 202 x 284. Message thread only.
class SaturationTab : public dvfx::ShaperTab
{
public:
    static constexpr int tabWidth = 202;
    static constexpr int tabHeight = 284;

    explicit SaturationTab(dvfx::PluginEditor* editor);
    ~SaturationTab() override;

    void resized() override;

    dvfx::ShaperViewSaturation& getCurveView() noexcept { return *curveView; }

private:
    void updateKneeBinding();
    void updateFloorBinding();

    // "saturation" with the processor's undo manager.
    dvfx::DataTree tree;

    std::unique_ptr<juce::Label> typeCaption;
    std::unique_ptr<dvfx::ComboBoxVT> typeSelector;
    std::unique_ptr<dvfx::dvKnob2> driveKnob;
    std::unique_ptr<juce::Label> driveCaption;
    std::unique_ptr<dvfx::DragLabelVT> kneePosBox;
    std::unique_ptr<juce::Label> plusCaption;
    std::unique_ptr<dvfx::DragLabelVT> kneeNegBox;
    std::unique_ptr<juce::Label> minusCaption;
    std::unique_ptr<dvfx::IconButtonVT> kneeLinkSwitch;
    std::unique_ptr<dvfx::ShaperViewSaturation> curveView;
    std::unique_ptr<juce::Label> title;
    std::unique_ptr<dvfx::ComboBoxLargeItems> shaperType;
    std::unique_ptr<dvfx::DragLabelVT> floorPosBox;
    std::unique_ptr<dvfx::DragLabelVT> floorNegBox;
    std::unique_ptr<dvfx::IconButtonVT> floorLinkSwitch;
    std::unique_ptr<juce::Label> kneeRowCaption;
    std::unique_ptr<juce::Label> floorRowCaption;
    std::unique_ptr<dvfx::IconButtonVT> deltaToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SaturationTab)
};
