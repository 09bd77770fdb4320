#pragma once

#include "product/shaperviews/ShaperTab.h"

#include <memory>
#include <vector>

namespace dvfx
{
class ComboBoxLargeItems;
class DragLabelVT;
class IconButtonVT;
class dvKnob2;
} // namespace dvfx

class ShaperViewWavefoldEdit;

// The page of the wavefold engine ("wavefold"): the symmetric / free mode switch, the breakpoint
// editor, value boxes for the x and y of the selected breakpoint with its number, buttons that add
// and delete breakpoints, the output clip knee and the delta-mode toggle. The x box edits a proxy
// of the selected x, so that its changes go through the push rule of the breakpoint editor: while
// the box is dragged, every breakpoint is recomputed from where it was when the drag started; a
// wheel step or a typed value starts from the present positions. 202 x 280. Message thread only.
class WavefoldTab : public dvfx::ShaperTab
{
public:
    static constexpr int tabWidth = 202;
    static constexpr int tabHeight = 280;

    explicit WavefoldTab(dvfx::PluginEditor* editor);
    ~WavefoldTab() override;

    void resized() override;

    ShaperViewWavefoldEdit& getCurveView() noexcept { return *curve; }

private:
    void configureValueEditors();
    void switchToSymmetric();
    void switchToFree();
    void addBreakpoint();
    void deleteSelectedBreakpoints();
    void storeDragStartPositions();
    void applyEditedX(int index, double x);

    dvfx::DataTree wavefoldTree;
    // A free-standing "proxy" node without undo manager: "xp" mirrors the selected breakpoint's x.
    dvfx::DataTree proxyTree;
    // The selected breakpoint (invalid while none is).
    dvfx::DataTree selectedTree;
    std::vector<float> dragStartPositions;
    // Whether the x box is being dragged, and whether that drag was ended because the list changed
    // under it (then nothing is written until the next drag starts).
    bool xDragging = false;
    bool xDragAbandoned = false;
    bool copyingSelectedX = false;

    std::unique_ptr<juce::Label> title;
    std::unique_ptr<dvfx::ComboBoxLargeItems> shaperType;
    std::unique_ptr<juce::TextButton> symmetricButton;
    std::unique_ptr<dvfx::DragLabelVT> xEditor;
    std::unique_ptr<dvfx::DragLabelVT> yEditor;
    std::unique_ptr<juce::Label> numberLabel;
    std::unique_ptr<juce::TextButton> addButton;
    std::unique_ptr<juce::TextButton> deleteButton;
    std::unique_ptr<ShaperViewWavefoldEdit> curve;
    std::unique_ptr<dvfx::dvKnob2> clipKneeKnob;
    std::unique_ptr<juce::Label> kneeCaption;
    std::unique_ptr<juce::Label> xCaption;
    std::unique_ptr<juce::Label> yCaption;
    std::unique_ptr<juce::Label> breakpointCaption;
    std::unique_ptr<juce::TextButton> freeButton;
    std::unique_ptr<dvfx::IconButtonVT> deltaToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WavefoldTab)
};
